// A baptism transcribed through the real editors: the child with its role,
// the child's parents' family with father and mother, godparents, a birth
// and a note; everything reopened from the entry, and a godparent deleted.
// Then the manual's step-by-step page walked through, by the names it uses.
#include "browser/aperture.h"
#include "core/modLorvane.h"
#include "platform/help.h"
#include "editors/sources/fmVoce.h"
#include "support/ProvaPersone.h"
#include "support/editori.h"
#include "support/fixture.h"
#include "support/persone.h"

#include <QRegularExpression>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

using namespace modLorvane;

// Both tests drive nested windows the same way: an expectation with a callback is queued first,
// then a button is pressed, and the callback works in the editor that opens, where it may queue
// and press for a further one. The database is queried once the entry's window has been dealt
// with. QVERIFY and QCOMPARE return just from the function or lambda they stand in, so after a
// failure inside a helper the caller goes on running, and later failures may be mere consequences
// of the first.
class TestTrascrizione : public ProvaPersone {
    Q_OBJECT

    void entry(ScriptedUi& ui, const std::function<void(fmVoce&)>& dentro)
    {
        // Opens the fixture's existing entry voce_ as type 9, the number nuovaVoce also uses for a
        // baptism. The callback does its work while that entry is open.
        Apri<fmVoce>(ui, file_->percorso(), {{"VoceLocaleTipo", 9}, {"VoceLocale", voce_}}, dentro, {},
                     QStringLiteral("Battesimo"), 3, operatore_);
    }

    // A new person of the entry with that role and name.
    void nuovaPersona(ScriptedUi& ui, SchedaRecord& da, int ruolo, const QString& nome, QString* codice = nullptr,
                      int sesso = 0)
    {
        // The callback copies its captures, the pointer codice included, so the string it points
        // to must still exist when the editor opens.
        Attendi<fmIndividuo>(ui, [=](fmIndividuo& p) {
            // With sesso 0 the sex is left as the editor proposes it; 1 checks the option that
            // battesimo later reads back as Sesso 'M'.
            if (sesso)
                p.Option1.value(sesso)->setChecked(true);
            p.Text1.value(1)->setText(nome);
            p.Command1_Click();
            if (codice)
                *codice = p.IndividuoLocale;
        });
        // The press comes after the expectation, since it is what opens the editor the callback
        // waits for.
        QVERIFY(PremiNuovo(da, ruolo));
    }

    // Names the walk-through met in the program, to be found in its page,
    // and further texts the program showed on the way.
    QStringList nomi_;
    // These texts are merely accepted if the page quotes them, whereas a name in nomi_ must be
    // quoted there. A caption holding a person's name, such as "Famiglia Genitori Giovanni",
    // therefore belongs here.
    QStringList mostrati_;

    // The name as the program shows it, remembered for the page.
    QString visto(const QString& nome)
    {
        // Repeats are kept and removed before the page is checked. Used inside QCOMPARE, the name
        // is recorded even when the comparison fails, because the arguments are evaluated first.
        nomi_ << nome;
        return nome;
    }

    // Chooses the kind by its text, as the user does, and presses "Nuovo".
    bool nuovo(SchedaRecord& s, const QString& testo)
    {
        // The name is recorded before the search, so the page must quote it whether or not the
        // editor offers it. The text must match exactly; with no match nothing is pressed and
        // false reaches the caller's QVERIFY.
        visto(testo);
        for (int i = 0; i < s.Frame1->NumeroTipi(); ++i)
            if (s.Frame1->Tipo(i).Text == testo)
                return PremiNuovo(s, PannelloCollegamenti::CodiceTipo(s.Frame1->Tipo(i)));
        return false;
    }

    // The kind is offered by the editor, under that text.
    bool offerto(const SchedaRecord& s, const QString& testo)
    {
        // Nothing is pressed here, so no window opens and no expectation has to be queued. It
        // suits kinds that the walk-through names without filling them in.
        visto(testo);
        for (int i = 0; i < s.Frame1->NumeroTipi(); ++i)
            if (s.Frame1->Tipo(i).Text == testo)
                return true;
        return false;
    }

    // "Nuovo" in the "Voci" window of a register of that type.
    void nuovaVoce(ScriptedUi& ui, int tipo, const std::function<void(fmVoce&)>& dentro)
    {
        // Every call adds its own archive and register, so the walk-through's three entries sit in
        // three separate registers.
        const QString archivio = file_->aggiungi("Archivi", {{"Nome", "Parrocchia"}});
        aperture::Finestra w;
        w.TipoTabella = "Voci";
        w.Percorso = file_->percorso();
        w.ArchivioLocale = archivio;
        w.RegistroLocale = file_->aggiungi("Registri", {{"Archivio", archivio}, {"Tipo", tipo}});
        w.ConOperatore = operatore_;
        // This value is not part of the Finestra and outlives the call, so it is set again for
        // each entry before the window opens: 9, then 10, then 11.
        TipoRegistroCorrente = tipo;
        Attendi<fmVoce>(ui, [&](fmVoce& e) {
            e.Text1.value(0)->setText("I");
            e.Text1.value(1)->setText("12");
            e.Text1.value(2)->setText("45");
            e.Text1.value(3)->setText("5 4 1850");
            // The caller's steps run after the entry's own boxes are filled and before
            // Command1_Click, so the people and families are added while the entry is still open.
            dentro(e);
            e.Command1_Click();
        });
        aperture::Nuovo(w);
    }

    // A person of a family, by its kind ("Padre", "Madre"), with the sex fixed.
    void genitore(ScriptedUi& ui, fmFamiglia& f, const QString& tipo, const QString& nome)
    {
        // The callback captures by reference, which is sound because the press at the end of this
        // function opens the window while tipo and nome are still alive.
        Attendi<fmIndividuo>(ui, [&](fmIndividuo& p) {
            QCOMPARE(p.Caption(), visto("Individuo"));
            QCOMPARE(p.Label2->text(), tipo);
            // The sex frame must be disabled, as the kind "Padre" or "Madre" already decides the
            // sex and the user may not change it.
            QVERIFY(!p.Frame3.value(0)->isEnabled());
            p.Text1.value(1)->setText(nome);
            p.Command1_Click();
        });
        QVERIFY(nuovo(f, tipo));
    }

    // The parents' family of the person whose editor is open.
    void genitori(ScriptedUi& ui, fmIndividuo& figlio, const QString& padre, const QString& madre)
    {
        Attendi<fmFamiglia>(ui, [&](fmFamiglia& f) {
            // The caption is built from the name box of the child's open editor, so the child's
            // name must be typed before genitori is called. For Giovanni it reads "Famiglia
            // Genitori Giovanni".
            QCOMPARE(f.Caption(), "Famiglia Genitori " + figlio.Text1.value(1)->text());
            mostrati_ << f.Caption();
            genitore(ui, f, "Padre", padre);
            genitore(ui, f, "Madre", madre);
            QStringList testi;
            // A row of the list has fields parted by colons, with the text second and the type
            // number third: one ending in ":Padre:36" yields "Padre". The "Trascrittore" row is
            // expected although this test never adds it.
            for (const QString& x : Elenco(f))
                testi << x.section(':', 1, 1);
            QCOMPARE(testi, QStringList({"Padre", "Madre", "Trascrittore"}));
            QCOMPARE(f.Command1->text(), QStringLiteral("Chiudi"));
            f.Command1_Click();
        });
        QVERIFY(nuovo(figlio, "Famiglia Genitori"));
    }

    // An event of the person or family whose editor is open.
    void evento(ScriptedUi& ui, SchedaRecord& di, const QString& tipo, const QString& titolo,
                const QMap<int, QString>& caselle)
    {
        // The keys of caselle are indexes into Text1. Read against the queries below, 1 is the
        // cause, 2 the place, 4 the date and 5 the time. QMap goes through them in key order, so
        // {4, 2, 5} is filled as 2, 4, 5.
        Attendi<fmEvento>(ui, [&](fmEvento& ev) {
            QCOMPARE(ev.Caption(), visto(titolo));
            QCOMPARE(ev.Label2->text(), tipo);
            for (auto it = caselle.begin(); it != caselle.end(); ++it)
                ev.Text1.value(it.key())->setText(it.value());
            ev.Command1_Click();
        });
        QVERIFY(nuovo(di, tipo));
    }

    // The condition becomes part of the SQL text and its question marks are bound from parametri.
    // A null result turns into an empty string through toString, so a code should be checked for
    // emptiness before other queries lean on it.
    QString persona(const QString& condizione, const QVariantList& parametri)
    {
        return file_->valore("SELECT Codice FROM Individui WHERE " + condizione, parametri).toString();
    }

private slots:
    // The page "Trascrivere una voce passo per passo", step by step: every
    // kind it names is the one chosen here, every window title the one seen.
    void passoPerPassoDellaGuida()
    {
        // Qt Test runs the slots on one object, so the lists are emptied in case something was
        // recorded earlier.
        nomi_.clear();
        mostrati_.clear();
        ScriptedUi ui;
        // A baptism.
        nuovaVoce(ui, 9, [&](fmVoce& e) {
            QCOMPARE(e.Caption(), visto("Nuovo Battesimo"));
            mostrati_ << e.Frame1->title() << e.Frame1->ListView1->headerItem()->text(0);
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& c) {
                QCOMPARE(c.Caption(), QStringLiteral("Titolare"));
                QCOMPARE(c.Label2->text(), QStringLiteral("Titolare"));
                c.Text1.value(1)->setText("Giovanni");
                c.Text1.value(3)->setText("Rossi");
                c.Option1.value(1)->setChecked(true);
                // Here four editors are stacked: entry, child, parents' family and parent. The
                // child's name is already typed, as the family's caption check requires.
                genitori(ui, c, "Mario", "Rosa");
                evento(ui, c, "Nascita", "Evento", {{4, "3 4 1850"}, {2, "Firenze"}, {5, "10:30"}});
                c.Command1_Click();
            });
            QVERIFY(nuovo(e, "Titolare"));
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& p) {
                QCOMPARE(p.Caption(), QStringLiteral("Padrino"));
                p.Text1.value(1)->setText("Pietro");
                p.Command1_Click();
            });
            QVERIFY(nuovo(e, "Padrino"));
            AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Atto", "Giovanni figlio di Mario e di Rosa"); });
            QVERIFY(nuovo(e, "Testo riportato"));
            for (const char* altro : {"Madrina", "Levatrice", "Celebrante", "Testimone", "Nota"})
                QVERIFY2(offerto(e, QString::fromUtf8(altro)), altro);
        });
        VERIFICA_UI(ui);
        const QString giovanni = persona("Nome = 'Giovanni' AND Ruolo = 1 AND Sesso = 'M'", {});
        QVERIFY(!giovanni.isEmpty());
        QCOMPARE(file_->conta("FamiglieGenitori", "CodiceIndividuo = ?", {giovanni}), 1L);
        // This count is not limited to one entry, so it also relies on no other Mario or Rosa with
        // these roles being in the file at this point.
        QCOMPARE(file_->conta("Individui", "Ruolo IN (36, 37) AND Nome IN ('Mario', 'Rosa')"), 2L);
        QCOMPARE(file_->conta("Eventi", "IdProprietario = ? AND Tipo = 20 AND Luogo = 'Firenze'", {giovanni}), 1L);
        // A time without a date is stored on 30 December 1899, day zero of OLE dates, so "10:30"
        // comes back as that day at half past ten.
        QCOMPARE(file_->valore("SELECT Ora FROM Eventi WHERE IdProprietario = ?", {giovanni}).toDateTime(),
                 QDateTime(QDate(1899, 12, 30), QTime(10, 30)));
        QCOMPARE(file_->conta("Individui", "Ruolo = 3 AND Nome = 'Pietro'"), 1L);
        QCOMPARE(file_->conta("Binari", "Tipo = 13"), 1L);

        // A marriage: the couple in their family, each with the parents.
        nuovaVoce(ui, 10, [&](fmVoce& e) {
            QCOMPARE(e.Caption(), visto("Nuovo Matrimonio"));
            Attendi<fmFamiglia>(ui, [&](fmFamiglia& f) {
                QCOMPARE(f.Caption(), visto("Famiglia"));
                const QList<std::tuple<QString, QString, QString, QString>> sposi{
                    {"Marito", "Luigi", "Carlo", "Elena"}, {"Moglie", "Teresa", "Paolo", "Anna"}};
                // Each spouse is added from the couple's family and gets a parents' family of
                // their own in turn. Luigi's pass expects the caption "Famiglia Genitori Luigi",
                // Teresa's "Famiglia Genitori Teresa".
                for (const auto& [tipo, nome, padre, madre] : sposi) {
                    Attendi<fmIndividuo>(ui, [&](fmIndividuo& s) {
                        QCOMPARE(s.Label2->text(), tipo);
                        s.Text1.value(1)->setText(nome);
                        genitori(ui, s, padre, madre);
                        s.Command1_Click();
                    });
                    QVERIFY(nuovo(f, tipo));
                }
                // The marriage is entered from the family's editor, hence the other window title,
                // and its row is later looked up with the family's code as owner, not a spouse's.
                evento(ui, f, "Matrimonio", "Evento di Famiglia", {{4, "5 4 1850"}, {2, "Fiesole"}});
                f.Command1_Click();
            });
            QVERIFY(nuovo(e, "Famiglia Coniuge"));
            for (const char* ruolo : {"Celebrante", "Testimone"})
                QVERIFY2(offerto(e, QString::fromUtf8(ruolo)), ruolo);
        });
        VERIFICA_UI(ui);
        // The test never chose a sex for the spouses, so 'M' and 'F' here show that it followed
        // from "Marito" and "Moglie".
        const QString luigi = persona("Nome = 'Luigi' AND Ruolo = 6 AND Sesso = 'M'", {});
        const QString teresa = persona("Nome = 'Teresa' AND Ruolo = 7 AND Sesso = 'F'", {});
        const QString coppia =
            file_->valore("SELECT CodiceFamiglia FROM FamiglieConiugi WHERE CodiceIndividuo = ?", {luigi}).toString();
        // The key joins "FC", the family's code and the person's code. The family was found
        // through Luigi, so finding Teresa under it proves that the two share one family.
        QVERIFY(file_->esiste("FC " + coppia + " " + teresa));
        QCOMPARE(file_->conta("Famiglie", "Codice = ? AND Ruolo = 8", {coppia}), 1L);
        QCOMPARE(file_->conta("Eventi", "IdProprietario = ? AND Tipo = 18", {coppia}), 1L);
        // FamiglieGenitori leads from a child to the parents' family, and FamiglieConiugi holds
        // the partners of a family. Two rows there mean that both father and mother were linked.
        for (const QString& sposo : {luigi, teresa}) {
            const QString suoi =
                file_->valore("SELECT CodiceFamiglia FROM FamiglieGenitori WHERE CodiceIndividuo = ?", {sposo})
                    .toString();
            QCOMPARE(file_->conta("FamiglieConiugi", "CodiceFamiglia = ?", {suoi}), 2L);
        }

        // A death: the deceased and the death event.
        nuovaVoce(ui, 11, [&](fmVoce& e) {
            QCOMPARE(e.Caption(), visto("Nuova Morte"));
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& d) {
                QCOMPARE(d.Caption(), QStringLiteral("Titolare"));
                d.Text1.value(1)->setText("Antonio");
                d.Text1.value(5)->setText("70");
                d.Option1.value(8)->setChecked(true); // "Vivente" N
                evento(ui, d, "Morte", "Evento", {{4, "2 4 1850"}, {2, "Prato"}, {1, "febbre"}});
                QVERIFY(offerto(d, "Sepoltura"));
                d.Command1_Click();
            });
            QVERIFY(nuovo(e, "Titolare"));
            for (const char* ruolo : {"Dichiarante", "Celebrante", "Testimone", "Famiglia Coniuge"})
                QVERIFY2(offerto(e, QString::fromUtf8(ruolo)), ruolo);
        });
        VERIFICA_UI(ui);
        const QString antonio = persona("Nome = 'Antonio' AND Ruolo = 1 AND Vivente = 'N' AND [Età] = '70'", {});
        QCOMPARE(file_->conta("Eventi", "IdProprietario = ? AND Tipo = 26 AND Causa = 'febbre'", {antonio}), 1L);

        // The page uses these names, and the first page leads to it.
        help::HelpWindow guida;
        // The help file must already be in the binary directory when the test runs, or the check
        // stops here.
        QVERIFY(guida.openFile(QStringLiteral(LORVANE_BIN_DIR "/Lorvane.chm")));
        guida.showTopic(QStringLiteral("htm/trascrizione.htm"));
        // Plain text is searched so that markup inside a name cannot hide it. The link check at
        // the end needs the HTML instead, since a link's target is not part of the text.
        const QString pagina = guida.page()->toPlainText();
        QVERIFY(pagina.contains(QStringLiteral("Trascrivere una voce passo per passo")));
        nomi_.removeDuplicates();
        // The quotation marks are part of the search: without them "Famiglia" would be satisfied
        // by "Famiglia Genitori".
        for (const QString& nome : std::as_const(nomi_))
            QVERIFY2(pagina.contains(QStringLiteral("«%1»").arg(nome)), qPrintable(nome));
        // And every name the page quotes is one the program shows: those met
        // here, the code table's texts, and the windows before the entry.
        QStringList programma = nomi_ + mostrati_
            + QStringList{"Crea un nuovo file (nome senza estensione)", "Accesso", "Trascrittore", "Archivi",
                          "Archivio", "Registri", "Registro", "Voci"};
        // The texts are joined with '|' and split again, so one containing that character would
        // come back in pieces and no longer match a quoted name.
        programma += file_->valore("SELECT group_concat(L1, '|') FROM Traduzioni").toString().split('|');
        // The capture stops at the first closing mark, so two names quoted on the same line are
        // found separately.
        static const QRegularExpression citato(QStringLiteral("«([^»]+)»"));
        for (auto m = citato.globalMatch(pagina); m.hasNext();) {
            const QString nome = m.next().captured(1);
            QVERIFY2(programma.contains(nome), qPrintable(nome));
        }
        guida.showTopic(QStringLiteral("htm/inizio.htm"));
        QVERIFY(guida.page()->toHtml().contains(QStringLiteral("trascrizione.htm")));
    }

    void battesimo()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString r = file_->aggiungi("Registri", {{"Archivio", a}, {"Tipo", 9}});
        file_->esegui("UPDATE Voci SET Registro = ?, Volume = 'I' WHERE Codice = ?", {r, voce_});
        // A person of another entry, there to show that deleting the godmother does not reach
        // beyond her and that the count by entry leaves others out.
        const QString estraneo = file_->aggiungi("Individui", {{"Voce", file_->aggiungi("Voci")}, {"Nome", "Altro"}});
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
                        // The father's sex is already chosen and locked when the editor opens; the
                        // mother's editor below is checked likewise with option 2.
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
                    // The family's code is taken while its editor is open, to find its row when
                    // the child is reopened. Command1_Click is not called on this family, yet its
                    // rows are expected in the file at the end.
                    famiglia = f.FamigliaLocale;
                });
                QVERIFY(PremiNuovo(c, 35));
                Attendi<fmEvento>(ui, [&](fmEvento& n) {
                    n.Text1.value(4)->setText("03 04 1850");
                    n.Command1_Click();
                });
                QVERIFY(PremiNuovo(c, 20));
            });
            // Action 2 opens the existing row, which meets the expectation queued above for the
            // child's editor. figlio was filled by the first nuovaPersona, so that must come
            // before.
            QVERIFY(PremiSu(e, figlio, 2));
            nuovaPersona(ui, e, 3, "Pietro", &padrino);
            nuovaPersona(ui, e, 4, "Anna", &madrina);
            // Reopened from the entry: the family lists the parents, never the child.
            Attendi<fmIndividuo>(ui, [&](fmIndividuo& c) {
                Attendi<fmFamiglia>(ui, [&](fmFamiglia& f) {
                    QStringList membri;
                    for (const QString& x : Elenco(f))
                        membri << x.section(':', 1);
                    // Here the type number is kept with the text. The note was entered after the
                    // parents but is expected first: the rows run by number, 12, 36, 37, 42.
                    QCOMPARE(membri, QStringList({"Nota:12", "Padre:36", "Madre:37", "Trascrittore:42"}));
                });
                QVERIFY(PremiSu(c, famiglia, 2));
                QCOMPARE(Elenco(c).filter(":Nascita:20").size(), 1);
            });
            QVERIFY(PremiSu(e, figlio, 2));
            // The answer is queued before action 1 on the godmother raises the message. Retry is
            // the reply after which she is expected to be gone, both from the entry's list and
            // from the file.
            ui.expectMessage(forms::vbRetry);
            QVERIFY(PremiSu(e, madrina, 1));
            QVERIFY(!ScegliElemento(e, madrina));
        });
        VERIFICA_UI(ui);
        for (const QString& c : {figlio, padre, madre, padrino, famiglia, estraneo})
            QVERIFY2(file_->esiste(c), qPrintable(c));
        QVERIFY(!file_->esiste(madrina));
        // The four are Giovanni, Mario, Rosa and Pietro: the parents count as people of the entry
        // too, Anna was deleted, and the outsider has another entry.
        QCOMPARE(file_->conta("Individui", "Voce = ?", {voce_}), 4L);
        QVERIFY(file_->esiste("FG " + famiglia + " " + figlio));
        QVERIFY(file_->esiste("FC " + famiglia + " " + padre) && file_->esiste("FC " + famiglia + " " + madre));
        // Both tables are counted whole: two links for the parents and one for the child. A larger
        // sum would mean a duplicate or stray link, which the single key checks above cannot show.
        QCOMPARE(file_->conta("FamiglieConiugi") + file_->conta("FamiglieGenitori"), 3L);
        QCOMPARE(file_->conta("Eventi", "IdProprietario = ? AND Tipo = 20 AND Data IS NOT NULL", {figlio}), 1L);
        // The note was added from the family's editor, so its owner is the family and not the
        // entry or the child.
        QCOMPARE(file_->conta("Binari", "IdProprietario = ? AND Tipo = 12", {famiglia}), 1L);
        QCOMPARE(file_->conta("Individui", "Codice = ? AND Ruolo = 1 AND Sesso = 'M'", {figlio}), 1L);
        QCOMPARE(file_->conta("Individui", "Codice = ? AND Ruolo = 36 AND Sesso = 'M'", {padre}), 1L);
        QCOMPARE(file_->conta("Individui", "Codice = ? AND Ruolo = 37 AND Sesso = 'F'", {madre}), 1L);
    }
};

QTEST_MAIN(TestTrascrizione)
#include "test_trascrizione.moc"
