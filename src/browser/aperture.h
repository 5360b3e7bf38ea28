#pragma once
// The commands "Apri" and "Nuovo" of a browser window, which open the editors
// by the opening protocol, and ApriOggetto, which opens one attachment row.
#include <QString>
#include <QVariant>

namespace aperture {

// The variables of a browser window that the commands read.
struct Finestra {
    QString TipoTabella = {};
    QString Percorso = {};
    QString ArchivioLocale = {};
    QString RegistroLocale = {};
    QString VoceLocale = {};
    QString VoceLocaleTabella = {};
    QString ConOperatore = {};
};

// "Apri" on the current row, whose Codice is `codice` and whose Tipo is
// `tipo` (read for "Eventi" and "Binari"). Returns true when the window must
// refresh afterwards (an attachment was opened).
bool Apri(const Finestra& finestra, const QString& codice, const QVariant& tipo = {});

// "Nuovo": an editor on a new record of the window's table. The window
// refreshes afterwards in every case.
void Nuovo(const Finestra& finestra);

// Opens the attachment row with that code: a note (12) or a transcribed
// text (13) in the long-text dialog, editable, with the changes written back;
// a file (14) written into the folder "File" and opened with its program.
void ApriOggetto(int Tipo, const QString& Codice);

// What "Nuovo" says in a "Voci" window that has no register, and in a
// "Registri" window that has no archive: the editors' own refusals.
QString MessaggioRegistroMancante();
QString MessaggioArchivioMancante();

} // namespace aperture
