// A baptism transcribed through the real editors: the child with its role,
// the child's parents' family with father and mother, godparents, a birth
// and a note; everything reopened from the entry, and a godparent deleted.
#include "core/modLorvane.h"
#include "editors/sources/fmVoce.h"
#include "support/ProvaPersone.h"
#include "support/editori.h"
#include "support/fixture.h"
#include "support/persone.h"

#include <QtTest>

using namespace modLorvane;

// Drives nested editors with scripted handlers, then checks what reached the file by querying it
// directly. Each handler is queued on the shared ScriptedUi before the button press that opens its
// editor, and handlers for inner editors are queued from inside the outer one. Codes captured on
// the way down serve later to reopen or delete records and, once the entry editor is done, to look
// up rows.
class TestTrascrizione : public ProvaPersone {
    Q_OBJECT

    void entry(ScriptedUi& ui, const std::function<void(fmVoce&)>& dentro)
    {
        Apri<fmVoce>(ui, file_->percorso(), {{"VoceLocaleTipo", 9}, {"VoceLocale", voce_}}, dentro, {},
                     QStringLiteral("Battesimo"), 3, operatore_);
    }

    // A new person of the entry with that role and name.
    void nuovaPersona(ScriptedUi& ui, SchedaRecord& da, int ruolo, const QString& nome, QString* codice = nullptr,
                      int sesso = 0)
    {
        // Captures by value, but the copied pointer still refers to the caller's variable, so the
        // new code gets out. It is read only after Command1_Click. A sesso of 0 leaves the
        // editor's own choice untouched, as for the godparents.
        Attendi<fmIndividuo>(ui, [=](fmIndividuo& p) {
            if (sesso)
                p.Option1.value(sesso)->setChecked(true);
            p.Text1.value(1)->setText(nome);
            p.Command1_Click();
            if (codice)
                *codice = p.IndividuoLocale;
        });
        QVERIFY(PremiNuovo(da, ruolo));
    }

private slots:
    void battesimo()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        // Tipo 9 matches the VoceLocaleTipo that entry() passes when it opens the editor on voce_.
        const QString r = file_->aggiungi("Registri", {{"Archivio", a}, {"Tipo", 9}});
        file_->esegui("UPDATE Voci SET Registro = ?, Volume = 'I' WHERE Codice = ?", {r, voce_});
        // A control person under a separate entry: it must survive the deletion below and stay out
        // of the count for voce_.
        const QString estraneo = file_->aggiungi("Individui", {{"Voce", file_->aggiungi("Voci")}, {"Nome", "Altro"}});
        // Declared outside the handlers because the codes are needed across editors and again in
        // the file checks at the end.
        QString figlio, padre, madre, padrino, madrina, famiglia;
        ScriptedUi ui;
        entry(ui, [&](fmVoce& e) {
            nuovaPersona(ui, e, 1, "Giovanni", &figlio, 1);
            // The child's parents, from the child's editor.
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& c) {
                QCOMPARE(c.Label2->text(), QStringLiteral("Titolare"));
                Attendi<fmFamiglia>(ui, [&](fmFamiglia& f) {
                    QCOMPARE(f.Caption(), QStringLiteral("Famiglia Genitori Giovanni"));
                    Attendi<fmIndividuo>(ui, [&](fmIndividuo& p) {
                        // The test never picks the parents' sex: role 36 must arrive with option 1
                        // set and the frame disabled, role 37 with option 2. The stored 'M' and
                        // 'F' are checked at the end.
                        QVERIFY(p.Option1.value(1)->isChecked() && !p.Frame3.value(0)->isEnabled());
                        p.Text1.value(1)->setText("Mario");
                        p.Command1_Click();
                        padre = p.IndividuoLocale;
                    });
                    QVERIFY(PremiNuovo(f, 36));
                    Attendi<fmIndividuo>(ui, [&](fmIndividuo& p) {
                        QVERIFY(p.Option1.value(2)->isChecked() && !p.Frame3.value(0)->isEnabled());
                        p.Text1.value(1)->setText("Rosa");
                        p.Command1_Click();
                        madre = p.IndividuoLocale;
                    });
                    QVERIFY(PremiNuovo(f, 37));
                    AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Nota", "genitori di Firenze"); });
                    QVERIFY(PremiNuovo(f, 12));
                    famiglia = f.FamigliaLocale;
                });
                QVERIFY(PremiNuovo(c, 35));
                Attendi<fmEvento>(ui, [&](fmEvento& n) {
                    n.Text1.value(4)->setText("03 04 1850");
                    n.Command1_Click();
                });
                QVERIFY(PremiNuovo(c, 20));
            });
            QVERIFY(PremiSu(e, figlio, 2));
            nuovaPersona(ui, e, 3, "Pietro", &padrino);
            nuovaPersona(ui, e, 4, "Anna", &madrina);
            // Reopened from the entry: the family lists the parents, never the child.
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& c) {
                Attendi<fmFamiglia>(ui, [&](fmFamiglia& f) {
                    QStringList membri;
                    // Drops everything up to the first colon, the part that varies by run, so
                    // "x:Padre:36" becomes "Padre:36". The comparison below also fixes the order.
                    for (const QString& x : Elenco(f))
                        membri << x.section(':', 1);
                    QCOMPARE(membri, QStringList({"Nota:12", "Padre:36", "Madre:37", "Trascrittore:42"}));
                });
                QVERIFY(PremiSu(c, famiglia, 2));
                QCOMPARE(Elenco(c).filter(":Nascita:20").size(), 1);
            });
            QVERIFY(PremiSu(e, figlio, 2));
            // The answer has to be queued before the delete press, which raises the message.
            // Action 1 deletes, where action 2 above reopens.
            ui.expectMessage(forms::vbRetry);
            QVERIFY(PremiSu(e, madrina, 1));
            // The row must leave the open editor's list too; its absence from the file is checked
            // separately.
            QVERIFY(!ScegliElemento(e, madrina));
        });
        VERIFICA_UI(ui);
        for (const QString& c : {figlio, padre, madre, padrino, famiglia, estraneo})
            QVERIFY2(file_->esiste(c), qPrintable(c));
        QVERIFY(!file_->esiste(madrina));
        // Five people were added to this entry and one deleted: child, father, mother and
        // godfather remain.
        QCOMPARE(file_->conta("Individui", "Voce = ?", {voce_}), 4L);
        QVERIFY(file_->esiste("FG " + famiglia + " " + figlio));
        QVERIFY(file_->esiste("FC " + famiglia + " " + padre) && file_->esiste("FC " + famiglia + " " + madre));
        // Two spouse links plus one child link make 3, so reopening the family added no
        // duplicates.
        QCOMPARE(file_->conta("FamiglieConiugi") + file_->conta("FamiglieGenitori"), 3L);
        // Checks that the typed date was accepted and stored as non-null, not which day it became.
        QCOMPARE(file_->conta("Eventi", "IdProprietario = ? AND Tipo = 20 AND Data IS NOT NULL", {figlio}), 1L);
        QCOMPARE(file_->conta("Binari", "IdProprietario = ? AND Tipo = 12", {famiglia}), 1L);
        QCOMPARE(file_->conta("Individui", "Codice = ? AND Ruolo = 1 AND Sesso = 'M'", {figlio}), 1L);
        QCOMPARE(file_->conta("Individui", "Codice = ? AND Ruolo = 36 AND Sesso = 'M'", {padre}), 1L);
        QCOMPARE(file_->conta("Individui", "Codice = ? AND Ruolo = 37 AND Sesso = 'F'", {madre}), 1L);
    }
};

QTEST_MAIN(TestTrascrizione)
#include "test_trascrizione.moc"
