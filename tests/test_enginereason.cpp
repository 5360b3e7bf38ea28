// The engine's result codes as the user reads them: the connection's
// statements, the grid and the attachments give the same Italian reason and
// kind for each code, and none of them shows the engine's English text.
#include "platform/blob.h"
#include "platform/grid.h"
#include "platform/shellfile.h"
#include "support/fixture.h"

#include <QDir>
#include <QtTest>
#include <cerrno>
#include <sqlcipher/sqlite3.h>

using Kind = platform::Error::Kind;

namespace {

// What guasto() fails with: a result code, the engine's message (its own
// English text when empty) and the system's error number it leaves.
struct Guasto {
    // The defaults describe a plain SQLITE_ERROR with no message and no system error. motivo()
    // replaces all three values before each failing call, so nothing carries over from the
    // previous row.
    int codice = SQLITE_ERROR;
    QByteArray messaggio;
    int errore = 0;
} guasto;

// Body of the SQL function guasto(). It takes no arguments and never returns a value: each
// evaluation fails with whatever the global guasto holds at that moment.
void fallisci(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The order matters: sqlite3_result_error() sets the code to SQLITE_ERROR, so the wanted code
    // must be set after it. Setting the code keeps a message already given, and with none SQLite
    // supplies its own text for that code.
    if (!guasto.messaggio.isEmpty())
        sqlite3_result_error(ctx, guasto.messaggio.constData(), -1);
    sqlite3_result_error_code(ctx, guasto.codice);
    // Set last, so that neither SQLite call above can overwrite the number meant for the caller.
    errno = guasto.errore;
}

} // namespace

class TestEngineReason : public QObject {
    Q_OBJECT
private slots:
    void motivo_data();
    void motivo();
};

// Crosses three callers with eighteen cases, giving 54 rows with names such as "grid: disk full".
// A new case is therefore tried through all three callers.
void TestEngineReason::motivo_data()
{
    QTest::addColumn<QString>("chiamante");
    QTest::addColumn<int>("codice");
    QTest::addColumn<QByteArray>("messaggio");
    QTest::addColumn<int>("errore");
    QTest::addColumn<Kind>("tipo");
    QTest::addColumn<QString>("testo");

    struct Caso {
        const char* nome;
        int codice;
        QByteArray messaggio;
        int errore;
        Kind tipo;
        QString testo;
    };
    // The code alone does not settle the outcome. SQLITE_READONLY_DBMOVED is an extended form of
    // SQLITE_READONLY but expects Moved, not ReadOnly. SQLITE_IOERR_WRITE with ENOSPC expects the
    // full-disk text, while SQLITE_IOERR_READ with EIO expects the system's reason in brackets.
    const QList<Caso> casi = {
        {"busy", SQLITE_BUSY, {}, 0, Kind::Locked, "Il file è bloccato da un altro programma."},
        {"locked", SQLITE_LOCKED, {}, 0, Kind::Locked, "Il file è bloccato da un altro programma."},
        {"read-only", SQLITE_READONLY, {}, 0, Kind::ReadOnly, "Il file è di sola lettura."},
        {"replaced", SQLITE_READONLY_DBMOVED, {}, 0, Kind::Moved,
         "Il file di dati è stato sostituito da un altro programma: aprirlo di nuovo."},
        {"disk full", SQLITE_FULL, {}, 0, Kind::FileSystem, "Il disco è pieno."},
        {"write without space", SQLITE_IOERR_WRITE, {}, ENOSPC, Kind::FileSystem, "Il disco è pieno."},
        {"I/O error", SQLITE_IOERR_READ, {}, EIO, Kind::FileSystem,
         "Errore di lettura o di scrittura sul disco (" + shellfile::Reason(EIO) + ")."},
        {"damaged", SQLITE_CORRUPT, {}, 0, Kind::Damaged, "Il file è danneggiato."},
        {"not a data file", SQLITE_NOTADB, {}, 0, Kind::Damaged, "Il file è danneggiato."},
        {"cannot open", SQLITE_CANTOPEN, {}, EACCES, Kind::FileSystem,
         "Il file non può essere aperto (" + shellfile::Reason(EACCES) + ")."},
        {"access denied", SQLITE_PERM, {}, 0, Kind::FileSystem, "Accesso al file negato."},
        {"too big", SQLITE_TOOBIG, {}, 0, Kind::TooLarge, "Il valore è troppo grande per il file di dati."},
        {"no memory", SQLITE_NOMEM, {}, 0, Kind::Other, "Memoria insufficiente."},
        {"interrupted", SQLITE_INTERRUPT, {}, 0, Kind::Sql, "L'operazione è stata interrotta."},
        {"read cut by a rollback", SQLITE_ABORT_ROLLBACK, {}, 0, Kind::Sql,
         "La lettura è stata interrotta da una modifica annullata."},
        // A trigger's own text says which rule the data broke.
        {"constraint", SQLITE_CONSTRAINT_TRIGGER, "Codice già usato", 0, Kind::Sql,
         "I dati violano un vincolo del file (Codice già usato)."},
        // A statement run inside another reports the inner failure as a plain
        // error with the engine's text.
        {"inner disk full", SQLITE_ERROR, "database or disk is full", 0, Kind::FileSystem, "Il disco è pieno."},
        {"inner lock", SQLITE_ERROR, "database is locked", 0, Kind::Locked,
         "Il file è bloccato da un altro programma."},
    };
    for (const char* chiamante : {"ado", "grid", "allegati"})
        for (const Caso& c : casi)
            QTest::addRow("%s: %s", chiamante, c.nome)
                << QString::fromLatin1(chiamante) << c.codice << c.messaggio << c.errore << c.tipo << c.testo;
}

void TestEngineReason::motivo()
{
    QFETCH(QString, chiamante);
    QFETCH(int, codice);
    QFETCH(QByteArray, messaggio);
    QFETCH(int, errore);
    QFETCH(Kind, tipo);
    QFETCH(QString, testo);

    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    ado::Connection& c = file.connessione();
    // SQL functions belong to one connection, and each row opens a new file, so guasto() is
    // registered again every time.
    QCOMPARE(sqlite3_create_function(c.handle(), "guasto", 0, SQLITE_UTF8, nullptr, fallisci, nullptr, nullptr),
             SQLITE_OK);
    // Creating the view only stores its text, so guasto() does not run yet. It fails later, when
    // the lookup of record x reads the column named rowid.
    file.esegui("CREATE VIEW Guasti AS SELECT guasto() AS rowid, 'x' AS Codice");
    guasto = {codice, messaggio, errore};

    const QString percorso = c.DataSource();
    QString atteso;
    // Stays empty if the call raises nothing, which the check after the catch reports. An
    // exception of another type is not caught here.
    std::optional<platform::Error> e;
    try {
        if (chiamante == "ado") {
            atteso = "Impossibile eseguire il comando sul file di dati\r\n" + percorso + "\r\n" + testo;
            c.Execute("SELECT guasto()");
        } else if (chiamante == "grid") {
            atteso = "Impossibile leggere i dati del file di dati\r\n" + percorso + "\r\n" + testo;
            grid::RowModel m;
            m.Open("SELECT guasto()", c);
        } else {
            // Only this message shows the path with native separators; the other two use
            // DataSource() as it stands.
            atteso = "Impossibile cercare il record x\r\nnel file di dati\r\n" + QDir::toNativeSeparators(percorso)
                + "\r\n" + testo;
            blob::RowidOf(c, "Guasti", "x");
        }
    } catch (const platform::Error& err) {
        e = err;
    }
    QVERIFY2(e, "no error raised");
    QCOMPARE(e->message(), atteso);
    QCOMPARE(e->kind(), tipo);
    // Neither the engine's text of the code nor the English text it gave.
    QVERIFY2(!e->message().contains(QString::fromUtf8(sqlite3_errstr(codice))), qPrintable(e->message()));
    // Skipped where the expected text itself quotes the message, as with "Codice già usato", and
    // where messaggio is empty, since every string contains the empty one. For "inner disk full"
    // it does run: the code there is only SQLITE_ERROR, so the check above would not notice
    // "database or disk is full".
    if (!testo.contains(QString::fromUtf8(messaggio)))
        QVERIFY2(!e->message().contains(QString::fromUtf8(messaggio)), qPrintable(e->message()));
}

QTEST_MAIN(TestEngineReason)
#include "test_enginereason.moc"
