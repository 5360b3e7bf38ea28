// The entry editor, and the browser's "Apri" and "Nuovo" of entries.
#include "browser/aperture.h"
#include "core/modLorvane.h"
#include "editors/sources/fmVoce.h"
#include "support/ProvaConFile.h"
#include "support/SchedaFinta.h"
#include "support/editori.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

using namespace modLorvane;

namespace {

// The entry editor as the browser opens it: an existing entry when `codice`
// is given, else a new one of `registro`.
Apertura voce(const QString& percorso, const QString& codice, int tipo, const QString& registro = {},
              const QString& operatore = {})
{
    // Each variable is a name and a value for the editor. `tipo` travels on its own and need not
    // match the type stored with the register, which lets a test ask for marriages on R1. The
    // caption is "Battesimo" whatever the type.
    Apertura ap;
    ap.NomeForm = QStringLiteral("fmVoce");
    ap.Variabili = {{"Percorso", percorso}, {"VoceLocaleTipo", tipo}};
    // An empty code or register is left out of the list, not passed as an empty value; the
    // operator is passed even when empty.
    if (!codice.isEmpty())
        ap.Variabili.append({"VoceLocale", codice});
    if (!registro.isEmpty())
        ap.Variabili.append({"RegistroLocale", registro});
    ap.Variabili.append({"ConOperatore", operatore});
    ap.Variabili.append({"TipoLock", 3});
    ap.Caption = QStringLiteral("Battesimo");
    return ap;
}

// Turns the editor's list into one "key:text:tag" string per row, such as "B1:File:14", so that a
// single comparison checks content and order together.
QStringList collegamenti(const SchedaRecord& s)
{
    QStringList voci;
    for (int i = 0; i < s.Frame1->NumeroCollegamenti(); ++i) {
        const VoceCollegamento v = s.Frame1->Collegamento(i);
        voci << v.Key + ":" + v.Text + ":" + v.Tag;
    }
    return voci;
}

} // namespace

// Most tests open the editor directly with ApriEditore and the variables from voce(), then compare
// the database with what was typed. The others go through aperture::Nuovo and aperture::Apri,
// which also set the caption and the globals. VoceCorrente is the trace a save leaves outside the
// database, so many tests end by reading it.
class TestVoce : public ProvaConFile {
    Q_OBJECT

private slots:
    // The registers that new entries are written into.
    void init()
    {
        // This init hides the base one, so the base has to be called by hand, and first, because
        // the loop below already needs file_.
        ProvaConFile::init();
        // The codes are fixed so that tests can name the registers. All three are of type 9; tests
        // that want another type pass it in the variables.
        for (const char* r : {"R1", "R2", "R3"})
            file_->aggiungi("Registri", {{"Codice", r}, {"Tipo", 9}});
    }
    // Three boxes on the first line, the date in a wider box on the second.
    void disegno()
    {
        // Only constructed, never loaded or shown: the geometry checked is the one the constructor
        // sets.
        fmVoce v;
        QCOMPARE(v.FormName(), QStringLiteral("fmVoce"));
        QCOMPARE(v.Caption(), QStringLiteral("Voce"));
        const QStringList etichette{"Volume", "Pagina", "Codice", "Data"};
        for (int i = 0; i < 4; ++i) {
            QLabel* l = v.Label1.value(i);
            QCOMPARE(l->text(), etichette[i]);
            QCOMPARE(l->buddy(), v.Text1.value(i));
            // The text must fit its label at the current font, else it would be cut off.
            QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(etichette[i]));
            // right() is the last pixel inside the rectangle, so a strict comparison means the two
            // do not overlap.
            QVERIFY(l->geometry().right() < v.Text1.value(i)->x());
        }
        QCOMPARE(v.Text1.value(1)->y(), v.Text1.value(0)->y());
        QCOMPARE(v.Text1.value(2)->y(), v.Text1.value(0)->y());
        QVERIFY(v.Text1.value(0)->geometry().right() < v.Label1.value(1)->x());
        QVERIFY(v.Text1.value(1)->geometry().right() < v.Label1.value(2)->x());
        QVERIFY(v.Text1.value(3)->y() > v.Text1.value(0)->geometry().bottom());
        QVERIFY(v.Text1.value(3)->width() > 3 * v.Text1.value(0)->width());
        QCOMPARE(v.Text1.value(3)->DataFormat, QStringLiteral("d MMM yyyy"));
        QVERIFY(v.Frame1->geometry().top() > v.Frame2->geometry().bottom());
        QVERIFY(v.Command1->geometry().bottom() < v.height());
    }

    // The kinds offered follow the register's type.
    void tipi_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QStringList>("attesi");
        QTest::newRow("battesimi") << 9 << QStringList{
            "Celebrante", "Contatto", "Famiglia Coniuge", "Famiglia Genitori", "File", "Levatrice",
            "Madrina", "Nota", "Padrino", "Testimone", "Testo riportato", "Titolare"};
        QTest::newRow("matrimoni") << 10 << QStringList{
            "Celebrante", "Contatto", "Famiglia Coniuge", "Famiglia Genitori", "File", "Nota",
            "Testimone", "Testo riportato"};
        QTest::newRow("morti") << 11 << QStringList{
            "Celebrante", "Contatto", "Dichiarante", "Famiglia Coniuge", "Famiglia Genitori", "File",
            "Nota", "Testimone", "Testo riportato", "Titolare"};
        QTest::newRow("altro tipo") << 0 << QStringList{};
    }
    void tipi()
    {
        QFETCH(int, tipo);
        QFETCH(QStringList, attesi);
        ScriptedUi ui;
        QStringList offerti;
        // R1 is stored with type 9, yet the lists differ from row to row: the kinds come from the
        // type passed to the editor.
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), {}, tipo, "R1"), [&](fmVoce& v) {
            for (int i = 0; i < v.Frame1->NumeroTipi(); ++i)
                offerti << v.Frame1->Tipo(i).Text;
            // With no kind to choose, "Nuovo" must complain before it saves. The volume is filled
            // in so that the entry could be saved, and the empty VoceLocale then shows that no
            // save was tried first.
            if (attesi.isEmpty()) {
                ui.expectMessage(forms::vbOK);
                v.Text1.value(0)->setText("1");
                Premi(v, 0);
                QCOMPARE(ui.takeMessages(), QStringList{"Selezionare una voce"});
                QVERIFY(v.VoceLocale.isEmpty());
            }
        });
        VERIFICA_UI(ui);
        QCOMPARE(offerti, attesi);
    }

    // A new entry from the browser's "Nuovo": blanks stored as Null, the
    // register, the transcriber, VoceCorrente.
    void nuovoDalBrowser()
    {
        const QString r = file_->aggiungi("Registri", {{"Archivio", "A1"}, {"Tipo", 11}});
        // V7 is there so that the new code has something to follow: the entry created below must
        // become V8.
        file_->aggiungi("Voci", {{"Codice", "V7"}, {"Registro", r}});
        const QString op = file_->aggiungiTrascrittore("Anna", "segreta");
        // The type of the current register decides the caption of a new entry: 11 gives "Nuova
        // Morte".
        TipoRegistroCorrente = 11;
        // A value from an earlier entry, which opening a new one must clear. It is filled again,
        // with V8, by the save.
        VoceCorrente = "V7";
        ScriptedUi ui;
        ui.expectModal("fmVoce", [&](forms::Form& f) {
            auto& v = static_cast<fmVoce&>(f);
            QCOMPARE(v.Caption(), QStringLiteral("Nuova Morte"));
            QCOMPARE(v.RegistroLocale, r);
            QVERIFY(VoceCorrente.isEmpty());
            v.Text1.value(0)->setText("III");
            // Two blanks in the code box and an untouched page box must both reach the database as
            // Null, not as an empty text or a zero.
            v.Text1.value(2)->setText("  ");
            // Read as day, month, year: "3 4 1850" is stored as 3 April, 1850-04-03.
            v.Text1.value(3)->setText("3 4 1850");
            v.Command1->click();
            QCOMPARE(v.VoceLocale, QStringLiteral("V8"));
        });
        // Returns after the modal editor has closed, so the checks below see the finished save.
        aperture::Nuovo({.TipoTabella = "Voci", .Percorso = file_->percorso(), .RegistroLocale = r,
                         .ConOperatore = op});
        VERIFICA_UI(ui);
        // In SQL, joining with || gives Null as soon as one part is Null, so this comparison also
        // proves that all three columns were filled.
        QCOMPARE(file_->valore("SELECT Registro || '|' || Volume || '|' || Data FROM Voci WHERE Codice = 'V8'").toString(),
                 r + "|III|1850-04-03 00:00:00");
        QVERIFY(ado::IsNull(file_->valore("SELECT CodiceVoce FROM Voci WHERE Codice = 'V8'")));
        QVERIFY(ado::IsNull(file_->valore("SELECT PaginaIniziale FROM Voci WHERE Codice = 'V8'")));
        // The link between transcriber and entry is a record of its own, whose code is made of
        // "OC", the operator and the entry.
        QVERIFY(file_->esiste("OC " + op + " V8"));
        QCOMPARE(VoceCorrente, QStringLiteral("V8"));
    }

    // An entry of nothing but a date, or of blanks, is refused; the editor
    // keeps what was typed.
    void rifiuto_data()
    {
        QTest::addColumn<QStringList>("digitati");
        QTest::newRow("solo la data") << QStringList{"", "", "", "1 1 1800"};
        QTest::newRow("spazi") << QStringList{" ", "  ", "   ", ""};
    }
    void rifiuto()
    {
        QFETCH(QStringList, digitati);
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK);
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), {}, 9, "R1"), [&](fmVoce& v) {
            for (int i = 0; i < 4; ++i)
                v.Text1.value(i)->setText(digitati[i]);
            // The focus starts on the last box so that its move to the first one, checked below,
            // can only come from the refusal.
            v.Text1.value(3)->setFocus();
            v.Command1->click();
            // Refused: open with what was typed, the focus on the first box.
            QVERIFY(v.IsLoaded());
            // A refusal for missing details is not reported as a failed save.
            QVERIFY(!SalvataggioFallito);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(v.Text1.value(i)->text(), digitati[i]);
            QCOMPARE(v.focusWidget(), v.Text1.value(0));
            QCOMPARE(file_->conta("Voci"), 0L);
            QVERIFY(VoceCorrente.isEmpty());
            // Mended, the same editor saves.
            v.Text1.value(2)->setText("8");
            v.Command1->click();
            QVERIFY(!v.IsLoaded());
        });
        VERIFICA_UI(ui);
        // One message for two presses of "Salva": the second one raised none.
        QCOMPARE(ui.messages(), QStringList{"Impossibile salvare una voce senza almeno un dettaglio"});
        QCOMPARE(file_->valore("SELECT CodiceVoce FROM Voci").toString(), QStringLiteral("8"));
        QCOMPARE(VoceCorrente, QStringLiteral("V1"));
    }

    // An existing entry: shown with its date formatted; saved again it keeps
    // its register and code.
    void esistente()
    {
        // The old change date lets the test see that saving renews it, and the stored page and
        // date must appear in their boxes.
        const QString v = file_->aggiungi("Voci", {{"Registro", "R2"}, {"PaginaIniziale", 12},
                                                   {"Data", "1850-04-03 00:00:00"},
                                                   {"Modifica", "2001-02-03 04:05:06"}});
        const QString op = file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        // R9 is passed on purpose against the stored R2: for an existing entry the register in the
        // database wins, and the save must not move it.
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), v, 9, "R9", op), [&](fmVoce& f) {
            QCOMPARE(f.Text1.value(1)->text(), QStringLiteral("12"));
            // The date is shown with the Italian month name. The save reads this text back, so the
            // unchanged 1850-04-03 below proves the trip in both directions.
            QCOMPARE(f.Text1.value(3)->text(), QStringLiteral("3 apr 1850"));
            f.Text1.value(2)->setText("45");
            f.Command1->click();
        });
        VERIFICA_UI(ui);
        // Still one row: the save updated the entry and did not add another.
        QCOMPARE(file_->conta("Voci"), 1L);
        QCOMPARE(file_->valore("SELECT Codice || '|' || Registro || '|' || CodiceVoce || '|' || Data FROM Voci").toString(),
                 v + "|R2|45|1850-04-03 00:00:00");
        QVERIFY(file_->valore("SELECT Modifica FROM Voci").toDateTime().date().year() > 2001);
        QCOMPARE(VoceCorrente, v);
        QVERIFY(file_->esiste("OC " + op + " " + v));
    }

    // Leaving the page or the date box checks it; the other boxes run none.
    void controlliInUscita_data()
    {
        QTest::addColumn<int>("indice");
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("messaggio");
        QTest::newRow("pagina non intera") << 1 << "12a" << "Non è stata inserito un numero di pagina valido";
        QTest::newRow("pagina negativa") << 1 << "-3" << "Non è stata inserito un numero di pagina valido";
        QTest::newRow("pagina valida") << 1 << "12" << "";
        QTest::newRow("data impossibile") << 3 << "30 02 1850" << "Non è stata inserita una data valida";
        QTest::newRow("data valida") << 3 << "28 02 1850" << "";
        QTest::newRow("volume") << 0 << "12a" << "";
        QTest::newRow("codice") << 2 << "30 02 1850" << "";
    }
    void controlliInUscita()
    {
        QFETCH(int, indice);
        QFETCH(QString, testo);
        QFETCH(QString, messaggio);
        ScriptedUi ui;
        // A message is announced only for the rows that should raise one; the comparison at the
        // end also requires an empty list for the others.
        if (!messaggio.isEmpty())
            ui.expectMessage(forms::vbOK);
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), {}, 10, "R1"), [&](fmVoce& v) {
            v.Text1.value(indice)->setText(testo);
            LasciaCasella(v.Text1.value(indice));
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages(), messaggio.isEmpty() ? QStringList{} : QStringList{messaggio});
    }

    // A negative page, which the check refuses on leaving the box, is refused
    // by "Salva" too when the focus never left the box: nothing is written,
    // the editor stays open on the page box; a valid page then saves.
    void paginaAlSalvataggio_data()
    {
        QTest::addColumn<bool>("esistente");
        QTest::addColumn<QString>("pagina");
        QTest::newRow("nuova, negativa") << false << "-5";
        QTest::newRow("nuova, meno zero") << false << "-0";
        QTest::newRow("esistente, negativa") << true << "-5";
    }
    void paginaAlSalvataggio()
    {
        QFETCH(bool, esistente);
        QFETCH(QString, pagina);
        // The existing entry starts at page 12, a value that neither the refused text nor the
        // final 7 can be mistaken for.
        const QString v = esistente ? file_->aggiungi("Voci", {{"Registro", "R1"}, {"Volume", "I"}, {"PaginaIniziale", 12}})
                                    : QString();
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK);
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), v, 9, "R1"), [&](fmVoce& e) {
            // The volume satisfies the rule on details, which leaves the page as the only reason
            // for a refusal.
            e.Text1.value(0)->setText("I");
            e.Text1.value(1)->setFocus();
            e.Text1.value(1)->setText(pagina);
            // click() does not move the focus, so the check made on leaving the page box has not
            // run. The refusal must come from the save itself.
            e.Command1->click();
            QCOMPARE(ui.takeMessages(), QStringList{"Non è stata inserito un numero di pagina valido"});
            QVERIFY(e.IsLoaded());
            QCOMPARE(e.focusWidget(), e.Text1.value(1));
            QCOMPARE(e.Text1.value(1)->text(), pagina);
            // Counts the rows whose page is not 12. Zero fits both cases: a new entry has no row
            // yet, and an existing one still has its old page.
            QCOMPARE(file_->conta("Voci", "PaginaIniziale IS NULL OR PaginaIniziale <> 12"), 0L);
            e.Text1.value(1)->setText("7");
            e.Command1->click();
            QVERIFY(!e.IsLoaded());
        });
        VERIFICA_UI(ui);
        // For a new entry the refused press left no row behind; for an existing one the good press
        // updated it in place.
        QCOMPARE(file_->conta("Voci"), 1L);
        QCOMPARE(file_->valore("SELECT PaginaIniziale FROM Voci").toInt(), 7);
    }

    // "Nuovo" of a person or a family on a new entry: the entry is written
    // first, then the editor opens on it with what the kind gives.
    void nuovoPersonaEFamiglia_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("nomeForm");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label2");
        QTest::newRow("titolare") << 1 << "fmIndividuo" << "Titolare" << "Titolare:1";
        QTest::newRow("levatrice") << 34 << "fmIndividuo" << "Levatrice" << "Levatrice:34";
        QTest::newRow("famiglia coniuge") << 8 << "fmFamiglia" << "Finta" << ":";
        QTest::newRow("famiglia genitori") << 35 << "fmFamiglia" << "Finta" << ":";
    }
    void nuovoPersonaEFamiglia()
    {
        QFETCH(int, tipo);
        QFETCH(QString, nomeForm);
        QFETCH(QString, caption);
        QFETCH(QString, label2);
        // Must come before the button is pressed: from here on these two form names open
        // SchedaFinta, which notes the variables and labels it was given.
        SchedaFinta::Registra({"fmIndividuo", "fmFamiglia"});
        const QString op = file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        QStringList lista;
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), {}, 9, "R3", op), [&](fmVoce& v) {
            v.Text1.value(0)->setText("II");
            // Announced from inside the entry editor's own callback, since the second modal form
            // opens on top of the first and Premi does not return until it is closed.
            ui.expectModal(nomeForm, [&](forms::Form& f) {
                // The entry is written by now.
                QCOMPARE(file_->conta("Voci", "Codice = 'V1' AND Registro = 'R3'"), 1L);
                // SchedaFinta saves nothing, so the callback adds the record that the real editor
                // would have written. The entry's list, read again on return, must show it.
                if (nomeForm == "fmIndividuo")
                    file_->aggiungi("Individui", {{"Voce", "V1"}, {"Ruolo", tipo}});
                else
                    file_->aggiungi("Famiglie", {{"Voce", "V1"}, {"Ruolo", tipo}});
                f.Unload();
            });
            Premi(v, 0, tipo);
            lista = collegamenti(v);
        });
        VERIFICA_UI(ui);
        QCOMPARE(SchedaFinta::aperture().size(), 1);
        const SchedaFinta::Apertura& a = SchedaFinta::aperture().first();
        QCOMPARE(a.variabili.value("VoceLocale").toString(), QStringLiteral("V1"));
        QCOMPARE(a.variabili.value("Percorso").toString(), file_->percorso());
        QCOMPARE(a.variabili.value("ConOperatore").toString(), op);
        QCOMPARE(a.variabili.value("TipoLock").toInt(), 3);
        // An empty code tells the opened editor that the record is new.
        QVERIFY(a.variabili.value(nomeForm == "fmIndividuo" ? "IndividuoLocale" : "FamigliaLocale").toString().isEmpty());
        // A person is opened without this variable, and a missing value reads as 0.
        QCOMPARE(a.variabili.value("TipoFamigliaLocale").toInt(), nomeForm == "fmFamiglia" ? tipo : 0);
        QCOMPARE(a.caption, caption);
        QCOMPARE(a.label2Caption + ":" + a.label2Tag, label2);
        // A person form must be loaded before it is shown; for a family this is not required.
        QVERIFY(a.caricataPrimaDellaVisione || nomeForm == "fmFamiglia");
        // The new record, then the transcriber linked at the save.
        QCOMPARE(lista.size(), 2);
        // Only the role number at the end is compared, as in ":34"; the record's code and the role
        // text in front of it are left open.
        QVERIFY2(lista.first().endsWith(":" + QString::number(tipo)), qPrintable(lista.first()));
        QCOMPARE(lista.last(), op + ":Trascrittore:42");
        QVERIFY(file_->esiste("OC " + op + " V1"));
        QCOMPARE(VoceCorrente, QStringLiteral("V1"));
    }

    // "Nuovo" of a file on a new entry writes the entry first; the file
    // belongs to it and shows in its list.
    void nuovoFileSalvaPrima()
    {
        const QString percorso = QDir(programma_.path()).filePath("atto.jpg");
        {
            // The braces around this part end the life of the QFile, which closes it and flushes
            // its content before the editor reads the file.
            QFile f(percorso);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("immagine");
        }
        ScriptedUi ui;
        // The answer for the file dialog, which must be ready before "Nuovo" asks for it.
        ui.expectFile(percorso);
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), {}, 10, "R2"), [&](fmVoce& v) {
            // A page alone is detail enough for the entry to be saved when "Nuovo" is pressed.
            v.Text1.value(1)->setText("7");
            Premi(v, 0, 14);
            // The editor now holds the code of the saved entry. "Salva" below therefore updates
            // V1, and the count stays at one.
            QCOMPARE(v.VoceLocale, QStringLiteral("V1"));
            QCOMPARE(collegamenti(v), QStringList{"B1:File:14"});
            v.Command1->click();
        });
        VERIFICA_UI(ui);
        QCOMPARE(file_->conta("Voci"), 1L);
        QCOMPARE(file_->valore("SELECT Registro || '|' || PaginaIniziale FROM Voci").toString(), QStringLiteral("R2|7"));
        // Owner, name and content of the file in one comparison; the content is in the row itself,
        // not a path to it.
        QCOMPARE(file_->valore("SELECT IdProprietario || '|' || Nome || '|' || Campolungo FROM Binari").toString(),
                 QStringLiteral("V1|atto.jpg|immagine"));
    }

    // "Nuovo" of a person on an entry that cannot be saved opens nothing.
    void nuovoPersonaRifiutato()
    {
        SchedaFinta::Registra({"fmIndividuo"});
        ScriptedUi ui;
        // Only a message is announced, no form: the entry has nothing but a date, so its save is
        // refused and the person editor must not open.
        ui.expectMessage(forms::vbOK);
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), {}, 9, "R3"), [&](fmVoce& v) {
            v.Text1.value(3)->setText("1 1 1800");
            Premi(v, 0, 3);
            QVERIFY(v.IsLoaded());
            QVERIFY(v.VoceLocale.isEmpty());
            QCOMPARE(v.Text1.value(3)->text(), QStringLiteral("1 1 1800"));
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages(), QStringList{"Impossibile salvare una voce senza almeno un dettaglio"});
        QVERIFY(SchedaFinta::aperture().isEmpty());
        QCOMPARE(file_->conta("Voci"), 0L);
    }

    // The list: attachments, persons, families, operators; a person or a
    // family whose role has no text is not listed. "Apri" of a person and of a family,
    // "Elimina" of a person.
    void listaEApri()
    {
        const QString v = file_->aggiungi("Voci", {{"Registro", "R1"}, {"Volume", "I"}});
        const QString o = file_->aggiungiTrascrittore("Anna", "segreta");
        file_->collega(o, v);
        const QString f = file_->aggiungi("Famiglie", {{"Voce", v}, {"Ruolo", 35}});
        const QString p = file_->aggiungi("Individui", {{"Voce", v}, {"Ruolo", 3}});
        // Role 99 has no text, so this person and the family below must be missing from the list
        // while their records exist.
        file_->aggiungi("Individui", {{"Voce", v}, {"Ruolo", 99}});
        file_->aggiungi("Famiglie", {{"Voce", v}, {"Ruolo", 99}});
        // A spouse from another entry keeps the family from being empty.
        file_->aggiungiConiuge(f, file_->aggiungi("Individui", {{"Voce", "V99"}, {"Ruolo", 3}}));
        const QString b = file_->aggiungi("Binari", {{"IdProprietario", v}, {"Tipo", 12}});
        SchedaFinta::Registra({"fmIndividuo", "fmFamiglia"});
        ScriptedUi ui;
        QStringList lista;
        // Type 10 does not offer "Padrino", yet the person with role 3 must be listed: the type
        // limits what can be added, not what is shown.
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), v, 10, {}, o), [&](fmVoce& e) {
            lista = collegamenti(e);
            ui.expectModal("fmIndividuo", [](forms::Form& g) { g.Unload(); });
            // Rows count from 0: the note is 0, the person 1, the family 2 and the transcriber 3.
            // The row is chosen anew before each press, and Premi takes 0 for "Nuovo", 1 for
            // "Elimina" and 2 for "Apri".
            e.Frame1->ScegliCollegamento(1);
            Premi(e, 2);
            ui.expectModal("fmFamiglia", [](forms::Form& g) { g.Unload(); });
            e.Frame1->ScegliCollegamento(2);
            Premi(e, 2);
            // The message before a deletion is answered with vbRetry, and with that answer the
            // person is deleted.
            ui.expectMessage(forms::vbRetry);
            e.Frame1->ScegliCollegamento(1);
            Premi(e, 1);
            QCOMPARE(e.Frame1->NumeroCollegamenti(), 3);
        });
        VERIFICA_UI(ui);
        QCOMPARE(lista, (QStringList{b + ":Nota:12", p + ":Padrino:3", f + ":Famiglia Genitori:35",
                                     o + ":Trascrittore:42"}));
        const QList<SchedaFinta::Apertura>& ap = SchedaFinta::aperture();
        // Two openings for three presses: "Elimina" opens no form.
        QCOMPARE(ap.size(), 2);
        QCOMPARE(ap[0].variabili.value("IndividuoLocale").toString(), p);
        QCOMPARE(ap[0].variabili.value("VoceLocale").toString(), v);
        QCOMPARE(ap[0].caption, QStringLiteral("Padrino"));
        QCOMPARE(ap[0].label2Caption, QStringLiteral("Padrino"));
        QCOMPARE(ap[0].label2Tag, QStringLiteral("3"));
        QCOMPARE(ap[1].variabili.value("FamigliaLocale").toString(), f);
        QCOMPARE(ap[1].variabili.value("VoceLocale").toString(), v);
        QCOMPARE(ap[1].variabili.value("TipoFamigliaLocale").toInt(), 35);
        QCOMPARE(ap[1].caption, QStringLiteral("Finta"));
        QVERIFY(!file_->esiste(p));
        // The family outlives the deletion of the person because it still has a spouse, who
        // belongs to another entry.
        QVERIFY(file_->esiste(f));
    }

    // "Nuovo" and "Apri" of a person open the person editor on the entry,
    // with the role on its role line.
    void personaDisponibile()
    {
        const QString v = file_->aggiungi("Voci", {{"Registro", "R1"}, {"Volume", "I"}});
        const QString p = file_->aggiungi("Individui", {{"Voce", v}, {"Ruolo", 1}, {"Nome", "Lucia"}});
        ScriptedUi ui;
        QStringList viste;
        // Notes what the form was given, then closes it unsaved. The codes are read as Qt
        // properties by name, so the callback needs no header of the person editor.
        auto guarda = [&](forms::Form& f) {
            auto& s = static_cast<SchedaRecord&>(f);
            viste << s.property("IndividuoLocale").toString() + "|" + s.property("VoceLocale").toString() + "|"
                    + s.Label2->text() + "|" + s.Label2->Tag;
            s.Unload();
        };
        ApriEditore<fmVoce>(ui, voce(file_->percorso(), v, 9), [&](fmVoce& e) {
            ui.expectModal("fmIndividuo", guarda);
            // Kind 2 is "Testimone". SchedaFinta is not registered in this test, so the form that
            // opens is the program's own.
            Premi(e, 0, 2);
            ui.expectModal("fmIndividuo", guarda);
            Premi(e, 2);
            // The new witness was closed without saving, so the list still holds Lucia alone.
            QCOMPARE(e.Frame1->NumeroCollegamenti(), 1);
        });
        VERIFICA_UI(ui);
        // The first string begins with an empty person code, the mark of a new record; the second
        // carries the code of the stored person. Both name the same entry.
        QCOMPARE(viste, (QStringList{"|" + v + "|Testimone|2", p + "|" + v + "|Titolare|1"}));
    }

    // The browser's "Apri" of an entry: the caption by the register's type.
    void browserApri_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("caption");
        QTest::newRow("battesimo") << 9 << "Battesimo";
        QTest::newRow("matrimonio") << 10 << "Matrimonio";
        QTest::newRow("morte") << 11 << "Morte";
    }
    void browserApri()
    {
        QFETCH(int, tipo);
        QFETCH(QString, caption);
        // The type is stored only here. The call to Apri below passes the register's code and no
        // type, so the caption, VoceLocaleTipo and TipoRegistroCorrente must all come from this
        // row.
        const QString r = file_->aggiungi("Registri", {{"Archivio", "A1"}, {"Tipo", tipo}});
        const QString v = file_->aggiungi("Voci", {{"Registro", r}, {"CodiceVoce", "17"}});
        ScriptedUi ui;
        ui.expectModal("fmVoce", [&](forms::Form& f) {
            auto& e = static_cast<fmVoce&>(f);
            QCOMPARE(e.Caption(), caption);
            QCOMPARE(e.VoceLocaleTipo, tipo);
            QCOMPARE(e.Text1.value(2)->text(), QStringLiteral("17"));
            QVERIFY(e.Frame1->NumeroTipi() > 0);
            // Closed without a save: VoceCorrente, checked below, is therefore set by the opening
            // and not by "Salva".
            f.close();
        });
        aperture::Apri({.TipoTabella = "Voci", .Percorso = file_->percorso(), .RegistroLocale = r}, v);
        VERIFICA_UI(ui);
        QCOMPARE(VoceCorrente, v);
        QCOMPARE(TipoRegistroCorrente, tipo);
    }
};

QTEST_MAIN(TestVoce)
#include "test_voce.moc"
