/*
 * Renames, copies, moves, trashes and deletes files through POSIX calls and turns their errors
 * into Italian text. SHFileOperation reads a request, settles what to do when the target name is
 * taken, and calls CopyFile, MoveFile or MoveToTrash. CopyFile fills a temporary file beside the
 * target and renames it into place, so the target's name does not stand for a half-written copy.
 * MoveFile tries a rename and falls back on CopyFile between file systems; MoveToTrash relies on
 * MoveFile. Temporary names carry machine and process, by which RemoveLeftovers recognizes
 * abandoned ones.
 */
#include "platform/shellfile.h"

#include "platform/forms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shellfile {

namespace {

// The path in the file system's encoding. The array must outlive the pointer taken from it, so
// callers keep it in a variable or use it within one expression.
QByteArray nativo(const QString& path) { return QFile::encodeName(path); }

// lstat: a dangling link also takes the name.
bool esiste(const QString& path)
{
    struct stat st;
    return ::lstat(nativo(path).constData(), &st) == 0;
}

bool stessoFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    if (::stat(nativo(a).constData(), &sa) != 0 || ::stat(nativo(b).constData(), &sb) != 0)
        return false;
    // Device and inode together identify a file, so a hard link, a symbolic link or another
    // spelling of the path counts as the same file. If either path cannot be examined, as when the
    // target does not exist yet, the answer is false.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString nomeDi(const QString& path) { return QFileInfo(path).fileName(); }

void imposta(QString* error, const QString& text)
{
    // Callers may pass null when they do not want the text.
    if (error)
        *error = text;
}

QString testoSpostamento(const QString& from, const QString& to, int errnum)
{
    return QStringLiteral("Impossibile spostare %1 in %2: %3.")
        .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), Reason(errnum));
}

QString testoCopia(const QString& from, const QString& to, int errnum)
{
    return QStringLiteral("Impossibile copiare %1 in %2: %3.")
        .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), Reason(errnum));
}

// rename(2) that never replaces: renameat2 where the file system has it,
// else a check just before the rename.
int rinominaSenzaSostituire(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    // The kernel checks and renames in one step, so no other process can take the name in between.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the kernel or the file system does not support the call or its flag.
    // Other errors, EEXIST among them, are the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        // Reports a taken name with the same code as renameat2, so callers need not know which way
        // was used.
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

// Copies the bytes of from into a new file at temp, synced to disk.
bool copiaInTemporaneo(const QString& from, const QString& temp, int* errnum)
{
    const int in = ::open(nativo(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *errnum = errno;
        return false;
    }
    struct stat st;
    // The copy gets the source's permission bits, less those the umask removes; 0777 leaves out
    // setuid, setgid and sticky. If fstat fails, 0644 serves.
    mode_t modo = 0644;
    if (::fstat(in, &st) == 0)
        modo = st.st_mode & 0777;
    // O_EXCL makes this fail if the name has been taken since it was chosen, rather than write
    // into someone else's file.
    const int out = ::open(nativo(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
    if (out < 0) {
        *errnum = errno;
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t letti = ::read(in, buffer, sizeof buffer);
        if (letti == 0)
            break;
        if (letti < 0) {
            // A signal interrupted the call before any data arrived; that is no error, so the read
            // is repeated.
            if (errno == EINTR)
                continue;
            *errnum = errno;
            ok = false;
            break;
        }
        ssize_t fatto = 0;
        while (fatto < letti) {
            // write may take less than it is given: if 40000 of 65536 bytes go out, the next pass
            // sends the remaining 25536 from offset 40000.
            const ssize_t scritti = ::write(out, buffer + fatto, static_cast<size_t>(letti - fatto));
            if (scritti < 0) {
                if (errno == EINTR)
                    continue;
                *errnum = errno;
                ok = false;
                break;
            }
            fatto += scritti;
        }
        if (!ok)
            break;
    }
    // The data must be on disk before the caller renames the file into place; otherwise a crash
    // could leave the final name on incomplete contents. Delayed write errors can also surface
    // here.
    if (ok && ::fsync(out) != 0) {
        *errnum = errno;
        ok = false;
    }
    // Closing can still report a write error. An earlier error keeps its place in errnum, as it is
    // the first cause.
    if (::close(out) != 0 && ok) {
        *errnum = errno;
        ok = false;
    }
    ::close(in);
    // Reached only after this function created the file, so the partial copy removed here is its
    // own.
    if (!ok)
        ::unlink(nativo(temp).constData());
    return ok;
}

} // namespace

QString Reason(int errnum)
{
    switch (errnum) {
    case ENOENT: return QStringLiteral("il file o la cartella non esiste");
    case EEXIST: return QStringLiteral("esiste già un file con quel nome");
    case EACCES:
    case EPERM: return QStringLiteral("permesso negato");
    case ENOSPC: return QStringLiteral("lo spazio sul disco è esaurito");
    case EDQUOT: return QStringLiteral("la quota del disco è esaurita");
    case EROFS: return QStringLiteral("il disco è di sola lettura");
    case EBUSY: return QStringLiteral("il file è in uso");
    case EISDIR: return QStringLiteral("il nome è quello di una cartella");
    case ENOTDIR: return QStringLiteral("una parte del percorso non è una cartella");
    case ENAMETOOLONG: return QStringLiteral("il nome è troppo lungo");
    case EIO: return QStringLiteral("errore di lettura o di scrittura sul disco");
    case ELOOP: return QStringLiteral("il percorso contiene collegamenti simbolici che rimandano l'uno all'altro");
    case EFBIG: return QStringLiteral("il file è troppo grande per il disco");
    case EXDEV: return QStringLiteral("l'origine e la destinazione sono su dischi diversi");
    case ETXTBSY: return QStringLiteral("il file è in uso da un programma");
    case EMFILE:
    case ENFILE: return QStringLiteral("troppi file aperti");
    case ENXIO:
    case ENODEV: return QStringLiteral("il dispositivo non è disponibile");
    case EINVAL: return QStringLiteral("il nome o l'operazione non è valida");
    // Codes without a text above get the system's own message.
    default: return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

QString FreeName(const QString& target)
{
    const QFileInfo fi(target);
    const QString base = fi.completeBaseName();
    // A name without a suffix must not gain a trailing dot. Only the last part counts as the
    // suffix: "a.tar.gz" becomes "a.tar (2).gz".
    const QString suffisso = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    const QDir cartella = fi.dir();
    // If "conti.db" is taken, "conti (2).db" is tried first, then "conti (3).db" and so on. The
    // name is free when checked but not reserved.
    for (int n = 2;; ++n) {
        const QString nome = cartella.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffisso));
        // A data file's journal goes with it: its name must be free too.
        if (!esiste(nome) && !esiste(nome + QStringLiteral("-journal")))
            return nome;
    }
}

namespace {

// The machine, so that a temporary file of another computer on a shared
// folder is never taken for one of a process of this one.
QString macchina()
{
    // The mask keeps the hash within 32 bits, so it fills exactly the eight hex digits that
    // nomeTemporaneo expects.
    return QStringLiteral("%1").arg(qHash(QSysInfo::machineHostName()) & 0xffffffffu, 8, 16, QLatin1Char('0'));
}

// ".lorvane-<machine>-<process>-<random>.tmp", and its journal; older
// versions put the target's name in front (".<name>.lorvane-...").
const QRegularExpression& nomeTemporaneo()
{
    // Group 1 is the machine and group 2 the process, which RemoveLeftovers compares. Names
    // written by TemporaryPath have to keep matching this pattern, or their leftovers would stay.
    static const QRegularExpression re(
        QStringLiteral("^\\.(?:.+\\.)?lorvane-([0-9a-f]{8})-([0-9]+)-[0-9a-f]{8}\\.tmp(-journal)?$"));
    return re;
}

// Empty until SetRenameObserver gives one. Rename alone calls it; the renames inside CopyFile and
// MoveFile do not.
std::function<void(const QString&, const QString&)> osservatore;

} // namespace

QString TemporaryPath(const QString& target)
{
    // Of a fixed length, whatever the target's name: any name the file
    // system takes can be written through one.
    const QDir cartella = QFileInfo(target).dir();
    // The folder is the target's own, so that the final rename stays within one file system. A new
    // random part is drawn on each pass until a free name turns up; the name is not reserved until
    // a file is created under it.
    for (;;) {
        const QString nome = cartella.filePath(
            QStringLiteral(".lorvane-%1-%2-%3.tmp")
                .arg(macchina())
                .arg(qint64(::getpid()))
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (!esiste(nome))
            return nome;
    }
}

int RemoveLeftovers(const QString& folder)
{
    int tolti = 0;
    const QDir cartella(folder);
    // A coarse choice by wildcard; the exact pattern is tested below. Hidden is needed because
    // these names start with a dot.
    const QStringList nomi = cartella.entryList({QStringLiteral(".*.tmp"), QStringLiteral(".*.tmp-journal")},
                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& nome : nomi) {
        const QRegularExpressionMatch m = nomeTemporaneo().match(nome);
        // A process number means something only on its own machine, so files of other computers
        // are left alone.
        if (!m.hasMatch() || m.captured(1) != macchina())
            continue;
        // Signal 0 is not delivered: kill merely tells whether the process exists. EPERM means
        // that it does but belongs to another user, so its file is kept as well.
        const qint64 pid = m.captured(2).toLongLong();
        // Still at work in a process of this machine (this one included).
        if (pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue;
        // Counts just the files really removed; one that cannot be is left without a message.
        if (::unlink(nativo(cartella.filePath(nome)).constData()) == 0)
            ++tolti;
    }
    return tolti;
}

bool Rename(const QString& from, const QString& to, bool replace, QString* error)
{
    // Told before the attempt, so the observer also hears of renames that then fail.
    if (osservatore)
        osservatore(from, to);
    const QByteArray a = nativo(from), b = nativo(to);
    // rename(2) replaces an existing target in one step; the other way fails with EEXIST.
    const int r = replace ? ::rename(a.constData(), b.constData()) : rinominaSenzaSostituire(a, b);
    if (r == 0)
        return true;
    imposta(error, testoSpostamento(from, to, errno));
    return false;
}

void SetRenameObserver(std::function<void(const QString&, const QString&)> observer)
{
    osservatore = std::move(observer);
}

bool CopyFile(const QString& from, const QString& to, bool replace, QString* error)
{
    // Uses lstat, so a dangling link passes here and is refused when the copy tries to open it.
    if (!esiste(from)) {
        imposta(error, testoCopia(from, to, ENOENT));
        return false;
    }
    // Catches a target that reaches the source through a link, where comparing the names would
    // not.
    if (stessoFile(from, to)) {
        imposta(error, QStringLiteral("Impossibile copiare %1: l'origine e la destinazione sono lo stesso file.")
                           .arg(QDir::toNativeSeparators(from)));
        return false;
    }
    // Refuses early to spare a useless copy. A file that appears while the bytes are copied is met
    // by the rename without replacing below.
    if (!replace && esiste(to)) {
        imposta(error, testoCopia(from, to, EEXIST));
        return false;
    }
    const QString temp = TemporaryPath(to);
    int errnum = 0;
    if (!copiaInTemporaneo(from, temp, &errnum)) {
        imposta(error, testoCopia(from, to, errnum));
        return false;
    }
    const QByteArray t = nativo(temp), b = nativo(to);
    const int r = replace ? ::rename(t.constData(), b.constData()) : rinominaSenzaSostituire(t, b);
    if (r != 0) {
        // Saved at once, since the unlink that follows may change errno.
        errnum = errno;
        ::unlink(t.constData());
        imposta(error, testoCopia(from, to, errnum));
        return false;
    }
    return true;
}

bool MoveFile(const QString& from, const QString& to, bool replace, QString* error)
{
    if (!esiste(from)) {
        imposta(error, testoSpostamento(from, to, ENOENT));
        return false;
    }
    // Needed for hard links too: rename(2) between two names of one file does nothing and reports
    // success, leaving both names.
    if (stessoFile(from, to)) {
        imposta(error, QStringLiteral("Impossibile spostare %1: l'origine e la destinazione sono lo stesso file.")
                           .arg(QDir::toNativeSeparators(from)));
        return false;
    }
    const QByteArray a = nativo(from), b = nativo(to);
    const int r = replace ? ::rename(a.constData(), b.constData()) : rinominaSenzaSostituire(a, b);
    if (r == 0)
        return true;
    const int errnum = errno;
    // Only a move between file systems goes on to the copy; other errors would not be cured by it.
    if (errnum != EXDEV) {
        imposta(error, testoSpostamento(from, to, errnum));
        return false;
    }
    // Another file system: a complete copy first, then the source goes.
    QString motivo;
    // The copy is complete and synced before the source is removed, so a failure here leaves the
    // source in place.
    if (!CopyFile(from, to, replace, &motivo)) {
        imposta(error, motivo);
        return false;
    }
    if (::unlink(a.constData()) != 0) {
        const int e = errno;
        ::unlink(b.constData());
        imposta(error, testoSpostamento(from, to, e));
        return false;
    }
    return true;
}

bool MoveToTrash(const QString& path, QString* error)
{
    if (!esiste(path)) {
        imposta(error, QStringLiteral("Impossibile spostare %1 nel cestino: %2.")
                           .arg(QDir::toNativeSeparators(path), Reason(ENOENT)));
        return false;
    }
    // The home trash as freedesktop.org lays it out: the file under
    // files/, and beside it info/<name>.trashinfo with its place and time.
    QString datiUtente = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    // An unset, empty or relative value gives way to the default folder in the user's home.
    if (datiUtente.isEmpty() || QDir::isRelativePath(datiUtente))
        datiUtente = QDir::homePath() + QStringLiteral("/.local/share");
    const QDir cestino(datiUtente + QStringLiteral("/Trash"));
    const QString file = cestino.filePath(QStringLiteral("files"));
    const QString info = cestino.filePath(QStringLiteral("info"));
    // Sets the error text and gives false, so that a failing step can return its result directly.
    auto fallito = [&](int errnum) {
        imposta(error, QStringLiteral("Impossibile spostare %1 nel cestino del desktop: %2.")
                           .arg(QDir::toNativeSeparators(path), Reason(errnum)));
        return false;
    };
    // Makes the missing parents, since the mkdir calls below create one level each.
    QDir().mkpath(datiUtente);
    // The trash folder comes first because the other two lie inside it. Mode 0700 keeps new ones
    // private to the user; those already there are accepted as they are.
    for (const QString& d : {cestino.path(), file, info})
        if (::mkdir(nativo(d).constData(), 0700) != 0 && errno != EEXIST)
            return fallito(errno);

    const QFileInfo fi(path);
    // The path is percent-encoded with its slashes kept: "/home/a b.txt" is written as
    // "/home/a%20b.txt".
    const QByteArray contenuto = "[Trash Info]\nPath="
        + QUrl::toPercentEncoding(fi.absoluteFilePath(), "/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + "\n";
    QString nome = fi.fileName();
    // Tries the file's own name first, then "conti (2).db", "conti (3).db" and so on, until both
    // the info entry and the place under files/ are free.
    for (int n = 2;; ++n) {
        // The info file taken with O_EXCL reserves the name.
        const QString percorsoInfo = QDir(info).filePath(nome + QStringLiteral(".trashinfo"));
        const int fd = ::open(nativo(percorsoInfo).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                return fallito(errno);
        } else {
            // A partial write counts as a failure, since the record would not tell the full place
            // and time.
            const bool scritto = ::write(fd, contenuto.constData(), static_cast<size_t>(contenuto.size()))
                == contenuto.size();
            ::close(fd);
            QString motivo;
            // The record is written before the file moves, so that a file in the trash has its
            // origin beside it. MoveFile also copes with a trash on another file system.
            if (scritto && !esiste(QDir(file).filePath(nome))
                && MoveFile(path, QDir(file).filePath(nome), false, &motivo))
                return true;
            ::unlink(nativo(percorsoInfo).constData());
            if (!scritto)
                return fallito(EIO);
            // Empty when files/ already held the name and MoveFile was not tried: the loop then
            // goes on to the next name. A text means the move itself failed, and that ends the
            // attempt.
            if (!motivo.isEmpty()) {
                imposta(error, motivo);
                return false;
            }
        }
        nome = QStringLiteral("%1 (%2)%3")
                   .arg(fi.completeBaseName())
                   .arg(n)
                   .arg(fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
    }
}

int SHFileOperation(FileOperation& op)
{
    // Results of an earlier run are cleared, so the same record can be used again.
    op.fAnyOperationsAborted = false;
    op.hNameMappings.clear();
    op.error.clear();

    if (op.wFunc == FO_DELETE) {
        // With this flag deletion means moving to the trash; without it the file is unlinked for
        // good.
        if (op.fFlags & FOF_ALLOWUNDO)
            return MoveToTrash(op.pFrom, &op.error) ? 0 : 1;
        if (!esiste(op.pFrom)) {
            op.error = QStringLiteral("Impossibile cancellare %1: %2.")
                           .arg(QDir::toNativeSeparators(op.pFrom), Reason(ENOENT));
            return 1;
        }
        if (::unlink(nativo(op.pFrom).constData()) != 0) {
            op.error = QStringLiteral("Impossibile cancellare %1: %2.")
                           .arg(QDir::toNativeSeparators(op.pFrom), Reason(errno));
            return 1;
        }
        return 0;
    }
    if (op.wFunc != FO_MOVE && op.wFunc != FO_COPY && op.wFunc != FO_RENAME) {
        op.error = QStringLiteral("Operazione sui file sconosciuta.");
        return 1;
    }
    if (op.pFrom.isEmpty() || op.pTo.isEmpty()) {
        op.error = QStringLiteral("Operazione sui file senza origine o destinazione.");
        return 1;
    }

    QString destinazione = op.pTo;
    // A folder as target receives the file under its own name: "/a/x.txt" to "/b" gives
    // "/b/x.txt". FO_RENAME takes pTo as the new name itself, even if it is a folder.
    if (op.wFunc != FO_RENAME && QFileInfo(op.pTo).isDir())
        destinazione = QDir(op.pTo).filePath(nomeDi(op.pFrom));

    // Stays false when the target was free, so a file that appears there after this check gives an
    // error instead of being overwritten without a question.
    bool sostituisci = false;
    // When source and target are the same file there is nothing to ask: CopyFile or MoveFile
    // reports it.
    if (esiste(destinazione) && !stessoFile(op.pFrom, destinazione)) {
        // Taken before FOF_NOCONFIRMATION: with both flags set, a free name is chosen and nothing
        // is replaced.
        if (op.fFlags & FOF_RENAMEONCOLLISION) {
            const QString libero = FreeName(destinazione);
            if (op.fFlags & FOF_WANTMAPPINGHANDLE)
                op.hNameMappings.append({destinazione, libero});
            destinazione = libero;
        } else if (op.fFlags & FOF_NOCONFIRMATION) {
            sostituisci = true;
        } else {
            const int risposta = forms::MsgBox(
                forms::Lines({QStringLiteral("Il file"), QDir::toNativeSeparators(destinazione),
                              QStringLiteral("esiste già. Sostituirlo?")}),
                forms::vbYesNo | forms::vbQuestion);
            // An answer other than Yes leaves the files untouched and still returns 0; the caller
            // learns of it from fAnyOperationsAborted.
            if (risposta != forms::vbYes) {
                op.fAnyOperationsAborted = true;
                return 0;
            }
            sostituisci = true;
        }
    }

    bool ok;
    if (op.wFunc == FO_COPY)
        ok = CopyFile(op.pFrom, destinazione, sostituisci, &op.error);
    else
        ok = MoveFile(op.pFrom, destinazione, sostituisci, &op.error);
    // The mapping was noted before the work, so after a failure it would name a file that was not
    // made.
    if (!ok)
        op.hNameMappings.clear();
    return ok ? 0 : 1;
}

} // namespace shellfile
