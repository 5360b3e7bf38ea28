// The Aiuto menu: the mail link, the system description and the help viewer
// on the built manual.
#include "app/MDIVesk.h"
#include "core/aiuto.h"
#include "core/modLorvane.h"
#include "platform/help.h"
#include "support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QTreeWidget>
#include <QtTest>

using namespace modLorvane;

// Tests run from the plain text functions, through the menu, to the viewer window. The ones that
// reach the user interface install a ScriptedUi first, so mail links, web addresses and message
// boxes are recorded instead of reaching the desktop.
class TestAiuto : public QObject {
    Q_OBJECT
    const QString guida = QStringLiteral(LORVANE_BIN_DIR "/Lorvane.chm");

private slots:
    // Qt Test runs this once before the other slots and skips them all if it fails, so a manual
    // that was not built shows up as one clear failure here.
    void initTestCase()
    {
        CaricaImpostazioni(QStringLiteral(LORVANE_BIN_DIR));
        ImpostaCartellaProgramma(QStringLiteral(LORVANE_BIN_DIR));
        QVERIFY2(QFile::exists(guida), "the build compiles the manual into the program folder");
    }

    void codificaACapo_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("codificato");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("two lines") << "riga 1\r\nriga 2" << "riga 1%0D%0Ariga 2";
        QTest::newRow("pairs in a row, at the end") << "\r\n\r\nx\r\n" << "%0D%0A%0D%0Ax%0D%0A";
        // Only CR followed directly by LF counts as a line end, so the LF CR at the end of this
        // row stays as it is.
        QTest::newRow("lone CR and LF stay") << "a\rb\nc\n\r" << "a\rb\nc\n\r";
        // The first CR is followed by another CR and stays; the second forms a pair with the LF
        // and is encoded.
        QTest::newRow("CR before a pair") << "a\r\r\nb" << "a\r%0D%0Ab";
    }

    void codificaACapo()
    {
        QFETCH(QString, testo);
        QFETCH(QString, codificato);
        QCOMPARE(CodificaACapo(testo), codificato);
    }

    // An empty part is left out together with its name. The first part present follows "?" and
    // later ones "&", so a blind copy alone gives "?BCC=" and not "&BCC=".
    void collegamentoPosta_data()
    {
        QTest::addColumn<QStringList>("parti"); // subject, body, copy-to, blind-copy-to
        QTest::addColumn<QString>("link");
        QTest::newRow("address alone") << QStringList{"", "", "", ""} << "mailto:a@b.it";
        // Spaces stay as they are: in these links the line ends are what gets encoded.
        QTest::newRow("subject with spaces") << QStringList{"Informazioni su Lorvane", "", "", ""}
                                             << "mailto:a@b.it?Subject=Informazioni su Lorvane";
        QTest::newRow("body of two lines") << QStringList{"", "uno\r\ndue", "", ""}
                                           << "mailto:a@b.it?Body=uno%0D%0Adue";
        QTest::newRow("every part, in order") << QStringList{"s", "b", "c@d.it", "e@f.it"}
                                              << "mailto:a@b.it?Subject=s&Body=b&CC=c@d.it&BCC=e@f.it";
        QTest::newRow("blind copy alone") << QStringList{"", "", "", "e@f.it"} << "mailto:a@b.it?BCC=e@f.it";
    }

    void collegamentoPosta()
    {
        QFETCH(QStringList, parti);
        QFETCH(QString, link);
        QCOMPARE(CollegamentoPosta(QStringLiteral("a@b.it"), parti[0], parti[1], parti[2], parti[3]), link);
    }

    // The platform number matters as much as the version: 4.0 is Windows 95 with platform 1 but NT
    // 4.0 with platform 2. A combination outside the table gives an empty name, not the nearest
    // match.
    void nomeWindows_data()
    {
        QTest::addColumn<int>("maggiore");
        QTest::addColumn<int>("minore");
        QTest::addColumn<int>("piattaforma");
        QTest::addColumn<QString>("nome");
        QTest::newRow("NT 3.51") << 3 << 51 << 2 << "Windows NT 3.51";
        QTest::newRow("95") << 4 << 0 << 1 << "Windows 95";
        QTest::newRow("98") << 4 << 10 << 1 << "Windows 98";
        QTest::newRow("ME") << 4 << 90 << 1 << "Windows ME";
        QTest::newRow("4.x other minor") << 4 << 3 << 1 << "";
        QTest::newRow("NT 4.0") << 4 << 0 << 2 << "Windows NT 4.0";
        QTest::newRow("2000") << 5 << 0 << 2 << "Windows 2000";
        QTest::newRow("XP") << 5 << 1 << 2 << "Windows XP/.NET Server";
        QTest::newRow("2003") << 5 << 2 << 2 << "Windows Server 2003";
        QTest::newRow("5.x other minor") << 5 << 3 << 2 << "";
        QTest::newRow("newer") << 10 << 0 << 2 << "";
    }

    void nomeWindows()
    {
        QFETCH(int, maggiore);
        QFETCH(int, minore);
        QFETCH(int, piattaforma);
        QFETCH(QString, nome);
        QCOMPARE(NomeWindows(maggiore, minore, piattaforma), nome);
    }

    void kilobyteItaliani_data()
    {
        QTest::addColumn<qint64>("byte");
        QTest::addColumn<QString>("testo");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("one") << qint64(1024) << "1";
        QTest::newRow("a half") << qint64(1536) << "1,5";
        // 1025 / 1024 is exactly 1.0009765625, so this row fails if the decimals are rounded or
        // cut short.
        QTest::newRow("one byte more") << qint64(1025) << "1,0009765625";
        // The cast comes before the product, which is about 16.7 thousand million and would
        // overflow a 32-bit int. The result uses Italian dots between the thousands.
        QTest::newRow("grouped") << qint64(16318412) * 1024 << "16.318.412";
        // 64 GB in bytes is 2^36, which a 32-bit count could not hold; divided by 1024 it is
        // 67108864.
        QTest::newRow("past 32 bits") << qint64(64) * 1024 * 1024 * 1024 << "67.108.864";
    }

    void kilobyteItaliani()
    {
        QFETCH(qint64, byte);
        QFETCH(QString, testo);
        QCOMPARE(KilobyteItaliani(byte), testo);
    }

    void datiSistema()
    {
        const QStringList righe = DatiSistema().split(QStringLiteral("\r\n"));
        // Five line ends split the text into six pieces, the last one empty. A wrong count ends
        // the test here, so the indexes used below stay in range.
        QCOMPARE(righe.size(), 6); // every line ends with CR LF
        QVERIFY(righe[0].startsWith(QSysInfo::prettyProductName()));
        QVERIFY(righe[5].isEmpty());
        const QStringList etichette{"Memoria fisica disponibile (KB) : ", "Memoria fisica totale (KB) : ",
                                    "Memoria virtuale disponibile (KB) : ", "Memoria virtuale totale (KB) : "};
        const QLocale italiano(QLocale::Italian, QLocale::Italy);
        QList<qint64> kb;
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(righe[i + 1].startsWith(etichette[i]), qPrintable(righe[i + 1]));
            bool ok = false;
            // Read back with the Italian locale, which accepts the dots between thousands. Parsing
            // as an integer also requires whole kilobytes: a figure such as "1,5" would clear ok.
            kb << italiano.toLongLong(righe[i + 1].mid(etichette[i].size()), &ok);
            QVERIFY2(ok, qPrintable(righe[i + 1]));
        }
        // The labels alternate available and total, so 0 and 1 are physical memory and 2 and 3
        // virtual; what is available can't exceed its total.
        QVERIFY(kb[1] > 0 && kb[0] <= kb[1]);
        QVERIFY(kb[3] > 0 && kb[2] <= kb[3]);
        // The figures are in KB, so 2^22 of them (4194304) make 4 GB.
        QVERIFY(kb[3] > qint64(1) << 22); // more than 4 GB of address space: no 32-bit figure
    }

    void menuAiuto()
    {
        // No answer or driver is queued, so a message box or modal form opened by one of the
        // clicks below would be recorded as a failure and caught by the last check.
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        for (short i = 1; i <= 3; ++i)
            QVERIFY(frame.subAiutoItem[static_cast<size_t>(i)]->isEnabled());
        frame.SubAiutoItem_Click(1);
        frame.SubAiutoItem_Click(2);
        frame.SubAiutoItem_Click(3);
        frame.SubAiutoItem_Click(4);
        // The four clicks together must leave one help call and two shell calls, the home page
        // before the mail link.
        QCOMPARE(ui.helpCalls().size(), 1);
        QCOMPARE(ui.helpCalls()[0].first, QDir(QStringLiteral(LORVANE_BIN_DIR)).filePath("Lorvane.chm"));
        QCOMPARE(ui.helpCalls()[0].second, QStringLiteral("htm/inizio.htm"));
        QCOMPARE(ui.shellTargets().size(), 2);
        QCOMPARE(ui.shellTargets()[0], HomePage());
        const QString posta = ui.shellTargets()[1];
        // The body opens with the program's version on its own line; the system description
        // follows.
        const QString inizio = QStringLiteral("mailto:") + EmailSupporto()
            + QStringLiteral("?Subject=Informazioni su Lorvane&Body=Lorvane versione " LORVANE_VERSIONE "%0D%0A");
        QVERIFY2(posta.startsWith(inizio), qPrintable(posta));
        // DatiSistema() ends its last line with CR LF, and that must survive, encoded, to the end
        // of the link.
        QVERIFY(posta.endsWith(QStringLiteral("%0D%0A")));
        QVERIFY(posta.contains(QStringLiteral("%0D%0AMemoria virtuale totale (KB) : ")));
        // A raw CR here would mean that a line end got into the link without being encoded.
        QVERIFY(!posta.contains(QLatin1Char('\r')));
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // ---- The viewer ----

    void visualizzatoreApreIlPrimoArgomento()
    {
        ScriptedUi ui;
        help::HelpWindow w;
        QVERIFY(w.openFile(guida));
        QCOMPARE(w.windowTitle(), QStringLiteral("Guida di Lorvane"));
        QCOMPARE(w.file().defaultTopic(), QStringLiteral("htm/inizio.htm"));
        // Asked for with a backslash and reported with a slash: the viewer brings both spellings
        // to one form, so topic names can be compared as text.
        w.showTopic(QStringLiteral("htm\\inizio.htm"));
        QCOMPARE(w.currentTopic(), QStringLiteral("htm/inizio.htm"));
        const QString testo = w.page()->toPlainText();
        QVERIFY2(testo.contains(QStringLiteral("Benvenuto in Lorvane")), qPrintable(testo.left(200)));
        QVERIFY(testo.contains(QStringLiteral("Creare un nuovo file dati")));
        // The contents: the first topic at the top, the others below it.
        QCOMPARE(w.contents()->topLevelItemCount(), 1);
        QTreeWidgetItem* primo = w.contents()->topLevelItem(0);
        QCOMPARE(primo->text(0), QStringLiteral("Benvenuto in Lorvane"));
        // A lower bound, so the manual can gain topics without breaking the test.
        QVERIFY(primo->childCount() >= 6);
        // showTopic() also moves the selection in the contents, which must agree with the page
        // shown.
        QCOMPARE(w.contents()->currentItem(), primo);
        // Every title fits the contents pane, uncut.
        w.show();
        // Positions and widths are measured only after the window is on screen, when its layout
        // has its real size.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (QTreeWidgetItemIterator it(w.contents()); *it; ++it) {
            const QRect r = w.contents()->visualItemRect(*it);
            // The row's left edge already includes the indentation, so adding the width of the
            // text gives the point where the title ends.
            const int fine = r.left() + w.contents()->fontMetrics().horizontalAdvance((*it)->text(0));
            QVERIFY2(fine < w.contents()->viewport()->width(), qPrintable((*it)->text(0)));
        }
        QVERIFY(ui.messages().isEmpty());
    }

    void visualizzatoreSegueICollegamenti()
    {
        ScriptedUi ui;
        help::HelpWindow w;
        QVERIFY(w.openFile(guida));
        w.showTopic(QStringLiteral("htm/inizio.htm"));
        // Makes sure the link is really on the page, since the next step emits the signal itself
        // and would work without it.
        QVERIFY(w.page()->toHtml().contains(QStringLiteral("manutenzione.htm")));
        // The address is relative to the topic shown: from htm/inizio.htm, "manutenzione.htm"
        // leads to htm/manutenzione.htm.
        emit w.page()->anchorClicked(QUrl(QStringLiteral("manutenzione.htm")));
        QCOMPARE(w.currentTopic(), QStringLiteral("htm/manutenzione.htm"));
        QVERIFY(w.page()->toPlainText().contains(QStringLiteral("Recupero riuscito")));
        QCOMPARE(w.contents()->currentItem()->text(0), QStringLiteral("Manutenzione dei file dati"));
        w.page()->backward();
        // Going back in the page's history must update the current topic too, not just the text.
        QCOMPARE(w.currentTopic(), QStringLiteral("htm/inizio.htm"));
        // A topic chosen in the contents.
        const QList<QTreeWidgetItem*> voci =
            w.contents()->findItems(QStringLiteral("L'accesso del trascrittore"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(voci.size(), 1);
        QTreeWidgetItem* accesso = voci.first();
        // Changing the current item in the tree is enough to open its topic; no click is needed.
        w.contents()->setCurrentItem(accesso);
        QCOMPARE(w.currentTopic(), QStringLiteral("htm/accesso.htm"));
        // Addresses outside the file go to the desktop.
        emit w.page()->anchorClicked(QUrl(QStringLiteral("https://www.example.org/")));
        // The whole list is compared, so this also proves that the links followed inside the
        // manual never reached the shell.
        QCOMPARE(ui.shellTargets(), QStringList{QStringLiteral("https://www.example.org/")});
        QCOMPARE(w.currentTopic(), QStringLiteral("htm/accesso.htm"));
        // A topic the file does not hold.
        w.showTopic(QStringLiteral("htm/nessuno.htm"));
        // An unknown topic is reported in the page itself: with no message box queued, one would
        // have made ui fail the test.
        QVERIFY(w.page()->toPlainText().contains(QStringLiteral("Argomento non trovato")));
    }

    void visualizzatoreSenzaFile_data()
    {
        QTest::addColumn<bool>("esiste");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("missing") << false << "il file non esiste.";
        QTest::newRow("not a help file") << true << "il file non è un file della guida valido.";
    }

    void visualizzatoreSenzaFile()
    {
        QFETCH(bool, esiste);
        QFETCH(QString, motivo);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Lorvane.chm"));
        // In the "missing" row nothing is written, so the path points to no file. In the other row
        // f closes at the end of this block, which puts the text on disk before the viewer reads
        // it.
        if (esiste) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("non sono una guida");
        }
        ScriptedUi ui;
        // Exactly one box must appear: a second would be recorded as unexpected, and an answer
        // left unused fails the test when ui goes out of scope.
        ui.expectMessage(forms::vbOK);
        help::ShowTopic(file, QStringLiteral("htm/inizio.htm"));
        QCOMPARE(ui.messages(), QStringList{forms::Lines({"Impossibile aprire il manuale:", file, motivo})});
        // Either outcome will do, no window at all or one that stays hidden; what must not happen
        // is an empty viewer left on screen behind the message.
        QVERIFY(!help::Window() || !help::Window()->isVisible());
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    void mostraArgomentoApreLaFinestra()
    {
        ScriptedUi ui;
        help::ShowTopic(guida, QStringLiteral("htm/ambito.htm"));
        QVERIFY(help::Window());
        QVERIFY(help::Window()->isVisible());
        QCOMPARE(help::Window()->currentTopic(), QStringLiteral("htm/ambito.htm"));
        // The same window serves the next topic.
        help::HelpWindow* prima = help::Window();
        help::ShowTopic(guida, QStringLiteral("htm/inizio.htm"));
        QCOMPARE(help::Window(), prima);
        QCOMPARE(prima->currentTopic(), QStringLiteral("htm/inizio.htm"));
        // The shared window outlives the calls that show it, so the test deletes it while ui is
        // still installed.
        delete prima;
        QVERIFY(ui.messages().isEmpty());
    }
};

// Creates the QApplication that the widgets need, then runs the slots in the order they are
// declared.
QTEST_MAIN(TestAiuto)
#include "test_aiuto.moc"
