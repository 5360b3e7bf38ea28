// The family editor: the kinds it offers, the first "Nuovo" and the rows it
// writes, the refused spouse kinds, nested families, and what deleting a
// record open in an editor does.
#include "browser/aperture.h"
#include "core/modLorvane.h"
#include "support/ProvaPersone.h"
#include "support/SchedaFinta.h"
#include "support/editori.h"
#include "support/fixture.h"
#include "support/persone.h"

#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace modLorvane;

class TestFamiglia : public ProvaPersone {
    Q_OBJECT


    QString individuo(const QString& nome, int ruolo, const QVariant& sesso = {})
    {
        return file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", nome}, {"Ruolo", ruolo}, {"Sesso", sesso}});
    }

    // A family editor opened from the person editor of `persona` for that type.
    void daPersona(ScriptedUi& ui, const QString& persona, int tipo, const std::function<void(fmFamiglia&)>& dentro)
    {
        Apri<fmIndividuo>(ui, file_->percorso(), {{"IndividuoLocale", persona}}, [&](fmIndividuo& p) {
            Attendi<fmFamiglia>(ui, dentro);
            QVERIFY(PremiNuovo(p, tipo));
        }, {}, {}, 3, operatore_);
    }

    // A new family opened as the entry editor opens one (no person).
    void daVoce(ScriptedUi& ui, int tipo, const std::function<void(fmFamiglia&)>& dentro, const QString& famiglia = {})
    {
        Apri<fmFamiglia>(ui, file_->percorso(), {{"FamigliaLocale", famiglia}, {"TipoFamigliaLocale", tipo},
                                                 {"VoceLocale", voce_}}, dentro, {}, Traduci(tipo), 3, operatore_);
    }

    // In the editor of a new spouse Q, opened from a new family A:
    // "Famiglia Coniuge" "Nuovo" saves Q and opens family B, written with Q
    // when a wife's editor is opened there (and closed unsaved); then B is
    // deleted from Q's list, and the clean-up removes the empty A too.
    void eliminaFamigliaDelConiuge(ScriptedUi& ui, fmIndividuo& pq, const fmFamiglia& famA)
    {
        pq.Text1.value(1)->setText("Quirino");
        Attendi<fmFamiglia>(ui, [&](fmFamiglia& famB) {
            Attendi<fmIndividuo>(ui); // closed unsaved
            QVERIFY(PremiNuovo(famB, 7));
        });
        QVERIFY(PremiNuovo(pq, 8));
        const QString b = file_->valore("SELECT CodiceFamiglia FROM FamiglieConiugi WHERE CodiceIndividuo = ?",
                                        {pq.IndividuoLocale}).toString();
        ui.expectMessage(forms::vbRetry);
        QVERIFY(PremiSu(pq, b, 1));
        QVERIFY(!file_->esiste(b) && !file_->esiste(famA.FamigliaLocale));
    }

private slots:
    void disegno()
    {
        fmFamiglia f;
        QCOMPARE(f.Caption(), QStringLiteral("Famiglia"));
        QVERIFY(!f.Frame2 && f.Text1.isEmpty() && !f.Label2);
        QCOMPARE(f.Command1->text(), QStringLiteral("Chiudi"));
        QVERIFY(f.Command1->y() > f.Frame1->y() + f.Frame1->height() - 2);
        QVERIFY(f.Frame1->Command3[0]->isEnabled() && !f.Frame1->Command3[2]->isEnabled());
    }

    // The spouse and parent kinds offered, by the family type and the editor below.
    void tipiOfferti_data()
    {
        QTest::addColumn<QString>("sotto");   // "M", "F", "?": a person editor; "voce"; "": none
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QList<int>>("offerti"); // among 6, 7, 36, 37
        QTest::newRow("uomo") << "M" << 8 << QList<int>{7};
        QTest::newRow("donna") << "F" << 8 << QList<int>{6};
        QTest::newRow("indeterminato") << "?" << 8 << QList<int>{6};
        QTest::newRow("voce") << "voce" << 8 << QList<int>{6, 7};
        QTest::newRow("tipo 35") << "M" << 35 << QList<int>{36, 37};
        QTest::newRow("browser") << "" << 0 << QList<int>{};
    }
    void tipiOfferti()
    {
        QFETCH(QString, sotto);
        QFETCH(int, tipo);
        QFETCH(QList<int>, offerti);
        SchedaFinta::Registra({"fmVoce"});
        ScriptedUi ui;
        QList<int> visti;
        auto famiglia = [&] {
            Apri<fmFamiglia>(ui, file_->percorso(), {{"TipoFamigliaLocale", tipo}, {"VoceLocale", voce_}},
                             [&](fmFamiglia& f) {
                                 for (int k : CodiciOfferti(f))
                                     if (k == 6 || k == 7 || k == 36 || k == 37)
                                         visti << k;
                                 QVERIFY(CodiciOfferti(f).contains(18) && CodiciOfferti(f).contains(3));
                             });
        };
        if (sotto == "voce") {
            ui.expectModal("fmVoce", [&](forms::Form& v) { famiglia(); v.Unload(); });
            ApriFinestra({.NomeForm = "fmVoce", .Variabili = {{"Percorso", file_->percorso()}}});
        } else if (!sotto.isEmpty()) {
            Apri<fmIndividuo>(ui, file_->percorso(), {{"VoceLocale", voce_}}, [&](fmIndividuo& p) {
                p.Option1.value(sotto == "M" ? 1 : sotto == "F" ? 2 : 0)->setChecked(true);
                famiglia();
            }, Etichetta{"Titolare", "1"});
        } else {
            famiglia();
        }
        VERIFICA_UI(ui);
        std::sort(visti.begin(), visti.end());
        QCOMPARE(visti, offerti);
    }

    // The first "Nuovo" of a family of type 8 opened by P, kind 7: the family,
    // its transcriber and P's membership before the person editor opens with
    // "F" locked; the woman saved there joins; both are listed.
    void primoNuovoConiuge()
    {
        const QString p = individuo("Piero", 1, "M");
        ScriptedUi ui;
        QString f, q;
        daPersona(ui, p, 8, [&](fmFamiglia& fam) {
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& nuovo) {
                f = fam.FamigliaLocale;
                QVERIFY(file_->esiste(f));
                QVERIFY(file_->esiste("FC " + f + " " + p));
                QVERIFY(file_->esiste("OC " + operatore_ + " " + f));
                QCOMPARE(nuovo.Caption(), QStringLiteral("Individuo"));
                QCOMPARE(nuovo.Label2->text(), QStringLiteral("Moglie"));
                QVERIFY(nuovo.Option1.value(2)->isChecked() && !nuovo.Frame3.value(0)->isEnabled());
                QVERIFY(nuovo.IndividuoLocale.isEmpty());
                nuovo.Text1.value(1)->setText("Lucia");
                nuovo.Command1_Click();
                q = nuovo.IndividuoLocale;
            });
            QVERIFY(PremiNuovo(fam, 7));
            QCOMPARE(Elenco(fam), QStringList({p + ":Titolare:1", q + ":Moglie:7", operatore_ + ":Trascrittore:42"}));
            QCOMPARE(IndividuoCorrente, p);
            // A second "Nuovo" writes no second family nor membership.
            AttendiTesto(ui, [](fmTxtL&) {});
            QVERIFY(PremiNuovo(fam, 12));
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Famiglie"), 1L);
        QCOMPARE(file_->valore("SELECT Voce FROM Famiglie").toString(), voce_);
        QCOMPARE(file_->valore("SELECT Ruolo FROM Famiglie").toInt(), 8);
        QVERIFY(!file_->valore("SELECT Modifica FROM Famiglie").isNull());
        QCOMPARE(file_->conta("FamiglieConiugi"), 2L);
        QVERIFY(file_->esiste("FC " + f + " " + q));
        QCOMPARE(file_->valore("SELECT Ruolo FROM Individui WHERE Codice = ?", {q}).toInt(), 7);
        QCOMPARE(file_->valore("SELECT Sesso FROM Individui WHERE Codice = ?", {q}).toString(), QStringLiteral("F"));
        QCOMPARE(file_->valore("SELECT Voce FROM Individui WHERE Codice = ?", {q}).toString(), voce_);
    }

    // Type 35 from child C: C is a child and never listed; the parents are.
    void primoNuovoGenitori()
    {
        const QString c = individuo("Carlo", 1);
        ScriptedUi ui;
        QString f;
        daPersona(ui, c, 35, [&](fmFamiglia& fam) {
            for (int k : {36, 37})
                Attendi<fmIndividuo>(ui, [&, k](fmIndividuo& g) {
                    QVERIFY(g.Option1.value(k == 36 ? 1 : 2)->isChecked());
                    g.Text1.value(1)->setText(k == 36 ? "Mario" : "Rosa");
                    g.Command1_Click();
                });
            QVERIFY(PremiNuovo(fam, 36));
            QVERIFY(PremiNuovo(fam, 37));
            f = fam.FamigliaLocale;
            QStringList testi;
            for (const QString& e : Elenco(fam))
                testi << e.section(':', 1);
            QCOMPARE(testi, QStringList({"Padre:36", "Madre:37", "Trascrittore:42"}));
        });
        VERIFICA_UI(ui);
        QVERIFY(file_->esiste("FG " + f + " " + c));
        QCOMPARE(file_->conta("FamiglieGenitori"), 1L);
        QCOMPARE(file_->conta("FamiglieConiugi", "CodiceFamiglia = ?", {f}), 2L);
    }

    // The first "Nuovo" writes the family, its transcriber and the opening
    // person's membership together, or nothing.
    void primoNuovoTuttoONiente()
    {
        const QString c = individuo("Carlo", 1);
        file_->esegui("CREATE TRIGGER Guasto BEFORE INSERT ON FamiglieGenitori "
                      "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END");
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, "disco pieno");
        daPersona(ui, c, 35, [&](fmFamiglia& fam) {
            forms::Guarded([&] { PremiNuovo(fam, 12); });
            QVERIFY(fam.FamigliaLocale.isEmpty());
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Famiglie"), 0L);
        QCOMPARE(file_->conta("OperatoriContesti", "CodiceContesto LIKE 'F%'"), 0L);
    }

    // A family with no member takes only a spouse or parent first: anything
    // else would be lost to the next deletion's clean-up.
    void famigliaVuota()
    {
        const QString vuota = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        ScriptedUi ui;
        const QString msg = "Inserire prima un coniuge o un genitore della famiglia.";
        ui.expectMessage(forms::vbOK, msg);
        ui.expectMessage(forms::vbOK, msg);
        daVoce(ui, 8, [&](fmFamiglia& fam) {
            QVERIFY(PremiNuovo(fam, 18));
            QVERIFY(PremiNuovo(fam, 3));
            QVERIFY(fam.FamigliaLocale.isEmpty());
            // A spouse whose editor was closed unsaved leaves the family empty.
            Attendi<fmIndividuo>(ui);
            QVERIFY(PremiNuovo(fam, 6));
            QVERIFY(!fam.FamigliaLocale.isEmpty());
        });
        ui.expectMessage(forms::vbOK, msg);
        daVoce(ui, 8, [&](fmFamiglia& fam) { QVERIFY(PremiNuovo(fam, 12)); }, vuota);
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Famiglie"), 2L);
        QCOMPARE(file_->conta("FamiglieConiugi") + file_->conta("Eventi") + file_->conta("Binari"), 0L);
    }

    // ConiugeGiaInserito: a list and a kind.
    void coniugeGiaInserito_data()
    {
        QTest::addColumn<QList<int>>("ruoli"); // roles of the members listed
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("rifiutato");
        const QList<int> pq{3, 7};
        for (int k : {1, 2, 3, 4, 5, 6, 7, 34, 36, 37})
            QTest::addRow("P e Q, %d", k) << pq << k << true;
        QTest::newRow("P e Q, 18") << pq << 18 << false;
        QTest::newRow("P e Q, 12") << pq << 12 << false;
        QTest::newRow("Q, 6 di nuovo") << QList<int>{6} << 6 << true;
        QTest::newRow("Q, 7") << QList<int>{6} << 7 << false;
        QTest::newRow("Q, 3") << QList<int>{6} << 3 << false;
        QTest::newRow("Q, 34") << QList<int>{6} << 34 << false; // a new person, like 1 to 5
    }
    void coniugeGiaInserito()
    {
        QFETCH(QList<int>, ruoli);
        QFETCH(int, tipo);
        QFETCH(bool, rifiutato);
        // Every kind offered: a code table giving 34 class bit 512, too.
        file_->esegui("UPDATE Traduzioni SET Tipo = Tipo + 512 WHERE Codice = 34");
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        for (int r : ruoli)
            file_->aggiungiConiuge(f, individuo("X", r));
        const long righe = file_->righeTotali();
        ScriptedUi ui;
        if (rifiutato)
            ui.expectMessage(forms::vbOK, "Questo tipo di coniuge è già stato inserito");
        else if (tipo == 18)
            Attendi<fmEvento>(ui, [](fmEvento& e) { QCOMPARE(e.Caption(), QStringLiteral("Evento di Famiglia")); });
        else if (tipo == 12)
            AttendiTesto(ui, [](fmTxtL&) {});
        else
            Attendi<fmIndividuo>(ui);
        const int tipoFamiglia = tipo == 36 || tipo == 37 ? 35 : 8;
        Apri<fmFamiglia>(ui, file_->percorso(), {{"FamigliaLocale", f}, {"TipoFamigliaLocale", tipoFamiglia}},
                         [&](fmFamiglia& fam) {
            QVERIFY(PremiNuovo(fam, tipo));
        });
        VERIFICA_UI(ui);
        if (rifiutato)
            QCOMPARE(file_->righeTotali(), righe);
    }

    // Nested families: A opens a new spouse Q, who opens family B and adds R
    // there. B adds R; A adds Q when Q's editor closes, even unsaved again,
    // and even when B's editor saved some other person last.
    void annidate_data()
    {
        QTest::addColumn<bool>("altraPersona");
        QTest::newRow("come descritto") << false;
        QTest::newRow("un padrino salvato in B") << true;
    }
    void annidate()
    {
        QFETCH(bool, altraPersona);
        ScriptedUi ui;
        QString a, b, q, r, s;
        daVoce(ui, 8, [&](fmFamiglia& famA) {
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& pq) {
                pq.Text1.value(1)->setText("Quirino");
                Attendi<fmFamiglia>(ui, [&](fmFamiglia& famB) {
                    Attendi<fmIndividuo>(ui, [&](fmIndividuo& pr) {
                        pr.Text1.value(1)->setText("Rita");
                        pr.Command1_Click();
                        r = pr.IndividuoLocale;
                    });
                    QVERIFY(PremiNuovo(famB, 7));
                    QCOMPARE(IndividuoCorrente, pq.IndividuoLocale);
                    if (altraPersona) {
                        Attendi<fmIndividuo>(ui, [&](fmIndividuo& ps) {
                            ps.Text1.value(1)->setText("Sandro");
                            ps.Command1_Click();
                            s = ps.IndividuoLocale;
                        });
                        QVERIFY(PremiNuovo(famB, 3));
                        QCOMPARE(IndividuoCorrente, s);
                    }
                    b = famB.FamigliaLocale;
                });
                QVERIFY(PremiNuovo(pq, 8)); // saves Q first
                q = pq.IndividuoLocale;
            });
            QVERIFY(PremiNuovo(famA, 6));
            a = famA.FamigliaLocale;
        });
        VERIFICA_UI(ui);
        QVERIFY(file_->esiste("FC " + b + " " + q));
        QVERIFY(file_->esiste("FC " + b + " " + r));
        QVERIFY(file_->esiste("FC " + a + " " + q));
        QCOMPARE(file_->conta("FamiglieConiugi", "CodiceFamiglia = ?", {a}), 1L);
        QCOMPARE(file_->conta("FamiglieConiugi"), 3L);
    }

    // A new spouse editor closed unsaved adds nobody, even after another
    // person was saved.
    void coniugeNonSalvato()
    {
        const QString p = individuo("Piero", 1, "M");
        ScriptedUi ui;
        daPersona(ui, p, 8, [&](fmFamiglia& fam) {
            Attendi<fmIndividuo>(ui, [](fmIndividuo& x) {
                x.Text1.value(1)->setText("Sandro");
                x.Command1_Click();
            });
            QVERIFY(PremiNuovo(fam, 3));
            Attendi<fmIndividuo>(ui, [](fmIndividuo& x) { x.Text1.value(1)->setText("mai salvata"); });
            QVERIFY(PremiNuovo(fam, 7));
            QCOMPARE(Elenco(fam).size(), 2); // P and the transcriber
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("FamiglieConiugi"), 1L);
        QCOMPARE(file_->conta("Individui"), 2L);
    }

    // Neither a spouse whose role has no text nor a child is listed.
    void nonElencati()
    {
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        const QString x = individuo("X", 999);
        const QString m = individuo("M", 6);
        const QString c = individuo("C", 1);
        file_->aggiungiConiuge(f, x);
        file_->aggiungiConiuge(f, m);
        file_->aggiungiFiglio(f, c);
        ScriptedUi ui;
        Apri<fmFamiglia>(ui, file_->percorso(), {{"FamigliaLocale", f}}, [&](fmFamiglia& fam) {
            QCOMPARE(Elenco(fam), QStringList({m + ":Marito:6"}));
            QCOMPARE(fam.VoceLocale, voce_);
            for (int k : CodiciOfferti(fam))
                QVERIFY(k != 6 && k != 7 && k != 36 && k != 37);
        }, {}, {}, 3);
        VERIFICA_UI(ui);
    }

    // Read-only: "Nuovo" and "Elimina" off; what "Apri" opens is read-only.
    void solaLettura()
    {
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        const QString m = individuo("M", 6);
        file_->aggiungiConiuge(f, m);
        const QString e = file_->aggiungi("Eventi", {{"IdProprietario", f}, {"Tipo", 18}});
        ScriptedUi ui;
        Apri<fmFamiglia>(ui, file_->percorso(), {{"FamigliaLocale", f}}, [&](fmFamiglia& fam) {
            QVERIFY(!fam.Frame1->Command3[0]->isEnabled() && !fam.Frame1->Command3[1]->isEnabled());
            Attendi<fmIndividuo>(ui, [](fmIndividuo& x) { QCOMPARE(x.TipoLock, short(1)); });
            QVERIFY(PremiSu(fam, m, 2));
            Attendi<fmEvento>(ui, [](fmEvento& x) {
                QCOMPARE(x.TipoLock, short(1));
                QCOMPARE(x.Caption(), QStringLiteral("Matrimonio"));
                QCOMPARE(x.Label2->Tag, QStringLiteral("18"));
            });
            QVERIFY(PremiSu(fam, e, 2));
        }, {}, {}, 1);
        VERIFICA_UI(ui);
    }

    // The opening person is open below: "Apri" says so, "Elimina" refuses.
    // A family open below a person editor cannot be deleted there either.
    void recordAperti()
    {
        const QString p = individuo("Piero", 1, "M");
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        file_->aggiungiConiuge(f, p);
        const QString q = individuo("Lucia", 7);
        file_->aggiungiConiuge(f, q);
        const long righe = file_->righeTotali();
        ScriptedUi ui;
        const QString rifiuto = "Impossibile eliminare un record aperto in un'altra finestra.";
        Apri<fmIndividuo>(ui, file_->percorso(), {{"IndividuoLocale", p}}, [&](fmIndividuo& pp) {
            Attendi<fmFamiglia>(ui, [&](fmFamiglia& fam) {
                ui.expectMessage(forms::vbOK, "La finestra richiesta è già aperta");
                QVERIFY(PremiSu(fam, p, 2));
                ui.expectMessage(forms::vbOK, rifiuto);
                QVERIFY(PremiSu(fam, p, 1));
                Attendi<fmIndividuo>(ui, [&](fmIndividuo& pq) {
                    ui.expectMessage(forms::vbOK, rifiuto);
                    QVERIFY(PremiSu(pq, f, 1));
                });
                QVERIFY(PremiSu(fam, q, 2));
            });
            QVERIFY(PremiSu(pp, f, 2));
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.modalForms(), QStringList({"fmIndividuo", "fmFamiglia", "fmIndividuo"}));
        QCOMPARE(file_->righeTotali(), righe);
    }

    // Deleting the last spouse of a family without children removes the
    // family: its editor says so and closes; its note goes with it, and
    // nothing else does.
    void famigliaSenzaComponenti()
    {
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        const QString q = individuo("Lucia", 7);
        file_->aggiungiConiuge(f, q);
        const QString n = file_->aggiungi("Binari", {{"IdProprietario", f}, {"Tipo", 12}, {"Nome", "n"}});
        const QString altra = individuo("Altra", 3);
        ScriptedUi ui;
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbOK, "Questa famiglia non ha più componenti ed è stata eliminata.");
        bool chiusa = false;
        Apri<fmFamiglia>(ui, file_->percorso(), {{"FamigliaLocale", f}}, [&](fmFamiglia& fam) {
            QVERIFY(PremiSu(fam, q, 1));
            chiusa = !fam.IsLoaded();
        });
        VERIFICA_UI(ui);
        QVERIFY(chiusa);
        QVERIFY(!file_->esiste(f) && !file_->esiste(q) && !file_->esiste(n));
        QVERIFY(file_->esiste(altra) && file_->esiste(voce_));
    }

    // A new family still without members, removed by a deletion's clean-up
    // while its spouse editor was open: nobody joins the removed family, and
    // its editor says so and closes.
    void rimossaDaUnaPulizia()
    {
        ScriptedUi ui;
        QString a, q;
        bool chiusa = false;
        daVoce(ui, 8, [&](fmFamiglia& famA) {
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& pq) {
                eliminaFamigliaDelConiuge(ui, pq, famA);
                q = pq.IndividuoLocale;
                ui.expectMessage(forms::vbOK, "Questa famiglia non ha più componenti ed è stata eliminata.");
            });
            QVERIFY(PremiNuovo(famA, 6));
            a = famA.FamigliaLocale;
            chiusa = !famA.IsLoaded();
        });
        VERIFICA_UI(ui);
        QVERIFY(chiusa);
        QVERIFY(file_->esiste(q));
        QCOMPARE(file_->conta("FamiglieConiugi", "CodiceFamiglia = ?", {a}), 0L);
        QCOMPARE(file_->conta("Famiglie"), 0L);
    }

    // A clean-up removes family A while its editor waits; the next family
    // takes A's code again. A's editor learns of the removal from the
    // deletion, not from that code: it says so and closes, and adds nobody.
    void codiceRiusato()
    {
        ScriptedUi ui;
        QString a, c, q;
        bool chiusa = false;
        daVoce(ui, 8, [&](fmFamiglia& famA) {
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& pq) {
                eliminaFamigliaDelConiuge(ui, pq, famA);
                q = pq.IndividuoLocale;
                a = famA.FamigliaLocale;
                Attendi<fmFamiglia>(ui, [&](fmFamiglia& famC) {
                    AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Nota", "di C"); });
                    QVERIFY(PremiNuovo(famC, 12));
                    c = famC.FamigliaLocale;
                });
                QVERIFY(PremiNuovo(pq, 8));
                ui.expectMessage(forms::vbOK, "Questa famiglia non ha più componenti ed è stata eliminata.");
                pq.Command1->click();
            });
            QVERIFY(PremiNuovo(famA, 6));
            chiusa = !famA.IsLoaded();
        });
        VERIFICA_UI(ui);
        QVERIFY(chiusa);
        QCOMPARE(c, a); // A's code, given again
        QCOMPARE(file_->conta("FamiglieConiugi"), 1L);
        QVERIFY(file_->esiste("FC " + c + " " + q));
    }

    // A membership already in the data file is not written a second time.
    void membroGiaPresente()
    {
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        file_->aggiungiConiuge(f, individuo("Piero", 6));
        ScriptedUi ui;
        QString r;
        daVoce(ui, 8, [&](fmFamiglia& fam) {
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& p) {
                p.Text1.value(1)->setText("Rosa");
                p.Command1->click();
                r = p.IndividuoLocale;
                // The pair is there before the family adds the person saved.
                file_->aggiungiConiuge(f, r);
            });
            QVERIFY(PremiNuovo(fam, 7));
        }, f);
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("FamiglieConiugi", "CodiceFamiglia = ? AND CodiceIndividuo = ?", {f, r}), 1L);
    }

    // The browser's "Apri" on a family: caption "Famiglia", no spouse kinds.
    void apertaDalBrowser()
    {
        const QString f = file_->aggiungi("Famiglie", {{"Voce", voce_}, {"Ruolo", 8}});
        file_->aggiungiConiuge(f, individuo("M", 6));
        ScriptedUi ui;
        Attendi<fmFamiglia>(ui, [&](fmFamiglia& fam) {
            QCOMPARE(fam.Caption(), QStringLiteral("Famiglia"));
            QCOMPARE(fam.TipoFamigliaLocale, 0);
            QCOMPARE(fam.Frame1->NumeroCollegamenti(), 1);
        });
        aperture::Finestra w;
        w.TipoTabella = "Famiglie";
        w.Percorso = file_->percorso();
        w.VoceLocale = voce_;
        aperture::Apri(w, f);
        VERIFICA_UI(ui);
        QCOMPARE(ui.modalForms(), QStringList({"fmFamiglia"}));
    }
};

QTEST_MAIN(TestFamiglia)
#include "test_famiglia.moc"
