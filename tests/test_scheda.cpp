// The editor template on its model member: load, binding, the save routine,
// the unload and the opening protocol with the window stack.
#include "browser/aperture.h"
#include "core/modLorvane.h"
#include "support/SchedaFinta.h"
#include "support/editori.h"
#include "support/fixture.h"
#include "editors/sources/fmRegistro.h"
#include "editors/sources/fmVoce.h"

#include <QComboBox>

#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QGroupBox>
#include <QTreeWidget>
#include <QToolButton>
#include <QtTest>

using namespace modLorvane;

// The scripted UI gathers its complaints in failures() instead of stopping the test, so a test has
// to ask for them once the dialogs are over. QVERIFY2 returns from the function it stands in, so
// the macro belongs in the test body: inside a callback it would end only the callback. The
// argument is evaluated twice.
#define VERIFICA(ui) QVERIFY2((ui).failures().isEmpty(), qPrintable((ui).failures().join('\n')))

namespace {

// The current time with the milliseconds cut off. salvaNuovo compares it with a stored time of
// whole seconds: a save at 10:00:00.700 stored as 10:00:00 would seem earlier than an uncut start
// of 10:00:00.650.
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
    // Returns a reference, so a code assigned through it lands in RegistroLocale, the same member
    // that the opener fills by property name.
    QString& Chiave() override { return RegistroLocale; }

    // The static is built at the first call and lives to the end of the program, so a reference to
    // it stays valid for any fmProva however long the form lives.
    static const Modello& Disegno()
    {
        // The indices are those by which Text1 and Label1 are asked, not positions: with 0 and 4
        // the date box is Text1.value(4), although it is the second one listed. CodiceCorrente is
        // the address of the global RegistroCorrente, which therefore holds the new code after a
        // save; membroDeiSuoiValori reads "R2" there.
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
    // False refuses the save and leaves the editor open. The text is trimmed only for the test, so
    // a title of blanks counts as missing.
    bool ControllaDettagli() override
    {
        if (Text1.value(0)->text().trimmed().isEmpty()) {
            forms::MsgBox("Impossibile salvare un registro senza tipo e titolo");
            return false;
        }
        return true;
    }
    // Fills two columns that no box of the design is bound to. Without this a new row would have
    // neither type nor archive; with ArchivioLocale "A5" and the title "Morti" the row reads
    // "A5|9|Morti".
    void CompletaNuovaRiga(ado::Recordset& riga) override
    {
        riga.Fields("Tipo") = 9;
        riga.Fields("Archivio") = ArchivioLocale;
    }
};

// Opens fmProva through the real opener and runs "dentro" while it is shown. The callback has to
// be scripted before ApriFinestra, because the form is shown and closed within that call. An empty
// "registro" opens a new record. The name must have been given to RegistraScheda first.
void apriProva(ScriptedUi& ui, const QString& registro, const QString& archivio,
               const std::function<void(fmProva&)>& dentro)
{
    // "dentro" is captured by value because the script is kept in ui, which lives longer than this
    // call's parameter.
    ui.expectModal("fmProva", [dentro](forms::Form& f) {
        dentro(static_cast<fmProva&>(f));
        // A successful save has already unloaded the form, so only one left open, after a refusal
        // or with no save, is closed here.
        if (f.IsLoaded())
            f.close();
    });
    Apertura ap;
    ap.NomeForm = "fmProva";
    // The names must be properties of the member: one it lacks makes ApriFinestra throw, as
    // variabileSconosciuta checks.
    ap.Variabili = {{"RegistroLocale", registro}, {"ArchivioLocale", archivio}, {"TipoLock", 3}};
    ApriFinestra(ap);
}

} // namespace

// Tests of the editor template against a real data file. QtTest runs init and cleanup around each
// test function and each data row, so codes start again from "A1", "R1" and "V1" and no row
// depends on an earlier one. Most checks sit in callbacks that run while an editor is shown;
// results in the file and on the Finestre stack are read after it has closed.
class TestScheda : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        file_ = std::make_unique<FileDiProva>();
        // A failure here makes QtTest skip the test function, so no test runs with a data file
        // that could not be prepared.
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
        // Blanks around a text are kept, while a box of blanks alone becomes Null just like an
        // empty one. With "A1" and "A7" present the new code is "A8": one past the highest number,
        // not the first gap, "A2".
        QTest::newRow("spazi e vuoti") << QStringList{" Curia ", "   ", ""}
                                       << QVariantList{" Curia ", QVariant(), QVariant()}
                                       << "O1" << QStringList{"A1", "A7"} << "A8";
        // Without an operator the archive is saved all the same, and no link row is written.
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
        // The link keys below are spelled with "O1", so the first operator must really get that
        // code.
        QCOMPARE(op, QStringLiteral("O1"));
        // A value that no row expects, so the comparison at the end passes only if the save itself
        // has set ArchivioCorrente.
        ArchivioCorrente = "A99";

        ScriptedUi ui;
        const QDateTime prima = adessoAlSecondo();
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            // Two elements: the placeholder that is always at the bottom and this editor above it.
            QCOMPARE(Finestre.size(), size_t(2));
            QCOMPARE(Finestre[1].Modulo, &a);
            for (int i = 0; i < 3; ++i)
                a.Text1.value(i)->setText(digitati.at(i));
            a.Command1->click();
            QVERIFY(!a.IsLoaded());
            // The form object still exists after its unload, and its key variable now carries the
            // code given to the new row.
            QCOMPARE(a.ArchivioLocale, codice);
        }, operatore);
        const QDateTime dopo = adessoAlSecondo();
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QVERIFY(ui.messages().isEmpty());

        QCOMPARE(file_->conta("Archivi"), long(esistenti.size() + 1));
        const QStringList campi{"Nome", "Abbreviazione", "Gruppo"};
        // A column name cannot be a bound parameter, so it goes into the text in brackets, while
        // the code is bound. An invalid QVariant among the expected values stands for Null.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(file_->valore(QStringLiteral("SELECT [%1] FROM Archivi WHERE Codice = ?").arg(campi[i]),
                                   {codice}),
                     attesi[i]);
        const QDateTime modifica = file_->valore("SELECT Modifica FROM Archivi WHERE Codice = ?", {codice}).toDateTime();
        QVERIFY2(modifica >= prima && modifica <= dopo, qPrintable(modifica.toString(Qt::ISODate)));
        // The key of a link is "OC", the operator and the context, as in "OC O1 A8". With no
        // operator both sides are false, and the count below rules out a link under another key.
        QCOMPARE(file_->esiste(QStringLiteral("OC O1 ") + codice), !operatore.isEmpty());
        QCOMPARE(file_->conta("OperatoriContesti"), operatore.isEmpty() ? 0L : 1L);
        QCOMPARE(ArchivioCorrente, codice);
        QCOMPARE(Finestre.size(), size_t(1));
    }

    // An existing archive: shown, edited, written back to the same row.
    void salvaEsistente()
    {
        // The old time lets the test tell a fresh stamp from the stored one by the year alone.
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Vecchio"}, {"Abbreviazione", "V"},
                                                      {"Modifica", "2001-02-03 04:05:06"}});
        file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        ApriArchivio(ui, file_->percorso(), a, [&](fmArchivio& f) {
            QCOMPARE(f.Text1.value(0)->text(), QStringLiteral("Vecchio"));
            QCOMPARE(f.Text1.value(1)->text(), QStringLiteral("V"));
            // Gruppo was never given a value: a Null is shown as an empty box.
            QCOMPARE(f.Text1.value(2)->text(), QString());
            f.Text1.value(0)->setText("Nuovo nome");
            f.Text1.value(1)->setText(" ");
            f.Command1->click();
        }, "O1");
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        // Still one row: the save has updated the archive and not added a second one.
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
            // The focus is put on another box on purpose, so that finding it on the name box
            // afterwards proves that the refusal moved it.
            a.Text1.value(1)->setFocus();
            a.Command1->click();
            // Refused: the editor stays open with what was typed, the focus
            // on the box the message names.
            QVERIFY(a.IsLoaded());
            QVERIFY(!SalvataggioFallito);
            QCOMPARE(a.Text1.value(0)->text(), QStringLiteral("    "));
            QCOMPARE(a.Text1.value(1)->text(), QStringLiteral("Abbr"));
            QCOMPARE(a.focusWidget(), a.Text1.value(0));
            // Counts the rows of the whole file, not of Archivi alone, so a stray link row would
            // show too.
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
        // In SQL a Null operand makes the whole concatenation Null, so this one comparison also
        // proves that both fields are filled.
        QCOMPARE(file_->valore("SELECT Nome || '|' || Abbreviazione FROM Archivi").toString(), QStringLiteral("Curia|Abbr"));
        QVERIFY(!SalvataggioFallito);
        QCOMPARE(Finestre.size(), size_t(1));
    }

    // Every box takes at most 60 characters.
    void sessantaCaratteri()
    {
        ScriptedUi ui;
        // Longer than the limit by 15, so both the box's own limit and the text that reaches the
        // file are tested.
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

    // After a refused save the next one writes what the boxes show: a box
    // typed back to the value it showed, a box emptied after the refusal.
    // Boxes are named by index; "" empties a box; tipo chooses a register type.
    void dopoUnRifiuto_data()
    {
        QTest::addColumn<QString>("nomeForm");
        QTest::addColumn<QVariantMap>("riga");     // the stored row; none: a new record
        QTest::addColumn<QVariantMap>("primo");    // typed before the refused "Salva"
        QTest::addColumn<QVariantMap>("secondo");  // typed before the next one
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("campi");
        QTest::addColumn<QString>("atteso");       // the fields, quoted, joined by "|"
        QTest::addColumn<QString>("messaggio");
        const QString nome = "Impossibile salvare un archivio senza nome";
        const QString registro = "Impossibile salvare un registro senza tipo e titolo";
        const QString voce = "Impossibile salvare una voce senza almeno un dettaglio";
        // The box is emptied, refused, then typed back to the loaded value. A save that skipped it
        // as unchanged, while the emptied value was still waiting in the row, would store Null
        // instead of 'Curia'.
        QTest::newRow("archivio: nome ridigitato")
            << "fmArchivio" << QVariantMap{{"Nome", "Curia"}, {"Abbreviazione", "C"}}
            << QVariantMap{{"0", ""}} << QVariantMap{{"0", "Curia"}} << 0
            << "Nome, Abbreviazione" << "'Curia'|'C'" << nome;
        // The opposite case: "Diocesi" was typed at the refused attempt and must not survive once
        // the box is empty again.
        QTest::newRow("archivio nuovo: gruppo svuotato")
            << "fmArchivio" << QVariantMap{} << QVariantMap{{"2", "Diocesi"}}
            << QVariantMap{{"0", "Curia"}, {"2", ""}} << 0 << "Nome, Gruppo" << "'Curia'|NULL" << nome;
        QTest::newRow("registro: titolo ridigitato")
            << "fmRegistro" << QVariantMap{{"Titolo", "Battesimi"}, {"Tipo", 9}, {"Archivio", "A1"}}
            << QVariantMap{{"0", ""}} << QVariantMap{{"0", "Battesimi"}} << 0
            << "Titolo, Tipo" << "'Battesimi'|9" << registro;
        // The first attempt has a title but no type, which is refused too; type 9 is chosen only
        // before the second.
        QTest::newRow("registro nuovo: abbreviato svuotato")
            << "fmRegistro" << QVariantMap{} << QVariantMap{{"0", "Battesimi"}, {"1", "Batt."}}
            << QVariantMap{{"1", ""}} << 9 << "Titolo, Abbreviazione, Tipo" << "'Battesimi'|NULL|9" << registro;
        // The page is a number and the entry code a text, though both boxes show digits: the
        // quoted result tells 12 from '34', so a value written back with the wrong type would
        // fail.
        QTest::newRow("voce: volume, pagina e codice ridigitati")
            << "fmVoce" << QVariantMap{{"Registro", "R1"}, {"Volume", "I"}, {"PaginaIniziale", 12}, {"CodiceVoce", "34"}}
            << QVariantMap{{"0", ""}, {"1", ""}, {"2", ""}} << QVariantMap{{"0", "I"}, {"1", "12"}, {"2", "34"}} << 0
            << "Volume, PaginaIniziale, CodiceVoce" << "'I'|12|'34'" << voce;
        // A date alone does not count as a detail, so the first attempt is refused; the volume
        // typed afterwards is enough.
        QTest::newRow("voce nuova: data svuotata")
            << "fmVoce" << QVariantMap{} << QVariantMap{{"3", "1 1 1800"}}
            << QVariantMap{{"0", "I"}, {"3", ""}} << 0 << "Volume, Data" << "'I'|NULL" << voce;
        // Here the refusal comes from the conversion of "xii" and not from the editor's own check,
        // though the volume is empty as well. Both boxes must then be written from what they show.
        QTest::newRow("voce: pagina illeggibile, volume ridigitato")
            << "fmVoce" << QVariantMap{{"Registro", "R1"}, {"Volume", "I"}, {"PaginaIniziale", 12}}
            << QVariantMap{{"0", ""}, {"1", "xii"}} << QVariantMap{{"0", "I"}, {"1", "12"}} << 0
            << "Volume, PaginaIniziale" << "'I'|12" << "Il valore di «Pagina» non è un numero valido.";
    }
    void dopoUnRifiuto()
    {
        QFETCH(QString, nomeForm);
        QFETCH(QVariantMap, riga);
        QFETCH(QVariantMap, primo);
        QFETCH(QVariantMap, secondo);
        QFETCH(int, tipo);
        QFETCH(QString, campi);
        QFETCH(QString, atteso);
        QFETCH(QString, messaggio);
        // The owners "A1" and "R1" must exist, since a new register or entry without its owner is
        // refused. They also take the first codes, which is why new records below are expected as
        // "A2" and "R2", but "V1".
        file_->aggiungi("Archivi", {{"Codice", "A1"}, {"Nome", "Curia"}});
        file_->aggiungi("Registri", {{"Codice", "R1"}, {"Archivio", "A1"}, {"Tipo", 9}, {"Titolo", "Battesimi"}});
        const QString tabella = nomeForm == "fmArchivio" ? "Archivi" : nomeForm == "fmRegistro" ? "Registri" : "Voci";
        const QString codice = riga.isEmpty() ? QString() : file_->aggiungi(tabella, riga);
        QList<QPair<QByteArray, QVariant>> variabili{{"ArchivioLocale", "A1"}, {"RegistroLocale", "R1"}};
        // Each editor gets only variables of its own, because an unknown name throws. An empty
        // code in the key variable opens a new record.
        if (nomeForm == "fmArchivio")
            variabili = {{"ArchivioLocale", codice}};
        else if (nomeForm == "fmRegistro")
            variabili = {{"ArchivioLocale", "A1"}, {"RegistroLocale", codice}};
        else
            variabili = {{"VoceLocaleTipo", 9}, {"RegistroLocale", "R1"}, {"VoceLocale", codice}};
        variabili.append({"TipoLock", 3});
        auto scrivi = [](SchedaRecord& s, const QVariantMap& testi) {
            for (auto it = testi.cbegin(); it != testi.cend(); ++it)
                s.Text1.value(it.key().toInt())->setText(it.value().toString());
        };
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, messaggio);
        // Set inside the callback and checked outside it. A QVERIFY that fails in the callback
        // returns from the callback alone, so the flag stays false and stops the test itself; it
        // does the same if the callback never runs.
        bool salvato = false;
        // Opened as the base type, so one body drives all three editors through Text1 and
        // Command1.
        ApriScheda<SchedaRecord>(ui, nomeForm, variabili, [&](SchedaRecord& s) {
            scrivi(s, primo);
            s.Command1->click();
            QVERIFY(s.IsLoaded());
            scrivi(s, secondo);
            // The items of the combo carry "T" and the number as their data, so type 9 is found as
            // "T9". Only the register editor has this choice; zero leaves it alone.
            if (tipo)
                if (auto* r = qobject_cast<fmRegistro*>(&s))
                    r->ImageCombo2->setCurrentIndex(r->ImageCombo2->findData(QStringLiteral("T%1").arg(tipo)));
            s.Command1->click();
            salvato = !s.IsLoaded();
        });
        VERIFICA(ui);
        QCOMPARE(ui.messages(), QStringList{messaggio});
        QVERIFY(salvato);
        QStringList quotati;
        // quote() turns a Null into the word NULL, which keeps the concatenation from becoming
        // Null as a whole, and puts texts in quotes but not numbers: 'Battesimi'|NULL|9.
        for (const QString& c : campi.split(", "))
            quotati << "quote(" + c + ")";
        const QString chiave = codice.isEmpty() ? (tabella == "Voci" ? "V1" : tabella == "Registri" ? "R2" : "A2") : codice;
        QCOMPARE(file_->valore("SELECT " + quotati.join(" || '|' || ") + " FROM " + tabella + " WHERE Codice = ?",
                               {chiave}).toString(), atteso);
    }

    // A new register (entry) goes only into an archive (register) that the
    // data file holds when the row is written; else the editor stays open
    // with what was typed, and saves once the owner is there.
    void proprietarioMancante_data()
    {
        QTest::addColumn<QString>("nomeForm");
        QTest::addColumn<QString>("proprietario");
        QTest::addColumn<QString>("messaggio");
        // The data file starts empty, so neither "A2" nor "R2" exists until the test adds it.
        QTest::newRow("registro") << "fmRegistro" << "A2" << aperture::MessaggioArchivioMancante();
        QTest::newRow("voce") << "fmVoce" << "R2" << aperture::MessaggioRegistroMancante();
    }
    void proprietarioMancante()
    {
        QFETCH(QString, nomeForm);
        QFETCH(QString, proprietario);
        QFETCH(QString, messaggio);
        const bool registro = nomeForm == "fmRegistro";
        const QString tabella = registro ? "Registri" : "Voci";
        QList<QPair<QByteArray, QVariant>> variabili;
        if (registro)
            variabili = {{"ArchivioLocale", proprietario}};
        else
            variabili = {{"VoceLocaleTipo", 9}, {"RegistroLocale", proprietario}};
        // With an operator given, a save would also write a link; the empty OperatoriContesti
        // after the refusal shows that this did not happen either.
        variabili.append({QByteArray("ConOperatore"), QVariant("O1")});
        variabili.append({"TipoLock", 3});
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, messaggio);
        ApriScheda<SchedaRecord>(ui, nomeForm, variabili, [&](SchedaRecord& s) {
            s.Text1.value(0)->setText("Battesimi");
            if (auto* r = qobject_cast<fmRegistro*>(&s))
                r->ImageCombo2->setCurrentIndex(r->ImageCombo2->findData("T9"));
            s.Command1->click();
            QVERIFY(s.IsLoaded());
            // An empty key marks a new record. If the refused save left a code here, the next one
            // would be taken for a change to a row that does not exist.
            QVERIFY(s.Chiave().isEmpty());
            QCOMPARE(s.Text1.value(0)->text(), QStringLiteral("Battesimi"));
            QCOMPARE(file_->conta(tabella), 0L);
            QCOMPARE(file_->conta("OperatoriContesti"), 0L);
            // The owner is added while the editor is open, so the second save passes only if the
            // check is made again at each save and not once at the opening.
            file_->aggiungi(registro ? "Archivi" : "Registri", {{"Codice", proprietario}});
            s.Command1->click();
            QVERIFY(!s.IsLoaded());
        });
        VERIFICA(ui);
        QCOMPARE(ui.messages(), QStringList{messaggio});
        QCOMPARE(file_->valore(QString("SELECT %1 FROM %2 WHERE Codice = ?").arg(registro ? "Archivio" : "Registro", tabella),
                               {registro ? "R1" : "V1"}).toString(), proprietario);
    }

    // The limit counts characters, not UTF-16 units: a character outside
    // the basic plane at the limit is kept whole or left out whole.
    void sessantaCaratteriFuoriDalPianoBase_data()
    {
        // The emoji takes two UTF-16 units. 59 letters and one emoji are 60 characters but 61
        // units: a limit in units would refuse it or cut it in half.
        QTest::addColumn<QString>("digitato");
        QTest::addColumn<QString>("atteso");
        const QString x59(59, QLatin1Char('x'));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
        QTest::newRow("ultimo carattere") << x59 + emoji << x59 + emoji;
        QTest::newRow("oltre il limite") << x59 + emoji + emoji << x59 + emoji;
        QTest::newRow("dopo il limite") << x59 + "x" + emoji << x59 + "x";
        // Sixty of them fill 120 units, so the limit cannot be a larger number of units that only
        // happens to suit the mixed rows.
        QTest::newRow("sessanta fuori dal piano base") << emoji.repeated(61) << emoji.repeated(60);
    }
    void sessantaCaratteriFuoriDalPianoBase()
    {
        QFETCH(QString, digitato);
        QFETCH(QString, atteso);
        ScriptedUi ui;
        QString mostrato;
        ApriArchivio(ui, file_->percorso(), {}, [&](fmArchivio& a) {
            a.Text1.value(0)->setText(digitato);
            mostrato = a.Text1.value(0)->text();
            a.Command1->click();
        });
        VERIFICA(ui);
        QCOMPARE(mostrato, atteso);
        QCOMPARE(file_->valore("SELECT Nome FROM Archivi").toString(), atteso);
        // Shown again, the stored text is left as it is by a save.
        ApriArchivio(ui, file_->percorso(), "A1", [&](fmArchivio& a) {
            QCOMPARE(a.Text1.value(0)->text(), atteso);
            // Another box is changed so that there is something to save while the long name stays
            // untouched.
            a.Text1.value(1)->setText("Abbr");
            a.Command1->click();
        });
        VERIFICA(ui);
        QCOMPARE(file_->valore("SELECT Nome FROM Archivi").toString(), atteso);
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
            // Setting the text from code works despite the lock, so the test can show that "Salva"
            // drops a changed text: name and time stay as they were, and no link is written
            // although an operator is given.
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
        // One row is present, so the message is about the missing "A9" and not about an empty
        // table.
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
        // The opener's reload runs even though the editor was never shown, unlike in
        // schedaMancante, where the opening itself fails.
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
        // The caption is copied out while the editor is shown; the comparison outside the callback
        // then stops the test itself.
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
        // A std::function, so that the lambda can call itself by name. "livello" is captured by
        // value because each nested callback needs its own level after the inner ones have
        // returned.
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
        // Sizes on entry are 2, 3, 4; the third level then notes 4 before its close and 3 after
        // it, the second 3 and 2, the first 2 and 1.
        QCOMPARE(visti, (QList<size_t>{2, 3, 4, 4, 3, 3, 2, 2, 1}));
        QCOMPARE(Finestre.size(), size_t(1));
        // The placeholder at the bottom belongs to no form.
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
        // Counted, not just flagged, to prove a single run. The stack is back to one element by
        // then, so the reload runs after the editor has been removed.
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
        // The exception crosses ApriFinestra, so the element pushed for this editor must be
        // removed on that way out too, or later openings would start from a wrong stack.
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
        // Guarded catches what ApriFinestra throws and shows it as the report of an unexpected
        // error. Without it the exception would leave the test function.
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
        // The trigger lets the archive row through and fails the link insert that follows. In
        // SQLite, RAISE(ABORT) undoes only the failing statement and keeps earlier ones of the
        // same transaction, so the archive row disappears only if the save itself rolls back.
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
            // The key is back to what it was before the attempt: empty for a new record, so that
            // the second click inserts again.
            QCOMPARE(a.ArchivioLocale, codice);
            QCOMPARE(a.Text1.value(0)->text(), QStringLiteral("Archivio"));
            file_->esegui("DROP TRIGGER blocca");
            a.Command1->click();
            QVERIFY(!a.IsLoaded());
        }, "O1");
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(ui.messages().size(), 1);
        QCOMPARE(file_->conta("Archivi"), 1L);
        // "A1" in both cases: the code given in the failed attempt was undone with its row and is
        // free again.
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
            // The event is built by hand and sent directly, so the check runs before sendEvent
            // returns and does not depend on which window is active. The reason matters: Tab means
            // that the user has left the box.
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
            // The focus is moved away from the date box, so that finding it there after the
            // refusal proves that the save put it back.
            f.Text1.value(0)->setFocus();
            f.Command1->click();
            QVERIFY(f.IsLoaded());
            QCOMPARE(ui.takeMessages().size(), 1);
            QCOMPARE(f.focusWidget(), f.Text1.value(4)); // the box the message names
            QVERIFY(!SalvataggioFallito);
            // The valid title is held back together with the bad date: a save writes all the boxes
            // or none.
            QCOMPARE(file_->valore("SELECT Titolo FROM Registri").toString(), QStringLiteral("Battesimi"));
            // Day, month, year without leading zeros are accepted, and stored as 2002-03-04
            // 00:00:00.
            f.Text1.value(4)->setText("4 3 2002");
            f.Command1->click();
        });
        VERIFICA(ui);
        QCOMPARE(file_->valore("SELECT Titolo || DataIniziale FROM Registri").toString(),
                 QStringLiteral("Matrimoni2002-03-04 00:00:00"));

        // An empty key opens a new record. No archive "A5" is in the file, but fmProva's own check
        // looks only at the title, so the next opening can save with it.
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
        // "R1" is taken by the register added at the start, so the new row is "R2"; its type and
        // archive come from CompletaNuovaRiga, only the title from a box.
        QCOMPARE(file_->valore("SELECT Archivio || '|' || Tipo || '|' || Titolo FROM Registri WHERE Codice = 'R2'").toString(),
                 QStringLiteral("A5|9|Morti"));
        QVERIFY(ado::IsNull(file_->valore("SELECT DataIniziale FROM Registri WHERE Codice = 'R2'")));
        QCOMPARE(RegistroCorrente, QStringLiteral("R2"));
    }

private:
    // Made anew by init and destroyed by cleanup, so it is valid only while a test runs.
    std::unique_ptr<FileDiProva> file_;
};

// With the widgets module in use this creates a QApplication, which the forms need before any of
// them is built. The included moc output is required because the classes with Q_OBJECT are defined
// in a source file and not in a header.
QTEST_MAIN(TestScheda)
#include "test_scheda.moc"
