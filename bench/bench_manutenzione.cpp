// What the File menu's maintenance costs on a large data file against the
// bare engine doing the same work on the same file in the same run: File
// "Apri" up to the log-in (against the key derivation alone: opening and
// reading the schema), "Compatta e ripristina" (against the engine's export
// into a file with the password, and a raw copy), "Back up" (the export into
// a file without password) and "Recupera" (the export of the back-up into a
// file with the password), each export followed by the engine's integrity
// check of the copy, as the program checks what it puts in place. The ratio
// of each is printed.
//
//   build/bench/bench_manutenzione [--file bench/data/grande.arq] [--ripetizioni N]
//                                  [--archivi N ... | --realistico N]
//
// The file is generated when it is missing; the work is done on copies,
// each written to the disk before it is timed, in bench/data/manutenzione.
#include "generatore.h"
#include "misura.h"

#include "core/manutenzione.h"
#include "core/modLorvane.h"
#include "platform/forms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <sqlcipher/sqlite3.h>
#include <vector>

namespace {

QTextStream out(stdout);

double secondi(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

// The bare engine: the file opened with its key and its schema read.
double apriNudo(const QString& file, sqlite3** tenuto = nullptr)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = misura::ApriNudo(file, SQLITE_OPEN_READWRITE);
    const double s = secondi(t);
    if (tenuto)
        *tenuto = db;
    else
        sqlite3_close(db);
    return s;
}

// The bare export into a new file with the password given (and the pages
// of new data files) or without, then the bare integrity check of the copy;
// seconds of the export, and of the check in `controllo`.
double esportaNudo(const QString& file, const QString& destinazione, const QString& chiave, double* controllo)
{
    QFile::remove(destinazione);
    QElapsedTimer t;
    t.start();
    // Opened without SQLITE_OPEN_CREATE, as the program opens: the copy
    // starts as an empty file.
    QFile vuoto(destinazione);
    if (!vuoto.open(QIODevice::WriteOnly))
        throw std::runtime_error("create");
    vuoto.close();
    sqlite3* db = nullptr;
    apriNudo(file, &db);
    auto citato = [](QString t) { return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    const QString sql = QStringLiteral("ATTACH DATABASE %1 AS copia KEY %2; %3SELECT sqlcipher_export('copia'); "
                                       "DETACH DATABASE copia;")
                            .arg(citato(destinazione), citato(chiave),
                                 chiave.isEmpty() ? QString() : QStringLiteral("PRAGMA copia.cipher_page_size = 4096; "));
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_close(db);
    const double esportazione = secondi(t);
    t.restart();
    db = misura::ApriNudo(destinazione, SQLITE_OPEN_READWRITE);
    if (sqlite3_exec(db, "PRAGMA integrity_check", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_close(db);
    *controllo = secondi(t);
    return esportazione;
}

double copiaNuda(const QString& da, const QString& a)
{
    QFile::remove(a);
    QElapsedTimer t;
    t.start();
    if (!QFile::copy(da, a))
        throw std::runtime_error("copy");
    return secondi(t);
}

void riga(const QString& nome, double programma, double nudo, const QString& cosa)
{
    out << QStringLiteral("  %1 %2 s   %3 s  x%4   (%5)\n")
               .arg(nome, -34)
               .arg(programma, 7, 'f', 3)
               .arg(nudo, 7, 'f', 3)
               .arg(nudo > 0 ? programma / nudo : 0, 5, 'f', 2)
               .arg(cosa);
    out.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const misura::Opzioni o = misura::DaArgomenti(app.arguments().mid(1));
    int ripetizioni = 3;
    for (int i = 0; i < o.resto.size(); ++i)
        if (o.resto[i] == QLatin1String("--ripetizioni") && i + 1 < o.resto.size())
            ripetizioni = std::max(1, o.resto[++i].toInt());

    return misura::Esegui(out, [&] {
        modLorvane::CaricaImpostazioni(o.programma);
        misura::GeneraSeManca(out, o.file, o.programma, o.dimensioni);
        const QString file = QFileInfo(o.file).absoluteFilePath();
        QDir lavoro(QFileInfo(file).absoluteDir().filePath(QStringLiteral("manutenzione")));
        lavoro.removeRecursively();
        QDir().mkpath(lavoro.filePath(QStringLiteral("programma")));
        QDir().mkpath(lavoro.filePath(QStringLiteral("backup")));
        // Cestino and the restored file go into this program folder.
        modLorvane::ImpostaCartellaProgramma(lavoro.filePath(QStringLiteral("programma")));
        misura::Risposte risposte;
        risposte.cartella = lavoro.filePath(QStringLiteral("backup"));
        forms::setUi(&risposte);

        const QString copia = lavoro.filePath(QFileInfo(file).fileName());
        const QString nuda = lavoro.filePath(QStringLiteral("nudo.arq"));
        out << "File " << file << " (" << QFileInfo(file).size() / 1048576 << " MB)\n";
        out << QStringLiteral("  %1 %2     %3\n").arg(QString(), -34).arg(QStringLiteral("program")).arg(QStringLiteral("bare"));

        std::vector<double> tp, tn;
        for (int i = 0; i < ripetizioni; ++i) {
            QElapsedTimer t;
            t.start();
            modLorvane::ApriDatabase(file);
            tp.push_back(secondi(t));
            modLorvane::ChiudiDatabase(file);
            tn.push_back(apriNudo(file));
        }
        riga(QStringLiteral("File \"Apri\" up to the log-in"), misura::Mediana(tp), misura::Mediana(tn),
             QStringLiteral("the key derivation and the schema"));

        tp.clear();
        tn.clear();
        std::vector<double> tc, tk;
        double controllo = 0;
        // The bare export and the bare check apart, and the program against the export alone.
        auto dettaglio = [&] {
            const QString d = QStringLiteral(": export %1 s, check %2 s, program x%3 of the export")
                                  .arg(misura::Mediana(tn), 0, 'f', 3)
                                  .arg(misura::Mediana(tk), 0, 'f', 3)
                                  .arg(misura::Mediana(tp) / misura::Mediana(tn), 0, 'f', 2);
            return d;
        };
        for (int i = 0; i < ripetizioni; ++i) {
            if (!misura::CopiaSuDisco(file, copia))
                throw std::runtime_error("copy");
            QElapsedTimer t;
            t.start();
            modLorvane::CompattaArchivio(copia);
            tp.push_back(secondi(t));
            QDir(modLorvane::CartellaCestino()).removeRecursively();
            if (!risposte.messaggi.last().startsWith(QLatin1String("Compressione/riparazione riuscita")))
                throw std::runtime_error(risposte.messaggi.last().toStdString());
            if (!misura::CopiaSuDisco(file, copia))
                throw std::runtime_error("copy");
            tn.push_back(esportaNudo(copia, nuda, modLorvane::PasswordDatabase(), &controllo));
            tk.push_back(controllo);
            tc.push_back(copiaNuda(copia, nuda));
        }
        riga(QStringLiteral("\"Compatta e ripristina\""), misura::Mediana(tp), misura::Mediana(tn) + misura::Mediana(tk),
             QStringLiteral("bare export with the password and check; raw copy %1 s").arg(misura::Mediana(tc), 0, 'f', 3)
                 + dettaglio());

        tp.clear();
        tn.clear();
        tk.clear();
        for (int i = 0; i < ripetizioni; ++i) {
            QFile::remove(QDir(risposte.cartella).filePath(QFileInfo(copia).fileName()));
            QElapsedTimer t;
            t.start();
            modLorvane::BackUpArchivio(copia);
            tp.push_back(secondi(t));
            if (!risposte.messaggi.last().startsWith(QLatin1String("Back-up riuscito")))
                throw std::runtime_error(risposte.messaggi.last().toStdString());
            tn.push_back(esportaNudo(copia, nuda, QString(), &controllo));
            tk.push_back(controllo);
        }
        riga(QStringLiteral("\"Back up\""), misura::Mediana(tp), misura::Mediana(tn) + misura::Mediana(tk),
             QStringLiteral("bare export without password and check") + dettaglio());

        tp.clear();
        tn.clear();
        tk.clear();
        const QString backup = QDir(risposte.cartella).filePath(QFileInfo(copia).fileName());
        const QString recuperato = QDir(modLorvane::CartellaProgramma()).filePath(QFileInfo(copia).fileName());
        for (int i = 0; i < ripetizioni; ++i) {
            if (!misura::CopiaSuDisco(file, recuperato))
                throw std::runtime_error("copy");
            QElapsedTimer t;
            t.start();
            modLorvane::RecuperaArchivio(backup);
            tp.push_back(secondi(t));
            if (!risposte.messaggi.last().startsWith(QLatin1String("Recupero riuscito")))
                throw std::runtime_error(risposte.messaggi.last().toStdString());
            tn.push_back(esportaNudo(backup, nuda, modLorvane::PasswordDatabase(), &controllo));
            tk.push_back(controllo);
        }
        riga(QStringLiteral("\"Recupera\""), misura::Mediana(tp), misura::Mediana(tn) + misura::Mediana(tk),
             QStringLiteral("bare export of the back-up with the password and check") + dettaglio());

        forms::setUi(nullptr);
        lavoro.removeRecursively();
    });
}
