// The editor template on its model member: load, binding, the save routine,
// the unload and the opening protocol with the window stack.
#include "core/modLorvane.h"
#include "support/SchedaFinta.h"
#include "support/editori.h"
#include "support/fixture.h"

#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QGroupBox>
#include <QTreeWidget>
#include <QToolButton>
#include <QtTest>

using namespace modLorvane;

#define VERIFICA(ui) QVERIFY2((ui).failures().isEmpty(), qPrintable((ui).failures().join('\n')))

namespace {

QDateTime adessoAlSecondo()
{
    QDateTime t = QDateTime::currentDateTime();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// A member made of its values alone, as a later editor is: a register with
// a formatted date box checked when the focus leaves it, fields of its own
// for a new row and a check of its own.
class fmProva : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString RegistroLocale MEMBER RegistroLocale)
    Q_PROPERTY(QString ArchivioLocale MEMBER ArchivioLocale)

public:
    fmProva() : SchedaRecord(Disegno()) {}
    QString RegistroLocale;
    QString ArchivioLocale;
    QString& Chiave() override { return RegistroLocale; }

    static const Modello& Disegno()
    {
        static const Modello m{
            .NomeForm = "fmProva",
            .Titolo = "Prova",
            .Tabella = "Registri",
            .Chiave = "RegistroLocale",
            .Lettera = "R",
            .BitClasse = 2,
            .CodiceCorrente = &RegistroCorrente,
            .Caselle = {{.Indice = 0, .Campo = "Titolo", .Etichetta = "Titolo", .Box = {1440, 360, 3255, 285}},
                        {.Indice = 4, .Campo = "DataIniziale", .Etichetta = "Data iniziale",
                         .Box = {1440, 720, 3255, 285}, .Formato = "dd mm yyyy",
                         .ControlloUscita = &ControllaData}},
            .Fonti = {PannelloCollegamenti::FonteAllegati(), PannelloCollegamenti::FonteOperatori()},
            .AltezzaClient = 5500,
            .Frame2 = Rettangolo{120, 120, 4815, 1300},
        };
        return m;
    }

protected:
    bool ControllaDettagli() override
    {
        if (Text1.value(0)->text().trimmed().isEmpty()) {
            forms::MsgBox("Impossibile salvare un registro senza tipo e titolo");
            return false;
        }
        return true;
    }
    void CompletaNuovaRiga(ado::Recordset& riga) override
    {
        riga.Fields("Tipo") = 9;
        riga.Fields("Archivio") = ArchivioLocale;
    }
};

void apriProva(ScriptedUi& ui, const QString& registro, const QString& archivio,
               const std::function<void(fmProva&)>& dentro)
{
    ui.expectModal("fmProva", [dentro](forms::Form& f) {
        dentro(static_cast<fmProva&>(f));
        if (f.IsLoaded())
            f.close();
    });
    Apertura ap;
    ap.NomeForm = "fmProva";
    ap.Variabili = {{"RegistroLocale", registro}, {"ArchivioLocale", archivio}, {"TipoLock", 3}};
    ApriFinestra(ap);
}

} // namespace

class TestScheda : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        file_ = std::make_unique<FileDiProva>();
        QVERIFY2(file_->valido(), qPrintable(file_->errore()));
    }
    void cleanup()
    {
        SchedaFinta::Ripristina();
        RegistraScheda("fmProva", {});
        file_.reset();
    }

    // A new archive: the boxes as typed, blanks as Null, code, time, link.
    void salvaNuovo_data()
    {
        QTest::addColumn<QStringList>("digitati");
        QTest::addColumn<QVariantList>("attesi");
        QTest::addColumn<QString>("operatore");
        QTest::addColumn<QStringList>("esistenti");
        QTest::addColumn<QString>("codice");
        QTest::newRow("tutti i campi") << QStringList{"Archivio di Stato", "ASMi", "Lombardia"}
                                       << QVariantList{"Archivio di Stato", "ASMi", "Lombardia"}
                                       << "O1" << QStringList{} << "A1";
        QTest::newRow("spazi e vuoti") << QStringList{" Curia ", "   ", ""}
                                       << QVariantList{" Curia ", QVariant(), QVariant()}
                                       << "O1" << QStringList{"A1", "A7"} << "A8";
        QTest::newRow("nessun trascrittore") << QStringList{"Parrocchia", "", "Valle"}
                                             << QVariantList{"Parrocchia", QVariant(), "Valle"}
                                             << "" << QStringList{"A2"} << "A3";
    }
    void salvaNuovo()
    {
        QFETCH(QStringList, digitati);
        QFETCH(QVariantList, attesi);
        QFETCH(QString, operatore);
        QFETCH(QStringList, esistenti);
        QFETCH(QString, codice);
        for (const QString& c : esistenti)
            file_->aggiungi("Archivi", {{"Codice", c}, {"Nome", "altro"}});
        const QString op = file_->aggiungiTrascrittore("Anna", "segreta");
        QCOMPARE(op, QStringLiteral("O1"));
        ArchivioCorrente = "A99";

        ScriptedUi ui;
        const QDateTime prima = adessoAlSecondo();
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            QCOMPARE(Finestre.size(), size_t(2));
            QCOMPARE(Finestre[1].Modulo, &a);
            for (int i = 0; i < 3; ++i)
                a.Text1.value(i)->setText(digitati.at(i));
            a.Command1->click();
            QVERIFY(!a.IsLoaded());
            QCOMPARE(a.ArchivioLocale, codice);
        }, operatore);
        const QDateTime dopo = adessoAlSecondo();
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QVERIFY(ui.messages().isEmpty());

        QCOMPARE(file_->conta("Archivi"), long(esistenti.size() + 1));
        const QStringList campi{"Nome", "Abbreviazione", "Gruppo"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(file_->valore(QStringLiteral("SELECT [%1] FROM Archivi WHERE Codice = ?").arg(campi[i]),
                                   {codice}),
                     attesi[i]);
        const QDateTime modifica = file_->valore("SELECT Modifica FROM Archivi WHERE Codice = ?", {codice}).toDateTime();
        QVERIFY2(modifica >= prima && modifica <= dopo, qPrintable(modifica.toString(Qt::ISODate)));
        QCOMPARE(file_->esiste(QStringLiteral("OC O1 ") + codice), !operatore.isEmpty());
        QCOMPARE(file_->conta("OperatoriContesti"), operatore.isEmpty() ? 0L : 1L);
        QCOMPARE(ArchivioCorrente, codice);
        QCOMPARE(Finestre.size(), size_t(1));
    }

    // An existing archive: shown, edited, written back to the same row.
    void salvaEsistente()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Vecchio"}, {"Abbreviazione", "V"},
                                                      {"Modifica", "2001-02-03 04:05:06"}});
        file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            QCOMPARE(f.Text1.value(0)->text(), QStringLiteral("Vecchio"));
            QCOMPARE(f.Text1.value(1)->text(), QStringLiteral("V"));
            QCOMPARE(f.Text1.value(2)->text(), QString());
            f.Text1.value(0)->setText("Nuovo nome");
            f.Text1.value(1)->setText(" ");
            f.Command1->click();
        }, "O1");
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(file_->conta("Archivi"), 1L);
        QCOMPARE(file_->valore("SELECT Nome FROM Archivi WHERE Codice = ?", {a}).toString(), QStringLiteral("Nuovo nome"));
        QVERIFY(ado::IsNull(file_->valore("SELECT Abbreviazione FROM Archivi WHERE Codice = ?", {a})));
        QVERIFY(file_->valore("SELECT Modifica FROM Archivi WHERE Codice = ?", {a}).toDateTime().date().year() > 2001);
        QVERIFY(file_->esiste("OC O1 " + a));
    }

    // A refused save stores nothing and keeps the editor open.
    void salvaSenzaNome()
    {
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK);
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            a.Text1.value(0)->setText("    ");
            a.Text1.value(1)->setText("Abbr");
            a.Text1.value(1)->setFocus();
            a.Command1->click();
            // Refused: the editor stays open with what was typed, the focus
            // on the box the message names.
            QVERIFY(a.IsLoaded());
            QVERIFY(!SalvataggioFallito);
            QCOMPARE(a.Text1.value(0)->text(), QStringLiteral("    "));
            QCOMPARE(a.Text1.value(1)->text(), QStringLiteral("Abbr"));
            QCOMPARE(a.focusWidget(), a.Text1.value(0));
            QCOMPARE(file_->righeTotali(), 0L);
            // Mended, the same editor saves.
            a.Text1.value(0)->setText("Curia");
            a.Command1->click();
            QVERIFY(!a.IsLoaded());
        });
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(ui.messages(), QStringList{"Impossibile salvare un archivio senza nome"});
        QCOMPARE(ui.shown().first().style, int(forms::vbOKOnly));
        QCOMPARE(file_->conta("Archivi"), 1L);
        QCOMPARE(file_->valore("SELECT Nome || '|' || Abbreviazione FROM Archivi").toString(), QStringLiteral("Curia|Abbr"));
        QVERIFY(!SalvataggioFallito);
        QCOMPARE(Finestre.size(), size_t(1));
    }

    // Every box takes at most 60 characters.
    void sessantaCaratteri()
    {
        ScriptedUi ui;
        const QString lungo(75, QLatin1Char('x'));
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            QCOMPARE(a.Text1.size(), 3);
            for (forms::TextBox* box : a.Text1) {
                QCOMPARE(box->maxLength(), 60);
                box->setText(lungo);
            }
            a.Command1->click();
        });
        QCOMPARE(file_->valore("SELECT Nome FROM Archivi").toString(), lungo.left(60));
        QCOMPARE(file_->valore("SELECT Gruppo FROM Archivi").toString(), lungo.left(60));
    }

    // Read-only: "Salva" only closes; "Nuovo" and "Elimina" are off.
    void solaLettura()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Fisso"}, {"Modifica", "2001-02-03 04:05:06"}});
        file_->aggiungi("Binari", {{"IdProprietario", a}, {"Tipo", 12}, {"Campolungo", "nota"}});
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            QVERIFY(!f.Frame1->Command3[0]->isEnabled());
            QVERIFY(!f.Frame1->Command3[1]->isEnabled());
            QVERIFY(f.Frame1->Command3[2]->isEnabled());
            f.Text1.value(0)->setText("Cambiato");
            f.Command1->click();
            QVERIFY(!f.IsLoaded());
        }, "O1", 1);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(file_->valore("SELECT Nome FROM Archivi").toString(), QStringLiteral("Fisso"));
        QCOMPARE(file_->valore("SELECT Modifica FROM Archivi").toDateTime(),
                 QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        QCOMPARE(file_->conta("OperatoriContesti"), 0L);
    }

    // A key that names no row: a message, and the editor closes unseen.
    void recordMancante()
    {
        file_->aggiungi("Archivi", {{"Codice", "A1"}, {"Nome", "Uno"}});
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK);
        Apertura ap;
        ap.NomeForm = "fmArchivio";
        ap.Variabili = {{"Percorso", file_->percorso()}, {"ArchivioLocale", "A9"}, {"TipoLock", 3}};
        ap.Caption = QStringLiteral("Archivio");
        bool dopo = false;
        ap.Dopo = [&] { dopo = true; };
        ApriFinestra(ap);
        QVERIFY(dopo);
        QVERIFY(ui.modalForms().isEmpty());
        QCOMPARE(ui.messages(), QStringList{forms::Lines({"Il record A9 non si trova nel file di dati.",
                                                          "La finestra viene chiusa senza salvare nulla."})});
        QCOMPARE(Finestre.size(), size_t(1));
        QCOMPARE(file_->righeTotali(), 1L);
    }

    // The opener's caption replaces the design caption; without one it stays.
    void caption()
    {
        ScriptedUi ui;
        QString vista;
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) { vista = a.Caption(); });
        QCOMPARE(vista, QStringLiteral("Archivio"));
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) { vista = a.Caption(); }, {}, 3,
                     QStringLiteral("Un archivio"));
        QCOMPARE(vista, QStringLiteral("Un archivio"));
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // Three editors opened one from another: each unload removes the last
    // element; the placeholder stays.
    void treEditoriAnnidati()
    {
        ScriptedUi ui;
        QList<size_t> visti;
        std::function<void(int)> apri = [&](int livello) {
            ApriArchivio(ui, file_->percorso(), {}, [&, livello](fmArchivio& a) {
                visti << Finestre.size();
                QCOMPARE(Finestre.back().Modulo, &a);
                if (livello < 3)
                    apri(livello + 1);
                visti << Finestre.size();
                QCOMPARE(Finestre.back().Modulo, &a);
                a.close();
                visti << Finestre.size();
            });
        };
        apri(1);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(visti, (QList<size_t>{2, 3, 4, 4, 3, 3, 2, 2, 1}));
        QCOMPARE(Finestre.size(), size_t(1));
        QCOMPARE(Finestre[0].Modulo, nullptr);
    }

    // The protocol's order: variables before the load, Label2 and caption
    // after it, then the showing.
    void ordineDelProtocollo()
    {
        SchedaFinta::Registra({"fmEvento"});
        ScriptedUi ui;
        ui.expectModal("fmEvento", [](forms::Form& f) { f.Unload(); });
        Apertura ap;
        ap.NomeForm = "fmEvento";
        ap.Variabili = {{"Percorso", "p.arq"}, {"EventoLocale", "E3"}, {"VoceLocale", "I2"},
                        {"ConOperatore", "O4"}, {"TipoLock", 1}};
        ap.Label2 = Etichetta{"Nascita", "20"};
        ap.Caption = "Nascita di Ugo";
        int dopo = 0;
        ap.Dopo = [&] { ++dopo; QCOMPARE(Finestre.size(), size_t(1)); };
        ApriFinestra(ap);
        QCOMPARE(dopo, 1);
        QCOMPARE(SchedaFinta::aperture().size(), 1);
        const SchedaFinta::Apertura& a = SchedaFinta::aperture().first();
        QCOMPARE(a.variabili.value("EventoLocale").toString(), QStringLiteral("E3"));
        QCOMPARE(a.variabili.value("VoceLocale").toString(), QStringLiteral("I2"));
        QCOMPARE(a.variabili.value("ConOperatore").toString(), QStringLiteral("O4"));
        QCOMPARE(a.variabili.value("TipoLock").toInt(), 1);
        QCOMPARE(a.label2Caption, QStringLiteral("Nascita"));
        QCOMPARE(a.label2Tag, QStringLiteral("20"));
        QCOMPARE(a.caption, QStringLiteral("Nascita di Ugo"));
        QCOMPARE(a.finestre, 2);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // A variable the editor does not have is a fault of the opener, and
    // leaves nothing on the stack.
    void variabileSconosciuta()
    {
        ScriptedUi ui;
        Apertura ap;
        ap.NomeForm = "fmArchivio";
        ap.Variabili = {{"Percorso", file_->percorso()}, {"RegistroLocale", "R1"}};
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ApriFinestra(ap));
        QCOMPARE(Finestre.size(), size_t(1));
        QVERIFY(ui.modalForms().isEmpty());
    }

    // A form name that no editor has is a fault of the opener: it opens
    // nothing, the opener's reload does not run, and the error reaches the
    // one report of unexpected errors.
    void schedaMancante()
    {
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK);
        bool dopo = false;
        Apertura ap;
        ap.NomeForm = "fmNessuno";
        ap.Dopo = [&] { dopo = true; };
        forms::Guarded([&] { ApriFinestra(ap); });
        QVERIFY(!dopo);
        QVERIFY(ui.modalForms().isEmpty());
        QCOMPARE(ui.messages(), QStringList{forms::Lines({"Si è verificato un errore imprevisto.",
                                                          "nessuna scheda si chiama fmNessuno"})});
        QCOMPARE(Finestre.size(), size_t(1));
    }

    // An engine error in the middle of a save stores nothing and keeps what
    // was typed, so that a later save stores it once: for a new record, and
    // for an existing one whose row was already written when the step after
    // it failed.
    void erroreDuranteIlSalvataggio_data()
    {
        QTest::addColumn<bool>("esistente");
        QTest::newRow("new record") << false;
        QTest::newRow("existing record") << true;
    }

    void erroreDuranteIlSalvataggio()
    {
        QFETCH(bool, esistente);
        const QString codice = esistente ? file_->aggiungi("Archivi", {{"Nome", "Vecchio"}}) : QString();
        file_->aggiungiTrascrittore("Anna", "segreta");
        file_->esegui("CREATE TRIGGER blocca BEFORE INSERT ON OperatoriContesti "
                      "BEGIN SELECT RAISE(ABORT, 'bloccato'); END");
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK);
        ApriArchivio(ui, file_->percorso(), codice, [&](fmArchivio& a) {
            a.Text1.value(0)->setText("Archivio");
            a.Text1.value(2)->setText("Gruppo");
            a.Command1->click();
            // The error was shown; the editor is still open with its text.
            QVERIFY(a.IsLoaded());
            QCOMPARE(ui.messages().size(), 1);
            QCOMPARE(file_->conta("Archivi"), esistente ? 1L : 0L);
            if (esistente)
                QCOMPARE(file_->valore("SELECT Nome FROM Archivi").toString(), QStringLiteral("Vecchio"));
            QCOMPARE(a.ArchivioLocale, codice);
            QCOMPARE(a.Text1.value(0)->text(), QStringLiteral("Archivio"));
            file_->esegui("DROP TRIGGER blocca");
            a.Command1->click();
            QVERIFY(!a.IsLoaded());
        }, "O1");
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(ui.messages().size(), 1);
        QCOMPARE(file_->conta("Archivi"), 1L);
        QCOMPARE(file_->valore("SELECT Codice || Nome || Gruppo FROM Archivi").toString(),
                 QStringLiteral("A1ArchivioGruppo"));
        QVERIFY(file_->esiste("OC O1 A1"));
    }

    // A member of its own values: display format and focus check, its own
    // fields of a new row, its own check, and a box that does not convert.
    void membroDeiSuoiValori()
    {
        RegistraScheda("fmProva", [] { return std::make_unique<fmProva>(); });
        const QString r = file_->aggiungi("Registri", {{"Titolo", "Battesimi"}, {"DataIniziale", "2001-02-03 00:00:00"}});
        ScriptedUi ui;
        apriProva(ui, r, {}, [&](fmProva& f) {
            QCOMPARE(f.Text1.value(4)->text(), QStringLiteral("03 02 2001"));
            QCOMPARE(f.Label1.value(4)->text().remove('&'), QStringLiteral("Data iniziale"));
            // Leaving the date box with an impossible date.
            ui.expectMessage(forms::vbOK);
            f.Text1.value(4)->setText("31 02 2001");
            QFocusEvent uscita(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(f.Text1.value(4), &uscita);
            QCOMPARE(ui.takeMessages(), QStringList{"Non è stata inserita una data valida"});
            // A message box taking the focus runs no check.
            QFocusEvent altra(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(f.Text1.value(4), &altra);
            QVERIFY(ui.messages().isEmpty());
            // "Salva" with it: the conversion is refused, nothing is written,
            // the editor stays open.
            ui.expectMessage(forms::vbOK);
            f.Text1.value(0)->setText("Matrimoni");
            f.Text1.value(0)->setFocus();
            f.Command1->click();
            QVERIFY(f.IsLoaded());
            QCOMPARE(ui.takeMessages().size(), 1);
            QCOMPARE(f.focusWidget(), f.Text1.value(4)); // the box the message names
            QVERIFY(!SalvataggioFallito);
            QCOMPARE(file_->valore("SELECT Titolo FROM Registri").toString(), QStringLiteral("Battesimi"));
            f.Text1.value(4)->setText("4 3 2002");
            f.Command1->click();
        });
        VERIFICA(ui);
        QCOMPARE(file_->valore("SELECT Titolo || DataIniziale FROM Registri").toString(),
                 QStringLiteral("Matrimoni2002-03-04 00:00:00"));

        apriProva(ui, {}, "A5", [&](fmProva& f) {
            ui.expectMessage(forms::vbOK);
            f.Command1->click();
            QCOMPARE(ui.takeMessages(), QStringList{"Impossibile salvare un registro senza tipo e titolo"});
            QVERIFY(f.IsLoaded());
            QCOMPARE(f.focusWidget(), f.Text1.value(0)); // "Titolo"
            f.close();
        });
        apriProva(ui, {}, "A5", [&](fmProva& f) {
            QCOMPARE(f.Caption(), QStringLiteral("Prova"));
            f.Text1.value(0)->setText("Morti");
            f.Command1->click();
        });
        VERIFICA(ui);
        QCOMPARE(file_->conta("Registri"), 2L);
        QCOMPARE(file_->valore("SELECT Archivio || '|' || Tipo || '|' || Titolo FROM Registri WHERE Codice = 'R2'").toString(),
                 QStringLiteral("A5|9|Morti"));
        QVERIFY(ado::IsNull(file_->valore("SELECT DataIniziale FROM Registri WHERE Codice = 'R2'")));
        QCOMPARE(RegistroCorrente, QStringLiteral("R2"));
    }

private:
    std::unique_ptr<FileDiProva> file_;
};

QTEST_MAIN(TestScheda)
#include "test_scheda.moc"
