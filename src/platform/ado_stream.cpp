// Streams: a file loaded whole and saved in its place.
#include "platform/ado_internal.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ado {

namespace {

// An open failure carries no text of its own here and ends in the default case, like every code
// not listed.
QString fileErrorText(QFileDevice::FileError e)
{
    switch (e) {
    case QFileDevice::ReadError:
        return QStringLiteral("Errore di lettura del file.");
    case QFileDevice::WriteError:
        return QStringLiteral("Errore di scrittura del file: il disco potrebbe essere pieno.");
    case QFileDevice::ResourceError:
        return QStringLiteral("Spazio su disco o risorse di sistema insufficienti.");
    case QFileDevice::PermissionsError:
        return QStringLiteral("Accesso al file negato.");
    case QFileDevice::RenameError:
        return QStringLiteral("Impossibile sostituire il file esistente.");
    default:
        return QStringLiteral("Il file non può essere aperto.");
    }
}

} // namespace

void Stream::Open()
{
    data_.clear();
    open_ = true;
}

void Stream::LoadFromFile(const QString& path)
{
    const QString action = QStringLiteral("Impossibile leggere il file");
    QFile f(path);
    // Tested before opening, so that a missing file is reported as Kind::FileNotFound and not as
    // the general Kind::FileSystem.
    if (!QFileInfo::exists(path))
        throw Error(Kind::FileNotFound, action + CRLF + path + CRLF + QStringLiteral("Il file non esiste."),
                    path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + fileErrorText(f.error()), path);
    QByteArray all = f.readAll();
    // readAll returns whatever it could read, so a failure shows only in error(). The stream is
    // changed after this test: a failed load leaves its earlier content and open state as they
    // were.
    if (f.error() != QFileDevice::NoError)
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + fileErrorText(f.error()), path);
    data_ = std::move(all);
    open_ = true;
}

void Stream::SaveToFile(const QString& path, bool overwrite)
{
    const QString action = QStringLiteral("Impossibile salvare il file");
    if (!overwrite && QFileInfo::exists(path))
        throw Error(Kind::FileSystem,
                    action + CRLF + path + CRLF + QStringLiteral("Il file esiste già."), path);
    // Written beside the target and renamed into place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + fileErrorText(f.error()), path);
    // A short count means that part of the data was not written. The reason is taken before
    // cancelWriting, which sets an error of its own and makes the temporary file be dropped.
    if (f.write(data_) != data_.size()) {
        const QString reason = fileErrorText(f.error());
        f.cancelWriting();
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + reason, path);
    }
    // The target is replaced only here; until this succeeds an existing file keeps its old
    // content.
    if (!f.commit())
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + fileErrorText(f.error()), path);
}

// There is no read position: each call returns the whole content, which is empty after Close.
QByteArray Stream::Read() { return data_; }

// Appends to what is there and opens the stream by itself, so Open is needed only to start again
// from empty.
void Stream::Write(const QByteArray& bytes)
{
    data_.append(bytes);
    open_ = true;
}

void Stream::Close()
{
    data_.clear();
    open_ = false;
}

} // namespace ado
