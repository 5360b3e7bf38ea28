// The forms run time: message boxes, the common dialog, loading, modal
// showing with activation, closing, geometry in twips, error handlers.
#include "platform/forms.h"
#include "support/ScriptedUi.h"

#include <QFile>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <utime.h>

using forms::Form;

namespace {

// A form that logs its events as "name:event".
class LoggingForm : public Form {
public:
    // The log is borrowed, not owned, so it has to outlive the form. The nesting tests hand one
    // list to two forms, which puts the events of both into a single order that can be compared.
    LoggingForm(const QString& name, QStringList* log) : name_(name), log_(log) {}
    // ScriptedUi picks a driver by this name: expectModal("fmA") serves the form constructed as
    // "fmA".
    QString FormName() const override { return name_; }

    QString Variabile;        // a public variable, set before the load
    // Copy of Variabile taken inside Form_Load, so a test can prove that a value set before Load()
    // was already visible there.
    QString seenAtLoad;
    // The answer given by Form_QueryUnload; while it is false the form must survive every attempt
    // to close it.
    bool allowUnload = true;
    int activations = 0;
    // Optional hook run at the end of each Form_Activate; left empty, activation is just logged
    // and counted.
    std::function<void()> onActivate;

protected:
    void Form_Load() override
    {
        *log_ << name_ + ":load";
        seenAtLoad = Variabile;
    }
    void Form_Activate() override
    {
        // Counted before the hook runs, so onActivate sees 1 on the first activation and 2 when
        // the form comes back after a nested one has closed.
        ++activations;
        *log_ << name_ + ":activate";
        if (onActivate)
            onActivate();
    }
    bool Form_QueryUnload() override
    {
        *log_ << name_ + ":query";
        return allowUnload;
    }
    void Form_Unload() override { *log_ << name_ + ":unload"; }

private:
    QString name_;
    QStringList* log_;
};

// Returns the first visible top-level window of type T, or null. Hidden ones are skipped because a
// dialog object can exist before it is shown or after it has closed.
template <typename T>
T* visibleWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Runs `act` on the dialog of type T once it is shown (from inside its loop).
template <typename T>
void whenShown(std::function<void(T*)> act, int tries = 200)
{
    // Call this before the blocking call that opens the dialog: the timer then fires inside the
    // dialog's own event loop. The first look comes at once, later ones every 10 ms; after 200
    // retries, about two seconds, polling stops and `act` is not called. `act` is copied into each
    // timer, but whatever it captures by reference must live until the dialog returns.
    QTimer::singleShot(tries == 200 ? 0 : 10, [act, tries] {
        if (T* dialog = visibleWindow<T>())
            act(dialog);
        else if (tries > 0)
            whenShown<T>(act, tries - 1);
    });
}

QString plain(QString text)
{
    // Qt marks a button's keyboard shortcut with an ampersand, so "&No" must become "No" before it
    // is compared with the expected text.
    return text.remove(QLatin1Char('&'));
}

} // namespace

// Most tests put a ScriptedUi in place of the real windows and check what reached it. Those with
// "qt" in their name, and the ones built on whenShown, open real Qt dialogs and act on them from a
// timer.
class TestForms : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // If the translation is not found nothing is installed and translator_ stays empty, which
        // qtMessageBox checks in order to skip itself.
        if (translator_.load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&translator_);
    }

    void msgBoxThroughSeam_data()
    {
        // `answer` is the reply queued in the script and `shownTitle` the title the seam should
        // record; an empty title is expected to come out as "Lorvane".
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("ok only") << int(forms::vbOKOnly) << QString() << int(forms::vbOK) << "Lorvane";
        QTest::newRow("yes/no question") << (forms::vbYesNo | forms::vbQuestion) << QString()
                                         << int(forms::vbNo) << "Lorvane";
        QTest::newRow("retry/cancel") << (forms::vbRetryCancel | forms::vbCritical | forms::vbDefaultButton2)
                                      << QString() << int(forms::vbRetry) << "Lorvane";
        QTest::newRow("own title") << int(forms::vbYesNo) << "Chiudi" << int(forms::vbYes) << "Chiudi";
    }
    void msgBoxThroughSeam()
    {
        QFETCH(int, style);
        QFETCH(QString, title);
        QFETCH(int, answer);
        QFETCH(QString, shownTitle);
        ScriptedUi ui;
        // The second argument is a fragment the box's text must contain, here taken from the
        // second line, so a box showing only the first line would be recorded as a failure.
        ui.expectMessage(answer, QStringLiteral("seconda"));
        const QString text = forms::Lines({QStringLiteral("prima riga"), QStringLiteral("seconda riga")});
        QCOMPARE(text, QStringLiteral("prima riga\r\nseconda riga"));
        QCOMPARE(forms::MsgBox(text, style, title), answer);
        QCOMPARE(ui.shown().size(), 1);
        // The seam receives the text with its \r\n still in place; the change to \n seen in
        // qtMessageBox belongs to the Qt side.
        QCOMPARE(ui.shown().first().text, text);
        QCOMPARE(ui.shown().first().style, style);
        QCOMPARE(ui.shown().first().title, shownTitle);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // Nothing queued, or an answer the box has no button for: a failure, and
    // the default button answers.
    void unexpectedMessageBoxIsAFailure()
    {
        ScriptedUi ui;
        // No answer is queued. The second button of Retry/Cancel is the default, so the result is
        // vbCancel and one failure is recorded.
        QCOMPARE(forms::MsgBox(QStringLiteral("Riprovare?"),
                               forms::vbRetryCancel | forms::vbCritical | forms::vbDefaultButton2),
                 int(forms::vbCancel));
        QCOMPARE(ui.failures().size(), 1);
        // A box with just an OK button cannot answer Yes: the queued reply is turned down, vbOK
        // comes back and the failure count goes from 1 to 2.
        ui.expectMessage(forms::vbYes);
        QCOMPARE(forms::MsgBox(QStringLiteral("Fatto.")), int(forms::vbOK));
        QCOMPARE(ui.failures().size(), 2);
        // takeMessages() hands over the texts and empties the record, which the next check
        // confirms.
        QCOMPARE(ui.takeMessages(), QStringList({QStringLiteral("Riprovare?"), QStringLiteral("Fatto.")}));
        QVERIFY(ui.messages().isEmpty());
        ui.clear(); // the failures were the point
    }

    // A test that leaves a step of its script unused, or a recorded failure
    // unchecked, fails when its ScriptedUi goes out of scope.
    void passoInutilizzatoFallisce_data()
    {
        // Name of the test function to run in the probe program; `motivo` is the failure text it
        // must print.
        QTest::addColumn<QString>("funzione");
        QTest::addColumn<QString>("motivo"); // "" for a test that passes
        QTest::newRow("risposta") << "rispostaInutilizzata" << "never used: message answer 1";
        QTest::newRow("driver") << "driverInutilizzato" << "never used: modal driver fmIndividuo";
        QTest::newRow("file") << "fileInutilizzato" << "never used: file dialog answer \"/tmp/x.txt\"";
        QTest::newRow("cartella") << "cartellaInutilizzata" << "never used: folder answer \"/tmp\"";
        QTest::newRow("shell") << "shellInutilizzata" << "never used: shell result 0";
        QTest::newRow("messaggio inatteso") << "messaggioInatteso" << "unexpected message box: \"Sorpresa\"";
        QTest::newRow("tutto usato") << "tuttoUsato" << "";
    }
    void passoInutilizzatoFallisce()
    {
        QFETCH(QString, funzione);
        QFETCH(QString, motivo);
        QProcess sonda;
        // The failure is raised while a ScriptedUi is being destroyed, so provoking it here would
        // fail this very test. A separate Qt Test program runs the case instead, and the function
        // name on its command line limits it to that one function.
        sonda.start(QStringLiteral(SONDA_UI), {funzione});
        QVERIFY(sonda.waitForFinished(60000));
        const QString uscita = QString::fromUtf8(sonda.readAllStandardOutput());
        // Qt Test reports failed tests through the exit code, so a non-zero code is expected from
        // most rows. The exit status is checked separately because a crash must not pass for such
        // a failure.
        QCOMPARE(sonda.exitStatus(), QProcess::NormalExit);
        if (motivo.isEmpty()) {
            QVERIFY2(sonda.exitCode() == 0, qPrintable(uscita));
            return;
        }
        QVERIFY2(sonda.exitCode() != 0, qPrintable(uscita));
        // The whole failure line is matched, not just the exit code, so that the probe must fail
        // for the expected reason. The first row looks for "FAIL!  :
        // SondaUi::rispostaInutilizzata() never used: message answer 1".
        QVERIFY2(uscita.contains(QStringLiteral("FAIL!  : SondaUi::%1() %2").arg(funzione, motivo)), qPrintable(uscita));
    }

    // The Qt message box itself: Italian buttons, default, title, lines, answer.
    void qtMessageBox_data()
    {
        QTest::addColumn<int>("style");
        // Listed in sorted order, because the test sorts the captions it finds before comparing.
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("press"); // a button's text, or "Esc"
        QTest::addColumn<int>("answer");
        QTest::newRow("ok only") << int(forms::vbOKOnly) << QStringList{"OK"} << "OK" << "OK" << int(forms::vbOK);
        QTest::newRow("yes/no") << (forms::vbYesNo | forms::vbQuestion) << QStringList{"No", "Sì"} << "Sì" << "No"
                                << int(forms::vbNo);
        // vbDefaultButton2 makes the second button, Cancel, the default: "Annulla" is expected as
        // default even though this row presses "Riprova".
        QTest::newRow("retry/cancel") << (forms::vbRetryCancel | forms::vbCritical | forms::vbDefaultButton2)
                                      << QStringList{"Annulla", "Riprova"} << "Annulla" << "Riprova"
                                      << int(forms::vbRetry);
        QTest::newRow("retry/cancel, Esc") << (forms::vbRetryCancel | forms::vbCritical | forms::vbDefaultButton2)
                                           << QStringList{"Annulla", "Riprova"} << "Annulla" << "Esc"
                                           << int(forms::vbCancel);
    }
    void qtMessageBox()
    {
        if (translator_.isEmpty())
            QSKIP("Qt's Italian translation is not installed");
        QFETCH(int, style);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(QString, press);
        QFETCH(int, answer);
        QStringList seenButtons;
        QString seenDefault, seenTitle, seenText;
        // Registered before MsgBox, which blocks until the box closes. That is also why the locals
        // captured by reference are still alive when the lambda runs, and why they are filled by
        // the time MsgBox returns.
        whenShown<QMessageBox>([&](QMessageBox* box) {
            seenTitle = box->windowTitle();
            seenText = box->text();
            for (QAbstractButton* b : box->buttons())
                seenButtons << plain(b->text());
            seenDefault = box->defaultButton() ? plain(box->defaultButton()->text()) : QString();
            if (press == QLatin1String("Esc")) {
                // Esc has to find the cancel button by itself, so the lambda returns without
                // clicking anything.
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (plain(b->text()) == press)
                    b->click();
        });
        QCOMPARE(forms::MsgBox(forms::Lines({QStringLiteral("uno"), QStringLiteral("due")}), style), answer);
        // The order of the buttons depends on the platform's style, so it is taken out of the
        // comparison.
        seenButtons.sort();
        QCOMPARE(seenButtons, buttons);
        QCOMPARE(seenDefault, defaultButton);
        QCOMPARE(seenTitle, QStringLiteral("Lorvane"));
        // Lines() joins with \r\n, but the Qt box must show a plain \n.
        QCOMPARE(seenText, QStringLiteral("uno\ndue"));
    }

    void nameFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // A filter is a list of text|pattern pairs. This text already holds its pattern in
        // brackets, so the pattern must not be appended a second time.
        QTest::newRow("pattern in the text") << "File Lorvane (*.arq)|*.arq" << QStringList{"File Lorvane (*.arq)"};
        // In a Qt wildcard "*.*" needs a dot in the name, so it is rewritten as "*" to let files
        // without an extension show too.
        QTest::newRow("all files") << "Tutti i file(*.*)|*.*" << QStringList{"Tutti i file(*)"};
        // "Testi" does not mention its patterns, so they are added in brackets, with the semicolon
        // turned into the space Qt expects; the second pair already has its own and stays as it
        // is.
        QTest::newRow("two filters, several patterns")
            << "Testi|*.txt;*.doc|Immagini (*.png)|*.png" << QStringList{"Testi (*.txt *.doc)", "Immagini (*.png)"};
        QTest::newRow("none") << "" << QStringList{};
    }
    void nameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        forms::CommonDialog d;
        d.Filter = filter;
        QCOMPARE(d.NameFilters(), expected);
    }

    // Settings persist between uses and reach the seam; cancel keeps the name.
    void commonDialogThroughSeam()
    {
        ScriptedUi ui;
        // One dialog object serves every call below, because the test is about what it carries
        // over from one use to the next.
        forms::CommonDialog d;
        d.InitDir = QStringLiteral("/dati");
        d.DefaultExt = QStringLiteral("arq");
        d.Filter = QStringLiteral("File Lorvane (*.arq)|*.arq");
        d.DialogTitle = QStringLiteral("Apri un file");
        d.Flags = 21508;
        // The open dialog takes only a file that exists.
        QTemporaryDir cartella;
        const QString uno = cartella.filePath(QStringLiteral("uno.arq"));
        QFile file(uno);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ui.expectFile(uno);
        d.ShowOpen();
        QCOMPARE(d.FileName, uno);

        d.DialogTitle = QStringLiteral("Crea un nuovo file (nome senza estensione)");
        d.Flags = 17412;
        // The name has no extension, so DefaultExt completes it to "/dati/nuovo.arq". Saving does
        // not ask for an existing file, so neither the name nor the folder has to be there.
        ui.expectFile(QStringLiteral("/dati/nuovo"));
        d.ShowSave();
        QCOMPARE(d.FileName, QStringLiteral("/dati/nuovo.arq"));

        QCOMPARE(ui.fileDialogs().size(), 2);
        const auto& open = ui.fileDialogs().at(0);
        QVERIFY(!open.save);
        QCOMPARE(open.settings.DialogTitle, QStringLiteral("Apri un file"));
        QCOMPARE(open.settings.Flags, 21508);
        // The seam records the settings as they were when the dialog opened: the first shows no
        // name yet, although the user then chose one, and the second shows that choice.
        QVERIFY(open.settings.FileName.isEmpty());
        const auto& save = ui.fileDialogs().at(1);
        QVERIFY(save.save);
        QCOMPARE(save.settings.FileName, uno); // the last choice
        QCOMPARE(save.settings.InitDir, QStringLiteral("/dati"));
        QCOMPARE(save.settings.Filter, d.Filter);

        // An empty name plays the part of Cancel. With CancelError off, ShowOpen returns quietly
        // and FileName keeps "/dati/nuovo.arq".
        ui.expectFile(QString());
        d.ShowOpen();
        QCOMPARE(d.FileName, QStringLiteral("/dati/nuovo.arq"));
        d.CancelError = true;
        ui.expectFile(QString());
        try {
            d.ShowOpen();
            QFAIL("a cancelled dialog with CancelError raises");
        } catch (const platform::Error& e) {
            QCOMPARE(e.kind(), platform::Error::Kind::Cancelled);
        }
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // The Qt file dialog gets the settings: mode, filter index, extension,
    // folder, overwrite prompt; cancel with CancelError raises.
    void qtFileDialog()
    {
        QTemporaryDir dir;
        QFile existing(dir.filePath(QStringLiteral("esistente.arq")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();

        forms::CommonDialog d;
        d.InitDir = dir.path();
        d.DefaultExt = QStringLiteral("arq");
        d.Filter = QStringLiteral("File Lorvane (*.arq)|*.arq|Tutti i file(*.*)|*.*");
        // The index counts from 1, so 2 selects "Tutti i file(*.*)", which the dialog shows as
        // "Tutti i file(*)".
        d.FilterIndex = 2;
        d.DialogTitle = QStringLiteral("Crea un nuovo file (nome senza estensione)");
        d.Flags = 17412;
        // These start at the opposite of what is expected, so the checks fail if the lambda never
        // ran.
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        bool noOverwritePrompt = false;
        QString title, filter, suffix, folder;
        whenShown<QFileDialog>([&](QFileDialog* fd) {
            mode = fd->acceptMode();
            noOverwritePrompt = fd->testOption(QFileDialog::DontConfirmOverwrite);
            title = fd->windowTitle();
            filter = fd->selectedNameFilter();
            suffix = fd->defaultSuffix();
            folder = fd->directory().absolutePath();
            fd->selectFile(QStringLiteral("nuovo"));
            // QFileDialog makes accept() protected while QDialog has it public. The cast gets past
            // the access check, and since accept() is virtual the file dialog's own version still
            // runs.
            static_cast<QDialog*>(fd)->accept();
        });
        d.ShowSave();
        QCOMPARE(mode, QFileDialog::AcceptSave);
        QVERIFY(noOverwritePrompt);
        QCOMPARE(title, d.DialogTitle);
        QCOMPARE(filter, QStringLiteral("Tutti i file(*)"));
        QCOMPARE(suffix, QStringLiteral("arq"));
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        // The bare "nuovo" typed in the dialog comes back with its folder and the default
        // extension.
        QCOMPARE(d.FileName, dir.filePath(QStringLiteral("nuovo.arq")));
        QCOMPARE(d.FilterIndex, 2);

        d.Flags = 21508;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        whenShown<QFileDialog>([&](QFileDialog* fd) {
            fileMode = fd->fileMode();
            fd->selectFile(QStringLiteral("esistente.arq"));
            static_cast<QDialog*>(fd)->accept();
        });
        d.ShowOpen();
        QCOMPARE(fileMode, QFileDialog::ExistingFile);
        QCOMPARE(d.FileName, dir.filePath(QStringLiteral("esistente.arq")));

        d.CancelError = true;
        // CancelError is on by now, so the rejection must surface as platform::Error, and FileName
        // must still hold the earlier choice.
        whenShown<QFileDialog>([](QFileDialog* fd) { fd->reject(); });
        QVERIFY_THROWS_EXCEPTION(platform::Error, d.ShowOpen());
        QCOMPARE(d.FileName, dir.filePath(QStringLiteral("esistente.arq")));
    }

    // The file dialog and the folder picker list sizes and dates in Italian,
    // whatever the system's locale.
    void fileDialogsInItalian_data()
    {
        QTest::addColumn<bool>("folders");
        QTest::newRow("file dialog") << false;
        QTest::newRow("folder picker") << true;
    }
    void fileDialogsInItalian()
    {
        QFETCH(bool, folders);
        QTemporaryDir dir;
        const QDateTime modified(QDate(2026, 12, 30), QTime(10, 30));
        const QString name = folders ? QStringLiteral("Cestino") : QStringLiteral("registro.arq");
        if (folders) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 2500 bytes divided by 1024 is 2.44, which Italian formatting shows as "2,44 KiB"
            // with a decimal comma.
            f.write(QByteArray(2500, 'x'));
        }
        // Set after the file has been written and closed, or the folder made, since creating or
        // writing it would stamp it with the current time. The two fields are the access and the
        // modification time.
        const utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
        QVERIFY(::utime(QFile::encodeName(dir.filePath(name)).constData(), &times) == 0);
        QLocale shownIn;
        QString size, date;
        whenShown<QFileDialog>([&](QFileDialog* fd) {
            shownIn = fd->locale();
            fd->setDirectory(dir.path());
            // The detail view is found by the object name Qt gives it inside its own dialog; a
            // native system dialog would have no such child.
            auto* view = fd->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
            QVERIFY(view);
            QAbstractItemModel* model = view->model();
            QModelIndex row;
            // The file system model fills in the background, so the row is searched again, from a
            // fresh root index, until it turns up. QTRY_VERIFY keeps events running between
            // attempts, which the model needs in order to load.
            QTRY_VERIFY([&] {
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < model->rowCount(root); ++r)
                    if (model->index(r, 0, root).data().toString() == name)
                        row = model->index(r, 0, root);
                return row.isValid();
            }());
            // In Qt's file system model column 1 is the size and column 3 the modification date.
            size = row.siblingAtColumn(1).data().toString();
            date = row.siblingAtColumn(3).data().toString();
            fd->reject();
        });
        if (folders) {
            forms::BrowseForFolder(QStringLiteral("Selezionare dove salvare l'archivio"));
        } else {
            forms::CommonDialog d;
            d.InitDir = dir.path();
            d.ShowOpen();
        }
        QCOMPARE(shownIn.language(), QLocale::Italian);
        QCOMPARE(date, QStringLiteral("30/12/26 10:30"));
        // The model gives no size for a folder, so that row expects an empty text.
        QCOMPARE(size, folders ? QString() : QStringLiteral("2,44 KiB"));
    }

    // The folder picker starts at the desktop, whatever the working folder.
    void folderPickerStartsAtDesktop()
    {
        QTemporaryDir casa;
        QVERIFY(QDir(casa.path()).mkpath(QStringLiteral("Desktop")));
        const QByteArray home = qgetenv("HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        // Both variables are redirected. On Linux Qt looks for the desktop folder in a user-dirs
        // file under the configuration folder and falls back to Desktop in the home folder; with
        // only HOME changed, the real user's file could still decide.
        qputenv("HOME", QFile::encodeName(casa.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(casa.path()));
        QString folder;
        QString title;
        whenShown<QFileDialog>([&](QFileDialog* fd) {
            folder = fd->directory().absolutePath();
            title = fd->windowTitle();
            fd->reject();
        });
        const QString chosen = forms::BrowseForFolder(QStringLiteral("Selezionare dove salvare l'archivio"));
        // Restored before the checks, because a failing QCOMPARE leaves the function at once and
        // would hand the temporary home on to later tests.
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
        QCOMPARE(chosen, QString());
        QCOMPARE(title, QStringLiteral("Selezionare dove salvare l'archivio"));
        QCOMPARE(folder, QDir(casa.path()).filePath(QStringLiteral("Desktop")));
    }

    // Public variables are set before the load; Form_Load runs once, at Load.
    void loadRunsFormLoadOnce()
    {
        ScriptedUi ui;
        QStringList log;
        LoggingForm f(QStringLiteral("fmA"), &log);
        QVERIFY(log.isEmpty());
        QVERIFY(!f.IsLoaded());
        f.Variabile = QStringLiteral("A1");
        f.Load();
        // The second Load() must do nothing, and so must the load step of ShowModal() on a form
        // already loaded: the log below holds a single "fmA:load".
        f.Load();
        QCOMPARE(f.seenAtLoad, QStringLiteral("A1"));
        ui.expectModal(QStringLiteral("fmA"), [](Form& form) { form.Unload(); });
        f.ShowModal();
        QCOMPARE(log, QStringList({"fmA:load", "fmA:activate", "fmA:query", "fmA:unload"}));
        QVERIFY(!f.IsLoaded());
        QVERIFY(!f.isVisible());
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // A shown, B opened from A shown, B closed: A is activated again, once.
    void nestedModalActivation()
    {
        ScriptedUi ui;
        QStringList log;
        LoggingForm a(QStringLiteral("fmA"), &log), b(QStringLiteral("fmB"), &log);
        // Filled in while B is open, because the stack is empty again once both forms have closed.
        // The outermost form comes first, so A precedes B.
        QList<Form*> stackInB;
        ui.expectModal(QStringLiteral("fmA"), [&](Form& f) {
            log << QStringLiteral("A opens B");
            // Blocks until B's driver has unloaded it. A's second activation therefore reaches the
            // log before "A goes on".
            b.ShowModal();
            log << QStringLiteral("A goes on");
            f.Unload();
        });
        ui.expectModal(QStringLiteral("fmB"), [&](Form& f) {
            stackInB = Form::ModalStack();
            f.Unload();
        });
        a.ShowModal();
        QCOMPARE(log, QStringList({"fmA:load", "fmA:activate", "A opens B", "fmB:load", "fmB:activate",
                                   "fmB:query", "fmB:unload", "fmA:activate", "A goes on", "fmA:query",
                                   "fmA:unload"}));
        QCOMPARE(stackInB, QList<Form*>({&a, &b}));
        QVERIFY(Form::ModalStack().isEmpty());
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QVERIFY(ui.unused().isEmpty());
    }

    // The same under the Qt seam, with real nested exec(); B leaves by its
    // close box, A by Esc.
    void nestedModalActivationQt()
    {
        QStringList log;
        LoggingForm a(QStringLiteral("fmA"), &log), b(QStringLiteral("fmB"), &log);
        a.onActivate = [&] {
            // A is activated again when B closes; without this guard it would open B once more,
            // and so on without end.
            if (a.activations != 1)
                return;
            // Postponed to a later turn of A's event loop, so that B opens from a running A and
            // not from inside A's Form_Activate.
            QTimer::singleShot(0, &a, [&] {
                log << QStringLiteral("A opens B");
                b.ShowModal();
                log << QStringLiteral("A goes on");
                QTimer::singleShot(0, &a, [&] { a.close(); });
            });
        };
        b.onActivate = [&] { QTimer::singleShot(0, &b, [&] { b.close(); }); };
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If a nested loop never ends, hiding both forms lets the blocked calls return after 10
        // seconds, the inner one first. The extra "watchdog" entry then makes the log comparison
        // fail, so the test does not hang.
        connect(&watchdog, &QTimer::timeout, [&] {
            log << QStringLiteral("watchdog");
            b.hide();
            a.hide();
        });
        watchdog.start(10000);
        a.ShowModal();
        QCOMPARE(log, QStringList({"fmA:load", "fmA:activate", "A opens B", "fmB:load", "fmB:activate",
                                   "fmB:query", "fmB:unload", "fmA:activate", "A goes on", "fmA:query",
                                   "fmA:unload"}));
        QVERIFY(Form::ModalStack().isEmpty());
    }

    // The close box, reject() and accept() go through Form_QueryUnload/Form_Unload;
    // a refusal keeps the form open.
    void closingGoesThroughUnload_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close";
        QTest::newRow("reject") << "reject";
        QTest::newRow("accept") << "accept";
    }
    void closingGoesThroughUnload()
    {
        QFETCH(QString, how);
        ScriptedUi ui;
        QStringList log;
        LoggingForm f(QStringLiteral("fmA"), &log);
        // The three ways of closing. reject is called by name through the meta-object, and the
        // direct connection makes it finish before the call returns, which the check made right
        // after the refusal depends on.
        auto close = [&how](Form& form) {
            if (how == QLatin1String("close"))
                form.close();
            else if (how == QLatin1String("reject"))
                QMetaObject::invokeMethod(&form, "reject", Qt::DirectConnection);
            else
                form.accept();
        };
        bool openAfterRefusal = false;
        ui.expectModal([&](Form& form) {
            // The first attempt is refused and the second allowed, hence two "query" entries in
            // the log but one "unload".
            f.allowUnload = false;
            close(form);
            openAfterRefusal = form.isVisible() && form.IsLoaded();
            f.allowUnload = true;
            close(form);
        });
        f.ShowModal();
        QVERIFY(openAfterRefusal);
        QVERIFY(!f.isVisible());
        QCOMPARE(log, QStringList({"fmA:load", "fmA:activate", "fmA:query", "fmA:query", "fmA:unload"}));
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // Esc closes no form: a form answers it only where it says so.
    void escapeClosesNothing()
    {
        ScriptedUi ui;
        QStringList log;
        LoggingForm f(QStringLiteral("fmA"), &log);
        bool apertaDopoEsc = false;
        ui.expectModal([&](Form& form) {
            // A plain QDialog would treat this key as reject() and close.
            QTest::keyClick(&form, Qt::Key_Escape);
            apertaDopoEsc = form.isVisible() && form.IsLoaded();
            form.close();
        });
        f.ShowModal();
        QVERIFY(apertaDopoEsc);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // A modal form nobody drives, or one its driver leaves open, is closed
    // and recorded as a failure: a test never waits.
    void undrivenModalFormIsClosed()
    {
        ScriptedUi ui;
        QStringList log;
        LoggingForm a(QStringLiteral("fmA"), &log), b(QStringLiteral("fmB"), &log);
        // Only fmB gets a driver. fmA is shown first but must not use it up, because the names
        // differ; each form then adds one failure of its own.
        ui.expectModal(QStringLiteral("fmB"), [](Form&) {});
        a.ShowModal(); // no driver for fmA
        b.ShowModal(); // its driver leaves it open
        QCOMPARE(ui.failures().size(), 2);
        QVERIFY(!a.IsLoaded() && !a.isVisible());
        QVERIFY(!b.IsLoaded() && !b.isVisible());
        QVERIFY(log.contains("fmA:unload") && log.contains("fmB:unload"));
        QCOMPARE(ui.modalForms(), QStringList({"fmA", "fmB"}));
        ui.clear();
    }

    // A twip is 1/1440 of an inch, so at 96 dpi a pixel is 15 twips: 2235 twips are 149 pixels,
    // 1680 are 112, and 24 pixels are 360 twips. At another resolution only the first check runs.
    void twips()
    {
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        QCOMPARE(forms::TwipsPerPixelY(), 1440.0 / dpi);
        if (dpi != 96)
            QSKIP("the figures below are for 96 dpi");
        QCOMPARE(forms::TwipsToPixelsX(2235), 149);
        QCOMPARE(forms::PixelsToTwipsY(24), 360.0);
        QCOMPARE(forms::ScreenHeightTwips(),
                 15.0 * QGuiApplication::primaryScreen()->geometry().height());

        QStringList log;
        LoggingForm f(QStringLiteral("fmChiudi"), &log);
        f.setToolWindowBorder();
        f.setClientSizeTwips(2235, 1680);
        QCOMPARE(f.size(), QSize(149, 112));
        const int caption = forms::CaptionHeightPixels(true);
        QVERIFY(caption > 0);
        // Not shown: the outer size is the client area plus the caption.
        QCOMPARE(f.Width(), 2235.0);
        QCOMPARE(f.Height(), 1680.0 + 15 * caption);
        // The same checks run on the hidden and then on the shown form. The last line of the loop
        // restores the client size, so the second round starts from the same 112 pixels.
        for (bool shown : {false, true}) {
            if (shown)
                f.show(); // the offscreen frame has borders but no caption
            const QRect outer = f.frameGeometry();
            QCOMPARE(f.Width(), 15.0 * outer.width());
            QCOMPARE(f.Height(), 15.0 * (outer.height() + caption));
            // What the outer height adds to the client area, caption included, in twips. It must
            // stay the same when the height changes.
            const double border = f.Height() - 15.0 * f.height();
            // 600 twips are 40 pixels, and all of them go to the client area: 112 + 40 = 152.
            f.setHeight(f.Height() + 600);
            QCOMPARE(f.height(), 152);
            QCOMPARE(f.Height(), 15.0 * 152 + border);
            QCOMPARE(f.minimumSize(), f.maximumSize()); // a fixed border
            // The arguments are left, top, width and height. All four are multiples of 15, so they
            // survive the trip through whole pixels and can be compared exactly.
            f.Move(300, 450, 3000, 3000);
            QCOMPARE(f.Left(), 300.0);
            QCOMPARE(f.Top(), 450.0);
            QCOMPARE(f.Width(), 3000.0);
            QCOMPARE(f.Height(), 3000.0);
            f.setTop(1200);
            QCOMPARE(f.Top(), 1200.0);
            QCOMPARE(f.Left(), 300.0);
            f.CenterOnScreen();
            // Halving an odd number of pixels has to round, so a difference of one pixel, 15
            // twips, is allowed.
            QVERIFY(qAbs(f.Top() - (forms::ScreenHeightTwips() - f.Height()) / 2) <= 15);
            QVERIFY(qAbs(f.Left() - (forms::ScreenWidthTwips() - f.Width()) / 2) <= 15);
            f.setClientSizeTwips(2235, 1680);
        }
        f.hide();
    }

    // Errors leaving a handler become message boxes and the program goes on.
    void errorsBecomeMessages()
    {
        ScriptedUi ui;
        // One answer for each route tried below: a wrapped button handler, a Guarded call, and an
        // exception that escapes an event handler.
        ui.expectMessage(forms::vbOK);
        ui.expectMessage(forms::vbOK);
        ui.expectMessage(forms::vbOK);
        QPushButton button;
        QObject::connect(&button, &QPushButton::clicked, forms::Handler([] {
            throw platform::Error(platform::Error::Kind::Sql, QStringLiteral("Il comando non è riuscito."));
        }));
        button.click();
        forms::Guarded([] { throw std::runtime_error("guasto"); });

        // The last line of defence: an exception out of any event handler.
        struct Thrower : QObject {
            bool event(QEvent* e) override
            {
                // Only this event type throws; everything else sent to the object is handled as
                // usual.
                if (e->type() == QEvent::User)
                    throw platform::Error(platform::Error::Kind::FileSystem, QStringLiteral("Copia non riuscita."));
                return QObject::event(e);
            }
        } thrower;
        QEvent event(QEvent::User);
        // sendEvent goes through the application's notify(), which must catch the error, show it
        // and report the event as not handled. This works only because main() creates a
        // forms::Application.
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &event));

        const QStringList shown = ui.messages();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0), QStringLiteral("Il comando non è riuscito."));
        QVERIFY(shown.at(1).contains(QLatin1String("guasto")));
        QCOMPARE(shown.at(2), QStringLiteral("Copia non riuscita."));
        QCOMPARE(ui.shown().at(0).style, int(forms::vbOKOnly));
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    // The Qt help viewer with a missing help file says so.
    void missingHelpFile()
    {
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, QStringLiteral("/non/esiste/Lorvane.chm"));
        // previous() is the seam that was in place before the ScriptedUi, so the real viewer code
        // runs; the message it raises still lands in `ui`, where it is counted.
        ui.previous()->showHelp(QStringLiteral("/non/esiste/Lorvane.chm"), QStringLiteral("htm\\inizio.htm"));
        QCOMPARE(ui.shown().size(), 1);
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    void selectAllText()
    {
        QLineEdit box;
        box.setText(QStringLiteral("3 apr 1851"));
        // The cursor starts in the middle, so the checks cannot pass by chance. Afterwards the
        // selection must run from 0 to the end, with the cursor after the last of the 10
        // characters.
        box.setCursorPosition(4);
        forms::SelectAllText(&box);
        QCOMPARE(box.selectedText(), box.text());
        QCOMPARE(box.selectionStart(), 0);
        QCOMPARE(box.cursorPosition(), box.text().size());
    }

private:
    // A member because installTranslator() does not take ownership: it has to live as long as the
    // tests that show Italian captions.
    QTranslator translator_;
};

int main(int argc, char* argv[])
{
    // The program's own application object, so that its notify() is tested.
    forms::Application app(argc, argv);
    // Created after the application, since widgets need one, and destroyed before it, so the
    // translator goes while the application still exists.
    TestForms test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_forms.moc"
