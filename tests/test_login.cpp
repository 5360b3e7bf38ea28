// The log-in dialog.
#include "app/fmLogin.h"
#include "core/modLorvane.h"
#include "core/password.h"
#include "editors/contacts/fmOperatore.h"
#include "platform/error.h"
#include "support/ScriptedUi.h"
#include "support/fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The tests compare the dialog's messages with these texts letter for letter. The first answers a
// name or a password that is blank, the second a filled-in pair that matches no row, and the tests
// also branch on which of the two is expected.
const QString kVuoti = QStringLiteral("Inserire il nome e la password");
const QString kInesistente = QStringLiteral("Password inesistente");

// Shows the shared dialog with the driver; fails the test when the script
// went wrong.
void mostra(ScriptedUi& ui, const std::function<void(fmLogin&)>& driver)
{
    // The script has to be queued before ShowModal(), which returns once the driver has closed the
    // dialog. The driver is held by reference, so it must run within this call.
    ui.expectModal("fmLogin", [&driver](forms::Form& f) { driver(static_cast<fmLogin&>(f)); });
    fmLogin::Istanza().ShowModal();
}

// The operator editor's variables and caption while it is shown.
QVariantMap variabiliOperatore(forms::Form& f)
{
    // The cast is unchecked, so this helper may be given only the form announced as "fmOperatore".
    // The values are copied into the map because they are compared after the editor has been
    // unloaded.
    auto& o = static_cast<fmOperatore&>(f);
    return {{"TipoOperatore", o.TipoOperatore}, {"OperatoreLocale", o.OperatoreLocale},
            {"TipoLock", o.TipoLock}, {"Percorso", o.Percorso}, {"caption", o.Caption()}};
}

void scrivi(fmLogin& l, const QString& nome, const QString& password)
{
    // setText() moves no focus, so the focus checked later in a test is the one the dialog itself
    // has set.
    l.txtUserName->setText(nome);
    l.txtPassword->setText(password);
}

} // namespace

// The cases share one data file, the one dialog behind fmLogin::Istanza() and the global
// modLorvane::OperatoreCorrente. A test that adds rows therefore deletes them again. A case that
// expects nobody logged in also proves that the dialog clears the operator left by the case before
// it.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void accesso_data();
    void accesso();
    void modifica_data();
    void modifica();
    void nuova();
    void nuovoTrascrittore();
    void passwordInChiaro();
    void chiusura_data();
    void chiusura();
    void ogniVoltaVuoto();
    void aspetto();
    void impronta();
    void credenziali();

private:
    std::unique_ptr<FileDiProva> file;
    // The codes aggiungiTrascrittore() returned for the rows of initTestCase(). A log-in is
    // checked by comparing OperatoreCorrente with one of them.
    QString mario, anna, apostrofo, citta, elise, pia1, pia2, pia3;
};

// One data file for every case: the dialog only reads it.
void TestLogin::initTestCase()
{
    file = std::make_unique<FileDiProva>();
    QVERIFY2(file->valido(), qPrintable(file->errore()));
    // The names and passwords are picked for the comparisons: a leading space, apostrophes that
    // would break SQL built by joining text, and accented or Greek letters, which SQLite's
    // built-in case folding leaves alone because it covers ASCII only. The three Pia rows share a
    // name, and two of them share the password as well.
    mario = file->aggiungiTrascrittore("Mario", "Segreta");
    anna = file->aggiungiTrascrittore(" Anna", "x");
    apostrofo = file->aggiungiTrascrittore("D'Angelo", "l'uomo' OR '1'='1");
    citta = file->aggiungiTrascrittore("Città", "Perù");
    elise = file->aggiungiTrascrittore("ÉLISE", "Ω");
    pia1 = file->aggiungiTrascrittore("Pia", "prima");
    pia2 = file->aggiungiTrascrittore("Pia", "seconda");
    pia3 = file->aggiungiTrascrittore("PIA", "PRIMA"); // the same pair as pia1
    // A contact person has no password.
    file->aggiungi("Operatori", {{"Nome", "Contatto"}, {"Tipo", 41}});
}

void TestLogin::cleanupTestCase()
{
    file.reset();
}

void TestLogin::accesso_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("trascrittore"); // member name, or "" for nobody
    QTest::addColumn<QString>("messaggio");

    // Letter case is ignored in both fields, also for letters outside ASCII: "CITTÀ" finds "Città"
    // and "ω" matches "Ω".
    QTest::newRow("nome e password") << "Mario" << "Segreta" << "mario" << "";
    QTest::newRow("nome in altre maiuscole") << "mARIO" << "Segreta" << "mario" << "";
    QTest::newRow("password in altre maiuscole") << "Mario" << "SEGRETA" << "mario" << "";
    QTest::newRow("password accentata in maiuscolo") << "Città" << "PERÙ" << "citta" << "";
    QTest::newRow("nome accentato in maiuscolo") << "CITTÀ" << "Perù" << "citta" << "";
    QTest::newRow("nome in minuscolo") << "città" << "perù" << "citta" << "";
    QTest::newRow("maiuscola accentata memorizzata") << "élise" << "ω" << "elise" << "";
    // Accents do count: "Peru" is not "Perù", in whatever case.
    QTest::newRow("nome accentato, password sbagliata") << "CITTÀ" << "Peru" << "" << kInesistente;
    QTest::newRow("spazio iniziale memorizzato") << " Anna" << "x" << "anna" << "";
    // Spaces are part of the name and the password. " Anna" is found with its leading space and
    // not without it, and " Mario" is not trimmed to "Mario".
    QTest::newRow("senza lo spazio memorizzato") << "Anna" << "x" << "" << kInesistente;
    QTest::newRow("spazio iniziale non memorizzato") << " Mario" << "Segreta" << "" << kInesistente;
    QTest::newRow("spazio finale nella password") << "Mario" << "Segreta " << "" << kInesistente;
    QTest::newRow("apostrofi") << "D'Angelo" << "l'uomo' OR '1'='1" << "apostrofo" << "";
    QTest::newRow("apostrofi, password sbagliata") << "D'Angelo" << "' OR '1'='1" << "" << kInesistente;
    QTest::newRow("password sbagliata") << "Mario" << "Sbagliata" << "" << kInesistente;
    QTest::newRow("nome sconosciuto") << "Luigi" << "Segreta" << "" << kInesistente;
    QTest::newRow("omonimi, la seconda password") << "Pia" << "seconda" << "pia2" << "";
    // Both pia1 and pia3 match this pair once case is ignored. The row added first is the one
    // logged in.
    QTest::newRow("omonimi con la stessa coppia, il primo") << "pIA" << "Prima" << "pia1" << "";
    QTest::newRow("contatto senza password") << "Contatto" << "qualsiasi" << "" << kInesistente;
    // Fields that are empty or hold nothing but spaces get the other message, so the blank check
    // trims although the comparison does not.
    QTest::newRow("vuoti") << "" << "" << "" << kVuoti;
    QTest::newRow("nome di soli spazi") << "   " << "Segreta" << "" << kVuoti;
    QTest::newRow("password di soli spazi") << "Mario" << "  " << "" << kVuoti;
}

// Types one pair, presses OK and checks four things: the message, whether the dialog stayed open,
// where the focus went and who is logged in.
void TestLogin::accesso()
{
    QFETCH(QString, nome);
    QFETCH(QString, password);
    QFETCH(QString, trascrittore);
    QFETCH(QString, messaggio);
    // Turns the member name of the data row into the code created at run time. A name not in the
    // map gives an empty code, which stands for nobody logged in; pia3 is left out because no row
    // expects it.
    const QMap<QString, QString> codici = {{"mario", mario}, {"anna", anna}, {"apostrofo", apostrofo},
                                           {"citta", citta}, {"elise", elise}, {"pia1", pia1},
                                           {"pia2", pia2}};
    const QString atteso = codici.value(trascrittore);

    ScriptedUi ui;
    bool apertaDopo = false, selezionata = false;
    mostra(ui, [&](fmLogin& l) {
        scrivi(l, nome, password);
        if (!messaggio.isEmpty())
            ui.expectMessage(forms::vbOK);
        // The message box opens inside this click, so its answer must already be queued.
        l.cmdOK->click();
        apertaDopo = l.IsLoaded();
        // After a wrong pair the password is focused and wholly selected with the cursor at its
        // end, so the next typing replaces it. For "Segreta " that means 8 selected characters,
        // the final space included.
        if (messaggio == kInesistente)
            selezionata = l.focusWidget() == l.txtPassword
                          && l.txtPassword->selectedText() == password
                          && l.txtPassword->cursorPosition() == password.size();
        // A refused log-in leaves the dialog open, and ShowModal() would not return without this
        // click.
        if (l.IsLoaded())
            l.cmdCancel->click();
    });
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QCOMPARE(ui.messages(), messaggio.isEmpty() ? QStringList{} : QStringList{messaggio});
    if (!messaggio.isEmpty())
        QCOMPARE(ui.shown().at(0).style, int(forms::vbOKOnly));
    // The dialog closes exactly when somebody was logged in.
    QCOMPARE(apertaDopo, atteso.isEmpty());
    if (messaggio == kInesistente)
        QVERIFY(selezionata);
    QCOMPARE(modLorvane::OperatoreCorrente, atteso);
}

void TestLogin::modifica_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("coppia valida") << "mario" << "segreta" << "";
    QTest::newRow("coppia sbagliata") << "Mario" << "Sbagliata" << kInesistente;
    QTest::newRow("vuoti") << " " << "Segreta" << kVuoti;
}

// "Modifica" checks the pair, opens the transcriber found in the operator
// editor and never logs anybody in; the dialog stays open.
void TestLogin::modifica()
{
    QFETCH(QString, nome);
    QFETCH(QString, password);
    QFETCH(QString, messaggio);

    ScriptedUi ui;
    QString operatoreDopo;
    bool aperta = false, selezionata = false;
    QVariantMap editore;
    // The editor opens on top of the log-in dialog, during the click on "Modifica", so its handler
    // is queued beforehand, and only for the pair that is valid.
    if (messaggio.isEmpty())
        ui.expectModal("fmOperatore", [&](forms::Form& f) {
            editore = variabiliOperatore(f);
            // Unloading ends the nested modal form and lets the click on "Modifica" return.
            f.Unload();
        });
    mostra(ui, [&](fmLogin& l) {
        scrivi(l, nome, password);
        modLorvane::OperatoreCorrente = "O99"; // left alone by the check
        if (!messaggio.isEmpty())
            ui.expectMessage(forms::vbOK);
        l.cmdModifica->click();
        // Read before "Annulla", which empties the global: "O99" is expected here and an empty
        // code after the dialog has closed.
        operatoreDopo = modLorvane::OperatoreCorrente;
        aperta = l.IsLoaded();
        selezionata = l.focusWidget() == l.txtPassword && l.txtPassword->selectedText() == password;
        l.cmdCancel->click();
    });
    VERIFICA_UI(ui);
    QCOMPARE(ui.messages(), messaggio.isEmpty() ? QStringList{} : QStringList{messaggio});
    if (messaggio.isEmpty()) {
        QCOMPARE(ui.modalForms(), (QStringList{"fmLogin", "fmOperatore"}));
        // 1 goes with the code of an existing operator; nuova() expects 0 and no code.
        QCOMPARE(editore.value("TipoOperatore").toInt(), 1);
        QCOMPARE(editore.value("OperatoreLocale").toString(), mario);
        QCOMPARE(editore.value("TipoLock").toInt(), 3);
        QCOMPARE(editore.value("Percorso").toString(), file->percorso());
        QCOMPARE(editore.value("caption").toString(), QStringLiteral("Trascrittore"));
    } else {
        QCOMPARE(ui.modalForms(), QStringList{"fmLogin"});
    }
    QVERIFY(aperta);
    QCOMPARE(operatoreDopo, QStringLiteral("O99"));
    if (messaggio == kInesistente)
        QVERIFY(selezionata);
    QCOMPARE(modLorvane::OperatoreCorrente, QString());
}

// "Nuova" opens the operator editor on a new transcriber, whatever was typed.
void TestLogin::nuova()
{
    ScriptedUi ui;
    bool aperta = false;
    QVariantMap editore;
    ui.expectModal("fmOperatore", [&](forms::Form& f) {
        editore = variabiliOperatore(f);
        f.Unload();
    });
    mostra(ui, [&](fmLogin& l) {
        // An incomplete pair on purpose: "Modifica" and OK would answer it with a message, while
        // here the list of messages must stay empty.
        scrivi(l, "chiunque", "");
        l.cmdNuova->click();
        aperta = l.IsLoaded();
        l.cmdCancel->click();
    });
    VERIFICA_UI(ui);
    QVERIFY(ui.messages().isEmpty());
    QCOMPARE(ui.modalForms(), (QStringList{"fmLogin", "fmOperatore"}));
    QCOMPARE(editore.value("TipoOperatore").toInt(), 0);
    QCOMPARE(editore.value("OperatoreLocale").toString(), QString());
    QCOMPARE(editore.value("TipoLock").toInt(), 3);
    QCOMPARE(editore.value("caption").toString(), QStringLiteral("Trascrittore"));
    QVERIFY(aperta);
    QCOMPARE(modLorvane::OperatoreCorrente, QString());
}

// A new user: "Nuova", a transcriber saved in the editor, then the log-in
// with it in the same dialog.
void TestLogin::nuovoTrascrittore()
{
    ScriptedUi ui;
    QString codice;
    ui.expectModal("fmOperatore", [&](forms::Form& f) {
        auto& o = static_cast<fmOperatore&>(f);
        // Fields 2 and 3 receive the same text, which the log-in further down uses as the
        // password, in capitals.
        o.Text1.value(0)->setText("Gina");
        o.Text1.value(1)->setText("Neri");
        o.Text1.value(2)->setText("Lucciola");
        o.Text1.value(3)->setText("Lucciola");
        ui.expectMessage(forms::vbOK, "I dati sono stati registrati");
        o.Command1->click();
        // Read after the save, when the editor holds the code of the row it has just written.
        codice = o.OperatoreLocale;
    });
    mostra(ui, [&](fmLogin& l) {
        l.cmdNuova->click();
        // The name and the password are typed in another case than they were saved, in the same
        // showing of the dialog that opened the editor.
        scrivi(l, "gina", "LUCCIOLA");
        l.cmdOK->click();
    });
    VERIFICA_UI(ui);
    QVERIFY(!codice.isEmpty());
    QCOMPARE(modLorvane::OperatoreCorrente, codice);
    QCOMPARE(file->valore("SELECT Tipo FROM Operatori WHERE Codice = ?", {codice}).toInt(), 42);
    // Puts the shared file back as initTestCase() left it.
    file->esegui("DELETE FROM Operatori WHERE Codice = ?", {codice});
}

// A password that another tool stored as typed: accepted letter case aside,
// and replaced by its hash at the first log-in, in every row of that name
// and password (the first row logs in); another password of that name
// stays as it was.
void TestLogin::passwordInChiaro()
{
    // Written straight into the table, so the passwords stay readable text. The first and third
    // rows are the same pair once case is ignored; the second shares only the name.
    const QString vecchio = file->aggiungi("Operatori", {{"Nome", "Vecchio"}, {"Password", "Cantina"}, {"Tipo", 42}});
    const QString altra = file->aggiungi("Operatori", {{"Nome", "Vecchio"}, {"Password", "Soffitta"}, {"Tipo", 42}});
    const QString doppio = file->aggiungi("Operatori", {{"Nome", "VECCHIO"}, {"Password", "CANTINA"}, {"Tipo", 42}});
    const QStringList entrambi{vecchio, doppio};
    QCOMPARE(modLorvane::OperatoriConCredenziali(file->connessione(), "vecchio", "CANTINA"), entrambi);
    // One letter short is no match: the stored text is compared whole.
    QCOMPARE(modLorvane::OperatoriConCredenziali(file->connessione(), "vecchio", "Cantin"), QStringList{});
    auto memorizzata = [this](const QString& codice) {
        return file->valore("SELECT Password FROM Operatori WHERE Codice = ?", {codice}).toString();
    };

    ScriptedUi ui;
    mostra(ui, [](fmLogin& l) {
        scrivi(l, "Vecchio", "cantina");
        l.cmdOK->click();
    });
    VERIFICA_UI(ui);
    QCOMPARE(modLorvane::OperatoreCorrente, vecchio);
    for (const QString& codice : entrambi) {
        // The prefix is that of an encoded Argon2id hash. Both matching rows must have been
        // rewritten, though only the first one logs in.
        QVERIFY2(memorizzata(codice).startsWith("$argon2id$"), qPrintable(codice));
        QVERIFY(modLorvane::PasswordCorrisponde("CANTINA", memorizzata(codice)));
    }
    QCOMPARE(memorizzata(altra), QStringLiteral("Soffitta"));
    // The same look-up gives the same codes in the same order whether the rows hold text or
    // hashes.
    QCOMPARE(modLorvane::OperatoriConCredenziali(file->connessione(), "vecchio", "CANTINA"), entrambi);

    // A file that refuses a write still lets the transcriber in, and keeps
    // every row as it was.
    file->esegui("UPDATE Operatori SET Password = 'Cantina' WHERE Codice = ?", {vecchio});
    file->esegui("UPDATE Operatori SET Password = 'cantina' WHERE Codice = ?", {doppio});
    // The second row only: its password alone is in small letters.
    file->esegui("CREATE TRIGGER blocca BEFORE UPDATE ON Operatori WHEN old.Password = 'cantina' COLLATE BINARY "
                 "BEGIN SELECT RAISE(ABORT, 'bloccato'); END");
    // Forgets the log-in above, so that the comparison below cannot pass on its result.
    modLorvane::OperatoreCorrente.clear();
    mostra(ui, [](fmLogin& l) {
        scrivi(l, "Vecchio", "cantina");
        l.cmdOK->click();
    });
    VERIFICA_UI(ui);
    QVERIFY(ui.messages().isEmpty());
    QCOMPARE(modLorvane::OperatoreCorrente, vecchio);
    // The trigger stops only the second row, yet the first keeps its text too: the rows are
    // replaced together or not at all.
    QCOMPARE(memorizzata(vecchio), QStringLiteral("Cantina"));
    QCOMPARE(memorizzata(doppio), QStringLiteral("cantina"));
    file->esegui("DROP TRIGGER blocca");
    file->esegui("DELETE FROM Operatori WHERE Codice IN (?, ?, ?)", {vecchio, altra, doppio});
}

void TestLogin::chiusura_data()
{
    QTest::addColumn<int>("modo");
    QTest::newRow("Annulla") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("pulsante di chiusura") << 2;
}

// After a successful log-in, the next showing closed in any other way
// leaves nobody logged in.
void TestLogin::chiusura()
{
    QFETCH(int, modo);
    ScriptedUi ui;
    // Logs Mario in first, so that the second showing has an operator to clear.
    mostra(ui, [](fmLogin& l) {
        scrivi(l, "Mario", "Segreta");
        l.cmdOK->click();
    });
    QCOMPARE(modLorvane::OperatoreCorrente, mario);

    mostra(ui, [&](fmLogin& l) {
        // The pair is valid, so an operator left set would show that closing had logged somebody
        // in.
        scrivi(l, "Mario", "Segreta");
        if (modo == 0)
            l.cmdCancel->click();
        else if (modo == 1) {
            // The spy proves that Esc goes through the button rather than closing the window by
            // another way.
            QSignalSpy annulla(l.cmdCancel, &QPushButton::clicked);
            QTest::keyClick(l.txtUserName, Qt::Key_Escape);
            QCOMPARE(annulla.count(), 1); // Esc answers "Annulla"
        }
        else
            l.close();
    });
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QVERIFY(ui.messages().isEmpty());
    QCOMPARE(modLorvane::OperatoreCorrente, QString());
}

void TestLogin::ogniVoltaVuoto()
{
    ScriptedUi ui;
    // The dialog object is shared between showings, so its fields would still hold this text if
    // nothing emptied them.
    mostra(ui, [](fmLogin& l) {
        scrivi(l, "Mario", "Sbagliata");
        l.cmdCancel->click();
    });
    // Starts from a text the fields cannot hold here, so a driver that did not run cannot pass for
    // empty fields.
    QString nome = "?", password = "?";
    mostra(ui, [&](fmLogin& l) {
        nome = l.txtUserName->text();
        password = l.txtPassword->text();
        l.cmdCancel->click();
    });
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QCOMPARE(nome, QString());
    QCOMPARE(password, QString());
}

void TestLogin::aspetto()
{
    ScriptedUi ui;
    mostra(ui, [](fmLogin& l) {
        QCOMPARE(l.Caption(), QStringLiteral("Accesso"));
        QCOMPARE(l.txtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(l.cmdOK->isDefault());
        QCOMPARE(l.focusWidget(), static_cast<QWidget*>(l.txtUserName));
        // Walks the Tab order from the name field. Qt's focus chain also holds widgets that take
        // no focus, such as labels, and the inner loop steps over them.
        QWidget* w = l.txtUserName;
        const QList<QWidget*> ordine = {l.txtPassword, l.cmdOK, l.cmdCancel, l.cmdNuova, l.cmdModifica};
        for (QWidget* atteso : ordine) {
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();
            QCOMPARE(w, atteso);
        }
        // A label's buddy is the field that gets the focus when the label's shortcut is pressed.
        QCOMPARE(l.lblLabels[0]->buddy(), static_cast<QWidget*>(l.txtUserName));
        QCOMPARE(l.lblLabels[1]->buddy(), static_cast<QWidget*>(l.txtPassword));
        l.cmdCancel->click();
    });
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
}

void TestLogin::impronta()
{
    // Hashing the same password twice gives two texts, so hashes cannot be compared for equality;
    // PasswordCorrisponde() has to do it.
    const QString h = modLorvane::ImprontaPassword("Segreta");
    QVERIFY(h.startsWith("$argon2id$"));
    QVERIFY(!h.contains("Segreta", Qt::CaseInsensitive));
    QVERIFY(h != modLorvane::ImprontaPassword("Segreta")); // salted
    QVERIFY(modLorvane::PasswordCorrisponde("sEGRETA", h));
    QVERIFY(!modLorvane::PasswordCorrisponde("Segret", h));
    // A password stored as typed by another tool.
    QVERIFY(modLorvane::PasswordCorrisponde("sEGRETA", "Segreta"));
    QVERIFY(!modLorvane::PasswordCorrisponde("Segret", "Segreta"));
    // A row with no password, like the contact person's, must not be opened by an empty one.
    QVERIFY(!modLorvane::PasswordCorrisponde("", QString()));
    // What the data file holds is the hash.
    QCOMPARE(file->valore("SELECT count(*) FROM Operatori WHERE Password = 'Segreta'").toInt(), 0);
}

// The look-up the log-in and the operator editor share: every matching row,
// in the engine's order, on any connection to the file.
void TestLogin::credenziali()
{
    using modLorvane::OperatoriConCredenziali;
    // pia2 is left out because its password differs; the other two come in the order in which they
    // were added.
    QCOMPARE(OperatoriConCredenziali(file->connessione(), "pia", "PRIMA"), (QStringList{pia1, pia3}));
    QCOMPARE(OperatoriConCredenziali(file->connessione(), "Pia", "seconda"), QStringList{pia2});
    QCOMPARE(OperatoriConCredenziali(file->connessione(), "Pia ", "prima"), QStringList{});
    QCOMPARE(OperatoriConCredenziali(file->connessione(), "D'ANGELO", "L'UOMO' OR '1'='1"), QStringList{apostrofo});

    ado::Connection altra;
    // A second connection shows that the look-up needs nothing set up on the fixture's own one,
    // and closing it must not disturb the first.
    altra.Open(modLorvane::StringaConnessione(file->percorso()));
    QCOMPARE(OperatoriConCredenziali(altra, "CITTÀ", "perù"), QStringList{citta});
    altra.Close();
    QCOMPARE(OperatoriConCredenziali(file->connessione(), "CITTÀ", "perù"), QStringList{citta});
    // On a closed connection the look-up throws. An empty list would read as a wrong password.
    QVERIFY_THROWS_EXCEPTION(platform::Error, OperatoriConCredenziali(altra, "Città", "Perù"));
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
