/*
 * Runs work on the calling thread and shows a waiting window once it lasts longer than the delay.
 * RunWithProgress publishes its state through "running" and installs tick as the engine's progress
 * handler; tick opens the dialog, keeps the events flowing and asks the engine to stop after a
 * cancel. Work that never makes the engine call the handler shows no window.
 */
#include "platform/progress.h"

#include "platform/ado.h"
#include "platform/forms.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace forms {

namespace {

int delay = 400;
// The events are handled at most this often while the engine works.
constexpr int PumpInterval = 40;

// Merely records the wish to cancel; tick reads it, and RunWithProgress closes the window.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(const QString& text, bool cancellable, QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
          cancellable_(cancellable)
    {
        setWindowTitle(QString::fromLatin1(AppTitle));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(text, this);
        layout->addWidget(label);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 0); // how long it takes is not known: a moving bar
        bar_->setTextVisible(false);
        bar_->setMinimumWidth(320);
        layout->addWidget(bar_);
        elapsed_ = new QLabel(this);
        layout->addWidget(elapsed_);
        if (cancellable) {
            auto* buttons = new QHBoxLayout;
            buttons->addStretch();
            auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
            cancel->setObjectName(QStringLiteral("Annulla"));
            connect(cancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
            buttons->addWidget(cancel);
            layout->addLayout(buttons);
        }
        setElapsed(0);
    }

    void setElapsed(qint64 ms)
    {
        elapsed_->setText(QStringLiteral("Tempo trascorso: %1 s").arg(ms / 1000));
    }
    bool cancelled() const { return cancelled_; }

    // Escape stops the work only where "Annulla" would.
    void reject() override
    {
        // The base class is not called, so Escape leaves the dialog open until the work has ended.
        if (cancellable_)
            cancelled_ = true;
    }

private:
    bool cancellable_;
    bool cancelled_ = false;
    QProgressBar* bar_ = nullptr;
    QLabel* elapsed_ = nullptr;
};

struct Running {
    QString text;
    bool cancellable = false;
    QElapsedTimer clock;
    // Lets the first tick through even at 0 ms, since 0 - (-40) is not below 40.
    qint64 pumped = -PumpInterval;
    QPointer<ProgressDialog> dialog;
    bool interrupted = false; // the engine was told to stop
};

Running* running = nullptr;

QWidget* owner()
{
    if (QWidget* w = QApplication::activeWindow())
        return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog*>(w))
            return w;
    return nullptr;
}

// Called by the engine while it works; true stops the statement.
bool tick()
{
    Running& r = *running;
    if (r.interrupted)
        return false; // what follows the stop (a rollback) runs to its end
    const qint64 now = r.clock.elapsed();
    if (now - r.pumped < PumpInterval)
        return false;
    r.pumped = now;
    if (!r.dialog) {
        // Short work shows nothing, and without a QApplication no widget can be created.
        if (now < delay || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return false;
        r.dialog = new ProgressDialog(r.text, r.cancellable, owner());
        r.dialog->show();
    }
    r.dialog->setElapsed(now);
    QCoreApplication::processEvents(QEventLoop::AllEvents, PumpInterval / 2);
    // The dialog is tested again because handling events may have destroyed it, which clears the
    // QPointer.
    if (r.dialog && r.dialog->cancelled()) {
        r.interrupted = true;
        return true;
    }
    return false;
}

} // namespace

bool RunWithProgress(const QString& text, bool cancellable, const std::function<void()>& work)
{
    // Nested work runs under the outer call's dialog and handler; its exceptions pass through to
    // the outer call.
    if (running) {
        work();
        return true;
    }
    Running r;
    r.text = text;
    r.cancellable = cancellable;
    r.clock.start();
    running = &r;
    ado::SetProgressHandler(tick);
    auto finish = [&r] {
        // The handler goes before "running" is cleared, because tick dereferences it unchecked.
        ado::SetProgressHandler({});
        running = nullptr;
        if (r.dialog) {
            r.dialog->hide();
            delete r.dialog.data();
            // The windows show again what the work may have changed.
            for (QWidget* w : QApplication::topLevelWidgets())
                w->update();
        }
    };
    try {
        work();
    } catch (...) {
        const bool stopped = r.interrupted;
        finish();
        // After a cancel, any exception from the work is taken as the result of the stop and
        // becomes false; otherwise it goes on to the caller.
        if (stopped)
            return false;
        throw;
    }
    finish();
    return true;
}

bool ProgressRunning() { return running != nullptr; }

QDialog* ProgressWindow() { return running ? running->dialog.data() : nullptr; }

// Negative values count as 0, which opens the dialog at the first tick.
void setProgressDelay(int milliseconds) { delay = std::max(0, milliseconds); }

} // namespace forms
