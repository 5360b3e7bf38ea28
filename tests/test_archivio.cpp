// The archive editor, and the browser's "Apri", "Nuovo" and ApriOggetto.
#include "browser/aperture.h"
#include "core/modLorvane.h"
#include "support/ProvaConFile.h"
#include "support/SchedaFinta.h"
#include "support/editori.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace modLorvane;

namespace {

// A pixel size against a size of the design in twips, drawn to scale,
// within the rounding of one pixel.
bool circaTwips(int pixel, double twips)
{
    return qAbs(pixel - forms::TwipsToPixelsX(twips * SchedaRecord::Scala())) <= 1;
}

} // namespace

// The base class supplies file_, the test's own data file, and programma_, the program folder. A
// test queues on a ScriptedUi the windows and messages it expects, then makes the call that raises
// them, then runs VERIFICA_UI. The order matters, because a modal window is answered while the
// call is still running. ArchivioCorrente, RegistroCorrente, VoceCorrente and TipoRegistroCorrente
// are shared module state, so tests that depend on them set them first or compare them after each
// step.
class TestArchivio : public ProvaConFile {
    Q_OBJECT

private slots:
    // The window as designed.
    void disegno()
    {
        // Built directly, without a file or an archive, so the checks see the state the
        // constructor leaves.
        fmArchivio a;
        QCOMPARE(a.FormName(), QStringLiteral("fmArchivio"));
        QCOMPARE(a.Caption(), QStringLiteral("Archivio"));
        QVERIFY(a.isModal());
        QCOMPARE(a.Frame2->title(), QStringLiteral("Dettagli"));
        QCOMPARE(a.Frame1->title(), QStringLiteral("Inserisci Collegamento"));
        const QStringList etichette{"Nome", "Abbreviato", "Gruppo"};
        // The index pairs each label with its box: 0 is the name, 1 the abbreviation, 2 the group.
        // The tests below type into Text1 by these numbers. The buddy link makes a label's
        // shortcut key move the focus to its box.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(a.Label1.value(i)->text(), etichette[i]);
            QCOMPARE(a.Label1.value(i)->buddy(), a.Text1.value(i));
            QVERIFY(circaTwips(a.Text1.value(i)->x(), 1200));
            QVERIFY(circaTwips(a.Text1.value(i)->width(), 3495));
        }
        QCOMPARE(a.Frame1->ListView1->headerItem()->text(0), QStringLiteral("Collegamenti Inseriti"));
        QCOMPARE(a.Frame1->ListView1->columnCount(), 1);
        const QStringList suggerimenti{"Nuovo", "Elimina", "Apri"};
        for (int i = 0; i < 3; ++i) {
            // The index follows the tooltips, 0 "Nuovo", 1 "Elimina", 2 "Apri", which is the
            // reverse of the order from top to bottom checked below.
            QCOMPARE(a.Frame1->Command3[size_t(i)]->toolTip(), suggerimenti[i]);
            QVERIFY(!a.Frame1->Command3[size_t(i)]->icon().isNull());
        }
        // With an empty list there is nothing to delete or open, so only "Nuovo" can be pressed.
        QVERIFY(a.Frame1->Command3[0]->isEnabled());
        QVERIFY(!a.Frame1->Command3[1]->isEnabled() && !a.Frame1->Command3[2]->isEnabled());
        // "Apri" at the top, "Nuovo" at the bottom, beside the list.
        QVERIFY(a.Frame1->Command3[2]->y() < a.Frame1->Command3[1]->y());
        QVERIFY(a.Frame1->Command3[1]->y() < a.Frame1->Command3[0]->y());
        QCOMPARE(a.Command1->text(), QStringLiteral("Salva"));
        QVERIFY(circaTwips(a.width(), 5055));
        // The height needs the vertical conversion, which circaTwips does not use; the scale and
        // the tolerance of one pixel are the same.
        QVERIFY(qAbs(a.height() - forms::TwipsToPixelsY(5100 * SchedaRecord::Scala())) <= 1);
        // Every caption fits its label.
        for (QLabel* l : a.Label1)
            QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->text()));
    }

    // The list: attachments, then operators, then addresses, then contact data.
    void ordineDellaLista()
    {
        // The rows go in as contact data, address, operators, file: the reverse of the order
        // expected in the list. A list that merely followed insertion would fail.
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString c = file_->aggiungi("Comunicazioni", {{"IdProprietario", a}});
        const QString l = file_->aggiungi("Luoghi", {{"IdProprietario", a}});
        const QString o = file_->aggiungi("Operatori", {{"Nome", "Piero"}, {"Tipo", 41}});
        // Operators belong to an archive through a link made by collega, whereas the other rows
        // name their owner in IdProprietario. The list has to gather both kinds.
        file_->collega(o, a);
        const QString t = file_->aggiungiTrascrittore("Anna", "segreta");
        file_->collega(t, a);
        const QString b = file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 14}, {"Nome", "x"}});
        // Rows of another archive are not listed.
        const QString altro = file_->aggiungi("Archivi", {{"Nome", "Altro"}});
        file_->aggiungi("Luoghi", {{"IdProprietario", altro}});
        file_->aggiungi("Binari", {{"IdProprietario", altro}, {"Tipo", 12}});
        ScriptedUi ui;
        QStringList voci;
        // The callback runs while the editor is open. It copies the items out as "key:text:tag",
        // so that the comparisons can follow once the editor has closed and one string covers all
        // three parts.
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            for (int i = 0; i < f.Frame1->NumeroCollegamenti(); ++i) {
                const VoceCollegamento v = f.Frame1->Collegamento(i);
                voci << v.Key + ":" + v.Text + ":" + v.Tag;
            }
        });
        VERIFICA_UI(ui);
        // A failed QCOMPARE leaves the function by default, so this count also protects the at()
        // calls below from an index past the end.
        QCOMPARE(voci.size(), 5);
        // The text shown is the kind of item and not its own name: the file called "x" appears as
        // "File", with its Tipo 14 as tag.
        QCOMPARE(voci.at(0), b + ":File:14");
        // The range covers positions 1 and 2. The two operators are compared as a set because
        // their order relative to each other is left open.
        QCOMPARE(QSet<QString>(voci.begin() + 1, voci.begin() + 3),
                 (QSet<QString>{o + ":Contatto:41", t + ":Trascrittore:42"}));
        // Addresses and contact data carry the tags 43 and 44 although their rows were added
        // without a Tipo.
        QCOMPARE(voci.at(3), l + ":Indirizzo:43");
        QCOMPARE(voci.at(4), c + ":Recapito:44");
    }

    // A new archive saved by "Nuovo" of an address and then by "Salva" is
    // one row, whose code the address carries; ArchivioCorrente follows.
    void salvatoDalPannello()
    {
        // Makes "fmLuogo" open as a SchedaFinta. The static_cast in the handler below depends on
        // this registration.
        SchedaFinta::Registra({"fmLuogo"});
        // The existing "A4" fixes the code the new archive must get, "A5".
        file_->aggiungi("Archivi", {{"Codice", "A4"}, {"Nome", "Altro"}});
        // Starts on the other archive, so finding "A5" later proves that the save moved it.
        ArchivioCorrente = "A4";
        ScriptedUi ui;
        // The empty code opens the editor on a new archive, which has no row yet.
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& f) {
            f.Text1.value(0)->setText("Curia");
            // Queued before the button is pressed, since the press opens the address window and
            // returns only after it has closed.
            ui.expectModal("fmLuogo", [&](forms::Form& g) {
                auto& luogo = static_cast<SchedaFinta&>(g);
                // The handler does the address editor's work: it adds a row owned by the code the
                // panel handed over in VoceLocale. Had the archive not been saved first, that code
                // could not be the "A5" checked at the end.
                file_->aggiungi("Luoghi", {{"IdProprietario", luogo.VoceLocale}, {"Città", "Como"}});
                g.Unload();
            });
            // Button 0 is "Nuovo" and 43 is the kind of item, the same number that tags an address
            // in the list.
            Premi(f, 0, 43);
            // The archive already has its code here, before "Salva" is pressed, and the list has
            // picked up the address just added.
            QCOMPARE(ArchivioCorrente, QStringLiteral("A5"));
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 1);
            // Changed after the first save, so "Salva" must update the row "A5" and not insert
            // another.
            f.Text1.value(2)->setText("Diocesi");
            f.Command1->click();
        });
        VERIFICA_UI(ui);
        // The two rows are "A4" and "A5"; a second insert would make three.
        QCOMPARE(file_->conta("Archivi"), 2L);
        // In SQL a Null on either side of || makes the whole result Null, so this one value proves
        // that both the name from the first save and the group from the second were stored.
        QCOMPARE(file_->valore("SELECT Nome || Gruppo FROM Archivi WHERE Codice = 'A5'").toString(),
                 QStringLiteral("CuriaDiocesi"));
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Luoghi").toString(), QStringLiteral("A5"));
        QCOMPARE(ArchivioCorrente, QStringLiteral("A5"));
    }

    // ---- The browser ----

    // "Apri" and "Nuovo" of an "Archivi" window.
    void browserArchivi()
    {
        // The first archive of the file; the one "Nuovo" creates below is therefore looked up as
        // "A2".
        const QString a1 = file_->aggiungi("Archivi", {{"Nome", "Uno"}});
        const QString op = file_->aggiungiTrascrittore("Anna", "segreta");
        // The operator given here reappears in the "OC" entries checked at the end, one for each
        // archive saved.
        aperture::Finestra w{.TipoTabella = "Archivi", .Percorso = file_->percorso(), .ConOperatore = op};
        ScriptedUi ui;
        // Runs inside Apri, while the editor is shown. The code, the path, the lock type and
        // ArchivioCorrente must therefore be set before the window appears, not after it closes.
        ui.expectModal("fmArchivio", [&](forms::Form& f) {
            auto& a = static_cast<fmArchivio&>(f);
            QCOMPARE(a.ArchivioLocale, a1);
            QCOMPARE(a.Caption(), QStringLiteral("Archivio"));
            QCOMPARE(a.Percorso, file_->percorso());
            // The cast gives both sides of QCOMPARE the same type, which its template may require.
            QCOMPARE(a.TipoLock, short(3));
            QCOMPARE(ArchivioCorrente, a1);
            QCOMPARE(a.Text1.value(0)->text(), QStringLiteral("Uno"));
            a.Text1.value(1)->setText("U");
            a.Command1->click();
        });
        // Apri returns false for an editor window even though the archive was saved; for the texts
        // in apriOggettoTesto it returns true.
        QVERIFY(!aperture::Apri(w, a1));
        ui.expectModal("fmArchivio", [&](forms::Form& f) {
            auto& a = static_cast<fmArchivio&>(f);
            QVERIFY(a.ArchivioLocale.isEmpty());
            // The previous step left a1 here, so an empty value shows that Nuovo clears the
            // current archive before it opens the editor. Saving then sets it to "A2".
            QVERIFY(ArchivioCorrente.isEmpty());
            QCOMPARE(a.Caption(), QStringLiteral("Archivio"));
            a.Text1.value(0)->setText("Due");
            a.Command1->click();
        });
        aperture::Nuovo(w);
        VERIFICA_UI(ui);
        QCOMPARE(file_->valore("SELECT Abbreviazione FROM Archivi WHERE Codice = ?", {a1}).toString(), QStringLiteral("U"));
        QCOMPARE(file_->valore("SELECT Nome FROM Archivi WHERE Codice = 'A2'").toString(), QStringLiteral("Due"));
        QVERIFY(file_->esiste("OC " + op + " " + a1));
        QVERIFY(file_->esiste("OC " + op + " A2"));
        QCOMPARE(ArchivioCorrente, QStringLiteral("A2"));
        QCOMPARE(Finestre.size(), size_t(1));
    }

    // Another copy of the program saved the archive after this editor read
    // it: the save is refused, nothing is overwritten, the editor stays open
    // with what was typed.
    void salvataggioDopoLaModificaDiUnAltro()
    {
        const QString a1 = file_->aggiungi("Archivi", {{"Nome", "Uno"}});
        ScriptedUi ui;
        // The complete text, with its line break, is compared after the editor has closed.
        ui.expectMessage(forms::vbOK, QStringLiteral("modificato da un altro utente"));
        ApriArchivio(ui, file_->percorso(), a1, [&](fmArchivio& a) {
            // Waiting twice the idle interval leaves a margin, so the outside change falls after
            // the editor's connection has gone idle.
            QTest::qWait(ado::IdleReleaseMs * 2); // the editor is open and idle
            // A connection of its own plays the other copy of the program. It is closed before the
            // editor saves, so the refusal cannot come from a file still held open.
            ado::Connection altro;
            altro.Open(StringaConnessione(file_->percorso()));
            // Both the name and Modifica change, so the stored row no longer matches what the
            // editor read. The values fill the question marks in order.
            altro.Execute(QStringLiteral("UPDATE Archivi SET Nome = ?, Modifica = ? WHERE Codice = ?"),
                          {QStringLiteral("Dell'altro"), QDateTime::currentDateTime(), a1});
            altro.Close();
            // "Mio" differs from both "Uno" and "Dell'altro", so the box and the stored row each
            // show plainly which text survived.
            a.Text1.value(0)->setText("Mio");
            a.Command1->click();
            QVERIFY(a.IsLoaded());
            QCOMPARE(a.Text1.value(0)->text(), QStringLiteral("Mio"));
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages(), QStringList{QStringLiteral("Il record è stato modificato da un altro utente dopo la "
                                                           "lettura:\r\ni dati non sono stati salvati.")});
        QCOMPARE(file_->valore("SELECT Nome FROM Archivi WHERE Codice = ?", {a1}).toString(), QStringLiteral("Dell'altro"));
    }

    // "Nuovo" of registers and entries: the archive and register handed on,
    // and the decisions for windows that have none.
    void browserNuovo_data()
    {
        // The first four columns after the table describe the situation: three codes held by the
        // window and the type stored in register R1. The others give the result: the form, one
        // variable to look up by name with its value, the caption, and the message, empty when
        // none is expected.
        QTest::addColumn<QString>("tabella");
        QTest::addColumn<QString>("archivioLocale");
        QTest::addColumn<QString>("registroLocale");
        QTest::addColumn<QString>("voceLocaleTabella");
        QTest::addColumn<int>("tipoRegistro");
        QTest::addColumn<QString>("nomeForm");   // empty: no editor
        QTest::addColumn<QString>("variabile");
        QTest::addColumn<QString>("valore");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("messaggio");
        // Two archives compete: the window belongs to A1 but A2 is the code in VoceLocaleTabella.
        // The chosen A2 wins.
        QTest::newRow("registro dell'archivio scelto") << "Registri" << "A1" << "" << "A2" << 0
            << "fmRegistro" << "ArchivioLocale" << "A2" << "Finta" << "";
        // V3 is not the code of an archive, so the window's own A1 is used instead.
        QTest::newRow("registro da Tabelle") << "Registri" << "A1" << "" << "V3" << 0
            << "fmRegistro" << "ArchivioLocale" << "A1" << "Finta" << "";
        // Neither code leads to an archive, so the message appears and no editor opens.
        QTest::newRow("registro senza archivio") << "Registri" << "" << "" << "V3" << 0
            << "" << "" << "" << "" << aperture::MessaggioArchivioMancante();
        // The register's type decides the caption of a new entry: 9 gives "Nuovo Battesimo", 10
        // "Nuovo Matrimonio", 11 "Nuova Morte".
        QTest::newRow("voce di battesimo") << "Voci" << "A1" << "R1" << "R1" << 9
            << "fmVoce" << "RegistroLocale" << "R1" << "Nuovo Battesimo" << "";
        QTest::newRow("voce di matrimonio") << "Voci" << "A1" << "R1" << "R1" << 10
            << "fmVoce" << "VoceLocaleTipo" << "10" << "Nuovo Matrimonio" << "";
        QTest::newRow("voce di morte") << "Voci" << "A1" << "R1" << "R1" << 11
            << "fmVoce" << "VoceLocaleTipo" << "11" << "Nuova Morte" << "";
        // The register exists but its type 0 has no editor: nothing opens, and no message is shown
        // either.
        QTest::newRow("voce senza tipo") << "Voci" << "A1" << "R1" << "R1" << 0
            << "" << "" << "" << "" << "";
        QTest::newRow("voce senza registro") << "Voci" << "A1" << "" << "" << 9
            << "" << "" << "" << "" << aperture::MessaggioRegistroMancante();
        // The window's own register or archive was deleted meanwhile.
        QTest::newRow("registro di un archivio eliminato") << "Registri" << "A3" << "" << "" << 0
            << "" << "" << "" << "" << aperture::MessaggioArchivioMancante();
        // A code that is not empty is not enough: browserNuovo creates only R1, so R5 has no row
        // and counts as no register at all.
        QTest::newRow("voce di un registro eliminato") << "Voci" << "A1" << "R5" << "R5" << 9
            << "" << "" << "" << "" << aperture::MessaggioRegistroMancante();
    }
    void browserNuovo()
    {
        QFETCH(QString, tabella);
        QFETCH(QString, archivioLocale);
        QFETCH(QString, registroLocale);
        QFETCH(QString, voceLocaleTabella);
        QFETCH(int, tipoRegistro);
        QFETCH(QString, nomeForm);
        QFETCH(QString, variabile);
        QFETCH(QString, valore);
        QFETCH(QString, caption);
        QFETCH(QString, messaggio);
        // Only A1, A2 and R1 exist. A3, R5 and V3 in the data rows deliberately match nothing.
        file_->aggiungi("Archivi", {{"Codice", "A1"}});
        file_->aggiungi("Archivi", {{"Codice", "A2"}});
        file_->aggiungi("Registri", {{"Codice", "R1"}, {"Archivio", "A1"}, {"Tipo", tipoRegistro}});
        SchedaFinta::Registra({"fmRegistro", "fmVoce"});
        // The type comes from the window's register, not from the module.
        TipoRegistroCorrente = tipoRegistro == 9 ? 11 : 9;
        // Old codes that must be gone at the end. The type set above is wrong on purpose too: for
        // a register of type 9 the module holds 11, so reading it from there would give "Nuova
        // Morte" in place of "Nuovo Battesimo".
        RegistroCorrente = "R9";
        VoceCorrente = "V9";
        ScriptedUi ui;
        // The handler only closes the form, because SchedaFinta has already recorded what it
        // received.
        if (!nomeForm.isEmpty())
            ui.expectModal(nomeForm, [](forms::Form& f) { f.Unload(); });
        if (!messaggio.isEmpty())
            ui.expectMessage(forms::vbOK);
        // Designated initializers must follow the order in which the fields are declared; those
        // left out keep their defaults.
        aperture::Nuovo({.TipoTabella = tabella, .Percorso = file_->percorso(), .ArchivioLocale = archivioLocale,
                         .RegistroLocale = registroLocale, .VoceLocaleTabella = voceLocaleTabella,
                         .ConOperatore = "O1"});
        VERIFICA_UI(ui);
        // The whole list is compared, so an unexpected message fails the rows that should have
        // none.
        QCOMPARE(ui.messages(), messaggio.isEmpty() ? QStringList{} : QStringList{messaggio});
        QCOMPARE(SchedaFinta::aperture().size(), nomeForm.isEmpty() ? 0 : 1);
        // Without an editor there is no recorded opening, and first() on an empty list is not
        // allowed.
        if (nomeForm.isEmpty())
            return;
        const SchedaFinta::Apertura& a = SchedaFinta::aperture().first();
        QCOMPARE(a.nomeForm, nomeForm);
        // Compared as text so that one column serves codes and numbers alike: a type of 10 arrives
        // here as "10".
        QCOMPARE(a.variabili.value(variabile).toString(), valore);
        QCOMPARE(a.variabili.value("ConOperatore").toString(), QStringLiteral("O1"));
        QCOMPARE(a.variabili.value("TipoLock").toInt(), 3);
        QCOMPARE(a.caption, caption);
        // Only an entry is given a register. For a new register the variable has to be empty,
        // whether unset or set to an empty text.
        QVERIFY(a.variabili.value("RegistroLocale").toString() == (tabella == "Voci" ? registroLocale : QString()));
        // The code of the table is emptied before the editor opens.
        QVERIFY(tabella == "Registri" ? RegistroCorrente.isEmpty() : VoceCorrente.isEmpty());
    }

    // "Apri" of the other tables: what each editor receives, and the
    // current codes.
    void browserApri()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Uno"}});
        const QString r = file_->aggiungi("Registri", {{"Archivio", a}, {"Tipo", 10}});
        // A register of type 0, used with its entry v0 for the case where Apri finds no editor.
        const QString r0 = file_->aggiungi("Registri", {{"Archivio", a}, {"Tipo", 0}});
        const QString v = file_->aggiungi("Voci", {{"Registro", r}});
        const QString v0 = file_->aggiungi("Voci", {{"Registro", r0}});
        SchedaFinta::Registra({"fmRegistro", "fmVoce", "fmIndividuo", "fmFamiglia", "fmEvento"});
        // One window serves all the calls; only TipoTabella changes before each of them.
        aperture::Finestra w{.Percorso = file_->percorso(), .ArchivioLocale = a, .RegistroLocale = r,
                             .VoceLocale = v, .ConOperatore = "O2"};
        ScriptedUi ui;
        // Five windows for six calls to Apri: the last call, on v0, must open none.
        for (int i = 0; i < 5; ++i)
            ui.expectModal([](forms::Form& f) { f.Unload(); });
        w.TipoTabella = "Registri";
        QVERIFY(!aperture::Apri(w, r));
        QCOMPARE(RegistroCorrente, r);
        w.TipoTabella = "Voci";
        QVERIFY(!aperture::Apri(w, v));
        QCOMPARE(VoceCorrente, v);
        // The type was not passed in: it comes from register r, which holds the entry v.
        QCOMPARE(TipoRegistroCorrente, 10);
        w.TipoTabella = "Individui";
        // I5, like F6 and E7 below, has no row in the file: the code is handed to the editor as it
        // is.
        aperture::Apri(w, "I5");
        w.TipoTabella = "Famiglie";
        aperture::Apri(w, "F6");
        w.TipoTabella = "Eventi";
        // The third argument is the event's type; 20 becomes the caption "Nascita" checked below.
        aperture::Apri(w, "E7", 20);
        // An entry of a register of no known type opens nothing.
        w.TipoTabella = "Voci";
        aperture::Apri(w, v0);
        // The entry and its type become current even though nothing opens, so the 10 left by the
        // earlier entry is replaced by 0.
        QCOMPARE(VoceCorrente, v0);
        QCOMPARE(TipoRegistroCorrente, 0);
        VERIFICA_UI(ui);

        const QList<SchedaFinta::Apertura>& ap = SchedaFinta::aperture();
        // The openings are recorded in call order: register, entry, individual, family, event.
        // Checking the count first keeps the indexes below within the list.
        QCOMPARE(ap.size(), 5);
        QCOMPARE(ap[0].nomeForm, QStringLiteral("fmRegistro"));
        QCOMPARE(ap[0].variabili.value("RegistroLocale").toString(), r);
        QCOMPARE(ap[0].variabili.value("ArchivioLocale").toString(), a);
        QCOMPARE(ap[0].caption, QStringLiteral("Registro"));
        QCOMPARE(ap[1].variabili.value("VoceLocale").toString(), v);
        QCOMPARE(ap[1].variabili.value("VoceLocaleTipo").toInt(), 10);
        // An existing entry is titled with the bare type, where browserNuovo expects "Nuovo
        // Matrimonio" for the same 10.
        QCOMPARE(ap[1].caption, QStringLiteral("Matrimonio"));
        QCOMPARE(ap[2].variabili.value("IndividuoLocale").toString(), QStringLiteral("I5"));
        // Besides its own code the individual receives the window's current entry, v.
        QCOMPARE(ap[2].variabili.value("VoceLocale").toString(), v);
        QCOMPARE(ap[2].caption, QStringLiteral("Individuo"));
        QCOMPARE(ap[3].variabili.value("FamigliaLocale").toString(), QStringLiteral("F6"));
        QCOMPARE(ap[3].caption, QStringLiteral("Famiglia"));
        QCOMPARE(ap[4].variabili.value("EventoLocale").toString(), QStringLiteral("E7"));
        QCOMPARE(ap[4].variabili.value("EventoLocaleTipo").toString(), QStringLiteral("20"));
        QCOMPARE(ap[4].label2Caption, QStringLiteral("Nascita"));
        QCOMPARE(ap[4].label2Tag, QStringLiteral("20"));
        QCOMPARE(ap[4].caption, QStringLiteral("Nascita"));
        for (const SchedaFinta::Apertura& x : ap) {
            QCOMPARE(x.variabili.value("Percorso").toString(), file_->percorso());
            QCOMPARE(x.variabili.value("ConOperatore").toString(), QStringLiteral("O2"));
            QCOMPARE(x.variabili.value("TipoLock").toInt(), 3);
            QVERIFY(x.caricataPrimaDellaVisione);
        }
    }

    // ApriOggetto of texts: editable whatever the dialog's previous mode,
    // written back by the flags; an emptied text is refused.
    void apriOggettoTesto()
    {
        const QString nota = file_->aggiungi("Binari", {{"IdProprietario", "A1"}, {"Tipo", 12}, {"Nome", "N"}, {"Campolungo", QByteArray("nota")}});
        // Added without Nome and Campolungo, so both are Null.
        const QString testo = file_->aggiungi("Binari", {{"IdProprietario", "A1"}, {"Tipo", 13}});
        aperture::Finestra w{.TipoTabella = "Binari", .Percorso = file_->percorso()};
        // The dialog is shared and keeps its mode between uses. Leaving 1 in it shows that opening
        // a text sets the mode to 3 again.
        TxtL().TipoLock = 1;
        ScriptedUi ui;
        AttendiTesto(ui, [](fmTxtL& d) {
            QCOMPARE(d.Caption(), QStringLiteral("Nota"));
            QCOMPARE(d.TipoLock, short(3));
            QCOMPARE(d.Text1->toPlainText(), QStringLiteral("nota"));
            // Only the title is changed; the stored text must come through the save as it was.
            d.Text2->setText("Titolo nuovo");
            d.Command1->click();
        });
        QVERIFY(aperture::Apri(w, nota, 12));
        // Null text and title open empty.
        AttendiTesto(ui, [](fmTxtL& d) {
            QCOMPARE(d.Caption(), QStringLiteral("Testo riportato"));
            QVERIFY(d.Text1->toPlainText().isEmpty() && d.Text2->text().isEmpty());
            ScriviTesto(d, "", "trascritto");
        });
        QVERIFY(aperture::Apri(w, testo, 13));
        // The message is queued first because it appears while the dialog is being saved with a
        // title but no text.
        ui.expectMessage(forms::vbOK);
        AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "X", ""); });
        // Called directly, the type comes first and the code second, the opposite of Apri.
        aperture::ApriOggetto(12, nota);
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages(), QStringList{"Impossibile salvare un testo vuoto"});
        // The refused save wrote neither part: the title is still the one from the first opening,
        // not "X".
        QCOMPARE(file_->valore("SELECT Nome || '|' || Campolungo FROM Binari WHERE Codice = ?", {nota}).toString(),
                 QStringLiteral("Titolo nuovo|nota"));
        // A title left blank stays Null and does not become an empty text.
        QVERIFY(ado::IsNull(file_->valore("SELECT Nome FROM Binari WHERE Codice = ?", {testo})));
        QCOMPARE(file_->valore("SELECT Campolungo FROM Binari WHERE Codice = ?", {testo}).toByteArray(), QByteArray("trascritto"));
        // The variables that carry text and title are empty again even after the refusal, so
        // nothing passes to the next text opened.
        QVERIFY(TestoLungo.isEmpty() && TitoloTesto.isEmpty());
    }

    // ApriOggetto of a file writes into the folder "File", never over the
    // program's own files, and names that folder in its question.
    void apriOggettoFile()
    {
        // The attachment has the same name as the settings file created below, which is the
        // collision this test is about.
        const QString b = file_->aggiungi("Binari", {{"IdProprietario", "A1"}, {"Tipo", 14}, {"Nome", "lorvane.ini"},
                                                     {"Campolungo", QByteArray("allegato")}});
        {
            // The enclosing block destroys the QFile, which flushes and closes it before
            // ApriOggetto runs.
            QFile impostazioni(QDir(programma_.path()).filePath("lorvane.ini"));
            QVERIFY(impostazioni.open(QIODevice::WriteOnly));
            impostazioni.write("[Generale]\n");
        }
        ScriptedUi ui;
        // No message is queued here: the folder "File" has no such file yet, and the one in the
        // program folder must not raise the question. The second call finds the copy made by the
        // first and asks; "No" opens that copy.
        aperture::ApriOggetto(14, b);
        ui.expectMessage(forms::vbNo);
        aperture::ApriOggetto(14, b);
        VERIFICA_UI(ui);
        const QString cartella = QDir(programma_.path()).filePath("File");
        QCOMPARE(ui.messages(), QStringList{forms::Lines({"Il file lorvane.ini",
                                                          "è già presente nella cartella " + cartella + "/",
                                                          "Si per sovrascriverlo No per aprire il file esistente"})});
        // Both calls open the same path inside "File", whether the file was just written or
        // already there.
        QCOMPARE(ui.shellTargets(), (QStringList{cartella + "/lorvane.ini", cartella + "/lorvane.ini"}));
        QFile impostazioni(QDir(programma_.path()).filePath("lorvane.ini"));
        QVERIFY(impostazioni.open(QIODevice::ReadOnly));
        QCOMPARE(impostazioni.readAll(), QByteArray("[Generale]\n"));
    }
};

// The moc file must be included here because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestArchivio)
#include "test_archivio.moc"
