#include "core/manutenzione.h"

#include "core/modLorvane.h"
#include "platform/ado.h"
#include "platform/forms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace modLorvane {

namespace {

const QString Modello = QStringLiteral("lorvane.mod");

QString nativo(const QString& percorso) { return QDir::toNativeSeparators(percorso); }

void messaggio(const QStringList& righe, int stile = forms::vbOKOnly)
{
    forms::MsgBox(forms::Lines(righe), stile);
}

bool chiusuraRifiutata(const QString& percorso)
{
    if (ChiudiDatabase(percorso) != -2)
        return false;
    messaggio({QStringLiteral("Errore nella chiusura del database")});
    return true;
}

// The warning before a file goes into "Cestino", then the folder and the
// closing of the file; false when the item stops there.
bool prontoPerCestino(const QString& percorso)
{
    const int risposta = forms::MsgBox(
        forms::Lines({QStringLiteral("Attenzione! Il vecchio file"), percorso,
                      QStringLiteral("sarà spostato nella cartella 'Cestino'")}),
        forms::vbRetryCancel | forms::vbCritical | forms::vbDefaultButton2);
    if (risposta == forms::vbCancel)
        return false;
    QDir().mkpath(CartellaCestino());
    return !chiusuraRifiutata(percorso);
}

// Moves the file into "Cestino" and says where it went; "" when the move
// failed (after the message).
QString spostaNelCestino(const QString& percorso)
{
    const QString destinazione = QDir(CartellaCestino()).filePath(NomeFile(percorso));
    const EsitoFile esito = OperazioneFile(QStringLiteral("Muovi"), percorso, destinazione, false, true);
    if (esito.Esito != 0) {
        QStringList righe{QStringLiteral("Trasferimeto fallito del file") + percorso};
        if (!esito.Errore.isEmpty())
            righe << esito.Errore;
        messaggio(righe);
        return QString();
    }
    const QString nuovo = esito.NuovoNome.isEmpty() ? destinazione : esito.NuovoNome;
    messaggio({QStringLiteral("Il file"), percorso, QStringLiteral("è stato rinominato"), nativo(nuovo)});
    return nuovo;
}

// Puts a file moved into "Cestino" back in its place; the line to add to a
// failure's message.
QStringList rimettiAPosto(const QString& spostato, const QString& originale)
{
    QString motivo;
    if (shellfile::MoveFile(spostato, originale, false, &motivo))
        return {QStringLiteral("Il file originale è stato rimesso al suo posto.")};
    return {QStringLiteral("Il file originale è rimasto in"), nativo(spostato), motivo};
}

bool esiste(const QString& percorso) { return QFileInfo::exists(percorso); }

QString sorgenteCompattazione(const QString& percorso)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + ado::ConnectionValue(percorso)
        + QStringLiteral(";Jet OLEDB:Database Password=") + PasswordDatabase() + QStringLiteral(";");
}

QString destinazioneCompattazione(const QString& percorso)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + ado::ConnectionValue(percorso)
        + QStringLiteral(";Jet OLEDB:Engine Type=5");
}

// Compacts into a temporary file beside the destination, then renames it into
// place; on failure nothing is left behind and the destination is untouched.
// The reason of a failure, none when it worked.
std::optional<QString> compatta(const QString& sorgente, const QString& destinazione, bool sostituisci)
{
    const QString temporaneo = shellfile::TemporaryPath(destinazione);
    auto pulisci = [&temporaneo] {
        QFile::remove(temporaneo);
        QFile::remove(temporaneo + QStringLiteral("-journal"));
    };
    try {
        ado::CompactDatabase(sorgenteCompattazione(sorgente), destinazioneCompattazione(temporaneo));
    } catch (const platform::Error& e) {
        pulisci();
        // The user knows the destination, not the temporary name.
        QString testo = e.message();
        return testo.replace(temporaneo, destinazione);
    } catch (...) {
        pulisci();
        throw;
    }
    QString motivo;
    if (!shellfile::Rename(temporaneo, destinazione, sostituisci, &motivo)) {
        pulisci();
        return motivo;
    }
    return std::nullopt;
}

} // namespace

// ---- File services ----

EsitoFile OperazioneFile(const QString& operazione, const QString& sorgente,
                         const QString& destinazione, bool nessunaConferma,
                         bool rinominaSeEsiste)
{
    shellfile::FileOperation op;
    if (operazione.compare(QLatin1String("Muovi"), Qt::CaseInsensitive) == 0)
        op.wFunc = shellfile::FO_MOVE;
    else if (operazione.compare(QLatin1String("Copia"), Qt::CaseInsensitive) == 0)
        op.wFunc = shellfile::FO_COPY;
    else if (operazione.compare(QLatin1String("Cancella"), Qt::CaseInsensitive) == 0)
        op.wFunc = shellfile::FO_DELETE;
    else if (operazione.compare(QLatin1String("Rinomina"), Qt::CaseInsensitive) == 0)
        op.wFunc = shellfile::FO_RENAME;
    op.pFrom = sorgente;
    op.pTo = destinazione;
    if (nessunaConferma)
        op.fFlags = shellfile::FOF_NOCONFIRMATION;
    if (rinominaSeEsiste)
        op.fFlags = shellfile::FOF_RENAMEONCOLLISION | shellfile::FOF_WANTMAPPINGHANDLE;
    if (op.wFunc == shellfile::FO_DELETE)
        op.fFlags += shellfile::FOF_ALLOWUNDO + shellfile::FOF_NOCONFIRMATION;

    EsitoFile esito;
    if (shellfile::SHFileOperation(op) != 0) {
        esito.Esito = 1;
        esito.Errore = op.error;
    } else if (op.fAnyOperationsAborted) {
        esito.Esito = 2;
    }
    if (!op.hNameMappings.isEmpty())
        esito.NuovoNome = NomeRinominato(op.hNameMappings);
    forms::DoEvents();
    return esito;
}

QString NomeFile(const QString& percorso)
{
    if (percorso.isEmpty())
        return QString();
    QString resto = percorso;
    for (QChar separatore : {QLatin1Char('\\'), QLatin1Char('/')}) {
        int i;
        while ((i = resto.indexOf(separatore)) >= 0)
            resto = resto.mid(i + 1);
    }
    return resto;
}

QString NomeRinominato(const QList<shellfile::NameMapping>& mappature)
{
    return mappature.isEmpty() ? QString() : mappature.last().newPath;
}

QString ScegliCartella(const QString& titolo)
{
    return forms::BrowseForFolder(titolo);
}

QString CartellaCestino()
{
    return QDir(CartellaProgramma()).filePath(QStringLiteral("Cestino"));
}

// ---- The items ----

bool ModelloPresente()
{
    if (esiste(QDir(CartellaProgramma()).filePath(Modello)))
        return true;
    messaggio({QStringLiteral("Il file lorvane.mod non esiste nella catella"), nativo(CartellaProgramma())});
    return false;
}

FineVoce NuovoArchivio(const QString& scelto)
{
    if (scelto.isEmpty())
        return FineVoce::Interrotta;
    PercorsoArchivio = scelto;

    QString spostato;
    if (esiste(scelto)) {
        if (forms::MsgBox(QStringLiteral("Il file esiste, cancellare il vecchio file?"),
                          forms::vbYesNo | forms::vbQuestion) == forms::vbNo)
            return FineVoce::Interrotta;
        if (!prontoPerCestino(scelto))
            return FineVoce::Interrotta;
        spostato = spostaNelCestino(scelto);
        if (spostato.isEmpty())
            return FineVoce::Conclusa; // the old file stays where it was
    }

    QString motivo;
    if (!shellfile::CopyFile(QDir(CartellaProgramma()).filePath(Modello), scelto, false, &motivo)) {
        QStringList righe{QStringLiteral("Creazione non riuscita del file"), scelto, motivo};
        if (!spostato.isEmpty())
            righe << rimettiAPosto(spostato, scelto);
        messaggio(righe);
        return FineVoce::Conclusa;
    }
    return FineVoce::ApriArchivio;
}

FineVoce CompattaArchivio(const QString& scelto)
{
    if (scelto.isEmpty() || !esiste(scelto))
        return FineVoce::Interrotta;
    if (!prontoPerCestino(scelto))
        return FineVoce::Interrotta;
    const QString spostato = spostaNelCestino(scelto);
    if (spostato.isEmpty())
        return FineVoce::Conclusa;

    if (const std::optional<QString> motivo = compatta(spostato, scelto, false))
        messaggio(QStringList{QStringLiteral("Compressione/riparazione non riuscita del file"), scelto, *motivo}
                  + rimettiAPosto(spostato, scelto));
    else
        messaggio({QStringLiteral("Compressione/riparazione riuscita")});
    return FineVoce::Conclusa;
}

FineVoce BackUpArchivio(const QString& scelto)
{
    if (scelto.isEmpty() || !esiste(scelto))
        return FineVoce::Interrotta;
    if (chiusuraRifiutata(scelto))
        return FineVoce::Interrotta;
    QString cartella = ScegliCartella(QStringLiteral("Selezionare dove salvare l'archivio"));
    if (cartella.isEmpty())
        return FineVoce::Interrotta;
    if (!cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    const QString destinazione = cartella + NomeFile(scelto);
    // The copy has no password: it must never take the place of the file.
    if (StessoFile(destinazione, scelto)) {
        messaggio({QStringLiteral("Il back-up non può sostituire il file stesso:"), scelto,
                   QStringLiteral("scegliere un'altra cartella.")});
        return FineVoce::Interrotta;
    }

    if (esiste(destinazione)) {
        if (forms::MsgBox(QStringLiteral("un file con questo nome è già presente, si desidera sovrascriverlo?"),
                          forms::vbYesNo) == forms::vbNo) {
            messaggio({QStringLiteral("Back-up annullato")});
            return FineVoce::Interrotta;
        }
        // A copy that is open here is closed before it is replaced.
        if (chiusuraRifiutata(destinazione))
            return FineVoce::Interrotta;
    }

    if (const std::optional<QString> motivo = compatta(scelto, destinazione, true))
        messaggio({QStringLiteral("Back-up non riuscito del file"), scelto, *motivo});
    else
        messaggio({QStringLiteral("Back-up riuscito")});
    return FineVoce::Conclusa;
}

FineVoce RecuperaArchivio(const QString& scelto)
{
    if (scelto.isEmpty() || !esiste(scelto))
        return FineVoce::Interrotta;
    const QString destinazione = QDir(CartellaProgramma()).filePath(NomeFile(scelto));
    if (StessoFile(scelto, destinazione)) {
        messaggio({QStringLiteral("Il file scelto è già quello della cartella del programma:"), scelto,
                   QStringLiteral("per il recupero scegliere un back-up che si trovi in un'altra cartella.")});
        return FineVoce::Interrotta;
    }

    const bool sostituisce = esiste(destinazione);
    if (sostituisce
        && forms::MsgBox(QStringLiteral("un file con questo nome è già presente, si desidera sovrascriverlo?"),
                         forms::vbYesNo) == forms::vbNo) {
        messaggio({QStringLiteral("Recupero annullato")});
        return FineVoce::Interrotta;
    }
    if (chiusuraRifiutata(scelto))
        return FineVoce::Interrotta;
    if (sostituisce && chiusuraRifiutata(destinazione))
        return FineVoce::Interrotta;

    QString motivo;
    if (!shellfile::CopyFile(scelto, destinazione, true, &motivo)) {
        messaggio({QStringLiteral("Recupero non riuscito del file"), scelto, motivo});
        return FineVoce::Conclusa;
    }
    messaggio({QStringLiteral("Recupero riuscito")});
    return FineVoce::Conclusa;
}

} // namespace modLorvane
