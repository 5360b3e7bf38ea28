// Data-file maintenance: "Nuovo", "Compatta e ripristina", "Back up",
// "Recupera" and the file services under them, on real files in a
// temporary program folder.
#include "app/MDIVesk.h"
#include "core/manutenzione.h"
#include "core/modLorvane.h"
#include "platform/shellfile.h"
#include "support/AnnullaAvanzamento.h"
#include "support/ScriptedUi.h"
#include "support/adofixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <QCryptographicHash>

#include <memory>
#include <sqlcipher/sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace modLorvane;

namespace {

// Fragments of two questions, handed to expectMessage() to recognise the message by part of its
// text.
const QString InUso = QStringLiteral("è attualmente in uso");
const QString Sovrascrivere =
    QStringLiteral("un file con questo nome è già presente, si desidera sovrascriverlo?");

// Joins the lines the way the program's messages do, so expected texts can be written as a list of
// lines.
QString lines(const QStringList& l) { return forms::Lines(l); }

// Replaces the whole content of the file, creating it if needed; empty data leaves an empty file.
// A failed open marks the test as failed but returns only from this helper.
void scrivi(const QString& percorso, const QByteArray& dati)
{
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dati);
}

QByteArray sha256(const QString& percorso)
{
    return QCryptographicHash::hash(adofixture::Contenuto(percorso), QCryptographicHash::Sha256).toHex();
}

// Name and sha256 of every file of a folder.
QStringList impronte(const QString& cartella)
{
    // Hidden files and subfolders are not listed, so "Cestino" and temporary files need checks of
    // their own. The entries come sorted by name, so two lists are equal when no listed file was
    // added, removed, renamed or changed.
    QStringList out;
    for (const QString& f : QDir(cartella).entryList(QDir::Files))
        out << f + QLatin1Char(' ') + QString::fromLatin1(sha256(QDir(cartella).filePath(f)));
    return out;
}

mode_t modo(const QString& percorso)
{
    // Only the permission bits are kept. A file that cannot be read gives 0, which matches none of
    // the modes the tests expect.
    struct stat st;
    return ::stat(QFile::encodeName(percorso).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Counts archive A1 too: fileConGiornale() adds A2 to A2000 to the one that fileDati() wrote.
const int Righe = 2000; // archives of a file with a leftover journal

// A small file system of its own (root only), removed at the end.
struct Montaggio {
    QTemporaryDir dir;
    // False when the mount was refused, as it is without the needed privileges. The tests then
    // skip themselves, and the destructor has nothing to unmount.
    bool ok = false;
    explicit Montaggio(const char* opzioni)
    {
        // The file system is mounted over the temporary folder and lives in memory. The options
        // carry its size limit, for example "size=96k", which lets a test fill the disk quickly.
        ok = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, opzioni) == 0;
    }
    bool solaLettura()
    {
        // Remounting keeps the files already there, so a test writes its file first and then takes
        // the right to write away.
        return ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }
    ~Montaggio()
    {
        // This body runs before the member dir is destroyed, so the folder is no longer a mount
        // point when QTemporaryDir deletes it. MNT_DETACH unmounts even while a file there is
        // still open.
        if (ok)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path(const QString& nome) const { return QDir(dir.path()).filePath(nome); }
};

} // namespace

// Each test runs on two fresh folders: the program folder and another one that plays the user's
// disk. The usual pattern is to build the files, queue the answers in ScriptedUi in the order the
// program will ask, call one operation, and then check its result, the messages, the files and the
// leftovers. The module's globals, such as PercorsoArchivio and the connections, are shared with
// the code under test and are reset by init() and cleanup().
class TestManutenzione : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> cartella; // the program folder
    std::unique_ptr<QTemporaryDir> altrove;  // any other folder
    // Path of the program's template file. The data files of the tests start as copies of it, so
    // they carry its tables, password and page size.
    QString modello;

    // Paths in the program folder, in the other folder and in the program's "Cestino". They only
    // build a name; nothing is created.
    QString qui(const QString& nome) const { return QDir(cartella->path()).filePath(nome); }
    QString fuori(const QString& nome) const { return QDir(altrove->path()).filePath(nome); }
    QString cestino(const QString& nome) const { return QDir(CartellaCestino()).filePath(nome); }

    // A data file made from the template, with one archive named `nome`.
    QString fileDati(const QString& percorso, const QString& nome)
    {
        // QFile::copy() refuses to overwrite, so an earlier file has to go first.
        if (QFile::exists(percorso))
            QFile::remove(percorso);
        // An empty path tells the caller that the template could not be copied.
        if (!QFile::copy(modello, percorso))
            return QString();
        // A1 is the row that archivio() reads back, so its name tells afterwards which file ended
        // up in which place.
        adofixture::Esegui(percorso, PasswordDatabase(),
                           QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES ('A1', ?)"), {nome});
        return percorso;
    }

    // The archive's name, read with the password given ("" for none).
    static QString archivio(const QString& percorso, const QString& password)
    {
        return adofixture::Leggi(percorso, password, QStringLiteral("SELECT Nome FROM Archivi WHERE Codice = ?"),
                                 {QStringLiteral("A1")})
            .toString();
    }

    // A data file of `Righe` archives named in small letters, left by a
    // process killed in the middle of a save that put them in capitals: the
    // file holds half of it, its journal the rest.
    QString fileConGiornale(const QString& percorso)
    {
        // Starts from the file with archive A1 and adds the others in one transaction. The inner
        // block closes this connection before fork(), because an SQLite connection must not be
        // carried into a child process.
        fileDati(percorso, QStringLiteral("a"));
        {
            ado::Connection c;
            c.Open(StringaConnessione(percorso));
            ado::Transaction t(c);
            // Each name is 144 to 168 characters long ("archivio numero 2 " has 18, times 8). The
            // table is then over 300 KB, many times the 10 pages of 4,096 bytes that the child may
            // keep in memory, so its update has to write changed pages to the file before any
            // commit.
            for (int i = 2; i <= Righe; ++i)
                c.Execute(QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES (?, ?)"),
                          {QStringLiteral("A%1").arg(i), QStringLiteral("archivio numero %1 ").arg(i).repeated(8)});
            t.Commit();
        }
        const pid_t figlio = ::fork();
        // The child works through the SQLite interface directly. It has to end with the
        // transaction open, and the program's own connection object might tidy up behind it.
        if (figlio == 0) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(percorso).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // The key is given before the first statement, since nothing in an encrypted file can
            // be read without it. The page size follows for the same reason: it too must be known
            // before the first page is read.
            const QByteArray chiave = PasswordDatabase().toUtf8();
            sqlite3_key(db, chiave.constData(), int(chiave.size()));
            // The template's pages are of 4,096 bytes.
            sqlite3_exec(db, "PRAGMA cipher_page_size = 4096; PRAGMA cache_size = 10; BEGIN; "
                             "UPDATE Archivi SET Nome = upper(Nome);", nullptr,
                         nullptr, nullptr);
            ::_exit(0); // killed inside the transaction
        }
        // Waiting makes sure that the child is gone and its locks with it. The journal it leaves
        // then belongs to no running process, and the next connection may roll it back.
        int stato = 0;
        ::waitpid(figlio, &stato, 0);
        return percorso;
    }

    // Runs each batch on a raw connection of its own, with the schema writable.
    static void grezzo(const QString& percorso, const QStringList& passi)
    {
        // A connection reads the schema once and then works from its own parsed form. Text changed
        // in sqlite_master therefore takes effect for the next connection, which is why the steps
        // are split into batches.
        const QByteArray chiave = PasswordDatabase().toUtf8();
        for (const QString& passo : passi) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(percorso).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                     SQLITE_OK);
            sqlite3_key(db, chiave.constData(), int(chiave.size()));
            // The page size has to come before the first access to the file, and writable_schema
            // before the UPDATE of sqlite_master that the batches contain.
            const QByteArray sql = "PRAGMA cipher_page_size = 4096; PRAGMA writable_schema = ON; " + passo.toUtf8();
            const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            // The error text belongs to the connection, so it is copied before the connection is
            // closed.
            const QString errore = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close(db);
            QVERIFY2(rc == SQLITE_OK, qPrintable(errore));
        }
    }

    // A data file with the three registers of archive A1, whose index
    // Registri_Archivio misses R2: a partial index for the insert of R2.
    void indiceSenzaUnaRiga(const QString& percorso, const QString& nome)
    {
        fileDati(percorso, nome);
        // R1 and R3 go in while the index is whole. Then " WHERE 0" is added to its definition, so
        // for the second connection it covers no row and R2 reaches the table alone. Taking the
        // condition away again leaves three registers in the table and two in an index that claims
        // to hold them all.
        grezzo(percorso, {"INSERT INTO Registri (Codice, Archivio) VALUES ('R1', 'A1'), ('R3', 'A1'); "
                          "UPDATE sqlite_master SET sql = sql || ' WHERE 0' WHERE name = 'Registri_Archivio'",
                          "INSERT INTO Registri (Codice, Archivio) VALUES ('R2', 'A1'); "
                          "UPDATE sqlite_master SET sql = replace(sql, ' WHERE 0', '') WHERE name = 'Registri_Archivio'"});
    }

    // A data file whose unique index on the archives' names let a second
    // archive of the same name in: rebuilding it fails.
    void doppioneNonIndicizzato(const QString& percorso, const QString& nome)
    {
        fileDati(percorso, nome);
        // The index is created with a condition no row meets, so it stays empty and lets A2 in
        // with the name of A1. The second batch removes the condition. The index now claims to be
        // unique over all the names, and building it anew meets the two equal ones.
        grezzo(percorso, {"CREATE UNIQUE INDEX Archivi_Nome ON Archivi (Nome) WHERE 0; "
                          "INSERT INTO Archivi (Codice, Nome) SELECT 'A2', Nome FROM Archivi WHERE Codice = 'A1'",
                          "UPDATE sqlite_master SET sql = replace(sql, ' WHERE 0', '') WHERE name = 'Archivi_Nome'"});
    }

    // A data file with an archive without a code, which its column forbids:
    // the indexes are sound, the check finds it.
    void codiceNullo(const QString& percorso, const QString& nome)
    {
        fileDati(percorso, nome);
        // SQLite accepts NULL in a primary key that is not an integer one unless the column says
        // NOT NULL. The first batch takes these words out of the definition, and the second, on a
        // new connection, inserts the row and puts them back.
        grezzo(percorso, {"UPDATE sqlite_master SET sql = replace(sql, 'NOT NULL PRIMARY KEY', 'PRIMARY KEY') "
                          "WHERE name = 'Archivi'",
                          "INSERT INTO Archivi (Codice, Nome) VALUES (NULL, 'Senza codice'); "
                          "UPDATE sqlite_master SET sql = replace(sql, 'PRIMARY KEY', 'NOT NULL PRIMARY KEY') "
                          "WHERE name = 'Archivi'"});
    }

    static QString controllo(const QString& percorso, const QString& password)
    {
        // The check gives one row with "ok" for a sound file, and otherwise a list of problems, of
        // which the first is read here. Comparing with "ok" is enough for both.
        return adofixture::Leggi(percorso, password, QStringLiteral("PRAGMA integrity_check")).toString();
    }

    // The registers of A1 as the index finds them.
    static int registriPerIndice(const QString& percorso, const QString& password)
    {
        // INDEXED BY forces the search through that index, so a row it misses is not counted. On
        // the file made by indiceSenzaUnaRiga() this gives 2 until the index is rebuilt, and 3
        // after.
        return adofixture::Leggi(percorso, password,
                                 QStringLiteral("SELECT count(*) FROM Registri INDEXED BY Registri_Archivio "
                                                "WHERE Archivio = 'A1'"))
            .toInt();
    }

    // Exactly the committed rows, an intact file, no journal beside it.
    static void soloConfermato(const QString& percorso)
    {
        // The journal is looked for before the file is read, because opening a file with a
        // leftover journal rolls it back and removes the journal.
        QVERIFY2(!QFile::exists(percorso + QStringLiteral("-journal")), qPrintable(percorso));
        // A back-up copy carries no password while a data file does, and this check serves both.
        const QString password = senzaPassword(percorso) ? QString() : PasswordDatabase();
        QCOMPARE(adofixture::Leggi(percorso, password, QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        QCOMPARE(adofixture::Leggi(percorso, password, QStringLiteral("SELECT count(*) FROM Archivi")).toInt(), Righe);
        // COLLATE BINARY makes the comparison respect letter case whatever collation the column
        // has. The interrupted save put the names in capitals, so one name left over from it is
        // enough to make the count differ from 0.
        QCOMPARE(adofixture::Leggi(percorso, password,
                                   QStringLiteral("SELECT count(*) FROM Archivi WHERE Nome COLLATE BINARY <> lower(Nome)"))
                     .toInt(),
                 0);
    }

    // Temporary files left in a folder.
    static QStringList temporanei(const QString& dir)
    {
        // QDir::Hidden is needed to see names that begin with a dot, and journals are searched for
        // as well as the temporary files themselves.
        return QDir(dir).entryList({QStringLiteral("*.tmp"), QStringLiteral("*-journal")},
                                   QDir::Files | QDir::Hidden);
    }

    // The file opens without a password (the program's reader falls back to none).
    static bool senzaPassword(const QString& percorso)
    {
        // Counting the tables forces a real read, since a wrong key shows up only when a page is
        // decoded. A read that fails for another reason counts as "not without a password" too.
        try {
            adofixture::Leggi(percorso, QString(), QStringLiteral("SELECT count(*) FROM sqlite_master"));
            return true;
        } catch (...) {
            return false;
        }
    }

    static void nessunErrore(const ScriptedUi& ui)
    {
        // Both lists matter: a message nobody expected is a failure, and so is a queued answer
        // that was not asked for. Without the second check, a question the program no longer asks
        // would go unnoticed.
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QVERIFY2(ui.unused().isEmpty(), qPrintable(ui.unused().join('\n')));
    }

private slots:
    void initTestCase()
    {
        // The settings and the template come from the build folder, whose path the build passes in
        // as a macro. Without the template no data file could be made, so the run stops here.
        CaricaImpostazioni(QStringLiteral(LORVANE_BIN_DIR));
        modello = QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod");
        QVERIFY(QFile::exists(modello));
    }

    void init()
    {
        // Assigning new folders deletes those of the previous test. The template is copied into
        // the new program folder because "Nuovo" looks for it there, and a test may remove or
        // replace that copy freely.
        cartella = std::make_unique<QTemporaryDir>();
        altrove = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::copy(modello, qui(QStringLiteral("lorvane.mod"))));
        ImpostaCartellaProgramma(cartella->path());
        // The desktop's trash of this test.
        qputenv("XDG_DATA_HOME", QFile::encodeName(qui(QStringLiteral("dati-utente"))));
        // Resets the module's globals after the program folder is set, so that nothing from the
        // test before, such as a connection or the last path, is carried over.
        InizializzaStato();
    }

    void cleanup()
    {
        InizializzaStato(); // closes every connection
        // Takes back the folder set by init(), or by a test that pointed the program to a folder
        // of its own.
        ImpostaCartellaProgramma(QString());
    }

    // ---- File services ----

    void nomeFile_data()
    {
        QTest::addColumn<QString>("percorso");
        QTest::addColumn<QString>("nome");
        // Slashes and backslashes both separate folders, even mixed in one path:
        // "C:\Lorvane/sub\dati.arq" gives "dati.arq".
        QTest::newRow("empty") << "" << "";
        QTest::newRow("plain") << "dati.arq" << "dati.arq";
        QTest::newRow("slashes") << "/home/anna/dati.arq" << "dati.arq";
        QTest::newRow("backslashes") << "C:\\Lorvane\\dati.arq" << "dati.arq";
        QTest::newRow("both") << "C:\\Lorvane/sub\\dati.arq" << "dati.arq";
        QTest::newRow("folder") << "/home/anna/" << "";
    }

    void nomeFile()
    {
        QFETCH(QString, percorso);
        QFETCH(QString, nome);
        QCOMPARE(NomeFile(percorso), nome);
    }

    void nomeRinominato()
    {
        // With several renamed files the new name of the last pair is the answer, and with none
        // there is no name to give.
        QCOMPARE(NomeRinominato({}), QString());
        QCOMPARE(NomeRinominato({{"/c/a.arq", "/c/a (2).arq"}, {"/c/b.arq", "/c/b (2).arq"}}),
                 QStringLiteral("/c/b (2).arq"));
    }

    void operazioneFile_data()
    {
        // The outcome is 0 for done, 1 for an error and 2 for a question answered No. The contents
        // tell the files apart: the source holds "nuovo" and a file already at the destination
        // "vecchio".
        QTest::addColumn<QString>("operazione");
        QTest::addColumn<bool>("nessunaConferma");
        QTest::addColumn<bool>("rinomina");
        QTest::addColumn<bool>("occupata");  // a file already at the destination
        QTest::addColumn<int>("risposta");   // to the shell's question, 0 for none
        QTest::addColumn<int>("esito");
        QTest::addColumn<bool>("sorgenteResta");
        QTest::addColumn<QString>("destinazione"); // what the destination holds
        QTest::addColumn<QString>("nuovoNome");    // the mapped name, or ""

        // With the rename flag a taken destination is left alone, and the moved file gets a free
        // name beside it, here "dati (2).arq".
        QTest::newRow("move") << "Muovi" << false << true << false << 0 << 0 << false << "nuovo" << "";
        QTest::newRow("move, collision") << "Muovi" << false << true << true << 0 << 0 << false << "vecchio"
                                         << "dati (2).arq";
        // When both flags are set the rename wins: nothing is overwritten, although overwriting
        // without a question was allowed too. The operation's name is recognised in any letter
        // case.
        QTest::newRow("move, collision, both flags, any case")
            << "mUOVI" << true << true << true << 0 << 0 << false << "vecchio" << "dati (2).arq";
        QTest::newRow("copy over, no confirmation") << "Copia" << true << false << true << 0 << 0 << true
                                                    << "nuovo" << "";
        QTest::newRow("copy over, answered No") << "Copia" << false << false << true << int(forms::vbNo) << 2
                                                << true << "vecchio" << "";
        QTest::newRow("copy over, answered Yes") << "Copia" << false << false << true << int(forms::vbYes) << 0
                                                 << true << "nuovo" << "";
        QTest::newRow("rename") << "Rinomina" << false << false << false << 0 << 0 << false << "nuovo" << "";
        // A word that is not an operation gives an error, and the source stays where it was.
        QTest::newRow("unknown operation") << "Sposta" << false << false << false << 0 << 1 << true << "" << "";
    }

    void operazioneFile()
    {
        QFETCH(QString, operazione);
        QFETCH(bool, nessunaConferma);
        QFETCH(bool, rinomina);
        QFETCH(bool, occupata);
        QFETCH(int, risposta);
        QFETCH(int, esito);
        QFETCH(bool, sorgenteResta);
        QFETCH(QString, destinazione);
        QFETCH(QString, nuovoNome);

        ScriptedUi ui;
        const QString sorgente = qui(QStringLiteral("dati.arq"));
        const QString dest = fuori(QStringLiteral("dati.arq"));
        scrivi(sorgente, "nuovo");
        if (occupata)
            scrivi(dest, "vecchio");
        // The question must name the destination. When the row has 0 nothing is queued, so a
        // question asked anyway becomes a failure.
        if (risposta)
            ui.expectMessage(risposta, dest);

        const EsitoFile r = OperazioneFile(operazione, sorgente, dest, nessunaConferma, rinomina);
        QCOMPARE(int(r.Esito), esito);
        // An error text comes with outcome 1 and with no other: a No is a choice and brings no
        // text.
        QCOMPARE(r.Errore.isEmpty(), esito != 1);
        QCOMPARE(QFile::exists(sorgente), sorgenteResta);
        if (!destinazione.isEmpty())
            QCOMPARE(adofixture::Contenuto(dest), destinazione.toUtf8());
        else
            QVERIFY(!QFile::exists(dest));
        // The new name is reported as a full path in the destination folder, and it is filled in
        // only when a collision changed the name.
        QCOMPARE(r.NuovoNome, nuovoNome.isEmpty() ? QString() : fuori(nuovoNome));
        if (!nuovoNome.isEmpty())
            QCOMPARE(adofixture::Contenuto(r.NuovoNome), QByteArray("nuovo"));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        nessunErrore(ui);
    }

    void operazioneFileSenzaSorgente()
    {
        ScriptedUi ui;
        const QString mancante = qui(QStringLiteral("mancante.arq"));
        // The error text has to name the missing file, and no question may be asked on the way.
        const EsitoFile r = OperazioneFile(QStringLiteral("Muovi"), mancante, fuori(QStringLiteral("x.arq")), false, true);
        QCOMPARE(int(r.Esito), 1);
        QVERIFY2(r.Errore.contains(mancante), qPrintable(r.Errore));
        QCOMPARE(r.NuovoNome, QString());
        nessunErrore(ui);
    }

    void cancellaNelCestinoDelDesktop()
    {
        ScriptedUi ui;
        const QString file = qui(QStringLiteral("vecchio.arq"));
        scrivi(file, "dati");
        // "Cancella" uses the desktop's trash, which init() has moved below the program folder,
        // and not the program's own "Cestino". The trash keeps the file under files/ and a
        // matching .trashinfo record under info/; both must be there for the desktop to restore
        // it.
        const EsitoFile r = OperazioneFile(QStringLiteral("Cancella"), file, QString(), false, false);
        QCOMPARE(int(r.Esito), 0);
        QVERIFY(!QFile::exists(file));
        const QString cestinoDesktop = qui(QStringLiteral("dati-utente/Trash"));
        QCOMPARE(adofixture::Contenuto(cestinoDesktop + QStringLiteral("/files/vecchio.arq")), QByteArray("dati"));
        QVERIFY(QFile::exists(cestinoDesktop + QStringLiteral("/info/vecchio.arq.trashinfo")));
        nessunErrore(ui);
    }

    // ---- The frame around the items ----

    void dialoghiDelMenu_data()
    {
        QTest::addColumn<int>("voce");
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("salva");
        // The number is the index that the File menu passes to SubFileItem_Click(). "Nuovo" alone
        // uses the save dialog; the other three open an existing file and share the same flags.
        QTest::newRow("Nuovo") << 2 << "Crea un nuovo file (nome senza estensione)" << 17412 << true;
        QTest::newRow("Compatta") << 3 << "Compatta/ripara un file" << 21508 << false;
        QTest::newRow("Back up") << 4 << "Back-up" << 21508 << false;
        QTest::newRow("Recupera") << 5 << "Recupera" << 21508 << false;
    }

    // Each item's dialog; a cancelled one stops the item.
    void dialoghiDelMenu()
    {
        QFETCH(int, voce);
        QFETCH(QString, titolo);
        QFETCH(int, flag);
        QFETCH(bool, salva);
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        // An empty name is what a cancelled dialog returns. No message is queued, so the item has
        // to stop without a word.
        ui.expectFile(QString());
        frame.SubFileItem_Click(static_cast<short>(voce));
        QCOMPARE(ui.fileDialogs().size(), 1);
        const ScriptedUi::FileDialog& d = ui.fileDialogs().first();
        QCOMPARE(d.settings.DialogTitle, titolo);
        QCOMPARE(d.settings.Flags, flag);
        QCOMPARE(d.save, salva);
        // The dialog starts in the program folder whichever item opened it.
        QCOMPARE(d.settings.InitDir, cartella->path());
        QCOMPARE(d.settings.Filter, QStringLiteral("File Lorvane (*.arq)|*.arq"));
        QCOMPARE(frame.CommonDialog1.FileName, QString());
        QVERIFY(ui.messages().isEmpty());
        nessunErrore(ui);
    }

    void nuovoSenzaModelloNonMostraIlDialogo()
    {
        // The template is checked before the name is asked for, so the user does not choose a name
        // in vain. The test therefore queues a message and no file dialog.
        QVERIFY(QFile::remove(qui(QStringLiteral("lorvane.mod"))));
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        ui.expectMessage(forms::vbOK);
        frame.SubFileItem_Click(2);
        QVERIFY(ui.fileDialogs().isEmpty());
        QCOMPARE(ui.messages(), QStringList{lines({"Il file lorvane.mod non esiste nella catella", cartella->path()})});
        QCOMPARE(ui.shown().first().style, int(forms::vbOKOnly));
        nessunErrore(ui);
    }

    // An early stop keeps the chosen name in the dialog, a normal end clears it.
    void nomeDelDialogo()
    {
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        const QString copia = fileDati(fuori(QStringLiteral("copia.arq")), QStringLiteral("Copia"));
        // The program folder holds a file of the same name, so "Recupera" has to ask before it
        // replaces it.
        fileDati(qui(QStringLiteral("copia.arq")), QStringLiteral("Attuale"));
        ui.expectFile(copia);
        // In the first round the No stops the restore, and the name stays in the dialog. In the
        // second round the same choice with Yes runs to the end and clears it.
        ui.expectMessage(forms::vbNo, Sovrascrivere);
        ui.expectMessage(forms::vbOK, QStringLiteral("Recupero annullato"));
        frame.SubFileItem_Click(5);
        QCOMPARE(frame.CommonDialog1.FileName, copia);
        ui.expectFile(copia);
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK, QStringLiteral("Recupero riuscito"));
        frame.SubFileItem_Click(5);
        QCOMPARE(frame.CommonDialog1.FileName, QString());
        QCOMPARE(archivio(qui(QStringLiteral("copia.arq")), PasswordDatabase()), QStringLiteral("Copia"));
        nessunErrore(ui);
    }

    // ---- Nuovo ----

    void nuovoSuNomeLibero()
    {
        ScriptedUi ui;
        const QString nuovo = qui(QStringLiteral("nuovo.arq"));
        // NuovoArchivio() only makes the file: it returns ApriArchivio and leaves the path in
        // PercorsoArchivio for the caller to open. The new file is byte for byte the template, so
        // nothing may be written to it on the way.
        QCOMPARE(NuovoArchivio(nuovo), FineVoce::ApriArchivio);
        QCOMPARE(PercorsoArchivio, nuovo);
        QCOMPARE(adofixture::Contenuto(nuovo), adofixture::Contenuto(modello));
        QVERIFY(ui.messages().isEmpty());
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    void nuovoSuFileAperto_data()
    {
        QTest::addColumn<bool>("cestinoOccupato");
        QTest::addColumn<QString>("nomeNelCestino");
        QTest::newRow("free name in Cestino") << false << "dati.arq";
        QTest::newRow("name taken in Cestino") << true << "dati (2).arq";
    }

    void nuovoSuFileAperto()
    {
        QFETCH(bool, cestinoOccupato);
        QFETCH(QString, nomeNelCestino);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Vecchio"));
        // With "dati.arq" already in "Cestino" the old file must go in as "dati (2).arq", and the
        // earlier one must keep its content.
        if (cestinoOccupato) {
            QVERIFY(QDir().mkpath(CartellaCestino()));
            scrivi(cestino(QStringLiteral("dati.arq")), "occupato");
        }
        ApriDatabase(dati);
        // Remembers which connection holds the file, to check later that this very one was closed
        // before the move.
        const int slot = IndiceConnessione;

        ScriptedUi ui;
        // Four steps in this order: delete the old file, accept its move, close the file in use,
        // and take note of where it went.
        ui.expectMessage(forms::vbYes);
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbYes, InUso);
        ui.expectMessage(forms::vbOK);
        QCOMPARE(NuovoArchivio(dati), FineVoce::ApriArchivio);

        const QStringList attesi{
            QStringLiteral("Il file esiste, cancellare il vecchio file?"),
            lines({"Attenzione! Il vecchio file", dati, "sarà spostato nella cartella 'Cestino'"}),
            ui.messages().value(2),
            lines({"Il file", dati, "è stato rinominato", cestino(nomeNelCestino)}),
        };
        QCOMPARE(ui.messages(), attesi);
        // The second button of a Retry/Cancel box is Cancel, so pressing Enter at the warning does
        // not move the file.
        QCOMPARE(ui.shown()[0].style, int(forms::vbYesNo | forms::vbQuestion));
        QCOMPARE(ui.shown()[1].style, int(forms::vbRetryCancel | forms::vbCritical | forms::vbDefaultButton2));
        QCOMPARE(Connessioni[static_cast<size_t>(slot)]->State(), int(ado::adStateClosed));
        QCOMPARE(archivio(cestino(nomeNelCestino), PasswordDatabase()), QStringLiteral("Vecchio"));
        // The old content is in "Cestino" and the place it left holds a plain copy of the
        // template.
        QCOMPARE(adofixture::Contenuto(dati), adofixture::Contenuto(modello));
        if (cestinoOccupato)
            QCOMPARE(adofixture::Contenuto(cestino(QStringLiteral("dati.arq"))), QByteArray("occupato"));
        nessunErrore(ui);
    }

    void nuovoInterrotto_data()
    {
        // Stops the item at each point where the user can refuse. Refusing to close the file
        // brings one more message, so that row has four answers.
        QTest::addColumn<QList<int>>("risposte");
        QTest::addColumn<QString>("ultimoMessaggio");
        QTest::newRow("No to the question") << QList<int>{forms::vbNo} << "Il file esiste, cancellare il vecchio file?";
        QTest::newRow("Cancel to the warning") << QList<int>{forms::vbYes, forms::vbCancel} << "sarà spostato";
        QTest::newRow("No to closing the file") << QList<int>{forms::vbYes, forms::vbRetry, forms::vbNo, forms::vbOK}
                                                << "Errore nella chiusura del database";
    }

    void nuovoInterrotto()
    {
        QFETCH(QList<int>, risposte);
        QFETCH(QString, ultimoMessaggio);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Vecchio"));
        ApriDatabase(dati);
        // Emptied after the opening, so the path found below was set by NuovoArchivio() itself.
        PercorsoArchivio.clear();

        ScriptedUi ui;
        for (int r : risposte)
            ui.expectMessage(r);
        QCOMPARE(NuovoArchivio(dati), FineVoce::Interrotta);
        QCOMPARE(PercorsoArchivio, dati);
        QVERIFY(ui.messages().last().contains(ultimoMessaggio));
        // Wherever the stop came, the file keeps its place and content, nothing is in "Cestino"
        // and the connection is still open.
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Vecchio"));
        QVERIFY(!QFile::exists(cestino(QStringLiteral("dati.arq"))));
        QCOMPARE(ConnessioneCorrente().State(), int(ado::adStateOpen));
        nessunErrore(ui);
    }

    void nuovoSpostamentoFallito()
    {
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Vecchio"));
        // A plain file takes the folder's name, so "Cestino" cannot be created and the move has to
        // fail.
        scrivi(CartellaCestino(), "un file dove va la cartella");

        ScriptedUi ui;
        ui.expectMessage(forms::vbYes);
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbOK);
        // A failure the user has been told about ends as Conclusa; Interrotta is kept for a stop
        // by the user or a refusal before the work began.
        QCOMPARE(NuovoArchivio(dati), FineVoce::Conclusa);
        const QStringList righe = ui.messages().last().split(QStringLiteral("\r\n"));
        QCOMPARE(righe.first(), QStringLiteral("Trasferimeto fallito del file") + dati);
        QCOMPARE(righe.size(), 2); // and the reason
        // The reason names the folder that could not be made, so the user can see what is in the
        // way.
        QVERIFY2(righe.last().startsWith(QStringLiteral("Impossibile creare la cartella ") + CartellaCestino()),
                 qPrintable(righe.last()));
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Vecchio"));
        nessunErrore(ui);
    }

    // ---- Compatta e ripristina ----

    void compatta()
    {
        const QString dati = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Storico"));
        ApriDatabase(dati);
        ScriptedUi ui;
        // The warning comes first, then the question about the open file. The original is moved to
        // "Cestino" and its new place is told before the result of the compaction.
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbYes, InUso);
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK);
        QCOMPARE(CompattaArchivio(dati), FineVoce::Conclusa);
        QCOMPARE(ui.messages().last(), QStringLiteral("Compressione/riparazione riuscita"));
        // The compacted file keeps the password; the original waits in "Cestino".
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Storico"));
        // archivio() shows that the password opens the file; this shows that it is also needed, so
        // the compaction did not write a readable copy.
        QVERIFY(!senzaPassword(dati));
        QCOMPARE(archivio(cestino(QStringLiteral("dati.arq")), PasswordDatabase()), QStringLiteral("Storico"));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        // The program opens it again with its usual connection string.
        ApriDatabase(dati);
        // The compaction itself leaves the file closed. Opening it again proves that key and page
        // layout are still those the program uses.
        QCOMPARE(ConnessioneCorrente().State(), int(ado::adStateOpen));
        nessunErrore(ui);
    }

    void compattaFileDanneggiatoLoRimetteAPosto()
    {
        const QString rotto = fuori(QStringLiteral("rotto.arq"));
        // The text is how an SQLite header begins, but what follows is filler, so the file looks
        // like a database at first sight and cannot be read as one.
        const QByteArray byte = QByteArray("SQLite format 3").append(8192, 'x');
        scrivi(rotto, byte);
        ScriptedUi ui;
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK);
        // The original had already been moved to "Cestino" when the compaction failed. It must
        // come back byte for byte, leaving no copy there and no temporary file, and the message
        // must not show the temporary name.
        QCOMPARE(CompattaArchivio(rotto), FineVoce::Conclusa);
        const QString ultimo = ui.messages().last();
        QVERIFY2(ultimo.startsWith(lines({"Compressione/riparazione non riuscita del file", rotto})), qPrintable(ultimo));
        QVERIFY2(ultimo.endsWith(QStringLiteral("Il file originale è stato rimesso al suo posto.")), qPrintable(ultimo));
        QVERIFY(!ultimo.contains(QStringLiteral(".tmp")));
        QCOMPARE(adofixture::Contenuto(rotto), byte);
        QVERIFY(!QFile::exists(cestino(QStringLiteral("rotto.arq"))));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        nessunErrore(ui);
    }

    void compattaAnnullato()
    {
        const QString dati = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Storico"));
        const QByteArray prima = adofixture::Contenuto(dati);
        ScriptedUi ui;
        // Cancel at the warning stops everything before the first change: "Cestino" is not even
        // created.
        ui.expectMessage(forms::vbCancel);
        QCOMPARE(CompattaArchivio(dati), FineVoce::Interrotta);
        QCOMPARE(adofixture::Contenuto(dati), prima);
        QVERIFY(!QDir(CartellaCestino()).exists());
        nessunErrore(ui);
    }

    // ---- Back up ----

    void backUp_data()
    {
        QTest::addColumn<bool>("copiaEsistente");
        QTest::addColumn<int>("risposta"); // to the overwrite question
        QTest::addColumn<QString>("copiaDopo");
        QTest::addColumn<QString>("ultimoMessaggio");
        // Without a copy in the chosen folder no question is asked, so the answer is 0. With one,
        // the answer decides whether the new or the old content is found there.
        QTest::newRow("new copy") << false << 0 << "Nuovo" << "Back-up riuscito";
        QTest::newRow("over a copy, Yes") << true << int(forms::vbYes) << "Nuovo" << "Back-up riuscito";
        QTest::newRow("over a copy, No") << true << int(forms::vbNo) << "Vecchio" << "Back-up annullato";
    }

    void backUp()
    {
        QFETCH(bool, copiaEsistente);
        QFETCH(int, risposta);
        QFETCH(QString, copiaDopo);
        QFETCH(QString, ultimoMessaggio);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Nuovo"));
        const QString copia = fuori(QStringLiteral("dati.arq"));
        // The old copy is made with a password, unlike one written by the back-up itself.
        if (copiaEsistente)
            fileDati(copia, QStringLiteral("Vecchio"));
        ApriDatabase(dati);

        ScriptedUi ui;
        ui.expectMessage(forms::vbYes, InUso); // closed before the folder is chosen
        ui.expectFolder(altrove->path());
        if (risposta)
            ui.expectMessage(risposta, Sovrascrivere);
        ui.expectMessage(forms::vbOK, ultimoMessaggio);
        // A No still shows "Back-up annullato", yet the item ends as Interrotta.
        QCOMPARE(BackUpArchivio(dati), risposta == forms::vbNo ? FineVoce::Interrotta : FineVoce::Conclusa);
        QCOMPARE(ui.folderTitles(), QStringList{QStringLiteral("Selezionare dove salvare l'archivio")});
        QCOMPARE(ui.messages().last(), ultimoMessaggio);
        // Entry 0 is the question about the open file, so the overwrite question is entry 1.
        if (risposta)
            QCOMPARE(ui.shown()[1].style, int(forms::vbYesNo));
        // A copy written by the back-up opens without a password, while the old one kept after a
        // No still needs its own.
        QCOMPARE(archivio(copia, copiaDopo == QLatin1String("Nuovo") ? QString() : PasswordDatabase()), copiaDopo);
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Nuovo"));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        QCOMPARE(ConnessioneCorrente().State(), int(ado::adStateClosed)); // not reopened
        nessunErrore(ui);
    }

    // Long compactions show their progress; "Annulla" stops them before the
    // rename and leaves every file as it was.
    void annullatoDurante_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::addColumn<QString>("messaggio");
        QTest::newRow("Compatta e ripristina") << "Compatta" << "Compressione/riparazione non riuscita del file";
        QTest::newRow("Back up") << "Back up" << "Back-up non riuscito del file";
        QTest::newRow("Recupera") << "Recupera" << "Recupero non riuscito del file";
    }

    void annullatoDurante()
    {
        QFETCH(QString, voce);
        QFETCH(QString, messaggio);
        // In "Recupera" the file read lies outside and the one at risk is in the program folder.
        // For the other two items both names below mean the same file.
        const bool recupero = voce == QLatin1String("Recupera");
        // The file compacted: the back-up in another folder for a restore.
        const QString dati = fileDati(recupero ? fuori(QStringLiteral("dati.arq")) : qui(QStringLiteral("dati.arq")),
                                      QStringLiteral("Storico"));
        // Adds the archives A2 to A30000, 29,999 rows, so that the work lasts long enough for the
        // progress window to appear.
        adofixture::Esegui(dati, PasswordDatabase(),
                           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                                          "INSERT INTO Archivi (Codice, Nome) SELECT 'A' || i, 'Archivio ' || i FROM n"));
        const QString sostituito = qui(QStringLiteral("dati.arq"));
        if (recupero)
            fileDati(sostituito, QStringLiteral("Attuale"));
        const QByteArray prima = adofixture::Contenuto(dati);
        const QByteArray primaSostituito = adofixture::Contenuto(sostituito);

        // Set up before the operation starts, because the window it has to cancel appears while
        // the operation is running.
        AnnullaAvanzamento annulla;
        ScriptedUi ui;
        FineVoce fine;
        if (voce == QLatin1String("Compatta")) {
            // The original has already been moved when the progress starts, so the message about
            // the new name still comes, and the cancel has to bring the file back.
            ui.expectMessage(forms::vbRetry);
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
            ui.expectMessage(forms::vbOK, messaggio);
            fine = CompattaArchivio(dati);
        } else if (voce == QLatin1String("Back up")) {
            ui.expectFolder(altrove->path());
            ui.expectMessage(forms::vbOK, messaggio);
            fine = BackUpArchivio(dati);
        } else {
            ui.expectMessage(forms::vbYes, Sovrascrivere);
            ui.expectMessage(forms::vbOK, messaggio);
            fine = RecuperaArchivio(dati);
        }
        // A cancel during the work is reported as a failure with its reason, so the item ends as
        // Conclusa and not as Interrotta.
        QCOMPARE(fine, FineVoce::Conclusa);
        QVERIFY(annulla.vista());
        QVERIFY(annulla.modale());
        QVERIFY2(ui.messages().last().contains(QStringLiteral("Operazione annullata.")), qPrintable(ui.messages().last()));
        // Contents are compared byte for byte: neither the file read nor the one to be replaced
        // may have been touched, and no partial copy may be left in either folder.
        QCOMPARE(adofixture::Contenuto(dati), prima);
        QCOMPARE(adofixture::Contenuto(sostituito), primaSostituito);
        if (!recupero)
            QVERIFY(!QFile::exists(fuori(QStringLiteral("dati.arq"))));
        QVERIFY(!QFile::exists(cestino(QStringLiteral("dati.arq"))));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    void backUpNonRiuscitoLasciaLaCopiaVecchia()
    {
        const QString rotto = qui(QStringLiteral("dati.arq"));
        // Not a database at all, so the copy fails after the user has agreed to replace the old
        // one.
        scrivi(rotto, QByteArray(4096, 'z'));
        const QString copia = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Vecchio"));
        const QByteArray prima = adofixture::Contenuto(copia);
        ScriptedUi ui;
        // The folder is given with a final slash, which must not upset the path of the copy.
        ui.expectFolder(altrove->path() + QLatin1Char('/'));
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        ui.expectMessage(forms::vbOK);
        QCOMPARE(BackUpArchivio(rotto), FineVoce::Conclusa);
        QVERIFY(ui.messages().last().startsWith(lines({"Back-up non riuscito del file", rotto})));
        // The Yes is no reason to lose the old copy: it gives way only to a new one that is
        // complete.
        QCOMPARE(adofixture::Contenuto(copia), prima);
        QVERIFY(temporanei(altrove->path()).isEmpty());
        nessunErrore(ui);
    }

    void backUpCartellaAnnullata()
    {
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Nuovo"));
        ScriptedUi ui;
        // An empty folder is what a cancelled choice returns. The item stops without a message and
        // without writing.
        ui.expectFolder(QString());
        QCOMPARE(BackUpArchivio(dati), FineVoce::Interrotta);
        QVERIFY(QDir(altrove->path()).isEmpty());
        QVERIFY(ui.messages().isEmpty());
        nessunErrore(ui);
    }

    void backUpSulFileStessoRifiuta_data()
    {
        QTest::addColumn<QString>("come"); // how the file's own folder is picked
        QTest::newRow("the folder") << "";
        QTest::newRow("with a final slash") << "/";
        QTest::newRow("through a symbolic link") << "link";
    }

    // The passwordless copy would replace the data file: nothing is asked or
    // written, and the file still opens with the password.
    void backUpSulFileStessoRifiuta()
    {
        QFETCH(QString, come);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Attuale"));
        const QByteArray prima = adofixture::Contenuto(dati);
        QString scelta = cartella->path() + (come == QLatin1String("/") ? come : QString());
        if (come == QLatin1String("link")) {
            // The link lies in the other folder and leads to the program folder. The two paths
            // differ as text, so the program has to compare the real places to notice that they
            // are one.
            scelta = fuori(QStringLiteral("collegamento"));
            QVERIFY(QFile::link(cartella->path(), scelta));
        }
        ApriDatabase(dati);

        ScriptedUi ui;
        // The file is closed before the folder is chosen, so this question comes even though the
        // back-up is refused afterwards. No overwrite question is queued: the refusal must come in
        // its place.
        ui.expectMessage(forms::vbYes, InUso);
        ui.expectFolder(scelta);
        ui.expectMessage(forms::vbOK, QStringLiteral("non può sostituire"));
        QCOMPARE(BackUpArchivio(dati), FineVoce::Interrotta);
        QCOMPARE(ui.messages().last(), lines({"Il back-up non può sostituire il file stesso:", dati,
                                              "scegliere un'altra cartella."}));
        QCOMPARE(ui.shown().last().style, int(forms::vbOKOnly));
        QCOMPARE(adofixture::Contenuto(dati), prima);
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Attuale"));
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    // ---- Recupera ----

    void recupera_data()
    {
        QTest::addColumn<bool>("destinazioneEsistente");
        QTest::addColumn<int>("risposta");
        QTest::addColumn<QString>("dopo");
        QTest::addColumn<QString>("ultimoMessaggio");
        QTest::newRow("over the file, Yes") << true << int(forms::vbYes) << "Copia" << "Recupero riuscito";
        QTest::newRow("over the file, No") << true << int(forms::vbNo) << "Attuale" << "Recupero annullato";
        QTest::newRow("no file of that name") << false << 0 << "Copia" << "Recupero riuscito";
    }

    void recupera()
    {
        QFETCH(bool, destinazioneEsistente);
        QFETCH(int, risposta);
        QFETCH(QString, dopo);
        QFETCH(QString, ultimoMessaggio);
        // The copy has a password, like a data file and unlike a fresh back-up: "Recupera" takes
        // it all the same.
        const QString copia = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Copia"));
        const QString destinazione = qui(QStringLiteral("dati.arq"));
        if (destinazioneEsistente)
            fileDati(destinazione, QStringLiteral("Attuale"));
        ScriptedUi ui;
        if (risposta)
            ui.expectMessage(risposta, Sovrascrivere);
        // The message about the new name belongs to the file that was replaced, so it comes only
        // when there was one and the answer was Yes.
        if (risposta == forms::vbYes)
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK, ultimoMessaggio);
        QCOMPARE(RecuperaArchivio(copia), risposta == forms::vbNo ? FineVoce::Interrotta : FineVoce::Conclusa);
        QCOMPARE(ui.messages().last(), ultimoMessaggio);
        // After a Yes, or with no file in the way, the program folder holds the copy; after a No
        // it still holds its own file.
        QCOMPARE(archivio(destinazione, PasswordDatabase()), dopo);
        // Put in place as a data file, with the password; the replaced file is kept.
        QVERIFY(!senzaPassword(destinazione));
        // The replaced file is not deleted but waits in "Cestino" with its content and password.
        if (risposta == forms::vbYes)
            QCOMPARE(archivio(cestino(QStringLiteral("dati.arq")), PasswordDatabase()), QStringLiteral("Attuale"));
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    void recuperaSuFileAperto_data()
    {
        QTest::addColumn<int>("chiudere");
        QTest::addColumn<QString>("dopo");
        QTest::newRow("closed first") << int(forms::vbYes) << "Copia";
        QTest::newRow("not closed") << int(forms::vbNo) << "Attuale";
    }

    void recuperaSuFileAperto()
    {
        QFETCH(int, chiudere);
        QFETCH(QString, dopo);
        const QString copia = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Copia"));
        const QString destinazione = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Attuale"));
        // The file to be replaced is the one the program has open, so it must be closed before it
        // can be moved.
        ApriDatabase(destinazione);
        ScriptedUi ui;
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        // The expected text includes the path on the line before, so the question has to name the
        // file of the program folder and not the back-up chosen.
        ui.expectMessage(chiudere, destinazione + QStringLiteral("\r\n") + InUso);
        if (chiudere == forms::vbYes)
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK);
        RecuperaArchivio(copia);
        QCOMPARE(ui.messages().last(), chiudere == forms::vbYes ? QStringLiteral("Recupero riuscito")
                                                                : QStringLiteral("Errore nella chiusura del database"));
        // Refusing to close leaves both the connection and the file as they were, although the
        // overwrite itself had been accepted.
        QCOMPARE(ConnessioneCorrente().State(), chiudere == forms::vbYes ? int(ado::adStateClosed)
                                                                         : int(ado::adStateOpen));
        QCOMPARE(archivio(destinazione, PasswordDatabase()), dopo);
        nessunErrore(ui);
    }

    void recuperaDallaCartellaDelProgrammaRifiuta()
    {
        // The chosen file already lies where "Recupera" would put it, so source and destination
        // would be one file. The refusal comes before any question and changes nothing.
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Attuale"));
        const QByteArray prima = adofixture::Contenuto(dati);
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, QStringLiteral("cartella del programma"));
        QCOMPARE(RecuperaArchivio(dati), FineVoce::Interrotta);
        QCOMPARE(adofixture::Contenuto(dati), prima);
        nessunErrore(ui);
    }

    // ---- A data file and its journal are one ----

    void giornaleRimasto_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::newRow("Compatta e ripristina") << "compatta";
        QTest::newRow("Back up") << "backup";
        QTest::newRow("Back up over a copy with a journal") << "backup su copia";
        QTest::newRow("Recupera over it") << "recupera";
        QTest::newRow("Nuovo over it") << "nuovo";
    }

    void giornaleRimasto()
    {
        QFETCH(QString, voce);
        // The main file holds names in capitals that were not committed, and the journal holds
        // what is needed to undo them. Moving or copying one without the other would make the
        // unfinished save permanent.
        const QString dati = fileConGiornale(qui(QStringLiteral("dati.arq")));
        QVERIFY(QFile::exists(dati + QStringLiteral("-journal")));
        {
            // Without its journal the file holds the half-finished save.
            const QString solo = fuori(QStringLiteral("solo.arq"));
            QVERIFY(QFile::copy(dati, solo));
            // Stays false when the read throws, too: a file separated from its journal may be
            // unreadable as well as half changed, and both prove the point.
            bool confermato = false;
            try {
                confermato = adofixture::Leggi(solo, PasswordDatabase(),
                                               QStringLiteral("SELECT count(*) FROM Archivi WHERE Nome COLLATE BINARY <> lower(Nome)"))
                                 .toInt()
                    == 0;
            } catch (...) {
            }
            QVERIFY(!confermato);
            // Removed so that it does not lie among the files of the operation tested next.
            QFile::remove(solo);
        }

        ScriptedUi ui;
        if (voce == QLatin1String("compatta")) {
            ui.expectMessage(forms::vbRetry);
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
            ui.expectMessage(forms::vbOK, QStringLiteral("Compressione/riparazione riuscita"));
            CompattaArchivio(dati);
            // Both files must hold the committed rows: the compacted one, and the original in
            // "Cestino", which had to be rolled back before it was moved.
            soloConfermato(dati);
            soloConfermato(cestino(QStringLiteral("dati.arq")));
        } else if (voce == QLatin1String("backup")) {
            ui.expectFolder(altrove->path());
            ui.expectMessage(forms::vbOK, QStringLiteral("Back-up riuscito"));
            BackUpArchivio(dati);
            soloConfermato(fuori(QStringLiteral("dati.arq")));
            // The source is checked as well: its changes were undone in place and its journal is
            // gone.
            soloConfermato(dati);
        } else if (voce == QLatin1String("backup su copia")) {
            // The old copy's journal must not be applied to the new copy.
            const QString copia = fileConGiornale(fuori(QStringLiteral("dati.arq")));
            // Opening the source here rolls its own journal back, so from now on only the old copy
            // has one. The new names are in small letters, so that soloConfermato() holds for them
            // too.
            adofixture::Esegui(dati, PasswordDatabase(), QStringLiteral("UPDATE Archivi SET Nome = 'nuova copia'"));
            ui.expectFolder(altrove->path());
            ui.expectMessage(forms::vbYes, Sovrascrivere);
            ui.expectMessage(forms::vbOK, QStringLiteral("Back-up riuscito"));
            BackUpArchivio(dati);
            soloConfermato(copia);
            // The count shows that the rows are those of the new copy. Undoing with the old copy's
            // journal would have put its pages over them.
            QCOMPARE(adofixture::Leggi(copia, QString(), QStringLiteral("SELECT count(*) FROM Archivi WHERE Nome = 'nuova copia'")).toInt(),
                     Righe);
        } else if (voce == QLatin1String("recupera")) {
            const QString copia = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Copia"));
            ui.expectMessage(forms::vbYes, Sovrascrivere);
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
            ui.expectMessage(forms::vbOK, QStringLiteral("Recupero riuscito"));
            RecuperaArchivio(copia);
            // A journal left beside the restored file would be taken for its own at the next
            // opening, so it must go together with the file it belongs to.
            QVERIFY(!QFile::exists(dati + QStringLiteral("-journal")));
            QCOMPARE(adofixture::Leggi(dati, PasswordDatabase(), QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
            QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Copia"));
            soloConfermato(cestino(QStringLiteral("dati.arq")));
        } else {
            ui.expectMessage(forms::vbYes);
            ui.expectMessage(forms::vbRetry);
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
            QCOMPARE(NuovoArchivio(dati), FineVoce::ApriArchivio);
            QVERIFY(!QFile::exists(dati + QStringLiteral("-journal")));
            // The new file has to equal the template to the byte, which an old journal applied to
            // it would spoil.
            QCOMPARE(adofixture::Contenuto(dati), adofixture::Contenuto(modello));
            soloConfermato(cestino(QStringLiteral("dati.arq")));
        }
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    // A journal another program is still writing is not rolled back: the
    // file is refused and left as it is.
    void giornaleInUsoRifiutato()
    {
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Storico"));
        // A second connection plays the other program, with the key and page size set in the same
        // order as in fileConGiornale().
        sqlite3* altro = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(dati).constData(), &altro, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const QByteArray chiave = PasswordDatabase().toUtf8();
        sqlite3_key(altro, chiave.constData(), int(chiave.size()));
        sqlite3_exec(altro, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr); // the template's
        // BEGIN IMMEDIATE takes the write lock and the UPDATE starts the journal. While the lock
        // is held the journal is in use, not left over, and must not be touched.
        QCOMPARE(sqlite3_exec(altro, "BEGIN IMMEDIATE; UPDATE Archivi SET Nome = 'Altro';", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QVERIFY(QFile::exists(dati + QStringLiteral("-journal")));
        ScriptedUi ui;
        ui.expectMessage(forms::vbRetry);
        // The refusal comes after the warning was accepted and before the move, so there is no
        // message about a new name.
        ui.expectMessage(forms::vbOK, QStringLiteral("modifiche rimaste a metà"));
        CompattaArchivio(dati);
        QVERIFY2(ui.messages().last().contains(QStringLiteral("in uso da un altro programma")),
                 qPrintable(ui.messages().last()));
        QVERIFY(QFile::exists(dati + QStringLiteral("-journal")));
        QVERIFY(!QFile::exists(cestino(QStringLiteral("dati.arq"))));
        // The other program finishes first. Its rollback still finds its journal, and the old name
        // is read back afterwards.
        sqlite3_exec(altro, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(altro);
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Storico"));
        nessunErrore(ui);
    }

    // ---- Recupera puts only a back-up in place ----

    void recuperaRifiutaCioCheNonEUnBackUp_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("motivo");
        // Four kinds of wrong file: no database at all, nothing, a data file cut short, and a
        // sound database with other tables.
        QTest::newRow("text file") << "testo" << "non è un file di dati di Lorvane";
        QTest::newRow("empty file") << "vuoto" << "Il file è vuoto";
        QTest::newRow("half of a data file") << "troncato" << "";
        QTest::newRow("another database") << "altro" << "non contiene le tabelle";
    }

    void recuperaRifiutaCioCheNonEUnBackUp()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, motivo);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Attuale"));
        const QString scelto = fuori(QStringLiteral("dati.arq"));
        if (tipo == QLatin1String("testo")) {
            scrivi(scelto, "appunti della trascrizione");
        } else if (tipo == QLatin1String("vuoto")) {
            scrivi(scelto, QByteArray());
        } else if (tipo == QLatin1String("troncato")) {
            fileDati(scelto, QStringLiteral("Copia"));
            const QByteArray tutto = adofixture::Contenuto(scelto);
            // Keeps the first half of the bytes. The beginning is still that of a data file, so
            // looking at the header alone would accept it.
            scrivi(scelto, tutto.left(tutto.size() / 2));
        } else {
            // This one opens without a password and is intact, so it can be refused only for the
            // tables it does not have.
            adofixture::CreaDatabase(scelto, QString(), QStringLiteral("CREATE TABLE Appunti (x TEXT);"));
        }
        const QByteArray prima = sha256(dati);
        ScriptedUi ui;
        // The overwrite question comes before the chosen file is examined, so a Yes is needed to
        // reach the check.
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        ui.expectMessage(forms::vbOK, QStringLiteral("Recupero non riuscito"));
        QCOMPARE(RecuperaArchivio(scelto), FineVoce::Conclusa);
        const QString ultimo = ui.messages().last();
        QVERIFY2(ultimo.startsWith(lines({"Recupero non riuscito del file", scelto})), qPrintable(ultimo));
        QVERIFY2(ultimo.contains(motivo), qPrintable(ultimo));
        // The heading names the chosen file once; the reason after it must not repeat the path.
        QCOMPARE(ultimo.count(scelto), 1);
        QCOMPARE(sha256(dati), prima);
        // The refusal comes before the current file is moved, so "Cestino" is missing or empty.
        QVERIFY(!QDir(CartellaCestino()).exists() || QDir(CartellaCestino()).isEmpty());
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    void nomiDelProgrammaRifiutati_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::addColumn<QString>("nome");
        QTest::newRow("Recupera of lorvane.mod") << "recupera" << "lorvane.mod";
        // The letter case differs from the file on disk, "lorvane.ini", yet the name is refused:
        // on a file system that respects case a plain look at the disk would not find it.
        QTest::newRow("Recupera of LORVANE.INI") << "recupera" << "LORVANE.INI";
        QTest::newRow("Nuovo on lorvane.mod") << "nuovo" << "lorvane.mod";
        QTest::newRow("Nuovo on the manual") << "nuovo" << "Lorvane.chm";
    }

    void nomiDelProgrammaRifiutati()
    {
        QFETCH(QString, voce);
        QFETCH(QString, nome);
        // Makes the program's files exist, so that replacing one would change the list of hashes
        // taken below.
        scrivi(qui(QStringLiteral("lorvane.ini")), "[Generale]\n");
        scrivi(qui(QStringLiteral("Lorvane.chm")), "manuale");
        // A sound data file that merely bears a program file's name, so the refusal can rest on
        // nothing but the name.
        const QString altroProgetto = fileDati(fuori(nome), QStringLiteral("Altro progetto"));
        const QStringList prima = impronte(cartella->path());
        // A name set by hand, to show that a refused "Nuovo" does not change the path of the open
        // file.
        PercorsoArchivio = QStringLiteral("aperto.arq");
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, QStringLiteral("è un file del programma Lorvane"));
        if (voce == QLatin1String("recupera"))
            RecuperaArchivio(altroProgetto);
        else
            NuovoArchivio(qui(nome));
        QCOMPARE(impronte(cartella->path()), prima);
        QCOMPARE(PercorsoArchivio, QStringLiteral("aperto.arq"));
        nessunErrore(ui);
    }

    // ---- Media, permissions, leftovers ----

    void backUpDaSupportoDiSolaLettura()
    {
        Montaggio chiavetta("size=4m");
        if (!chiavetta.ok)
            QSKIP("no file system of its own can be mounted here");
        // Written while the disk still accepts it; the next step makes the disk read-only.
        const QString dati = fileDati(chiavetta.path(QStringLiteral("dati.arq")), QStringLiteral("Su chiavetta"));
        QVERIFY(chiavetta.solaLettura());
        ScriptedUi ui;
        ui.expectFolder(altrove->path());
        ui.expectMessage(forms::vbOK);
        // Nothing can be created beside the source now, neither a journal nor a temporary file, so
        // the back-up has to manage with reading alone.
        QCOMPARE(BackUpArchivio(dati), FineVoce::Conclusa);
        QCOMPARE(ui.messages().last(), QStringLiteral("Back-up riuscito"));
        QCOMPARE(archivio(fuori(QStringLiteral("dati.arq")), QString()), QStringLiteral("Su chiavetta"));
        nessunErrore(ui);
    }

    void motiviInItaliano_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("full disk") << "pieno" << "Il disco è pieno.";
        QTest::newRow("read-only destination") << "solaLettura" << "il disco è di sola lettura";
    }

    void motiviInItaliano()
    {
        QFETCH(QString, caso);
        QFETCH(QString, motivo);
        // 96 KB hold much less than the data file built below, whose names alone take over 300 KB,
        // so the copy runs out of space partway.
        Montaggio disco("size=96k");
        if (!disco.ok)
            QSKIP("no file system of its own can be mounted here");
        // The disk is empty when it becomes read-only, so in that case the copy cannot even be
        // started.
        if (caso == QLatin1String("solaLettura"))
            QVERIFY(disco.solaLettura());
        const QString dati = fileConGiornale(qui(QStringLiteral("grande.arq")));
        ScriptedUi ui;
        ui.expectFolder(disco.dir.path());
        ui.expectMessage(forms::vbOK, QStringLiteral("Back-up non riuscito del file"));
        QCOMPARE(BackUpArchivio(dati), FineVoce::Conclusa);
        const QString ultimo = ui.messages().last();
        QVERIFY2(ultimo.contains(motivo), qPrintable(ultimo));
        // SQLite words its errors in English, for example "database or disk is full". Neither word
        // may reach the user; the Italian "disco" does not contain "disk".
        QVERIFY2(!ultimo.contains(QStringLiteral("disk")) && !ultimo.contains(QStringLiteral("database")),
                 qPrintable(ultimo));
        // What was written before the failure has to be removed, hidden files included.
        QVERIFY(QDir(disco.dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        nessunErrore(ui);
    }

    void permessiConservati_data()
    {
        QTest::addColumn<int>("permessi");
        QTest::newRow("owner only") << 0600;
        QTest::newRow("owner and group") << 0640;
    }

    void permessiConservati()
    {
        QFETCH(int, permessi);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Riservato"));
        // Narrows the rights of the data file. A new file gets its rights from the process
        // defaults, so the operations have to carry these over on purpose.
        QVERIFY(::chmod(QFile::encodeName(dati).constData(), mode_t(permessi)) == 0);
        ScriptedUi ui;
        ui.expectFolder(altrove->path());
        ui.expectMessage(forms::vbOK, QStringLiteral("Back-up riuscito"));
        BackUpArchivio(dati);
        // The back-up has no password, which makes the rights of the file matter all the more.
        QCOMPARE(int(modo(fuori(QStringLiteral("dati.arq")))), permessi);
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK, QStringLiteral("Compressione/riparazione riuscita"));
        CompattaArchivio(dati);
        // The compacted file is a new one under the old name, and it must not be open to more
        // users than the original.
        QCOMPARE(int(modo(dati)), permessi);
        nessunErrore(ui);
    }

    // What an interrupted operation left: its temporary files go with the
    // next operation there, those of a running process stay; the file it
    // left in "Cestino" is found there by the next opening.
    void avanziDiUnOperazioneInterrotta()
    {
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Storico"));
        // A child that ends at once gives the number of a process that no longer runs. Waiting for
        // it matters, because a child not waited for would still be listed as existing.
        const pid_t morto = ::fork();
        if (morto == 0)
            ::_exit(0);
        ::waitpid(morto, nullptr, 0);
        const QString vivo = shellfile::TemporaryPath(fuori(QStringLiteral("dati.arq")));
        QString avanzo = shellfile::TemporaryPath(fuori(QStringLiteral("dati.arq")));
        // The temporary name contains the number of the process that made it, between two hyphens.
        // Putting the dead child's number in turns the name into one left by an interrupted run,
        // while the other keeps the number of this running test.
        avanzo.replace(QStringLiteral("-%1-").arg(::getpid()), QStringLiteral("-%1-").arg(morto));
        QVERIFY(avanzo != vivo);
        scrivi(vivo, "al lavoro");
        scrivi(avanzo, "rimasto");
        scrivi(avanzo + QStringLiteral("-journal"), "rimasto");
        // A hidden file of the user with the same ending but without that pattern: the cleaning
        // must not take it.
        scrivi(fuori(QStringLiteral(".appunti.tmp")), "dell'utente");

        ScriptedUi ui;
        ui.expectFolder(altrove->path());
        ui.expectMessage(forms::vbOK, QStringLiteral("Back-up riuscito"));
        BackUpArchivio(dati);
        // The leftover and its journal go together; the file of a live process and the user's own
        // stay.
        QVERIFY(!QFile::exists(avanzo));
        QVERIFY(!QFile::exists(avanzo + QStringLiteral("-journal")));
        QVERIFY(QFile::exists(vivo));
        QVERIFY(QFile::exists(fuori(QStringLiteral(".appunti.tmp"))));

        // A compaction killed after the move: the file is only in "Cestino".
        QVERIFY(QDir().mkpath(CartellaCestino()));
        // Puts the file where a compaction stopped halfway would leave it.
        QVERIFY(QFile::rename(dati, cestino(QStringLiteral("dati.arq"))));
        try {
            ApriDatabase(dati);
            QFAIL("opened a missing file");
        } catch (const platform::Error& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Il file non esiste.")), qPrintable(e.message()));
            // The error gives the full path in "Cestino", so the user learns where the file is as
            // well as that it is missing.
            QVERIFY2(e.message().contains(cestino(QStringLiteral("dati.arq"))), qPrintable(e.message()));
        }
        nessunErrore(ui);
    }

    // ---- A copy is repaired, or nothing is replaced ----

    void indiceRicostruito_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::newRow("Compatta e ripristina") << "compatta";
        QTest::newRow("Back up") << "backup";
        QTest::newRow("Recupera") << "recupera";
    }

    // The export carries a damaged index over: the copy put in place has
    // its indexes rebuilt and passes the check.
    void indiceRicostruito()
    {
        QFETCH(QString, voce);
        const bool recupero = voce == QLatin1String("recupera");
        const QString dati = recupero ? fuori(QStringLiteral("dati.arq")) : qui(QStringLiteral("dati.arq"));
        indiceSenzaUnaRiga(dati, QStringLiteral("Storico"));
        QVERIFY(controllo(dati, PasswordDatabase()) != QLatin1String("ok"));
        // Shows that the damage is real before it is repaired: the index finds two of the three
        // registers.
        QCOMPARE(registriPerIndice(dati, PasswordDatabase()), 2);
        ScriptedUi ui;
        // The result is the same file with its password for a compaction. The back-up branch
        // changes both, since its copy lies elsewhere and has no password; the restore changes
        // only the place.
        QString risultato = dati, password = PasswordDatabase();
        if (voce == QLatin1String("compatta")) {
            ui.expectMessage(forms::vbRetry);
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
            ui.expectMessage(forms::vbOK, QStringLiteral("Compressione/riparazione riuscita"));
            CompattaArchivio(dati);
        } else if (voce == QLatin1String("backup")) {
            ui.expectFolder(altrove->path());
            ui.expectMessage(forms::vbOK, QStringLiteral("Back-up riuscito"));
            BackUpArchivio(dati);
            risultato = fuori(QStringLiteral("dati.arq"));
            password.clear();
        } else {
            ui.expectMessage(forms::vbOK, QStringLiteral("Recupero riuscito"));
            RecuperaArchivio(dati);
            risultato = qui(QStringLiteral("dati.arq"));
        }
        QCOMPARE(controllo(risultato, password), QStringLiteral("ok"));
        // All three registers are found through the index, so it was built again from the table
        // and not just copied.
        QCOMPARE(registriPerIndice(risultato, password), 3);
        nessunErrore(ui);
    }

    // A copy that still fails is removed and every file stays as it was.
    void dannoIrreparabile()
    {
        QFETCH(QString, voce);
        QFETCH(bool, doppione);
        const bool recupero = voce == QLatin1String("recupera");
        const QString dati = recupero ? fuori(QStringLiteral("dati.arq")) : qui(QStringLiteral("dati.arq"));
        // Two kinds of damage that fail at different points: the duplicate stops the rebuilding of
        // the unique index, while the missing code passes it and is found by the final check.
        if (doppione)
            doppioneNonIndicizzato(dati, QStringLiteral("Storico"));
        else
            codiceNullo(dati, QStringLiteral("Storico"));
        // What may be replaced: the old back-up, the file of the program folder.
        const QString altro = recupero ? qui(QStringLiteral("dati.arq")) : fuori(QStringLiteral("dati.arq"));
        // A compaction replaces no file but its own, so there is no second one to prepare.
        if (voce != QLatin1String("compatta"))
            fileDati(altro, QStringLiteral("Precedente"));
        // Hashes of both folders taken together. "Cestino" is a subfolder and is not among them,
        // so it is checked by itself below.
        const QStringList prima = impronte(cartella->path()) + impronte(altrove->path());
        ScriptedUi ui;
        QString titolo;
        if (voce == QLatin1String("compatta")) {
            ui.expectMessage(forms::vbRetry);
            // The compaction has moved the original by the time the damage is found, so the
            // message about the new name still comes and the file has to be put back.
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
            ui.expectMessage(forms::vbOK);
            CompattaArchivio(dati);
            titolo = QStringLiteral("Compressione/riparazione non riuscita del file");
        } else if (voce == QLatin1String("backup")) {
            ui.expectFolder(altrove->path());
            ui.expectMessage(forms::vbYes, Sovrascrivere);
            ui.expectMessage(forms::vbOK);
            BackUpArchivio(dati);
            titolo = QStringLiteral("Back-up non riuscito del file");
        } else {
            ui.expectMessage(forms::vbYes, Sovrascrivere);
            ui.expectMessage(forms::vbOK);
            RecuperaArchivio(dati);
            titolo = QStringLiteral("Recupero non riuscito del file");
        }
        const QString ultimo = ui.messages().last();
        QVERIFY2(ultimo.startsWith(lines({titolo, dati})), qPrintable(ultimo));
        QVERIFY2(ultimo.contains(QStringLiteral("Il file è danneggiato oltre ciò che la compattazione può riparare: "
                                                "è stato lasciato com'era.")),
                 qPrintable(ultimo));
        QVERIFY2(!ultimo.contains(QStringLiteral(".tmp")), qPrintable(ultimo));
        // The same names with the same hashes: the damaged file is untouched, and so is the good
        // one it would have replaced.
        QCOMPARE(impronte(cartella->path()) + impronte(altrove->path()), prima);
        QVERIFY(!QDir(CartellaCestino()).exists() || QDir(CartellaCestino()).isEmpty());
        QVERIFY(temporanei(cartella->path()).isEmpty());
        QVERIFY(temporanei(altrove->path()).isEmpty());
        nessunErrore(ui);
    }

    void dannoIrreparabile_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::addColumn<bool>("doppione"); // else a code that is Null
        // Three items with two kinds of damage each make six rows. addRow() formats the row's
        // name, which lets the loop build it.
        for (const char* voce : {"compatta", "backup", "recupera"}) {
            QTest::addRow("%s, a duplicate the unique index missed", voce) << voce << true;
            QTest::addRow("%s, a Null code", voce) << voce << false;
        }
    }

    // A name as long as the file system takes goes through every item: the
    // temporary names beside it are of their own length.
    void nomeLungo()
    {
        // 196 letters and ".arq" make 200 characters. That leaves 55 of the 255 bytes common file
        // systems allow for a name, room for "-journal" but not for a second copy of the name.
        const QString nome = QString(196, QLatin1Char('n')) + QStringLiteral(".arq");
        const QString dati = qui(nome);
        ScriptedUi ui;
        QCOMPARE(NuovoArchivio(dati), FineVoce::ApriArchivio);
        adofixture::Esegui(dati, PasswordDatabase(), QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES ('A1', 'Lungo')"));
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK, QStringLiteral("Compressione/riparazione riuscita"));
        CompattaArchivio(dati);
        // The three items run one after the other on the same file, and each works on what the one
        // before it left.
        ui.expectFolder(altrove->path());
        ui.expectMessage(forms::vbOK, QStringLiteral("Back-up riuscito"));
        BackUpArchivio(dati);
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        // "Cestino" already holds a file of this name from the compaction, so the replaced file
        // has to find another free name there, made from one that is already long.
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK, QStringLiteral("Recupero riuscito"));
        RecuperaArchivio(fuori(nome));
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Lungo"));
        nessunErrore(ui);
    }

    // A failed "Recupera" names the chosen back-up and the program folder's
    // file, never the hidden temporary files.
    void recuperaNonNominaITemporanei()
    {
        // Too small for the file to be restored, whose names alone take over 300 KB.
        Montaggio disco("size=160k");
        if (!disco.ok)
            QSKIP("no file system of its own can be mounted here");
        // The small disk becomes the program folder, where "Recupera" puts its file. cleanup()
        // takes this setting back.
        ImpostaCartellaProgramma(disco.dir.path());
        const QString copia = fileConGiornale(fuori(QStringLiteral("grande.arq")));
        ScriptedUi ui;
        // The new program folder is empty, so no overwrite question comes before the failure.
        ui.expectMessage(forms::vbOK, QStringLiteral("Recupero non riuscito del file"));
        RecuperaArchivio(copia);
        const QString ultimo = ui.messages().last();
        QVERIFY2(ultimo.contains(QStringLiteral("Il disco è pieno.")), qPrintable(ultimo));
        QVERIFY2(!ultimo.contains(QStringLiteral(".tmp")) && !ultimo.contains(QStringLiteral("lorvane-")),
                 qPrintable(ultimo));
        // The partial file must be gone too, or it would go on filling the disk.
        QVERIFY(QDir(disco.dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        nessunErrore(ui);
    }

    // A back-up over an old copy with a journal, stopped just before the new
    // copy takes the name: the old copy is whole there, without its journal.
    void backUpInterrottoSuCopiaConGiornale()
    {
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("nuova copia"));
        // The old copy has unfinished changes and a journal of its own, and the back-up has to
        // settle them before it replaces the file.
        const QString copia = fileConGiornale(fuori(QStringLiteral("dati.arq")));
        ScriptedUi ui;
        ui.expectFolder(altrove->path());
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        // The back-up runs in a child process so that it can be stopped at an exact point without
        // ending the test. The child inherits the queued answers.
        const pid_t figlio = ::fork();
        if (figlio == 0) {
            // The observer is told of the renames and ends the process at the one whose target is
            // the copy. Ending with 0 there and with 1 after a completed back-up tells the parent
            // whether the point was reached.
            shellfile::SetRenameObserver([&copia](const QString&, const QString& a) {
                if (a == copia)
                    ::_exit(0); // killed as the new copy is renamed in
            });
            BackUpArchivio(dati);
            ::_exit(1);
        }
        int stato = 0;
        ::waitpid(figlio, &stato, 0);
        QVERIFY(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
        // The old copy must stand by itself at this moment: its changes were undone and its
        // journal removed before the rename, not after it.
        soloConfermato(copia);
        QCOMPARE(temporanei(altrove->path()).size(), 1); // the new copy, complete
        // The answers were used up in the child. Those of this process are still queued and are
        // dropped, as nothing here will ask for them.
        ui.clear();
    }

    void apriDiceDoveStaIlFile_data()
    {
        QTest::addColumn<bool>("alSuoPosto");
        QTest::addColumn<bool>("nelCestino");
        QTest::newRow("only in Cestino") << false << true;
        QTest::newRow("in its place") << true << true;
        QTest::newRow("nowhere") << false << false;
    }

    // The last data file, moved into "Cestino" by an interrupted
    // maintenance, is told before the dialog, which shows only existing files.
    void apriDiceDoveStaIlFile()
    {
        QFETCH(bool, alSuoPosto);
        QFETCH(bool, nelCestino);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Storico"));
        if (nelCestino) {
            QVERIFY(QDir().mkpath(CartellaCestino()));
            // Copied and not moved, so that one row can have the file in both places; the next
            // step removes the original when the row asks for it.
            QVERIFY(QFile::copy(dati, cestino(QStringLiteral("dati.arq"))));
        }
        if (!alSuoPosto)
            QVERIFY(QFile::remove(dati));
        MDIVesk frame;
        frame.MDIForm_Load();
        // Set after the frame has loaded, as the path of the file opened last.
        PercorsoArchivio = dati;
        ScriptedUi ui;
        // The message comes when the file is missing from its place and "Cestino" has one of that
        // name. If the file is in its place, or in neither, there is nothing to tell.
        if (!alSuoPosto && nelCestino)
            ui.expectMessage(forms::vbOK);
        // The dialog follows in all three rows, and cancelling it ends the item without opening a
        // file.
        ui.expectFile(QString());
        frame.SubFileItem_Click(1);
        QCOMPARE(ui.fileDialogs().size(), 1);
        if (!alSuoPosto && nelCestino)
            QCOMPARE(ui.messages(),
                     QStringList{lines({"Il file di dati aperto per ultimo", dati, "non esiste più.",
                                        "Nella cartella 'Cestino' si trova un file con questo nome,",
                                        "messo lì da un'operazione di manutenzione:", cestino(QStringLiteral("dati.arq"))})});
        else
            QVERIFY(ui.messages().isEmpty());
        nessunErrore(ui);
    }

    // A failed File "Apri" or "Nuovo" leaves the name of the file really open.
    void percorsoDopoUnaperturaFallita_data()
    {
        QTest::addColumn<int>("voce");
        QTest::newRow("Apri") << 1;
        QTest::newRow("Nuovo") << 2;
    }

    void percorsoDopoUnaperturaFallita()
    {
        QFETCH(int, voce);
        const QString estraneo = fuori(QStringLiteral("estraneo.arq"));
        // A real database with another password, so it is there to be chosen but cannot be opened
        // as a data file.
        adofixture::CreaDatabase(estraneo, QStringLiteral("AltraPassword"), QStringLiteral("CREATE TABLE x (y);"));
        // "Nuovo" copies a template that is not a data file.
        if (voce == 2)
            QVERIFY(QFile::remove(qui(QStringLiteral("lorvane.mod"))) && QFile::copy(estraneo, qui(QStringLiteral("lorvane.mod"))));
        MDIVesk frame;
        frame.MDIForm_Load();
        // A path that no step of the test produces, so finding it again shows that the earlier
        // value was put back.
        PercorsoArchivio = QStringLiteral("/archivi/aperto.arq");
        ScriptedUi ui;
        // "Apri" picks the foreign file itself. "Nuovo" gets a free name, and the copy it makes of
        // the false template fails to open.
        ui.expectFile(voce == 1 ? estraneo : fuori(QStringLiteral("nuovo.arq")));
        bool rifiutato = false;
        // The error leaves the menu handler as an exception, and the path has to be restored on
        // that way out as well.
        try {
            frame.SubFileItem_Click(short(voce));
        } catch (const platform::Error&) {
            rifiutato = true;
        }
        QVERIFY(rifiutato);
        QCOMPARE(PercorsoArchivio, QStringLiteral("/archivi/aperto.arq"));
        nessunErrore(ui);
    }
};

// The frame and the dialogs are widgets, so the application object that QTEST_MAIN creates is
// needed here too. The slots run in the order of their declaration, with init() and cleanup()
// around each.
QTEST_MAIN(TestManutenzione)
#include "test_manutenzione.moc"
