// Whether a 4,096-byte page (cipher_page_size) pays against the 1,024-byte
// page of the files so far: the same data file in both page sizes, each
// worked on by the bare engine in the same run: opening (key derivation and
// schema), a full scan of Individui and Eventi, the export into a file
// without password, and the deletion of an archive (the program's own
// statements, recorded on a third copy, replayed). The ratio 4096/1024 of
// each is printed.
//
//   build/bench/bench_pagina [--file bench/data/grande.arq] [--archivi N ... | --realistico N]
#include "generatore.h"
#include "misura.h"

#include "core/codici.h"
#include "core/modLorvane.h"
#include "platform/forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <sqlcipher/sqlite3.h>

namespace {

QTextStream out(stdout);

// Wall-clock seconds since the timer started; reading it does not stop the timer.
double secondi(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

// The text is copied because replace edits in place. Each quote is doubled, so dell'uno becomes
// 'dell''uno' and a path or password with a quote still fits in the ATTACH text.
QString citato(const QString& s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// The file through the bare engine with the given page size.
class Nudo {
public:
    // SQLCipher needs this order: key, page size, then the first read. The size has to be known
    // before the first page is decrypted, and a size that does not match the file makes the SELECT
    // below fail.
    Nudo(const QString& percorso, int pagina)
    {
        QElapsedTimer t;
        t.start();
        sqlite3_open_v2(QFile::encodeName(percorso).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const QByteArray k = modLorvane::PasswordDatabase().toUtf8();
        sqlite3_key(db_, k.constData(), int(k.size()));
        esegui(QStringLiteral("PRAGMA cipher_page_size = %1").arg(pagina));
        // sqlite3_key only stores the key; this first read of the schema is what forces the
        // derivation, so without it apertura would miss that cost.
        esegui(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        apertura = secondi(t);
        // Set after apertura is taken, so it does not count as opening time. With these settings
        // each commit of the replayed deletion waits for the disk.
        esegui(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL"));
    }
    ~Nudo() { sqlite3_close(db_); }
    double apertura = 0;

    // The text may hold several statements separated by semicolons. The seconds returned cover
    // them together, and the first that fails throws.
    double esegui(const QString& sql)
    {
        QElapsedTimer t;
        t.start();
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // Copied before sqlite3_free releases the engine's buffer.
            const std::string m = msg ? msg : "";
            sqlite3_free(msg);
            throw std::runtime_error(m + ": " + sql.left(200).toStdString());
        }
        return secondi(t);
    }
    double scansione(const char* tabella)
    {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(tabella)).toUtf8().constData(),
                           -1, &st, nullptr);
        long somma = 0;
        // Asking for the length of each column makes the engine produce the value, numbers being
        // converted to text, so the scan covers whole rows and not just a walk over the keys.
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                somma += sqlite3_column_bytes(st, c);
        sqlite3_finalize(st);
        (void)somma;
        return secondi(t);
    }
    // Into a new file, with the key and page size given.
    double esporta(const QString& destinazione, const QString& chiave, int pagina = 0)
    {
        // ATTACH opens an existing file as it is, and the export would then collide with the
        // tables left from the previous run. The removal stays outside the timed span.
        QFile::remove(destinazione);
        QElapsedTimer t;
        t.start();
        esegui(QStringLiteral("ATTACH DATABASE %1 AS copia KEY %2").arg(citato(destinazione), citato(chiave)));
        // The page size has to be set between ATTACH and the export, because it is fixed once the
        // first page is written. With 0 the engine chooses.
        if (pagina > 0)
            esegui(QStringLiteral("PRAGMA copia.cipher_page_size = %1").arg(pagina));
        esegui(QStringLiteral("SELECT sqlcipher_export('copia')"));
        esegui(QStringLiteral("DETACH DATABASE copia"));
        return secondi(t);
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const misura::Opzioni o = misura::DaArgomenti(app.arguments().mid(1));
    return misura::Esegui(out, [&] {
        modLorvane::CaricaImpostazioni(o.programma);
        misura::GeneraSeManca(out, o.file, o.programma, o.dimensioni);
        const QString file = QFileInfo(o.file).absoluteFilePath();
        const QDir lavoro(QFileInfo(file).absoluteDir().filePath(QStringLiteral("pagina")));
        // Clears what an interrupted run may have left, since the removal at the end is skipped
        // when something throws.
        QDir(lavoro).removeRecursively();
        QDir().mkpath(lavoro.path());
        const QString p1024 = lavoro.filePath(QStringLiteral("p1024.arq"));
        const QString p4096 = lavoro.filePath(QStringLiteral("p4096.arq"));
        const QString registrato = lavoro.filePath(QStringLiteral("registrato.arq"));
        const QString esportato = lavoro.filePath(QStringLiteral("esportato.arq"));
        const QString password = modLorvane::PasswordDatabase();

        // Both page sizes exported from the file, whichever it has, and
        // written to the disk.
        if (!misura::CopiaSuDisco(file, registrato))
            throw std::runtime_error("copy");
        {
            // One connection serves both exports: DETACH frees the name copia for the second
            // round.
            sqlite3* db = misura::ApriNudo(file, SQLITE_OPEN_READWRITE);
            for (const auto& [copia, pagina] : {std::pair{p1024, 1024}, std::pair{p4096, 4096}}) {
                const QString sql = QStringLiteral("ATTACH DATABASE %1 AS copia KEY %2; PRAGMA copia.cipher_page_size = %3; "
                                                   "SELECT sqlcipher_export('copia'); DETACH DATABASE copia;")
                                        .arg(citato(copia), citato(password)).arg(pagina);
                QFile::remove(copia);
                // The connection is opened without SQLITE_OPEN_CREATE and ATTACH inherits its
                // flags, so the target must already exist, as an empty file.
                QFile vuoto(copia);
                vuoto.open(QIODevice::WriteOnly);
                vuoto.close();
                if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                    throw std::runtime_error(sqlite3_errmsg(db));
                const QString tmp = copia + QStringLiteral(".tmp");
                if (!misura::CopiaSuDisco(copia, tmp) || !QFile::remove(copia) || !QFile::rename(tmp, copia))
                    throw std::runtime_error("sync");
            }
            sqlite3_close(db);
        }

        // The program's statements for deleting an archive.
        misura::Risposte conferma;
        // The interface is given as a pointer to this local object, so it is taken back with
        // nullptr once the recording is over.
        forms::setUi(&conferma);
        modLorvane::InizializzaStato();
        modLorvane::ApriDatabase(registrato);
        modLorvane::PercorsoArchivio = registrato;
        const QString archivio = generatore::Codice('A', 2);
        // The deletion really runs, which is why it has a copy of its own: p1024 and p4096 keep
        // all their rows for the timed replay.
        const QStringList eliminazione = misura::Istruzioni(modLorvane::ConnessioneCorrente().handle(),
                                                            [&] { modLorvane::EliminaRecord(archivio); });
        modLorvane::ChiudiDatabase(registrato);
        forms::setUi(nullptr);

        out << "File " << file << ": " << QFileInfo(p1024).size() / 1048576 << " MB with 1,024-byte pages, "
            << QFileInfo(p4096).size() / 1048576 << " MB with 4,096-byte pages\n";
        out << QStringLiteral("  %1 %2   %3\n").arg(QString(), -40).arg(QStringLiteral("1024"), 8).arg(QStringLiteral("4096"), 8);
        struct Misure {
            double apertura = 0, scansione = 0, esportazione = 0, eliminazione = 0;
        };
        // The scan and the export come before the deletion, so that both page sizes are measured
        // on the complete data. The connection lives for one call and is closed on return.
        auto misura = [&](const QString& f, int pagina) {
            Misure m;
            Nudo n(f, pagina);
            m.apertura = n.apertura;
            m.scansione = n.scansione("Individui") + n.scansione("Eventi");
            m.esportazione = n.esporta(esportato, QString());
            QElapsedTimer t;
            t.start();
            for (const QString& sql : eliminazione)
                n.esegui(sql);
            m.eliminazione = secondi(t);
            return m;
        };
        const Misure a = misura(p1024, 1024);
        const Misure b = misura(p4096, 4096);
        // The ratio is 4096 over 1024: 2.000 s against 1.500 s prints x0.75, and a value below 1
        // favours the larger page. A zero first time prints x0.00 instead of dividing.
        auto riga = [](const QString& nome, double x, double y) {
            out << QStringLiteral("  %1 %2 s %3 s  x%4\n").arg(nome, -40).arg(x, 7, 'f', 3).arg(y, 7, 'f', 3)
                       .arg(x > 0 ? y / x : 0, 0, 'f', 2);
        };
        riga(QStringLiteral("opening (key derivation, schema)"), a.apertura, b.apertura);
        riga(QStringLiteral("full scan of Individui and Eventi"), a.scansione, b.scansione);
        riga(QStringLiteral("export without password"), a.esportazione, b.esportazione);
        riga(QStringLiteral("deletion of archive %1 (%2 statements)").arg(archivio).arg(eliminazione.size()),
             a.eliminazione, b.eliminazione);
        QDir(lavoro).removeRecursively();
    });
}
