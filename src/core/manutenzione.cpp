#include "core/manutenzione.h"

#include "core/modLorvane.h"
#include "platform/ado.h"
#include "platform/forms.h"
#include "platform/progress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace modLorvane {

namespace {

const QString Modello = QStringLiteral("lorvane.mod");

QString nativo(const QString& percorso) { return QDir::toNativeSeparators(percorso); }

void messaggio(const QStringList& righe, int stile = forms::vbOKOnly)
{
    forms::MsgBox(forms::Lines(righe), stile);
}

QString giornale(const QString& percorso) { return percorso + QStringLiteral("-journal"); }

bool esisteNome(const QString& percorso)
{
    struct stat st;
    return ::lstat(QFile::encodeName(percorso).constData(), &st) == 0;
}

// The file's permission bits, or owner-only when it cannot be read.
mode_t permessi(const QString& percorso)
{
    struct stat st;
    return ::stat(QFile::encodeName(percorso).constData(), &st) == 0 ? (st.st_mode & 07777) : 0600;
}

// A data file with a journal left by an interrupted save is opened once, so
// that the journal is rolled back; false (after the message) when it cannot be.
bool giornaleAssestato(const QString& percorso)
{
    try {
        ado::SettleJournal(StringaConnessione(percorso));
        return true;
    } catch (const platform::Error& e) {
        messaggio({e.message()});
        return false;
    }
}

// Temporary files that an interrupted operation left in the folder of a path.
void rimuoviAvanzi(const QString& percorso)
{
    shellfile::RemoveLeftovers(QFileInfo(percorso).absolutePath());
}

// The names of the program folder's own files and folders.
QStringList nomiDelProgramma()
{
    return {Modello, QStringLiteral("lorvane.ini"), QStringLiteral("Lorvane.chm"),
            QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QStringLiteral("Cestino"),
            QStringLiteral("File")};
}

// A path that names one of the program folder's own files (by its name in
// that folder, ignoring case): refused after the message.
bool fileDelProgramma(const QString& percorso)
{
    const QFileInfo fi(percorso);
    if (!StessoFile(fi.absolutePath(), CartellaProgramma()))
        return false;
    for (const QString& nome : nomiDelProgramma())
        if (nome.compare(fi.fileName(), Qt::CaseInsensitive) == 0) {
            messaggio({QStringLiteral("Il file"), nativo(percorso),
                       QStringLiteral("è un file del programma Lorvane e non può essere sostituito:"),
                       QStringLiteral("scegliere un altro nome.")});
            return true;
        }
    return false;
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

// The folder "Cestino" exists or is made; else the reason.
std::optional<QString> cestinoMancante()
{
    const QByteArray cartella = QFile::encodeName(CartellaCestino());
    struct stat st;
    if (::stat(cartella.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::nullopt;
    if (::mkdir(cartella.constData(), 0777) == 0)
        return std::nullopt;
    return QStringLiteral("Impossibile creare la cartella %1: %2.")
        .arg(nativo(CartellaCestino()), shellfile::Reason(errno));
}

// Moves the file into "Cestino", once a journal left beside it was rolled
// back, and says where it went; "" when the move failed (after the message).
QString spostaNelCestino(const QString& percorso)
{
    if (!giornaleAssestato(percorso))
        return QString();
    const QString destinazione = QDir(CartellaCestino()).filePath(NomeFile(percorso));
    EsitoFile esito;
    if (const std::optional<QString> motivo = cestinoMancante()) {
        esito.Esito = 1;
        esito.Errore = *motivo;
    } else {
        rimuoviAvanzi(destinazione); // a move from another disk copies through one
        esito = OperazioneFile(QStringLiteral("Muovi"), percorso, destinazione, false, true);
    }
    const QString nuovo = esito.NuovoNome.isEmpty() ? destinazione : esito.NuovoNome;
    if (esito.Esito != 0) {
        QStringList righe{QStringLiteral("Trasferimeto fallito del file") + percorso};
        if (!esito.Errore.isEmpty())
            righe << esito.Errore;
        messaggio(righe);
        return QString();
    }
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

QString destinazioneCompattazione(const QString& percorso, const QString& password)
{
    return destinazioneCompattazione(percorso) + QStringLiteral(";Jet OLEDB:Database Password=") + password
        + QStringLiteral(";");
}

// Puts a complete file in place of the destination. A file replaced was
// settled first (its journal rolled back, so that it is whole without one):
// a journal there now is another program's at work, and the file is not
// replaced; the rename is then one step, and either file is whole at every
// moment. A journal without its file belongs to none and goes.
bool mettiAlPosto(const QString& temporaneo, const QString& destinazione, bool sostituisci, QString* motivo)
{
    const QString giornaleDest = giornale(destinazione);
    if (esisteNome(giornaleDest)) {
        if (esisteNome(destinazione)) {
            *motivo = QStringLiteral("Impossibile sostituire il file %1: un altro programma lo sta modificando.")
                          .arg(nativo(destinazione));
            return false;
        }
        if (::unlink(QFile::encodeName(giornaleDest).constData()) != 0) {
            *motivo = QStringLiteral("Impossibile togliere il file %1: %2.")
                          .arg(nativo(giornaleDest), shellfile::Reason(errno));
            return false;
        }
    }
    return shellfile::Rename(temporaneo, destinazione, sostituisci, motivo);
}

// Compacts into a temporary file beside the destination, with the password
// given ("" for none) and the permissions of the file `modello`, then renames
// it into place; on failure nothing is left behind and the destination is
// untouched. The reason of a failure, none when it worked; it names the
// destination as `mostrato` (the user's file when the destination is itself
// a temporary one).
std::optional<QString> compatta(const QString& sorgente, const QString& destinazione, bool sostituisci,
                                const QString& password, const QString& modello,
                                const QString& mostrato)
{
    const mode_t modo = permessi(modello);
    const QString temporaneo = shellfile::TemporaryPath(destinazione);
    auto pulisci = [&temporaneo] {
        QFile::remove(temporaneo);
        QFile::remove(temporaneo + QStringLiteral("-journal"));
    };
    try {
        // Stopped before the rename, it leaves every file as it was.
        if (!forms::RunWithProgress(QStringLiteral("Compattazione del file di dati in corso..."), true, [&] {
                ado::CompactDatabase(sorgenteCompattazione(sorgente),
                                     password.isEmpty() ? destinazioneCompattazione(temporaneo)
                                                        : destinazioneCompattazione(temporaneo, password));
            })) {
            pulisci();
            return QStringLiteral("Operazione annullata.");
        }
    } catch (const platform::Error& e) {
        pulisci();
        // The user knows the destination, not the temporary name.
        QString testo = e.message();
        return testo.replace(temporaneo, mostrato).replace(destinazione, mostrato);
    } catch (...) {
        pulisci();
        throw;
    }
    QString motivo;
    if (::chmod(QFile::encodeName(temporaneo).constData(), modo) != 0) {
        motivo = QStringLiteral("Impossibile dare al file %1 i permessi dell'originale: %2.")
                     .arg(nativo(mostrato), shellfile::Reason(errno));
        pulisci();
        return motivo;
    }
    if (!mettiAlPosto(temporaneo, destinazione, sostituisci, &motivo)) {
        pulisci();
        return motivo.replace(temporaneo, mostrato).replace(destinazione, mostrato);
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
    if (fileDelProgramma(scelto))
        return FineVoce::Conclusa;
    const QString prima = PercorsoArchivio;
    PercorsoArchivio = scelto;
    // A failure leaves the name of the file really open.
    auto fallito = [&prima] {
        PercorsoArchivio = prima;
        return FineVoce::Conclusa;
    };
    rimuoviAvanzi(scelto);

    QString spostato;
    if (esiste(scelto)) {
        if (forms::MsgBox(QStringLiteral("Il file esiste, cancellare il vecchio file?"),
                          forms::vbYesNo | forms::vbQuestion) == forms::vbNo)
            return FineVoce::Interrotta;
        if (!prontoPerCestino(scelto))
            return FineVoce::Interrotta;
        spostato = spostaNelCestino(scelto);
        if (spostato.isEmpty())
            return fallito(); // the old file stays where it was
    }

    QString motivo;
    const QString temporaneo = shellfile::TemporaryPath(scelto);
    if (!shellfile::CopyFile(QDir(CartellaProgramma()).filePath(Modello), temporaneo, false, &motivo)
        || !mettiAlPosto(temporaneo, scelto, false, &motivo)) {
        QFile::remove(temporaneo);
        QStringList righe{QStringLiteral("Creazione non riuscita del file"), scelto, motivo.replace(temporaneo, scelto)};
        if (!spostato.isEmpty())
            righe << rimettiAPosto(spostato, scelto);
        messaggio(righe);
        return fallito();
    }
    return FineVoce::ApriArchivio;
}

FineVoce CompattaArchivio(const QString& scelto)
{
    if (scelto.isEmpty() || !esiste(scelto))
        return FineVoce::Interrotta;
    rimuoviAvanzi(scelto);
    if (!prontoPerCestino(scelto))
        return FineVoce::Interrotta;
    const QString spostato = spostaNelCestino(scelto);
    if (spostato.isEmpty())
        return FineVoce::Conclusa;

    // The compacted file keeps the protection and the permissions it had.
    if (const std::optional<QString> motivo = compatta(spostato, scelto, false, PasswordDatabase(), spostato, scelto))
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
    rimuoviAvanzi(destinazione);

    if (esiste(destinazione)) {
        if (forms::MsgBox(QStringLiteral("un file con questo nome è già presente, si desidera sovrascriverlo?"),
                          forms::vbYesNo) == forms::vbNo) {
            messaggio({QStringLiteral("Back-up annullato")});
            return FineVoce::Interrotta;
        }
        // A copy that is open here is closed before it is replaced, and a
        // save of it left half done is rolled back, so that it is whole
        // until the new copy takes its name.
        if (chiusuraRifiutata(destinazione))
            return FineVoce::Interrotta;
        if (!giornaleAssestato(destinazione))
            return FineVoce::Conclusa;
    }

    // A portable copy without password, with the permissions of its source.
    if (const std::optional<QString> motivo = compatta(scelto, destinazione, true, QString(), scelto, destinazione))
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
    if (fileDelProgramma(destinazione))
        return FineVoce::Interrotta;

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
    rimuoviAvanzi(destinazione);

    // Only a file that opens as a data file is put in place, with the
    // password a data file carries; the replaced file goes into "Cestino".
    const QString temporaneo = shellfile::TemporaryPath(destinazione);
    if (std::optional<QString> motivo =
            compatta(scelto, temporaneo, false, PasswordDatabase(), sostituisce ? destinazione : scelto,
                     destinazione)) {
        // The file is named once: the reason alone follows.
        const QString apertura = QStringLiteral("Impossibile aprire il file di dati") + forms::vbCrLf + scelto
            + forms::vbCrLf;
        if (motivo->startsWith(apertura))
            motivo->remove(0, apertura.size());
        messaggio({QStringLiteral("Recupero non riuscito del file"), scelto, *motivo});
        return FineVoce::Conclusa;
    }
    QString spostato;
    if (sostituisce) {
        spostato = spostaNelCestino(destinazione);
        if (spostato.isEmpty()) {
            QFile::remove(temporaneo);
            return FineVoce::Conclusa;
        }
    }
    QString motivo;
    if (!mettiAlPosto(temporaneo, destinazione, false, &motivo)) {
        QFile::remove(temporaneo);
        QStringList righe{QStringLiteral("Recupero non riuscito del file"), scelto, motivo.replace(temporaneo, destinazione)};
        if (!spostato.isEmpty())
            righe << rimettiAPosto(spostato, destinazione);
        messaggio(righe);
        return FineVoce::Conclusa;
    }
    messaggio({QStringLiteral("Recupero riuscito")});
    return FineVoce::Conclusa;
}

QString TrovaNelCestino(const QString& percorso)
{
    const QFileInfo fi(percorso);
    const QString base = fi.completeBaseName();
    const QString suffisso = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    QString trovato;
    QDateTime ultimo;
    const QDir cestino(CartellaCestino());
    for (const QFileInfo& f : cestino.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString nome = f.fileName();
        bool suo = nome.compare(fi.fileName(), Qt::CaseInsensitive) == 0;
        if (!suo && nome.startsWith(base + QStringLiteral(" ("), Qt::CaseInsensitive)
            && nome.endsWith(QStringLiteral(")") + suffisso, Qt::CaseInsensitive)) {
            bool numero = false;
            nome.mid(base.size() + 2, nome.size() - base.size() - 3 - suffisso.size()).toInt(&numero);
            suo = numero;
        }
        if (suo && (trovato.isEmpty() || f.lastModified() > ultimo)) {
            trovato = f.filePath();
            ultimo = f.lastModified();
        }
    }
    return trovato;
}

QStringList RigheNelCestino(const QString& percorso)
{
    const QString trovato = TrovaNelCestino(percorso);
    if (trovato.isEmpty())
        return {};
    return {QStringLiteral("Nella cartella 'Cestino' si trova un file con questo nome,"),
            QStringLiteral("messo lì da un'operazione di manutenzione:"), nativo(trovato)};
}

} // namespace modLorvane
