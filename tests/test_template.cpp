// The template lorvane.mod built into the program folder: its tables, its
// code table and the behaviour of the engine the program relies on.
#include "core/tipi.h"
#include "platform/ado.h"

#include <sqlcipher/sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// LORVANE_BIN_DIR is a macro holding a string literal, joined to the file name at compile time, so
// these paths point into the built program folder and do not depend on the folder the test is
// started from.
const QString kTemplate = QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod");
const QString kSettings = QStringLiteral(LORVANE_BIN_DIR "/lorvane.ini");
const QString kTool = QStringLiteral(LORVANE_BIN_DIR "/../tools/creamodello");

// Read afresh from the settings file at each call. A missing file or entry gives an empty array,
// which initTestCase turns into a failure before any test runs. The bytes are UTF-8, the form
// handed to sqlite3_key.
QByteArray password()
{
    // In the INI format the part before the slash is the section, so this is the entry
    // PasswordDatabase under [Generale], the same layout buildToolFailures_data writes for the
    // tool.
    QSettings s(kSettings, QSettings::IniFormat);
    return s.value(QStringLiteral("Generale/PasswordDatabase")).toString().toUtf8();
}

// A thin handle on one data file, opened with a key.
class Db {
public:
    // The template's pages are of 4,096 bytes.
    Db(const QString& path, const QByteArray& key, int flags = SQLITE_OPEN_READONLY, int pageSize = 4096)
    {
        // Opening reads nothing from the file yet, so a wrong key or page size does not show here
        // but at the first statement that touches the data. With an empty key neither call below
        // is made, and the file is read as a plain database.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) == SQLITE_OK
            && !key.isEmpty()) {
            // The order matters: the key comes first, then the page size, and both before the
            // first read, because the first page is decrypted with whatever is set by then.
            sqlite3_key(db_, key.constData(), int(key.size()));
            sqlite3_exec(db_, QStringLiteral("PRAGMA cipher_page_size = %1").arg(pageSize).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
        }
    }
    // A handle can exist even when the open failed, and closing a null one does nothing, so no
    // test of db_ is needed.
    ~Db() { sqlite3_close_v2(db_); }
    // The destructor closes the handle, so a copied Db would close the same connection twice.
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return db_; }
    // The message belongs to the last call made on the connection, so read it before running
    // another statement. It can still be read after query has finalized a failed one.
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

    // Runs one statement with bound parameters; the rows it returns, or an
    // empty list with ok false on failure.
    QList<QVariantList> query(const QString& sql, const QVariantList& params = {},
                              bool* ok = nullptr, int* code = nullptr)
    {
        // One result code carries the control through preparing, binding and stepping: the first
        // failure skips the remaining stages and falls through to the reporting at the end. Rows
        // read before a failure in mid-run are still returned, so judge success by ok or code and
        // not by the list.
        QList<QVariantList> rows;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr);
        // SQLite numbers parameters from 1 and the list from 0, hence i + 1. One value too many
        // for the statement makes the bind fail, and then the statement is not run at all.
        for (int i = 0; rc == SQLITE_OK && i < params.size(); ++i) {
            const QVariant& v = params[i];
            // An invalid QVariant stands for SQL NULL, matching the way NULL columns are returned
            // below.
            if (!v.isValid()) {
                rc = sqlite3_bind_null(st, i + 1);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
            } else {
                const QByteArray t = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy at once. It is needed because t
                // is destroyed at the end of this branch, before the statement is stepped.
                rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
        // SQLITE_OK lets the first step happen, SQLITE_ROW each later one. A statement without
        // rows, such as an INSERT, ends at the first step with SQLITE_DONE.
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(st);
            if (rc != SQLITE_ROW)
                break;
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: row << QVariant(sqlite3_column_int64(st, c)); break;
                case SQLITE_NULL: row << QVariant(); break;
                // Text, floating-point and blob values all come back as strings. A blob read this
                // way ends at its first zero byte.
                default:
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                }
            }
            rows << row;
        }
        // The last code seen: SQLITE_DONE on success, otherwise the code of the stage that failed.
        // Tests that expect a failure compare it with the reason they expect.
        if (code)
            *code = rc;
        // Passing ok means the caller handles the failure, so nothing is printed. Without it the
        // statement and the engine's message go to the test log.
        if (ok)
            *ok = (rc == SQLITE_DONE);
        else if (rc != SQLITE_DONE)
            qWarning("%s: %s", qPrintable(sql), qPrintable(error()));
        // Finalizing ends the statement's hold on the database, so a later statement or another
        // connection is not blocked by it. If preparing failed st is still null, which is
        // accepted.
        sqlite3_finalize(st);
        return rows;
    }

    // Steps the statement to its end and throws its rows away, so it also serves for a SELECT run
    // for its effect, such as sqlcipher_export. Failures are not printed; callers show error()
    // themselves.
    bool exec(const QString& sql, const QVariantList& params = {})
    {
        bool ok = false;
        query(sql, params, &ok);
        return ok;
    }

    // The first column of the first row. No row, or a failed statement, gives an invalid QVariant,
    // which toInt() turns into 0 and toString() into an empty string.
    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        const auto rows = query(sql, params);
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }

    // The detail lines of the plan of a statement, joined.
    QString plan(const QString& sql, const QVariantList& params = {})
    {
        // EXPLAIN QUERY PLAN does not run the statement; it returns one row per step of the plan,
        // with the readable description in the last column. The parameters are bound all the same,
        // so that callers can pass the statement as they would run it.
        QStringList lines;
        for (const auto& row : query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params))
            lines << row.last().toString();
        return lines.join(QLatin1Char('\n'));
    }

private:
    sqlite3* db_ = nullptr;
};

// The bits of the ten editors' lists of kinds.
const QList<int> kBits = {1, 2, 4, 8, 16, 256, 512, 1024, 2048, 4096};

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot of the same name ending in
// _data, and calls cleanup after each of those runs. Tests that only look at the template open it
// read-only; tests that write use db_, one connection on a scratch copy shared by the whole run,
// so each of them must leave behind only what cleanup removes.
class TestTemplate : public QObject {
    Q_OBJECT

private:
    // Declared before db_ so that it is destroyed after it: the connection closes first, then the
    // folder with the copy is deleted.
    QTemporaryDir dir_;
    QString copy_;
    std::unique_ptr<Db> db_; // a scratch copy of the template

private slots:
    void initTestCase()
    {
        // A failure in this slot stops the whole run, so the tests can use db_ without checking it
        // and can take a non-empty password for granted.
        QVERIFY2(QFile::exists(kTemplate), qPrintable(kTemplate));
        QVERIFY(!password().isEmpty());
        QVERIFY(dir_.isValid());
        copy_ = dir_.filePath(QStringLiteral("prova.arq"));
        QVERIFY(QFile::copy(kTemplate, copy_));
        // db_ opens the copy for writing, so its owner must be able to write it whatever the
        // permissions of the template file are.
        QFile::setPermissions(copy_, QFile::ReadOwner | QFile::WriteOwner);
        db_ = std::make_unique<Db>(copy_, password(), SQLITE_OPEN_READWRITE);
    }

    // Every test leaves the scratch copy as the template was.
    void cleanup()
    {
        // NumeriBinari and FamiglieVuote are left out on purpose: the triggers on Binari and on
        // the family tables must empty them, which the two counts below check after each test.
        // Families go before their spouses and children here, so deleting a member of a family
        // that is gone must not list that family again.
        for (const char* t : {"Archivi", "Registri", "Voci", "Individui", "Famiglie",
                              "FamiglieConiugi", "FamiglieGenitori", "Eventi", "Binari", "Luoghi",
                              "Comunicazioni", "Operatori", "OperatoriContesti"})
            QVERIFY(db_->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t))));
        // The template's own codes end at 47, so 900 and above are free for rows added by tests,
        // and this removes them without touching the translations.
        QVERIFY(db_->exec(QStringLiteral("DELETE FROM Traduzioni WHERE Codice >= ?"), {900}));
        QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM NumeriBinari")).toInt(), 0);
        QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM FamiglieVuote")).toInt(), 0);
    }

    void opensOnlyWithThePassword()
    {
        // Counting the tables forces the first page to be read and decrypted, which is the moment
        // a key or page size is really checked.
        const QString probe = QStringLiteral("SELECT count(*) FROM sqlite_master");
        {
            Db db(kTemplate, password());
            bool ok = false;
            db.query(probe, {}, &ok);
            QVERIFY2(ok, qPrintable(db.error()));
            // In this mode a write keeps a separate -journal file beside the database and removes
            // it when done. journalOfLargePagesRolledBack relies on that file.
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                     QStringLiteral("delete"));
        }
        {
            // Read with the engine's default page the file is not one.
            Db db(kTemplate, password(), SQLITE_OPEN_READONLY, 1024);
            bool ok = true;
            int code = 0;
            db.query(probe, {}, &ok, &code);
            QCOMPARE(code, SQLITE_NOTADB);
        }
        // The empty key leaves the encrypted file to be read as plain, the other decrypts it to
        // nonsense. Both end in the same code, as the first page then has no valid database
        // header.
        for (const QByteArray& wrong : {QByteArray(), QByteArray("ostracoderma")}) {
            Db db(kTemplate, wrong);
            // Preset to the opposite of what is expected, so the check below holds only if query
            // really wrote a failure here.
            bool ok = true;
            int code = 0;
            db.query(probe, {}, &ok, &code);
            QVERIFY(!ok);
            QCOMPARE(code, SQLITE_NOTADB);
        }
    }

    // A data file made before the template had larger pages opens as
    // before, and so does one of the template.
    void olderPagesStillOpen()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("vecchio.arq"));
        {
            // The connection below is opened for reading and writing but without leave to create
            // files, and ATTACH follows the same flags. The target must therefore exist; an empty
            // file counts as an empty database.
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString copy = dir.filePath(QStringLiteral("nuovo.arq"));
        QVERIFY(QFile::copy(kTemplate, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        {
            Db db(copy, password(), SQLITE_OPEN_READWRITE);
            const QString pw = QString::fromUtf8(password());
            // The attached database has its own key and page size. The page size must be set
            // before anything is written to it, so it goes between ATTACH and the export.
            QVERIFY2(db.exec(QStringLiteral("ATTACH DATABASE ? AS copia KEY ?"), {old, pw}), qPrintable(db.error()));
            QVERIFY(db.exec(QStringLiteral("PRAGMA copia.cipher_page_size = 1024")));
            // Copies the schema and the rows of the main database into the attached one, which
            // writes them with its own pages: the same content as the template, in pages of 1,024
            // bytes.
            QVERIFY2(db.exec(QStringLiteral("SELECT sqlcipher_export('copia')")), qPrintable(db.error()));
            QVERIFY(db.exec(QStringLiteral("DETACH DATABASE copia")));
        }
        {
            // Confirms that the file just made really has the smaller pages; otherwise the loop
            // below would test two files of the same kind.
            Db db(old, password(), SQLITE_OPEN_READONLY, 1024);
            QVERIFY2(db.exec(QStringLiteral("SELECT count(*) FROM Traduzioni")), qPrintable(db.error()));
        }
        // The connection string is the same for both files and says nothing of the page size, so
        // the connection has to find it out by itself, 1,024 bytes for the first and 4,096 for the
        // second.
        for (const QString& path : {old, copy}) {
            ado::Connection c;
            c.Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=%2;")
                       .arg(path, QString::fromUtf8(password())));
            // Reading alone would not show that the connection can also write pages of the size it
            // found.
            QCOMPARE(c.Execute(QStringLiteral("INSERT INTO Archivi (Codice) VALUES (?)"), {QStringLiteral("A1")}), 1L);
            ado::Recordset rs;
            rs.Open(QStringLiteral("SELECT count(*) FROM Traduzioni"), c);
            QVERIFY(rs.Fields(0).Value().toInt() > 10);
        }
        // Read back without the ado layer and with the small pages: the row arrived, and writing
        // through the connection did not change the file's page size.
        Db db(old, password(), SQLITE_OPEN_READONLY, 1024);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Archivi")).toInt(), 1);
    }

    // A write killed on a file of the template leaves its journal; the
    // next opening, which reads first with the older page size, rolls it
    // back with the right one.
    void journalOfLargePagesRolledBack()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("nuovo.arq"));
        QVERIFY(QFile::copy(kTemplate, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        // The child opens its own connection after the fork, because an SQLite connection must not
        // be used across one. It makes no Qt Test checks; if one of its statements fails, the
        // parent notices by the missing journal.
        const pid_t child = fork();
        if (child == 0) {
            Db db(copy, password(), SQLITE_OPEN_READWRITE);
            // With room for five pages only, the engine has to write changed pages into the file
            // before any commit. The 5,000 names of 120 characters come to about 600,000 bytes,
            // near 150 pages of 4,096, so the file is truly half changed when the child ends.
            db.exec(QStringLiteral("PRAGMA cache_size = 5"));
            db.exec(QStringLiteral("BEGIN"));
            db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                   "INSERT INTO Archivi (Codice, Nome) SELECT 'A' || i, hex(randomblob(60)) FROM n"));
            // _exit runs no destructors. A normal return would close db, which rolls the
            // transaction back and removes the journal, and would delete the temporary folder the
            // parent is still using.
            _exit(0); // no commit, no rollback
        }
        QVERIFY(child > 0);
        int status = 0;
        // The parent must wait for the child to end, since its file locks go with it; while a
        // writer still holds its lock the journal counts as in use and is not rolled back.
        QCOMPARE(waitpid(child, &status, 0), child);
        // Without this the rest would pass trivially, on a file that had nothing to recover.
        QVERIFY(QFile::exists(copy + QStringLiteral("-journal")));
        {
            // The block closes the connection before the journal and the file are examined. The
            // first read through it has to undo the unfinished write, so none of the 5,000 rows
            // may be counted.
            ado::Connection c;
            c.Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=%2;")
                       .arg(copy, QString::fromUtf8(password())));
            ado::Recordset rs;
            rs.Open(QStringLiteral("SELECT count(*) FROM Archivi"), c);
            QCOMPARE(rs.Fields(0).Value().toInt(), 0);
        }
        QVERIFY(!QFile::exists(copy + QStringLiteral("-journal")));
        // A right count could still hide damaged pages elsewhere, so the whole file is checked,
        // with the template's own page size.
        Db db(copy, password());
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    void tables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns"); // name:type

        // Each expected column is written as name:type, the form tables() builds from the engine's
        // answer. The order within a list has no meaning, as both sides are sorted before the
        // comparison.
        const QString t = QStringLiteral(":TEXT");
        const QString i = QStringLiteral(":INTEGER");
        const QString d = QStringLiteral(":DATETIME");
        auto cols = [&](std::initializer_list<QString> list) { return QStringList(list); };

        // A plain string literal streamed into a row is stored as a QString, which is why it fits
        // the QString column declared above.
        QTest::newRow("Archivi") << "Archivi"
            << cols({"Codice" + t, "Nome" + t, "Abbreviazione" + t, "Gruppo" + t, "Modifica" + d});
        QTest::newRow("Registri") << "Registri"
            << cols({"Codice" + t, "Archivio" + t, "Tipo" + i, "Titolo" + t, "Abbreviazione" + t,
                     "EventiCitati" + t, "DataIniziale" + d, "DataFinale" + d, "Supporto" + t,
                     "Classe" + t, "SottoClasse" + t, "Modifica" + d});
        QTest::newRow("Voci") << "Voci"
            << cols({"Codice" + t, "Registro" + t, "CodiceVoce" + t, "Volume" + t,
                     "PaginaIniziale" + i, "Data" + d, "Modifica" + d});
        QTest::newRow("Individui") << "Individui"
            << cols({"Codice" + t, "Voce" + t, "Ruolo" + i, "Nome" + t, "Cognome" + t,
                     "Soprannome" + t, "Detto" + t, "Precisazione" + t, QStringLiteral("Età") + t,
                     "Sesso" + t, "Legittimo" + t, "Vivente" + t, "Creazione" + d, "Modifica" + d});
        QTest::newRow("Famiglie") << "Famiglie"
            << cols({"Codice" + t, "Voce" + t, "Ruolo" + i, "Modifica" + d});
        QTest::newRow("FamiglieConiugi") << "FamiglieConiugi"
            << cols({"CodiceFamiglia" + t, "CodiceIndividuo" + t});
        QTest::newRow("FamiglieGenitori") << "FamiglieGenitori"
            << cols({"CodiceFamiglia" + t, "CodiceIndividuo" + t});
        QTest::newRow("Eventi") << "Eventi"
            << cols({"Codice" + t, "IdProprietario" + t, "Tipo" + i, "Data" + d, "Ora" + d,
                     "Luogo" + t, "Indirizzo" + t, "Causa" + t, "Valore" + t, "Modifica" + d});
        QTest::newRow("Binari") << "Binari"
            << cols({"Codice" + t, "IdProprietario" + t, "Tipo" + i, "Nome" + t,
                     "Campolungo:BLOB"});
        QTest::newRow("Luoghi") << "Luoghi"
            << cols({"Codice" + t, "IdProprietario" + t, "Indirizzo1" + t, "Indirizzo2" + t,
                     "Indirizzo3" + t, QStringLiteral("Città") + t, "Stato" + t, "Nazione" + t,
                     "CodicePostale" + t, "Modifica" + d});
        QTest::newRow("Comunicazioni") << "Comunicazioni"
            << cols({"Codice" + t, "IdProprietario" + t, "Telefono" + t, "Cellulare" + t,
                     "Fax" + t, "E-mail" + t, "PaginaWeb" + t, "Altro1" + t, "Altro2" + t,
                     "Modifica" + d});
        QTest::newRow("Operatori") << "Operatori"
            << cols({"Codice" + t, "Nome" + t, "Cognome" + t, "Password" + t, "Tipo" + i,
                     "Modifica" + d});
        QTest::newRow("OperatoriContesti") << "OperatoriContesti"
            << cols({"CodiceOperatore" + t, "CodiceContesto" + t});
        QTest::newRow("Traduzioni") << "Traduzioni"
            << cols({"Codice" + i, "Tipo" + i, "L1" + t});
        QTest::newRow("NumeriBinari") << "NumeriBinari" << cols({"Numero" + i});
        QTest::newRow("FamiglieVuote") << "FamiglieVuote" << cols({"Codice" + t});
    }

    // Exact names and types; every text column compares ignoring case; the
    // record tables are keyed by Codice, NumeriBinari by Numero; only
    // Traduzioni holds rows.
    void tables()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        Db db(kTemplate, password());

        QStringList actual;
        QString key;
        // In a row of table_info, 1 is the column's name, 2 its declared type and 5 its place in
        // the primary key, 0 if it has none.
        for (const auto& row : db.query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
            actual << row[1].toString() + QLatin1Char(':') + row[2].toString();
            if (row[5].toInt() > 0)
                key += row[1].toString();
        }
        actual.sort();
        columns.sort();
        QCOMPARE(actual, columns);

        // The colon ends the name, so CodiceFamiglia or CodiceOperatore does not count as Codice.
        // The link tables thus have no key expected, and Traduzioni, with Codice:INTEGER, does.
        const bool keyed = !columns.filter(QRegularExpression(QStringLiteral("^Codice:"))).isEmpty();
        const QString expectedKey = table == QLatin1String("NumeriBinari") ? QStringLiteral("Numero")
                                    : keyed                                ? QStringLiteral("Codice")
                                                                           : QString();
        QCOMPARE(key, expectedKey);

        for (const QString& c : columns) {
            if (!c.endsWith(QLatin1String(":TEXT")))
                continue;
            const QByteArray name = c.section(QLatin1Char(':'), 0, 0).toUtf8();
            // The collation is not among the columns of table_info, so it is asked for column by
            // column. The null arguments are answers not wanted here, and the string returned
            // belongs to SQLite and is not freed.
            const char* collation = nullptr;
            QCOMPARE(sqlite3_table_column_metadata(db.handle(), nullptr, table.toUtf8().constData(),
                                                   name.constData(), nullptr, &collation, nullptr,
                                                   nullptr, nullptr),
                     SQLITE_OK);
            QCOMPARE(QString::fromLatin1(collation), QStringLiteral("NOCASE"));
        }

        const qint64 rows = db.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table))
                                .toLongLong();
        if (table == QLatin1String("Traduzioni"))
            QVERIFY(rows > 0);
        else
            QCOMPARE(rows, 0);
    }

    // The fourteen tables of the data, and the internal tables of the
    // program.
    void onlyTheFourteenTables()
    {
        // Names starting with sqlite are the engine's own tables and are left out. Comparing
        // sorted lists catches a table too many as well as one missing.
        Db db(kTemplate, password());
        QStringList actual;
        for (const auto& row : db.query(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")))
            actual << row[0].toString();
        const QStringList data = {"Archivi", "Registri", "Voci", "Individui", "Famiglie",
                                  "FamiglieConiugi", "FamiglieGenitori", "Eventi", "Binari",
                                  "Luoghi", "Comunicazioni", "Operatori", "OperatoriContesti",
                                  "Traduzioni"};
        const QStringList internal = {"NumeriBinari", "FamiglieVuote"};
        QStringList expected = data + internal;
        actual.sort();
        expected.sort();
        QCOMPARE(actual, expected);
    }

    void kindCodes_data()
    {
        QTest::addColumn<int>("codice");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("testo");
        // The sum is 7967. The values 32, 64 and 128 are skipped because no editor tests them, as
        // classBits also shows.
        const int all = 1 + 2 + 4 + 8 + 16 + 256 + 512 + 1024 + 2048 + 4096;
        struct K { int codice; int tipo; const char* testo; };
        const K kinds[] = {
            {1, 4 + 16 + 512, "Titolare"}, {2, 4 + 8 + 16 + 512, "Testimone"},
            {3, 4 + 512, "Padrino"}, {4, 4 + 512, "Madrina"},
            {5, 4 + 8 + 16 + 512, "Celebrante"}, {34, 4, "Levatrice"}, {40, 16, "Dichiarante"},
            {6, 512, "Marito"}, {7, 512, "Moglie"}, {36, 512, "Padre"}, {37, 512, "Madre"},
            {8, 4 + 8 + 16 + 256, "Famiglia Coniuge"}, {35, 4 + 8 + 16 + 256, "Famiglia Genitori"},
            {9, 0, "Battesimi"}, {10, 0, "Matrimoni"}, {11, 0, "Morti"},
            {12, all, "Nota"}, {13, all, "Testo riportato"}, {14, all, "File"},
            {41, all, "Contatto"}, {42, 2048, "Trascrittore"},
            {43, 1 + 2048, "Indirizzo"}, {44, 1 + 2048, "Recapito"},
            {18, 512, "Matrimonio"}, {19, 512, "Pubblicazioni matrimoniali"},
            {39, 256 + 512, "Residenza"},
            {20, 256, "Nascita"}, {21, 256, "Battesimo"}, {22, 256, "Cresima"},
            {23, 256, "Prima comunione"}, {24, 256, "Professione"}, {25, 256, "Titolo"},
            {26, 256, "Morte"}, {27, 256, "Sepoltura"}, {28, 256, "Emigrazione"},
            {29, 256, "Immigrazione"}, {30, 256, "Servizio militare"}, {31, 256, "Censimento"},
            {32, 256, "Testamento"}, {33, 256, "Istruzione"}, {38, 256, "Religione"},
            {46, 256, "Riconoscimento"}, {47, 256, "Legittimazione"},
        };
        // The row's name joins code and text, as in "1 Titolare", so a failure in the log tells
        // which kind is wrong.
        for (const K& k : kinds)
            QTest::addRow("%d %s", k.codice, k.testo) << k.codice << k.tipo << QString::fromUtf8(k.testo);
    }

    void kindCodes()
    {
        QFETCH(int, codice);
        QFETCH(int, tipo);
        QFETCH(QString, testo);
        Db db(kTemplate, password());
        const auto rows = db.query(
            QStringLiteral("SELECT Tipo, L1 FROM Traduzioni WHERE Codice = ?"), {codice});
        // Checked before rows[0] is used: a failed comparison returns from the slot, so a missing
        // code is reported and no element of an empty list is read.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), tipo);
        QCOMPARE(rows[0][1].toString(), testo);
    }

    // The program's names of the kinds: each names the row the program means,
    // with its text and class bits; each member of a named set is offered by
    // the editor that handles the set (register types: Tipo 0).
    void namedKinds_data()
    {
        using namespace tipi;
        QTest::addColumn<int>("codice");
        QTest::addColumn<QString>("testo"); // empty: not compared
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("unoDi"); // tipo is a mask of which one bit is enough
        // One mask for the three editors of register entries. kindCodes expects 4+8+16+512 = 540
        // for Testimone and the table below expects entries | InseribileFamiglia, so both pass
        // only while the program's constants agree with the bits in the template.
        const int entries = InseribileVoceBattesimo | InseribileVoceMatrimonio | InseribileVoceMorte;
        const int all = InseribileArchivio | InseribileRegistro | entries | InseribileIndividuo
            | InseribileFamiglia | InseribileEvento | InseribileOperatore | InseribileLuogoRecapito;
        // Codes and masks come from the program's constants while the texts are written out here,
        // so renumbering a constant without changing the template, or the reverse, makes a row
        // fail.
        struct N { const char* nome; int codice; const char* testo; int tipo; };
        const N nomi[] = {
            {"RegistroBattesimi", RegistroBattesimi, "Battesimi", 0},
            {"RegistroMatrimoni", RegistroMatrimoni, "Matrimoni", 0},
            {"RegistroMorti", RegistroMorti, "Morti", 0},
            {"RuoloTitolare", RuoloTitolare, "Titolare",
             InseribileVoceBattesimo | InseribileVoceMorte | InseribileFamiglia},
            {"RuoloTestimone", RuoloTestimone, "Testimone", entries | InseribileFamiglia},
            {"RuoloPadrino", RuoloPadrino, "Padrino", InseribileVoceBattesimo | InseribileFamiglia},
            {"RuoloMadrina", RuoloMadrina, "Madrina", InseribileVoceBattesimo | InseribileFamiglia},
            {"RuoloCelebrante", RuoloCelebrante, "Celebrante", entries | InseribileFamiglia},
            {"RuoloLevatrice", RuoloLevatrice, "Levatrice", InseribileVoceBattesimo},
            {"RuoloDichiarante", RuoloDichiarante, "Dichiarante", InseribileVoceMorte},
            {"ConiugeMaschio", ConiugeMaschio, "Marito", InseribileFamiglia},
            {"ConiugeFemmina", ConiugeFemmina, "Moglie", InseribileFamiglia},
            {"GenitoreMaschio", GenitoreMaschio, "Padre", InseribileFamiglia},
            {"GenitoreFemmina", GenitoreFemmina, "Madre", InseribileFamiglia},
            {"FamigliaConiuge", FamigliaConiuge, "Famiglia Coniuge", entries | InseribileIndividuo},
            {"FamigliaGenitori", FamigliaGenitori, "Famiglia Genitori", entries | InseribileIndividuo},
            {"EventoMatrimonio", EventoMatrimonio, "Matrimonio", InseribileFamiglia},
            {"EventoPubblicazioni", EventoPubblicazioni, "Pubblicazioni matrimoniali", InseribileFamiglia},
            {"EventoResidenza", EventoResidenza, "Residenza", InseribileFamiglia | InseribileIndividuo},
            {"EventoNascita", EventoNascita, "Nascita", InseribileIndividuo},
            {"EventoBattesimo", EventoBattesimo, "Battesimo", InseribileIndividuo},
            {"EventoCresima", EventoCresima, "Cresima", InseribileIndividuo},
            {"EventoPrimaComunione", EventoPrimaComunione, "Prima comunione", InseribileIndividuo},
            {"EventoProfessione", EventoProfessione, "Professione", InseribileIndividuo},
            {"EventoTitolo", EventoTitolo, "Titolo", InseribileIndividuo},
            {"EventoMorte", EventoMorte, "Morte", InseribileIndividuo},
            {"EventoSepoltura", EventoSepoltura, "Sepoltura", InseribileIndividuo},
            {"EventoEmigrazione", EventoEmigrazione, "Emigrazione", InseribileIndividuo},
            {"EventoImmigrazione", EventoImmigrazione, "Immigrazione", InseribileIndividuo},
            {"EventoServizioMilitare", EventoServizioMilitare, "Servizio militare", InseribileIndividuo},
            {"EventoCensimento", EventoCensimento, "Censimento", InseribileIndividuo},
            {"EventoTestamento", EventoTestamento, "Testamento", InseribileIndividuo},
            {"EventoIstruzione", EventoIstruzione, "Istruzione", InseribileIndividuo},
            {"EventoReligione", EventoReligione, "Religione", InseribileIndividuo},
            {"EventoRiconoscimento", EventoRiconoscimento, "Riconoscimento", InseribileIndividuo},
            {"EventoLegittimazione", EventoLegittimazione, "Legittimazione", InseribileIndividuo},
            {"AllegatoNota", AllegatoNota, "Nota", all},
            {"AllegatoTestoRiportato", AllegatoTestoRiportato, "Testo riportato", all},
            {"AllegatoFile", AllegatoFile, "File", all},
            {"OperatoreContatto", OperatoreContatto, "Contatto", all},
            {"OperatoreTrascrittore", OperatoreTrascrittore, "Trascrittore", InseribileOperatore},
            {"Luogo", Luogo, "Indirizzo", InseribileArchivio | InseribileOperatore},
            {"Recapito", Recapito, "Recapito", InseribileArchivio | InseribileOperatore},
        };
        for (const N& n : nomi)
            QTest::addRow("%s", n.nome) << n.codice << QString::fromUtf8(n.testo) << n.tipo << false;

        // Adds one row per code of a set. With a bit given, sharing one bit with the mask is
        // enough. With 0 the exact comparison is chosen instead, because Tipo & 0 is never
        // different from 0 and the mask test could not pass.
        auto insieme = [](const char* nome, const auto& codici, int bit) {
            for (int c : codici)
                QTest::addRow("%s %d", nome, c) << c << QString() << bit << (bit != 0);
        };
        insieme("TipiRegistro", TipiRegistro, 0);
        // A role need not fit all three entry editors. A kind with Tipo 4 passes, since 4 & 28 is
        // 4, while one with Tipo 512 gives 0 and fails.
        insieme("RuoliDellaVoce", RuoliDellaVoce, entries);
        insieme("Coniugi", Coniugi, InseribileFamiglia);
        insieme("EventiFamiglia", EventiFamiglia, InseribileFamiglia);
        insieme("EventiPersona", EventiPersona, InseribileIndividuo);
    }

    void namedKinds()
    {
        QFETCH(int, codice);
        QFETCH(QString, testo);
        QFETCH(int, tipo);
        QFETCH(bool, unoDi);
        // The scratch copy serves as well as the template here, as cleanup keeps its original
        // translations.
        const auto rows = db_->query(
            QStringLiteral("SELECT Tipo, L1 FROM Traduzioni WHERE Codice = ?"), {codice});
        QCOMPARE(rows.size(), 1);
        if (unoDi)
            QVERIFY2((rows[0][0].toInt() & tipo) != 0, qPrintable(rows[0][0].toString()));
        else
            QCOMPARE(rows[0][0].toInt(), tipo);
        if (!testo.isEmpty())
            QCOMPARE(rows[0][1].toString(), testo);
    }

    void noOtherCodes()
    {
        // kindCodes_data lists 43 codes and proves that each is present once, so an equal total
        // means there is no further one. A new kind has to be added there and counted both here
        // and in buildToolWritesANewFile.
        Db db(kTemplate, password());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Traduzioni")).toInt(), 43);
    }

    void editorKinds_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<QList<int>>("codes");
        // These four carry all ten bits, so they belong to each editor's list.
        const QList<int> shared = {12, 13, 14, 41};
        // The same facts as kindCodes_data, turned round: there the bits of a code, here the codes
        // of a bit. Code 39, with 256+512, therefore stands under both person and family; a change
        // of its bits must be made in both places.
        QTest::newRow("archive") << 1 << (shared + QList<int>{43, 44});
        QTest::newRow("register") << 2 << shared;
        QTest::newRow("baptism entry") << 4 << (shared + QList<int>{1, 2, 3, 4, 5, 8, 34, 35});
        QTest::newRow("marriage entry") << 8 << (shared + QList<int>{2, 5, 8, 35});
        QTest::newRow("death entry") << 16 << (shared + QList<int>{1, 2, 5, 8, 35, 40});
        QTest::newRow("person") << 256
            << (shared + QList<int>{8, 35, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                    38, 39, 46, 47});
        QTest::newRow("family") << 512
            << (shared + QList<int>{1, 2, 3, 4, 5, 6, 7, 36, 37, 18, 19, 39});
        QTest::newRow("event") << 1024 << shared;
        QTest::newRow("operator") << 2048 << (shared + QList<int>{42, 43, 44});
        QTest::newRow("address and contact data") << 4096 << shared;
    }

    // Each editor's query of its kinds, as the editors write it.
    void editorKinds()
    {
        QFETCH(int, bit);
        QFETCH(QList<int>, codes);
        Db db(kTemplate, password());
        QList<int> actual;
        // Dividing by a power of two moves its bit to the lowest place, and the remainder by 2
        // reads it. For Tipo 768, 768 / 256 = 3 is odd and 768 / 512 = 1 is odd, but 768 / 1024 =
        // 0 is even, so person and family offer it and event does not.
        for (const auto& row : db.query(
                 QStringLiteral("SELECT Codice FROM Traduzioni WHERE (Tipo / ?) % 2 = 1"), {bit}))
            actual << row[0].toInt();
        // The query sets no order and the expected lists are grouped by meaning, so both are
        // sorted first.
        std::sort(actual.begin(), actual.end());
        std::sort(codes.begin(), codes.end());
        QCOMPARE(actual, codes);
    }

    void registerTypes()
    {
        Db db(kTemplate, password());
        QList<int> actual;
        // Zero passes no bit test, as 0 divided by any bit is 0. The register types are therefore
        // offered by none of the ten editors and have to be asked for by this separate condition.
        for (const auto& row : db.query(
                 QStringLiteral("SELECT Codice FROM Traduzioni WHERE Tipo = 0 ORDER BY Codice")))
            actual << row[0].toInt();
        QCOMPARE(actual, (QList<int>{9, 10, 11}));
    }

    void classBits_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QList<int>>("offeredBy");
        // 4097 is 4096 + 1: 4097 / 1 and 4097 / 4096 = 1 are odd, while 4097 / 2 = 2048 is even,
        // so bits 1 and 4096 answer and their neighbours do not.
        QTest::newRow("4097: archive and address/contact data") << 4097 << QList<int>{1, 4096};
        QTest::newRow("0: register type, no editor") << 0 << QList<int>{};
        QTest::newRow("7967: every editor") << 7967 << kBits;
        // Bits outside the ten must not spill over into them: 224 / 16 = 14 is even and 224 / 256
        // is 0.
        QTest::newRow("32+64+128: never tested") << 224 << QList<int>{};
        QTest::newRow("1024+2: event and register") << 1026 << QList<int>{2, 1024};
    }

    // The bit test (Tipo / n) % 2 = 1 in the engine, on a row of the copy.
    void classBits()
    {
        QFETCH(int, tipo);
        QFETCH(QList<int>, offeredBy);
        // Code 900 is a primary key used again by each data row, which works because cleanup
        // deletes it in between.
        QVERIFY(db_->exec(QStringLiteral("INSERT INTO Traduzioni (Codice, Tipo, L1) VALUES (?, ?, ?)"),
                          {900, tipo, QStringLiteral("Prova")}));
        QList<int> actual;
        // kBits is in rising order, so the expected lists must be too.
        for (int n : kBits) {
            const auto rows = db_->query(
                QStringLiteral("SELECT Codice FROM Traduzioni WHERE Codice = ? AND (Tipo / ?) % 2 = 1"),
                {900, n});
            if (!rows.isEmpty())
                actual << n;
        }
        QCOMPARE(actual, offeredBy);
    }

    void columnNamesIgnoreCase_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("spelled");
        QTest::addColumn<QString>("column");
        QTest::newRow("idproprietario") << "Binari" << "idproprietario" << "IdProprietario";
        QTest::newRow("CampoLungo") << "Binari" << "CampoLungo" << "Campolungo";
        QTest::newRow("codice") << "Archivi" << "codice" << "Codice";
        QTest::newRow("TIPO") << "Operatori" << "TIPO" << "Tipo";
        QTest::newRow("nome") << "Individui" << "nome" << "Nome";
        // Only the first letter differs in case. SQLite folds the case of ASCII letters alone, so
        // the accented one has to be spelled exactly as in the table.
        QTest::newRow("età") << "Individui" << QStringLiteral("età") << QStringLiteral("Età");
        QTest::newRow("città") << "Luoghi" << QStringLiteral("città") << QStringLiteral("Città");
        QTest::newRow("E-MAIL") << "Comunicazioni" << "E-MAIL" << "E-mail";
        QTest::newRow("l1") << "Traduzioni" << "l1" << "L1";
    }

    void columnNamesIgnoreCase()
    {
        QFETCH(QString, table);
        QFETCH(QString, spelled);
        QFETCH(QString, column);
        Db db(kTemplate, password());
        sqlite3_stmt* st = nullptr;
        // The brackets quote the name. Without them E-MAIL would be read as a subtraction of two
        // columns.
        const QByteArray sql = QStringLiteral("SELECT [%1] FROM %2").arg(spelled, table).toUtf8();
        QCOMPARE(sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr), SQLITE_OK);
        // This gives the column's name as the table declares it, whatever the spelling in the
        // query. The text belongs to the statement, so it is copied before finalizing, and
        // finalizing comes before the comparison, which may leave the slot.
        const QString origin = QString::fromUtf8(sqlite3_column_origin_name(st, 0));
        sqlite3_finalize(st);
        QCOMPARE(origin, column);
    }

    void nextCode_data()
    {
        QTest::addColumn<QString>("table");
        for (const char* t : {"Archivi", "Registri", "Voci", "Individui", "Famiglie", "Eventi",
                              "Binari", "Luoghi", "Comunicazioni", "Operatori"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }

    // Codes 1 to 10 give 11 (numbers, not text), through the index; for
    // Binari through the integer key of NumeriBinari, walked from its end.
    void nextCode()
    {
        QFETCH(QString, table);
        // The letter does not affect the ordinary query, where substr(Codice, 2) drops it: A10
        // gives 10. For Binari it does matter, as the triggers look for codes made of B and the
        // number.
        const QString letter = table.left(1);
        const bool binari = table == QLatin1String("Binari");
        // The number must be compared as a number. As text, 9 sorts after 10, so the largest of 1
        // to 10 would be 9 and the next code, 10, would already be taken.
        const QString largest = binari
            ? QStringLiteral("SELECT Numero FROM NumeriBinari ORDER BY Numero DESC LIMIT 1")
            : QStringLiteral("SELECT CAST(substr(Codice, 2) AS INTEGER) FROM %1 "
                             "ORDER BY CAST(substr(Codice, 2) AS INTEGER) DESC LIMIT 1").arg(table);

        // On an empty table there is no row at all, rather than a 0 or a NULL.
        QVERIFY(db_->query(largest).isEmpty());
        // Inserted out of order so that the largest is neither the first nor the last, and a query
        // that returned the newest row would give 8.
        for (int n : {3, 9, 1, 10, 2, 4, 5, 6, 7, 8})
            QVERIFY(db_->exec(QStringLiteral("INSERT INTO %1 (Codice) VALUES (?)").arg(table),
                              {letter + QString::number(n)}));
        QCOMPARE(db_->scalar(largest).toInt() + 1, 11);

        const QString plan = db_->plan(largest);
        // The scan is cheap here: it walks the integer key from its end and LIMIT 1 stops it after
        // one row. The text is the engine's own wording of a plan, so it may have to change along
        // with the engine.
        if (binari)
            QCOMPARE(plan, QStringLiteral("SCAN TABLE NumeriBinari"));
        else
            QVERIFY2(plan.contains(QRegularExpression(
                         QStringLiteral("USING (COVERING )?INDEX %1_Numero").arg(table))),
                     qPrintable(plan));
        // A temporary B-tree would mean that all rows are read and sorted to find one number, even
        // if an index is named in the plan.
        QVERIFY2(!plan.contains(QLatin1String("TEMP B-TREE")), qPrintable(plan));
    }

    void attachmentNumbers_data()
    {
        QTest::addColumn<QStringList>("steps"); // +code inserts, -code deletes, code>code renames
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("inserted") << QStringList{"+B2", "+B10", "+B1"} << QList<int>{1, 2, 10};
        QTest::newRow("largest deleted") << QStringList{"+B1", "+B2", "-B2"} << QList<int>{1};
        // Deleting with a small b removes B2, because the codes compare ignoring case; the number
        // 2 must go with it.
        QTest::newRow("all deleted") << QStringList{"+B1", "+B2", "-B1", "-b2"} << QList<int>{};
        // B5 and B05 are two codes with the one number 5. Deleting B05 must keep it, since B5 is
        // still there.
        QTest::newRow("same number, other spelling deleted")
            << QStringList{"+B5", "+B05", "-B05"} << QList<int>{5};
        QTest::newRow("renamed") << QStringList{"+B3", "+B4", "B3>B30"} << QList<int>{4, 30};
        // The old and the new code are equal for the engine, so the trigger must not drop number 3
        // while following the change.
        QTest::newRow("case changed") << QStringList{"+B3", "B3>b3"} << QList<int>{3};
        // What follows the first letter is no number, and casting such text to an integer gives 0.
        QTest::newRow("no number") << QStringList{"+Bx"} << QList<int>{0};
    }

    // The template's triggers keep the numbers of the codes of Binari; a
    // number stays while the code 'B' || number is in use.
    void attachmentNumbers()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, numbers);
        for (const QString& step : steps) {
            bool ok = false;
            if (step.startsWith(QLatin1Char('+')))
                ok = db_->exec(QStringLiteral("INSERT INTO Binari (Codice) VALUES (?)"), {step.mid(1)});
            else if (step.startsWith(QLatin1Char('-')))
                ok = db_->exec(QStringLiteral("DELETE FROM Binari WHERE Codice = ?"), {step.mid(1)});
            else
                ok = db_->exec(QStringLiteral("UPDATE Binari SET Codice = ? WHERE Codice = ?"),
                               {step.section(QLatin1Char('>'), 1), step.section(QLatin1Char('>'), 0, 0)});
            // This only tells that the statement ran. One that matches no row also succeeds, and
            // shows up in the comparison of the numbers.
            QVERIFY2(ok, qPrintable(step));
        }
        QList<int> actual;
        for (const auto& row : db_->query(QStringLiteral("SELECT Numero FROM NumeriBinari ORDER BY Numero")))
            actual << row[0].toInt();
        QCOMPARE(actual, numbers);
    }

    void emptyFamilies_data()
    {
        // +F1 / -F1 inserts / deletes a family; +FC F1 I1 / -FC F1 I1 a spouse
        // (FG: a child), -FC F1 every spouse of F1 in one statement;
        // F1>F9 renames a family, FC F1>F2 moves its spouses to another.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("empty");
        // The expected codes are in alphabetical order, as the result is read sorted by Codice and
        // not in order of insertion.
        QTest::newRow("families inserted") << QStringList{"+F2", "+F1"} << QStringList{"F1", "F2"};
        QTest::newRow("spouse added") << QStringList{"+F1", "+F2", "+FC F1 I1"} << QStringList{"F2"};
        QTest::newRow("child added, other case") << QStringList{"+F1", "+FG f1 I3"} << QStringList{};
        // Links may be stored before the family they name, so inserting a family has to look for
        // members already there before listing it as empty.
        QTest::newRow("member before its family") << QStringList{"+FC F1 I1", "+F1"} << QStringList{};
        QTest::newRow("one of two spouses deleted")
            << QStringList{"+F1", "+FC F1 I1", "+FC F1 I2", "-FC F1 I1"} << QStringList{};
        QTest::newRow("last spouse deleted")
            << QStringList{"+F1", "+FC F1 I1", "+FC F1 I2", "-FC F1 I1", "-FC F1 I2"} << QStringList{"F1"};
        // SQLite runs a trigger once per row. After the first spouse is gone the second still
        // names F1, and only the second deletion may list it.
        QTest::newRow("both spouses in one statement")
            << QStringList{"+F1", "+FC F1 I1", "+FC F1 I2", "-FC F1"} << QStringList{"F1"};
        QTest::newRow("spouses deleted, the child stays")
            << QStringList{"+F1", "+FC F1 I1", "+FG F1 I3", "-FC F1"} << QStringList{};
        QTest::newRow("last child deleted")
            << QStringList{"+F1", "+FG F1 I3", "-FG F1 I3"} << QStringList{"F1"};
        QTest::newRow("family deleted") << QStringList{"+F1", "+F2", "-f1"} << QStringList{"F2"};
        // Losing its last member lists a family only if the family still exists; here F1 was
        // deleted before its members.
        QTest::newRow("members of a deleted family deleted")
            << QStringList{"+F1", "+FC F1 I1", "+FG F1 I3", "-F1", "-FC F1", "-FG F1 I3"} << QStringList{};
        QTest::newRow("family renamed") << QStringList{"+F1", "F1>F9"} << QStringList{"F9"};
        // One statement changes both sides: F1 loses its last spouse and must be listed, F2 gains
        // spouses and must no longer be.
        QTest::newRow("spouses moved")
            << QStringList{"+F1", "+F2", "+FC F1 I1", "+FC F1 I2", "FC F1>F2"} << QStringList{"F1"};
    }

    // The template's triggers list in FamiglieVuote the families that no
    // FamiglieConiugi or FamiglieGenitori row names.
    void emptyFamilies()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, empty);
        for (const QString& step : steps) {
            // A leading sign is dropped and the rest split at the blanks. +FC F1 I1 gives three
            // words, -FC F1 and FC F1>F2 give two, and +F1 or F1>F9 one; the number of words then
            // decides between a family and a link.
            const QStringList w = step.mid(step.startsWith(QLatin1Char('+')) || step.startsWith(QLatin1Char('-')) ? 1 : 0)
                                      .split(QLatin1Char(' '));
            const QString table = w.size() == 1 ? QStringLiteral("Famiglie")
                                  : w[0] == QLatin1String("FC") ? QStringLiteral("FamiglieConiugi")
                                                                : QStringLiteral("FamiglieGenitori");
            bool ok = false;
            if (step.contains(QLatin1Char('>'))) {
                // The pair is the last word in both forms, F1>F9 and FC F1>F2, so one piece of
                // code serves both.
                const QString from = w.last().section(QLatin1Char('>'), 0, 0);
                const QString to = w.last().section(QLatin1Char('>'), 1);
                ok = w.size() == 1
                    ? db_->exec(QStringLiteral("UPDATE Famiglie SET Codice = ? WHERE Codice = ?"), {to, from})
                    : db_->exec(QStringLiteral("UPDATE %1 SET CodiceFamiglia = ? WHERE CodiceFamiglia = ?")
                                    .arg(table), {to, from});
            } else if (step.startsWith(QLatin1Char('+'))) {
                ok = w.size() == 1
                    ? db_->exec(QStringLiteral("INSERT INTO Famiglie (Codice) VALUES (?)"), {w[0]})
                    : db_->exec(QStringLiteral("INSERT INTO %1 (CodiceFamiglia, CodiceIndividuo) VALUES (?, ?)")
                                    .arg(table), {w[1], w[2]});
            } else if (w.size() == 1) {
                ok = db_->exec(QStringLiteral("DELETE FROM Famiglie WHERE Codice = ?"), {w[0]});
            } else if (w.size() == 2) {
                // A single statement for all members of the family, unlike two steps that each
                // delete one; this is the case where the triggers see several rows at once.
                ok = db_->exec(QStringLiteral("DELETE FROM %1 WHERE CodiceFamiglia = ?").arg(table), {w[1]});
            } else {
                ok = db_->exec(QStringLiteral("DELETE FROM %1 WHERE CodiceFamiglia = ? AND CodiceIndividuo = ?")
                                   .arg(table), {w[1], w[2]});
            }
            QVERIFY2(ok, qPrintable(step));
        }
        QStringList actual;
        for (const auto& row : db_->query(QStringLiteral("SELECT Codice FROM FamiglieVuote ORDER BY Codice")))
            actual << row[0].toString();
        QCOMPARE(actual, empty);
    }

    // Attaching a file writes Campolungo in place, chunk by chunk: no index
    // or trigger of the template keeps the engine from it.
    void attachmentWrittenInPlace()
    {
        // Writing in place cannot change the size of a value, so the row is first stored with ten
        // zero bytes to be filled.
        QVERIFY(db_->exec(QStringLiteral("INSERT INTO Binari (Codice, Campolungo) VALUES (?, zeroblob(10))"),
                          {QStringLiteral("B1")}));
        // The handle for writing in place finds its row by rowid and not by Codice, which is a
        // text key. The table has just this one row, as cleanup empties it after each test.
        const qint64 rowid = db_->scalar(QStringLiteral("SELECT rowid FROM Binari")).toLongLong();
        sqlite3_blob* blob = nullptr;
        // The 1 asks for write access. SQLite refuses that for an indexed column, so an index on
        // Campolungo would fail here.
        QCOMPARE(sqlite3_blob_open(db_->handle(), "main", "Binari", "Campolungo", rowid, 1, &blob),
                 SQLITE_OK);
        QCOMPARE(sqlite3_blob_write(blob, "0123456789", 10, 0), SQLITE_OK);
        // Outside a transaction the write is committed when the handle closes, so an error can
        // still appear at this point.
        QCOMPARE(sqlite3_blob_close(blob), SQLITE_OK);
        QCOMPARE(db_->scalar(QStringLiteral("SELECT CAST(Campolungo AS TEXT) FROM Binari")).toString(),
                 QStringLiteral("0123456789"));
    }

    void ownerIndexes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("where");
        QTest::newRow("Registri.Archivio") << "Registri" << "Archivio = ?";
        QTest::newRow("Voci.Registro") << "Voci" << "Registro = ?";
        QTest::newRow("Individui.Voce") << "Individui" << "Voce = ?";
        QTest::newRow("Famiglie.Voce") << "Famiglie" << "Voce = ?";
        QTest::newRow("FamiglieConiugi.CodiceFamiglia") << "FamiglieConiugi" << "CodiceFamiglia = ?";
        QTest::newRow("FamiglieConiugi.CodiceIndividuo") << "FamiglieConiugi" << "CodiceIndividuo = ?";
        QTest::newRow("FamiglieGenitori.CodiceFamiglia") << "FamiglieGenitori" << "CodiceFamiglia = ?";
        QTest::newRow("FamiglieGenitori.CodiceIndividuo") << "FamiglieGenitori" << "CodiceIndividuo = ?";
        QTest::newRow("Eventi.IdProprietario") << "Eventi" << "IdProprietario = ?";
        QTest::newRow("Eventi.IdProprietario, Tipo") << "Eventi" << "IdProprietario = ? AND Tipo = ?";
        QTest::newRow("Binari.IdProprietario") << "Binari" << "IdProprietario = ?";
        QTest::newRow("Luoghi.IdProprietario") << "Luoghi" << "IdProprietario = ?";
        QTest::newRow("Comunicazioni.IdProprietario") << "Comunicazioni" << "IdProprietario = ?";
        QTest::newRow("OperatoriContesti.CodiceOperatore") << "OperatoriContesti" << "CodiceOperatore = ?";
        QTest::newRow("OperatoriContesti.CodiceContesto") << "OperatoriContesti" << "CodiceContesto = ?";
        QTest::newRow("Operatori.Codice") << "Operatori" << "Codice = ?";
    }

    // A look-up by an owner or link column (a bound text) uses an index.
    void ownerIndexes()
    {
        QFETCH(QString, table);
        QFETCH(QString, where);
        // The number of question marks tells how many values to bind: the first is the text of the
        // owner, a second is the number for Tipo.
        const int params = where.count(QLatin1Char('?'));
        QVariantList values;
        values << QStringLiteral("x1");
        if (params == 2)
            values << 20;
        const QString plan = db_->plan(
            QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where), values);
        QVERIFY2(plan.contains(QRegularExpression(QStringLiteral("USING (COVERING )?INDEX"))),
                 qPrintable(plan));
        // Naming an index is not enough, as the engine may also walk a whole index. The =? shows
        // that it searches by the value, and Tipo=? that the second column narrows the search too
        // instead of being tested row by row.
        QVERIFY2(plan.contains(params == 2 ? QStringLiteral("Tipo=?") : QStringLiteral("=?")),
                 qPrintable(plan));
    }

    // Log-in and code look-ups compare text without regard to letter case.
    void textEqualityIgnoresCase()
    {
        QVERIFY(db_->exec(QStringLiteral(
            "INSERT INTO Operatori (Codice, Nome, Password, Tipo) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("O1"), QStringLiteral("Mario"), QStringLiteral("Segreto"), 42}));
        QCOMPARE(db_->scalar(QStringLiteral("SELECT Codice FROM Operatori WHERE Nome = ? AND Password = ?"),
                             {QStringLiteral("MARIO"), QStringLiteral("segreto")}).toString(),
                 QStringLiteral("O1"));
        QCOMPARE(db_->scalar(QStringLiteral("SELECT Nome FROM Operatori WHERE Codice = ?"),
                             {QStringLiteral("o1")}).toString(),
                 QStringLiteral("Mario"));
        // Ignoring case must not loosen the comparison into one by prefix: Mari does not find
        // Mario.
        QVERIFY(db_->query(QStringLiteral("SELECT Codice FROM Operatori WHERE Nome = ?"),
                           {QStringLiteral("Mari")}).isEmpty());
        // A code is a key whatever its case.
        bool ok = true;
        // O1 is already stored, and the key column compares ignoring case, so o1 is a duplicate
        // and the insert must be refused. Taking ok keeps the expected failure out of the log.
        db_->query(QStringLiteral("INSERT INTO Operatori (Codice) VALUES (?)"), {QStringLiteral("o1")}, &ok);
        QVERIFY(!ok);
    }

    void operatorLinkIsUniquePerPair()
    {
        const QString insert = QStringLiteral(
            "INSERT INTO OperatoriContesti (CodiceOperatore, CodiceContesto) VALUES (?, ?)");
        // The three rows share an operator or a context with one another but no pair is repeated,
        // so a uniqueness rule on a single column would already fail here.
        QVERIFY(db_->exec(insert, {QStringLiteral("O1"), QStringLiteral("A1")}));
        QVERIFY(db_->exec(insert, {QStringLiteral("O1"), QStringLiteral("A2")}));
        QVERIFY(db_->exec(insert, {QStringLiteral("O2"), QStringLiteral("A1")}));
        for (const QVariantList& again : {QVariantList{QStringLiteral("O1"), QStringLiteral("A1")},
                                          QVariantList{QStringLiteral("o1"), QStringLiteral("a1")}}) {
            bool ok = true;
            int code = 0;
            db_->query(insert, again, &ok, &code);
            QVERIFY(!ok);
            // The low byte holds the general result code, whatever detail is set above it. For
            // example 2067, a unique violation, & 0xff gives 19, which is SQLITE_CONSTRAINT.
            QCOMPARE(code & 0xff, SQLITE_CONSTRAINT);
        }
        QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM OperatoriContesti")).toInt(), 3);
    }

    void creazioneGetsTheLocalTime()
    {
        // The stored time has whole seconds. A row inserted at 10:00:00.900 is stored as 10:00:00,
        // earlier than the moment before the insert, so two seconds are allowed on each side.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        // The insert leaves Creazione out, so its value has to come from the template itself.
        QVERIFY(db_->exec(QStringLiteral("INSERT INTO Individui (Codice, Nome) VALUES (?, ?)"),
                          {QStringLiteral("I1"), QStringLiteral("Anna")}));
        const QDateTime after = QDateTime::currentDateTime().addSecs(2);
        const QString stored = db_->scalar(
            QStringLiteral("SELECT Creazione FROM Individui WHERE Codice = ?"),
            {QStringLiteral("I1")}).toString();
        // The text names no time zone and is read as local time. A value stored in UTC would miss
        // the allowed span wherever local time differs from UTC.
        const QDateTime t = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(t.isValid(), qPrintable(stored));
        QVERIFY2(t >= before && t <= after, qPrintable(stored));
    }

    void buildToolFailures_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("traduzioni");
        QTest::addColumn<QString>("settings");
        // The smallest schema needed to load the translations, so each row below fails for the one
        // reason it is named after.
        const QString schema = QStringLiteral(
            "CREATE TABLE Traduzioni (Codice INTEGER PRIMARY KEY, Tipo INTEGER, L1 TEXT);");
        const QString rows = QStringLiteral("1\t4+16\tTitolare\n");
        // Holds the real password, so the later search for it in the tool's output means
        // something.
        const QString ini = QStringLiteral("[Generale]\nPasswordDatabase=%1\n")
                                .arg(QString::fromUtf8(password()));
        // The first statement is valid and the second is not, so the failure comes when building
        // has already begun.
        QTest::newRow("bad schema") << schema + QStringLiteral("\nCREATE TABEL x;") << rows << ini;
        QTest::newRow("bad class bits") << schema << QStringLiteral("1\t4+x\tTitolare\n") << ini;
        // Codice is the primary key of the small schema, so the second line with code 1 cannot be
        // stored.
        QTest::newRow("code twice") << schema << rows + rows << ini;
        QTest::newRow("no password") << schema << rows << QStringLiteral("[Generale]\nLingua=L1\n");
    }

    // A failed build reports an error without the password, keeps the
    // previous output and leaves no temporary file.
    void buildToolFailures()
    {
        QFETCH(QString, schema);
        QFETCH(QString, traduzioni);
        QFETCH(QString, settings);
        QTemporaryDir tmp;
        // A QVERIFY inside the lambda leaves only the lambda; the test is marked as failed but
        // goes on. The text is on disk when the lambda ends, as the destructor of f closes the
        // file.
        auto write = [&](const QString& name, const QString& text) {
            QFile f(tmp.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        };
        write(QStringLiteral("schema.sql"), schema);
        write(QStringLiteral("traduzioni.tsv"), traduzioni);
        write(QStringLiteral("lorvane.ini"), settings);
        // Stands in for the output of an earlier build, and must be found unchanged after the
        // failure.
        write(QStringLiteral("out.mod"), QStringLiteral("previous"));

        QProcess p;
        // The tool takes its arguments by position: schema, translations, settings, then the
        // output file.
        p.start(kTool, {tmp.filePath(QStringLiteral("schema.sql")),
                        tmp.filePath(QStringLiteral("traduzioni.tsv")),
                        tmp.filePath(QStringLiteral("lorvane.ini")),
                        tmp.filePath(QStringLiteral("out.mod"))});
        // Also false if the tool could not be started, for instance because it was not built, or
        // if it is still running after 30 seconds.
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(p.exitCode() != 0);
        // Both streams are joined, so the password is looked for in whatever the tool printed,
        // wherever it went.
        const QByteArray output = p.readAllStandardError() + p.readAllStandardOutput();
        QVERIFY(output.startsWith("creamodello: "));
        QVERIFY(!output.contains(password()));

        QFile out(tmp.filePath(QStringLiteral("out.mod")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), QByteArray("previous"));
        // The temporary file is looked for beside the output, under names containing .tmp.
        QCOMPARE(QDir(tmp.path()).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());
    }

    void buildToolWritesANewFile()
    {
        QTemporaryDir tmp;
        const QString out = tmp.filePath(QStringLiteral("nuovo.mod"));
        {
            // The output already exists, so this also shows that a successful build replaces it,
            // where a failed one keeps it.
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("previous");
        }
        QProcess p;
        // Built from the real schema, translations and settings, so the result must open with the
        // same password as the template in the program folder.
        p.start(kTool, {QStringLiteral(LORVANE_SOURCE_DIR "/template/schema.sql"),
                        QStringLiteral(LORVANE_SOURCE_DIR "/template/traduzioni.tsv"),
                        kSettings, out});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // On success the tool prints nothing, not even a note of what it wrote.
        QCOMPARE(p.readAllStandardError() + p.readAllStandardOutput(), QByteArray());
        Db db(out, password());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Traduzioni")).toInt(), 43);
        // The fourteen tables, NumeriBinari and FamiglieVuote.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"))
                     .toInt(), 16);
        // The folder holds the output alone: no temporary file and no journal stays behind.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("nuovo.mod")});
    }
};

// This main makes no use of a graphical display, so the tests also run where there is none. The
// .moc file included after it is needed because a class with Q_OBJECT is defined in a .cpp file,
// and it must come after that class.
QTEST_GUILESS_MAIN(TestTemplate)
#include "test_template.moc"
