// The "&Tabelle" menu and its scope dialog fmVisualizza.
#include "browser/fmVisualizza.h"
#include "browser/tabelle.h"
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"
#include "support/fixture.h"

#include <QtTest>

using namespace modLorvane;

namespace {

// Builds the window the menu is used from. The three codes differ from one another, so a test can
// tell which field each value in the new window came from; VoceLocaleTabella is left unset, so a
// value found there later was not copied from here.
tabelle::Finestra finestra(const QString& tabella, const QString& percorso)
{
    tabelle::Finestra f;
    f.TipoTabella = tabella;
    f.Percorso = percorso;
    f.ArchivioLocale = QStringLiteral("A3");
    f.RegistroLocale = QStringLiteral("R5");
    f.VoceLocale = QStringLiteral("V8");
    return f;
}

// Clicks the options in turn, then "OK".
ScriptedUi::Driver scegli(const QList<int>& opzioni)
{
    // The list is captured by value because the driver runs later, when the dialog is shown, after
    // this function has returned.
    return [opzioni](forms::Form& form) {
        // A reference cast throws if the modal form is some other dialog, rather than clicking on
        // the wrong object.
        auto& d = dynamic_cast<fmVisualizza&>(form);
        // The order of the clicks matters, since one option can change others; an empty list goes
        // straight to "OK".
        for (int i : opzioni)
            d.Option1[static_cast<size_t>(i)]->click();
        d.Command1->click();
    };
}

} // namespace

// Checks the scope dialog on its own, then through tabelle::TsubItem_Click, which shows it and
// returns the description of the window to open. The choice travels in the global AmbitoVisualizza
// and ends in the new window's Ordinamento as a sum: 1 for all archives, 2 for all registers, 4
// for all entries, 8 for the details. A wider choice brings the narrower ones along, so all
// archives gives 1 + 2 + 4 = 7. Each test has its own data file, while AmbitoVisualizza,
// VoceCorrente and the current connection are globals that outlive a test.
class TestVisualizza : public QObject {
    Q_OBJECT

    std::unique_ptr<FileDiProva> file;

    // Also fails when a scripted step was never used, which catches a dialog that should have
    // appeared and did not. A failed check here returns from this helper only, so the tests call
    // it last.
    void nessunErrore(const ScriptedUi& ui)
    {
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QVERIFY2(ui.unused().isEmpty(), qPrintable(ui.unused().join('\n')));
    }

private slots:
    void init()
    {
        // A new data file for each test and each row, so no row sees what another one opened or
        // wrote.
        file = std::make_unique<FileDiProva>();
        QVERIFY2(file->valido(), qPrintable(file->errore()));
    }

    // Qt Test runs this after a failed test as well, so the file object never lasts into the next
    // one.
    void cleanup() { file.reset(); }

    void progetto()
    {
        // A value other than 0, so that the check after Load() proves the load resets the scope.
        AmbitoVisualizza = 5;
        fmVisualizza d;
        d.Load();
        QCOMPARE(int(AmbitoVisualizza), 0);
        QVERIFY(d.windowFlags().testFlag(Qt::Tool));
        const QStringList cornici{"Archivio", "Registro", "Voce", "Dettagli"};
        const QStringList opzioni{"Corrente", "Tutti", "Corrente", "Tutti", "Corrente", "Tutte", "No", "Si"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(d.Frame1[static_cast<size_t>(i)]->title(), cornici[i]);
            QVERIFY(d.Frame1[static_cast<size_t>(i)]->isEnabled());
        }
        // The options go in pairs: i / 2 is the frame and the even one is the default. Option 5,
        // for example, is "Tutte" in frame 2 and starts unchecked.
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(d.Option1[static_cast<size_t>(i)]->text(), opzioni[i]);
            QCOMPARE(d.Option1[static_cast<size_t>(i)]->isChecked(), i % 2 == 0);
            QCOMPARE(d.Option1[static_cast<size_t>(i)]->parentWidget(), d.Frame1[static_cast<size_t>(i / 2)]);
        }
        // Top to bottom: "Dettagli", "Archivio", "Registro", "Voce", "OK".
        QVERIFY(d.Frame1[3]->y() < d.Frame1[0]->y());
        QVERIFY(d.Frame1[0]->y() < d.Frame1[1]->y());
        QVERIFY(d.Frame1[1]->y() < d.Frame1[2]->y());
        QVERIFY(d.Frame1[2]->y() < d.Command1->y());
        QCOMPARE(d.Command1->text(), QStringLiteral("OK"));
    }

    // A wider scope forces the narrower ones: "Tutti" on archives checks it for registers and
    // entries and disables their frames. Going back to "Corrente" frees just the next frame down
    // and does not undo the forced choices, so each level has to be reset in turn.
    void sceltaImplicita()
    {
        fmVisualizza d;
        d.Load();
        d.Option1[1]->click(); // "Tutti" archives
        QVERIFY(!d.Frame1[1]->isEnabled());
        QVERIFY(!d.Frame1[2]->isEnabled());
        QVERIFY(d.Option1[3]->isChecked());
        QVERIFY(d.Option1[5]->isChecked());
        d.Option1[0]->click(); // "Corrente" archive again
        QVERIFY(d.Frame1[1]->isEnabled());
        QVERIFY(d.Option1[3]->isChecked()); // until the user changes it
        // Registers are still on "Tutti", and that alone keeps the entries frame disabled.
        QVERIFY(!d.Frame1[2]->isEnabled());
        d.Option1[2]->click();
        QVERIFY(d.Frame1[2]->isEnabled());
        QVERIFY(d.Option1[5]->isChecked());
        d.Command1->click();
        // Archives and registers are back on "Corrente" and the entries were left on "Tutte", so
        // only the 4 remains.
        QCOMPARE(int(AmbitoVisualizza), 4);
        // The scope is global and outlives the dialog, so it is put back for the tests that
        // follow.
        AmbitoVisualizza = 0;
    }

    void disposizione_data()
    {
        QTest::addColumn<QString>("tabella");
        QTest::addColumn<int>("voce");
        QTest::addColumn<bool>("registro");
        QTest::addColumn<bool>("vocePresente");
        // Heights and the "OK" position are in twips.
        QTest::addColumn<int>("altezza"); // 0: as designed after the load
        QTest::addColumn<int>("okTop");
        QTest::addColumn<bool>("tuttiRegistri");
        QTest::addColumn<bool>("tutteVoci");
        QTest::addColumn<QString>("titolo");
        QTest::newRow("Archivi, Registri") << "Archivi" << 2 << false << false << 2700 << 1700 << false << false
                                           << "Registri in Archivi";
        // From the archives the register and entry frames are hidden, yet both are preset to all:
        // there is no current register or entry to narrow by. The hidden options still count in
        // the scope.
        QTest::newRow("Archivi, Voci") << "Archivi" << 3 << false << false << 2700 << 1700 << true << true
                                       << "Voci in Archivi";
        // Item 7 opens the table called "Binari", and the caption uses that name, not the row's
        // "Testi".
        QTest::newRow("Archivi, Testi") << "Archivi" << 7 << false << false << 2700 << 1700 << true << true
                                        << "Binari in Archivi";
        QTest::newRow("Registri, Registri") << "Registri" << 2 << false << false << 2700 << 1500 << false << false
                                            << "Registri in Registri";
        QTest::newRow("Registri, Voci") << "Registri" << 3 << true << false << 3300 << 2400 << false << false
                                        << "Voci in Registri";
        // The entries frame is hidden but preset to all, unlike the "Voci" row above, where it
        // stays on "Corrente".
        QTest::newRow("Registri, Eventi") << "Registri" << 6 << true << false << 3300 << 2400 << false << true
                                          << "Eventi in Registri";
        QTest::newRow("Voci, Registri") << "Voci" << 2 << false << false << 2700 << 1700 << false << false
                                        << "Registri in Voci";
        QTest::newRow("Voci, Voci") << "Voci" << 3 << true << false << 3300 << 2400 << false << false
                                    << "Voci in Voci";
        // The one row with both frames shown; its height of 0 tells the test to use the computed
        // one.
        QTest::newRow("Voci, Individui") << "Voci" << 4 << true << true << 0 << 3120 << false << false
                                         << "Individui in Voci";
    }

    void disposizione()
    {
        QFETCH(QString, tabella);
        QFETCH(int, voce);
        QFETCH(bool, registro);
        QFETCH(bool, vocePresente);
        QFETCH(int, altezza);
        QFETCH(int, okTop);
        QFETCH(bool, tuttiRegistri);
        QFETCH(bool, tutteVoci);
        QFETCH(QString, titolo);

        // Never loaded, so its height is still the designed one.
        fmVisualizza progettata;
        // The height expected after a load: the designed one plus whatever AltezzaTitolo(4)
        // exceeds 240 by. If it returned 300, for instance, the loaded dialog would be 60 twips
        // taller than the design.
        const double caricata = progettata.Height() + AltezzaTitolo(4) - 240;

        fmVisualizza d;
        tabelle::PreparaVisualizza(d, tabella, static_cast<short>(voce));
        QCOMPARE(d.Caption(), titolo);
        // The dialog is never shown here, so isVisible() would be false for each frame; isHidden()
        // tells whether the frame itself was hidden.
        QVERIFY(!d.Frame1[0]->isHidden());
        QVERIFY(!d.Frame1[3]->isHidden());
        QCOMPARE(!d.Frame1[1]->isHidden(), registro);
        QCOMPARE(!d.Frame1[2]->isHidden(), vocePresente);
        // A window's height is a whole number of pixels, so the comparison in twips allows one
        // pixel of rounding.
        QVERIFY(qAbs(d.Height() - (altezza ? altezza : caricata)) <= forms::TwipsPerPixelY());
        QCOMPARE(d.Command1->y(), forms::TwipsToPixelsY(okTop));
        QCOMPARE(d.Option1[3]->isChecked(), tuttiRegistri);
        QCOMPARE(d.Option1[5]->isChecked(), tutteVoci);
        // Whatever the table and the item, the dialog starts from the current archive and without
        // the details.
        QVERIFY(d.Option1[0]->isChecked());
        QVERIFY(d.Option1[6]->isChecked());
    }

    // The Part's table of resulting scopes, with the person-summary bit.
    void ambito_data()
    {
        QTest::addColumn<QString>("tabella");
        QTest::addColumn<int>("voce");
        QTest::addColumn<QList<int>>("clic");
        QTest::addColumn<int>("ambito");
        // An empty list: "OK" is pressed on the choices the dialog was prepared with.
        const QList<int> ok;
        // Each list holds the index of the second option in a frame, the one that widens the
        // scope.
        const QList<int> tuttiArchivi{1}, tuttiRegistri{3}, tutteVoci{5}, dettagli{7};
        QTest::newRow("Archivi/Registri OK") << "Archivi" << 2 << ok << 0;
        QTest::newRow("Archivi/Registri all archives") << "Archivi" << 2 << tuttiArchivi << 7;
        // 6 without a click: all registers (2) and all entries (4) are preset, though their frames
        // are hidden.
        QTest::newRow("Archivi/Voci OK") << "Archivi" << 3 << ok << 6;
        QTest::newRow("Archivi/Voci all archives") << "Archivi" << 3 << tuttiArchivi << 7;
        QTest::newRow("Archivi/Eventi OK") << "Archivi" << 6 << ok << 6;
        QTest::newRow("Archivi/Testi all archives") << "Archivi" << 7 << tuttiArchivi << 7;
        QTest::newRow("Registri/Registri OK") << "Registri" << 2 << ok << 0;
        QTest::newRow("Registri/Registri all") << "Registri" << 2 << tuttiArchivi << 7;
        QTest::newRow("Registri/Voci OK") << "Registri" << 3 << ok << 0;
        // One click gives 2 + 4, because all registers brings all entries with it.
        QTest::newRow("Registri/Voci all registers") << "Registri" << 3 << tuttiRegistri << 6;
        QTest::newRow("Registri/Voci all archives") << "Registri" << 3 << tuttiArchivi << 7;
        // The preset for entries alone gives the 4.
        QTest::newRow("Registri/Eventi OK") << "Registri" << 6 << ok << 4;
        QTest::newRow("Registri/Individui all registers") << "Registri" << 4 << tuttiRegistri << 6;
        QTest::newRow("Registri/Famiglie all archives") << "Registri" << 5 << tuttiArchivi << 7;
        QTest::newRow("Voci/Registri OK") << "Voci" << 2 << ok << 0;
        QTest::newRow("Voci/Registri all") << "Voci" << 2 << tuttiArchivi << 7;
        QTest::newRow("Voci/Voci OK") << "Voci" << 3 << ok << 0;
        QTest::newRow("Voci/Voci all registers") << "Voci" << 3 << tuttiRegistri << 6;
        QTest::newRow("Voci/Individui OK") << "Voci" << 4 << ok << 0;
        QTest::newRow("Voci/Individui all entries") << "Voci" << 4 << tutteVoci << 4;
        QTest::newRow("Voci/Eventi all registers") << "Voci" << 6 << tuttiRegistri << 6;
        QTest::newRow("Voci/Testi all archives") << "Voci" << 7 << tuttiArchivi << 7;
        QTest::newRow("Voci/Individui summary") << "Voci" << 4 << dettagli << 8;
        // The preset 6 plus 8 for the details; the details bit is added without changing the
        // others.
        QTest::newRow("Archivi/Famiglie summary") << "Archivi" << 5 << dettagli << 14;
    }

    void ambito()
    {
        QFETCH(QString, tabella);
        QFETCH(int, voce);
        QFETCH(QList<int>, clic);
        QFETCH(int, ambito);
        ScriptedUi ui;
        // The driver must be waiting before the menu call, which shows the dialog and returns only
        // once it is closed.
        ui.expectModal(QStringLiteral("fmVisualizza"), scegli(clic));
        const auto nuova = tabelle::TsubItem_Click(finestra(tabella, file->percorso()), static_cast<short>(voce));
        QVERIFY(nuova.has_value());
        QCOMPARE(int(nuova->Ordinamento), ambito);
        // The choice is handed over in Ordinamento and the global is back at 0, so it cannot
        // colour the next window.
        QCOMPARE(int(AmbitoVisualizza), 0);
        nessunErrore(ui);
    }

    void nuovaFinestra()
    {
        // Two data files: the menu selects its own window's file.
        FileDiProva altro(QStringLiteral("altro.arq"));
        QVERIFY(altro.valido());
        ApriDatabase(file->percorso());
        // Remembers the connection of the first file, the one the source window belongs to.
        const int slot = IndiceConnessione;
        ApriDatabase(altro.percorso());
        // Guards the test: unless the second file really took over as the current one, the later
        // check on the connection would prove nothing.
        QVERIFY(IndiceConnessione != slot);
        VoceCorrente = QStringLiteral("V21");

        ScriptedUi ui;
        ui.expectModal(QStringLiteral("fmVisualizza"), [](forms::Form& f) { f.close(); });
        const auto nuova = tabelle::TsubItem_Click(finestra(QStringLiteral("Registri"), file->percorso()), 6);
        QVERIFY(nuova.has_value());
        // The menu went back to the connection of its own window's file, although the other file
        // was opened last.
        QCOMPARE(IndiceConnessione, slot);
        QCOMPARE(nuova->TipoTabella, QStringLiteral("Eventi"));
        QCOMPARE(nuova->Percorso, file->percorso());
        QCOMPARE(nuova->ArchivioLocale, QStringLiteral("A3"));
        QCOMPARE(nuova->RegistroLocale, QStringLiteral("R5"));
        QCOMPARE(nuova->VoceLocale, QStringLiteral("V8"));
        // Comes from the global VoceCorrente, whereas VoceLocale above is carried over from the
        // source window.
        QCOMPARE(nuova->VoceLocaleTabella, QStringLiteral("V21"));
        // Closing the dialog does not cancel the new window; it just leaves the scope at 0. The
        // same table and item confirmed with "OK" give 4.
        QCOMPARE(int(nuova->Ordinamento), 0); // closed without "OK"
        nessunErrore(ui);
    }

    void archiviSenzaDialogo_data()
    {
        QTest::addColumn<QString>("tabella");
        QTest::newRow("from Archivi") << "Archivi";
        QTest::newRow("from Registri") << "Registri";
        QTest::newRow("from Voci") << "Voci";
    }

    // Item 1 needs no scope, so no modal form is scripted and none may appear; the window comes
    // back at once with scope 0.
    void archiviSenzaDialogo()
    {
        QFETCH(QString, tabella);
        ScriptedUi ui;
        const auto nuova = tabelle::TsubItem_Click(finestra(tabella, file->percorso()), 1);
        QVERIFY(nuova.has_value());
        QCOMPARE(nuova->TipoTabella, QStringLiteral("Archivi"));
        QCOMPARE(int(nuova->Ordinamento), 0);
        QVERIFY(ui.modalForms().isEmpty());
        nessunErrore(ui);
    }

    // 0 and 8 are the values just outside the menu's items 1 to 7; both give no window at all
    // instead of a default one.
    void vociFuoriMenu()
    {
        QVERIFY(!tabelle::TsubItem_Click(finestra(QStringLiteral("Voci"), file->percorso()), 0));
        QVERIFY(!tabelle::TsubItem_Click(finestra(QStringLiteral("Voci"), file->percorso()), 8));
        QCOMPARE(tabelle::TabellaDellaVoce(7), QStringLiteral("Binari"));
    }
};

QTEST_MAIN(TestVisualizza)
#include "test_visualizza.moc"
