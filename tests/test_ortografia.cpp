// The spell check of the long-text dialog: the registry look-up that finds
// the checker, the check window, and what "&Controlla" does to the frame,
// the dialog and the body.
#include "core/fmTxtL.h"
#include "core/modLorvane.h"
#include "core/ortografia.h"
#include "platform/ControlloWord.h"
#include "platform/registry.h"
#include "platform/word.h"
#include "support/ScriptedUi.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace modLorvane;

namespace {

// Appears when a check has run to its end, also if there was nothing to correct, but not when the
// user closes the window halfway.
const QString Completato = QStringLiteral("Il controllo ortografico è stato completato.");

// A tree with ".doc" -> class -> command; an invalid QVariant leaves a key out.
void Registro(const QVariant& classe, const QVariant& comando)
{
    std::vector<registry::Key> keys;
    if (classe.isValid())
        keys.push_back({QStringLiteral(".doc"), classe.toString()});
    // The third field says whether the key has a value at all. A QVariant holding a null string is
    // valid, so it creates a command key without a value, which is a different case from a missing
    // key.
    if (comando.isValid())
        keys.push_back({QStringLiteral("Word.Document.8\\Shell\\Open\\Command"), comando.toString(),
                        !comando.toString().isNull()});
    // This replaces the whole registry for the process; init() loads the usual contents again
    // before the next test or row.
    registry::SetContents(keys);
}

// Records the automation calls; fails where it is told to.
class WordFinto : public word::WordApplication {
public:
    // The list belongs to the test and is not owned here. It must outlive this object, whose last
    // calls, Close and Quit, are recorded while the check cleans up.
    explicit WordFinto(QStringList* chiamate) : chiamate_(chiamate) {}

protected:
    void checkGrammar() override
    {
        *chiamate_ << QStringLiteral("CheckGrammar");
        // Thrown after the call is recorded, so the list shows that the check got this far before
        // it failed.
        throw platform::Error(platform::Error::Kind::Other, QStringLiteral("guasto"));
    }
    void closeDocument(int saveChanges) override
    {
        *chiamate_ << QStringLiteral("Close %1").arg(saveChanges);
        // The base class still does its part; just checkGrammar() is replaced altogether.
        WordApplication::closeDocument(saveChanges);
    }
    void quit() override
    {
        *chiamate_ << QStringLiteral("Quit");
        WordApplication::quit();
    }

private:
    QStringList* chiamate_;
};

// Replaces the automation factory for one test.
struct FabbricaDiProva {
    // SetFactory hands back the factory it replaces. The destructor puts that one back, also when
    // a failing QCOMPARE leaves the test early, so later tests get the factory they expect.
    explicit FabbricaDiProva(word::Factory f) : precedente(word::SetFactory(std::move(f))) {}
    ~FabbricaDiProva() { word::SetFactory(precedente); }
    word::Factory precedente;
};

// Picks a suggestion of the check window by its text.
void Scegli(word::ControlloWord& w, const QString& proposta)
{
    // The match is exact, since a partial one could pick a longer suggestion that contains the
    // word.
    const auto trovati = w.Suggerimenti->findItems(proposta, Qt::MatchExactly);
    QVERIFY2(!trovati.isEmpty(), qPrintable(proposta));
    // Making the item current is what copies it into the replacement box; the test `controllo`
    // checks this.
    w.Suggerimenti->setCurrentItem(trovati.first());
}

} // namespace

// The tests share the state of the process: the registry, the automation factory, the dictionary's
// path, the dialog from TxtL() and the variables of modLorvane. init() resets the registry and the
// frame; a test that changes the factory or the dictionary puts it back itself.
class TestOrtografia : public QObject {
    Q_OBJECT

    QMainWindow* frame = nullptr;

    // Opens the dialog on the text like an opener and runs `dentro` in it.
    void ApriDialogo(ScriptedUi& ui, const QString& testo, const std::function<void(fmTxtL&)>& dentro)
    {
        // The dialog takes its text and title from these shared variables, so they are set before
        // Load.
        TestoLungo = testo;
        TitoloTesto = QStringLiteral("Nota");
        fmTxtL& d = TxtL();
        d.TipoLock = 3;
        d.Load();
        d.setCaption(QStringLiteral("Nota"));
        // The handler runs while ShowModal() is waiting and so must be registered before it.
        // Unload at its end closes the dialog; the references it captures stay valid because
        // ShowModal() returns within this method.
        ui.expectModal(QStringLiteral("fmTxtL"), [&](forms::Form& f) {
            dentro(d);
            f.Unload();
        });
        d.ShowModal();
    }

private slots:
    void initTestCase()
    {
        // Without the dictionary the tests on words could not mean anything. A failure here makes
        // Qt Test skip the test functions.
        QVERIFY2(word::DictionaryInstalled(), "the Italian dictionary (hunspell-it) is missing");
        frame = new QMainWindow;
        frame->resize(400, 300);
        frame->show();
        // The check minimises and restores the window registered here.
        ImpostaFinestraPrincipale(frame);
    }

    void cleanupTestCase()
    {
        // The pointer is withdrawn before the frame is deleted, so that modLorvane does not keep
        // one to a dead window.
        ImpostaFinestraPrincipale(nullptr);
        delete frame;
    }

    // Qt Test calls this before each test and each data row. The frame starts maximised so that a
    // check which restored it to a plain normal window would be noticed.
    void init()
    {
        registry::LoadSystemClasses();
        frame->setWindowState(Qt::WindowMaximized);
    }

    void registro_data()
    {
        // A QVariant can say three things here: key absent (invalid), key without a value (null
        // string) and key with a value.
        QTest::addColumn<QVariant>("classe");
        QTest::addColumn<QVariant>("comando");
        QTest::addColumn<QString>("percorso");
        QTest::addColumn<bool>("trovato");

        const QVariant classe = QStringLiteral("Word.Document.8");
        const QVariant nessuna;
        // The path ends at ".exe": the quotes and the arguments after it are dropped. The next two
        // rows show that the extension is found in any letter case, with or without quotes, and
        // that the path keeps its own.
        QTest::newRow("virgolette e argomenti")
            << classe << QVariant(QStringLiteral("\"C:\\Programmi\\Office\\WinWord.exe\" /n /dde"))
            << QStringLiteral("C:\\Programmi\\Office\\WinWord.exe") << true;
        QTest::newRow(".EXE in maiuscolo")
            << classe << QVariant(QStringLiteral("\"C:\\Office\\WinWord.EXE\" /n \"%1\""))
            << QStringLiteral("C:\\Office\\WinWord.EXE") << true;
        QTest::newRow("programma in maiuscolo")
            << classe << QVariant(QStringLiteral("C:\\OFFICE\\WINWORD.EXE /n"))
            << QStringLiteral("C:\\OFFICE\\WINWORD.EXE") << true;
        // The path is returned whatever the program is, but the check goes on just for one named
        // WinWord, so here the message appears.
        QTest::newRow("altro programma")
            << classe << QVariant(QStringLiteral("\"C:\\Scrivi\\scrivi.exe\" \"%1\""))
            << QStringLiteral("C:\\Scrivi\\scrivi.exe") << false;
        QTest::newRow("nessuna chiave") << nessuna << nessuna << QString() << false;
        QTest::newRow("classe senza comando") << classe << nessuna << QString() << false;
        QTest::newRow("comando senza valore") << classe << QVariant(QString()) << QString() << false;
        QTest::newRow("classe che non entra nel buffer")
            << QVariant(QString(512, QLatin1Char('W'))) << nessuna << QString() << false;
        // 3 characters for the drive, 496 for the folder and 12 for the backslash and the name
        // make 511, the longest command that is accepted.
        const QString lungo = QStringLiteral("C:\\") + QString(496, QLatin1Char('a')) + QStringLiteral("\\WinWord.exe");
        QCOMPARE(lungo.size(), 511);
        QTest::newRow("comando di 511 caratteri") << classe << QVariant(lungo) << lungo << true;
        // One more character is too many, even though it is a trailing space and the path itself
        // would still fit. The value is then dropped and not cut short.
        QTest::newRow("comando di 512 caratteri")
            << classe << QVariant(lungo + QLatin1Char(' ')) << QString() << false;
    }

    // The path found and whether the check goes on to start the checker.
    void registro()
    {
        QFETCH(QVariant, classe);
        QFETCH(QVariant, comando);
        QFETCH(QString, percorso);
        QFETCH(bool, trovato);
        Registro(classe, comando);
        QCOMPARE(ProgrammaAssociato(QStringLiteral(".doc")), percorso);

        ScriptedUi ui;
        bool avviato = false;
        // The factory notes that it was called and fails at once, so the test learns of the start
        // without any window opening.
        FabbricaDiProva fabbrica([&]() -> std::unique_ptr<word::WordApplication> {
            avviato = true;
            throw platform::Error(platform::Error::Kind::Other, QStringLiteral("non avviato"));
        });
        QPlainTextEdit box(QStringLiteral("La caza"));
        if (!trovato)
            ui.expectMessage(forms::vbOK);
        ControlloOrtografico(box);
        QCOMPARE(avviato, trovato);
        // No message is expected when the program is found, although its start fails here: that
        // failure stays silent.
        QCOMPARE(ui.messages(), trovato ? QStringList() : QStringList{QStringLiteral("Impossibile trovare Word")});
        if (!trovato)
            QCOMPARE(ui.shown().first().style, int(forms::vbOKOnly));
        QCOMPARE(box.toPlainText(), QStringLiteral("La caza"));
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    void sistema()
    {
        // What the program registers at start-up names the built-in checker.
        registry::LoadSystemClasses();
        QCOMPARE(ProgrammaAssociato(QStringLiteral(".doc")), QStringLiteral("/usr/lib/lorvane/WinWord.exe"));
        // Key names ignore letter case; an unknown key gives code 2 and no value.
        QString valore = QStringLiteral("x");
        QCOMPARE(LeggiValoreRegistro(registry::HKEY_CLASSES_ROOT, QStringLiteral(".DOC"), valore), 0);
        QCOMPARE(valore, QStringLiteral("Lorvane.Documento"));
        // `valore` still holds the class name from the call above, so the empty result shows that
        // a failed look-up clears it.
        QCOMPARE(LeggiValoreRegistro(registry::HKEY_CLASSES_ROOT, QStringLiteral(".odt"), valore), 2);
        QCOMPARE(valore, QString());
        // The root itself opens, and has no value.
        valore = QStringLiteral("x");
        QCOMPARE(LeggiValoreRegistro(registry::HKEY_CLASSES_ROOT, QString(), valore), 0);
        QCOMPARE(valore, QString());

        // Text read from a buffer ends at the first NUL. Without one it is returned whole, and a
        // string made of NULs alone gives an empty one.
        QCOMPARE(TroncaAlNul(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), QStringLiteral("abc"));
        QCOMPARE(TroncaAlNul(QStringLiteral("abc")), QStringLiteral("abc"));
        QCOMPARE(TroncaAlNul(QString(3, QChar(0))), QString());
    }

    void parole_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<bool>("ignoraMaiuscole");
        QTest::addColumn<QStringList>("sconosciute");

        QTest::newRow("corretto") << QStringLiteral("Il gatto è sul tetto, perché piove.") << false << QStringList();
        // "perche" without its accent is a mistake; the first row has the accented form and
        // passes.
        QTest::newRow("errori") << QStringLiteral("La caza, perche?") << false
                                << QStringList{QStringLiteral("caza"), QStringLiteral("perche")};
        QTest::newRow("elisioni") << QStringLiteral("Dell'anno c'è l'ombra, d'Italia") << false << QStringList();
        // An elided word and its noun joined by the apostrophe form one word, and a mistake in the
        // noun reports the whole of it.
        QTest::newRow("elisione sbagliata") << QStringLiteral("dell'annno") << false
                                            << QStringList{QStringLiteral("dell'annno")};
        QTest::newRow("apostrofo tipografico") << QStringLiteral("l’anno e un po’ di pane") << false << QStringList();
        QTest::newRow("apostrofo finale") << QStringLiteral("un po' di pane") << false << QStringList();
        // An apostrophe around a word is a quotation mark and is left out of the report, whereas
        // the one that ends "po'" in the row above belongs to the word.
        QTest::newRow("tra virgolette") << QStringLiteral("'casa' e 'caza'") << false
                                        << QStringList{QStringLiteral("caza")};
        // Words that contain a digit are passed over, also with letters attached as in "12bis".
        QTest::newRow("numeri") << QStringLiteral("nel 1850, il 3a e 12bis") << false << QStringList();
        QTest::newRow("maiuscole controllate") << QStringLiteral("CAZA e ROMA") << false
                                               << QStringList{QStringLiteral("CAZA")};
        QTest::newRow("maiuscole ignorate") << QStringLiteral("CAZA e ROMA") << true << QStringList();
        // With spaces after the apostrophe the two parts stand apart. "nell'" followed by a
        // correct noun is accepted over two spaces, but beside the misspelt "annno" its "dell" is
        // listed as well.
        QTest::newRow("elisione seguita da spazio") << QStringLiteral("dell' anno, nell'  ombra, dell' annno") << false
                                                    << QStringList{QStringLiteral("dell"), QStringLiteral("annno")};
        // A letter followed by a combining accent counts as the accented letter, so "citta" with
        // U+0300 is known. An unknown word is reported in the spelling of the text, still
        // decomposed.
        QTest::newRow("accenti scomposti") << QStringLiteral("citta\u0300 e perche\u0301, ma caza\u0300") << false
                                           << QStringList{QStringLiteral("caza\u0300")};
        // The hyphen separates words, and just the misspelt part is reported.
        QTest::newRow("trattino") << QStringLiteral("italo-caza") << false << QStringList{QStringLiteral("caza")};
    }

    void parole()
    {
        QFETCH(QString, testo);
        QFETCH(bool, ignoraMaiuscole);
        QFETCH(QStringList, sconosciute);
        // The dictionary is dereferenced without a test, which relies on initTestCase having found
        // it.
        QCOMPARE(word::UnknownWords(*word::SharedDictionary(), testo, ignoraMaiuscole), sconosciute);
    }

    // "&Controlla" with nothing registered: the message, and everything as it was.
    void wordNonTrovato()
    {
        registry::SetContents({});
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, QStringLiteral("Impossibile trovare Word"));
        ApriDialogo(ui, QStringLiteral("La caza"), [&](fmTxtL& d) {
            d.Command2->click();
            QCOMPARE(d.Text1->toPlainText(), QStringLiteral("La caza"));
            QVERIFY(!TestoModificato);
            QVERIFY(d.isEnabled());
        });
        QCOMPARE(ui.messages(), QStringList{QStringLiteral("Impossibile trovare Word")});
        // Whether the frame is the active window depends on the desktop, so that bit is masked out
        // and the maximised state alone is compared.
        QCOMPARE(frame->windowState() & ~Qt::WindowActive, Qt::WindowMaximized);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // A check through the window: every button, words in capitals checked,
    // the corrected text in the box.
    void controllo()
    {
        ScriptedUi ui;
        QStringList mostrate;
        // The script for the check window is ready before the dialog opens, because the click on
        // Command2 stays inside the nested window until that one closes.
        ui.expectModal(QStringLiteral("ControlloWord"), [&](forms::Form& f) {
            auto& w = dynamic_cast<word::ControlloWord&>(f);
            // During the check the frame is minimised and the dialog disabled.
            QVERIFY(frame->isMinimized());
            QVERIFY(!TxtL().isEnabled());
            QCOMPARE(w.Label1->text(), QStringLiteral("Parola non trovata:"));
            // The window shows the sentence around the word and not the whole text.
            QCOMPARE(w.Frase->toPlainText(), QStringLiteral("La caza di Lorvane è bianko."));

            mostrate << w.Parola();
            Scegli(w, QStringLiteral("casa"));
            QCOMPARE(w.Sostituzione->text(), QStringLiteral("casa"));
            // Corrects the later "caza" too, which is why the word turns up once in `mostrate`.
            // "Ignora tutto" does the same for the second "Lorvane".
            w.CambiaTutto->click();
            mostrate << w.Parola();
            w.IgnoraTutto->click();
            mostrate << w.Parola();
            // Skips this one occurrence; "BIANKO" in the second sentence is still brought up,
            // which also shows that words in capitals are checked.
            w.Ignora->click();
            mostrate << w.Parola();
            w.Sostituzione->setText(QStringLiteral("BIANCO"));
            w.Cambia->click();
            // The last word done, the window has closed itself.
        });
        ui.expectMessage(forms::vbOK, Completato);
        ApriDialogo(ui, QStringLiteral("La caza di Lorvane è bianko. Lorvane ha una caza rosa, BIANKO."), [&](fmTxtL& d) {
            d.Command2->click();
            QCOMPARE(d.Text1->toPlainText(), QStringLiteral("La casa di Lorvane è bianko. Lorvane ha una casa rosa, BIANCO."));
            QVERIFY(TestoModificato);
            QVERIFY(d.isEnabled());
        });
        QCOMPARE(mostrate, (QStringList{QStringLiteral("caza"), QStringLiteral("Lorvane"), QStringLiteral("bianko"),
                                        QStringLiteral("BIANKO")}));
        // Only "&Salva" fills the buffer.
        QCOMPARE(TestoLungo, QStringLiteral("La caza di Lorvane è bianko. Lorvane ha una caza rosa, BIANKO."));
        QCOMPARE(frame->windowState() & ~Qt::WindowActive, Qt::WindowMaximized);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QVERIFY2(ui.unused().isEmpty(), qPrintable(ui.unused().join('\n')));
    }

    // "C&hiudi" in the check window keeps the changes made so far.
    void chiusoAMeta()
    {
        ScriptedUi ui;
        ui.expectModal(QStringLiteral("ControlloWord"), [&](forms::Form& f) {
            auto& w = dynamic_cast<word::ControlloWord&>(f);
            // The replacement is typed and not picked from the suggestions; the button accepts
            // either.
            w.Sostituzione->setText(QStringLiteral("casa"));
            w.Cambia->click();
            QCOMPARE(w.Parola(), QStringLiteral("bianko"));
            w.Chiudi->click();
        });
        ApriDialogo(ui, QStringLiteral("La caza è bianko."), [&](fmTxtL& d) {
            d.Command2->click();
            QCOMPARE(d.Text1->toPlainText(), QStringLiteral("La casa è bianko."));
        });
        // An interrupted check must not announce that it was completed.
        QCOMPARE(ui.messages(), QStringList());
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    void nienteDaCorreggere()
    {
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, Completato);
        // The line break has to survive the trip to the checker and back.
        const QString testo = QStringLiteral("Il gatto dorme sul tetto.\nPiove.");
        ApriDialogo(ui, testo, [&](fmTxtL& d) {
            d.Command2->click();
            QCOMPARE(d.Text1->toPlainText(), testo);
            // Writing the same text back into the box must not mark it as modified, or the user
            // would seem to have changes to save.
            QVERIFY(!TestoModificato);
        });
        // The dialog is the one window shown: without an unknown word the check window does not
        // open.
        QCOMPARE(ui.modalForms(), QStringList{QStringLiteral("fmTxtL")});
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    void guasto_data()
    {
        QTest::addColumn<QString>("dove");
        QTest::newRow("all'avvio") << QStringLiteral("avvio");
        QTest::newRow("senza dizionario") << QStringLiteral("dizionario");
        QTest::newRow("durante il controllo") << QStringLiteral("controllo");
    }

    // A failure of the checker: no message, the box as it was, the document
    // closed unsaved and the checker quit, the frame and the dialog restored.
    void guasto()
    {
        QFETCH(QString, dove);
        QStringList chiamate;
        // The path is kept here and put back as soon as the dialog has closed, ahead of the
        // comparisons that could leave the test early.
        const QString base = word::DictionaryBase();
        if (dove == QLatin1String("dizionario"))
            word::SetDictionaryBase(QStringLiteral("/nonexistent/it_IT"));
        word::Factory f; // without the dictionary the built-in one fails
        if (dove == QLatin1String("avvio"))
            f = []() -> std::unique_ptr<word::WordApplication> {
                throw platform::Error(platform::Error::Kind::Other, QStringLiteral("non avviato"));
            };
        else if (dove == QLatin1String("controllo"))
            f = [&] { return std::make_unique<WordFinto>(&chiamate); };
        // Declared after `chiamate` and so destroyed before it: the factory that refers to the
        // list is gone by the time the list is.
        FabbricaDiProva fabbrica(f);
        ScriptedUi ui;
        ApriDialogo(ui, QStringLiteral("La caza"), [&](fmTxtL& d) {
            d.Command2->click();
            QCOMPARE(d.Text1->toPlainText(), QStringLiteral("La caza"));
            QVERIFY(d.isEnabled());
            QVERIFY(!TestoModificato);
        });
        word::SetDictionaryBase(base);
        // The failure of the check must still lead to both steps of the clean-up, in this order:
        // the document is closed with 0, then the checker quits.
        if (dove == QLatin1String("controllo"))
            QCOMPARE(chiamate, (QStringList{QStringLiteral("CheckGrammar"), QStringLiteral("Close 0"), QStringLiteral("Quit")}));
        QCOMPARE(ui.messages(), QStringList());
        QCOMPARE(frame->windowState() & ~Qt::WindowActive, Qt::WindowMaximized);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }
};

// The macro gives this test its own program, so the state it shares between tests does not reach
// the other test files.
QTEST_MAIN(TestOrtografia)
#include "test_ortografia.moc"
