// The main frame: start-up, File "Apri" and the close loop.
#include "app/MDIVesk.h"
#include "app/fmChiudi.h"
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"
#include "support/adofixture.h"
#include "support/editori.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace modLorvane;

// The temporary directory lives as long as the test object, so files made by one test are still
// there for the next; the tests therefore use different file names. The program's state
// (Connessioni, IndiceConnessione, PercorsoArchivio) is reached through names outside the class,
// and the tests call MDIForm_Load on a new frame before they check it.
class TestFrame : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Builds a handler that answers the closing dialog by clicking one button: 0 closes, 1 runs
    // the back-up, 2 cancels. The cast is to a reference, so a different form throws std::bad_cast
    // instead of being clicked. A caption mismatch returns from the lambda before the click.
    static ScriptedUi::Driver premi(int indice)
    {
        return [indice](forms::Form& f) {
            auto& c = dynamic_cast<fmChiudi&>(f);
            QCOMPARE(c.Caption(), QStringLiteral("Chiudi Lorvane"));
            c.Command1[static_cast<size_t>(indice)]->click();
        };
    }

private slots:
    void initTestCase()
    {
        // Runs once before the tests, so the settings and the program folder are in place when the
        // first frame loads.
        CaricaImpostazioni(QStringLiteral(LORVANE_BIN_DIR));
        ImpostaCartellaProgramma(dir.path());
    }

    void startUpOpensNothing()
    {
        MDIVesk frame;
        frame.MDIForm_Load();
        QCOMPARE(frame.windowTitle(), QStringLiteral("Lorvane"));
        // Start-up already leaves one window entry and one connection entry, at index 0 and
        // closed; opening a file later fills that same entry.
        QCOMPARE(Finestre.size(), size_t(1));
        QCOMPARE(Connessioni.size(), size_t(1));
        QCOMPARE(Connessioni[0]->State(), int(ado::adStateClosed));
        QCOMPARE(IndiceConnessione, 0);
        QCOMPARE(Lingua, QStringLiteral("L1"));
        QCOMPARE(frame.FileItem->title(), QStringLiteral("&File"));
        QCOMPARE(frame.AiutoItem->title(), QStringLiteral("&Aiuto"));
        QStringList voci;
        // The menu items are used from index 1, so SubFileItem[1] is "Apri", the item the other
        // tests trigger.
        for (int i = 1; i <= 5; ++i)
            voci << frame.SubFileItem[static_cast<size_t>(i)]->text();
        QCOMPARE(voci, (QStringList{"Apri", "Nuovo", "Compatta e ripristina", "Back up", "Recupera"}));
        for (int i = 1; i <= 7; ++i)
            QVERIFY(!frame.ListImages(i).pixmap(32, 32).isNull());
        QCOMPARE(FinestraPrincipale(), &frame);
    }

    void openChoosesTheFile()
    {
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        const QString p = dir.filePath("registri.arq");
        // QFile::copy refuses to overwrite, so the target name must not exist yet.
        QVERIFY(QFile::copy(QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod"), p));
        // The answers are queued before the trigger because the menu action runs synchronously: by
        // the time trigger() returns, both dialogs have come and gone.
        ui.expectFile(p);
        ui.expectModal(QStringLiteral("fmLogin"), [](forms::Form& f) { f.close(); });
        frame.SubFileItem[1]->trigger();
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(frame.Area()->subWindowList().size(), 1); // the "Archivi" window
        QCOMPARE(ui.fileDialogs().size(), 1);
        const forms::CommonDialog& d = ui.fileDialogs()[0].settings;
        QVERIFY(!ui.fileDialogs()[0].save);
        QCOMPARE(d.DialogTitle, QStringLiteral("Apri un file"));
        QCOMPARE(d.Flags, 21508);
        QCOMPARE(d.Filter, QStringLiteral("File Lorvane (*.arq)|*.arq"));
        QCOMPARE(d.FilterIndex, 1);
        QCOMPARE(d.DefaultExt, QStringLiteral("arq"));
        // The dialog starts in the folder that initTestCase set as the program folder.
        QCOMPARE(d.InitDir, dir.path());
        QVERIFY(!d.CancelError);
        QVERIFY(ui.doEventsCount() >= 1);
        QCOMPARE(PercorsoArchivio, p);
        // The login form was closed without any entry, yet the connection stays open.
        QCOMPARE(Connessioni[0]->State(), int(ado::adStateOpen));
        QVERIFY(frame.CommonDialog1.FileName.isEmpty()); // normal end
    }

    void cancelledOrMissingChoiceOpensNothing()
    {
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        // A null string plays the user cancelling the file dialog.
        ui.expectFile(QString());
        frame.SubFileItem[1]->trigger();
        // The dialog shows only existing files: this one goes as it closes.
        const QString mancante = dir.filePath("mancante.arq");
        QVERIFY(QFile::copy(QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod"), mancante));
        // A zero-delay timer fires only when events are next processed, so the file still exists
        // when "Apri" is triggered and is gone once the choice comes back. The path is captured by
        // value because the lambda runs later.
        QTimer::singleShot(0, [mancante] { QFile::remove(mancante); });
        ui.expectFile(mancante);
        frame.SubFileItem[1]->trigger();
        QVERIFY(PercorsoArchivio.isEmpty());
        QCOMPARE(Connessioni[0]->State(), int(ado::adStateClosed));
        QCOMPARE(frame.CommonDialog1.FileName, mancante); // an early stop keeps the name
        // Proves that the timer really fired; otherwise the test would not have covered a vanished
        // file.
        QVERIFY(!QFile::exists(mancante));
        QVERIFY(ui.messages().isEmpty());
        QVERIFY(ui.failures().isEmpty());
    }

    void aForeignFileIsRefusedWithAMessage()
    {
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        const QString p = dir.filePath("lettera.arq");
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Caro amico, ti scrivo.\n");
        // Closing flushes the text to disk, so the frame reads the full content and not an empty
        // file.
        f.close();
        ui.expectFile(p);
        ui.expectMessage(forms::vbOK, p);
        frame.SubFileItem[1]->trigger();
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(ui.shown().size(), 1);
        // The low three bits of a message box style hold the button set, so the mask ignores icon
        // and other flags.
        QCOMPARE(ui.shown()[0].style & 7, int(forms::vbOKOnly));
        // The text shown to the user must not reveal the database password, even when opening
        // fails.
        QVERIFY(!ui.shown()[0].text.contains(PasswordDatabase()));
        QCOMPARE(Connessioni[0]->State(), int(ado::adStateClosed));
        // A refused file must leave no trace in the connection: it is closed and its source is
        // empty again.
        QVERIFY(Connessioni[0]->DataSource().isEmpty());
    }

    // Another copy of the program replaced the open file (a compaction or a
    // restore): a save says so and keeps what was typed, and "Apri" of the
    // same path opens the new file.
    void fileSostituitoDaUnAltroProgramma()
    {
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        const QString p = dir.filePath("condiviso.arq");
        QFile::remove(p);
        QVERIFY(QFile::copy(QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod"), p));
        ui.expectFile(p);
        ui.expectModal(QStringLiteral("fmLogin"), [](forms::Form& f) { f.close(); });
        frame.SubFileItem[1]->trigger();
        // Remembered so that the second "Apri" can be shown to reuse this entry and not take a new
        // one.
        const int slot = IndiceConnessione;
        QCOMPARE(Connessioni[size_t(slot)]->State(), int(ado::adStateOpen));

        const QString altro = dir.filePath("altro.arq");
        QFile::remove(altro);
        QVERIFY(QFile::copy(p, altro));
        // This row exists only in the replacement, so reading it back at the end tells the new
        // file from the old one.
        adofixture::Esegui(altro, PasswordDatabase(), "INSERT INTO Archivi (Codice, Nome) VALUES ('A1', 'Nuovo file')");
        // The open file is moved aside first because QFile::rename does not overwrite an existing
        // target; then the replacement takes over the same path.
        QVERIFY(QFile::rename(p, dir.filePath("spostato.arq")));
        QVERIFY(QFile::rename(altro, p));

        const QString sostituito =
            QStringLiteral("Il file di dati è stato sostituito da un altro programma: aprirlo di nuovo.");
        ui.expectMessage(forms::vbOK, sostituito);
        // The save is attempted while the connection still belongs to the old file. The form must
        // stay loaded with "Archivio" in its box, so the user loses nothing typed.
        ApriArchivio(ui, p, QString(), [&](fmArchivio& a) {
            a.Text1.value(0)->setText("Archivio");
            a.Command1->click();
            QVERIFY(a.IsLoaded());
            QCOMPARE(a.Text1.value(0)->text(), QStringLiteral("Archivio"));
        });
        // Only the end of the message is compared, so other text may come before this sentence.
        QVERIFY2(ui.messages().last().endsWith(sostituito), qPrintable(ui.messages().last()));

        ui.expectFile(p);
        ui.expectModal(QStringLiteral("fmLogin"), [](forms::Form& f) { f.close(); });
        frame.SubFileItem[1]->trigger();
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(IndiceConnessione, slot);
        ado::Recordset rs;
        // Reads through the current connection, not a fresh one, to show that "Apri" really
        // switched it to the new file.
        rs.Open("SELECT Nome FROM Archivi", ConnessioneCorrente());
        QVERIFY(!rs.EOF());
        QCOMPARE(rs.Fields("Nome").Value().toString(), QStringLiteral("Nuovo file"));
        rs.Close();
        QCOMPARE(frame.Area()->subWindowList().size(), 1); // the stale window went
        InizializzaStato();
    }

    void closeLoop()
    {
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        frame.show();
        // "Annulla chiudi" and the close box keep the program running.
        ui.expectModal(QStringLiteral("fmChiudi"), premi(2));
        // QWidget::close() returns false when the close event is ignored, which is how a cancelled
        // exit shows here.
        QVERIFY(!frame.close());
        ui.expectModal(QStringLiteral("fmChiudi"), [](forms::Form& f) { f.close(); });
        QVERIFY(!frame.close());
        QVERIFY(frame.isVisible());
        // "Back-up" runs the back-up and asks again; "Chiudi" ends.
        ui.expectModal(QStringLiteral("fmChiudi"), premi(1));
        // One close() call uses up three answers in this order: the dialog with "Back-up", the
        // cancelled file dialog, then the dialog again with "Chiudi". Cancelling the back-up must
        // lead back to the question, not end the program.
        ui.expectFile(QString()); // the back-up's dialog, cancelled
        ui.expectModal(QStringLiteral("fmChiudi"), premi(0));
        QVERIFY(frame.close());
        // Two refused closes show one dialog each and the last close shows two, which makes four.
        QCOMPARE(ui.modalForms().size(), 4);
        QCOMPARE(ui.fileDialogs().size(), 1);
        QCOMPARE(ui.fileDialogs()[0].settings.DialogTitle, QStringLiteral("Back-up"));
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        // An answer left over would mean that the loop ended before asking again.
        QVERIFY(ui.unused().isEmpty());
    }

    void closeDialogDesign()
    {
        fmChiudi c;
        c.Load();
        QVERIFY(c.windowFlags().testFlag(Qt::Tool));
        QCOMPARE(c.Command1[0]->text(), QStringLiteral("&Chiudi"));
        QCOMPARE(c.Command1[1]->text(), QStringLiteral("&Back-up"));
        QCOMPARE(c.Command1[2]->text(), QStringLiteral("&Annulla chiudi"));
        // The buttons run from top to bottom in index order, the same indices that premi clicks.
        QVERIFY(c.Command1[0]->y() < c.Command1[1]->y());
        QVERIFY(c.Command1[1]->y() < c.Command1[2]->y());
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared, initTestCase first.
QTEST_MAIN(TestFrame)
#include "test_frame.moc"
