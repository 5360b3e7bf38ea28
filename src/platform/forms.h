#pragma once
// The forms run time on Qt Widgets: message boxes, the common file dialog,
// forms with an explicit load, modal showing with activation, geometry in
// twips, and the seam through which every dialog, shell call and modal form
// goes, so that tests can answer them.
#include "platform/error.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <functional>
#include <type_traits>

class QWidget;

namespace forms {

// Message box styles and answers.
enum MsgBoxStyle {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3,
    vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512
};
enum MsgBoxResult { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// The application title that message boxes carry when the caller gives none.
inline constexpr const char* AppTitle = "Lorvane";

// Line separator of several-line messages.
inline constexpr const char* vbCrLf = "\r\n";

class Form;
class CommonDialog;

// Everything that waits on the user or leaves the program goes through here.
class Ui {
public:
    virtual ~Ui() = default;
    // Shows a message box; returns the answer (MsgBoxResult).
    virtual int messageBox(const QString& prompt, int style, const QString& title) = 0;
    // Shows the open (save = false) or save dialog with the dialog's settings;
    // on acceptance writes the chosen path into the dialog's FileName and
    // returns true; on cancel returns false and leaves FileName as it was.
    virtual bool fileDialog(CommonDialog& dialog, bool save) = 0;
    // The folder picker; "" when cancelled.
    virtual QString browseForFolder(const QString& title) = 0;
    // Opens a file with its program, a web page or a mailto link; false on failure.
    virtual bool shellOpen(const QString& target) = 0;
    // Shows a topic of a help file.
    virtual void showHelp(const QString& helpFile, const QString& topic) = 0;
    // Runs a form modally until it is hidden; calls activated() once the form
    // is shown. Returns the dialog's result.
    virtual int execModal(Form& form, const std::function<void()>& activated) = 0;
    // Lets pending window messages be handled once.
    virtual void doEvents() = 0;
};

// The seam in use; the Qt one unless a test installed another.
Ui& ui();
// Installs a seam (nullptr restores the Qt one); returns the previous one.
Ui* setUi(Ui* seam);

// The answers a style's buttons give, in button order, and the answer of
// its default button (what Enter gives).
QList<int> MsgBoxAnswers(int style);
int MsgBoxDefaultAnswer(int style);

// The platform's message box: no title of its own means "Lorvane".
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {});
// Joins lines with CR LF.
QString Lines(const QStringList& lines);
// While one lives, the prompts of the message boxes shown are kept in it.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    const QStringList& prompts() const { return prompts_; }

private:
    friend int MsgBox(const QString&, int, const QString&);
    QStringList prompts_;
    MessageRecorder* outer_;
};
void DoEvents();
// The folder picker, the shell and the help viewer through the seam.
QString BrowseForFolder(const QString& title);
bool ShellOpen(const QString& target);
void ShowHelp(const QString& helpFile, const QString& topic);

// Shows an error of the engine or the file system; the one place that turns
// a platform::Error into a message.
void ShowError(const platform::Error& e);
// Shows an unexpected exception without ending the program.
void ShowUnexpected(const std::exception& e);

// Wraps an event handler so that no error leaves it: use for every
// connection of a control's signal. The handler may take fewer arguments
// than the signal gives (Qt drops the trailing ones).
template <typename F>
auto Handler(F&& f) {
    using Fn = std::decay_t<F>;
    return [f = std::forward<F>(f)]<typename... A>(A&&... args)
        requires std::is_invocable_v<const Fn&, A...>
    {
        try {
            f(std::forward<A>(args)...);
        } catch (const platform::Error& e) {
            ShowError(e);
        } catch (const std::exception& e) {
            ShowUnexpected(e);
        }
    };
}
// Runs one handler body under the same rule.
void Guarded(const std::function<void()>& body);

// The application object: an error that escapes an event handler is shown
// and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Twips and pixels: 15 twips a pixel at 96 dpi, scaled by the logical dpi.
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
double PixelsToTwipsX(int pixels);
double PixelsToTwipsY(int pixels);
double TwipsPerPixelX();
double TwipsPerPixelY();
// The primary screen's size in twips.
double ScreenWidthTwips();
double ScreenHeightTwips();
// Caption heights in pixels from the style: a normal window and a tool window.
int CaptionHeightPixels(bool toolWindow);

// The frame's common file dialog: its settings persist between uses.
class CommonDialog {
public:
    enum Flags {
        cdlOFNReadOnly = 0x1, cdlOFNOverwritePrompt = 0x2, cdlOFNHideReadOnly = 0x4,
        cdlOFNNoChangeDir = 0x8, cdlOFNPathMustExist = 0x800,
        cdlOFNFileMustExist = 0x1000, cdlOFNShareAware = 0x4000,
        cdlOFNExtensionDifferent = 0x400
    };
    QString FileName;
    QString DialogTitle;
    QString Filter;      // "text|pattern|text|pattern"
    int FilterIndex = 1; // 1-based
    QString DefaultExt;
    QString InitDir;
    int Flags = 0;
    bool CancelError = false;

    // Show the dialog through the seam. On cancel with CancelError set they
    // raise Error(Cancelled).
    void ShowOpen();
    void ShowSave();

    // The filter as the Qt dialog's name filters ("text (pattern)").
    QStringList NameFilters() const;
    // The suffix appended to a name typed without one; "" for none ("*").
    QString DefaultSuffix() const;
};

// A form: its public variables are set by the opener, then Load() runs its
// Form_Load once; nothing of the form's own logic runs in its constructor.
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // The form's name as the program knows it ("fmChiudi", ...).
    virtual QString FormName() const = 0;

    // Loads the form: runs Form_Load the first time only.
    void Load();
    bool IsLoaded() const { return loaded_; }

    // Shows the form modally through the seam (loading it first); its
    // Form_Activate runs when it is shown and again each time a modal form
    // opened above it closes.
    int ShowModal();
    // Unloads the form: Form_Unload runs, the form is hidden and its modal
    // showing ends.
    void Unload();

    QString Caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }

    // Geometry in twips of the outer window (caption included).
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void setLeft(double twips);
    void setTop(double twips);
    void setWidth(double twips);
    void setHeight(double twips);
    void Move(double left, double top, double width, double height);
    // The client area in twips.
    void setClientSizeTwips(double width, double height);
    // Centres the form on the screen.
    void CenterOnScreen();
    // A tool window with a small caption and only a close box.
    void setToolWindowBorder();

    // The modal forms being shown, bottom first.
    static const QList<Form*>& ModalStack();
    // The window dialogs should be modal over: the top modal form, else the
    // active window (may be null).
    static QWidget* DialogParent();

    // Runs the activation handler (the layer calls it; tests may too).
    void Activate();

protected:
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    // Return false to refuse closing by the close box or by Unload.
    virtual bool Form_QueryUnload() { return true; }
    virtual void Form_Unload() {}
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // the close box and reject() go through Unload
    // Esc closes nothing: a form answers it only where it says so.
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override; // so does accept()

private:
    void setOuterSizePixels(int width, int height);
    QSize frameExtraPixels() const;

    bool loaded_ = false;
    bool unloading_ = false;
    bool fixedSize_ = false;
};

// Selects the whole text of a box (the keystrokes the program sends).
void SelectAllText(QLineEdit* box);

} // namespace forms
