// How long EliminaRecord takes on a large data file: one entry (with its
// persons, families, events, attachments and links), one person and one
// archive (with its registers and entries), each deleted as the program does,
// against the bare engine replaying the same statements on another copy of
// the file (the ratio is printed). A family without members, added to
// another entry first, goes with the first deletion.
//
//   build/bench/bench_elimina [--file bench/data/grande.arq] [--rigenera]
//                             [--archivi N --registri N --voci N --individui N
//                              --eventi N --famiglie N --binari N]
//
// The first run generates the file (minutes at the default size: 100,000
// entries, a million persons); every run deletes on a fresh copy of it.
#include "generatore.h"
#include "misura.h"

#include "core/codici.h"
#include "core/modLorvane.h"
#include "platform/forms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <sqlcipher/sqlite3.h>
#include <vector>

namespace {

QTextStream out(stdout);

long conta(const QString& sql, const QVariantList& p = {})
{
    ado::Recordset rs;
    rs.Open(sql, modLorvane::ConnessioneCorrente(), ado::adOpenStatic, ado::adLockReadOnly, p);
    return rs.EOF() ? 0 : rs.Fields(0).Value().toLongLong();
}

long righe()
{
    long n = 0;
    for (const char* t : {"Archivi", "Registri", "Voci", "Individui", "Famiglie", "FamiglieConiugi",
                          "FamiglieGenitori", "Eventi", "Binari", "Luoghi", "Comunicazioni",
                          "Operatori", "OperatoriContesti"})
        n += conta(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t)));
    return n;
}

// The same file through the bare engine, as the program opens it.
class Nudo {
public:
    explicit Nudo(const QString& percorso)
    {
        db_ = misura::ApriNudo(percorso, SQLITE_OPEN_READWRITE);
        for (const char* p : {"PRAGMA journal_mode = DELETE", "PRAGMA synchronous = FULL"})
            if (sqlite3_exec(db_, p, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db_));
    }
    ~Nudo() { sqlite3_close(db_); }
    // Runs the statements in turn; milliseconds.
    double esegui(const QStringList& istruzioni)
    {
        QElapsedTimer t;
        t.start();
        for (const QString& sql : istruzioni)
            if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db_));
        return t.nsecsElapsed() / 1e6;
    }

private:
    sqlite3* db_ = nullptr;
};

Nudo* nudo = nullptr;
std::vector<double> rapporti;

// Deletes the record, replays the same statements bare on the other copy,
// and prints both times, their ratio and the rows it took along.
double elimina(const QString& codice)
{
    const long prima = righe();
    QElapsedTimer t;
    t.start();
    const QStringList registrate = misura::Istruzioni(modLorvane::ConnessioneCorrente().handle(),
                                                      [&] { modLorvane::EliminaRecord(codice); });
    const double ms = t.nsecsElapsed() / 1e6;
    const double nudi = nudo ? nudo->esegui(registrate) : 0;
    if (nudi > 0)
        rapporti.push_back(ms / nudi);
    out << QStringLiteral("  %1: %2 ms, bare engine %4 ms, x%5; %3 righe eliminate\n")
               .arg(codice, -8).arg(ms, 8, 'f', 1).arg(prima - righe())
               .arg(nudi, 8, 'f', 1).arg(nudi > 0 ? ms / nudi : 0, 0, 'f', 2);
    out.flush();
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const misura::Opzioni o = misura::DaArgomenti(app.arguments().mid(1));
    const QString& file = o.file;
    const bool rigenera = o.resto.contains(QLatin1String("--rigenera"));

    return misura::Esegui(out, [&] {
        modLorvane::CaricaImpostazioni(o.programma);
        if (rigenera)
            QFile::remove(file);
        misura::GeneraSeManca(out, file, o.programma, o.dimensioni);

        const QString lavoro = file + QStringLiteral(".lavoro");
        const QString replica = file + QStringLiteral(".nudo");
        if (!misura::CopiaSuDisco(file, lavoro) || !misura::CopiaSuDisco(file, replica)) {
            throw std::runtime_error("Impossibile copiare " + file.toStdString());
        }

        misura::Risposte conferma;
        forms::setUi(&conferma);
        modLorvane::InizializzaStato();
        modLorvane::ApriDatabase(lavoro);
        modLorvane::PercorsoArchivio = lavoro;
        Nudo motore(replica);

        const long voci = conta(QStringLiteral("SELECT count(*) FROM Voci"));
        const long archivi = conta(QStringLiteral("SELECT count(*) FROM Archivi"));
        const long individui = conta(QStringLiteral("SELECT count(*) FROM Individui"));
        out << QStringLiteral("%1 (%2 MB): %3 archivi, %4 voci, %5 individui, %6 eventi, %7 famiglie, %8 collegamenti\n")
                   .arg(file).arg(QFileInfo(file).size() / 1048576).arg(archivi).arg(voci).arg(individui)
                   .arg(conta(QStringLiteral("SELECT count(*) FROM Eventi")))
                   .arg(conta(QStringLiteral("SELECT count(*) FROM Famiglie")))
                   .arg(conta(QStringLiteral("SELECT count(*) FROM OperatoriContesti")));
        // The empty families, and those listed in FamiglieVuote (none when the
        // file has no such table): the two must agree.
        out << QStringLiteral("Famiglie senza membri: %1, in FamiglieVuote: %2\n")
                   .arg(conta(QStringLiteral("SELECT count(*) FROM Famiglie WHERE "
                                             "NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE CodiceFamiglia = Famiglie.Codice) "
                                             "AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE CodiceFamiglia = Famiglie.Codice)")))
                   .arg(conta(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'FamiglieVuote'"))
                            ? conta(QStringLiteral("SELECT count(*) FROM FamiglieVuote"))
                            : 0L);

        QElapsedTimer t;
        t.start();
        const QString codice = modLorvane::NuovoCodice(QStringLiteral("Individui"));
        out << QStringLiteral("NuovoCodice(Individui) = %1: %2 ms\n").arg(codice).arg(t.nsecsElapsed() / 1e6, 0, 'f', 2);

        // A family without members in another entry: the first deletion takes it.
        const QString vuota = modLorvane::NuovoCodice(QStringLiteral("Famiglie"));
        const QString famigliaVuota = QStringLiteral("INSERT INTO Famiglie (Codice, Voce, Ruolo) VALUES ('%1', '%2', 8)")
                                          .arg(vuota, generatore::Codice('V', 1));
        modLorvane::ConnessioneCorrente().Execute(famigliaVuota);
        motore.esegui({famigliaVuota});
        nudo = &motore;
        const QString quante = QStringLiteral("SELECT count(*) FROM Famiglie WHERE Codice = ?");

        out << "Una voce alla volta:\n";
        std::vector<double> tempi;
        for (long k = 1; k <= 5; ++k) {
            tempi.push_back(elimina(generatore::Codice('V', voci * k / 6)));
            if (k == 1)
                out << QStringLiteral("  la famiglia vuota %1 %2\n")
                           .arg(vuota, conta(quante, {vuota}) ? QStringLiteral("resta (errore)")
                                                              : QStringLiteral("è stata eliminata"));
        }
        out << QStringLiteral("  mediana: %1 ms\n").arg(misura::Mediana(tempi), 0, 'f', 1);
        out << "Un individuo:\n";
        elimina(generatore::Codice('I', individui / 3 + 1));
        out << "Un archivio con i suoi registri e le sue voci:\n";
        elimina(generatore::Codice('A', archivi / 2));

        out << QStringLiteral("Rapporto mediano al motore nudo: x%1\n").arg(misura::Mediana(rapporti), 0, 'f', 2);
        nudo = nullptr;
        modLorvane::ConnessioneCorrente().Close();
        forms::setUi(nullptr);
        QFile::remove(lavoro);
        QFile::remove(replica);
    });
}
