/*
 * Plays the user for a test: while the object lives it is the installed forms Ui, and the calls
 * that would open a dialog are answered from queues the test filled beforehand. The expect
 * functions append steps, the Ui functions take them from the front (modal drivers are matched by
 * form name) and record what they were asked. A call that does not fit the script never stops the
 * test on the spot: it adds a line to failures_, gets a harmless answer, and the destructor turns
 * failures and leftover steps into one test failure.
 */
#include "support/ScriptedUi.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

ScriptedUi::ScriptedUi()
{
    // The Ui in place before is kept, so scripts can nest as long as they are destroyed in reverse
    // order.
    previous_ = forms::setUi(this);
}

ScriptedUi::~ScriptedUi()
{
    // Comes before the early return below, since a failed test must also not leave a destroyed
    // object installed.
    forms::setUi(previous_);
    // A step of the script left unused, or a failure nobody looked at, fails
    // the test: a driver that never ran asserted nothing. A test that failed
    // already has stopped halfway and left steps unused on purpose.
    if (!QTest::currentTestFunction() || QTest::currentTestFailed())
        return;
    QStringList errori = failures_;
    for (const QString& u : unused())
        errori << QStringLiteral("never used: %1").arg(u);
    if (!errori.isEmpty())
        QTest::qFail(qPrintable(errori.join(QLatin1Char('\n'))), __FILE__, __LINE__);
}

void ScriptedUi::expectMessage(int answer, const QString& containing)
{
    answers_.append({answer, containing});
}

void ScriptedUi::expectFile(const QString& path)
{
    files_.append(path);
}

void ScriptedUi::expectFolder(const QString& folder)
{
    folders_.append(folder);
}

void ScriptedUi::expectShellResult(bool result)
{
    shellResults_.append(result);
}

void ScriptedUi::expectModal(const Driver& driver)
{
    drivers_.append({QString(), driver});
}

void ScriptedUi::expectModal(const QString& formName, const Driver& driver)
{
    drivers_.append({formName, driver});
}

QStringList ScriptedUi::messages() const
{
    QStringList texts;
    for (const Message& m : shown_)
        texts << m.text;
    return texts;
}

// Forgets the messages returned, so a later call sees just the ones shown since; answers still
// queued stay.
QStringList ScriptedUi::takeMessages()
{
    const QStringList texts = messages();
    shown_.clear();
    return texts;
}

// Steps leave their queue when used, so whatever is still queued was never reached.
QStringList ScriptedUi::unused() const
{
    QStringList left;
    for (const Answer& a : answers_)
        left << QStringLiteral("message answer %1").arg(a.answer);
    for (const QString& f : files_)
        left << QStringLiteral("file dialog answer \"%1\"").arg(f);
    for (const QString& f : folders_)
        left << QStringLiteral("folder answer \"%1\"").arg(f);
    for (bool r : shellResults_)
        left << QStringLiteral("shell result %1").arg(r);
    for (const ModalDriver& d : drivers_)
        left << QStringLiteral("modal driver %1").arg(d.formName.isEmpty() ? QStringLiteral("(any)") : d.formName);
    return left;
}

// Drops pending steps and recorded failures too, so the destructor judges only what happens
// afterwards; the installed Ui stays.
void ScriptedUi::clear()
{
    answers_.clear();
    files_.clear();
    folders_.clear();
    shellResults_.clear();
    drivers_.clear();
    shown_.clear();
    fileDialogs_.clear();
    folderTitles_.clear();
    shellTargets_.clear();
    helpCalls_.clear();
    modalForms_.clear();
    failures_.clear();
    doEvents_ = 0;
}

int ScriptedUi::messageBox(const QString& prompt, int style, const QString& title)
{
    // Starts with the style's default answer, which stands when nothing is queued or the queued
    // answer has no button in this style.
    Message m{prompt, style, title.isEmpty() ? QString::fromLatin1(forms::AppTitle) : title,
              forms::MsgBoxDefaultAnswer(style)};
    if (answers_.isEmpty()) {
        failures_ << QStringLiteral("unexpected message box: \"%1\"").arg(prompt);
    } else {
        const Answer a = answers_.takeFirst();
        if (!forms::MsgBoxAnswers(style).contains(a.answer))
            failures_ << QStringLiteral("message box \"%1\" (style %2) has no button for answer %3")
                             .arg(prompt).arg(style).arg(a.answer);
        else
            m.answer = a.answer;
        // A wrong text is reported, but the scripted answer is still given.
        if (!a.containing.isEmpty() && !prompt.contains(a.containing))
            failures_ << QStringLiteral("message box \"%1\" does not say \"%2\"").arg(prompt, a.containing);
    }
    shown_.append(m);
    return m.answer;
}

bool ScriptedUi::fileDialog(forms::CommonDialog& dialog, bool save)
{
    fileDialogs_.append({save, dialog});
    if (files_.isEmpty()) {
        failures_ << QStringLiteral("unexpected file dialog \"%1\"").arg(dialog.DialogTitle);
        return false;
    }
    QString path = files_.takeFirst();
    // An empty path scripts a cancel: no failure, and FileName stays as it was.
    if (path.isEmpty())
        return false;
    // The answer is the name as typed: the dialog adds the default extension.
    const QString suffix = dialog.DefaultSuffix();
    // With suffix "txt", "/tmp/x" becomes "/tmp/x.txt" while "/tmp/x.csv" is kept.
    if (!suffix.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    // As the real one, an open dialog that must find the file refuses a
    // missing one: the user can only cancel it.
    if (!save && (dialog.Flags & forms::CommonDialog::cdlOFNFileMustExist) && !QFileInfo::exists(path)
        && !QFileInfo(path).isSymLink()) {
        // A link whose target is gone does not end here: exists() follows links and says no, but
        // isSymLink() lets it through.
        failures_ << QStringLiteral("the open dialog \"%1\" shows only existing files, not \"%2\"")
                         .arg(dialog.DialogTitle, path);
        return false;
    }
    dialog.FileName = path;
    return true;
}

QString ScriptedUi::browseForFolder(const QString& title)
{
    folderTitles_.append(title);
    if (folders_.isEmpty()) {
        failures_ << QStringLiteral("unexpected folder picker \"%1\"").arg(title);
        return QString();
    }
    return folders_.takeFirst();
}

// Unlike the dialogs, an unscripted call is no failure and reports success.
bool ScriptedUi::shellOpen(const QString& target)
{
    shellTargets_.append(target);
    return shellResults_.isEmpty() ? true : shellResults_.takeFirst();
}

void ScriptedUi::showHelp(const QString& helpFile, const QString& topic)
{
    helpCalls_.append({helpFile, topic});
}

int ScriptedUi::execModal(forms::Form& form, const std::function<void()>& activated)
{
    const QString name = form.FormName();
    modalForms_.append(name);
    form.show();
    // Runs after show() and before the driver, so the driver meets a form already activated.
    activated();

    int index = -1;
    // The first driver naming this form or naming none wins: with "fmA" and then an unnamed one
    // queued, opening "fmB" takes the second and leaves "fmA" waiting.
    for (int i = 0; i < drivers_.size(); ++i) {
        if (drivers_.at(i).formName.isEmpty() || drivers_.at(i).formName == name) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        failures_ << QStringLiteral("unexpected modal form %1").arg(name);
    } else {
        // Taken off the queue before it runs, because a driver may open another modal form and
        // re-enter this function, which must not find the same driver again.
        const Driver driver = drivers_.takeAt(index).driver;
        try {
            driver(form);
        } catch (const std::exception& e) {
            // The exception ends here, so the code that opened the form goes on as after a normal
            // close.
            failures_ << QStringLiteral("the driver of %1 raised: %2").arg(name, QString::fromUtf8(e.what()));
        }
        if (form.IsLoaded() || form.isVisible())
            failures_ << QStringLiteral("the driver of %1 left it open").arg(name);
    }
    // Reached also without a driver or after one that raised; the form must be gone before
    // returning, as from a real modal call.
    if (form.IsLoaded() || form.isVisible()) {
        form.Unload();
        if (form.isVisible()) // the form refused to unload
            form.hide();
    }
    return form.result();
}

void ScriptedUi::doEvents()
{
    ++doEvents_;
    QCoreApplication::processEvents();
}
