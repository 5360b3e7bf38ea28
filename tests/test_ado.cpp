// The data engine on data files made in a temporary folder.
#include "platform/ado.h"
#include "support/adofixture.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <functional>
#include <optional>

using namespace ado;
using namespace adofixture;
using Kind = platform::Error::Kind;

// Lets the data tables below carry an error kind as a column and fetch it back by type.
Q_DECLARE_METATYPE(platform::Error::Kind)

namespace {

// The key of the test files unless a test names another one. The opening tests also check that it
// does not turn up in error messages.
const QString Password = QStringLiteral("Ostracoderma");

// Runs `f` and returns a copy of the engine error it raised, or nothing when it finished normally.
// Exceptions of other types pass through and fail the test by themselves.
std::optional<Error> errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

// The expression runs inside a lambda, so it may use the test's local variables. QVERIFY2 and
// QCOMPARE leave the enclosing function on failure, so the macro belongs directly in a test
// function that returns void.
#define VERIFY_ERROR(expr, expectedKind)                                                   \
    do {                                                                                   \
        const std::optional<Error> e_ = errorOf([&] { expr; });                            \
        QVERIFY2(e_.has_value(), #expr " raised nothing");                                 \
        QCOMPARE(e_->kind(), expectedKind);                                                \
    } while (0)

// Codice of the current row; it raises the recordset's own error when there is no current row.
QString codeAt(Recordset& rs)
{
    return rs.Fields(QStringLiteral("Codice")).Value().toString();
}

} // namespace

// Every test works on real files in one temporary folder that lasts for the whole run, so the
// tests use different file names. Results are mostly checked twice: through the recordset under
// test, and through Leggi, whose separate connection shows what really reached the file.
class TestAdo : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Makes a fresh data file and returns its path. The old file is removed first because a
    // data-driven test asks for the same name once per row, and CREATE TABLE would fail on tables
    // that already exist. An empty password gives a plain file.
    QString dataFile(const QString& name, const QString& password = Password)
    {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        CreaFileDati(path, password);
        return path;
    }

private slots:
    // Runs before the other tests; when it fails, QTest skips them, since none could make its
    // files.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // A function ending in _data runs once before its test and fills a table; the test then runs
    // once for each row, fetching the columns by name.
    void openRefusesWhatIsNotADataFile_data();
    void openRefusesWhatIsNotADataFile();
    void connectionStrings_data();
    void connectionStrings();
    void parametersRoundTrip_data();
    void parametersRoundTrip();
    void textEqualityIgnoresCase();
    void valuesAndTypes();
    void conversionsRefused_data();
    void conversionsRefused();
    void longValuesRoundTrip();
    void streamFiles();
    void readOnlyRecordsetRefusesWrites();
    void lookupInALargeTableReadsOnlyItsRow();
    void updateOfAnExistingRow();
    void insertIntoLinkTable();
    void requery();
    void transactions();
    void recordsetsCloseWithTheirConnection();
    void navigation();
    void engineErrorsNameTheFile();
    void compactDatabase();
    void templateOpens();
    void twoConnectionsOnOneFile();
};

// ---- opening ----

void TestAdo::openRefusesWhatIsNotADataFile_data()
{
    // Each row names something in the folder, the kind of error expected and a piece of the
    // message. The files are made here, and the test opens them all with the usual password.
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reason");

    // One text serves two causes: with a wrong key SQLCipher decrypts to noise, which looks the
    // same as a file that was no database at all.
    const QString notData =
        QStringLiteral("Il file non è un file di dati di Lorvane, oppure la password non corrisponde.");
    const QString noTables = QStringLiteral("Il file non contiene le tabelle di un file di dati di Lorvane");

    // A missing file, under a name with spaces, accents and quotes.
    QTest::newRow("missing") << QStringLiteral("manca l'archivio \"è\".arq") << Kind::FileNotFound
                             << QStringLiteral("Il file non esiste.");

    // A complete data file, so the key is the one thing wrong with it.
    const QString wrong = dir_.filePath(QStringLiteral("altra password.arq"));
    CreaFileDati(wrong, QStringLiteral("Diversissima"));
    QTest::newRow("wrong password") << QStringLiteral("altra password.arq") << Kind::NotADatabase << notData;

    QFile text(dir_.filePath(QStringLiteral("testo.arq")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // 200 lines of 49 bytes in UTF-8 make 9,800 bytes, more than two pages of 4,096, so the
    // refusal cannot come from a file that is merely too short.
    for (int i = 0; i < 200; ++i)
        text.write("Questo è un file di testo, non un file di dati.\n");
    text.close();
    QTest::newRow("text file") << QStringLiteral("testo.arq") << Kind::NotADatabase << notData;

    // The engine itself can read this file, as it has no password to match. What is refused is the
    // absence of the expected tables.
    CreaDatabase(dir_.filePath(QStringLiteral("altro.arq")), QString(),
                 QStringLiteral("CREATE TABLE Altro (x TEXT); INSERT INTO Altro VALUES ('a');"));
    QTest::newRow("plain database without the tables") << QStringLiteral("altro.arq")
                                                       << Kind::MissingSchema << noTables;

    const QString lacking = dir_.filePath(QStringLiteral("senza traduzioni.arq"));
    CreaFileDati(lacking, Password);
    // Thirteen of the fourteen tables remain, and the message has to name the one that is gone.
    Esegui(lacking, Password, QStringLiteral("DROP TABLE Traduzioni"));
    QTest::newRow("data file lacking one table") << QStringLiteral("senza traduzioni.arq")
                                                 << Kind::MissingSchema
                                                 << QStringLiteral("manca la tabella Traduzioni");

    // SQLite takes a file of zero bytes for a new, empty database, so the refusal cannot be left
    // to the engine.
    QFile empty(dir_.filePath(QStringLiteral("vuoto.arq")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QTest::newRow("empty file") << QStringLiteral("vuoto.arq") << Kind::NotADatabase
                                << QStringLiteral("Il file è vuoto: non è un file di dati di Lorvane.");

    // A pipe would make the opening wait for a writer for ever.
    QVERIFY(::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("coda.arq"))).constData(), 0600) == 0);
    QTest::newRow("named pipe") << QStringLiteral("coda.arq") << Kind::NotADatabase
                                << QStringLiteral("non indica un file ordinario");
    // QFile::link takes the target first: anello1 points to anello2 and anello2 back to anello1.
    // QFileInfo::exists is false for such a loop, yet the error must be about the file system and
    // not say that the file is missing.
    QVERIFY(QFile::link(dir_.filePath(QStringLiteral("anello2.arq")), dir_.filePath(QStringLiteral("anello1.arq"))));
    QVERIFY(QFile::link(dir_.filePath(QStringLiteral("anello1.arq")), dir_.filePath(QStringLiteral("anello2.arq"))));
    QTest::newRow("symbolic link loop") << QStringLiteral("anello1.arq") << Kind::FileSystem
                                        << QStringLiteral("collegamenti simbolici");

    // A plain data file whose schema page is overwritten past its header.
    const QString damaged = dir_.filePath(QStringLiteral("danneggiato.arq"));
    CreaFileDati(damaged, QString());
    QFile d(damaged);
    QVERIFY(d.open(QIODevice::ReadWrite));
    // SQLite's file header fills the first 100 bytes, so bytes 100 to 499 are overwritten and the
    // header stays. The file is therefore still recognised as a database, and the error must be
    // Damaged rather than NotADatabase.
    d.seek(100);
    d.write(QByteArray(400, '\x7f'));
    d.close();
    QTest::newRow("damaged") << QStringLiteral("danneggiato.arq") << Kind::Damaged
                             << QStringLiteral("Il file è danneggiato.");

    // A folder under a data file's name exists and can be looked up, but it is no ordinary file.
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("cartella.arq")));
    QTest::newRow("folder") << QStringLiteral("cartella.arq") << Kind::NotADatabase
                            << QStringLiteral("cartella");
}

void TestAdo::openRefusesWhatIsNotADataFile()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    const QString path = dir_.filePath(name);
    // Both are taken before the opening, to compare with afterwards. For the pipe, the folder and
    // the loop Contenuto returns an empty array without opening anything.
    const bool existed = QFileInfo::exists(path);
    const QByteArray before = Contenuto(path);

    Connection c;
    c.setProvider(QString::fromLatin1(JetProvider));
    const std::optional<Error> e = errorOf([&] { c.Open(Stringa(path, Password)); });
    QVERIFY(e.has_value());
    QCOMPARE(e->kind(), kind);
    // The message has a fixed head: the failed action, then the full path, each ended by CR LF.
    // The reason follows, and the test looks for it anywhere in the text.
    const QString head = QStringLiteral("Impossibile aprire il file di dati\r\n") + path + QStringLiteral("\r\n");
    QVERIFY2(e->message().startsWith(head), qPrintable(e->message()));
    QVERIFY2(e->message().contains(reason), qPrintable(e->message()));
    QCOMPARE(e->path(), path);
    // The connection string holds the password, so a message that quoted the string would show it.
    // Both the Qt text and what() are checked.
    QVERIFY(!e->message().contains(Password));
    QVERIFY(!QString::fromUtf8(e->what()).contains(Password));

    QCOMPARE(c.State(), int(adStateClosed));
    QVERIFY(c.DataSource().isEmpty()); // never opened
    // Nothing is created or changed.
    QCOMPARE(QFileInfo::exists(path), existed);
    QCOMPARE(Contenuto(path), before);
    // A rollback journal beside the file would be the trace of a write that the opening had
    // started.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
}

void TestAdo::connectionStrings_data()
{
    // The strings differ in the case of the keys, the closing semicolon, the entries given and the
    // characters in the path. The second column is the key the file is made with.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password"); // of the file
    QTest::addColumn<QString>("format");   // %1 the path, %2 the password

    QTest::newRow("the program's") << QStringLiteral("a.arq") << Password
        << QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=%2;");
    QTest::newRow("keys in another case, no closing ;") << QStringLiteral("b.arq") << Password
        << QStringLiteral("provider=microsoft.jet.oledb.4.0;DATA SOURCE=%1;jet oledb:database password=%2");
    // The string has no password entry at all, and an entry that is neither provider, source nor
    // password must not stop the opening.
    QTest::newRow("engine type, file without password") << QStringLiteral("c.arq") << QString()
        << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Engine Type=5");
    // Quotes and apostrophes inside the path belong to the value and must not end it.
    QTest::newRow("path with spaces, accents and quotes")
        << QStringLiteral("Archivio \"Sant'Anna\" àèìòù ß.arq") << Password
        << QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=%2;");
}

void TestAdo::connectionStrings()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, format);
    // Made anew for each row, with the row's password or as a plain file.
    const QString path = dataFile(name, password);

    Connection c;
    c.Open(QString(format).replace(QStringLiteral("%1"), path).replace(QStringLiteral("%2"), password));
    QCOMPARE(c.State(), int(adStateOpen));
    QCOMPARE(c.DataSource(), path);
    // One changed row shows that the file is open for writing and that the tables are reachable.
    QCOMPARE(c.Execute(QStringLiteral("INSERT INTO Archivi (Codice) VALUES (?)"), {QStringLiteral("A1")}), 1L);
    c.Close();
    QCOMPARE(c.State(), int(adStateClosed));
    QCOMPARE(c.DataSource(), path); // kept after Close
    // The suffix makes a path where no file exists, so this opening fails after a successful one.
    VERIFY_ERROR(c.Open(Stringa(path + QStringLiteral(".manca"), password)), Kind::FileNotFound);
    QCOMPARE(c.DataSource(), path); // and after a failed open

    // Another provider is refused and leaves the file alone.
    Connection other;
    // The path is that of a real data file, so the refusal comes from the provider's name alone.
    VERIFY_ERROR(other.Open(QStringLiteral("Provider=SQLOLEDB;Data Source=%1;").arg(path)), Kind::Other);
    QCOMPARE(other.State(), int(adStateClosed));
}

// ---- values ----

void TestAdo::parametersRoundTrip_data()
{
    // Texts whose characters mean something to SQL or to search patterns. Bound as parameters they
    // are plain data; pasted into a statement, the first apostrophe would end the literal.
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophes") << QStringLiteral("L'archivio dell'Abbazia di Sant'Anna");
    QTest::newRow("double quotes") << QStringLiteral("Il \"Libro\" dei battesimi");
    QTest::newRow("accents") << QStringLiteral("àèéìòù ÀÈÉÌÒÙ ç ß ñ œ");
    QTest::newRow("semicolon and wildcards") << QStringLiteral("a; b % c _ d * ?");
    QTest::newRow("injection") << QStringLiteral("x'); DROP TABLE Archivi; --");
    // Both characters take two UTF-16 units in a QString and four bytes in UTF-8, so the
    // conversions must treat each pair as one character.
    QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600 \U00010348");
}

void TestAdo::parametersRoundTrip()
{
    QFETCH(QString, text);
    const QString path = dataFile(QStringLiteral("parametri.arq"));
    Connection c;
    c.Open(Stringa(path, Password));
    QCOMPARE(c.Execute(QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES (?, ?)"),
                       {QStringLiteral("A1"), text}),
             1L);
    // Read by another connection, so the text has been committed and is not just held by the
    // writer.
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Nome FROM Archivi")).toString(), text);

    Recordset rs;
    rs.Open(QStringLiteral("SELECT Codice, Nome FROM Archivi WHERE Nome = ?;"), c, adOpenStatic,
            adLockOptimistic, {text});
    // The same text now serves as the search value and must find its own row; the semicolon that
    // ends the query does no harm.
    QVERIFY(!rs.EOF());
    QCOMPARE(rs.Fields(QStringLiteral("Nome")).Value().toString(), text);
    QCOMPARE(rs.RecordCount(), 1L);

    // The same text written back through the recordset.
    rs.Fields(QStringLiteral("Nome")).setValue(text + text);
    // The assignment stays in the recordset until Update. The doubled text differs from the old
    // one, so the reading below cannot succeed on a value left from the insert.
    rs.Update();
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Nome FROM Archivi")).toString(), text + text);
}

void TestAdo::textEqualityIgnoresCase()
{
    // Case is ignored in three places: the engine's comparisons, the recordset's own search and
    // the field names. The same row must be found by each route.
    const QString path = dataFile(QStringLiteral("maiuscole.arq"));
    Esegui(path, Password, QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES "
                                          "('A1', 'Archivio di Stato'), ('A2', 'Biblioteca Civica')"));
    Connection c;
    c.Open(Stringa(path, Password));

    Recordset where;
    where.Open(QStringLiteral("SELECT * FROM Archivi WHERE Nome = ?"), c, adOpenStatic,
               adLockReadOnly, {QStringLiteral("ARCHIVIO DI STATO")});
    QVERIFY(!where.EOF());
    QCOMPARE(codeAt(where), QStringLiteral("A1"));

    // Find through the engine (rows not read) and among the rows read agree.
    Recordset lazy;
    lazy.Open(QStringLiteral("SELECT * FROM Archivi;"), c, adOpenStatic, adLockOptimistic);
    // Nothing has been read from this recordset yet, so the search can be handed to the engine.
    QVERIFY(lazy.Find(QStringLiteral("nome"), QStringLiteral("biblioteca civica")));
    QCOMPARE(codeAt(lazy), QStringLiteral("A2"));
    QVERIFY(lazy.Find(QStringLiteral("CODICE"), QStringLiteral("a1")));
    QCOMPARE(lazy.Fields(QStringLiteral("nOmE")).Value().toString(), QStringLiteral("Archivio di Stato"));

    Recordset read;
    read.Open(QStringLiteral("SELECT * FROM Archivi;"), c, adOpenStatic, adLockOptimistic);
    // Going to the last row brings the rows into memory, and the searches that follow run over
    // those.
    read.MoveLast();
    QVERIFY(read.Find(QStringLiteral("Nome"), QStringLiteral("BIBLIOTECA CIVICA")));
    QCOMPARE(codeAt(read), QStringLiteral("A2"));
    QVERIFY(read.Find(QStringLiteral("Codice"), QStringLiteral("a1")));
    // The search before this one stopped on row 2, and this one finds row 1: Find is not limited
    // to the rows after the current one.
    QCOMPARE(read.AbsolutePosition(), 1L);
    // Find compares whole values, so the beginning of a name is no match. A failed search leaves
    // the recordset at its end, without a current row.
    QVERIFY(!read.Find(QStringLiteral("Nome"), QStringLiteral("Biblioteca")));
    QVERIFY(read.EOF());
}

void TestAdo::valuesAndTypes()
{
    // Follows values from assignment to storage and back: the type each column gives them, the
    // stored form of dates, and what Null and computed columns look like to the caller.
    const QString path = dataFile(QStringLiteral("valori.arq"));
    Connection c;
    c.Open(Stringa(path, Password));
    const QDateTime modifica(QDate(2024, 5, 6), QTime(7, 8, 9));

    Recordset rs;
    rs.Open(QStringLiteral("SELECT * from Voci;"), c, adOpenStatic, adLockOptimistic);
    rs.AddNew();
    QVERIFY(rs.IsNewRow());
    rs[QStringLiteral("Codice")] = QStringLiteral("V1");
    // A text is assigned to an INTEGER column on purpose: it must be stored as a number, which the
    // typeof below confirms.
    rs[QStringLiteral("PaginaIniziale")] = QStringLiteral("12");
    // A date without a time is stored with midnight, as '1850-03-04 00:00:00'.
    rs[QStringLiteral("Data")] = QDate(1850, 3, 4);
    rs[QStringLiteral("Modifica")] = modifica;
    rs.Update();
    QVERIFY(!rs.EditPending());

    // The query joins three values without separators: the storage type "integer", then Modifica,
    // then Data. A date stored in another format or a page stored as text would change the string.
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT typeof(PaginaIniziale) || Modifica || Data FROM Voci")).toString(),
             QStringLiteral("integer2024-05-06 07:08:091850-03-04 00:00:00"));

    Recordset back;
    back.Open(QStringLiteral("SELECT * FROM Voci WHERE Codice = ?"), c, adOpenStatic, adLockReadOnly,
              {QStringLiteral("V1")});
    const Field pagina = back.Fields(QStringLiteral("PaginaIniziale"));
    QCOMPARE(pagina.Type(), FieldType::Integer);
    // The value arrives as an Int and not as a 64-bit integer, which matters to callers that look
    // at the variant's type.
    QCOMPARE(pagina.Value().typeId(), int(QMetaType::Int));
    QCOMPARE(pagina.Value().toInt(), 12);
    QCOMPARE(back.Fields(QStringLiteral("Data")).Type(), FieldType::DateTime);
    QCOMPARE(back.Fields(QStringLiteral("Data")).Value().toDateTime(), QDateTime(QDate(1850, 3, 4), QTime(0, 0)));
    QCOMPARE(back.Fields(QStringLiteral("Modifica")).Value().toDateTime(), modifica);
    QCOMPARE(back.Fields(QStringLiteral("Modifica")).Text(), QStringLiteral("2024-05-06 07:08:09"));
    QCOMPARE(back.Fields(QStringLiteral("CodiceVoce")).Type(), FieldType::Text);
    // No value was given to this column. Value() reports that as Null, while Text() turns it into
    // an empty string, so only Value() tells Null from an empty text.
    QVERIFY(IsNull(back.Fields(QStringLiteral("CodiceVoce")).Value()));
    QCOMPARE(back.Fields(QStringLiteral("CodiceVoce")).Text(), QString());
    QVERIFY(back.Fields(QStringLiteral("Codice")).IsTableColumn());
    QCOMPARE(back.Fields(QStringLiteral("Codice")).BaseTable(), QStringLiteral("Voci"));

    // Computed columns take the type of their value and are no table column.
    Recordset computed;
    computed.Open(QStringLiteral("SELECT count(*) AS N, 1.5 AS X, Max(Modifica) AS M, Codice FROM Voci"),
                  c, adOpenStatic, adLockReadOnly);
    // The table has one row, so N is 1. Max(Modifica) comes from a DATETIME column but has no
    // declared type of its own, so it is Text and not DateTime. Codice in the same query is still
    // a table column.
    QCOMPARE(computed.Fields(QStringLiteral("N")).Type(), FieldType::Integer);
    QCOMPARE(computed.Fields(QStringLiteral("X")).Type(), FieldType::Double);
    QCOMPARE(computed.Fields(QStringLiteral("M")).Type(), FieldType::Text);
    QVERIFY(!computed.Fields(QStringLiteral("N")).IsTableColumn());
    QVERIFY(computed.Fields(QStringLiteral("N")).BaseTable().isEmpty());
    QVERIFY(computed.Fields(QStringLiteral("Codice")).IsTableColumn());
    // An unknown name gives -1 from FieldIndex but raises an error from Fields.
    QCOMPARE(computed.FieldIndex(QStringLiteral("nessuno")), -1);
    VERIFY_ERROR(computed.Fields(QStringLiteral("nessuno")), Kind::Other);
}

void TestAdo::conversionsRefused_data()
{
    // For an accepted value the last column holds what must be stored, as text. For a refused one
    // it is not used, as the old value must remain.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored"); // the stored text when accepted

    // Spaces around the digits are ignored, so " 42 " is stored as 42.
    QTest::newRow("digits") << QStringLiteral("PaginaIniziale") << QVariant(QStringLiteral(" 42 ")) << true << QStringLiteral("42");
    // 2147483647 is the largest 32-bit signed integer. The rows with 3000000000 and 99999999999
    // lie beyond it and must be refused, not wrapped or cut.
    QTest::newRow("qint64 in range") << QStringLiteral("PaginaIniziale") << QVariant(qint64(2147483647)) << true << QStringLiteral("2147483647");
    QTest::newRow("letters in a number") << QStringLiteral("PaginaIniziale") << QVariant(QStringLiteral("12a")) << false << QStringLiteral("");
    QTest::newRow("qint64 out of range") << QStringLiteral("PaginaIniziale") << QVariant(qint64(3000000000LL)) << false << QStringLiteral("");
    QTest::newRow("digits out of range") << QStringLiteral("PaginaIniziale") << QVariant(QStringLiteral("99999999999")) << false << QStringLiteral("");
    QTest::newRow("stored date text") << QStringLiteral("Data") << QVariant(QStringLiteral("2020-01-02 03:04:05")) << true << QStringLiteral("2020-01-02 03:04:05");
    QTest::newRow("QDate") << QStringLiteral("Data") << QVariant(QDate(2020, 1, 2)) << true << QStringLiteral("2020-01-02 00:00:00");
    QTest::newRow("word for a date") << QStringLiteral("Data") << QVariant(QStringLiteral("ieri")) << false << QStringLiteral("");
    // The text has the right shape, but February has no 30th day, so the date itself must be
    // checked and not only its format.
    QTest::newRow("impossible date") << QStringLiteral("Data") << QVariant(QStringLiteral("2020-02-30 00:00:00")) << false << QStringLiteral("");
    QTest::newRow("number for a date") << QStringLiteral("Data") << QVariant(5) << false << QStringLiteral("");
}

void TestAdo::conversionsRefused()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    const QString path = dataFile(QStringLiteral("conversioni.arq"));
    // The row starts with valid values in both columns, so a refused assignment has something to
    // leave unchanged.
    Esegui(path, Password, QStringLiteral("INSERT INTO Voci (Codice, PaginaIniziale, Data) VALUES ('V1', 1, '1900-01-01 00:00:00')"));
    Connection c;
    c.Open(Stringa(path, Password));
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Voci WHERE Codice = ?"), c, adOpenStatic, adLockOptimistic,
            {QStringLiteral("V1")});
    // The cast gives integers and dates alike as text, so one comparison serves both columns.
    const QString sql = QStringLiteral("SELECT CAST(%1 AS TEXT) FROM Voci").arg(field);
    const QString old = Leggi(path, Password, sql).toString();
    if (accepted) {
        rs.Fields(field).setValue(value);
        rs.Update();
        QCOMPARE(Leggi(path, Password, sql).toString(), stored);
    } else {
        // The refusal comes at the assignment itself and not later at Update, and the message
        // names the field.
        const std::optional<Error> e = errorOf([&] { rs.Fields(field).setValue(value); });
        QVERIFY(e.has_value());
        QCOMPARE(e->kind(), Kind::Conversion);
        QVERIFY2(e->message().contains(field), qPrintable(e->message()));
        QVERIFY(!rs.EditPending()); // nothing reached the row
        // With nothing assigned, Update is no error and writes nothing.
        rs.Update();
        QCOMPARE(Leggi(path, Password, sql).toString(), old);
    }
}

void TestAdo::longValuesRoundTrip()
{
    // Long values can arrive whole or in chunks, as text or as bytes, and end up in one BLOB
    // column. Text is stored as UTF-8 whichever way it came.
    const QString path = dataFile(QStringLiteral("lunghi.arq"));
    Connection c;
    c.Open(Stringa(path, Password));
    QString text;
    // Each line mixes characters of one, two and four bytes in UTF-8, so that cuts at fixed
    // lengths fall inside characters.
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("Riga %1: àèìòù «citazione» \U0001F600\n").arg(i);
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    // The bytes run from 0 to 255 over and over. The zeros would cut the value short if it were
    // handled as a C string, and many of the sequences are not valid UTF-8.
    for (int i = 0; i < 100000; ++i)
        bytes.append(char(i % 256));

    Recordset rs;
    rs.Open(QStringLiteral("SELECT * from Binari;"), c, adOpenStatic, adLockOptimistic);
    rs.AddNew();
    rs[QStringLiteral("Codice")] = QStringLiteral("B1");
    rs[QStringLiteral("Tipo")] = 13;
    // Text chunks, then byte chunks that cut characters in two.
    const int half = int(text.size() / 2);
    // Chunks of 997 units up to `half`; the minimum keeps the last one from running into the
    // second half, which is sent as bytes. The field is spelled in two ways here and below, and
    // both must add to the same pending value.
    for (int i = 0; i < half; i += 997)
        rs.Fields(QStringLiteral("CampoLungo")).AppendChunk(text.mid(i, std::min(997, half - i)));
    const QByteArray rest = text.mid(half).toUtf8();
    // A cut after 1,001 bytes may leave half an "è" at the end of a chunk. The bytes must be
    // joined as they are: decoding each chunk alone would spoil that character.
    for (int i = 0; i < rest.size(); i += 1001)
        rs.Fields(QStringLiteral("Campolungo")).AppendChunk(rest.mid(i, 1001));
    rs.Update();

    rs.AddNew();
    rs[QStringLiteral("Codice")] = QStringLiteral("B2");
    rs[QStringLiteral("Campolungo")] = bytes;
    rs.Update();

    rs.AddNew();
    rs[QStringLiteral("Codice")] = QStringLiteral("B3");
    rs[QStringLiteral("Campolungo")] = QStringLiteral("Nota breve è"); // a text assigned whole
    rs.Update();

    // The first chunks were text, yet the whole value must be a blob. A value stored as text would
    // also come back from Leggi as a string.
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT typeof(Campolungo) FROM Binari WHERE Codice = 'B1'")).toString(),
             QStringLiteral("blob"));
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Campolungo FROM Binari WHERE Codice = 'B1'")).toByteArray(), utf8);

    Recordset back;
    back.Open(QStringLiteral("SELECT * FROM Binari ORDER BY Codice"), c, adOpenStatic, adLockReadOnly);
    QCOMPARE(back.Fields(QStringLiteral("Campolungo")).Type(), FieldType::Bytes);
    // Text() decodes the stored UTF-8 back into the original string, while Value() on the next row
    // returns the bytes untouched.
    QCOMPARE(back.Fields(QStringLiteral("Campolungo")).Text(), text);
    back.MoveNext();
    QCOMPARE(back.Fields(QStringLiteral("Campolungo")).Value().toByteArray(), bytes);
    back.MoveNext();
    QCOMPARE(back.Fields(QStringLiteral("Campolungo")).Text(), QStringLiteral("Nota breve è"));

    // A chunk replaces the stored value of an existing row, later chunks append.
    Recordset edit;
    edit.Open(QStringLiteral("SELECT * FROM Binari WHERE Codice = ?"), c, adOpenStatic, adLockOptimistic,
              {QStringLiteral("B3")});
    // The row holds "Nota breve è". The first chunk since the row was read starts the value again,
    // and the second adds to it, giving "Primo secondo" with nothing of the old text.
    edit.Fields(QStringLiteral("Campolungo")).AppendChunk(QStringLiteral("Primo "));
    edit.Fields(QStringLiteral("Campolungo")).AppendChunk(QStringLiteral("secondo"));
    edit.Update();
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Campolungo FROM Binari WHERE Codice = 'B3'")).toByteArray(),
             QByteArray("Primo secondo"));
}

void TestAdo::streamFiles()
{
    QByteArray bytes;
    // 7 and 256 have no common factor, so the bytes pass through all 256 values, zero included,
    // before they repeat.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char((i * 7) % 256));
    const QString folder = dir_.filePath(QStringLiteral("flusso"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/copia è.bin");

    Stream out;
    out.Open();
    out.Write(bytes);
    out.SaveToFile(target);
    out.Close();
    QCOMPARE(Contenuto(target), bytes);
    // The listing includes hidden files, so a temporary file left behind by the saving would be
    // noticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copia è.bin")});

    Stream in;
    in.Open();
    in.LoadFromFile(target);
    QCOMPARE(in.Size(), qint64(bytes.size()));
    // Right after loading, Read returns the content from its first byte, without a move to the
    // start.
    QCOMPARE(in.Read(), bytes);
    in.Close();

    // Not overwriting an existing file.
    Stream other;
    other.Open();
    other.Write("altro");
    // With false as the second argument an existing file is refused, and its content must stay as
    // it was.
    VERIFY_ERROR(other.SaveToFile(target, false), Kind::FileSystem);
    QCOMPARE(Contenuto(target), bytes);

    const QString missing = dir_.filePath(QStringLiteral("manca/qui.bin"));
    // The parent folder does not exist. Saving must fail with the path in its message and must not
    // create the folder.
    const std::optional<Error> e = errorOf([&] { other.SaveToFile(missing); });
    QVERIFY(e.has_value());
    QCOMPARE(e->kind(), Kind::FileSystem);
    QVERIFY(e->message().contains(missing));
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("manca"))));

    Stream none;
    none.Open();
    // The same path gives another kind when loading: what matters to a reader is that the file is
    // not there.
    VERIFY_ERROR(none.LoadFromFile(missing), Kind::FileNotFound);
}

void TestAdo::readOnlyRecordsetRefusesWrites()
{
    // Each way of changing a row is refused when it is called, so the recordset never gets a
    // pending edit and the current row can still be read.
    const QString path = dataFile(QStringLiteral("solalettura.arq"));
    Esegui(path, Password, QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES ('A1', 'Uno')"));
    Connection c;
    c.Open(Stringa(path, Password));
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Archivi"), c, adOpenStatic, adLockReadOnly);
    QCOMPARE(rs.LockType(), int(adLockReadOnly));
    VERIFY_ERROR(rs.Fields(QStringLiteral("Nome")).setValue(QStringLiteral("Due")), Kind::ReadOnlyRecordset);
    VERIFY_ERROR(rs.Fields(QStringLiteral("Nome")).AppendChunk(QStringLiteral("x")), Kind::ReadOnlyRecordset);
    VERIFY_ERROR(rs.AddNew(), Kind::ReadOnlyRecordset);
    // Refused although nothing was assigned; on a writable recordset an Update with nothing
    // pending goes through.
    VERIFY_ERROR(rs.Update(), Kind::ReadOnlyRecordset);
    QVERIFY(!rs.EditPending());
    QCOMPARE(rs.Fields(QStringLiteral("Nome")).Value().toString(), QStringLiteral("Uno"));
    c.Close();
    // The count and the name are joined, so "1Uno" shows both that no row was added and that the
    // name is the old one.
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT count(*) || Nome FROM Archivi")).toString(),
             QStringLiteral("1Uno"));
}

// ---- the cost of editors' recordsets ----

void TestAdo::lookupInALargeTableReadsOnlyItsRow()
{
    // 3,000 rows of 51,200 bytes make about 154 MB of attachments. At that size, reading the whole
    // table to find one row shows clearly in the time.
    const int rows = 3000, size = 50 * 1024;
    const QString path = dataFile(QStringLiteral("grande.arq"));
    // The recursive query counts i from 1 to 3,000 inside the engine, giving the codes B1 to B3000
    // without 3,000 separate calls.
    Esegui(path, Password,
           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO Binari (Codice, IdProprietario, Tipo, Nome, Campolungo) "
                          "SELECT 'B' || i, 'A1', 14, 'file' || i || '.pdf', randomblob(%2) FROM n")
               .arg(rows)
               .arg(size));
    const QByteArray stored =
        Leggi(path, Password, QStringLiteral("SELECT Campolungo FROM Binari WHERE Codice = 'B2500'")).toByteArray();
    QCOMPARE(stored.size(), size);

    Connection c;
    c.Open(Stringa(path, Password));

    // What a scan of the table costs.
    QElapsedTimer timer;
    timer.start();
    {
        sqlite3_stmt* s = nullptr;
        // Uses the raw handle of the same connection, so the scan has the same key and settings as
        // the lookup, without the recordset's own work.
        QCOMPARE(sqlite3_prepare_v2(c.handle(), "SELECT * FROM Binari", -1, &s, nullptr), SQLITE_OK);
        int n = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            ++n;
        // Finalized before the lookup, so that no statement of the scan is left open on the
        // connection.
        sqlite3_finalize(s);
        QCOMPARE(n, rows);
    }
    const qint64 scan = timer.nsecsElapsed();

    // An editor's attachments: opened whole, a row looked up by its code.
    timer.restart();
    Recordset oggetti;
    oggetti.Open(QStringLiteral("SELECT * from Binari;"), c, adOpenStatic, adLockOptimistic);
    // Opening a SELECT of the whole table reads no row yet; rows are fetched when something asks
    // for them.
    QCOMPARE(oggetti.RowsFetched(), 0L);
    // The code is looked up by a query of its own and in lower case, so one row is fetched where a
    // walk from the start would have read 2,500.
    QVERIFY(oggetti.Find(QStringLiteral("Codice"), QStringLiteral("b2500")));
    QCOMPARE(oggetti.Fields(QStringLiteral("Nome")).Text(), QStringLiteral("file2500.pdf"));
    QCOMPARE(oggetti.Fields(QStringLiteral("Campolungo")).Value().toByteArray(), stored);
    const qint64 lookup = timer.nsecsElapsed();
    QCOMPARE(oggetti.RowsFetched(), 1L);
    // The limit is relative: the opening, the search and the reading of the attachment must
    // together take less than a tenth of the scan. A fixed number of milliseconds would depend on
    // the machine.
    QVERIFY2(lookup * 10 < scan, qPrintable(QStringLiteral("lookup %1 ms, scan %2 ms")
                                                .arg(lookup / 1e6).arg(scan / 1e6)));

    // The found row is updated by its code.
    oggetti[QStringLiteral("Nome")] = QStringLiteral("rinominato.pdf");
    oggetti.Update();
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Nome FROM Binari WHERE Codice = 'B2500'")).toString(),
             QStringLiteral("rinominato.pdf"));
    QVERIFY(!oggetti.Find(QStringLiteral("Codice"), QStringLiteral("B9999")));
    QVERIFY(oggetti.EOF());
    // The failed search may have fetched one row more, but it must not have fallen back to reading
    // the table.
    QVERIFY(oggetti.RowsFetched() <= 2);

    // Appending a row reads nothing either.
    timer.restart();
    Recordset nuovo;
    nuovo.Open(QStringLiteral("SELECT * from Binari;"), c, adOpenStatic, adLockOptimistic);
    // A new row needs none of the existing ones, so the recordset goes from opening to AddNew
    // without fetching.
    nuovo.AddNew();
    nuovo[QStringLiteral("Codice")] = QStringLiteral("B3001");
    nuovo[QStringLiteral("IdProprietario")] = QStringLiteral("A1");
    nuovo[QStringLiteral("Tipo")] = 12;
    nuovo[QStringLiteral("Nome")] = QStringLiteral("Nota");
    nuovo.Fields(QStringLiteral("Campolungo")).AppendChunk(QStringLiteral("Testo della nota"));
    nuovo.Update();
    const qint64 append = timer.nsecsElapsed();
    QCOMPARE(nuovo.RowsFetched(), 0L);
    QCOMPARE(codeAt(nuovo), QStringLiteral("B3001"));
    // 3,000 rows and the new one make 3,001. The check after it shows that the count was obtained
    // without fetching rows.
    QCOMPARE(nuovo.RecordCount(), long(rows + 1));
    QCOMPARE(nuovo.RowsFetched(), 0L);
    QVERIFY2(append * 10 < scan, qPrintable(QStringLiteral("append %1 ms, scan %2 ms")
                                                .arg(append / 1e6).arg(scan / 1e6)));
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Campolungo FROM Binari WHERE Codice = 'B3001'")).toByteArray(),
             QByteArray("Testo della nota"));
}

// ---- writing ----

void TestAdo::updateOfAnExistingRow()
{
    // An update must reach one row by its key, show its new values at once and report it when that
    // row or a target column does not exist.
    const QString path = dataFile(QStringLiteral("aggiorna.arq"));
    Esegui(path, Password, QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES ('A1', 'Uno'), ('A2', 'Due')"));
    Connection c;
    c.Open(Stringa(path, Password));

    // Names in another case reach the same columns; the key compares ignoring case.
    Recordset rs;
    rs.Open(QStringLiteral("SELECT codice, nome FROM archivi WHERE codice = ?"), c, adOpenStatic,
            adLockOptimistic, {QStringLiteral("a2")});
    rs[QStringLiteral("Nome")] = QStringLiteral("Secondo");
    QVERIFY(rs.EditPending());
    rs.Update();
    // The recordset shows the new value without being read again.
    QCOMPARE(rs.Fields(QStringLiteral("Nome")).Value().toString(), QStringLiteral("Secondo"));
    // The inner query fixes the order and the outer one joins the rows into one string, so a
    // change to A1 as well would show.
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT group_concat(Codice || '=' || Nome, ',') FROM "
                                                  "(SELECT * FROM Archivi ORDER BY Codice)")).toString(),
             QStringLiteral("A1=Uno,A2=Secondo"));

    // CancelUpdate drops what was assigned.
    rs[QStringLiteral("Nome")] = QStringLiteral("Scartato");
    rs.CancelUpdate();
    QCOMPARE(rs.Fields(QStringLiteral("Nome")).Value().toString(), QStringLiteral("Secondo"));

    // A row deleted meanwhile cannot be updated.
    c.Execute(QStringLiteral("DELETE FROM Archivi WHERE Codice = ?"), {QStringLiteral("A2")});
    rs[QStringLiteral("Nome")] = QStringLiteral("Fantasma");
    // The statement would match no row, and that must be an error instead of a save that silently
    // did nothing. The assignment stays pending after it, so the next line drops it.
    VERIFY_ERROR(rs.Update(), Kind::Sql);
    rs.CancelUpdate();

    // A computed column belongs to no table.
    Recordset computed;
    computed.Open(QStringLiteral("SELECT Codice, Nome || '!' AS Esclamato FROM Archivi"), c, adOpenStatic,
                  adLockOptimistic);
    // The assignment itself is accepted, and the error comes at Update, when a column to write to
    // is needed.
    computed[QStringLiteral("Esclamato")] = QStringLiteral("x");
    VERIFY_ERROR(computed.Update(), Kind::Sql);
    // A2 was deleted above, so the query has one row, and A1 keeps the name it had.
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Nome FROM Archivi")).toString(), QStringLiteral("Uno"));
}

void TestAdo::insertIntoLinkTable()
{
    // A link table has no code of its own, so a new row must be written and shown again without a
    // single-column key to find it by.
    const QString path = dataFile(QStringLiteral("collegamenti.arq"));
    Connection c;
    c.Open(Stringa(path, Password));

    Recordset links;
    links.Open(QStringLiteral("SELECT * FROM OperatoriContesti WHERE CodiceOperatore = ?"), c, adOpenStatic,
               adLockOptimistic, {QStringLiteral("O1")});
    // A recordset without rows is at its beginning and at its end at once, which is how an empty
    // one is recognised.
    QVERIFY(links.BOF() && links.EOF());
    links.AddNew();
    links[QStringLiteral("CodiceOperatore")] = QStringLiteral("O1");
    links[QStringLiteral("CodiceContesto")] = QStringLiteral("A1");
    links.Update();
    // The new row joins the open recordset and becomes its current row, though the query ran
    // before the row existed.
    QCOMPARE(links.RecordCount(), 1L);
    QCOMPARE(links.AbsolutePosition(), 1L);
    QCOMPARE(links.Fields(QStringLiteral("CodiceContesto")).Value().toString(), QStringLiteral("A1"));

    // The pair is unique: the engine's refusal is an Error, and one row stays.
    links.AddNew();
    // In lower case the pair is still the same: both columns are NOCASE, so 'o1' with 'a1'
    // collides with 'O1' with 'A1'.
    links[QStringLiteral("CodiceOperatore")] = QStringLiteral("o1");
    links[QStringLiteral("CodiceContesto")] = QStringLiteral("a1");
    VERIFY_ERROR(links.Update(), Kind::Sql);
    // Leaves the refused new row; without this it would stay pending.
    links.CancelUpdate();
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT count(*) FROM OperatoriContesti")).toLongLong(), 1LL);

    // A new row gets the defaults of the columns nobody assigned.
    Recordset persone;
    persone.Open(QStringLiteral("SELECT * FROM Individui"), c, adOpenStatic, adLockOptimistic);
    persone.AddNew();
    persone[QStringLiteral("Codice")] = QStringLiteral("I1");
    // The column is "Età", so the spelling differs in the case of its first letter, while the
    // accented one is the same.
    persone[QStringLiteral("età")] = QStringLiteral("3 anni");
    persone.Update();
    // Creazione was not assigned. Its default is computed by the engine at the insert, so the
    // recordset must fetch it back and not show Null.
    QCOMPARE(persone.Fields(QStringLiteral("Creazione")).Value().toDateTime(),
             QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT \"Età\" FROM Individui")).toString(), QStringLiteral("3 anni"));
}

void TestAdo::requery()
{
    // Requery runs the same query again, drops any pending assignment and returns to the first
    // row.
    const QString path = dataFile(QStringLiteral("requery.arq"));
    Esegui(path, Password, QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES ('A1', 'Uno')"));
    Connection c;
    c.Open(Stringa(path, Password));
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Archivi ORDER BY Codice"), c, adOpenStatic, adLockOptimistic);
    QCOMPARE(codeAt(rs), QStringLiteral("A1"));
    rs.MoveLast();
    // The rows are now in memory, so the row inserted next is not seen until the query runs again.
    QCOMPARE(rs.RecordCount(), 1L);

    c.Execute(QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES (?, ?)"),
              {QStringLiteral("A2"), QStringLiteral("Due")});
    // Assigned but not saved: after Requery both the pending mark and this value must be gone.
    rs[QStringLiteral("Nome")] = QStringLiteral("Mai scritto");
    rs.Requery();
    QVERIFY(!rs.EditPending());
    QCOMPARE(rs.RecordCount(), 2L);
    QCOMPARE(codeAt(rs), QStringLiteral("A1"));
    QCOMPARE(rs.Fields(QStringLiteral("Nome")).Value().toString(), QStringLiteral("Uno"));
    rs.MoveNext();
    QCOMPARE(codeAt(rs), QStringLiteral("A2"));
}

void TestAdo::transactions()
{
    // Nested transactions, the Transaction guard, and a recordset that is only partly read while
    // they begin and end.
    const QString path = dataFile(QStringLiteral("transazioni.arq"));
    Esegui(path, Password, QStringLiteral("INSERT INTO Archivi (Codice) VALUES ('A1'), ('A2'), ('A3')"));
    Connection c;
    c.Open(Stringa(path, Password));
    const QString insert = QStringLiteral("INSERT INTO Voci (Codice) VALUES (?)");
    // Returns the codes in order as one string. It reads through another connection, so it sees
    // only what has been committed.
    auto count = [&] {
        return Leggi(path, Password, QStringLiteral("SELECT group_concat(Codice) FROM (SELECT Codice FROM Voci ORDER BY Codice)"))
            .toString();
    };
    // A recordset half read lives through the transactions.
    Recordset archivi;
    archivi.Open(QStringLiteral("SELECT * FROM Archivi ORDER BY Codice"), c, adOpenStatic, adLockOptimistic);
    QCOMPARE(codeAt(archivi), QStringLiteral("A1"));

    // V1 is inserted in the outer transaction and V2 in the inner one. The inner rollback undoes
    // V2 alone, V3 joins the outer one again, and the commit leaves V1 and V3.
    c.BeginTrans();
    c.Execute(insert, {QStringLiteral("V1")});
    c.BeginTrans();
    QCOMPARE(c.TransactionDepth(), 2);
    c.Execute(insert, {QStringLiteral("V2")});
    c.RollbackTrans();
    c.Execute(insert, {QStringLiteral("V3")});
    c.CommitTrans();
    QCOMPARE(c.TransactionDepth(), 0);
    QCOMPARE(count(), QStringLiteral("V1,V3"));

    {
        // The guard undoes its work when it goes out of scope without Commit, so V4 disappears at
        // the closing brace.
        Transaction unit(c);
        c.Execute(insert, {QStringLiteral("V4")});
        archivi.MoveNext();
        QCOMPARE(codeAt(archivi), QStringLiteral("A2"));
    } // not committed
    QCOMPARE(c.TransactionDepth(), 0);
    QCOMPARE(count(), QStringLiteral("V1,V3"));
    // The rollback must not reset or close the cursor: the reading goes on from A2 to A3.
    archivi.MoveNext();
    QCOMPARE(codeAt(archivi), QStringLiteral("A3"));

    {
        Transaction unit(c);
        c.Execute(insert, {QStringLiteral("V5")});
        unit.Commit();
    }
    QCOMPARE(count(), QStringLiteral("V1,V3,V5"));
    // The depth is 0 again here, and a commit without an open transaction is an error.
    VERIFY_ERROR(c.CommitTrans(), Kind::Other);
}

void TestAdo::recordsetsCloseWithTheirConnection()
{
    // Closing a connection must also end the statements of its recordsets, for an open one would
    // keep the connection and its lock on the file.
    const QString path = dataFile(QStringLiteral("chiusura.arq"));
    Esegui(path, Password, QStringLiteral("INSERT INTO Archivi (Codice) VALUES ('A1'), ('A2')"));
    Connection c;
    c.Open(Stringa(path, Password));
    Recordset read, unread;
    read.Open(QStringLiteral("SELECT * FROM Archivi"), c, adOpenStatic, adLockOptimistic);
    QVERIFY(!read.EOF()); // a statement left half way
    // This recordset is opened but not read, so both states are covered when the connection
    // closes.
    unread.Open(QStringLiteral("SELECT * FROM Binari"), c, adOpenStatic, adLockOptimistic);
    c.Close();
    QCOMPARE(read.State(), int(adStateClosed));
    QCOMPARE(unread.State(), int(adStateClosed));
    // A closed recordset raises an error even for EOF, so a loop over it cannot pass for one over
    // an empty table.
    VERIFY_ERROR(read.EOF(), Kind::Other);
    VERIFY_ERROR(read.Fields(0).Value(), Kind::Other);
    // The link to the connection outlives the closing; further down the recordset is opened again
    // through it.
    QCOMPARE(read.ActiveConnection(), &c);

    // The file is free: another connection writes at once.
    QElapsedTimer timer;
    timer.start();
    Esegui(path, Password, QStringLiteral("INSERT INTO Archivi (Codice) VALUES ('A3')"));
    // Esegui would wait up to 5,000 ms for a lock, so finishing in under 2,000 shows that none was
    // left.
    QVERIFY(timer.elapsed() < 2000);

    // Reopened, the connection works; the recordsets stay closed until reopened.
    c.Open(Stringa(path, Password));
    QCOMPARE(read.State(), int(adStateClosed));
    read.Open(QStringLiteral("SELECT * FROM Archivi"), *read.ActiveConnection(), adOpenStatic, adLockOptimistic);
    QCOMPARE(read.RecordCount(), 3L);

    // A recordset may outlive its connection.
    Recordset orphan;
    {
        Connection short_lived;
        short_lived.Open(Stringa(path, Password));
        orphan.Open(QStringLiteral("SELECT * FROM Archivi"), short_lived);
        QVERIFY(!orphan.EOF());
    }
    QCOMPARE(orphan.State(), int(adStateClosed));
    // The connection object itself has been destroyed, so the recordset must hold null and not the
    // address of a dead object.
    QCOMPARE(orphan.ActiveConnection(), nullptr);
}

void TestAdo::navigation()
{
    // The rules for moving: one step beyond either end is allowed and leaves no current row, and a
    // second step is an error.
    const QString path = dataFile(QStringLiteral("movimenti.arq"));
    Esegui(path, Password, QStringLiteral("INSERT INTO Archivi (Codice) VALUES ('A1'), ('A2'), ('A3')"));
    Connection c;
    c.Open(Stringa(path, Password));

    Recordset empty;
    empty.Open(QStringLiteral("SELECT * FROM Binari"), c);
    QVERIFY(empty.BOF());
    QVERIFY(empty.EOF());
    QCOMPARE(empty.RecordCount(), 0L);

    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Archivi ORDER BY Codice"), c);
    QCOMPARE(rs.RecordCount(), 3L);
    // The count came from the engine: no row has been fetched so far.
    QCOMPARE(rs.RowsFetched(), 0L);
    QVERIFY(!rs.BOF() && !rs.EOF());
    QCOMPARE(rs.AbsolutePosition(), 1L);
    rs.MoveNext();
    rs.MoveNext();
    QCOMPARE(codeAt(rs), QStringLiteral("A3"));
    rs.MoveNext();
    QVERIFY(rs.EOF() && !rs.BOF());
    // Already past the last row, so neither a further step nor reading a field is possible.
    VERIFY_ERROR(rs.MoveNext(), Kind::Other);
    VERIFY_ERROR(rs.Fields(0).Value(), Kind::Other);
    // From the end, one step back lands on the last row and not on the one before it.
    rs.MovePrevious();
    QCOMPARE(codeAt(rs), QStringLiteral("A3"));
    rs.MoveFirst();
    rs.MovePrevious();
    QVERIFY(rs.BOF() && !rs.EOF());
    VERIFY_ERROR(rs.MovePrevious(), Kind::Other);
    // Positions count from 1, so 2 is the second row, and the jump works from before the first row
    // too.
    rs.setAbsolutePosition(2);
    QCOMPARE(codeAt(rs), QStringLiteral("A2"));

    // A row looked up through the engine has no known position; a move
    // starts again from the first row.
    Recordset lookup;
    lookup.Open(QStringLiteral("SELECT * FROM Archivi ORDER BY Codice"), c);
    QVERIFY(lookup.Find(QStringLiteral("Codice"), QStringLiteral("A2")));
    // Zero stands for an unknown position. The next move therefore gives A1 and not A3, which
    // would follow A2 in the query.
    QCOMPARE(lookup.AbsolutePosition(), 0L);
    lookup.MoveNext();
    QCOMPARE(codeAt(lookup), QStringLiteral("A1"));
    lookup.MoveLast();
    QCOMPARE(codeAt(lookup), QStringLiteral("A3"));
}

void TestAdo::engineErrorsNameTheFile()
{
    // Errors must name the action that failed and the file, and a lock held by someone else must
    // be told apart from wrong SQL.
    const QString path = dataFile(QStringLiteral("errori motore.arq"));
    Connection c;
    c.Open(Stringa(path, Password));

    std::optional<Error> e = errorOf([&] { c.Execute(QStringLiteral("DELETE FROM Inesistente")); });
    QVERIFY(e.has_value());
    QCOMPARE(e->kind(), Kind::Sql);
    QVERIFY2(e->message().startsWith(QStringLiteral("Impossibile eseguire il comando sul file di dati\r\n") + path),
             qPrintable(e->message()));
    e = errorOf([&] {
        Recordset rs;
        rs.Open(QStringLiteral("SELECT Inesistente FROM Archivi"), c);
    });
    QVERIFY(e.has_value());
    QVERIFY(e->message().startsWith(QStringLiteral("Impossibile leggere i dati del file di dati\r\n") + path));
    // The statement has one place for a value and receives two; the surplus is an error and is not
    // dropped.
    VERIFY_ERROR(c.Execute(QStringLiteral("SELECT ?"), {1, 2}), Kind::Sql);

    // Another program holds the file.
    sqlite3* other = nullptr;
    // The second program is played by a raw connection. The file was made with the engine's
    // default pages, so the key is enough to read it.
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_key(other, Password.toUtf8().constData(), int(Password.toUtf8().size()));
    // From here the other connection holds the file against readers and writers alike, with A9
    // inserted but not committed.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO Archivi (Codice) VALUES ('A9');", nullptr, nullptr, nullptr),
             SQLITE_OK);
    e = errorOf([&] { c.Execute(QStringLiteral("INSERT INTO Archivi (Codice) VALUES (?)"), {QStringLiteral("A1")}); });
    QVERIFY(e.has_value());
    QCOMPARE(e->kind(), Kind::Locked);
    QVERIFY(e->message().contains(path));
    QVERIFY(e->message().contains(QStringLiteral("è bloccato da un altro programma.")));

    Connection second;
    // Opening needs to read the file, so the lock stops it too; the message then speaks of the
    // opening and not of a command.
    e = errorOf([&] { second.Open(Stringa(path, Password)); });
    QVERIFY(e.has_value());
    QCOMPARE(e->kind(), Kind::Locked);
    QVERIFY(e->message().startsWith(QStringLiteral("Impossibile aprire il file di dati\r\n") + path));
    // The rollback discards A9 and frees the file.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Released, the same statement goes through.
    QCOMPARE(c.Execute(QStringLiteral("INSERT INTO Archivi (Codice) VALUES (?)"), {QStringLiteral("A1")}), 1L);
}

void TestAdo::compactDatabase()
{
    // Compaction writes a new file under the destination's password, so the same call removes a
    // password, sets one or changes it.
    const QString source = dataFile(QStringLiteral("sorgente.arq"));
    Esegui(source, Password, QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES ('A1', 'Compattato')"));

    // Without a password: a plain file that still opens with the program's string.
    const QString plain = dir_.filePath(QStringLiteral("copia senza password.arq"));
    QFile::remove(plain);
    CompactDatabase(Stringa(source, Password), Stringa(plain, QString()));
    // The first 16 bytes of a plain SQLite file are this text of 15 characters and a zero byte;
    // the explicit length keeps the zero in the comparison. An encrypted file starts with random
    // salt instead.
    QVERIFY(Contenuto(plain).startsWith(QByteArray("SQLite format 3\0", 16)));
    // A copy left by an interrupted compaction is readable by its owner only.
    QCOMPARE(QFileInfo(plain).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    Connection c;
    // The plain copy is opened with a password in the string, and that password must not get in
    // the way.
    c.Open(Stringa(plain, Password));
    Recordset rs;
    rs.Open(QStringLiteral("SELECT Nome FROM Archivi"), c);
    QCOMPARE(rs.Fields(0).Value().toString(), QStringLiteral("Compattato"));
    c.Close();

    // With another password.
    const QString keyed = dir_.filePath(QStringLiteral("copia con password.arq"));
    QFile::remove(keyed);
    // The plain copy is now the source, so this call encrypts a file that had no password.
    CompactDatabase(Stringa(plain, QString()), Stringa(keyed, QStringLiteral("NuovaChiave")));
    QVERIFY(!Contenuto(keyed).startsWith(QByteArray("SQLite format 3")));
    // The old password no longer opens the copy. The failed opening leaves the connection closed,
    // ready for the right one.
    VERIFY_ERROR(c.Open(Stringa(keyed, Password)), Kind::NotADatabase);
    c.Open(Stringa(keyed, QStringLiteral("NuovaChiave")));
    QCOMPARE(Leggi(keyed, QStringLiteral("NuovaChiave"), QStringLiteral("SELECT Nome FROM Archivi")).toString(),
             QStringLiteral("Compattato"));
    c.Close();
    // Its pages are those of new data files: it is no database with the
    // engine's default page.
    {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(keyed).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_key(raw, "NuovaChiave", 11);
        // With the right key but the wrong page size SQLCipher cannot decrypt the first page and
        // reports that the file is no database. After the page size is set on the same connection,
        // the same query succeeds.
        QCOMPARE(sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
        sqlite3_exec(raw, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
        QCOMPARE(sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }

    // The destination must not exist; a failure leaves nothing behind.
    const QByteArray before = Contenuto(keyed);
    // The destination already exists, so it is refused before anything is written to it; the bytes
    // are compared to make sure.
    VERIFY_ERROR(CompactDatabase(Stringa(source, Password), Stringa(keyed, Password)), Kind::FileSystem);
    QCOMPARE(Contenuto(keyed), before);
    const QString nowhere = dir_.filePath(QStringLiteral("manca/copia.arq"));
    QVERIFY(errorOf([&] { CompactDatabase(Stringa(source, Password), Stringa(nowhere, Password)); }).has_value());
    QVERIFY(!QFileInfo::exists(nowhere));
}

void TestAdo::templateOpens()
{
#ifdef LORVANE_BIN_DIR
    // The path is fixed when the test is compiled. Without it, or when the template has not been
    // built, the test is skipped and does not fail.
    const QString bin = QStringLiteral(LORVANE_BIN_DIR);
    const QString model = bin + QStringLiteral("/lorvane.mod");
    if (!QFileInfo::exists(model) || !QFileInfo::exists(bin + QStringLiteral("/lorvane.ini")))
        QSKIP("the template is not built");
    // The template's password is read from the settings file beside it, so the test does not
    // repeat it.
    const QString password =
        QSettings(bin + QStringLiteral("/lorvane.ini"), QSettings::IniFormat)
            .value(QStringLiteral("Generale/PasswordDatabase"))
            .toString();
    const QString copy = dir_.filePath(QStringLiteral("modello.arq"));
    QFile::remove(copy);
    // The test works on a copy, so the program folder stays as it was.
    QVERIFY(QFile::copy(model, copy));
    Connection c;
    c.Open(Stringa(copy, password));
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Traduzioni WHERE Codice = ?"), c, adOpenStatic, adLockReadOnly, {42});
    // The template must already contain a row with this code: unlike the tables made by the
    // fixture, its Traduzioni is not empty.
    QVERIFY(!rs.EOF());
    QCOMPARE(rs.Fields(QStringLiteral("Codice")).Type(), FieldType::Integer);
#else
    QSKIP("no program folder");
#endif
}

// Two programs on one file: the later save of a row changed since it was
// read is refused, and a recordset left open holds no lock once idle.
void TestAdo::twoConnectionsOnOneFile()
{
    const QString path = dataFile(QStringLiteral("condiviso.arq"));
    Connection a, b;
    a.Open(Stringa(path, Password));
    b.Open(Stringa(path, Password));
    {
        // One transaction around the 300 inserts means one commit to disk and not 300.
        Transaction t(a);
        for (int i = 1; i <= 300; ++i)
            a.Execute(QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES (?, ?)"),
                      {QStringLiteral("A%1").arg(i), QStringLiteral("Nome %1").arg(i)});
        t.Commit();
    }
    const QString one = QStringLiteral("SELECT * FROM Archivi WHERE Codice = ?");
    Recordset ra, rb;
    ra.Open(one, a, adOpenStatic, adLockOptimistic, {QStringLiteral("A1")});
    rb.Open(one, b, adOpenStatic, adLockOptimistic, {QStringLiteral("A1")});
    // Both recordsets must have fetched the row before either one writes; otherwise the second
    // would read the first one's change and there would be no conflict.
    ra.MoveLast();
    rb.MoveLast();

    ra.Fields(QStringLiteral("Nome")) = QStringLiteral("Primo");
    ra.Fields(QStringLiteral("Modifica")) = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    ra.Update();
    rb.Fields(QStringLiteral("Nome")) = QStringLiteral("Secondo");
    // The second recordset still holds the row as it was before "Primo", so its save would
    // overwrite a change it has not seen.
    const std::optional<Error> e = errorOf([&] { rb.Update(); });
    QVERIFY(e.has_value());
    QCOMPARE(e->kind(), Kind::Conflict);
    QCOMPARE(e->message(), QStringLiteral("Il record è stato modificato da un altro utente dopo la lettura:\r\n"
                                          "i dati non sono stati salvati."));
    QVERIFY(rb.EditPending()); // what was typed is still there
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Nome FROM Archivi WHERE Codice = 'A1'")).toString(),
             QStringLiteral("Primo"));
    // The same recordset saves again over its own change.
    ra.Fields(QStringLiteral("Nome")) = QStringLiteral("Terzo");
    ra.Fields(QStringLiteral("Modifica")) = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 6));
    // After its first save the recordset must take its own values as the last ones read, or it
    // would see itself as the other user.
    ra.Update();
    QCOMPARE(Leggi(path, Password, QStringLiteral("SELECT Nome FROM Archivi WHERE Codice = 'A1'")).toString(),
             QStringLiteral("Terzo"));

    // A window of one reads part of a table and stays open.
    Recordset browser;
    browser.Open(QStringLiteral("SELECT * FROM Archivi ORDER BY Codice"), a);
    // Fetching the first row starts a statement that is not finished, and an unfinished read can
    // hold a shared lock on the file.
    QCOMPARE(codeAt(browser), QStringLiteral("A1"));
    // The wait is twice the idle time and keeps the event loop running, so timers can fire; a
    // plain sleep would block them.
    QTest::qWait(IdleReleaseMs * 2); // idle
    QElapsedTimer t;
    t.start();
    // The other connection writes while the browser is still open. A read lock left behind would
    // delay this or make it fail as locked.
    QCOMPARE(b.Execute(QStringLiteral("UPDATE Archivi SET Nome = ? WHERE Codice = ?"),
                       {QStringLiteral("Altro"), QStringLiteral("A2")}), 1L);
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    // Its reading goes on where it stopped, every row once.
    QStringList codes;
    for (; !browser.EOF(); browser.MoveNext())
        codes << codeAt(browser);
    // 300 rows and 300 different codes together rule out both a skipped row and a repeated one.
    // The order is that of text: A1, A10, A100, and so on.
    QCOMPARE(codes.size(), 300);
    QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 300);
    // Equal to the number of rows, so the reading resumed after the pause without fetching the
    // earlier row again.
    QCOMPARE(browser.RowsFetched(), 300L);
}

// Creates a QCoreApplication without a graphical interface, which gives qWait its event loop and
// lets the tests run without a display.
QTEST_GUILESS_MAIN(TestAdo)
#include "test_ado.moc"
