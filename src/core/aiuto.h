#pragma once
// The Aiuto menu's services: the manual, the description of the system and
// the prepared e-mail message to the maker.
#include "core/versione.h"

#include <QString>
#include <QtGlobal>

namespace modLorvane {

// The manual's first topic inside the help file.
inline constexpr const char* ArgomentoIniziale = "htm/inizio.htm";

// Shows a topic of Lorvane.chm of the program folder.
void ApriGuida(const QString& argomento);

// The system's description: a line naming it, then four memory figures.
QString DatiSistema();
// The name of a Windows version (platform 1 the Windows 95 family, 2 NT);
// "" for a version it does not know.
QString NomeWindows(int maggiore, int minore, int piattaforma);
// A byte count as kilobytes in the Italian number format.
QString KilobyteItaliani(qint64 byte);

// The mailto link of InviaPosta.
QString CollegamentoPosta(const QString& indirizzo, const QString& oggetto, const QString& corpo,
                          const QString& copia, const QString& copiaNascosta);
// Opens the mail program on the link; returns the shell's result (1 opened, 0 not).
int InviaPosta(const QString& indirizzo, const QString& oggetto, const QString& corpo,
               const QString& copia, const QString& copiaNascosta);
// Every CR LF pair becomes "%0D%0A".
QString CodificaACapo(const QString& testo);

// The body of the message to the maker: version line and system data.
QString CorpoMessaggio();

} // namespace modLorvane
