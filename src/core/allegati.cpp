/*
 * Keeps attachments and long texts as rows of the "Binari" table. Files are streamed in and out of
 * the Campolungo column as blobs: AllegaFile inserts a row and fills it, ApriAllegato copies it to
 * a folder and opens it. Texts pass through the shared variables TestoLungo and TitoloTesto with
 * their change flags, which the text dialog works on. NuovoTesto and ModificaTesto empty that
 * exchange before use and on every way out, so no text lingers for the next caller.
 */
#include "core/allegati.h"

#include "core/codici.h"
#include "core/fmTxtL.h"
#include "core/modLorvane.h"
#include "platform/blob.h"
#include "platform/forms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace modLorvane {

namespace {

using platform::Error;

const QString kBinari = QStringLiteral("Binari");
const QString kCampolungo = QStringLiteral("Campolungo");

// Room left in a row for the fields beside the content.
constexpr qint64 kSpazioCampi = 4096;

// A title of spaces only is stored as null; any other is stored untrimmed.
QVariant testoONull(const QString& testo)
{
    return testo.trimmed().isEmpty() ? ado::Null() : QVariant(testo);
}

QString ultimoComponente(const QString& nome)
{
    // Looks for both separators whatever the platform, so "C:\doc\a.pdf" gives "a.pdf" on Linux
    // too. A name ending in a separator gives "", which nomeUtile rejects.
    const qsizetype taglio = qMax(nome.lastIndexOf(QLatin1Char('/')), nome.lastIndexOf(QLatin1Char('\\')));
    return taglio < 0 ? nome : nome.mid(taglio + 1);
}

bool nomeUtile(const QString& nome)
{
    // "." and ".." denote folders, and a null character cannot be part of a file path.
    return !nome.trimmed().isEmpty() && nome != QLatin1String(".") && nome != QLatin1String("..")
        && !nome.contains(QChar(0));
}

void svuotaScambio()
{
    TestoLungo.clear();
    TitoloTesto.clear();
    TestoModificato = false;
    TitoloModificato = false;
}

// Shows the shared long-text dialog on the text exchange.
void mostraTesto(const QString& caption, short tipoLock)
{
    // The dialog object is shared between calls, so lock type and caption are set each time before
    // it is shown.
    fmTxtL& dialogo = TxtL();
    dialogo.TipoLock = tipoLock;
    dialogo.setCaption(caption);
    dialogo.ShowModal();
}

} // namespace

QString NomeAllegato(const QVariant& nome, const QString& codice)
{
    // Tries the stored name, then the row's code, then the fixed "allegato". The result has no
    // path separator, so ApriAllegato can join it to its folder as a single file name: "x/a.pdf"
    // gives "a.pdf", while ".." falls back to the code.
    const QString proprio = ultimoComponente(StringaNonNulla(nome));
    if (nomeUtile(proprio))
        return proprio;
    const QString riserva = ultimoComponente(codice);
    return nomeUtile(riserva) ? riserva : QStringLiteral("allegato");
}

QString CartellaAllegati()
{
    return QDir::toNativeSeparators(QDir(CartellaProgramma()).filePath(QStringLiteral("File")));
}

bool ApriAllegato(const QString& codice)
{
    ado::Connection& c = ConnessioneCorrente();
    ado::Recordset riga;
    riga.Open(QStringLiteral("SELECT Nome FROM Binari WHERE Codice = ?"), c, ado::adOpenStatic,
              ado::adLockReadOnly, {codice});
    // The blob functions address a row by its rowid and not by Codice. Without a row the method
    // returns false before touching the disk.
    const std::optional<qint64> rowid = blob::RowidOf(c, kBinari, codice);
    if (riga.EOF() || !rowid)
        return false;
    const QString nome = NomeAllegato(riga.Fields(0).Value(), codice);
    riga.Close();

    const QString cartella = CartellaAllegati();
    if (!QDir().mkpath(cartella))
        throw Error(Error::Kind::FileSystem,
                    forms::Lines({QStringLiteral("Impossibile creare la cartella"), cartella}), cartella);
    const QString destinazione = QDir(cartella).filePath(nome);

    // A missing file is written without asking. Answering No skips the copy and opens the file
    // already in the folder, whose content may differ from the row's.
    bool scrivi = true;
    if (QFileInfo::exists(destinazione)) {
        const int risposta = forms::MsgBox(
            forms::Lines({QStringLiteral("Il file ") + nome,
                          QStringLiteral("è già presente nella cartella ") + cartella + QDir::separator(),
                          QStringLiteral("Si per sovrascriverlo No per aprire il file esistente")}),
            forms::vbYesNo);
        scrivi = (risposta == forms::vbYes);
    }
    if (scrivi) {
        // The file there is replaced only by a complete copy.
        QSaveFile file(destinazione);
        if (!file.open(QIODevice::WriteOnly))
            throw Error(Error::Kind::FileSystem,
                        forms::Lines({QStringLiteral("Impossibile scrivere il file"),
                                      QDir::toNativeSeparators(destinazione), file.errorString()}),
                        destinazione);
        // If reading fails with an exception, the QSaveFile is destroyed without commit and the
        // file already in place stays unchanged.
        blob::ReadTo(c, kBinari, kCampolungo, *rowid, file);
        if (!file.commit())
            throw Error(Error::Kind::FileSystem,
                        forms::Lines({QStringLiteral("Impossibile scrivere il file"),
                                      QDir::toNativeSeparators(destinazione), file.errorString()}),
                        destinazione);
    }
    forms::ShellOpen(destinazione);
    // True means that the attachment was found; the result of ShellOpen is not passed on.
    return true;
}

qint64 DimensioneMassimaAllegato()
{
    // Never below 0; at 0 only an empty file still passes the size test in AllegaFile.
    return qMax<qint64>(0, blob::MaxLength(ConnessioneCorrente()) - kSpazioCampi);
}

QString MessaggioFileTroppoGrande(const QString& percorso, qint64 dimensione, qint64 massimo)
{
    const QLocale it(QLocale::Italian, QLocale::Italy);
    return forms::Lines({QStringLiteral("Impossibile allegare il file"), QDir::toNativeSeparators(percorso),
                         QStringLiteral("perché è troppo grande: %1 byte, mentre un allegato").arg(it.toString(dimensione)),
                         QStringLiteral("può occupare al massimo %1 byte nel file di dati.").arg(it.toString(massimo))});
}

QString AllegaFile(const QString& percorso, const QString& proprietario, int tipo)
{
    QFile file(percorso);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(Error::Kind::FileSystem,
                    forms::Lines({QStringLiteral("Impossibile leggere il file"),
                                  QDir::toNativeSeparators(percorso), file.errorString()}),
                    percorso);
    // Measured once and used for the limit, for zeroblob and for WriteFrom. The three must agree,
    // because SQLite's incremental blob writing cannot change the size of a value.
    const qint64 dimensione = file.size();
    const qint64 massimo = DimensioneMassimaAllegato();
    // Too large a file is reported by a message and an empty code, not by an exception, and before
    // the transaction starts, so no row is created.
    if (dimensione > massimo) {
        forms::MsgBox(MessaggioFileTroppoGrande(percorso, dimensione, massimo));
        return QString();
    }
    ado::Connection& c = ConnessioneCorrente();
    // The row is first inserted with a zero-filled content and then overwritten from the file.
    // Both steps share one transaction, and an exception between them never reaches Commit.
    ado::Transaction unita(c);
    const QString codice = NuovoCodice(kBinari);
    c.Execute(QStringLiteral("INSERT INTO Binari (Codice, IdProprietario, Tipo, Nome, Campolungo) "
                             "VALUES (?, ?, ?, ?, zeroblob(?))"),
              {codice, proprietario, tipo, QFileInfo(percorso).fileName(), dimensione});
    const std::optional<qint64> rowid = blob::RowidOf(c, kBinari, codice);
    if (!rowid)
        throw Error(Error::Kind::Sql,
                    QStringLiteral("Impossibile ritrovare l'allegato appena inserito nel file di dati."));
    blob::WriteFrom(c, kBinari, kCampolungo, *rowid, file, dimensione);
    unita.Commit();
    return codice;
}

QString NuovoTesto(const QString& proprietario, int tipo, const QString& caption)
{
    svuotaScambio();
    QString codice;
    try {
        mostraTesto(caption, 3);
        // A blank text creates no row, and the method returns an empty code.
        if (!TestoLungo.trimmed().isEmpty()) {
            // In SQL a comparison with NULL is true for no row, so the recordset opens empty but
            // with the table's columns.
            ado::Recordset riga;
            // No row: the statement only gives the new row its table.
            riga.Open(QStringLiteral("SELECT * FROM Binari WHERE Codice = ?"), ConnessioneCorrente(),
                      ado::adOpenStatic, ado::adLockOptimistic, {ado::Null()});
            riga.AddNew();
            riga.Fields(QStringLiteral("Tipo")) = tipo;
            riga.Fields(QStringLiteral("IdProprietario")) = proprietario;
            riga.Fields(QStringLiteral("Nome")) = testoONull(TitoloTesto);
            riga.Fields(kCampolungo) = TestoLungo;
            codice = NuovoCodice(kBinari);
            riga.Fields(QStringLiteral("Codice")) = codice;
            riga.Update();
        }
    } catch (...) {
        svuotaScambio();
        throw;
    }
    svuotaScambio();
    return codice;
}

bool ModificaTesto(ado::Recordset& riga, const QString& caption, short tipoLock)
{
    svuotaScambio();
    try {
        // Filled after svuotaScambio has reset the flags, so that on return from the dialog a true
        // flag stands for a change made in this session.
        TestoLungo = riga.Fields(kCampolungo).Text();
        TitoloTesto = StringaNonNulla(riga.Fields(QStringLiteral("Nome")).Value());
        mostraTesto(caption, tipoLock);
        // Tested even when nothing was changed: a row whose text was already blank also ends here,
        // with the row untouched and false returned.
        if (TestoLungo.trimmed().isEmpty()) {
            svuotaScambio();
            forms::MsgBox(QStringLiteral("Impossibile salvare un testo vuoto"));
            return false;
        }
        // Both changes go in one update: all or nothing.
        if (TestoModificato)
            riga.Fields(kCampolungo) = TestoLungo;
        if (TitoloModificato)
            riga.Fields(QStringLiteral("Nome")) = testoONull(TitoloTesto);
        // With neither flag set the row is not written, yet the method still returns true.
        if (TestoModificato || TitoloModificato)
            riga.Update();
    } catch (...) {
        // The recordset belongs to the caller, so a half-made edit is cancelled before the
        // exception goes on; otherwise it would stay pending there.
        if (riga.State() == ado::adStateOpen && riga.EditPending())
            riga.CancelUpdate();
        svuotaScambio();
        throw;
    }
    svuotaScambio();
    return true;
}

} // namespace modLorvane
