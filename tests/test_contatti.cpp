// The address and contact-data editors.
#include "core/modLorvane.h"
#include "editors/contacts/fmLuogo.h"
#include "editors/contacts/fmOperatore.h"
#include "editors/contacts/fmRecapito.h"
#include "support/ProvaConFile.h"
#include "support/editori.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace modLorvane;

namespace {

// Shared by the refusals of both editors, so the exact wording is kept in one place.
const QString kAlmenoUna = QStringLiteral("Inserire almeno una voce");

// Opens an address or contact-data editor as the panel of `proprietario` does.
template <class Scheda>
void apri(ScriptedUi& ui, const QString& percorso, const QString& proprietario, const QString& codice,
          const std::function<void(Scheda&)>& dentro, const QString& operatore = {}, short tipoLock = 3)
{
    // What differs between the two editors follows from this flag: the form name, the variable
    // that carries the record's code, and the last text passed to ApriScheda. A type other than
    // fmLuogo is treated as fmRecapito.
    const bool luogo = std::is_same_v<Scheda, fmLuogo>;
    QList<QPair<QByteArray, QVariant>> variabili = {{"Percorso", percorso}, {"VoceLocale", proprietario}};
    // The code is passed only for an existing record. Without it the editor starts a new one,
    // which gets its code when it is first saved.
    if (!codice.isEmpty())
        variabili.append({luogo ? "LuogoLocale" : "RecapitoLocale", codice});
    // An empty operator means that nobody is logged in, and then saving links the record to no
    // transcriber. The default lock, 3, lets the editor write; solaLettura() passes 1 instead.
    variabili.append({"ConOperatore", operatore});
    variabili.append({"TipoLock", tipoLock});
    ApriScheda<Scheda>(ui, luogo ? "fmLuogo" : "fmRecapito", variabili, dentro,
                       luogo ? QStringLiteral("Indirizzo") : QStringLiteral("Recapito"));
}

// Puts the same text in all the boxes. The tests pass an empty string or spaces to make an editor
// blank on screen, including one whose record has stored values.
void riempi(SchedaRecord& s, const QString& testo)
{
    for (forms::TextBox* box : s.Text1)
        box->setText(testo);
}

} // namespace

// The expected codes, such as L1, C1 or O2, are the first ones given out in each table, so every
// test and data row relies on `file_` starting without records of its own.
class TestContatti : public ProvaConFile {
    Q_OBJECT

private slots:
    // The seven boxes of each, their labels and fields, and the sizes.
    void disegno_data()
    {
        QTest::addColumn<QString>("nomeForm");
        QTest::addColumn<QStringList>("etichette");
        QTest::addColumn<QStringList>("campi");
        // Heights are in twips, the unit of the form design, and are converted to pixels in
        // disegno().
        QTest::addColumn<double>("altezza");
        QTest::newRow("indirizzo") << "fmLuogo"
                                   << QStringList{"Indirizzo linea 1", "Indirizzo linea 2", "Indirizzo linea 3",
                                                  "Città", "Stato", "Nazione", "Codice postale"}
                                   << QStringList{"Indirizzo1", "Indirizzo2", "Indirizzo3", "Città", "Stato",
                                                  "Nazione", "CodicePostale"}
                                   << 6645.0;
        QTest::newRow("recapito") << "fmRecapito"
                                  << QStringList{"Telefono", "Cellulare", "Fax", "E-mail", "Pagina Web", "Altro",
                                                 "Altro"}
                                  << QStringList{"Telefono", "Cellulare", "Fax", "E-mail", "PaginaWeb", "Altro1",
                                                 "Altro2"}
                                  << 6480.0;
    }
    void disegno()
    {
        QFETCH(QString, nomeForm);
        QFETCH(QStringList, etichette);
        QFETCH(QStringList, campi);
        QFETCH(double, altezza);
        std::unique_ptr<SchedaRecord> s = CreaScheda(nomeForm);
        QVERIFY(s);
        QCOMPARE(s->Caption(), nomeForm == "fmLuogo" ? QStringLiteral("Luogo") : QStringLiteral("Recapito"));
        QCOMPARE(s->Text1.size(), 7);
        for (int i = 0; i < 7; ++i) {
            // Label, box and field description are tied together by index alone: position i must
            // mean the same field in all three, or a value would be stored under another label.
            QCOMPARE(s->Label1.value(i)->text(), etichette[i]);
            QCOMPARE(s->Label1.value(i)->buddy(), s->Text1.value(i));
            QCOMPARE(s->Descrizione().Caselle.at(i).Campo, campi[i]);
            // The label's preferred width must fit the width it was given, or the text would be
            // cut off with the font in use.
            QVERIFY2(s->Label1.value(i)->sizeHint().width() <= s->Label1.value(i)->width(),
                     qPrintable(etichette[i]));
            // Each box lies below the one before it, so the order on screen follows the index; the
            // first has nothing to be compared with.
            if (i > 0)
                QVERIFY(s->Text1.value(i)->y() > s->Text1.value(i - 1)->y());
        }
        // At 96 dots per inch a pixel is 15 twips, so with a scale of 1 the address form is 6645 /
        // 15 = 443 pixels high and the contact-data form 6480 / 15 = 432. One pixel of difference
        // is allowed for rounding.
        QVERIFY(qAbs(s->height() - forms::TwipsToPixelsY(altezza * SchedaRecord::Scala())) <= 1);
        // bottom() is the last row of pixels inside the button, so being less than the height
        // means that the whole button fits above the lower edge.
        QVERIFY(s->Command1->geometry().bottom() < s->height());
    }

    // Every field is stored, and read back; "E-mail" too.
    void salvaERiapri_data()
    {
        QTest::addColumn<QString>("nomeForm");
        QTest::newRow("indirizzo") << "fmLuogo";
        QTest::newRow("recapito") << "fmRecapito";
    }
    void salvaERiapri()
    {
        QFETCH(QString, nomeForm);
        const bool luogo = nomeForm == "fmLuogo";
        const QString tabella = luogo ? "Luoghi" : "Comunicazioni";
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString t = file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        // Each box gets a text made from its own index, v0 to v6, so two fields swapped between
        // saving and loading show up in the comparison.
        auto scrivi = [](SchedaRecord& s) {
            for (auto it = s.Text1.cbegin(); it != s.Text1.cend(); ++it)
                it.value()->setText(QStringLiteral("v%1").arg(it.key()));
            s.Command1->click();
        };
        QStringList letti;
        // Collects the texts in the order in which Text1 is walked; the comparison below expects
        // ascending indexes.
        auto leggi = [&letti](SchedaRecord& s) {
            for (forms::TextBox* box : s.Text1)
                letti << box->text();
        };
        if (luogo) {
            apri<fmLuogo>(ui, file_->percorso(), a, {}, scrivi, t);
            // The owner passed here, A99, is not the one the record was saved with: the record
            // must be found by its code alone. Nothing is saved this time, so the stored owner is
            // still the first one.
            apri<fmLuogo>(ui, file_->percorso(), "A99", "L1", leggi);
        } else {
            apri<fmRecapito>(ui, file_->percorso(), a, {}, scrivi, t);
            apri<fmRecapito>(ui, file_->percorso(), "A99", "C1", leggi);
        }
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
        const QString codice = luogo ? "L1" : "C1";
        // A table name cannot be a bound parameter, so it is put into the text of the query.
        QCOMPARE(file_->valore(QStringLiteral("SELECT IdProprietario FROM [%1]").arg(tabella)).toString(), a);
        QCOMPARE(letti, (QStringList{"v0", "v1", "v2", "v3", "v4", "v5", "v6"}));
        // The hyphen makes the brackets necessary: without them SQL would read the name as a
        // subtraction. The e-mail is box 3, hence "v3".
        if (!luogo)
            QCOMPARE(file_->valore("SELECT [E-mail] FROM Comunicazioni").toString(), QStringLiteral("v3"));
        // Saving with a logged-in transcriber also links them to the new record. The key reads OC,
        // operator, record.
        QVERIFY(file_->esiste("OC " + t + " " + codice));
    }

    // "Nuovo" of the address refuses while every box is blank on screen,
    // whether or not the address was saved; the stored row is left alone.
    void nuovoIndirizzoVuoto_data()
    {
        QTest::addColumn<bool>("salvato");
        QTest::addColumn<QString>("testo");
        QTest::newRow("nuovo, vuoto") << false << "";
        QTest::newRow("nuovo, di spazi") << false << "   ";
        QTest::newRow("salvato, svuotato") << true << "";
    }
    void nuovoIndirizzoVuoto()
    {
        QFETCH(bool, salvato);
        QFETCH(QString, testo);
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        // An empty code makes apri() start a new address, so the same steps cover both the unsaved
        // and the saved case.
        const QString l = salvato ? file_->aggiungi("Luoghi", {{"IdProprietario", a}, {"Città", "Como"}}) : QString();
        // The total over the file is compared again at the end. It would reveal an address, a text
        // or a link written in spite of the refusal.
        const long prima = file_->righeTotali();
        ScriptedUi ui;
        // This function runs while the form is open. A check that fails in it leaves just this
        // function, not the test, which goes on to the checks after apri().
        apri<fmLuogo>(ui, file_->percorso(), a, l, [&](fmLuogo& f) {
            riempi(f, testo);
            ui.expectMessage(forms::vbOK, kAlmenoUna);
            // Presses "Nuovo" (button 0) for an entry of type 12, a text. The expected message is
            // queued first because the refusal comes during the press.
            Premi(f, 0, 12);
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 0);
            // The refusal leaves the editor open, so the user can fill a box and try again.
            QVERIFY(f.IsLoaded());
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages(), QStringList{kAlmenoUna});
        QCOMPARE(ui.modalForms(), QStringList{"fmLuogo"}); // no text dialog
        QCOMPARE(file_->righeTotali(), prima);
        // The boxes were emptied on screen, but the refused "Nuovo" must not carry that into the
        // stored row.
        if (salvato)
            QCOMPARE(file_->valore("SELECT Città FROM Luoghi WHERE Codice = ?", {l}).toString(), QStringLiteral("Como"));
    }

    // With one box filled, "Nuovo" of a text saves the address first and the
    // text belongs to it; a blank address is stored by "Salva".
    void indirizzo()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        ScriptedUi ui;
        apri<fmLuogo>(ui, file_->percorso(), a, {}, [&](fmLuogo& f) {
            f.Text1.value(6)->setText("22100");
            // The text dialog is modal and opens within Premi(), so what to do in it has to be
            // arranged beforehand.
            AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Orari", "Chiuso il lunedì"); });
            Premi(f, 0, 12);
            // The text needs the code of an owner, so the address had to be saved first; the
            // editor now holds the code it was given.
            QCOMPARE(f.LuogoLocale, QStringLiteral("L1"));
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 1);
        });
        // A second new address for the same archive, with nothing but spaces. Here "Salva" accepts
        // it and closes the editor, while "Nuovo" would have refused it.
        apri<fmLuogo>(ui, file_->percorso(), a, {}, [&](fmLuogo& f) {
            riempi(f, "  ");
            f.Command1->click();
            QVERIFY(!f.IsLoaded());
        });
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
        // One query checks both columns: joining with || gives NULL if either is NULL, so a
        // missing owner or postal code cannot pass unnoticed.
        QCOMPARE(file_->valore("SELECT IdProprietario || CodicePostale FROM Luoghi WHERE Codice = 'L1'").toString(),
                 a + "22100");
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Binari WHERE Nome = 'Orari'").toString(),
                 QStringLiteral("L1"));
        // coalesce returns the first value that is not NULL, so its being NULL proves that all
        // seven fields are. The two spaces typed in each box were therefore stored as NULL and not
        // as text.
        QCOMPARE(file_->conta("Luoghi", "Codice = 'L2' AND IdProprietario = ? AND coalesce(Indirizzo1, Indirizzo2, "
                                        "Indirizzo3, Città, Stato, Nazione, CodicePostale) IS NULL", {a}),
                 1L);
        QCOMPARE(file_->conta("OperatoriContesti"), 0L); // nobody logged in
    }

    // Contact data with every box blank are refused by "Salva" and by
    // "Nuovo"; saved ones emptied on screen keep their stored values.
    void recapitoVuoto_data()
    {
        QTest::addColumn<bool>("salvato");
        QTest::addColumn<bool>("nuovo"); // "Nuovo" of a text, else "Salva"
        QTest::addColumn<QString>("testo");
        QTest::newRow("Salva, vuoto") << false << false << "";
        QTest::newRow("Salva, di spazi") << false << false << " ";
        QTest::newRow("Nuovo, vuoto") << false << true << "";
        QTest::newRow("Salva, salvato e svuotato") << true << false << "";
    }
    void recapitoVuoto()
    {
        QFETCH(bool, salvato);
        QFETCH(bool, nuovo);
        QFETCH(QString, testo);
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        // The stored record has an e-mail and nothing else, so emptying the boxes on screen leaves
        // no entry at all.
        const QString c = salvato ? file_->aggiungi("Comunicazioni", {{"IdProprietario", a}, {"E-mail", "a@b.it"}})
                                  : QString();
        const long prima = file_->righeTotali();
        ScriptedUi ui;
        apri<fmRecapito>(ui, file_->percorso(), a, c, [&](fmRecapito& f) {
            riempi(f, testo);
            // Both buttons must give the same message, so it is queued once, before the choice
            // between them.
            ui.expectMessage(forms::vbOK, kAlmenoUna);
            if (nuovo)
                Premi(f, 0, 13);
            else
                f.Command1->click();
            QVERIFY(f.IsLoaded());
            // The boxes keep what was typed, spaces included: the refusal neither trims them nor
            // reloads the stored values.
            QCOMPARE(f.Text1.value(0)->text(), testo);
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages(), QStringList{kAlmenoUna});
        QCOMPARE(ui.modalForms(), QStringList{"fmRecapito"});
        QCOMPARE(file_->righeTotali(), prima);
        // Being refused for lack of entries does not count as a failed save, so the shared flag
        // must stay false.
        QCOMPARE(SalvataggioFallito, false);
        if (salvato)
            QCOMPARE(file_->valore("SELECT [E-mail] FROM Comunicazioni").toString(), QStringLiteral("a@b.it"));
    }

    // Contact data with only an e-mail: "Nuovo" of a contact person saves
    // them first; the contact person and the transcriber are listed, the
    // operators of the owner are not.
    void contattoDelRecapito()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString t = file_->aggiungiTrascrittore("Anna", "segreta");
        const QString altro = file_->aggiungi("Operatori", {{"Nome", "Dell'archivio"}, {"Tipo", 41}});
        // This operator is linked to the archive, not to its contact data. The check at the end
        // makes sure the list does not take in the operators of the owner.
        file_->collega(altro, a);
        ScriptedUi ui;
        QStringList voci;
        apri<fmRecapito>(ui, file_->percorso(), a, {}, [&](fmRecapito& f) {
            // Box 3 is the e-mail; one filled box is enough for the contact data to be saved.
            f.Text1.value(3)->setText("curia@example.it");
            ui.expectModal("fmOperatore", [&](forms::Form& g) {
                auto& o = static_cast<fmOperatore&>(g);
                // The operator's editor already receives C1 as its owner, which proves that the
                // contact data were saved before it opened and not after it closed. The type of
                // the button pressed and the logged-in transcriber are handed on as well.
                QCOMPARE(o.VoceLocale, QStringLiteral("C1"));
                QCOMPARE(o.TipoOperatore, 41);
                QCOMPARE(o.ConOperatore, t);
                o.Text1.value(0)->setText("Piero");
                o.Command1->click();
            });
            Premi(f, 0, 41);
            for (int i = 0; i < f.Frame1->NumeroCollegamenti(); ++i)
                voci << f.Frame1->Collegamento(i).Key + ":" + f.Frame1->Collegamento(i).Tag;
        }, t);
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Comunicazioni WHERE Codice = 'C1'").toString(), a);
        // Compared as sets because the order of the list does not matter here. The transcriber and
        // the archive's operator took the first two codes, so the new contact person is O3.
        QCOMPARE(QSet<QString>(voci.begin(), voci.end()), (QSet<QString>{t + ":42", "O3:41"}));
    }

    // From an archive's list: a contact person, an address and contact data
    // are made in their own editors, listed, and opened again.
    void dallArchivio()
    {
        const QString t = file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        QStringList voci;
        QString riaperto;
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            // The archive is new and has just a name. The first "Nuovo" has to save it, so that
            // the three records made below have an owner to refer to.
            a.Text1.value(0)->setText("Curia");
            ui.expectModal("fmOperatore", [&](forms::Form& f) {
                auto& o = static_cast<fmOperatore&>(f);
                QCOMPARE(o.Caption(), QStringLiteral("Contatto"));
                o.Text1.value(0)->setText("Piero");
                o.Command1->click();
            });
            // Each press opens the editor that matches its type: 41 a contact person, 43 an
            // address, 44 contact data. The modal form is announced before each press because
            // Premi() returns only after it has closed.
            Premi(a, 0, 41);
            ui.expectModal("fmLuogo", [&](forms::Form& f) {
                // The base class is enough here, since just the boxes and the "Salva" button
                // common to both editors are used.
                static_cast<SchedaRecord&>(f).Text1.value(3)->setText("Como");
                static_cast<SchedaRecord&>(f).Command1->click();
            });
            Premi(a, 0, 43);
            ui.expectModal("fmRecapito", [&](forms::Form& f) {
                static_cast<SchedaRecord&>(f).Text1.value(0)->setText("031 123");
                static_cast<SchedaRecord&>(f).Command1->click();
            });
            Premi(a, 0, 44);
            for (int i = 0; i < a.Frame1->NumeroCollegamenti(); ++i)
                voci << a.Frame1->Collegamento(i).Tag;
            // The position in the list is not assumed: the contact data are found by their type
            // and then selected, because the button used below works on the selected entry.
            for (int i = 0; i < a.Frame1->NumeroCollegamenti(); ++i)
                if (a.Frame1->Collegamento(i).Tag == "44")
                    a.Frame1->ScegliCollegamento(i);
            ui.expectModal("fmRecapito", [&](forms::Form& f) {
                riaperto = static_cast<SchedaRecord&>(f).Text1.value(0)->text();
                // Closes without saving, since reading the box was the whole purpose of reopening.
                f.Unload();
            });
            // Button 2 opens the selected entry. Its handler is called directly, and the form
            // announced just above must open in answer.
            a.Command3_Click(2);
        }, t);
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
        // The count is checked apart from the set, which would hide an entry listed twice. Three
        // entries were made here; the fourth is the transcriber, of type 42.
        QCOMPARE(voci.size(), 4);
        QCOMPARE(QSet<QString>(voci.begin(), voci.end()), (QSet<QString>{"41", "42", "43", "44"}));
        QCOMPARE(riaperto, QStringLiteral("031 123"));
        // A contact person belongs to the archive through a link, whereas the address and the
        // contact data carry the owner in a column of their own.
        QVERIFY(file_->esiste("OC O2 A1"));
        QVERIFY(file_->esiste("OC " + t + " O2"));
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Luoghi").toString(), QStringLiteral("A1"));
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Comunicazioni").toString(), QStringLiteral("A1"));
        QVERIFY(file_->esiste("OC " + t + " L1") && file_->esiste("OC " + t + " C1"));
    }

    // Opened from a read-only editor: "Nuovo" and "Elimina" disabled, and
    // "Salva" writes nothing.
    void solaLettura()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString l = file_->aggiungi("Luoghi", {{"IdProprietario", a}, {"Città", "Como"}});
        // With a text in the list, "Elimina" has something to act on, so its being disabled comes
        // from the read-only opening and not from an empty list.
        file_->aggiungi("Binari", {{"IdProprietario", l}, {"Tipo", 12}});
        ScriptedUi ui;
        apri<fmLuogo>(ui, file_->percorso(), a, l, [&](fmLuogo& f) {
            QVERIFY(!f.Frame1->Command3[0]->isEnabled());
            QVERIFY(!f.Frame1->Command3[1]->isEnabled());
            // Opening an entry stays possible, because looking at it changes nothing.
            QVERIFY(f.Frame1->Command3[2]->isEnabled());
            f.Text1.value(3)->setText("Lecco");
            f.Command1->click();
            // "Salva" closes the editor as usual, without a message, although the town typed above
            // is not stored.
            QVERIFY(!f.IsLoaded());
        }, {}, 1);
        VERIFICA_UI(ui);
        QCOMPARE(file_->valore("SELECT Città FROM Luoghi").toString(), QStringLiteral("Como"));
    }
};

QTEST_MAIN(TestContatti)
#include "test_contatti.moc"
