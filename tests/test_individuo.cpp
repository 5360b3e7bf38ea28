// The person editor: its design, the save and its refusal, the role, the
// option groups and the sex lock, and the families and events it opens.
#include "browser/fmTabella.h"
#include "app/MDIVesk.h"
#include "core/modLorvane.h"
#include "support/ProvaPersone.h"
#include "support/fixture.h"
#include "support/editori.h"
#include "support/persone.h"

#include <QGroupBox>
#include <QMdiArea>
#include <QPushButton>
#include <QtTest>

using namespace modLorvane;

// Runs the person editor through scripted sessions on a data file and checks both what its
// controls show and what ends up in the tables. Most tests first add rows through file_, then
// queue the messages and windows they expect on a ScriptedUi, and only then open the editor. The
// lambda they pass works the open editor, and further windows are handled by lambdas nested inside
// it, so each expectation has to be registered before the press that triggers it. VERIFICA_UI
// follows once the editor has closed, and the stored columns are usually read after that.
class TestIndividuo : public ProvaPersone {
    Q_OBJECT


    // Opens a person editor: an existing person, or a new one with that role.
    void persona(ScriptedUi& ui, const QString& codice, const std::function<void(fmIndividuo&)>& dentro,
                 const QString& ruolo = {}, const QString& testoRuolo = {})
    {
        // The label is built only for a new person. With a codice given, ruolo and testoRuolo are
        // ignored and e stays empty, so the role line has to come from the stored row.
        std::optional<Etichetta> e;
        if (codice.isEmpty())
            e = Etichetta{testoRuolo, ruolo};
        Apri<fmIndividuo>(ui, file_->percorso(), {{"VoceLocale", voce_}, {"IndividuoLocale", codice}}, dentro, e,
                          {}, 3, operatore_);
    }

private slots:
    void disegno()
    {
        // The editor is built but never opened here, so these checks see the bare design with no
        // person loaded.
        fmIndividuo p;
        QCOMPARE(p.Caption(), QStringLiteral("Individuo"));
        QCOMPARE(p.Frame2->title(), QStringLiteral("Dettagli"));
        const QStringList etichette{"Precisazione", "Nome", "Soprannome", "Cognome", "Detto", "Età"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(p.Label1.value(i)->text(), etichette[i]);
            QCOMPARE(p.Label1.value(i)->buddy(), p.Text1.value(i));
            // Each box must lie above the next. For i = 5 the index stays at 5, the box is
            // compared with itself and the test is false, so "i == 5" lets the last one through.
            QVERIFY(p.Text1.value(i)->y() < p.Text1.value(i + 1 < 6 ? i + 1 : i)->y() || i == 5);
            // A caption wider than its label would be cut off on screen.
            QVERIFY(p.Label1.value(i)->sizeHint().width() <= p.Label1.value(i)->width());
        }
        QVERIFY(p.Label2->y() < p.Text1.value(0)->y());
        const QStringList gruppi{"Sesso", "Legittimo", "Vivente"};
        // Group g owns the buttons 3g to 3g + 2. Index 5, for example, is 3 * 1 + 2: the "N" of
        // "Legittimo". The other tests use these indexes directly.
        const QStringList bottoni{"?", "M", "F", "?", "S", "N", "?", "S", "N"};
        for (int g = 0; g < 3; ++g) {
            QCOMPARE(p.Frame3.value(g)->title(), gruppi[g]);
            // The first button of each group, "?", is the one checked before anything is loaded.
            QVERIFY(p.Option1.value(3 * g)->isChecked());
            for (int b = 0; b < 3; ++b) {
                QRadioButton* o = p.Option1.value(3 * g + b);
                QCOMPARE(o->text(), bottoni[3 * g + b]);
                // Radio buttons exclude one another among those with the same parent. A button
                // placed in the wrong frame would clear the choice of another group.
                QCOMPARE(o->parentWidget(), p.Frame3.value(g));
                // Up to two pixels of missing width are tolerated.
                QVERIFY(o->sizeHint().width() <= o->width() + 2);
            }
        }
        QVERIFY(p.Frame3.value(0)->x() < p.Frame3.value(1)->x());
        QVERIFY(p.Frame3.value(1)->x() < p.Frame3.value(2)->x());
        QCOMPARE(p.Command1->text(), QStringLiteral("Salva"));
        QVERIFY(p.Frame1->y() > p.Frame2->y() + p.Frame2->height() - 2);
    }

    // A new person: the refusal with every box blank, then a save with one
    // box, the role from Label2 (none stored when none was given).
    void salvaNuovo_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QVariant>("ruolo");
        QTest::newRow("Titolare") << "1" << QVariant(1);
        QTest::newRow("nessun ruolo") << "" << QVariant();
        // A tag that is not a number must end as Null in Ruolo, the same as an empty tag, and must
        // not stop the save.
        QTest::newRow("non un numero") << "x" << QVariant();
    }
    void salvaNuovo()
    {
        QFETCH(QString, tag);
        QFETCH(QVariant, ruolo);
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, "Impossibile salvare un individuo senza un dettaglio del nome");
        // A known value beforehand shows both outcomes: the refused save must leave I99 in place,
        // and the good one must replace it with the new code.
        IndividuoCorrente = "I99";
        QString codice;
        persona(ui, {}, [&](fmIndividuo& p) {
            // Spaces alone count as blank, so this box does not satisfy the rule that one name
            // detail is needed.
            p.Text1.value(1)->setText("   ");
            // A note needs a saved person to belong to, so the press tries to save first.
            // PremiNuovo gives true even though the save is refused; the refusal shows in the
            // message and in the empty table.
            QVERIFY(PremiNuovo(p, 12)); // refused: saved first
            QCOMPARE(IndividuoCorrente, QStringLiteral("I99"));
            QCOMPARE(file_->conta("Individui"), 0L);
            QVERIFY(!SalvataggioFallito);
            p.Text1.value(5)->setText("40 anni"); // only Età
            // Button 5 is the "N" of "Legittimo", read back below. The "Sesso" group is left at
            // "?" and must be stored as Null.
            p.Option1.value(5)->setChecked(true);
            p.Command1_Click();
            // The code exists only once the save has gone through, and it is kept for the queries
            // made after the editor has closed.
            codice = p.IndividuoLocale;
        }, tag, "Titolare");
        VERIFICA_UI(ui);
        QVERIFY(codice.startsWith('I'));
        QCOMPARE(IndividuoCorrente, codice);
        QCOMPARE(file_->conta("Individui"), 1L);
        QCOMPARE(file_->valore("SELECT Voce FROM Individui WHERE Codice = ?", {codice}).toString(), voce_);
        QCOMPARE(file_->valore("SELECT Ruolo FROM Individui WHERE Codice = ?", {codice}), ruolo);
        QCOMPARE(file_->valore("SELECT \"Età\" FROM Individui WHERE Codice = ?", {codice}).toString(),
                 QStringLiteral("40 anni"));
        // The box still holds three spaces at the save, yet the column is Null: blank text is not
        // stored as text.
        QVERIFY(file_->valore("SELECT Nome FROM Individui WHERE Codice = ?", {codice}).isNull());
        QVERIFY(file_->valore("SELECT Sesso FROM Individui WHERE Codice = ?", {codice}).isNull());
        QCOMPARE(file_->valore("SELECT Legittimo FROM Individui WHERE Codice = ?", {codice}).toString(),
                 QStringLiteral("N"));
        QVERIFY(!file_->valore("SELECT Modifica FROM Individui WHERE Codice = ?", {codice}).isNull());
        QVERIFY(file_->esiste("OC " + operatore_ + " " + codice));
    }

    // "Nuovo" of a never saved person: kind 8 needs a sex on screen, kind 35
    // does not; a refused save opens nothing and leaves the flag cleared.
    void nuovoFamiglia()
    {
        ScriptedUi ui;
        // The sex message belongs to the first press, of kind 8, and the name message to the
        // second, of kind 35.
        ui.expectMessage(forms::vbOK, "Per creare una famiglia come coniuge è necessario definire il sesso");
        ui.expectMessage(forms::vbOK, "Impossibile salvare un individuo senza un dettaglio del nome");
        QList<int> offerti;
        QString caption;
        persona(ui, {}, [&](fmIndividuo& p) {
            p.Text1.value(1)->setText("Maria");
            // Nome is filled in, so a save would have succeeded. The empty table shows that the
            // sex is checked before the person is saved.
            QVERIFY(PremiNuovo(p, 8)); // "?": the message, nothing saved
            QCOMPARE(file_->conta("Individui"), 0L);
            p.Text1.value(1)->clear();
            // Kind 35 gets past the sex check with "?" still chosen, and then fails on the blank
            // name.
            QVERIFY(PremiNuovo(p, 35)); // blank: refused
            QVERIFY(!SalvataggioFallito);
            QCOMPARE(file_->conta("Individui"), 0L);
            p.Text1.value(1)->setText("Piero");
            p.Option1.value(1)->setChecked(true);
            // The handler must be waiting before the press below, because the family is worked and
            // closed while that press is still running.
            Attendi<fmFamiglia>(ui, [&](fmFamiglia& f) {
                offerti = CodiciOfferti(f);
                caption = f.Caption();
                QCOMPARE(f.IndividuoLocale, p.IndividuoLocale);
                QCOMPARE(f.TipoFamigliaLocale, 8);
                QCOMPARE(f.VoceLocale, voce_);
            });
            QVERIFY(PremiNuovo(p, 8));
        }, "1", "Titolare");
        VERIFICA_UI(ui);
        // "Salva" was never pressed: asking for the family stored the person, together with the
        // sex chosen on screen.
        QCOMPARE(file_->valore("SELECT Sesso FROM Individui").toString(), QStringLiteral("M"));
        QVERIFY(offerti.contains(7) && !offerti.contains(6));
        // The caption takes the name as just saved, not the "Maria" typed and cleared earlier.
        QCOMPARE(caption, QStringLiteral("Famiglia Coniuge Piero"));
    }

    // The family captions name the person's stored Nome, from the first opening.
    void captionFamiglie_data()
    {
        QTest::addColumn<QVariant>("nome");
        QTest::addColumn<QString>("caption");
        QTest::newRow("con nome") << QVariant("Maria") << "Famiglia Genitori Maria";
        // With a Null name the caption keeps its trailing space.
        QTest::newRow("senza nome") << QVariant() << "Famiglia Genitori ";
    }
    void captionFamiglie()
    {
        QFETCH(QVariant, nome);
        QFETCH(QString, caption);
        const QString i = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", nome}, {"Cognome", "Rossi"}, {"Ruolo", 1}});
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 35}});
        // The link as a child puts the family in the person's list, where the second opening below
        // finds it.
        file_->aggiungiFiglio(f, i);
        ScriptedUi ui;
        QStringList viste;
        persona(ui, i, [&](fmIndividuo& p) {
            // The first opening is a new family and the second is the stored one, f. Both must
            // show the same caption, so the name may not depend on an earlier opening.
            Attendi<fmFamiglia>(ui, [&](fmFamiglia& fam) { viste << fam.Caption(); });
            QVERIFY(PremiNuovo(p, 35));
            Attendi<fmFamiglia>(ui, [&](fmFamiglia& fam) {
                viste << fam.Caption();
                QCOMPARE(fam.FamigliaLocale, f);
                QCOMPARE(fam.TipoFamigliaLocale, 35);
            });
            QVERIFY(PremiSu(p, f, 2));
        });
        VERIFICA_UI(ui);
        QCOMPARE(viste, QStringList({caption, caption}));
    }

    // The list in the order of its sources, the role line from the stored
    // role, and the sex lock with the other groups editable.
    void caricamento()
    {
        const QString i = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", "Lucia"}, {"Ruolo", 4},
                                                        {"Sesso", "F"}, {"Legittimo", "S"}, {"Vivente", "N"}});
        const QString fc = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 35}}); // type decides nothing
        file_->aggiungiConiuge(fc, i);
        const QString fg = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 35}});
        file_->aggiungiFiglio(fg, i);
        const QString e = file_->aggiungi("Eventi", {{"IdProprietario", i}, {"Tipo", 46}});
        const QString b = file_->aggiungi("Binari", {{"IdProprietario", i}, {"Tipo", 12}, {"Nome", "n"}});
        file_->collega(operatore_, i);
        ScriptedUi ui;
        persona(ui, i, [&](fmIndividuo& p) {
            // Entries read code:text:kind. The note was added after the families and the event but
            // comes first, so the order is not that of insertion. Both families are stored with
            // Ruolo 35, yet fc shows kind 8 because the person is linked to it as a spouse.
            QCOMPARE(Elenco(p), QStringList({b + ":Nota:12", fc + ":Famiglia Coniuge:8", fg + ":Famiglia Genitori:35",
                                             e + ":Riconoscimento:46", operatore_ + ":Trascrittore:42"}));
            // No label was passed for this existing person, so text and tag both come from the
            // stored Ruolo 4.
            QCOMPARE(p.Label2->text(), QStringLiteral("Madrina"));
            QCOMPARE(p.Label2->Tag, QStringLiteral("4"));
            QCOMPARE(p.NomeIndividuoLocale, QStringLiteral("Lucia"));
            QVERIFY(p.Option1.value(2)->isChecked());
            // A stored "F" locks the sex group, while the two groups below stay open although they
            // have stored values too.
            QVERIFY(!p.Frame3.value(0)->isEnabled());
            QVERIFY(p.Option1.value(4)->isChecked() && p.Frame3.value(1)->isEnabled());
            QVERIFY(p.Option1.value(8)->isChecked() && p.Frame3.value(2)->isEnabled());
            // An event of type 46 opens like every other.
            Attendi<fmEvento>(ui, [&](fmEvento& ev) {
                QCOMPARE(ev.EventoLocale, e);
                QCOMPARE(ev.Label2->text(), QStringLiteral("Riconoscimento"));
                QCOMPARE(ev.Label2->Tag, QStringLiteral("46"));
                QCOMPARE(ev.Caption(), QStringLiteral("Evento"));
            });
            QVERIFY(PremiSu(p, e, 2));
        });
        VERIFICA_UI(ui);
    }

    // A role without a Traduzioni row leaves the role line as the opener set
    // it, also through the reload after a note is added.
    void ruoloSenzaTesto()
    {
        // 999 stands for a role that has no text to look up.
        const QString i = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", "Lucia"}, {"Ruolo", 999}});
        ScriptedUi ui;
        // Apri is called directly because persona() drops the role label when the person already
        // exists.
        Apri<fmIndividuo>(ui, file_->percorso(), {{"IndividuoLocale", i}}, [&](fmIndividuo& p) {
            QCOMPARE(p.Label2->text(), QStringLiteral("Padre"));
            // VoceLocale was not passed in; the editor took it from the person's row.
            QCOMPARE(p.VoceLocale, voce_);
            AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Nota", "di Siena"); });
            QVERIFY(PremiNuovo(p, 12));
            QCOMPARE(Elenco(p).filter(":Nota:12").size(), 1);
            // The label must survive the reload as well as the first load, and the tag stays "36"
            // rather than turning into the stored 999.
            QCOMPARE(p.Label2->text(), QStringLiteral("Padre"));
            QCOMPARE(p.Label2->Tag, QStringLiteral("36"));
        }, Etichetta{"Padre", "36"});
        VERIFICA_UI(ui);
    }

    // The groups: a stored value the buttons do not stand for stays unless
    // the user chose another button; the known ones follow the buttons.
    void gruppi_data()
    {
        // Buttons 6, 7 and 8 are the "?", "S" and "N" of "Vivente".
        QTest::addColumn<QVariant>("vivente");
        QTest::addColumn<int>("bottone"); // -1: untouched
        QTest::addColumn<QVariant>("atteso");
        QTest::newRow("sconosciuto intatto") << QVariant("s") << -1 << QVariant("s");
        QTest::newRow("sconosciuto cambiato") << QVariant("s") << 8 << QVariant("N");
        // "?" clears only a value the buttons know: a stored "S" becomes Null, while "x" is kept.
        QTest::newRow("sconosciuto, ? di nuovo") << QVariant("x") << 6 << QVariant("x");
        QTest::newRow("noto a ?") << QVariant("S") << 6 << QVariant();
        QTest::newRow("noto intatto") << QVariant("N") << -1 << QVariant("N");
        QTest::newRow("nullo a S") << QVariant() << 7 << QVariant("S");
    }
    void gruppi()
    {
        QFETCH(QVariant, vivente);
        QFETCH(int, bottone);
        QFETCH(QVariant, atteso);
        const QString i = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", "Lucia"}, {"Ruolo", 4},
                                                        {"Vivente", vivente}, {"Sesso", "m"}});
        ScriptedUi ui;
        persona(ui, i, [&](fmIndividuo& p) {
            // The comparison is case-sensitive. "m" shows as "?" and, being unknown, does not lock
            // the group either.
            QVERIFY(p.Option1.value(0)->isChecked()); // "m" is not "M"
            QVERIFY(p.Frame3.value(0)->isEnabled());
            if (bottone >= 0)
                p.Option1.value(bottone)->setChecked(true);
            // The surname changes in every row of the table, so the untouched group is checked
            // after a save that really wrote something.
            p.Text1.value(3)->setText("Bianchi");
            p.Command1_Click();
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->valore("SELECT Vivente FROM Individui WHERE Codice = ?", {i}), atteso);
        // The "Sesso" group was never touched, so its unknown value has to come through the save
        // unchanged.
        QCOMPARE(file_->valore("SELECT Sesso FROM Individui WHERE Codice = ?", {i}).toString(), QStringLiteral("m"));
        QCOMPARE(file_->valore("SELECT Cognome FROM Individui WHERE Codice = ?", {i}).toString(),
                 QStringLiteral("Bianchi"));
    }

    // A sex chosen in this editor stays changeable until it closes; the
    // next opening locks it. "Salva" after a "Nuovo" updates the same row.
    void bloccoSesso()
    {
        ScriptedUi ui;
        QString codice;
        persona(ui, {}, [&](fmIndividuo& p) {
            p.Text1.value(1)->setText("Anna");
            p.Option1.value(2)->setChecked(true);
            // The note window is left with nothing entered; the press is there only for the save
            // of the person that comes before it.
            AttendiTesto(ui, [](fmTxtL&) {});
            QVERIFY(PremiNuovo(p, 12));
            codice = p.IndividuoLocale;
            // "F" is already stored at this point, but the lock is decided when a person is
            // loaded, not when one is saved.
            QVERIFY(p.Frame3.value(0)->isEnabled());
            p.Text1.value(3)->setText("Neri");
            p.Command1_Click();
        }, "2", "Testimone");
        VERIFICA_UI(ui);
        // A single row shows that "Salva" updated the person stored by the earlier press and did
        // not insert a second one.
        QCOMPARE(file_->conta("Individui"), 1L);
        QCOMPARE(file_->valore("SELECT Cognome FROM Individui WHERE Codice = ?", {codice}).toString(),
                 QStringLiteral("Neri"));
        persona(ui, codice, [&](fmIndividuo& p) {
            QVERIFY(p.Option1.value(2)->isChecked());
            QVERIFY(!p.Frame3.value(0)->isEnabled());
        });
        VERIFICA_UI(ui);
    }

    // A new event from the panel: type from the kind, owner the person.
    void nuovoEvento()
    {
        const QString i = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", "Lucia"}, {"Ruolo", 1}});
        ScriptedUi ui;
        persona(ui, i, [&](fmIndividuo& p) {
            Attendi<fmEvento>(ui, [&](fmEvento& e) {
                QCOMPARE(e.Label2->text(), QStringLiteral("Nascita"));
                QCOMPARE(e.Label2->Tag, QStringLiteral("20"));
                QCOMPARE(e.EventoLocaleTipo, QStringLiteral("20"));
                // For an event opened from a person, VoceLocale holds the person's code, which
                // becomes the IdProprietario counted at the end.
                QCOMPARE(e.VoceLocale, i);
                e.Text1.value(4)->setText("03 04 1850");
                e.Command1_Click();
            });
            QVERIFY(PremiNuovo(p, 20));
            // The panel must list the new event as soon as its window closes, while the person
            // editor is still open.
            QCOMPARE(p.Frame1->NumeroCollegamenti(), 1);
            QCOMPARE(p.Frame1->Collegamento(0).Text, QStringLiteral("Nascita"));
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Eventi", "IdProprietario = ? AND Tipo = 20", {i}), 1L);
    }

    // The browser's "Apri" on an "Individui" window, plain and as the person summary.
    void apertoDalBrowser_data()
    {
        QTest::addColumn<int>("ordinamento");
        QTest::newRow("righe") << 0;
        QTest::newRow("riepilogo") << 8;
    }
    void apertoDalBrowser()
    {
        QFETCH(int, ordinamento);
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString r = file_->aggiungi("Registri", {{"Archivio", a}, {"Tipo", 9}});
        // The entry already exists in the fixture, so it is attached to the new register here.
        // That completes the chain of archive, register and entry given to the window below.
        file_->esegui("UPDATE Voci SET Registro = ? WHERE Codice = ?", {r, voce_});
        const QString i = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", "Lucia"}, {"Ruolo", 1}});
        MDIVesk frame;
        frame.show();
        auto* w = new fmTabella;
        w->TipoTabella = "Individui";
        w->Percorso = file_->percorso();
        w->Ordinamento = static_cast<unsigned char>(ordinamento);
        w->ArchivioLocale = a;
        w->RegistroLocale = r;
        w->VoceLocale = voce_;
        w->Mostra();
        ScriptedUi ui;
        Attendi<fmIndividuo>(ui, [&](fmIndividuo& p) {
            QCOMPARE(p.IndividuoLocale, i);
            QCOMPARE(p.Caption(), QStringLiteral("Individuo"));
            QCOMPARE(p.Text1.value(1)->text(), QStringLiteral("Lucia"));
            QCOMPARE(p.Label2->text(), QStringLiteral("Titolare"));
        });
        // The toolbar's handler is called directly with the button's key; the person editor runs
        // inside this call.
        w->Toolbar1_ButtonClick("Apri");
        VERIFICA_UI(ui);
        // The editor must be the only modal window opened, and opened just once.
        QCOMPARE(ui.modalForms(), QStringList({"fmIndividuo"}));
        frame.Area()->closeAllSubWindows();
    }

    // A family already open lower on the stack is not opened again.
    void famigliaGiaAperta()
    {
        const QString i = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", "Lucia"}, {"Ruolo", 1}});
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        file_->aggiungiConiuge(f, i);
        const QString q = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", "Piero"}, {"Ruolo", 6}});
        file_->aggiungiConiuge(f, q);
        ScriptedUi ui;
        // The windows stack up as family f, then person q, and q's list leads back to f, which is
        // still open underneath.
        Apri<fmFamiglia>(ui, file_->percorso(), {{"FamigliaLocale", f}}, [&](fmFamiglia& fam) {
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& p) {
                // Queued inside the inner handler, just before the press that has to cause it.
                ui.expectMessage(forms::vbOK, "La finestra richiesta è già aperta");
                QVERIFY(PremiSu(p, f, 2));
                // The count stays at the outer family's own opening, so the refused press added
                // none.
                QCOMPARE(ui.modalForms().count("fmFamiglia"), 1);
            });
            QVERIFY(PremiSu(fam, q, 2));
        });
        VERIFICA_UI(ui);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestIndividuo)
#include "test_individuo.moc"
