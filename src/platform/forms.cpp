/*
 * Runs the program's dialogs and forms on Qt, with geometry in twips. Calls that wait on the user
 * pass through ui(), which gives the installed seam or else the single QtUi. ShowModal loads a
 * form, puts it on the shared modal stack, runs it through the seam, pops it and activates the
 * form below; done, reject and the close box all lead to Unload. The same stack supplies the
 * parent of new dialogs. Errors from handlers become message boxes through Guarded or
 * Application::notify. The seam, the recorder chain and the stack are shared state that belongs to
 * the GUI thread.
 */
#include "platform/forms.h"

#include "platform/help.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTreeView>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QUrl>

namespace forms {

namespace {

// The mapping is one to one, which lets QtUi::messageBox turn the clicked button back into an
// answer by trying each candidate. An unknown answer gives NoButton, which is zero.
QMessageBox::StandardButton standardButton(int answer)
{
    switch (answer) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// The file system model writes sizes and dates in the system's locale; the
// file dialogs show them in their own, Italian one, as their texts.
class ItalianFileModel : public QIdentityProxyModel {
public:
    explicit ItalianFileModel(QFileDialog* dialog) : QIdentityProxyModel(dialog), dialog_(dialog) {}

    // Replaces the display text of two columns of QFileSystemModel, 1 (size) and 3 (last
    // modified). Folders keep the model's own text in the size column, and other roles and columns
    // pass through unchanged.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && index.isValid()) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == 1 && !files->isDir(source))
                return dialog_->locale().formattedDataSize(files->size(source));
            if (index.column() == 3)
                return dialog_->locale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // Also the parent of this proxy, which is therefore deleted with it. The locale is read from
    // it at each call, so a later setLocale takes effect.
    QFileDialog* dialog_;
};

void showInItalian(QFileDialog& dialog)
{
    dialog.setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    dialog.setProxyModel(new ItalianFileModel(&dialog));
    // Its columns are sized for English headings; the Italian ones are longer.
    if (auto* vista = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int i = 0; i < vista->header()->count(); ++i)
            vista->header()->resizeSection(
                i, std::max(vista->header()->sectionSize(i), vista->header()->sectionSizeHint(i)));
}

QMessageBox::Icon messageIcon(int style)
{
    // The icon values are compared after masking, not tested as single bits, because vbExclamation
    // (48) is vbCritical (16) plus vbQuestion (32). A style of 36, vbYesNo with vbQuestion, gives
    // 36 & 0x70 = 32.
    switch (style & 0x70) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Targets with a scheme of their own (web pages, mail); anything else is a file.
QUrl shellUrl(const QString& target)
{
    // Files are tried first, so that an existing file is opened as such even if its name could be
    // parsed as a URL.
    if (QFileInfo(target).isAbsolute() || QFileInfo::exists(target))
        return QUrl::fromLocalFile(target);
    const QUrl url(target);
    // A scheme of one letter is a drive: "C:/dati" parses with the scheme "c" and has to stay a
    // file.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(target);
}

// The seam of the running program: real Qt dialogs.
class QtUi final : public Ui {
public:
    int messageBox(const QString& prompt, int style, const QString& title) override
    {
        QMessageBox box(messageIcon(style), title.isEmpty() ? QString::fromLatin1(AppTitle) : title,
                        QString(prompt).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                        QMessageBox::NoButton, Form::DialogParent());
        // Without this Qt guesses the format, and a prompt with something like a tag in it could
        // be shown as rich text.
        box.setTextFormat(Qt::PlainText);
        for (int answer : MsgBoxAnswers(style))
            box.addButton(standardButton(answer));
        box.setDefaultButton(standardButton(MsgBoxDefaultAnswer(style)));
        const QList<int> answers = MsgBoxAnswers(style);
        // Escape and the close box answer Cancel where the style has it, or the sole button
        // otherwise. For Yes/No and Abort/Retry/Ignore the choice is left to Qt.
        if (answers.contains(vbCancel))
            box.setEscapeButton(standardButton(vbCancel));
        else if (answers.size() == 1)
            box.setEscapeButton(standardButton(answers.first()));
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // With no clicked button this is zero, which equals none of the offered buttons, so the
        // loop finds nothing and the style's default answer is returned.
        const int answer = clicked ? static_cast<int>(box.standardButton(clicked)) : 0;
        for (int a : answers)
            if (standardButton(a) == answer)
                return a;
        return MsgBoxDefaultAnswer(style);
    }

    // Settings are read from d first, and d is written back after acceptance alone, so a cancelled
    // dialog leaves both FileName and FilterIndex as they were.
    bool fileDialog(CommonDialog& d, bool save) override
    {
        QFileDialog dialog(Form::DialogParent(), d.DialogTitle);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        showInItalian(dialog);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // The must-exist flag counts for opening; when saving, a new name has to be allowed
        // whatever the flags say.
        dialog.setFileMode(!save && (d.Flags & CommonDialog::cdlOFNFileMustExist)
                               ? QFileDialog::ExistingFile
                               : QFileDialog::AnyFile);
        if (!(d.Flags & CommonDialog::cdlOFNOverwritePrompt))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        const QStringList filters = d.NameFilters();
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // FilterIndex counts from 1 and is clamped to the list: with three filters, 0 selects
            // the first and 7 the third.
            dialog.selectNameFilter(filters.at(qBound(0, d.FilterIndex - 1, int(filters.size()) - 1)));
        }
        dialog.setDefaultSuffix(d.DefaultSuffix());
        if (!d.InitDir.isEmpty())
            dialog.setDirectory(d.InitDir);
        // This comes after InitDir on purpose: the folder of an absolute FileName overrides it,
        // while a bare name stays in the folder already set.
        if (!d.FileName.isEmpty()) {
            const QFileInfo name(d.FileName);
            if (name.isAbsolute())
                dialog.setDirectory(name.absolutePath());
            dialog.selectFile(name.fileName());
        }
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return false;
        d.FileName = QDir::toNativeSeparators(chosen.first());
        // Gives -1 when there are no filters or the selected one is not among them; FilterIndex
        // then keeps its value. Otherwise the position goes back to counting from 1.
        const int index = filters.indexOf(dialog.selectedNameFilter());
        if (index >= 0)
            d.FilterIndex = index + 1;
        return true;
    }

    QString browseForFolder(const QString& title) override
    {
        QFileDialog dialog(Form::DialogParent(), title);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        showInItalian(dialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        // It starts at the desktop (the home folder where there is none).
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        dialog.setDirectory(QFileInfo(desktop).isDir() ? desktop : QDir::homePath());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QDir::toNativeSeparators(dialog.selectedFiles().first());
    }

    bool shellOpen(const QString& target) override
    {
        return QDesktopServices::openUrl(shellUrl(target));
    }

    void showHelp(const QString& helpFile, const QString& topic) override
    {
        help::ShowTopic(helpFile, topic);
    }

    // The zero timer fires from the event loop that exec() starts, so activation cannot run before
    // it. The form is the timer's context, so the call is dropped if the form is destroyed first.
    int execModal(Form& form, const std::function<void()>& activated) override
    {
        // Runs in the dialog's own loop, once the window is shown.
        QTimer::singleShot(0, &form, [activated] { activated(); });
        return form.exec();
    }

    void doEvents() override { QCoreApplication::processEvents(); }
};

QtUi& qtUi()
{
    static QtUi instance;
    return instance;
}

// Null stands for the Qt seam. An installed seam is not owned and must outlive its use.
Ui* currentUi = nullptr;

// Holds borrowed pointers, bottom first. ShowModal adds and removes them, and the destructor of
// Form removes any that is left.
QList<Form*>& modalStack()
{
    static QList<Form*> stack;
    return stack;
}

// Null when the program runs without a GUI application object, as a test may; the geometry
// functions then use fallbacks.
QScreen* primaryScreen()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::primaryScreen()
               : nullptr;
}

double logicalDpiX()
{
    // 96 dpi is the fallback for a missing screen or a useless value; it also keeps TwipsPerPixelX
    // from dividing by zero.
    QScreen* s = primaryScreen();
    return s && s->logicalDotsPerInchX() > 0 ? s->logicalDotsPerInchX() : 96.0;
}

double logicalDpiY()
{
    QScreen* s = primaryScreen();
    return s && s->logicalDotsPerInchY() > 0 ? s->logicalDotsPerInchY() : 96.0;
}

} // namespace

// ---- The seam ----

Ui& ui()
{
    return currentUi ? *currentUi : qtUi();
}

// The Qt seam is returned as a real pointer, never as null, so a caller can hand the result
// straight back to restore it. Passing that pointer or null stores null again.
Ui* setUi(Ui* seam)
{
    Ui* previous = currentUi ? currentUi : &qtUi();
    currentUi = (seam == &qtUi()) ? nullptr : seam;
    return previous;
}

// ---- Message boxes ----

QList<int> MsgBoxAnswers(int style)
{
    // The low three bits choose the button set: vbYesNo + vbQuestion is 36, and 36 & 7 = 4. The
    // unused values 6 and 7 fall back to OK alone.
    switch (style & 0x7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

// Bits 8 and 9 hold the position of the default button. vbYesNo + vbDefaultButton2 is 260, which
// gives index 1 and so vbNo. A position beyond the buttons, such as vbDefaultButton3 with OK
// alone, gives the first answer.
int MsgBoxDefaultAnswer(int style)
{
    const QList<int> answers = MsgBoxAnswers(style);
    const int index = (style >> 8) & 0x3;
    return index < answers.size() ? answers.at(index) : answers.first();
}

namespace {
// The innermost living recorder, head of a chain linked through outer_.
MessageRecorder* recorder = nullptr;
}

// Recorders nest like a stack: each remembers the one before it and the destructor puts that back.
// They must die in reverse order of creation, as local variables do.
MessageRecorder::MessageRecorder() : outer_(recorder) { recorder = this; }
MessageRecorder::~MessageRecorder() { recorder = outer_; }

int MsgBox(const QString& prompt, int style, const QString& title)
{
    // Walks the whole chain, so an inner recorder hides nothing from the outer ones. The prompt is
    // kept before the box is shown, with its CR LF intact.
    for (MessageRecorder* r = recorder; r; r = r->outer_)
        r->prompts_.append(prompt);
    return ui().messageBox(prompt, style, title.isEmpty() ? QString::fromLatin1(AppTitle) : title);
}

QString Lines(const QStringList& lines)
{
    return lines.join(QLatin1String(vbCrLf));
}

void DoEvents()
{
    ui().doEvents();
}

QString BrowseForFolder(const QString& title)
{
    return ui().browseForFolder(title);
}

bool ShellOpen(const QString& target)
{
    return ui().shellOpen(target);
}

void ShowHelp(const QString& helpFile, const QString& topic)
{
    ui().showHelp(helpFile, topic);
}

// ---- Errors ----

void ShowError(const platform::Error& e)
{
    MsgBox(e.message(), vbOKOnly);
}

void ShowUnexpected(const std::exception& e)
{
    MsgBox(Lines({QStringLiteral("Si è verificato un errore imprevisto."),
                  QString::fromUtf8(e.what())}),
           vbOKOnly);
}

// Catches platform::Error first because it derives from std::exception; in the other order its
// message would be shown as an unexpected error. The caller is not told of a failure, so results
// have to be preset before the call, as Unload does with its flag.
void Guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const platform::Error& e) {
        ShowError(e);
    } catch (const std::exception& e) {
        ShowUnexpected(e);
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Exceptions must not travel through Qt's event loop. One caught here counts as an event not
    // handled, and the loop goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const platform::Error& e) {
        ShowError(e);
    } catch (const std::exception& e) {
        ShowUnexpected(e);
    }
    return false;
}

// ---- Twips ----

double TwipsPerPixelX()
{
    // There are 1440 twips to the inch: 96 dpi gives 15 twips a pixel, 144 dpi gives 10.
    return 1440.0 / logicalDpiX();
}

double TwipsPerPixelY()
{
    return 1440.0 / logicalDpiY();
}

int TwipsToPixelsX(double twips)
{
    // Rounds to whole pixels, so a trip there and back can change the value: at 96 dpi 100 twips
    // become 7 pixels, which read back as 105 twips.
    return qRound(twips / TwipsPerPixelX());
}

int TwipsToPixelsY(double twips)
{
    return qRound(twips / TwipsPerPixelY());
}

double PixelsToTwipsX(int pixels)
{
    return pixels * TwipsPerPixelX();
}

double PixelsToTwipsY(int pixels)
{
    return pixels * TwipsPerPixelY();
}

double ScreenWidthTwips()
{
    QScreen* s = primaryScreen();
    return s ? PixelsToTwipsX(s->geometry().width()) : 0.0;
}

double ScreenHeightTwips()
{
    QScreen* s = primaryScreen();
    return s ? PixelsToTwipsY(s->geometry().height()) : 0.0;
}

int CaptionHeightPixels(bool toolWindow)
{
    // The style exists only with a QApplication; without one the caption counts as zero.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    QStyleOptionTitleBar option;
    option.titleBarFlags = toolWindow ? Qt::Tool : Qt::Window;
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, nullptr);
}

// ---- The common dialog ----

QStringList CommonDialog::NameFilters() const
{
    QStringList result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // Takes the parts in pairs and drops a last text without a pattern: "Testi|*.txt|Tutti" gives
    // one filter. An empty Filter splits into a single part and gives none.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts.at(i);
        const QString pattern = parts.at(i + 1).trimmed();
        // Qt separates patterns by spaces, and "*.*" would miss names without a dot.
        QStringList patterns;
        // "*.txt;*.*" becomes "*.txt" and "*", joined below as "*.txt *".
        for (const QString& p : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        const QString qtPattern = patterns.join(QLatin1Char(' '));
        // A text that already ends with its pattern in brackets has that ending replaced, so it
        // isn't shown twice: "Testi (*.txt;*.csv)" and plain "Testi", both with "*.txt;*.csv",
        // each give "Testi (*.txt *.csv)".
        const QString shown = QLatin1Char('(') + pattern + QLatin1Char(')');
        if (text.endsWith(shown))
            result << text.left(text.size() - shown.size()) + QLatin1Char('(') + qtPattern + QLatin1Char(')');
        else
            result << text.trimmed() + QLatin1String(" (") + qtPattern + QLatin1Char(')');
    }
    return result;
}

QString CommonDialog::DefaultSuffix() const
{
    // ".txt" and "txt" both give "txt". An extension with a wildcard, such as "*", can't be
    // appended to a name and gives the empty string.
    QString ext = DefaultExt.trimmed();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext.contains(QLatin1Char('*')) ? QString() : ext;
}

namespace {
void showCommonDialog(CommonDialog& d, bool save)
{
    // The dialog runs first in either case. Without CancelError a cancel is silent, and the caller
    // sees it merely as an unchanged FileName.
    if (!ui().fileDialog(d, save) && d.CancelError)
        throw platform::Error(platform::Error::Kind::Cancelled,
                              QStringLiteral("L'operazione è stata annullata."));
}
} // namespace

void CommonDialog::ShowOpen()
{
    showCommonDialog(*this, false);
}

void CommonDialog::ShowSave()
{
    showCommonDialog(*this, true);
}

// ---- Forms ----

Form::Form(QWidget* parent) : QDialog(parent) {}

Form::~Form()
{
    // Keeps the stack free of dangling pointers when a form is destroyed while still on it.
    modalStack().removeAll(this);
}

const QList<Form*>& Form::ModalStack()
{
    return modalStack();
}

QWidget* Form::DialogParent()
{
    // ShowModal puts a form on the stack shortly before its window appears. Until it is visible it
    // can't serve as a parent, so Qt's active modal window is asked next, then the active window,
    // which may be null.
    if (!modalStack().isEmpty() && modalStack().last()->isVisible())
        return modalStack().last();
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

void Form::Load()
{
    if (loaded_)
        return;
    // Set before Form_Load runs, so that a nested Load does nothing and a Form_Load that calls
    // Unload finds the form loaded and can clear the flag.
    loaded_ = true;
    Form_Load();
}

int Form::ShowModal()
{
    Load();
    if (!loaded_) // unloaded by its own load
        return QDialog::Rejected;
    modalStack().append(this);
    int result;
    {
        // The guard pops the form even if execModal throws. Its block ends before the form below
        // is looked up; otherwise last() would still be this form.
        const auto pop = qScopeGuard([this] { modalStack().removeOne(this); });
        result = ui().execModal(*this, [this] { Guarded([this] { Activate(); }); });
    }
    // The form below gets the focus back.
    if (!modalStack().isEmpty()) {
        Form* top = modalStack().last();
        // The form below may have been unloaded while this one was open; it then gets no
        // activation.
        if (top->IsLoaded())
            Guarded([top] { top->Activate(); });
    }
    return result;
}

void Form::Activate()
{
    Form_Activate();
}

// Asks Form_QueryUnload, runs Form_Unload, then hides the window and ends its modal loop. A form
// that isn't loaded skips both handlers and is just hidden. The unloading_ flag makes nested calls
// from the handlers or from Qt return at once, and the guard clears it on each way out, refusal
// included.
void Form::Unload()
{
    if (unloading_)
        return;
    unloading_ = true;
    const auto reset = qScopeGuard([this] { unloading_ = false; });
    if (loaded_) {
        // Starts as true, so a query that fails with an error shows it and doesn't keep the form
        // open.
        bool allowed = true;
        Guarded([this, &allowed] { allowed = Form_QueryUnload(); });
        if (!allowed)
            return;
        Guarded([this] { Form_Unload(); });
        // From here on a new Load runs Form_Load again.
        loaded_ = false;
    }
    // Calls the base class directly, because the override would come back here. result() is what
    // Form::done stored before calling Unload.
    QDialog::done(result());
}

void Form::done(int r)
{
    // Reached when a handler run by Unload calls accept() or reject(): the closing is already
    // under way, so the base class finishes it. In the normal case accept() arrives as done(1),
    // the 1 is stored, and Unload passes it on through result().
    if (unloading_) {
        QDialog::done(r);
        return;
    }
    setResult(r);
    Unload();
}

void Form::reject()
{
    done(QDialog::Rejected);
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer Escape with reject(). Accepting the event here stops that and keeps it
    // from reaching a parent.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    // A close that comes during Unload has to be accepted: a nested Unload returns at once, so
    // ignoring the event would stop the window from closing.
    if (unloading_) {
        event->accept();
        return;
    }
    // Unload hides the window itself when the form lets it close.
    event->ignore();
    Unload();
}

// What the frame adds to the client area. An outer 816 x 639 around an inner 800 x 600 gives 16 x
// 39; with 31 pixels above and 8 at the left the caption is already in it. Before showing, both
// edges are zero, so the style's caption height is added.
QSize Form::frameExtraPixels() const
{
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    QSize extra(outer.width() - inner.width(), outer.height() - inner.height());
    // Not shown yet, or no window manager: the frame has no caption strip
    // (its top edge is no thicker than its sides), so count one.
    if (inner.top() - outer.top() <= inner.left() - outer.left())
        extra.rheight() += CaptionHeightPixels(windowType() == Qt::Tool);
    return extra;
}

void Form::setOuterSizePixels(int width, int height)
{
    const QSize extra = frameExtraPixels();
    const QSize client(qMax(0, width - extra.width()), qMax(0, height - extra.height()));
    // A fixed size pins the minimum and maximum, so resize() would have no effect; the limits
    // themselves have to move.
    if (fixedSize_)
        setFixedSize(client);
    else
        resize(client);
}

double Form::Left() const
{
    return PixelsToTwipsX(frameGeometry().x());
}

double Form::Top() const
{
    return PixelsToTwipsY(frameGeometry().y());
}

// Built from the client width and the same frame allowance that setOuterSizePixels subtracts, so
// reading and writing agree even before the form is shown.
double Form::Width() const
{
    return PixelsToTwipsX(geometry().width() + frameExtraPixels().width());
}

double Form::Height() const
{
    return PixelsToTwipsY(geometry().height() + frameExtraPixels().height());
}

void Form::setLeft(double twips)
{
    // move() positions the frame, so the other coordinate comes from frameGeometry(). Using
    // geometry() would push the form down by its caption at each call.
    move(TwipsToPixelsX(twips), frameGeometry().y());
}

void Form::setTop(double twips)
{
    move(frameGeometry().x(), TwipsToPixelsY(twips));
}

void Form::setWidth(double twips)
{
    // Passes the current outer height along; the allowance added here is subtracted again, which
    // leaves the client height unchanged.
    setOuterSizePixels(TwipsToPixelsX(twips), geometry().height() + frameExtraPixels().height());
}

void Form::setHeight(double twips)
{
    setOuterSizePixels(geometry().width() + frameExtraPixels().width(), TwipsToPixelsY(twips));
}

void Form::Move(double left, double top, double width, double height)
{
    move(TwipsToPixelsX(left), TwipsToPixelsY(top));
    setOuterSizePixels(TwipsToPixelsX(width), TwipsToPixelsY(height));
}

void Form::setClientSizeTwips(double width, double height)
{
    // These sizes are for the client area, so no frame is subtracted.
    const QSize client(TwipsToPixelsX(width), TwipsToPixelsY(height));
    if (fixedSize_)
        setFixedSize(client);
    else
        resize(client);
}

void Form::CenterOnScreen()
{
    QScreen* s = primaryScreen();
    if (!s)
        return;
    const QRect screen = s->geometry();
    const QSize extra = frameExtraPixels();
    const int width = geometry().width() + extra.width();
    const int height = geometry().height() + extra.height();
    // Centres the outer size, frame included, on the full screen: 316 pixels on a screen 1920 wide
    // start at (1920 - 316) / 2 = 802, plus the screen's own origin.
    move(screen.x() + (screen.width() - width) / 2, screen.y() + (screen.height() - height) / 2);
}

void Form::setToolWindowBorder()
{
    // Changing the window flags hides a visible window, so its state is noted first and show()
    // brings it back.
    const bool visible = isVisible();
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // From now on the size setters go through setFixedSize, while the user can't resize the
    // window.
    fixedSize_ = true;
    setFixedSize(size());
    if (visible)
        show();
}

// ---- Text boxes ----

void SelectAllText(QLineEdit* box)
{
    if (!box)
        return;
    // Drops any earlier selection and goes to the start; end(true) then extends the selection to
    // the end, where the cursor stays.
    box->home(false);
    box->end(true);
}

} // namespace forms
