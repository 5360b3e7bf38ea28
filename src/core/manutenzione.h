#pragma once
// Data-file maintenance: the File menu's "Nuovo", "Compatta e ripristina",
// "Back up" and "Recupera", and the file services they use.
#include "platform/shellfile.h"

#include <QList>
#include <QString>

namespace modLorvane {

// The result of OperazioneFile.
struct EsitoFile {
    short Esito = 0;  // 0 done, 1 the operation failed, 2 the user aborted it
    QString NuovoNome; // where the file went when its name was taken, else ""
    QString Errore;    // why it failed (Esito 1)
};

// "Muovi", "Copia", "Cancella" or "Rinomina" (ignoring case) of one file.
EsitoFile OperazioneFile(const QString& operazione, const QString& sorgente,
                         const QString& destinazione, bool nessunaConferma,
                         bool rinominaSeEsiste);
// The last component of a path ("" for an empty path).
QString NomeFile(const QString& percorso);
// The new path of the last mapping of the list.
QString NomeRinominato(const QList<shellfile::NameMapping>& mappature);
// The folder picker; "" when cancelled.
QString ScegliCartella(const QString& titolo);

// How an item of the File menu ended: an early stop keeps the chosen name in
// the file dialog; "Nuovo" ends by opening the new file as "Apri" does.
enum class FineVoce { Interrotta, Conclusa, ApriArchivio };

// The folder "Cestino" of the program folder.
QString CartellaCestino();

// "Nuovo" before its dialog: false (after the message) when the template is
// missing from the program folder.
bool ModelloPresente();
// "Nuovo" on the chosen path, up to the copy of the template.
FineVoce NuovoArchivio(const QString& scelto);
// "Compatta e ripristina" on the chosen path.
FineVoce CompattaArchivio(const QString& scelto);
// "Back up" of the chosen data file into a folder picked by the user.
FineVoce BackUpArchivio(const QString& scelto);
// "Recupera": the chosen back-up into the program folder.
FineVoce RecuperaArchivio(const QString& scelto);

// The file of that name (or renamed on a collision) most recently put into
// "Cestino", or "".
QString TrovaNelCestino(const QString& percorso);
// The lines that tell a user who looks for a missing file where it is (none
// when it is not in "Cestino").
QStringList RigheNelCestino(const QString& percorso);

} // namespace modLorvane
