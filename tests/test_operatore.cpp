// The operator editor: its kinds, its refusals, its passwords and its links.
#include "core/modLorvane.h"
#include "core/password.h"
#include "editors/contacts/fmLuogo.h"
#include "editors/contacts/fmOperatore.h"
#include "support/ProvaConFile.h"
#include "support/editori.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace modLorvane;

namespace {

// A transcriber's save that succeeds ends with this notice, while a contact person's save shows
// none. The tests use it to tell an accepted save from a refusal.
const QString kRegistrati = forms::Lines({"I dati sono stati registrati", "Annotare nome e password"});
const QString kNonModificabili = forms::Lines({"I dati del trascrittore non", "possono essere modificati"});

// What an opener hands to the editor. The defaults describe a new transcriber: kind 0, no code,
// lock 3. Tests name just the fields that differ, and designated initialisers must follow the
// order of declaration, so moving a field here breaks calls such as {.tipo = 41, .codice = ...,
// .voce = ...}.
struct Apertura {
    int tipo = 0;
    QString codice = {};
    QString voce = {};
    QString operatore = {};
    short tipoLock = 3;
    // Unset means that the opener gives no caption, which an empty string could not express.
    std::optional<QString> caption = {};
};

// Turns an Apertura into the list of variable names and values for ApriScheda. `dentro` gets the
// open form; whatever a test needs after this call has to be copied out of the form in there.
void apriOperatore(ScriptedUi& ui, const QString& percorso, const Apertura& a,
                   const std::function<void(fmOperatore&)>& dentro)
{
    QList<QPair<QByteArray, QVariant>> variabili = {{"TipoOperatore", a.tipo}, {"Percorso", percorso}};
    // The codes are passed just when there is one, so a new record starts from the form's own
    // initial values. ConOperatore and TipoLock go in even when they hold the defaults.
    if (!a.codice.isEmpty())
        variabili.append({"OperatoreLocale", a.codice});
    if (!a.voce.isEmpty())
        variabili.append({"VoceLocale", a.voce});
    variabili.append({"ConOperatore", a.operatore});
    variabili.append({"TipoLock", a.tipoLock});
    ApriScheda<fmOperatore>(ui, "fmOperatore", variabili, dentro, a.caption);
}

// Fills the name, the password and its confirmation, and leaves box 1, the surname, alone. Nothing
// is saved until the test clicks Command1.
void scrivi(fmOperatore& o, const QString& nome, const QString& password, const QString& conferma)
{
    o.Text1.value(0)->setText(nome);
    o.Text1.value(2)->setText(password);
    o.Text1.value(3)->setText(conferma);
}

} // namespace

// Each test scripts the expected messages and windows in a ScriptedUi before the click that raises
// them, lets the editor work, then reads the file through `file_`. Expected codes such as O1 and
// O2 rely on a file that holds no operators when a test or a data row begins.
class TestOperatore : public ProvaConFile {
    Q_OBJECT

private slots:
    // Kinds 0 and 1 show the frame "Password"; 41 and 42 do without it, in
    // a shorter window. The load's caption, unless the opener gives one.
    void aspetto_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("caption");
        QTest::newRow("nuovo trascrittore") << 0 << true << "Trascrittore";
        QTest::newRow("il proprio trascrittore") << 1 << true << "Trascrittore";
        QTest::newRow("contatto") << 41 << false << "Contatto";
        QTest::newRow("trascrittore da una lista") << 42 << false << "Trascrittore";
    }
    // Opens every kind twice, first without a caption and then with one. The form's layout is
    // checked in the first opening and the caption in both.
    void aspetto()
    {
        QFETCH(int, tipo);
        QFETCH(bool, password);
        QFETCH(QString, caption);
        const QString t = file_->aggiungiTrascrittore("Anna", "segreta");
        ScriptedUi ui;
        // Kind 42 gives its notice while it opens, so the answer must be scripted before
        // apriOperatore; inside the lambda it would come too late.
        if (tipo == 42)
            ui.expectMessage(forms::vbOK, kNonModificabili);
        // Kind 0 gets no code, being a new record. The others open Anna's row, kind 41 too,
        // although that row was stored as a transcriber's.
        apriOperatore(ui, file_->percorso(), {.tipo = tipo, .codice = tipo == 0 ? QString() : t,
                                              .tipoLock = short(tipo == 42 ? 1 : 3)},
                      [&](fmOperatore& o) {
            QCOMPARE(o.Caption(), caption);
            // isHidden() tells whether the frame itself was hidden; isVisible() would also depend
            // on the windows around it.
            QCOMPARE(!o.Frame3->isHidden(), password);
            QCOMPARE(o.Frame3->title(), QStringLiteral("Password"));
            // The heights are in twips. At 15 twips per pixel and a scale of 1, 5865 gives 391
            // pixels with the password frame and 4680 gives 312 without it.
            const int altezza = forms::TwipsToPixelsY((password ? 5865 : 4680) * SchedaRecord::Scala());
            // One pixel of tolerance absorbs the rounding of the conversion.
            QVERIFY2(qAbs(o.height() - altezza) <= 1, qPrintable(QString::number(o.height())));
            // The save button must lie wholly inside the window, also in the shorter form, where a
            // button left at the taller form's position would be cut off.
            QVERIFY(o.Command1->geometry().bottom() < o.height());
            const QStringList etichette{"Nome", "Cognome", "Inserisci", "Conferma"};
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(o.Label1.value(i)->text(), etichette[i]);
                // Labels and boxes share their index, and the buddy is what lets a label's
                // mnemonic key move the focus to its box.
                QCOMPARE(o.Label1.value(i)->buddy(), o.Text1.value(i));
                QCOMPARE(o.Text1.value(i)->maxLength(), 60);
                // A caption wider than its label would be cut off on screen.
                QVERIFY(o.Label1.value(i)->sizeHint().width() <= o.Label1.value(i)->width());
            }
            for (int i : {2, 3}) {
                QCOMPARE(o.Text1.value(i)->echoMode(), QLineEdit::Password);
                QCOMPARE(o.Text1.value(i)->text(), QString()); // no stored password on screen
            }
            QCOMPARE(o.Text1.value(0)->text(), tipo == 0 ? QString() : QStringLiteral("Anna"));
        });
        VERIFICA_UI(ui);

        // The opener's caption replaces the load's.
        if (tipo == 42)
            ui.expectMessage(forms::vbOK, kNonModificabili);
        QString vista;
        // Here kind 0 gets a code as well, and the lock stays at 3. The notice of kind 42 is still
        // expected, so it goes with the kind and not with the lock that the opener passes.
        apriOperatore(ui, file_->percorso(), {.tipo = tipo, .codice = t, .caption = QStringLiteral("Scelto")},
                      [&](fmOperatore& o) { vista = o.Caption(); });
        VERIFICA_UI(ui);
        QCOMPARE(vista, QStringLiteral("Scelto"));
    }

    // A closed editor's password boxes are empty.
    void passwordCancellata()
    {
        ScriptedUi ui;
        // The form is driven by hand because its boxes must be read after Unload, when an editor
        // opened through apriOperatore would be out of reach.
        fmOperatore o;
        o.Percorso = file_->percorso();
        o.Load();
        scrivi(o, "Gina", "lucciola", "lucciola");
        o.Unload();
        QCOMPARE(o.Text1.value(2)->text(), QString());
        QCOMPARE(o.Text1.value(3)->text(), QString());
        VERIFICA_UI(ui);
    }

    // The refusals of a new transcriber, in their order; each keeps the
    // editor open with what was typed and writes nothing.
    void rifiuti_data()
    {
        // A row with an empty message and focus -1 is a save that must succeed. The rows that
        // break two rules at once fix the order of the checks: "abc" against "abd" is short and
        // different and must report the difference, while "a b" is short and has a space and must
        // report the length.
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("conferma");
        QTest::addColumn<QString>("messaggio");
        QTest::addColumn<int>("fuoco"); // the box that has the focus after the refusal
        const QString nome = "Impossibile salvare i dati senza inserire il nome";
        const QString senza = "Impossibile salvare i dati senza password";
        const QString conferma = "Impossibile salvare i dati senza confermare la password";
        const QString diversa = "La password non è uguale alla conferma";
        const QString corta = "La password deve avere una lunghezza minima di 4 caratteri";
        const QString spazi = "Non è permesso inserire spazi nella password";
        const QString inUso = "La password è già in uso";
        QTest::newRow("tutto vuoto") << "" << "" << "" << nome << 0;
        QTest::newRow("nome di spazi, prima della password") << "  " << "ab" << "" << nome << 0;
        QTest::newRow("senza password") << "Gino" << "" << "" << senza << 2;
        // Four spaces would satisfy the minimum length, so the test for a missing password has to
        // disregard blanks and come before the one on length.
        QTest::newRow("password di spazi") << "Gino" << "    " << "    " << senza << 2;
        QTest::newRow("senza conferma") << "Gino" << "abcd" << "" << conferma << 3;
        QTest::newRow("conferma di spazi") << "Gino" << "abcd" << "   " << conferma << 3;
        // The confirmation is compared exactly, in letter case and in trailing spaces, although
        // letter case does not count when a password is matched with a stored one.
        QTest::newRow("conferma in altre maiuscole") << "Gino" << "abcd" << "ABCD" << diversa << 3;
        QTest::newRow("conferma con uno spazio in più") << "Gino" << "abcd" << "abcd " << diversa << 3;
        QTest::newRow("tre caratteri") << "Gino" << "abc" << "abc" << corta << 2;
        QTest::newRow("corta e con spazio") << "Gino" << "a b" << "a b" << corta << 2;
        QTest::newRow("corta e diversa dalla conferma") << "Gino" << "abc" << "abd" << diversa << 3;
        // Four UTF-16 units, three characters.
        QTest::newRow("tre caratteri fuori dal piano base") << "Gino" << "𝔸𝔹c" << "𝔸𝔹c" << corta << 2;
        QTest::newRow("spazio dentro") << "Gino" << "ab cd" << "ab cd" << spazi << 2;
        QTest::newRow("spazio in coda") << "Gino" << "abcd " << "abcd " << spazi << 2;
        // What must be unique is the pair of name and password, with letter case ignored in both.
        // The last two rows share one half of Mario's pair and are accepted; "Marion" also shows
        // that the name is compared whole and not by its beginning.
        QTest::newRow("nome e password di un altro") << "Mario" << "Segreta" << "Segreta" << inUso << 2;
        QTest::newRow("in altre maiuscole") << "mARIO" << "SEGRETA" << "SEGRETA" << inUso << 2;
        QTest::newRow("quattro caratteri") << "Gino" << "abcd" << "abcd" << "" << -1;
        // Four characters but eight UTF-16 units. Together with the refused row above it shows
        // that the minimum counts characters and not units of the string.
        QTest::newRow("quattro caratteri fuori dal piano base") << "Gino" << "𝔸𝔹𝔺𝔻" << "𝔸𝔹𝔺𝔻" << "" << -1;
        QTest::newRow("stesso nome, altra password") << "Mario" << "Segreta2" << "Segreta2" << "" << -1;
        QTest::newRow("stessa password, altro nome") << "Marion" << "Segreta" << "Segreta" << "" << -1;
    }
    // Mario takes the code O1 in each row, so an accepted save must produce O2. A failing QCOMPARE
    // inside the lambda would return from the lambda alone, hence the results are copied out and
    // compared at the end.
    void rifiuti()
    {
        QFETCH(QString, nome);
        QFETCH(QString, password);
        QFETCH(QString, conferma);
        QFETCH(QString, messaggio);
        QFETCH(int, fuoco);
        file_->aggiungiTrascrittore("Mario", "Segreta");
        const long prima = file_->righeTotali();
        ScriptedUi ui;
        bool aperto = false;
        QString codice, testo;
        QString conFuoco, atteso; // the boxes' names: the editor is gone at the checks
        apriOperatore(ui, file_->percorso(), {}, [&](fmOperatore& o) {
            scrivi(o, nome, password, conferma);
            // No text is given here; the comparison with ui.messages() below checks it, so a wrong
            // refusal shows up as a difference between two texts.
            ui.expectMessage(forms::vbOK);
            o.Command1->click();
            aperto = o.IsLoaded();
            // focusWidget() of the form names the child that holds the focus within it, even if
            // the window itself is not the active one.
            conFuoco = o.focusWidget() ? o.focusWidget()->objectName() : QString();
            // Accepted rows carry -1, which is no index of Text1.
            atteso = fuoco < 0 ? QString() : o.Text1.value(fuoco)->objectName();
            // Read after the click, so an accepted save has already put the new row's code here.
            codice = o.OperatoreLocale;
            testo = o.Text1.value(2)->text();
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.messages(), QStringList{messaggio.isEmpty() ? kRegistrati : messaggio});
        QCOMPARE(ui.shown().at(0).style, int(forms::vbOKOnly));
        // A refusal is not a failed save: the flag must stay false in both outcomes.
        QCOMPARE(SalvataggioFallito, false);
        if (!messaggio.isEmpty()) {
            QVERIFY(aperto);
            QCOMPARE(conFuoco, atteso);
            QCOMPARE(testo, password);
            // The count covers the whole file, so a stray link or a half-written record would show
            // as well.
            QCOMPARE(file_->righeTotali(), prima);
            return;
        }
        QVERIFY(!aperto);
        QCOMPARE(codice, QStringLiteral("O2"));
        QCOMPARE(file_->valore("SELECT Nome FROM Operatori WHERE Codice = 'O2'").toString(), nome);
        QCOMPARE(file_->valore("SELECT Tipo FROM Operatori WHERE Codice = 'O2'").toInt(), 42);
        const QString memorizzata = file_->valore("SELECT Password FROM Operatori WHERE Codice = 'O2'").toString();
        QVERIFY(EImpronta(memorizzata));
        // The password was typed in lower or mixed case in most rows and is matched here in
        // capitals, so the hash must not depend on letter case.
        QVERIFY(PasswordCorrisponde(password.toUpper(), memorizzata));
        QCOMPARE(file_->conta("OperatoriContesti"), 0L); // a transcriber's save links nobody
    }

    // A transcriber's own record (kind 1): the boxes open empty, so the
    // password must be typed again; the rule of uniqueness looks at every
    // operator of that name, also a duplicate that is not the first row.
    void proprioRecord()
    {
        const QString pia1 = file_->aggiungiTrascrittore("Pia", "prima");
        const QString mario = file_->aggiungiTrascrittore("Mario", "Segreta");
        // An old date in each row makes a rewritten one recognisable further down.
        file_->esegui("UPDATE Operatori SET Modifica = '2000-01-01 00:00:00'");
        ScriptedUi ui;
        apriOperatore(ui, file_->percorso(), {.tipo = 1, .codice = mario}, [&](fmOperatore& o) {
            // The first click finds both password boxes empty. Its message is taken out of the
            // list, and the same editor, still open, is then filled in and saved.
            ui.expectMessage(forms::vbOK);
            o.Command1->click();
            QCOMPARE(ui.takeMessages(), QStringList{"Impossibile salvare i dati senza password"});
            QVERIFY(o.IsLoaded());
            o.Text1.value(0)->setText("Mariolino");
            o.Text1.value(2)->setText("segreta"); // the old one, in other letters
            o.Text1.value(3)->setText("segreta");
            ui.expectMessage(forms::vbOK, kRegistrati);
            o.Command1->click();
            QVERIFY(!o.IsLoaded());
        });
        VERIFICA_UI(ui);
        // Drops the notice of this save, so that the comparison at the end of the test sees just
        // the refusal.
        ui.takeMessages();
        QCOMPARE(file_->valore("SELECT Nome FROM Operatori WHERE Codice = ?", {mario}).toString(),
                 QStringLiteral("Mariolino"));
        QCOMPARE(file_->valore("SELECT Tipo FROM Operatori WHERE Codice = ?", {mario}).toInt(), 42);
        // Dates stored as text with the year first can be compared as text: "2000-01-01 00:00:00"
        // sorts before "2001", and the date of a new save sorts after it.
        QVERIFY(file_->valore("SELECT Modifica FROM Operatori WHERE Codice = ?", {mario}).toString() > "2001");
        const QString memorizzata = file_->valore("SELECT Password FROM Operatori WHERE Codice = ?", {mario}).toString();
        // The fragment lacks its first letter so that it matches both "Segreta" and "segreta",
        // should the word have been stored as typed.
        QVERIFY(EImpronta(memorizzata) && !memorizzata.contains("egreta"));
        QVERIFY(PasswordCorrisponde("SEGRETA", memorizzata));

        // A second "Pia" with the same password, after the first: saving the
        // first one finds the other too.
        file_->aggiungiTrascrittore("PIA", "PRIMA");
        // The row being saved matches its own name and password and must not count. A look-up that
        // stopped at the first match would find that row alone and miss "PIA".
        apriOperatore(ui, file_->percorso(), {.tipo = 1, .codice = pia1}, [&](fmOperatore& o) {
            scrivi(o, "Pia", "prima", "prima");
            ui.expectMessage(forms::vbOK);
            o.Command1->click();
            QVERIFY(o.IsLoaded());
        });
        VERIFICA_UI(ui);
        QCOMPARE(ui.takeMessages(), QStringList{"La password è già in uso"});
    }

    // A password stored as typed by another tool is replaced by its hash at
    // the first save.
    void passwordInChiaro()
    {
        // The row is written field by field, so the column holds the plain word and no hash.
        const QString o1 = file_->aggiungi("Operatori", {{"Nome", "Vecchio"}, {"Password", "cantina"}, {"Tipo", 42}});
        ScriptedUi ui;
        // Another transcriber cannot take the same pair.
        apriOperatore(ui, file_->percorso(), {}, [&](fmOperatore& o) {
            // Name and password differ from the stored ones in letter case alone, so the
            // comparison must ignore case for a plain password too.
            scrivi(o, "vecchio", "CANTINA", "CANTINA");
            ui.expectMessage(forms::vbOK, "La password è già in uso");
            o.Command1->click();
        });
        apriOperatore(ui, file_->percorso(), {.tipo = 1, .codice = o1}, [&](fmOperatore& o) {
            // The same pair as the one stored in this very row: its owner may keep it, while the
            // other transcriber above was refused.
            scrivi(o, "Vecchio", "Cantina", "Cantina");
            ui.expectMessage(forms::vbOK, kRegistrati);
            o.Command1->click();
        });
        VERIFICA_UI(ui);
        const QString memorizzata = file_->valore("SELECT Password FROM Operatori WHERE Codice = ?", {o1}).toString();
        QVERIFY(EImpronta(memorizzata));
        // The pair still finds its owner after the conversion, with both halves in other letters,
        // and finds no one else.
        QCOMPARE(OperatoriConCredenziali(file_->connessione(), "VECCHIO", "cantina"), QStringList{o1});
    }

    // A contact person with only a name: no password rule, no uniqueness,
    // no notice; linked to its record and from the transcriber.
    void contatto_data()
    {
        QTest::addColumn<bool>("trascrittore");
        QTest::newRow("con un trascrittore") << true;
        QTest::newRow("senza trascrittore") << false;
    }
    // Anna is O1 and the stored Piero is O2, so the two saves of the loop create O3 and O4. Saving
    // the same name twice beside an existing one shows that contacts may repeat.
    void contatto()
    {
        QFETCH(bool, trascrittore);
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        const QString t = file_->aggiungiTrascrittore("Anna", "segreta");
        const QString primo = file_->aggiungi("Operatori", {{"Nome", "Piero"}, {"Tipo", 41}});
        ScriptedUi ui;
        for (int volta = 0; volta < 2; ++volta)
            apriOperatore(ui, file_->percorso(),
                          {.tipo = 41, .voce = a, .operatore = trascrittore ? t : QString()},
                          [&](fmOperatore& o) {
                o.Text1.value(0)->setText("Piero");
                o.Command1->click();
                QVERIFY(!o.IsLoaded());
            });
        VERIFICA_UI(ui);
        QVERIFY(ui.messages().isEmpty());
        // The password is stored as NULL and not as an empty string. The three rows are the one
        // added by hand and the two saved by the editor.
        QCOMPARE(file_->conta("Operatori", "Nome = 'Piero' AND Tipo = 41 AND Password IS NULL"), 3L);
        for (const QString& nuovo : {QStringLiteral("O3"), QStringLiteral("O4")}) {
            // The code of a link is built from both ends in order: the new contact comes before
            // its archive, and the transcriber before the new contact.
            QVERIFY(file_->esiste("OC " + nuovo + " " + a));
            QCOMPARE(file_->esiste("OC " + t + " " + nuovo), trascrittore);
        }
        // Each of the two saves makes one link to the archive, and one more from the transcriber
        // if there is one: 2 × 2 = 4, or 2 × 1 = 2.
        QCOMPARE(file_->conta("OperatoriContesti"), trascrittore ? 4L : 2L);
        // The row matters for the count of three; its code does not.
        Q_UNUSED(primo);
    }

    // `Tipo` is written at every save: a stored row of another kind takes
    // the kind the editor was opened for.
    void tipoAOgniSalvataggio_data()
    {
        QTest::addColumn<int>("tipo");          // the opener's kind
        QTest::addColumn<QVariant>("memorizzato");
        QTest::addColumn<int>("atteso");
        QTest::newRow("proprio record, era un contatto") << 1 << QVariant(41) << 42;
        // The invalid QVariant leaves the stored kind empty, and a save must fill it in.
        QTest::newRow("proprio record, senza tipo") << 1 << QVariant() << 42;
        QTest::newRow("contatto, era un trascrittore") << 41 << QVariant(42) << 41;
    }
    void tipoAOgniSalvataggio()
    {
        QFETCH(int, tipo);
        QFETCH(QVariant, memorizzato);
        QFETCH(int, atteso);
        const QString o = file_->aggiungi("Operatori", {{"Nome", "Piero"}, {"Tipo", memorizzato}});
        ScriptedUi ui;
        apriOperatore(ui, file_->percorso(), {.tipo = tipo, .codice = o}, [&](fmOperatore& f) {
            // Kind 1 needs the password typed again and ends with a notice; a contact is saved
            // with what was loaded and without a message.
            if (tipo == 1) {
                scrivi(f, "Piero", "cantina", "cantina");
                ui.expectMessage(forms::vbOK, kRegistrati);
            }
            f.Command1->click();
            QVERIFY(!f.IsLoaded());
        });
        VERIFICA_UI(ui);
        // Kinds 0 and 1 are ways of opening a transcriber. What the row holds is 42 for a
        // transcriber and 41 for a contact.
        QCOMPARE(file_->valore("SELECT Tipo FROM Operatori WHERE Codice = ?", {o}), QVariant(atteso));
    }

    // A contact person whose code names no row begins anew: what "Nuovo"
    // links belongs to the new row, not to the missing code.
    void contattoMancante()
    {
        const QString a = file_->aggiungi("Archivi", {{"Nome", "Curia"}});
        ScriptedUi ui;
        apriOperatore(ui, file_->percorso(), {.tipo = 41, .codice = "O99", .voce = a}, [&](fmOperatore& o) {
            // The load itself has to drop the missing code. If O99 stayed, the text added below
            // would belong to an operator that does not exist.
            QCOMPARE(o.OperatoreLocale, QString());
            o.Text1.value(0)->setText("Piero");
            // The answer for the text window is prepared before Premi, which opens it.
            AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, "Orari", "Mattina"); });
            Premi(o, 0, 12);
        });
        VERIFICA_UI(ui);
        // The new contact was saved to give the text an owner, and as the first operator of the
        // file it got O1. Its link to the archive was written with it.
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Binari").toString(), QStringLiteral("O1"));
        QVERIFY(file_->esiste("OC O1 " + a));
    }

    // A transcriber opened from a list: the notice before the form shows,
    // and "Salva" writes nothing; "Nuovo" of kind 42 opens such an editor on
    // nothing.
    void trascrittoreDaUnaLista()
    {
        const QString t = file_->aggiungiTrascrittore("Anna", "segreta");
        const QString c = file_->aggiungi("Operatori", {{"Nome", "Piero"}, {"Tipo", 41}});
        file_->collega(t, c);
        // The old dates reveal a row that was rewritten and the count of rows reveals one that was
        // added; both are needed to prove that nothing was written.
        file_->esegui("UPDATE Operatori SET Modifica = '2000-01-01 00:00:00'");
        const long prima = file_->righeTotali();
        ScriptedUi ui;
        apriOperatore(ui, file_->percorso(), {.tipo = 41, .codice = c}, [&](fmOperatore& o) {
            QCOMPARE(o.Frame1->NumeroCollegamenti(), 1);
            // The link is selected first, since Command3_Click(2) opens the selected one.
            o.Frame1->ScegliCollegamento(0);
            ui.expectMessage(forms::vbOK, kNonModificabili);
            ui.expectModal("fmOperatore", [&](forms::Form& f) {
                auto& v = static_cast<fmOperatore&>(f);
                QCOMPARE(ui.messages(), QStringList{kNonModificabili}); // before it showed
                QCOMPARE(v.TipoLock, short(1));
                QCOMPARE(v.Text1.value(0)->text(), QStringLiteral("Anna"));
                QVERIFY(!v.Frame1->Command3[0]->isEnabled());
                // The name is changed on purpose: "Salva" must close the window and leave the
                // change out of the file.
                v.Text1.value(0)->setText("Altro");
                v.Command1->click();
                QVERIFY(!v.IsLoaded());
            });
            o.Command3_Click(2);

            ui.expectMessage(forms::vbOK, kNonModificabili);
            ui.expectModal("fmOperatore", [&](forms::Form& f) {
                auto& v = static_cast<fmOperatore&>(f);
                QCOMPARE(v.TipoOperatore, 42);
                // The new editor knows which contact it was opened from, though in this kind it
                // will write no link.
                QCOMPARE(v.VoceLocale, c);
                QCOMPARE(v.Caption(), QStringLiteral("Trascrittore"));
                QCOMPARE(v.Text1.value(0)->text(), QString());
                v.Command1->click();
                QVERIFY(!v.IsLoaded());
            });
            Premi(o, 0, 42);
        });
        VERIFICA_UI(ui);
        // If a scripted window had not opened, the checks in its lambda would not have run and the
        // test could pass for nothing. An empty list shows that both ran.
        QVERIFY(ui.unused().isEmpty());
        QCOMPARE(file_->righeTotali(), prima);
        QCOMPARE(file_->valore("SELECT count(*) FROM Operatori WHERE Modifica <> '2000-01-01 00:00:00'").toInt(), 0);
    }

    // The list: attachments, addresses, contact data, then operators. "Nuovo"
    // of an address in a new transcriber saves it first, with its notice.
    void lista()
    {
        ScriptedUi ui;
        QStringList voci;
        apriOperatore(ui, file_->percorso(), {}, [&](fmOperatore& o) {
            scrivi(o, "Gina", "lucciola", "lucciola");
            // The notice comes from the save of the transcriber, which precedes the address
            // window. By then the owner's code O1 must exist, as the check on VoceLocale requires.
            ui.expectMessage(forms::vbOK, kRegistrati);
            ui.expectModal("fmLuogo", [&](forms::Form& f) {
                auto& l = static_cast<fmLuogo&>(f);
                QCOMPARE(l.VoceLocale, QStringLiteral("O1"));
                l.Text1.value(3)->setText("Como");
                l.Command1->click();
            });
            Premi(o, 0, 43);
            QCOMPARE(o.OperatoreLocale, QStringLiteral("O1"));
            // These rows go straight into the file, in an order other than the expected one, so
            // the list cannot owe its order to that of insertion.
            file_->aggiungi("Comunicazioni", {{"IdProprietario", "O1"}});
            file_->aggiungi("Binari", {{"IdProprietario", "O1"}, {"Tipo", 12}});
            const QString contatto = file_->aggiungi("Operatori", {{"Nome", "Piero"}, {"Tipo", 41}});
            file_->collega(contatto, "O1");
            // The open editor does not know of rows added behind its back, so its list is loaded
            // again.
            o.CaricaCollegamenti();
            for (int i = 0; i < o.Frame1->NumeroCollegamenti(); ++i)
                voci << o.Frame1->Collegamento(i).Tag;
        });
        VERIFICA_UI(ui);
        // 12 is the attachment, 43 the address saved through the window, 44 the contact data and
        // 41 the contact person. The outer parentheses keep the macro from splitting the list at
        // its commas.
        QCOMPARE(voci, (QStringList{"12", "43", "44", "41"}));
        QCOMPARE(file_->valore("SELECT IdProprietario FROM Luoghi WHERE Città = 'Como'").toString(),
                 QStringLiteral("O1"));
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the code that moc
// generates for it has to be included after it.
QTEST_MAIN(TestOperatore)
#include "test_operatore.moc"
