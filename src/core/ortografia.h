#pragma once
// The spell check of a text box, and the registry look-up that finds the
// program registered for a kind of file.
#include "platform/registry.h"

#include <QString>

class QPlainTextEdit;

namespace modLorvane {

// Checks the spelling of the box's whole text in the word processor and puts
// the corrected text back into the box.
void ControlloOrtografico(QPlainTextEdit& box);

// The program registered to open files with the extension (".doc"), or
// empty when none is.
QString ProgrammaAssociato(const QString& estensione);

// Opens the subkey under the root for reading and returns the result code of
// that opening (0 when it opened); valore receives the subkey's default
// value, or is empty when the key cannot be opened or the value not read.
int LeggiValoreRegistro(registry::HKEY radice, const QString& sottochiave, QString& valore);

// The text up to, not including, its first NUL character.
QString TroncaAlNul(const QString& testo);

} // namespace modLorvane
