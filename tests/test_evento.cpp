// The event editor: the type and owner of a new event, the save that never
// refuses, the date check, the time box (a bare time, a refused text), and
// the browser's "Apri".
#include "browser/aperture.h"
#include "core/modLorvane.h"
#include "support/ProvaPersone.h"
#include "support/editori.h"
#include "support/fixture.h"
#include "support/persone.h"

#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

using namespace modLorvane;

class TestEvento : public ProvaPersone {
    Q_OBJECT

    QString persona_;

    void nuovo(ScriptedUi& ui, const std::function<void(fmEvento&)>& dentro, const QString& tag = "20")
    {
        Apri<fmEvento>(ui, file_->percorso(), {{"VoceLocale", persona_}, {"EventoLocaleTipo", tag}}, dentro,
                       Etichetta{"Nascita", tag}, {}, 3, operatore_);
    }

private slots:
    void init()
    {
        ProvaPersone::init();
        persona_ = file_->aggiungi("Individui", {{"Voce", voce_}, {"Nome", "Lucia"}, {"Ruolo", 1}});
    }

    void disegno()
    {
        fmEvento e;
        QCOMPARE(e.Caption(), QStringLiteral("Evento"));
        QCOMPARE(e.Command1->text(), QStringLiteral("Salva"));
        const QStringList etichette{"Valore", "Causa", "Luogo", "Indirizzo", "Data", "Ora"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(e.Label1.value(i)->text(), etichette[i]);
            QCOMPARE(e.Label1.value(i)->buddy(), e.Text1.value(i));
            QVERIFY(e.Label2->y() < e.Text1.value(i)->y());
        }
        QCOMPARE(e.Text1.value(4)->DataFormat, QStringLiteral("dd mm yyyy"));
        QCOMPARE(e.Text1.value(5)->DataFormat, QStringLiteral("dddd, d mmm yyyy, h:m:s"));
        QCOMPARE(e.Label2->x(), e.Text1.value(0)->x());
        QCOMPARE(e.Label2->width(), e.Text1.value(0)->width());
    }

    // A new event saved with every box blank: type and owner from the
    // opener, the six fields Null, the transcriber linked. Saved again
    // later it keeps its type and owner.
    void salvaVuoto()
    {
        ScriptedUi ui;
        QString codice;
        nuovo(ui, [&](fmEvento& e) {
            QCOMPARE(CodiciOfferti(e), QList<int>({41, 14, 12, 13})); // bit 1024, by their text
            e.Command1_Click();
            codice = e.EventoLocale;
        });
        VERIFICA_UI(ui);
        QVERIFY(codice.startsWith('E'));
        QCOMPARE(file_->valore("SELECT Tipo FROM Eventi WHERE Codice = ?", {codice}).toInt(), 20);
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Eventi WHERE Codice = ?", {codice}).toString(), persona_);
        QCOMPARE(file_->conta("Eventi", "Codice = ? AND Valore IS NULL AND Causa IS NULL AND Luogo IS NULL AND "
                                        "Indirizzo IS NULL AND Data IS NULL AND Ora IS NULL AND Modifica IS NOT NULL",
                              {codice}), 1L);
        QVERIFY(file_->esiste("OC " + operatore_ + " " + codice));

        Apri<fmEvento>(ui, file_->percorso(), {{"VoceLocale", "F9"}, {"EventoLocale", codice}}, [&](fmEvento& e) {
            e.Text1.value(2)->setText("Pisa");
            e.Command1_Click();
        }, Etichetta{"Morte", "26"});
        VERIFICA_UI(ui);
        QCOMPARE(file_->valore("SELECT Tipo FROM Eventi WHERE Codice = ?", {codice}).toInt(), 20);
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Eventi WHERE Codice = ?", {codice}).toString(), persona_);
        QCOMPARE(file_->valore("SELECT Luogo FROM Eventi WHERE Codice = ?", {codice}).toString(), QStringLiteral("Pisa"));
        QCOMPARE(file_->conta("Eventi"), 1L);
    }

    // A note on a new event: the event is written first and owns the note.
    void notaSuNuovo()
    {
        ScriptedUi ui;
        QString codice;
        nuovo(ui, [&](fmEvento& e) {
            AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Nota", "battezzato in casa"); });
            QVERIFY(PremiNuovo(e, 12));
            codice = e.EventoLocale;
            QCOMPARE(e.Frame1->NumeroCollegamenti(), 2); // the note and the transcriber
            QCOMPARE(e.Frame1->Collegamento(0).Tag, QStringLiteral("12"));
        });
        VERIFICA_UI(ui);
        QVERIFY(file_->esiste(codice));
        QCOMPARE(file_->conta("Binari", "IdProprietario = ? AND Tipo = 12", {codice}), 1L);
    }

    // Leaving the date box checks it; leaving the time box checks nothing,
    // but a time that is not one is refused at the save, naming the box,
    // and nothing is written.
    void dataEOra()
    {
        ScriptedUi ui;
        nuovo(ui, [&](fmEvento& e) {
            ui.expectMessage(forms::vbOK, "Non è stata inserita una data valida");
            e.Text1.value(4)->setText("31 02 1850");
            e.Text1_LostFocus(4);
            QVERIFY(ui.takeMessages().size() == 1);
            e.Text1.value(4)->setText("28 02 1850");
            e.Text1.value(5)->setText("abc");
            e.Text1_LostFocus(5);
            QVERIFY(ui.takeMessages().isEmpty());
            ui.expectMessage(forms::vbOK);
            forms::Guarded([&] { e.Command1_Click(); });
            QCOMPARE(ui.takeMessages(), QStringList{"Il valore di «Ora» non è una data valida."});
            QVERIFY(e.IsLoaded());
            QCOMPARE(e.Text1.value(5)->text(), QStringLiteral("abc"));
            QCOMPARE(file_->conta("Eventi"), 0L);
            e.Text1.value(5)->setText("28 02 1850 10:15:00");
            e.Command1_Click();
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Eventi", "Data IS NOT NULL AND Ora IS NOT NULL"), 1L);
    }

    // A bare time is that time of day zero; reopened, the box shows it in
    // its display format, and saved unchanged it stays.
    void oraSenzaData()
    {
        ScriptedUi ui;
        QString codice;
        nuovo(ui, [&](fmEvento& e) {
            e.Text1.value(5)->setText("10:30");
            e.Command1_Click();
            codice = e.EventoLocale;
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->valore("SELECT Ora FROM Eventi WHERE Codice = ?", {codice}).toDateTime(),
                 QDateTime(QDate(1899, 12, 30), QTime(10, 30)));
        Apri<fmEvento>(ui, file_->percorso(), {{"EventoLocale", codice}}, [&](fmEvento& e) {
            QCOMPARE(e.Text1.value(5)->text(), QStringLiteral("sabato, 30 dic 1899, 10:30:0"));
            e.Text1.value(2)->setText("Lucca");
            e.Command1_Click();
        }, Etichetta{"Nascita", "20"});
        VERIFICA_UI(ui);
        QCOMPARE(file_->valore("SELECT Ora FROM Eventi WHERE Codice = ?", {codice}).toDateTime(),
                 QDateTime(QDate(1899, 12, 30), QTime(10, 30)));
    }

    // The browser's "Apri" on an event: the type's text on Label2 and as caption.
    void apertoDalBrowser()
    {
        const QString e = file_->aggiungi("Eventi", {{"IdProprietario", persona_}, {"Tipo", 21}, {"Luogo", "Siena"}});
        ScriptedUi ui;
        Attendi<fmEvento>(ui, [&](fmEvento& ev) {
            QCOMPARE(ev.Caption(), QStringLiteral("Battesimo"));
            QCOMPARE(ev.Label2->text(), QStringLiteral("Battesimo"));
            QCOMPARE(ev.Label2->Tag, QStringLiteral("21"));
            QCOMPARE(ev.Text1.value(2)->text(), QStringLiteral("Siena"));
            QCOMPARE(ev.EventoLocaleTipo, QStringLiteral("21"));
        });
        aperture::Finestra w;
        w.TipoTabella = "Eventi";
        w.Percorso = file_->percorso();
        w.VoceLocale = voce_;
        aperture::Apri(w, e, 21);
        VERIFICA_UI(ui);
        QCOMPARE(ui.modalForms(), QStringList({"fmEvento"}));
    }
};

QTEST_MAIN(TestEvento)
#include "test_evento.moc"
