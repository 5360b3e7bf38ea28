// Compaction: the committed state of a data file copied into a new one,
// its indexes rebuilt and checked; a journal left by an interrupted write
// settled first.
#include "platform/ado_connection.h"

#include "platform/shellfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ado {

void SettleJournal(const QString& connectionString)
{
    const ConnectionParts p = parseConnectionString(connectionString);
    const QString path = p.dataSource;
    const QByteArray journal = QFile::encodeName(path + QStringLiteral("-journal"));
    struct stat st;
    if (path.isEmpty() || ::lstat(journal.constData(), &st) != 0)
        return;
    auto refuse = [&](Kind kind, const QString& reason) {
        return Error(kind,
                     QStringLiteral("Il file di dati") + CRLF + path + CRLF
                         + QStringLiteral("ha modifiche rimaste a metà (nel file %1) che non è stato "
                                          "possibile annullare:")
                               .arg(QFileInfo(QFile::decodeName(journal)).fileName())
                         + CRLF + reason + CRLF + QStringLiteral("Il file è stato lasciato com'è."),
                     path);
    };
    Connection c;
    try {
        // The first read of the opening rolls the journal back.
        c.Open(connectionString);
        if (::lstat(journal.constData(), &st) == 0) {
            // Still there: another program is writing, or the journal holds
            // nothing to undo (then it goes once the file is ours).
            c.BeginTrans();
            if (::lstat(journal.constData(), &st) == 0)
                ::unlink(journal.constData());
            c.RollbackTrans();
        }
        c.Close();
    } catch (const Error& e) {
        const QStringList lines = e.message().split(CRLF);
        throw refuse(e.kind(), e.kind() == Kind::Locked
                                   ? QStringLiteral("il file è in uso da un altro programma che lo sta modificando.")
                                   : lines.last());
    }
}

void CompactDatabase(const QString& sourceConnectionString,
                     const QString& destinationConnectionString)
{
    const ConnectionParts src = parseConnectionString(sourceConnectionString);
    const ConnectionParts dst = parseConnectionString(destinationConnectionString);
    checkProvider(src.provider);
    checkProvider(dst.provider);
    const QString action = QStringLiteral("Impossibile compattare il file di dati") + CRLF
        + src.dataSource + CRLF + QStringLiteral("nel file") + CRLF + dst.dataSource;
    if (dst.dataSource.isEmpty())
        throw Error(Kind::FileSystem,
                    QStringLiteral("Impossibile compattare il file di dati: manca il file di "
                                   "destinazione."));
    const QFileInfo target(dst.dataSource);
    if (target.exists() || target.isSymLink())
        throw Error(Kind::FileSystem,
                    action + CRLF + QStringLiteral("Il file di destinazione esiste già."),
                    dst.dataSource);

    // The committed state is what gets copied; the source is only read.
    SettleJournal(sourceConnectionString);
    Connection c;
    c.impl()->readOnly = true;
    try {
        c.Open(sourceConnectionString);
    } catch (...) {
        c.impl()->readOnly = false;
        throw;
    }
    c.impl()->readOnly = false;
    sqlite3* db = c.handle();
    // The source is open without SQLITE_OPEN_CREATE, and so is what it
    // attaches: the destination starts as an empty file (an empty database),
    // readable by its owner only until it is complete.
    {
        const int fd = ::open(QFile::encodeName(dst.dataSource).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const QString reason = shellfile::Reason(errno);
            c.Close();
            throw Error(Kind::FileSystem, action + CRLF + QStringLiteral("Il file non può essere creato: %1.").arg(reason),
                        dst.dataSource);
        }
        ::close(fd);
    }
    bool attached = false;
    auto removePartial = [&] {
        if (attached)
            sqlite3_exec(db, "DETACH DATABASE lorvane_copia", nullptr, nullptr, nullptr);
        c.Close();
        QFile::remove(dst.dataSource);
        QFile::remove(dst.dataSource + QStringLiteral("-journal"));
    };
    auto failWith = [&](int rc) {
        const EngineReason r = EngineReasonFor(db, rc);
        removePartial();
        throw Error(r.kind, action + CRLF + r.text, dst.dataSource);
    };
    {
        Statement st;
        int rc = sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS lorvane_copia KEY ?", -1, &st.s,
                                    nullptr);
        if (rc != SQLITE_OK)
            failWith(rc);
        const QByteArray path = QFile::encodeName(dst.dataSource);
        const QByteArray key = dst.password.toUtf8();
        sqlite3_bind_text(st.s, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        // An empty key (a text, not NULL) writes the copy without a password.
        sqlite3_bind_text(st.s, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st.s);
        if (rc != SQLITE_DONE)
            failWith(stepError(st.s, rc));
        attached = true;
    }
    // An encrypted copy gets the pages of new data files.
    if (!dst.password.isEmpty()) {
        const int rc = useLargePages(db, "lorvane_copia");
        if (rc != SQLITE_OK)
            failWith(rc);
    }
    // The copy is removed when anything fails: it needs no journal. Its
    // indexes are rebuilt and checked in a larger cache.
    int rc = sqlite3_exec(db, "PRAGMA lorvane_copia.journal_mode = OFF; PRAGMA lorvane_copia.cache_size = -65536",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failWith(rc);
    rc = sqlite3_exec(db, "SELECT sqlcipher_export('lorvane_copia')", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failWith(rc);
    // The export copies each index as it is, a damaged one too: the copy's
    // indexes are built again from its tables, and the copy is checked.
    auto damaged = [&] {
        removePartial();
        throw Error(Kind::Damaged,
                    action + CRLF
                        + QStringLiteral("Il file è danneggiato oltre ciò che la compattazione può riparare: "
                                         "è stato lasciato com'era."),
                    dst.dataSource);
    };
    QStringList tables;
    {
        Statement st;
        rc = sqlite3_prepare_v2(db, "SELECT name FROM lorvane_copia.sqlite_master WHERE type = 'table'", -1,
                                &st.s, nullptr);
        if (rc != SQLITE_OK)
            failWith(rc);
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
        if (rc != SQLITE_DONE)
            failWith(stepError(st.s, rc));
    }
    rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < tables.size(); ++i)
        rc = sqlite3_exec(db, ("REINDEX lorvane_copia." + quoteId(tables[i])).toUtf8().constData(), nullptr,
                          nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // A unique index that let a duplicate in cannot be built again.
        if ((rc & 0xff) == SQLITE_CONSTRAINT || (rc & 0xff) == SQLITE_CORRUPT)
            damaged();
        failWith(rc);
    }
    {
        Statement st;
        rc = sqlite3_prepare_v2(db, "PRAGMA lorvane_copia.integrity_check(1)", -1, &st.s, nullptr);
        if (rc != SQLITE_OK)
            failWith(rc);
        rc = sqlite3_step(st.s);
        if (rc != SQLITE_ROW) {
            rc = stepError(st.s, rc);
            if ((rc & 0xff) == SQLITE_CORRUPT)
                damaged();
            failWith(rc);
        }
        if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)), "ok") != 0)
            damaged();
    }
    rc = sqlite3_exec(db, "DETACH DATABASE lorvane_copia", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failWith(rc);
    attached = false;
    c.Close();
}

} // namespace ado
