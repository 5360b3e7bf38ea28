// How long the browser window takes to show its first screen of rows on a
// large data file, against the same statement run with the bare engine on
// the same file (the physical limit): opening windows on "Archivi", "Voci"
// and "Individui" (plain and person summary), a column sort, a refresh, and
// scrolling to the end with the rows held in memory; then "Binari" on a
// second file whose attachments are of 1.5 MB each.
//
//   build/bench/bench_browser [--file bench/data/grande.arq] [--ripetizioni N]
//                             [--archivi N --registri N --voci N --individui N ...]
//                             [--allegati bench/data/allegati.arq]
//
// The files are generated first when they do not exist (minutes at the
// default size). Nothing is written to them.
#include "generatore.h"
#include "misura.h"
#include "../tests/support/Trascina.h"

#include "browser/fmTabella.h"
#include "browser/query.h"
#include "app/MDIVesk.h"
#include "core/modLorvane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTextStream>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>
#include <limits>
#include <sqlcipher/sqlite3.h>
#include <vector>

namespace {

// Shared by everything below: riga prints through it, and main hands it to misura::Esegui and
// misura::GeneraSeManca. It buffers its text, hence the explicit flush after each finished result.
QTextStream out(stdout);

// The same file through the bare engine.
class Nudo {
public:
    explicit Nudo(const QString& percorso)
    {
        // Read-only, so the file must exist already: main builds a Nudo only after GeneraSeManca
        // has run. The handle belongs to this object alone and is closed with it, so pass a Nudo
        // by reference, as aperturaSu takes it.
        db_ = misura::ApriNudo(percorso, SQLITE_OPEN_READONLY);
    }
    // sqlite3_close refuses while a statement is still open, so primaSchermata finalizes its own
    // before it returns.
    ~Nudo() { sqlite3_close(db_); }

    // Prepares, binds and steps `righe` rows reading every column; seconds.
    double primaSchermata(const QString& sql, const QVariantList& parametri, int righe, long* lette = nullptr)
    {
        // The clock covers the whole life of the statement: converting the text, preparing,
        // binding, stepping and finalizing. The window has to do the same work, so leaving a part
        // out would tilt the ratio.
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        const QByteArray u = sql.toUtf8();
        // When the preparation fails SQLite leaves st null, so there is nothing to finalize before
        // the throw.
        if (sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        // Every parameter is bound as text, whatever type the QVariant holds. SQLite counts
        // parameters from 1 and the list from 0, hence i + 1.
        for (int i = 0; i < parametri.size(); ++i) {
            const QByteArray p = parametri.at(i).toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy: p is gone at the end of each turn
            // of this loop, before the first row is stepped.
            sqlite3_bind_text(st, i + 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        }
        long somma = 0;
        int r = 0;
        // The row limit is tested before the step, so no row beyond the last wanted one is
        // computed. The loop also ends at the first step that yields no row, so r, handed back
        // through lette, can be lower than righe. Asking for the length of each column touches
        // every value; a number is turned into text to be measured.
        for (; r < righe && sqlite3_step(st) == SQLITE_ROW; ++r)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                somma += sqlite3_column_bytes(st, c);
        sqlite3_finalize(st);
        if (lette)
            *lette = r;
        // Read after the finalize, so that releasing the statement is counted too.
        const double s = t.nsecsElapsed() / 1e9;
        (void)somma;
        return s;
    }

    // Every row of the statement, reading every column of each; seconds.
    double tutte(const QString& sql, const QVariantList& parametri, long* righe = nullptr)
    {
        // The largest int stands for "no limit": the loop then ends when the statement has no more
        // rows. Sharing the code keeps whole reads and first screens timed in the same way.
        return primaSchermata(sql, parametri, std::numeric_limits<int>::max(), righe);
    }

private:
    sqlite3* db_ = nullptr;
};

// The person summary as it was written before it streamed: one outer join
// of the four event types, grouped by person; the reference for the time of
// reading a whole scope.
QString riepilogoRaggruppato(const QString& condizione)
{
    // Turns event rows into columns. The CASE gives NULL for events of another type and Max skips
    // NULLs, so a person without such an event gets NULL. With several, NOCASE decides the
    // largest: of the type 20 places "alba" and "Bari" it takes "Bari", where a plain byte
    // comparison would take "alba".
    auto massimo = [](int tipo, const char* colonna, const char* nome) {
        return QStringLiteral("Max(CASE WHEN Eventi.Tipo = %1 THEN Eventi.%2 END COLLATE NOCASE) AS %3")
            .arg(tipo).arg(QLatin1String(colonna), QLatin1String(nome));
    };
    // Lingua is used as the name of a column of Traduzioni, so it goes into the text in brackets;
    // a column name cannot be a bound parameter.
    QString sql = QStringLiteral(
        "SELECT Individui.Codice, Individui.Nome AS [Individui.Nome], Individui.Soprannome, Individui.Cognome, "
        "Individui.Detto, Individui.Sesso, Traduzioni.[%1], Individui.Precisazione, Individui.Voce, "
        "Individui.Legittimo, Individui.[Età], Individui.Vivente, Individui.Creazione, ")
        .arg(modLorvane::Lingua);
    sql += QStringList{massimo(20, "Luogo", "LuogoNascita"), massimo(20, "Data", "DataNascita"),
                       massimo(21, "Luogo", "LuogoBattesimo"), massimo(21, "Data", "DataBattesimo"),
                       massimo(26, "Luogo", "LuogoMorte"), massimo(26, "Data", "DataMorte"),
                       massimo(27, "Luogo", "LuogoSepoltura"), massimo(27, "Data", "DataSepoltura")}
               .join(QStringLiteral(", "));
    // The types are filtered in the ON clause, not in WHERE: a person with none of these events
    // still yields one row, with NULL events. In WHERE the filter would drop that person and the
    // row counts would no longer compare.
    sql += QStringLiteral(
        ", Archivi.Nome AS [Archivi.Nome], Registri.Titolo, Voci.Codice AS CodiceVoce "
        "FROM ((((Individui INNER JOIN Traduzioni ON Individui.Ruolo = Traduzioni.Codice) "
        "INNER JOIN Voci ON Individui.Voce = Voci.Codice) "
        "INNER JOIN Registri ON Voci.Registro = Registri.Codice) "
        "INNER JOIN Archivi ON Registri.Archivio = Archivi.Codice) "
        "LEFT JOIN Eventi ON Individui.Codice = Eventi.IdProprietario AND Eventi.Tipo IN (20, 21, 26, 27)");
    // The condition may hold ? marks; the caller passes the matching values to Nudo::tutte in the
    // same order.
    if (!condizione.isEmpty())
        sql += QStringLiteral(" WHERE ") + condizione;
    // Folds the joined rows back to one for each person: one with a birth, a baptism, a death and
    // a burial comes out of the join as four rows.
    return sql + QStringLiteral(" GROUP BY Individui.Codice");
}

// One line of the report; times are medians in seconds. main fills some of these by position, so
// changing the order of the members means changing those initializers too.
struct Misura {
    QString nome;
    double finestra = 0;
    double nudo = 0;
    long righeLette = 0;
    double righe = 0; // the grid's rows alone: the statement and its first block
    qint64 byteLetti = 0; // of texts and contents, by the window up to its first screen
};

// The grid's rows alone on the program's connection; seconds.
double soloRighe(const QString& sql, const QVariantList& parametri)
{
    // A new model for each call, so no rows are left over from an earlier one. It runs on whatever
    // connection the last ApriDatabase opened, which therefore has to be on the file being
    // measured.
    grid::RowModel m;
    QElapsedTimer t;
    t.start();
    m.Open(sql, modLorvane::ConnessioneCorrente(), parametri);
    // The time is taken before m is destroyed, so closing the model is not counted.
    return t.nsecsElapsed() / 1e9;
}

std::vector<Misura> misure;

// The x figures are ratios to the bare engine: 0.0300 s for the window against 0.0020 s prints
// x15.0. A bare time of zero prints 0 instead of dividing by it. The KB are whole ones, cut off:
// 1536 bytes print as 1.
void riga(const Misura& m)
{
    out << QStringLiteral("  %1 %2 s  x%3   %4 s  x%5   %6 s   (%7 rows, %8 KB read)\n")
               .arg(m.nome, -46)
               .arg(m.finestra, 7, 'f', 4)
               .arg(m.nudo > 0 ? m.finestra / m.nudo : 0, 6, 'f', 1)
               .arg(m.righe, 7, 'f', 4)
               .arg(m.nudo > 0 ? m.righe / m.nudo : 0, 5, 'f', 1)
               .arg(m.nudo, 7, 'f', 4)
               .arg(m.righeLette)
               .arg(m.byteLetti / 1024);
    out.flush();
}

// The window comes back set up but not shown: callers start their clock afterwards, at Mostra or
// later. It is on the heap and has to be ended with chiudi.
fmTabella* nuova(const QString& file, const QString& tabella, unsigned char ordinamento,
                 const QString& a = {}, const QString& r = {}, const QString& v = {})
{
    auto* w = new fmTabella;
    w->TipoTabella = tabella;
    w->Percorso = file;
    w->Ordinamento = ordinamento;
    w->ArchivioLocale = a;
    w->RegistroLocale = r;
    w->VoceLocale = v;
    return w;
}

// Rows the grid shows on its first screen.
int righeSchermo(fmTabella* w)
{
    // At least 1, since the next line divides by it.
    const int alta = std::max(1, w->DataGrid1->verticalHeader()->defaultSectionSize());
    // The extra row is the one partly visible at the bottom: a viewport of 600 pixels with rows of
    // 24 gives 25 + 1 = 26.
    return std::max(1, w->DataGrid1->viewport()->height() / alta + 1);
}

// main never enters the event loop, so a deletion put off by the close would stay pending and
// windows would pile up from one repetition to the next. Sending the DeferredDelete events carries
// it out here; w must not be used afterwards.
void chiudi(fmTabella* w)
{
    w->Widget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const misura::Opzioni o = misura::DaArgomenti(app.arguments().mid(1));
    const QStringList& resto = o.resto;
    int ripetizioni = 5;
    QString allegati = QStringLiteral("bench/data/allegati.arq");
    for (int i = 0; i < resto.size(); ++i) {
        if (resto[i] == QLatin1String("--ripetizioni") && i + 1 < resto.size())
            ripetizioni = std::max(1, resto[++i].toInt());
        else if (resto[i] == QLatin1String("--allegati") && i + 1 < resto.size())
            allegati = resto[++i];
    }

    return misura::Esegui(out, [&] {
        modLorvane::CaricaImpostazioni(o.programma);
        misura::GeneraSeManca(out, o.file, o.programma, o.dimensioni);
        const QString file = QFileInfo(o.file).absoluteFilePath();

        MDIVesk frame;
        frame.MDIForm_Load();
        frame.resize(1280, 960);
        frame.show();
        QCoreApplication::processEvents();
        modLorvane::PercorsoArchivio = file;
        modLorvane::ApriDatabase(file);
        Nudo nudo(file);

        const long persone = [&] {
            ado::Recordset rs;
            rs.Open(QStringLiteral("SELECT count(*) FROM Individui"), modLorvane::ConnessioneCorrente());
            return rs.Fields(0).Value().toLongLong();
        }();
        out << "File " << file << " (" << QFileInfo(file).size() / (1024 * 1024) << " MB, "
            << persone << " persons)\n";
        out << QStringLiteral("  %1 %2            %3            %4\n")
                   .arg(QStringLiteral("up to the first screen of rows (median)"), -46)
                   .arg(QStringLiteral("window"), 9)
                   .arg(QStringLiteral("grid rows"), 9)
                   .arg(QStringLiteral("SQLite"), 9);

        // A window opened up to its first screen, against the bare statement.
        auto aperturaSu = [&](const QString& dati, Nudo& motore, const QString& nome, const QString& tabella,
                              unsigned char ordinamento, const QString& a, const QString& r,
                              const QString& v) {
            std::vector<double> tf, tn, tg, tl;
            Misura m{nome};
            QString leggera;
            for (int i = 0; i < ripetizioni; ++i) {
                fmTabella* w = nuova(dati, tabella, ordinamento, a, r, v);
                QElapsedTimer t;
                t.start();
                w->Mostra();
                w->DataGrid1->viewport()->repaint();
                tf.push_back(t.nsecsElapsed() / 1e9);
                m.righeLette = w->adoTabella->RowsStepped();
                m.byteLetti = w->adoTabella->BytesRead();
                const QString sql = w->Istruzione();
                leggera = w->adoTabella->SteppedSource();
                const QVariantList p = w->adoTabella->Parameters();
                const int schermo = righeSchermo(w);
                chiudi(w);
                tg.push_back(soloRighe(sql, p));
                tn.push_back(motore.primaSchermata(sql, p, schermo));
                if (leggera != sql)
                    tl.push_back(motore.primaSchermata(leggera, p, schermo));
            }
            m.finestra = misura::Mediana(tf);
            m.nudo = misura::Mediana(tn);
            m.righe = misura::Mediana(tg);
            misure.push_back(m);
            riga(m);
            if (!tl.empty())
                out << QStringLiteral("    SQLite on the statement as the grid steps it, without the contents: %1 s\n")
                           .arg(misura::Mediana(tl), 0, 'f', 5);
        };
        auto apertura = [&](const QString& nome, const QString& tabella, unsigned char ordinamento,
                            const QString& a = {}, const QString& r = {}, const QString& v = {}) {
            aperturaSu(file, nudo, nome, tabella, ordinamento, a, r, v);
        };

        const QString a = generatore::Codice('A', 1);
        const QString r = generatore::Codice('R', 1);
        const QString v = generatore::Codice('V', 1);
        apertura(QStringLiteral("\"Archivi\""), QStringLiteral("Archivi"), 0);
        apertura(QStringLiteral("\"Voci\", scope 7"), QStringLiteral("Voci"), 7);
        apertura(QStringLiteral("\"Individui\", scope 7"), QStringLiteral("Individui"), 7);
        apertura(QStringLiteral("\"Individui\", summary, scope 15"), QStringLiteral("Individui"), 15);
        apertura(QStringLiteral("\"Individui\", summary of an archive, scope 14"), QStringLiteral("Individui"), 14, a);
        apertura(QStringLiteral("\"Individui\", summary of a register, scope 12"), QStringLiteral("Individui"), 12, a, r);
        apertura(QStringLiteral("\"Individui\", summary of an entry, scope 8"), QStringLiteral("Individui"), 8, a, r, v);
        apertura(QStringLiteral("\"Eventi\" of an archive, scope 6"), QStringLiteral("Eventi"), 6, a);
        apertura(QStringLiteral("\"Binari\" of an archive, scope 6"), QStringLiteral("Binari"), 6, a);
        apertura(QStringLiteral("\"Binari\", scope 7"), QStringLiteral("Binari"), 7);

        // A column sort and a refresh that keeps it, on every entry.
        {
            fmTabella* w = nuova(file, QStringLiteral("Voci"), 7);
            w->Mostra();
            const int colonna = w->adoTabella->FieldIndex(QStringLiteral("Data"));
            const int schermo = righeSchermo(w);
            std::vector<double> ts, tr, tn, tg;
            for (int i = 0; i < ripetizioni; ++i) {
                QElapsedTimer t;
                t.start();
                w->DataGrid1_HeadClick(colonna);
                w->DataGrid1->viewport()->repaint();
                ts.push_back(t.nsecsElapsed() / 1e9);
                t.restart();
                w->Toolbar1_ButtonClick(QStringLiteral("Aggiorna"));
                w->DataGrid1->viewport()->repaint();
                tr.push_back(t.nsecsElapsed() / 1e9);
                tn.push_back(nudo.primaSchermata(w->adoTabella->Source(), {}, schermo));
                tg.push_back(soloRighe(w->adoTabella->Source(), {}));
            }
            Misura s{QStringLiteral("sort of \"Voci\" by Data, scope 7"), misura::Mediana(ts),
                     misura::Mediana(tn), w->adoTabella->RowsStepped(), misura::Mediana(tg),
                     w->adoTabella->BytesRead()};
            Misura g{QStringLiteral("refresh of the sorted \"Voci\""), misura::Mediana(tr),
                     misura::Mediana(tn), w->adoTabella->RowsStepped(), misura::Mediana(tg),
                     w->adoTabella->BytesRead()};
            riga(s);
            riga(g);
            chiudi(w);
        }
        {
            fmTabella* w = nuova(file, QStringLiteral("Individui"), 15);
            w->Mostra();
            const int schermo = righeSchermo(w);
            std::vector<double> tr, tn, tg;
            for (int i = 0; i < ripetizioni; ++i) {
                QElapsedTimer t;
                t.start();
                w->Toolbar1_ButtonClick(QStringLiteral("Aggiorna"));
                w->DataGrid1->viewport()->repaint();
                tr.push_back(t.nsecsElapsed() / 1e9);
                tn.push_back(nudo.primaSchermata(w->adoTabella->Source(), {}, schermo));
                tg.push_back(soloRighe(w->adoTabella->Source(), {}));
            }
            riga({QStringLiteral("refresh of the summary, scope 15"), misura::Mediana(tr),
                  misura::Mediana(tn), w->adoTabella->RowsStepped(), misura::Mediana(tg),
                  w->adoTabella->BytesRead()});
            chiudi(w);
        }

        // Every row of the summary at each scope, bare, against the grouped
        // statement it replaced.
        out << QStringLiteral("  %1 %2     %3\n")
                   .arg(QStringLiteral("every row of the summary (bare engine)"), -46)
                   .arg(QStringLiteral("streaming"), 9)
                   .arg(QStringLiteral("grouped, before"), 15);
        struct Ambito {
            const char* nome;
            unsigned char ordinamento;
            const char* condizione;
            QVariantList parametri;
        };
        for (const Ambito& s : {Ambito{"scope 15", 15, "", {}},
                                Ambito{"scope 14, an archive", 14, "Archivi.Codice = ?", {a}},
                                Ambito{"scope 12, a register", 12, "Archivi.Codice = ? AND Voci.Registro = ?", {a, r}},
                                Ambito{"scope 8, an entry", 8, "Individui.Voce = ?", {v}}}) {
            unsigned char o = s.ordinamento;
            const browser::Istruzione ist =
                browser::CostruisciSQL(QStringLiteral("Individui"), o, a, r, v, modLorvane::Lingua);
            std::vector<double> tn, tv;
            long righe = 0, righeVecchie = 0;
            for (int i = 0; i < std::min(ripetizioni, 3); ++i) {
                tn.push_back(nudo.tutte(ist.Testo, ist.Parametri, &righe));
                tv.push_back(nudo.tutte(riepilogoRaggruppato(QLatin1String(s.condizione)), s.parametri, &righeVecchie));
            }
            const double n = misura::Mediana(tn), vecchio = misura::Mediana(tv);
            out << QStringLiteral("  %1 %2 s     %3 s  x%4   (%5 rows; before %6)\n")
                       .arg(QString::fromLatin1(s.nome), -46)
                       .arg(n, 7, 'f', 4)
                       .arg(vecchio, 7, 'f', 4)
                       .arg(vecchio > 0 ? n / vecchio : 0, 5, 'f', 2)
                       .arg(righe)
                       .arg(righeVecchie);
            out.flush();
        }

        // Every person, block after block, as a scroll to the end reads them.
        {
            fmTabella* w = nuova(file, QStringLiteral("Individui"), 7);
            w->Mostra();
            const long prima = misura::StatoKb("VmRSS:");
            QElapsedTimer t;
            t.start();
            int massimo = 0;
            while (w->adoTabella->canFetchMore()) {
                w->adoTabella->fetchMore();
                massimo = std::max(massimo, w->adoTabella->CachedRows());
            }
            w->DataGrid1->scrollToBottom();
            w->DataGrid1->viewport()->repaint();
            const double s = t.nsecsElapsed() / 1e9;
            t.restart();
            w->DataGrid1->scrollToTop();
            w->DataGrid1->viewport()->repaint();
            const double su = t.nsecsElapsed() / 1e9;
            const double nudi = nudo.tutte(w->adoTabella->SteppedSource(), w->adoTabella->Parameters());
            out << QStringLiteral("  scroll to the end of \"Individui\": %1 rows in %2 s, bare loop stepping every "
                                  "cell %7 s, x%8; at most %3 rows held, memory %4 MB -> %5 MB; back to the top %6 s\n")
                       .arg(w->adoTabella->rowCount())
                       .arg(s, 0, 'f', 2)
                       .arg(massimo)
                       .arg(prima / 1024)
                       .arg(misura::StatoKb("VmRSS:") / 1024)
                       .arg(su, 0, 'f', 3)
                       .arg(nudi, 0, 'f', 2)
                       .arg(nudi > 0 ? s / nudi : 0, 0, 'f', 2);
            chiudi(w);
        }

        // Reading on after a pause deep in the rows, against a block read
        // without one: after the pause the statement has been reset.
        auto ripresa = [&](const QString& nome, unsigned char ordinamento, int blocchi) {
            fmTabella* w = nuova(file, QStringLiteral("Individui"), ordinamento);
            w->Mostra();
            w->adoTabella->setGrowing(false); // one block a read, as a key press at a time reads
            for (int i = 0; i < blocchi && w->adoTabella->canFetchMore(); ++i)
                w->adoTabella->fetchMore();
            std::vector<double> senza, dopo;
            for (int i = 0; i < ripetizioni; ++i) {
                QElapsedTimer t;
                t.start();
                w->adoTabella->fetchMore();
                senza.push_back(t.nsecsElapsed() / 1e9);
                QTest::qWait(ado::IdleReleaseMs + 200);
                t.restart();
                w->adoTabella->fetchMore();
                dopo.push_back(t.nsecsElapsed() / 1e9);
            }
            const double a = misura::Mediana(senza), b = misura::Mediana(dopo);
            out << QStringLiteral("  %1 a block at row %2: %3 s without a pause, %4 s after one, x%5 (%6)\n")
                       .arg(nome)
                       .arg(w->adoTabella->rowCount())
                       .arg(a, 0, 'f', 4)
                       .arg(b, 0, 'f', 4)
                       .arg(a > 0 ? b / a : 0, 0, 'f', 2)
                       .arg(w->adoTabella->ResumesByKey() ? QStringLiteral("by key") : QStringLiteral("stepped again"));
            out.flush();
            chiudi(w);
        };
        ripresa(QStringLiteral("\"Individui\", scope 7:"), 7, 2000);
        ripresa(QStringLiteral("summary, scope 15:"), 15, 400);

        // Scrolling the shown window to the end as the user does, one Ctrl+End
        // or the scroll bar's slider dragged to the bottom, until the last row
        // is painted; beside the bare loop reading every cell.
        auto inFondo = [&](const QString& nome, const std::function<void(fmTabella*)>& gesto) {
            std::vector<double> tempi;
            double nudi = 0;
            long righe = 0;
            int massimo = 0;
            bool ultima = true;
            for (int i = 0; i < std::min(ripetizioni, 3); ++i) {
                fmTabella* w = nuova(file, QStringLiteral("Individui"), 7);
                w->Mostra();
                w->DataGrid1->setFocus();
                QCoreApplication::processEvents();
                QElapsedTimer t;
                t.start();
                gesto(w);
                QCoreApplication::processEvents();
                w->DataGrid1->viewport()->repaint();
                tempi.push_back(t.nsecsElapsed() / 1e9);
                righe = w->adoTabella->rowCount();
                massimo = std::max(massimo, w->adoTabella->CachedRows());
                const int y = w->DataGrid1->rowViewportPosition(int(righe) - 1);
                ultima = ultima && w->adoTabella->AtEnd() && y >= 0 && y < w->DataGrid1->viewport()->height();
                if (i == 0)
                    nudi = nudo.tutte(w->adoTabella->SteppedSource(), w->adoTabella->Parameters());
                chiudi(w);
            }
            const double s = misura::Mediana(tempi);
            out << QStringLiteral("  shown scroll to the end of \"Individui\" (%1): %2 rows in %3 s%4, at most %5 rows "
                                  "held; bare loop stepping every cell %6 s, x%7\n")
                       .arg(nome)
                       .arg(righe)
                       .arg(s, 0, 'f', 2)
                       .arg(ultima ? QString() : QStringLiteral(" (NOT the last row shown)"))
                       .arg(massimo)
                       .arg(nudi, 0, 'f', 2)
                       .arg(nudi > 0 ? s / nudi : 0, 0, 'f', 2);
            out.flush();
        };
        inFondo(QStringLiteral("one Ctrl+End"),
                [](fmTabella* w) { QTest::keyClick(w->DataGrid1, Qt::Key_End, Qt::ControlModifier); });
        inFondo(QStringLiteral("scroll bar dragged to the bottom"),
                [](fmTabella* w) { TrascinaInFondo(w->DataGrid1->verticalScrollBar()); });

        // Attachments of 1.5 MB each: the first screen reads none of their
        // contents beyond the previews it shows.
        {
            generatore::Dimensioni d;
            d.archivi = 10;
            d.registri = 10;
            d.voci = 100;
            d.individui = 100;
            d.binari = 500;
            d.byteBinario = 1500000;
            misura::GeneraSeManca(out, allegati, o.programma, d);
            const QString grandi = QFileInfo(allegati).absoluteFilePath();
            modLorvane::ApriDatabase(grandi);
            Nudo motore(grandi);
            out << "File " << grandi << " (" << QFileInfo(grandi).size() / (1024 * 1024) << " MB, "
                << d.binari << " attachments of " << d.byteBinario << " bytes)\n";
            aperturaSu(grandi, motore, QStringLiteral("\"Binari\" of 1.5 MB attachments, scope 7"),
                       QStringLiteral("Binari"), 7, {}, {}, {});
        }
    });
}
