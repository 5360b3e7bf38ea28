// The linked-records panel on the archive editor: the kinds, the list, and
// the shared categories of "Nuovo", "Elimina" and "Apri".
#include "core/modLorvane.h"
#include "support/ProvaConFile.h"
#include "support/SchedaFinta.h"
#include "support/editori.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace modLorvane;

namespace {

// Each item becomes one "Key:Text:Tag" string, so a single comparison checks keys, captions,
// kinds, order and number of items together. A note with key B1 of kind 12 reads "B1:Nota:12".
QStringList testi(const PannelloCollegamenti& p)
{
    QStringList t;
    for (int i = 0; i < p.NumeroCollegamenti(); ++i)
        t << p.Collegamento(i).Key + ":" + p.Collegamento(i).Text + ":" + p.Collegamento(i).Tag;
    return t;
}

} // namespace

// The lambda given to ApriArchivio runs while the editor is open, and the checks on the file
// mostly follow once it has closed. Literal keys such as A1, B1 and O1, and counts such as an
// empty Binari, hold only when each test function starts on an empty file. Answers to messages and
// dialogs have to be queued in ScriptedUi before the click that uses them, in the order of use.
class TestPannello : public ProvaConFile {
    Q_OBJECT

private slots:
    // The kinds of class bit 1 in the order of their text, as pick list items.
    void tipiOfferti()
    {
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            PannelloCollegamenti& p = *a.Frame1;
            QVERIFY(!p.ImageCombo1->isEditable());
            // No kind is chosen beforehand, and TipoScelto then gives a value that tests as false.
            // nuovoRifiutato depends on this starting state for its first press.
            QCOMPARE(p.ImageCombo1->currentIndex(), -1);
            QVERIFY(!p.TipoScelto());
            ado::Recordset atteso;
            // The expected items come from the table itself, so a new kind needs no change here.
            // Tipo % 2 = 1 keeps the rows whose lowest bit is set: 1, 3 and 5 pass, 2 and 4 do
            // not.
            atteso.Open("SELECT Codice, L1, Tipo FROM Traduzioni WHERE Tipo % 2 = 1 ORDER BY L1",
                        file_->connessione());
            QStringList voci, attese;
            for (; !atteso.EOF(); atteso.MoveNext())
                attese << "K" + atteso.Fields(0).Text() + "|" + atteso.Fields(1).Text() + "|" + atteso.Fields(2).Text();
            for (int i = 0; i < p.NumeroTipi(); ++i)
                voci << p.Tipo(i).Key + "|" + p.Tipo(i).Text + "|" + p.Tipo(i).Tag;
            // Two empty lists would compare equal, so a minimum size makes sure that the
            // comparison below has something to compare.
            QVERIFY(attese.size() >= 6);
            QCOMPARE(voci, attese);
        });
        VERIFICA_UI(ui);
    }

    // "Nuovo" without a kind, and on an archive that cannot be saved.
    void nuovoRifiutato()
    {
        ScriptedUi ui;
        // One answer for each of the two refusals. takeMessages hands over the texts and empties
        // the store, so the second comparison sees just the second message.
        ui.expectMessage(forms::vbOK);
        ui.expectMessage(forms::vbOK);
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            // The button numbers follow Command3: 0 is "Nuovo", 1 is "Elimina", 2 is "Apri".
            // Without a third argument no kind is picked, and that is what is refused here.
            Premi(a, 0);
            QCOMPARE(ui.takeMessages(), QStringList{"Selezionare una voce"});
            // Now a kind is given, but the archive has neither key nor name. The attachment needs
            // a saved owner, so the refusal comes from the save that goes before it.
            Premi(a, 0, 12);
            QCOMPARE(ui.takeMessages(), QStringList{"Impossibile salvare un archivio senza nome"});
            QVERIFY(a.IsLoaded());
            QVERIFY(!SalvataggioFallito);
            QCOMPARE(a.Frame1->NumeroCollegamenti(), 0);
        });
        VERIFICA_UI(ui);
        // Only the archive editor itself was opened: the refusal comes before any text dialog
        // appears.
        QVERIFY(ui.modalForms() == QStringList{"fmArchivio"});
        // Counted over the whole file, so a half-made archive, attachment or link would show as
        // well.
        QCOMPARE(file_->righeTotali(), 0L);
    }

    // "Nuovo" of a text saves the new archive first; "Salva" then updates
    // the same row.
    void nuovoTesto()
    {
        // The first operator of an empty file gets the key O1. The "O1" handed to ApriArchivio at
        // the end of the call and the link "OC O1 A1" checked below rely on it.
        file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            a.Text1.value(0)->setText("Curia");
            // The handler must be in place before Premi, because the dialog is modal: it opens, is
            // filled in and closes inside that call.
            AttendiTesto(ui, [&](fmTxtL& d) {
                QCOMPARE(d.Caption(), QStringLiteral("Nota"));
                QCOMPARE(d.TipoLock, short(3));
                QVERIFY(d.Text1->toPlainText().isEmpty() && d.Text2->text().isEmpty());
                ScriviTesto(d, "Titolo", "Il corpo\ndella nota");
            });
            Premi(a, 0, 12);
            // The key is there while the editor is still open, so the save took place within
            // "Nuovo" and not at the later click on "Salva".
            QCOMPARE(a.ArchivioLocale, QStringLiteral("A1"));
            // The second entry is the transcriber who opened the editor. Saving the new archive
            // linked him to it, and the list built afterwards shows that link next to the new
            // note.
            QCOMPARE(testi(*a.Frame1), (QStringList{"B1:Nota:12", "O1:Trascrittore:42"}));
            QCOMPARE(a.Frame1->CollegamentoScelto()->Key, QStringLiteral("B1"));
            QVERIFY(a.Frame1->Command3[1]->isEnabled() && a.Frame1->Command3[2]->isEnabled());
            // A change made after the first save. It can reach the file only through "Salva", and
            // the count of one archive below shows that this was an update and not a second
            // insert.
            a.Text1.value(1)->setText("Cu");
            a.Command1->click();
        }, "O1");
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Archivi"), 1L);
        QCOMPARE(file_->valore("SELECT Abbreviazione FROM Archivi WHERE Codice = 'A1'").toString(), QStringLiteral("Cu"));
        // The fields are joined into one text to compare them at once. In SQL a join with NULL
        // gives NULL, so a field left unset fails the comparison too.
        QCOMPARE(file_->valore("SELECT IdProprietario || '|' || Tipo || '|' || Nome FROM Binari WHERE Codice = 'B1'").toString(),
                 QStringLiteral("A1|12|Titolo"));
        QCOMPARE(file_->valore("SELECT Campolungo FROM Binari WHERE Codice = 'B1'").toByteArray(),
                 QByteArray("Il corpo\ndella nota"));
        QVERIFY(file_->esiste("OC O1 A1"));
        QCOMPARE(file_->conta("OperatoriContesti"), 1L); // an attachment gets no link
        // These variables live outside the form and must be empty again once the text is stored.
        // apriTesto checks what the user would see of it: a later new text starts blank.
        QVERIFY(TestoLungo.isEmpty() && TitoloTesto.isEmpty());
    }

    // A new text left blank adds nothing and says nothing.
    void nuovoTestoVuoto_data()
    {
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<QString>("corpo");
        QTest::addColumn<bool>("salva");
        QTest::newRow("nulla") << "" << "" << false;
        // A body of spaces and line breaks counts as blank, and a title alone does not make a
        // note, even when "Salva" is pressed.
        QTest::newRow("solo titolo") << "Titolo" << "  \n " << true;
        QTest::newRow("scritto ma non salvato") << "Titolo" << "Corpo" << false;
    }
    void nuovoTestoVuoto()
    {
        QFETCH(QString, titolo);
        QFETCH(QString, corpo);
        QFETCH(bool, salva);
        // The archive is already stored, so "Nuovo" can go straight to the text dialog and Binari
        // is the table to watch.
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            AttendiTesto(ui, [&](fmTxtL& d) {
                d.Text2->setText(titolo);
                d.Text1->setPlainText(corpo);
                // Without this click the dialog ends with the text still in its boxes, which is
                // the case of the third row.
                if (salva)
                    d.Command1->click();
            });
            Premi(f, 0, 13);
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 0);
        });
        VERIFICA_UI(ui);
        // Blank new texts are dropped silently. Emptying a stored text is treated differently:
        // apriTesto expects a message for that.
        QVERIFY(ui.messages().isEmpty());
        QCOMPARE(file_->conta("Binari"), 0L);
        QVERIFY(TestoLungo.isEmpty() && TitoloTesto.isEmpty());
    }

    // "Apri" of texts: each its own; the title alone; an emptied text;
    // read-only.
    void apriTesto()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString b1 = file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 12}, {"Nome", "Uno"}, {"Campolungo", QByteArray("primo")}});
        const QString b2 = file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 13}, {"Nome", "Due"}, {"Campolungo", QByteArray("secondo")}});
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            QCOMPARE(testi(*f.Frame1), (QStringList{b1 + ":Nota:12", b2 + ":Testo riportato:13"}));
            // Each opens its own text, in either order.
            for (int i : {1, 0, 1}) {
                // The order 1, 0, 1 moves both forwards and back, so a dialog that kept the text
                // of the record opened before it would be caught.
                f.Frame1->ScegliCollegamento(i);
                // The item number is captured by value, so the handler keeps the number of this
                // pass whenever it runs.
                AttendiTesto(ui, [&, i](fmTxtL& d) {
                    QCOMPARE(d.Caption(), i ? QStringLiteral("Testo riportato") : QStringLiteral("Nota"));
                    QCOMPARE(d.Text1->toPlainText(), i ? QStringLiteral("secondo") : QStringLiteral("primo"));
                    QCOMPARE(d.Text2->text(), i ? QStringLiteral("Due") : QStringLiteral("Uno"));
                    QCOMPARE(d.TipoLock, short(3));
                });
                Premi(f, 2);
            }
            // Only the title edited and saved.
            f.Frame1->ScegliCollegamento(0);
            // The body is left as loaded. The checks after the editor closes expect the new title
            // "Uno bis" next to the old body "primo", so saving a title must not lose the text.
            AttendiTesto(ui, [](fmTxtL& d) { d.Text2->setText("Uno bis"); d.Command1->click(); });
            Premi(f, 2);
            // The body emptied: refused, the stored text stays.
            f.Frame1->ScegliCollegamento(1);
            // Queued before the press, since the message appears while Premi is still running.
            ui.expectMessage(forms::vbOK);
            AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Due bis", "   "); });
            Premi(f, 2);
            QCOMPARE(ui.takeMessages(), QStringList{"Impossibile salvare un testo vuoto"});
            // A refused text must be cleared away as well, or "Due bis" could turn up in the next
            // dialog.
            QVERIFY(TestoLungo.isEmpty() && TitoloTesto.isEmpty());
            // A later new text starts empty.
            AttendiTesto(ui, [](fmTxtL& d) {
                QVERIFY(d.Text1->toPlainText().isEmpty() && d.Text2->text().isEmpty());
            });
            Premi(f, 0, 12);
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->valore("SELECT Nome FROM Binari WHERE Codice = ?", {b1}).toString(), QStringLiteral("Uno bis"));
        QCOMPARE(file_->valore("SELECT Campolungo FROM Binari WHERE Codice = ?", {b1}).toByteArray(), QByteArray("primo"));
        // The refusal covers the whole record: the title "Due bis" is dropped together with the
        // blank body, and both old values stay.
        QCOMPARE(file_->valore("SELECT Nome FROM Binari WHERE Codice = ?", {b2}).toString(), QStringLiteral("Due"));
        QCOMPARE(file_->valore("SELECT Campolungo FROM Binari WHERE Codice = ?", {b2}).toByteArray(), QByteArray("secondo"));
        QCOMPARE(file_->conta("Binari"), 2L);

        // Read-only: the dialog is read-only and nothing is written back.
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            // The last argument of this ApriArchivio call, 1, opens the archive read-only, and the
            // text dialog is expected to take over that lock.
            f.Frame1->ScegliCollegamento(1);
            AttendiTesto(ui, [](fmTxtL& d) {
                QCOMPARE(d.TipoLock, short(1));
                // A read-only Qt text box stops the user but not the program, so these calls do
                // change the boxes. The check after closing therefore shows that nothing is
                // written back even when the contents differ.
                d.Text1->setPlainText("cambiato");
                d.Text2->setText("cambiato");
            });
            Premi(f, 2);
        }, {}, 1);
        VERIFICA_UI(ui);
        QCOMPARE(file_->valore("SELECT Nome || Campolungo FROM Binari WHERE Codice = ?", {b2}).toString(),
                 QStringLiteral("Duesecondo"));
    }

    // "Nuovo" of a file: the dialog prepared completely; cancelled or
    // missing files add nothing; a chosen file is stored whole.
    void nuovoFile()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        // A folder apart from the program's own, so the file can be found only through the path
        // chosen in the dialog. It is removed with its contents when the function ends.
        QTemporaryDir altrove;
        const QString percorso = QDir(altrove.path()).filePath("lettera.pdf");
        QByteArray contenuto;
        // The bytes run through all 256 values, zero included, because 7 and 256 share no factor:
        // i = 36 gives 252 and i = 37 gives 3. A stop at a zero byte or a conversion to text would
        // show, and so would a length cut to 16 bits, as 70000 is above 65535.
        for (int i = 0; i < 70000; ++i)
            contenuto.append(char(i * 7 % 256));
        {
            // The inner block ends the life of the QFile, which flushes and closes it. Without
            // that the panel might read a file not yet fully written.
            QFile f(percorso);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenuto);
        }
        ScriptedUi ui;
        // Four answers for four presses, in this order: cancelled, a path that does not exist, the
        // real file, cancelled again.
        ui.expectFile({});
        ui.expectFile(QDir(altrove.path()).filePath("manca.pdf"));
        ui.expectFile(percorso);
        ui.expectFile({});
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            Premi(f, 0, 14);
            Premi(f, 0, 14);
            QCOMPARE(file_->conta("Binari"), 0L);
            Premi(f, 0, 14);
            QCOMPARE(testi(*f.Frame1), QStringList{"B1:File:14"});
            Premi(f, 0, 14); // cancelled after an earlier file
            // Had the path of the third press stayed behind, the cancelled fourth one would have
            // added the same file a second time.
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 1);
        });
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
        QCOMPARE(ui.fileDialogs().size(), 4);
        // The settings are checked on all four dialogs, so the one that follows a successful
        // choice must also start with an empty file name.
        for (const ScriptedUi::FileDialog& d : ui.fileDialogs()) {
            QVERIFY(!d.save);
            QVERIFY(d.settings.FileName.isEmpty());
            // With CancelError off, cancelling raises no error, so the panel has to recognise it
            // by the empty file name.
            QVERIFY(!d.settings.CancelError);
            QCOMPARE(d.settings.InitDir, programma_.path());
            QCOMPARE(d.settings.DefaultExt, QStringLiteral("*"));
            QCOMPARE(d.settings.DialogTitle, QStringLiteral("Seleziona un file"));
            QCOMPARE(d.settings.Filter, QStringLiteral("Tutti i file(*.*)|*.*"));
            QCOMPARE(d.settings.FilterIndex, 1);
            QCOMPARE(d.settings.Flags, 17412);
        }
        QCOMPARE(file_->conta("Binari"), 1L);
        // Only the file name is stored, without the folder it was chosen from.
        QCOMPARE(file_->valore("SELECT IdProprietario || '|' || Tipo || '|' || Nome FROM Binari").toString(),
                 a + "|14|lettera.pdf");
        QCOMPARE(file_->valore("SELECT Campolungo FROM Binari").toByteArray(), contenuto);
    }

    // "Apri" of a file writes out that attachment's own content.
    void apriFile()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        // Two files that differ in name and content. Opening the second one shows that both come
        // from the chosen record and not from the first of the list.
        file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 14}, {"Nome", "uno.txt"}, {"Campolungo", QByteArray("UNO")}});
        file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 14}, {"Nome", "due.txt"}, {"Campolungo", QByteArray("DUE")}});
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            f.Frame1->ScegliCollegamento(1);
            Premi(f, 2);
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 2);
        });
        VERIFICA_UI(ui);
        const QString scritto = QDir(programma_.path()).filePath("File/due.txt");
        // What is handed to the shell must be the very file written under "File" in the program
        // folder, named after the record's Nome.
        QCOMPARE(ui.shellTargets(), QStringList{scritto});
        QFile f(scritto);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("DUE"));
    }

    // "Elimina" asks, deletes the selected record and rebuilds the list.
    void elimina()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString b = file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 12}, {"Campolungo", QByteArray("x")}});
        ScriptedUi ui;
        // The first press is answered with vbCancel and must leave the record alone. The second is
        // answered with vbRetry, the answer that lets the deletion go ahead.
        ui.expectMessage(forms::vbCancel);
        ui.expectMessage(forms::vbRetry);
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            // Nothing is chosen by hand: after loading, the first item is already the chosen one,
            // and here it is the only one.
            Premi(f, 1);
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 1);
            QVERIFY(file_->esiste(b));
            Premi(f, 1);
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 0);
            // An empty list has nothing to delete or open, so these two buttons go off while
            // "Nuovo" stays on.
            QVERIFY(!f.Frame1->Command3[1]->isEnabled());
            QVERIFY(!f.Frame1->Command3[2]->isEnabled());
            QVERIFY(f.Frame1->Command3[0]->isEnabled());
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages().size(), 2);
        QVERIFY(!file_->esiste(b));
        // Deleting an attachment leaves the archive that owns it in place.
        QVERIFY(file_->esiste(a));
    }

    // A reload keeps the chosen item: "Apri" and "Elimina" on the middle one
    // of three; after a deletion the item now at its place is chosen, and
    // after the deletion of the last item the new last one.
    void sceltaDopoRicarica()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        QStringList b;
        for (const char* testo : {"uno", "due", "tre"})
            b << file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 12}, {"Campolungo", QByteArray(testo)}});
        ScriptedUi ui;
        // Queued before the editor opens, but used only by the "Apri" inside it, which must show
        // the middle text.
        AttendiTesto(ui, [&](fmTxtL& d) { QCOMPARE(d.Text1->toPlainText(), QStringLiteral("due")); });
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbRetry);
        // The panel goes away with the editor, so the key is copied out as a string and compared
        // afterwards.
        QString sceltoInfine;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            PannelloCollegamenti& p = *f.Frame1;
            QCOMPARE(p.CollegamentoScelto()->Key, b[0]); // a list without a choice: the first
            // The middle item is the telling one: a reload that fell back to the first or to the
            // last item would give a different key.
            p.ScegliCollegamento(1);
            Premi(f, 2);
            QCOMPARE(p.NumeroCollegamenti(), 3);
            QCOMPARE(p.CollegamentoScelto()->Key, b[1]);
            // Removing b[1] at place 1 leaves b[0], b[2]. Place 1 still exists and now holds b[2],
            // so that becomes the chosen item.
            Premi(f, 1);
            QCOMPARE(p.NumeroCollegamenti(), 2);
            QCOMPARE(p.CollegamentoScelto()->Key, b[2]);
            // b[2] at place 1 is removed and only b[0] is left. Place 1 is now past the end, so
            // the choice moves back to place 0.
            Premi(f, 1); // the last one
            QCOMPARE(p.NumeroCollegamenti(), 1);
            // CollegamentoScelto gives null when nothing is chosen. The empty string then makes
            // the comparison below fail in the normal way instead of crashing the test.
            sceltoInfine = p.CollegamentoScelto() ? p.CollegamentoScelto()->Key : QString();
        });
        VERIFICA_UI(ui);
        QCOMPARE(sceltoInfine, b[0]);
        QVERIFY(!file_->esiste(b[1]) && !file_->esiste(b[2]));
        QVERIFY(file_->esiste(b[0]));
    }

    // With nothing selected "Elimina" and "Apri" do nothing.
    void nessunaScelta()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 12}, {"Campolungo", QByteArray("x")}});
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            // Loading the list has chosen the first item, so the choice has to be taken away with
            // -1.
            f.Frame1->ScegliCollegamento(-1);
            Premi(f, 1);
            Premi(f, 2);
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 1);
        });
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
        // Neither press opened a text dialog, and no question was asked.
        QCOMPARE(ui.modalForms(), QStringList{"fmArchivio"});
        QCOMPARE(file_->conta("Binari"), 1L);
    }

    // The operator, address and contact-data editors get the archive as
    // owner; a transcriber opens read-only, a contact person as the editor.
    void editoriCollegati_data()
    {
        QTest::addColumn<int>("pulsante");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<short>("tipoLock");
        QTest::addColumn<QString>("nomeForm");
        QTest::addColumn<QString>("chiave");  // the key variable set, if any
        QTest::addColumn<short>("lockAtteso");
        // The casts matter: QTest checks the type of each value against its column, and a plain 3
        // is an int, not a short. An empty key name means that none of the three key variables is
        // to be set.
        QTest::newRow("nuovo contatto") << 0 << 41 << short(3) << "fmOperatore" << "" << short(3);
        QTest::newRow("nuovo indirizzo") << 0 << 43 << short(3) << "fmLuogo" << "" << short(3);
        QTest::newRow("nuovo recapito") << 0 << 44 << short(3) << "fmRecapito" << "" << short(3);
        QTest::newRow("apri contatto") << 2 << 41 << short(3) << "fmOperatore" << "OperatoreLocale" << short(3);
        // The archive is opened with 3, yet the transcriber's editor must get 1. The contact
        // person in the row above keeps the 3 of the archive.
        QTest::newRow("apri trascrittore") << 2 << 42 << short(3) << "fmOperatore" << "OperatoreLocale" << short(1);
        QTest::newRow("apri contatto in sola lettura") << 2 << 41 << short(1) << "fmOperatore" << "OperatoreLocale" << short(1);
        QTest::newRow("apri indirizzo") << 2 << 43 << short(3) << "fmLuogo" << "LuogoLocale" << short(3);
        QTest::newRow("apri recapito") << 2 << 44 << short(1) << "fmRecapito" << "RecapitoLocale" << short(1);
    }
    void editoriCollegati()
    {
        QFETCH(int, pulsante);
        QFETCH(int, tipo);
        QFETCH(short, tipoLock);
        QFETCH(QString, nomeForm);
        QFETCH(QString, chiave);
        QFETCH(short, lockAtteso);
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        QString collegato;
        // Kinds 41 and 42 are operators, tied to the archive by a separate link. Addresses and
        // contact data name their owner in their own IdProprietario column.
        if (tipo == 41 || tipo == 42) {
            collegato = file_->aggiungi("Operatori", {{"Nome", "Piero"}, {"Tipo", tipo}});
            file_->collega(collegato, a);
        } else {
            collegato = file_->aggiungi(tipo == 43 ? "Luoghi" : "Comunicazioni", {{"IdProprietario", a}});
        }
        // SchedaFinta takes the place of the three editors and records how each one was opened, so
        // the real ones need not work here.
        SchedaFinta::Registra({"fmOperatore", "fmLuogo", "fmRecapito"});
        ScriptedUi ui;
        // -1 is no possible count, so the test fails if the lambda is never reached.
        int ricaricata = -1;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            // The handler empties the list while the linked editor is open. A count of 1
            // afterwards can then come only from a reload made after that editor closed.
            ui.expectModal(nomeForm, [&](forms::Form& g) {
                // The opener's list is reloaded only after this editor has gone.
                f.Frame1->Svuota();
                g.Unload();
            });
            if (pulsante == 0)
                Premi(f, 0, tipo);
            // For "Nuovo" this is the count after the reload. For "Apri" it is just the count from
            // the first load and is replaced after the press below.
            ricaricata = f.Frame1->NumeroCollegamenti();
            if (pulsante == 2) {
                Premi(f, 2);
                ricaricata = f.Frame1->NumeroCollegamenti();
            }
        }, "O7", tipoLock);
        VERIFICA_UI(ui);
        QCOMPARE(ricaricata, 1);
        QCOMPARE(SchedaFinta::aperture().size(), 1);
        const SchedaFinta::Apertura& ap = SchedaFinta::aperture().first();
        QCOMPARE(ap.nomeForm, nomeForm);
        QCOMPARE(ap.variabili.value("Percorso").toString(), file_->percorso());
        QCOMPARE(ap.variabili.value("VoceLocale").toString(), a);
        QCOMPARE(ap.variabili.value("ConOperatore").toString(), QStringLiteral("O7"));
        QCOMPARE(short(ap.variabili.value("TipoLock").toInt()), lockAtteso);
        QCOMPARE(ap.finestre, 3);
        // Only the variable named in the row may hold the key of the linked record. A variable
        // that was not passed reads as an empty string here, the same as one passed empty.
        for (const char* k : {"OperatoreLocale", "LuogoLocale", "RecapitoLocale"})
            QCOMPARE(ap.variabili.value(k).toString(), chiave == QLatin1String(k) ? collegato : QString());
        // The operator kind goes only to fmOperatore. For the other editors the variable is absent
        // or zero, and both read as 0.
        QCOMPARE(ap.variabili.value("TipoOperatore").toInt(), nomeForm == "fmOperatore" ? tipo : 0);
        QCOMPARE(ap.caption, Traduci(tipo));
    }

    // In a read-only editor "Nuovo" and "Elimina" are off after the load.
    void solaLettura()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        // One linked address puts an item in the list, so "Apri" has something to act on and must
        // stay enabled even in read-only mode.
        file_->aggiungi("Luoghi", {{"IdProprietario", a}});
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            QCOMPARE(f.Frame1->NumeroCollegamenti(), 1);
            QVERIFY(!f.Frame1->Command3[0]->isEnabled());
            QVERIFY(!f.Frame1->Command3[1]->isEnabled());
            QVERIFY(f.Frame1->Command3[2]->isEnabled());
        }, {}, 1);
        VERIFICA_UI(ui);
    }
};

// QTEST_MAIN supplies main with an application object, which the widgets need. The .moc file has
// to be included because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestPannello)
#include "test_pannello.moc"
