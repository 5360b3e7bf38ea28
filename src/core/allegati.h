#pragma once
// Attachments: texts edited in the long-text dialog and files streamed into
// and out of the data file.
#include "platform/ado.h"

#include <QString>
#include <QVariant>

namespace modLorvane {

// The name an attached file is written under in the folder "File": the last
// component of its stored name, or the attachment's code when the name is
// empty, Null or reduces to nothing ("." or "..").
QString NomeAllegato(const QVariant& nome, const QString& codice);

// The folder "File" of the program folder, into which attached files are
// written before they are opened.
QString CartellaAllegati();

// Writes the attached file with that code into the folder "File" (asking
// first when a file of its name is there) and opens it with its program.
// The file is written through a temporary file that replaces it only when
// complete. Returns false when no attachment has that code.
bool ApriAllegato(const QString& codice);

// Attaches the file at `percorso` to the record `proprietario` as a new
// attachment of kind `tipo`, streamed into the data file in one unit. A file
// larger than the data file can hold is refused with a message before
// anything is written. Returns the new code, or empty when refused.
QString AllegaFile(const QString& percorso, const QString& proprietario, int tipo);

// The message that refuses a file too large for the data file.
QString MessaggioFileTroppoGrande(const QString& percorso, qint64 dimensione, qint64 massimo);

// The largest file that can be attached on the current connection.
qint64 DimensioneMassimaAllegato();

// A new text in the long-text dialog, captioned `caption`; when its body is
// not blank it becomes an attachment of kind `tipo` (tipi::CategoriaTesto) of
// `proprietario`. The text exchange is empty before and after. Returns the
// new code, or empty when nothing was stored.
QString NuovoTesto(const QString& proprietario, int tipo, const QString& caption);

// Shows the text attachment on which `riga` stands in the long-text dialog
// with the lock mode given and writes back what the dialog changed. A body
// left blank is refused with "Impossibile salvare un testo vuoto" and
// nothing is written; the function then returns false. The text exchange is
// empty afterwards in every case.
bool ModificaTesto(ado::Recordset& riga, const QString& caption, short tipoLock);

} // namespace modLorvane
