// Attached files: the export into the folder "File" and the streamed copy
// into and out of the data file, with its size limit.
#include "core/allegati.h"
#include "core/codici.h"
#include "core/modLorvane.h"
#include "platform/blob.h"
#include "support/ScriptedUi.h"
#include "support/fixture.h"

#include <sqlcipher/sqlite3.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace modLorvane;

// A macro and not a function, because QVERIFY2 returns from the function it stands in: this way a
// failure ends the test itself and is reported at the caller's line.
#define VERIFICA_UI(ui) QVERIFY2((ui).failures().isEmpty(), qPrintable((ui).failures().join('\n')))

namespace {

// A file that cannot be opened gives "(manca)" and not an empty array, so a missing file never
// passes for an empty one, as the checks on empty attachments need.
QByteArray leggi(const QString& percorso)
{
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(manca)");
}

// A failed check returns from this helper only; the calling test is marked as failed but carries
// on. The file closes on return, so the data can be read straight after.
void scrivi(const QString& percorso, const QByteArray& dati)
{
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(dati), dati.size());
}

// Gives n bytes that look random but are the same for the same n and seed, so a test can call it
// again to get the expected content. n must fit in an int.
QByteArray dati(qint64 n, int seme = 1)
{
    QByteArray b(int(n), Qt::Uninitialized);
    // Unsigned arithmetic wraps at 2^32 by definition, and the generator relies on that.
    quint32 x = quint32(seme) * 2654435761u;
    for (int i = 0; i < b.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very short
        // cycles.
        b[i] = char(x >> 24);
    }
    return b;
}

} // namespace

// Follows attached files into the data file through AllegaFile and out again through ApriAllegato,
// including the refusals and errors on the way. init gives each test, and each data row, a new
// data file and an empty program folder, so codes such as B1 and the absence of the folder "File"
// can be counted on. ScriptedUi answers the questions and records what would be opened. Tests that
// expect an error also check that no row and no open transaction remain.
class TestAllegati : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        file_ = std::make_unique<FileDiProva>();
        QVERIFY2(file_->valido(), qPrintable(file_->errore()));
        ImpostaCartellaProgramma(programma_.path());
        // programma_ is one folder for all the tests, so its contents are cleared here.
        // removeRecursively deletes the folder itself too, which is why it is made again next.
        QDir(programma_.path()).removeRecursively();
        QDir().mkpath(programma_.path());
    }
    void cleanup()
    {
        ImpostaCartellaProgramma(QString());
        // The old data file is released before the next init. Left to the assignment there, the
        // new one would be built while the old still existed.
        file_.reset();
    }

    void nomeAllegato_data()
    {
        // The column is a QVariant so that a row can pass a Null name as well as a text.
        QTest::addColumn<QVariant>("nome");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("semplice") << QVariant("lettera.pdf") << "lettera.pdf";
        // Both the backslash and the slash count as folder separators, and just the part after the
        // last one is kept.
        QTest::newRow("cartella windows") << QVariant("C:\\Documenti\\atto.doc") << "atto.doc";
        QTest::newRow("cartella") << QVariant("../../etc/passwd") << "passwd";
        // From here on the rows hold names that name no file, and the attachment's code takes
        // their place.
        QTest::newRow("vuoto") << QVariant("") << "B7";
        QTest::newRow("null") << QVariant() << "B7";
        QTest::newRow("spazi") << QVariant("   ") << "B7";
        QTest::newRow("punto") << QVariant(".") << "B7";
        QTest::newRow("due punti") << QVariant("..") << "B7";
        // The folder is cut off first and the rest judged afterwards: "a/.." leaves "..", and "x/"
        // in the next row leaves nothing. Judging the whole name would let both through.
        QTest::newRow("risale") << QVariant("a/..") << "B7";
        QTest::newRow("solo cartella") << QVariant("x/") << "B7";
    }
    void nomeAllegato()
    {
        QFETCH(QVariant, nome);
        QFETCH(QString, atteso);
        QCOMPARE(NomeAllegato(nome, "B7"), atteso);
    }

    // First export: the folder is made, the file written and opened with no
    // question; later ones ask; Yes rewrites, No opens what is there.
    void esportazione()
    {
        const QString b = file_->aggiungi("Binari", {{"IdProprietario", "A1"}, {"Tipo", 14}, {"Nome", "atto.txt"},
                                                     {"Campolungo", QByteArray("originale")}});
        const QString cartella = QDir(programma_.path()).filePath("File");
        const QString destinazione = cartella + "/atto.txt";
        // Makes sure that the export below is what creates the folder.
        QVERIFY(!QDir(cartella).exists());
        ScriptedUi ui;
        QVERIFY(ApriAllegato(b));
        QVERIFY(ui.messages().isEmpty());
        QCOMPARE(leggi(destinazione), QByteArray("originale"));
        // Changing the exported file makes the two answers distinguishable: after No this text
        // must still be there, after Yes the stored content must be back.
        scrivi(destinazione, "cambiato dall'utente");

        ui.expectMessage(forms::vbNo);
        QVERIFY(ApriAllegato(b));
        QCOMPARE(leggi(destinazione), QByteArray("cambiato dall'utente"));
        ui.expectMessage(forms::vbYes);
        QVERIFY(ApriAllegato(b));
        QCOMPARE(leggi(destinazione), QByteArray("originale"));
        VERIFICA_UI(ui);
        // Three openings but two questions, since the first found no file in the way.
        QCOMPARE(ui.shown().size(), 2);
        QCOMPARE(ui.shown().first().text,
                 forms::Lines({"Il file atto.txt", "è già presente nella cartella " + cartella + "/",
                               "Si per sovrascriverlo No per aprire il file esistente"}));
        QCOMPARE(ui.shown().first().style, int(forms::vbYesNo));
        // The file is handed to the desktop three times, once per call, whichever answer was
        // given.
        QCOMPARE(ui.shellTargets(), QStringList(3, destinazione));
        // Nothing but the file is left in the folder.
        QCOMPARE(QDir(cartella).entryList(QDir::Files | QDir::Hidden), QStringList{"atto.txt"});
        // A code without a row gives false.
        QVERIFY(!ApriAllegato("B99"));
    }

    // Two attachments of the same name share one file; a name that names no
    // file takes the code; a Null content gives an empty file.
    void nomiCondivisiECodici()
    {
        const QString b1 = file_->aggiungi("Binari", {{"IdProprietario", "A1"}, {"Tipo", 14}, {"Nome", "foto.jpg"}, {"Campolungo", QByteArray("uno")}});
        const QString b2 = file_->aggiungi("Binari", {{"IdProprietario", "A2"}, {"Tipo", 14}, {"Nome", "foto.jpg"}, {"Campolungo", QByteArray("due")}});
        // Campolungo is left out, so this row has a Null content as well as an unusable name.
        const QString b3 = file_->aggiungi("Binari", {{"IdProprietario", "A2"}, {"Tipo", 14}, {"Nome", ".."}});
        ScriptedUi ui;
        // One question is expected for three exports: b1 finds an empty folder, b2 meets the file
        // of b1, and b3 goes under its own code.
        ui.expectMessage(forms::vbYes, "foto.jpg");
        ApriAllegato(b1);
        ApriAllegato(b2);
        ApriAllegato(b3);
        VERIFICA_UI(ui);
        const QString cartella = QDir(programma_.path()).filePath("File");
        QCOMPARE(leggi(cartella + "/foto.jpg"), QByteArray("due"));
        // leggi would return "(manca)" if no file had been made, so this proves that an empty one
        // exists.
        QCOMPARE(leggi(cartella + "/" + b3), QByteArray());
        // Nothing may land beside the folder "File", which is where a name of ".." would point.
        QCOMPARE(QDir(programma_.path()).entryList(QDir::Files), QStringList{});
    }

    // A file is streamed into a new attachment and back out unchanged, in
    // one unit with its row; an empty file too.
    void flusso_data()
    {
        QTest::addColumn<qint64>("dimensione");
        QTest::newRow("vuoto") << qint64(0);
        QTest::newRow("un byte") << qint64(1);
        // The exact multiple and the one with a remainder below exercise the end of the copy loop:
        // a last block that is full, and one that is only partly filled.
        QTest::newRow("un blocco esatto") << qint64(blob::ChunkSize);
        QTest::newRow("tre blocchi e qualcosa") << qint64(3 * blob::ChunkSize + 12345);
    }
    void flusso()
    {
        QFETCH(qint64, dimensione);
        QTemporaryDir altrove;
        const QString percorso = altrove.filePath("scansione.tif");
        // The size doubles as the seed, so the rows do not share the same leading bytes.
        const QByteArray contenuto = dati(dimensione, int(dimensione));
        scrivi(percorso, contenuto);
        // The existing B4 makes the next code B5: numbering continues from the highest code, not
        // from the number of rows.
        file_->aggiungi("Binari", {{"Codice", "B4"}, {"IdProprietario", "A1"}, {"Tipo", 12}});
        ScriptedUi ui;
        QCOMPARE(AllegaFile(percorso, "A3", 14), QStringLiteral("B5"));
        // In SQL, joining with a Null gives Null. For the empty file this therefore also proves
        // that the content was stored with length 0 and not left Null.
        QCOMPARE(file_->valore("SELECT IdProprietario || '|' || Tipo || '|' || Nome || '|' || length(Campolungo) "
                               "FROM Binari WHERE Codice = 'B5'").toString(),
                 QStringLiteral("A3|14|scansione.tif|%1").arg(dimensione));
        QCOMPARE(file_->valore("SELECT Campolungo FROM Binari WHERE Codice = 'B5'").toByteArray(), contenuto);
        QVERIFY(ApriAllegato("B5"));
        QCOMPARE(leggi(QDir(programma_.path()).filePath("File/scansione.tif")), contenuto);
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
    }

    // A file larger than the data file can hold is refused before anything
    // is written; one that fits is taken.
    void troppoGrande()
    {
        sqlite3* db = file_->connessione().handle();
        // Lowers SQLite's size limit for this connection only, so a refusal can be provoked with a
        // file of about 100 KB.
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 100000);
        const qint64 massimo = DimensioneMassimaAllegato();
        // The limit applies to the whole row as well as to the single value, so the largest
        // attachment must stay somewhat below 100000 to leave room for the other columns.
        QVERIFY(massimo > 90000 && massimo < 100000);
        QTemporaryDir altrove;
        const QString grande = altrove.filePath("grande.bin");
        const QString giusto = altrove.filePath("giusto.bin");
        // The two files differ by one byte, which pins the limit exactly: massimo + 1 is refused
        // and massimo is accepted.
        scrivi(grande, dati(massimo + 1));
        scrivi(giusto, dati(massimo));
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK);
        // A file that is too large is reported in a message and gives an empty code; it does not
        // raise, unlike the errors of the engine.
        QVERIFY(AllegaFile(grande, "A1", 14).isEmpty());
        QCOMPARE(ui.messages(), QStringList{MessaggioFileTroppoGrande(grande, massimo + 1, massimo)});
        QCOMPARE(ui.shown().first().style, int(forms::vbOKOnly));
        QVERIFY(ui.messages().first().startsWith("Impossibile allegare il file\r\n" + grande + "\r\nperché è troppo grande"));
        QCOMPARE(file_->conta("Binari"), 0L);
        // The refusal used up no number. Asking for the code does not use it up either, since the
        // attachment below still gets B1.
        QCOMPARE(NuovoCodice("Binari"), QStringLiteral("B1"));
        QCOMPARE(AllegaFile(giusto, "A1", 14), QStringLiteral("B1"));
        QCOMPARE(file_->valore("SELECT length(Campolungo) FROM Binari").toLongLong(), massimo);
        VERIFICA_UI(ui);
    }

    // An error of the engine while the file is attached leaves no row.
    void erroreNessunaRiga()
    {
        QTemporaryDir altrove;
        const QString percorso = altrove.filePath("doc.bin");
        scrivi(percorso, dati(2 * blob::ChunkSize));
        // The trigger fires once the row has been inserted, so the error comes in the middle of
        // the work and the row has to be undone.
        file_->esegui("CREATE TRIGGER blocca AFTER INSERT ON Binari BEGIN SELECT RAISE(ABORT, 'bloccato'); END");
        QVERIFY_THROWS_EXCEPTION(platform::Error, AllegaFile(percorso, "A1", 14));
        // Removed before the second case, so that the error raised there can only come from the
        // missing source file.
        file_->esegui("DROP TRIGGER blocca");
        QCOMPARE(file_->conta("Binari"), 0L);
        // A transaction left open would make later work nest inside it and never reach the file on
        // its own.
        QCOMPARE(file_->connessione().TransactionDepth(), 0);
        QVERIFY_THROWS_EXCEPTION(platform::Error, AllegaFile(altrove.filePath("manca.bin"), "A1", 14));
        QCOMPARE(file_->conta("Binari"), 0L);
    }

    // A source that gives fewer bytes than promised raises, and the unit
    // keeps the row from being written half.
    void sorgenteCorta()
    {
        ado::Connection& c = file_->connessione();
        ado::Transaction unita(c);
        // SQLite cannot lengthen a value while writing it in place, so the row first gets its full
        // 5000 bytes as zeros.
        c.Execute("INSERT INTO Binari (Codice, Campolungo) VALUES ('B1', zeroblob(5000))");
        const auto rowid = blob::RowidOf(c, "Binari", "B1");
        QVERIFY(rowid);
        // The buffer keeps a pointer to this array, so the array is declared first and outlives
        // it. It holds 2000 bytes fewer than the call below promises.
        QByteArray corti = dati(3000);
        QBuffer sorgente(&corti);
        QVERIFY(sorgente.open(QIODevice::ReadOnly));
        QVERIFY_THROWS_EXCEPTION(platform::Error, blob::WriteFrom(c, "Binari", "Campolungo", *rowid, sorgente, 5000));
        // The length stays 5000 even though the source ran out, so it cannot tell a complete
        // content from a partial one; only undoing the unit removes the partial row.
        QCOMPARE(blob::Length(c, "Binari", "Campolungo", *rowid), qint64(5000));
        QVERIFY(!blob::RowidOf(c, "Binari", "B9"));
    }

    // A file is attached while another statement of the connection is still
    // reading (a browser window's grid does that).
    void allegatoConLetturaAperta()
    {
        for (int i = 0; i < 3; ++i)
            file_->aggiungi("Binari", {{"IdProprietario", "A1"}, {"Tipo", 12}});
        ado::Recordset aperto;
        aperto.Open("SELECT Codice FROM Binari", file_->connessione());
        // Being on a row and not at the end shows that the reading is still under way when the
        // file is attached.
        QVERIFY(!aperto.EOF());
        QTemporaryDir altrove;
        const QString percorso = altrove.filePath("doc.bin");
        scrivi(percorso, dati(1000));
        QString codice;
        // The exception is caught so that the test report carries the engine's own message.
        try {
            codice = AllegaFile(percorso, "A1", 14);
        } catch (const platform::Error& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(codice, QStringLiteral("B4"));
        QCOMPARE(file_->valore("SELECT Campolungo FROM Binari WHERE Codice = 'B4'").toByteArray(), dati(1000));
        // The new row is counted at once, although the other reading is still open.
        QCOMPARE(NuovoCodice("Binari"), QStringLiteral("B5"));
    }

    // A data file whose Binari has an index on an expression (the engine
    // then writes no long value in place) refuses the file with a message
    // that names the index, and keeps nothing of it.
    void indiceCheBlocca()
    {
        // The index covers the number in the code, for example 12 for B12. It does not mention
        // Campolungo and still blocks writing that column.
        file_->esegui("CREATE INDEX Binari_Numero ON Binari (CAST(substr(Codice, 2) AS INTEGER))");
        QTemporaryDir altrove;
        const QString percorso = altrove.filePath("doc.bin");
        scrivi(percorso, dati(1000));
        QString messaggio;
        try {
            // If nothing is raised, messaggio stays empty and the checks below fail, so no
            // separate check for the exception is needed.
            AllegaFile(percorso, "A1", 14);
        } catch (const platform::Error& e) {
            messaggio = e.message();
        }
        QVERIFY2(messaggio.startsWith("Impossibile scrivere il contenuto del file\r\nnel file di dati\r\n"
                                      + QDir::toNativeSeparators(file_->percorso())),
                 qPrintable(messaggio));
        QVERIFY2(messaggio.endsWith("perché l'indice Binari_Numero della tabella Binari impedisce di "
                                    "scrivere la colonna Campolungo a blocchi."),
                 qPrintable(messaggio));
        QCOMPARE(file_->conta("Binari"), 0L);
        // The numbering table must be empty as well: the unit covers the code's number along with
        // the row.
        QCOMPARE(file_->conta("NumeriBinari"), 0L);
        QCOMPARE(file_->connessione().TransactionDepth(), 0);
    }

private:
    // Held by pointer so that init can build a new one for each test and cleanup can release it.
    std::unique_ptr<FileDiProva> file_;
    QTemporaryDir programma_;
};

QTEST_MAIN(TestAllegati)
#include "test_allegati.moc"
