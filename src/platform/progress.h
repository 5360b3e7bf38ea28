#pragma once
// Long work of the data engine with a progress dialog: after a short delay
// a modal dialog with a moving bar and the time elapsed shows over the
// program; the engine's progress handler keeps the windows repainting while
// the work runs, and the dialog keeps every other command from starting.
//
//   if (!forms::RunWithProgress(QStringLiteral("Eliminazione in corso..."), true, [&] { ... }))
//       return; // stopped by "Annulla": the work's transaction was rolled back
#include <QString>
#include <functional>

class QDialog;

namespace forms {

// Runs `work`. With `cancellable` the dialog has an "Annulla" button; give
// it only to work that leaves every file as it was when its statement is
// interrupted (a transaction, a copy into a temporary file). Returns false
// when the user stopped the work: the error of the interrupted statement is
// not raised. Any other error of the work is raised as it is. Work started
// while other work runs just runs.
bool RunWithProgress(const QString& text, bool cancellable, const std::function<void()>& work);

// Work runs with the progress dialog: nothing may use the engine from an
// event handled meanwhile (the grid shows only the rows it holds).
bool ProgressRunning();

// The dialog shown now, or none (for tests).
QDialog* ProgressWindow();

// How long work runs before the dialog shows, in milliseconds (400; tests
// set 0).
void setProgressDelay(int milliseconds);

} // namespace forms
