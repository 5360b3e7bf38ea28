// The register editor, and the browser's "Apri" and "Nuovo" of registers.
#include "browser/aperture.h"
#include "core/modLorvane.h"
#include "editors/sources/fmRegistro.h"
#include "support/ProvaConFile.h"
#include "support/SchedaFinta.h"
#include "support/editori.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

using namespace modLorvane;

namespace {

// The register editor as the browser opens it: an existing register when
// `codice` is given, else a new one of `archivio`.
Apertura registro(const QString& percorso, const QString& codice, const QString& archivio,
                  const QString& operatore = {})
{
    Apertura ap;
    ap.NomeForm = QStringLiteral("fmRegistro");
    // The archive is passed for an existing register too. esistente uses this to pass a wrong one
    // and checks that the stored archive stays.
    ap.Variabili = {{"Percorso", percorso}, {"ArchivioLocale", archivio}};
    // For a new register the variable is left out altogether instead of being passed empty.
    if (!codice.isEmpty())
        ap.Variabili.append({"RegistroLocale", codice});
    ap.Variabili.append({"ConOperatore", operatore});
    ap.Variabili.append({"TipoLock", 3});
    return ap;
}

// The next widget the Tab key reaches.
QWidget* prossimoInTab(QWidget* w)
{
    // The step comes before the test, so the result is never w itself unless the chain has gone
    // full circle. Labels and other widgets that do not take Tab are skipped. The chain is a ring,
    // so the loop ends as long as one widget in it accepts Tab.
    do
        w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
}

} // namespace

// The editor is reached in two ways: directly through ApriEditore with the variables built by
// registro(), or through the browser calls aperture::Nuovo and aperture::Apri, where the handler
// given to expectModal receives a plain form and casts it. Keys such as R1 and R5 depend on which
// registers the file already holds.
class TestRegistro : public ProvaConFile {
    Q_OBJECT

private slots:
    // The window as designed: labels beside their boxes, the type combo in
    // the third row, the tab order from the title down.
    void disegno()
    {
        // The form is only built, not opened on a file, so everything checked here comes from its
        // design.
        fmRegistro r;
        QCOMPARE(r.FormName(), QStringLiteral("fmRegistro"));
        QCOMPARE(r.Caption(), QStringLiteral("Registro"));
        // Row 2 has no text box: its place is taken by the type combo, which the loop below swaps
        // in.
        QVERIFY(!r.Text1.contains(2));
        const QList<QPair<int, QString>> righe{{0, "Titolo"}, {1, "Abbreviato"}, {2, "Tipo"},
                                                {3, "Eventi citati"}, {4, "Data iniziale"},
                                                {5, "Data finale"}, {6, "Supporto"},
                                                {7, "Catalogazione"}, {8, "Sub catalogo"}};
        QWidget* precedente = nullptr;
        for (const auto& [i, testo] : righe) {
            QLabel* l = r.Label1.value(i);
            QCOMPARE(l->text(), testo);
            QWidget* box = i == 2 ? static_cast<QWidget*>(r.ImageCombo2) : r.Text1.value(i);
            QCOMPARE(l->buddy(), box);
            // The label must be at least as wide as its text needs, or the caption would be cut
            // off.
            QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(testo));
            // Labels and boxes differ in height, so their centres are compared, with 3 pixels of
            // tolerance.
            QVERIFY(qAbs(l->geometry().center().y() - box->geometry().center().y()) <= 3);
            // The first row has no row above it. From the second on, each box must lie lower than
            // the one before and be the next stop of the Tab key.
            if (precedente) {
                QVERIFY(box->y() > precedente->y());
                QCOMPARE(prossimoInTab(precedente), box);
            }
            precedente = box;
        }
        QCOMPARE(r.Text1.value(4)->DataFormat, QStringLiteral("dd mm yyyy"));
        QCOMPARE(r.Text1.value(5)->DataFormat, QStringLiteral("dd mm yyyy"));
        // From top to bottom without overlap: Frame2, Frame1, then the save button, which must
        // also lie fully inside the window.
        QVERIFY(r.Frame1->geometry().top() > r.Frame2->geometry().bottom());
        QVERIFY(r.Command1->geometry().top() > r.Frame1->geometry().bottom());
        QVERIFY(r.Command1->geometry().bottom() < r.height());
    }

    // A new register from the browser's "Nuovo": its type, its archive, the
    // dates as typed, the transcriber, RegistroCorrente.
    void nuovoDalBrowser()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        // R4 is already in the file, so the register made below is expected to get R5.
        file_->aggiungi("Registri", {{"Codice", "R4"}, {"Archivio", a}, {"Tipo", 9}});
        const QString op = file_->aggiungiTrascrittore("Anna", "segreta");
        // An old value is put in on purpose: the check inside the dialog shows that opening a new
        // register clears it, and the last check that saving sets it to the new key.
        RegistroCorrente = "R4";
        ScriptedUi ui;
        QStringList tipi;
        ui.expectModal("fmRegistro", [&](forms::Form& f) {
            auto& r = static_cast<fmRegistro&>(f);
            QCOMPARE(r.Caption(), QStringLiteral("Registro"));
            QCOMPARE(r.ArchivioLocale, a);
            QVERIFY(RegistroCorrente.isEmpty());
            QCOMPARE(r.ImageCombo2->currentIndex(), -1);
            QVERIFY(r.ImageCombo2->isEnabled());
            // The items are gathered while the form exists and compared after it has closed. Each
            // carries "T" and its type number as data, for example "T10" for Matrimoni.
            for (int i = 0; i < r.ImageCombo2->count(); ++i)
                tipi << r.ImageCombo2->itemData(i).toString() + ":" + r.ImageCombo2->itemText(i);
            r.Text1.value(0)->setText("Matrimoni 1820-1850");
            r.ImageCombo2->setCurrentIndex(r.ImageCombo2->findData("T10"));
            // Day, month, year, without leading zeros: this is 3 April 1820 and must be stored as
            // 1820-04-03, not as 4 March.
            r.Text1.value(4)->setText("3 4 1820");
            r.Text1.value(5)->setText("31 12 1850");
            // A box holding only spaces counts as left empty.
            r.Text1.value(7)->setText("   ");
            r.Command1->click();
            QCOMPARE(r.RegistroLocale, QStringLiteral("R5"));
        });
        aperture::Nuovo({.TipoTabella = "Registri", .Percorso = file_->percorso(), .ArchivioLocale = a,
                         .VoceLocaleTabella = a, .ConOperatore = op});
        VERIFICA_UI(ui);
        QCOMPARE(tipi, (QStringList{"T9:Battesimi", "T10:Matrimoni", "T11:Morti"}));
        // The type is stored as the bare number 10, without the "T" of the combo data, and both
        // dates in year-month-day form with a time of midnight.
        QCOMPARE(file_->valore("SELECT Archivio || '|' || Tipo || '|' || Titolo || '|' || DataIniziale || '|' || "
                               "DataFinale FROM Registri WHERE Codice = 'R5'").toString(),
                 a + "|10|Matrimoni 1820-1850|1820-04-03 00:00:00|1850-12-31 00:00:00");
        // The column must hold NULL, which is not the same as an empty string or spaces.
        QVERIFY(ado::IsNull(file_->valore("SELECT Classe FROM Registri WHERE Codice = 'R5'")));
        QVERIFY(file_->esiste("OC " + op + " R5"));
        QCOMPARE(RegistroCorrente, QStringLiteral("R5"));
        QCOMPARE(Finestre.size(), size_t(1));
    }

    // The refusals: no title (or one of spaces), no type; the editor keeps
    // what was typed.
    void rifiuto_data()
    {
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<QString>("tipo");
        // Each row lacks just one thing: the first two have a valid type and no usable title, the
        // third has a title and no type.
        QTest::newRow("senza titolo") << "" << "T9";
        QTest::newRow("titolo di spazi") << "   " << "T11";
        QTest::newRow("senza tipo") << "Battesimi" << "";
    }
    void rifiuto()
    {
        QFETCH(QString, titolo);
        QFETCH(QString, tipo);
        const QString a = file_->aggiungi("Archivi");
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK);
        ApriEditore<fmRegistro>(ui, registro(file_->percorso(), {}, a), [&](fmRegistro& r) {
            r.Text1.value(0)->setText(titolo);
            r.Text1.value(1)->setText("Batt.");
            // For an empty type findData finds nothing and gives -1, which leaves the combo
            // without a choice.
            r.ImageCombo2->setCurrentIndex(r.ImageCombo2->findData(tipo));
            // The focus is moved away from the title first, so finding it there after the click is
            // the work of the refusal.
            r.Text1.value(6)->setFocus();
            r.Command1->click();
            // Refused: open with what was typed, the focus on the title.
            QVERIFY(r.IsLoaded());
            QVERIFY(!SalvataggioFallito);
            // The title is compared as typed: the three spaces of the second row must not be
            // trimmed away in the box.
            QCOMPARE(r.Text1.value(0)->text(), titolo);
            QCOMPARE(r.Text1.value(1)->text(), QStringLiteral("Batt."));
            QCOMPARE(r.ImageCombo2->currentData().toString(), tipo);
            // focusWidget gives the child that holds the focus within the window, even when the
            // window is not the active one on the desktop.
            QCOMPARE(r.focusWidget(), r.Text1.value(0));
            QCOMPARE(file_->conta("Registri"), 0L);
            QVERIFY(RegistroCorrente.isEmpty());
            // Mended, the same editor saves.
            r.Text1.value(0)->setText("Registro");
            r.ImageCombo2->setCurrentIndex(r.ImageCombo2->findData("T10"));
            r.Command1->click();
            QVERIFY(!r.IsLoaded());
        });
        VERIFICA_UI(ui);
        // One message in all: the second click, with title and type in place, must save without
        // another.
        QCOMPARE(ui.messages(), QStringList{"Impossibile salvare un registro senza tipo e titolo"});
        QCOMPARE(file_->valore("SELECT Titolo || '|' || Abbreviazione || '|' || Tipo FROM Registri").toString(),
                 QStringLiteral("Registro|Batt.|10"));
    }

    // An existing register: its own type chosen and locked; another type,
    // or another archive from the opener, is not stored.
    void esistente()
    {
        const QString a = file_->aggiungi("Archivi");
        // Type, archive and Modifica get values that can be told apart from what the opener passes
        // and from the time of the save.
        const QString r = file_->aggiungi("Registri", {{"Archivio", a}, {"Tipo", 11}, {"Titolo", "Morti"},
                                                       {"DataIniziale", "1799-01-02 00:00:00"},
                                                       {"Modifica", "2001-02-03 04:05:06"}});
        const QString op = file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        // The opener names A77 while the register belongs to another archive. The check after
        // saving expects the stored archive.
        ApriEditore<fmRegistro>(ui, registro(file_->percorso(), r, "A77", op), [&](fmRegistro& f) {
            QCOMPARE(f.ImageCombo2->currentText(), QStringLiteral("Morti"));
            QVERIFY(!f.ImageCombo2->isEnabled());
            QCOMPARE(f.Text1.value(4)->text(), QStringLiteral("02 01 1799"));
            // A disabled combo stops the user but not the program, so this really changes the
            // choice. The stored type must still be 11, which shows that saving does not take the
            // type of an existing register from the combo.
            f.ImageCombo2->setCurrentIndex(f.ImageCombo2->findData("T9"));
            f.Text1.value(0)->setText("Morti e sepolture");
            f.Command1->click();
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Registri"), 1L);
        QCOMPARE(file_->valore("SELECT Archivio || '|' || Tipo || '|' || Titolo FROM Registri").toString(),
                 a + "|11|Morti e sepolture");
        // The save renews the stamp, so its year must be later than the 2001 put in above.
        QVERIFY(file_->valore("SELECT Modifica FROM Registri").toDateTime().date().year() > 2001);
        QCOMPARE(RegistroCorrente, r);
        QVERIFY(file_->esiste("OC " + op + " " + r));
    }

    // A stored type that the list does not offer is shown as it is and kept.
    void tipoSconosciuto_data()
    {
        QTest::addColumn<QVariant>("tipo");
        QTest::addColumn<QString>("testo");
        // 12 has a text, "Nota", but it is not among the three register types on offer. The editor
        // has to look the text up apart from its list.
        QTest::newRow("codice con testo") << QVariant(12) << "Nota";
        // There is no text for 77, so the number itself is shown.
        QTest::newRow("codice senza testo") << QVariant(77) << "77";
        QTest::newRow("nessun tipo") << QVariant() << "";
        QTest::newRow("un testo") << QVariant("Battesimi 1700") << "Battesimi 1700";
        // Reading only the leading number would give 9, which is Battesimi. The text must be shown
        // and kept whole.
        QTest::newRow("un testo che comincia con un numero") << QVariant("9 bis") << "9 bis";
    }
    void tipoSconosciuto()
    {
        QFETCH(QVariant, tipo);
        QFETCH(QString, testo);
        // Whole numbers are widened to 64 bits to match the type in which they are read back from
        // the file. Texts and the missing type are compared as they are.
        const QVariant conservato = tipo.typeId() == QMetaType::Int ? QVariant(tipo.toLongLong()) : tipo;
        const QString r = file_->aggiungi("Registri", {{"Archivio", "A1"}, {"Tipo", tipo}, {"Titolo", "Vari"}});
        ScriptedUi ui;
        ApriEditore<fmRegistro>(ui, registro(file_->percorso(), r, "A1"), [&](fmRegistro& f) {
            QCOMPARE(f.ImageCombo2->currentText(), testo);
            QVERIFY(!f.ImageCombo2->isEnabled());
            // Another field is changed, so the save has something to write. The new abbreviation
            // shows that it took place, and the unchanged type that it left that column alone.
            f.Text1.value(1)->setText("V");
            f.Command1->click();
        });
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
        QCOMPARE(file_->valore("SELECT Tipo FROM Registri"), conservato);
        QCOMPARE(file_->valore("SELECT Abbreviazione FROM Registri").toString(), QStringLiteral("V"));
    }

    // Leaving a date box with a text that is not a date brings the message;
    // leaving another box runs no check.
    void dateControllate()
    {
        ScriptedUi ui;
        ApriEditore<fmRegistro>(ui, registro(file_->percorso(), {}, "A1"), [&](fmRegistro& f) {
            for (int i : {4, 5}) {
                ui.expectMessage(forms::vbOK);
                // No year has a 30 February, so this has the form of a date and is still not one.
                f.Text1.value(i)->setText("30 02 1800");
                LasciaCasella(f.Text1.value(i));
                QCOMPARE(ui.takeMessages(), QStringList{"Non è stata inserita una data valida"});
                // A blank box is allowed: leaving it brings no message, and the space is removed.
                f.Text1.value(i)->setText(" ");
                LasciaCasella(f.Text1.value(i));
                QCOMPARE(f.Text1.value(i)->text(), QString());
            }
            // The same text in a box that is not a date box must pass without a message. The
            // earlier messages have been taken, so any found below would come from here.
            f.Text1.value(3)->setText("30 02 1800");
            LasciaCasella(f.Text1.value(3));
            QVERIFY(ui.messages().isEmpty());
        });
        VERIFICA_UI(ui);
    }

    // "Nuovo" of a note on a new register saves the register first; the
    // note belongs to it and shows in the list.
    void nuovoTestoSalvaPrima()
    {
        const QString a = file_->aggiungi("Archivi");
        ScriptedUi ui;
        ApriEditore<fmRegistro>(ui, registro(file_->percorso(), {}, a, "O1"), [&](fmRegistro& f) {
            // Title and type must both be set before "Nuovo": the save that comes first would
            // otherwise be refused, as in rifiuto.
            f.Text1.value(0)->setText("Battesimi");
            f.ImageCombo2->setCurrentIndex(f.ImageCombo2->findData("T9"));
            AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Stato", "Legatura rovinata"); });
            Premi(f, 0, 12);
            // The key exists while the editor is still open, so the register was saved before the
            // note that needs it as owner.
            QCOMPARE(f.RegistroLocale, QStringLiteral("R1"));
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 1);
            QCOMPARE(f.Frame1->Collegamento(0).Text, QStringLiteral("Nota"));
            // The second save works on the same row, and the count below stays at one register.
            f.Command1->click();
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Registri"), 1L);
        QCOMPARE(file_->valore("SELECT Archivio || '|' || Tipo FROM Registri").toString(), a + "|9");
        QCOMPARE(file_->valore("SELECT IdProprietario || '|' || Nome FROM Binari").toString(), QStringLiteral("R1|Stato"));
        QCOMPARE(RegistroCorrente, QStringLiteral("R1"));
    }

    // Opening a register editor over another editor leaves the editors where
    // they are; the entry editor re-stacks them.
    void nonRiordina_data()
    {
        QTest::addColumn<QString>("nomeForm");
        QTest::addColumn<bool>("riordina");
        QTest::newRow("registro") << "fmRegistro" << false;
        QTest::newRow("voce") << "fmVoce" << true;
    }
    void nonRiordina()
    {
        QFETCH(QString, nomeForm);
        QFETCH(bool, riordina);
        ScriptedUi ui;
        double sotto = 0, sopra = 0, primaSotto = 0, primaSopra = 0;
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            a.setTop(1500);
            // The position is read back instead of taking 1500 for granted, so any rounding when
            // it was set does not pass for a move.
            primaSotto = a.Top();
            ui.expectModal(nomeForm, [&](forms::Form& f) {
                sotto = a.Top();
                sopra = f.Top();
                f.Unload();
            });
            Apertura ap = registro(file_->percorso(), {}, "A1");
            ap.NomeForm = nomeForm;
            // The entry editor takes other variables than a register: a type in place of the
            // archive and the register key.
            if (nomeForm == "fmVoce")
                ap.Variabili = {{"Percorso", file_->percorso()}, {"VoceLocaleTipo", 9}, {"TipoLock", 3}};
            // Prepara places the new editor before it is shown. The position noted here is
            // compared with the one found once it is open, so a move in between is noticed.
            ap.Prepara = [&](SchedaRecord& s) {
                s.setTop(3000);
                primaSopra = s.Top();
            };
            ApriFinestra(ap);
        });
        VERIFICA_UI(ui);
        // One flag rules both windows: with the register editor neither may have moved, with the
        // entry editor both must have.
        QCOMPARE(sotto != primaSotto, riordina);
        QCOMPARE(sopra != primaSopra, riordina);
    }

    // The browser's "Apri" of a register, and "Nuovo" where no archive can
    // be given.
    void browser()
    {
        const QString a = file_->aggiungi("Archivi");
        const QString r = file_->aggiungi("Registri", {{"Archivio", a}, {"Tipo", 10}, {"Titolo", "Matrimoni"}});
        ScriptedUi ui;
        ui.expectModal("fmRegistro", [&](forms::Form& f) {
            auto& g = static_cast<fmRegistro&>(f);
            QCOMPARE(g.Caption(), QStringLiteral("Registro"));
            QCOMPARE(g.Text1.value(0)->text(), QStringLiteral("Matrimoni"));
            QCOMPARE(g.ImageCombo2->currentText(), QStringLiteral("Matrimoni"));
            // For an existing register the value is set as soon as the editor opens. For a new one
            // it stays empty until the save.
            QCOMPARE(RegistroCorrente, r);
            // Closed without saving, so the register count at the end must still be one.
            f.close();
        });
        aperture::Apri({.TipoTabella = "Registri", .Percorso = file_->percorso(), .ArchivioLocale = a}, r);
        ui.expectMessage(forms::vbOK);
        // No archive is passed, and the table's own record is V3, not an archive. Nothing can own
        // the new register, so a message appears in place of the editor.
        aperture::Nuovo({.TipoTabella = "Registri", .Percorso = file_->percorso(), .VoceLocaleTabella = "V3"});
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages(), QStringList{aperture::MessaggioArchivioMancante()});
        // The single entry comes from "Apri"; "Nuovo" opened no form at all.
        QCOMPARE(ui.modalForms(), QStringList{"fmRegistro"});
        QCOMPARE(file_->conta("Registri"), 1L);
    }
};

QTEST_MAIN(TestRegistro)
#include "test_registro.moc"
