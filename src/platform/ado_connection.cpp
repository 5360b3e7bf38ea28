// The connection: opening a data file, statements, transactions, and the
// read locks of statements stepped part of the way.
#include "platform/ado_recordset.h"

#include "platform/shellfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>

namespace ado {

namespace {

constexpr int BusyTimeoutMs = 5000;

const char* const TabelleDati[] = {
    "Archivi", "Registri", "Voci", "Individui", "Famiglie", "FamiglieConiugi",
    "FamiglieGenitori", "Eventi", "Binari", "Luoghi", "Comunicazioni",
    "Operatori", "OperatoriContesti", "Traduzioni"};

} // namespace

void Connection::Impl::closeRecordsets()
{
    for (Recordset::Impl* r : recordsets)
        r->closeStatement();
}

void Connection::Impl::restoreRows(int level)
{
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
        if (u->level < level)
            continue;
        Recordset::Impl* r = u->rs;
        if (u->pos == Recordset::Impl::PosDetached) {
            if (!r->detached.empty())
                r->detached = u->before;
        } else if (u->pos >= 0 && size_t(u->pos) < r->rows.size()) {
            r->rows[size_t(u->pos)] = u->before;
        }
    }
    std::erase_if(undo, [level](const Undo& u) { return u.level >= level; });
}

// A statement stepped part of the way holds the engine's read lock on the
// file, which makes another program's save wait and fail. Once reading has
// paused for IdleReleaseMs such statements are reset; the next read of
// their recordset steps again past the rows it holds. Reads that follow one
// another (a scroll, a loop) keep their statement.
void Connection::Impl::postReleaseReadLocks()
{
    if (!QCoreApplication::instance())
        return;
    if (!releaseTimer) {
        releaseTimer = std::make_unique<QTimer>();
        releaseTimer->setSingleShot(true);
        releaseTimer->setInterval(IdleReleaseMs);
        QObject::connect(releaseTimer.get(), &QTimer::timeout, [this] { releaseReadLocks(); });
    }
    releaseTimer->start();
}

void Connection::Impl::releaseReadLocks()
{
    if (!db) {
        kept.clear();
        return;
    }
    // Inside a transaction the lock is the transaction's: its end posts again.
    if (!sqlite3_get_autocommit(db))
        return;
    // Long work is running a statement: after it.
    if (insideProgress) {
        postReleaseReadLocks();
        return;
    }
    for (Recordset::Impl* r : recordsets)
        if (r->stmt && sqlite3_stmt_busy(r->stmt)) {
            sqlite3_reset(r->stmt);
            r->restart = true;
        }
    // Only statements that still exist are looked at.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (kept.count(s) && sqlite3_stmt_busy(s))
            sqlite3_reset(s);
    kept.clear();
}

void ReleaseWhenIdle(Connection& connection, sqlite3_stmt* statement)
{
    const auto c = connection.impl();
    if (!c->db || !statement)
        return;
    c->kept.insert(statement);
    c->postReleaseReadLocks();
}

// ---- Connection ----

Connection::Connection() : d(std::make_shared<Impl>()) {}

Connection::~Connection()
{
    try {
        Close();
    } catch (...) {
    }
    for (Recordset::Impl* r : std::set<Recordset::Impl*>(d->recordsets)) {
        r->ci = nullptr;
        r->connection = nullptr;
    }
    d->recordsets.clear();
}

QString Connection::Provider() const { return d->provider; }
void Connection::setProvider(const QString& provider) { d->provider = provider; }
int Connection::CursorLocation() const { return d->cursorLocation; }
void Connection::setCursorLocation(int location) { d->cursorLocation = location; }
QString Connection::ConnectionString() const { return d->connectionString; }
void Connection::setConnectionString(const QString& cs)
{
    d->connectionString = cs;
    const ConnectionParts p = parseConnectionString(cs);
    if (p.hasProvider)
        d->provider = p.provider;
}
QString Connection::DataSource() const { return d->dataSource; }
int Connection::State() const { return d->db ? adStateOpen : adStateClosed; }
int Connection::TransactionDepth() const { return d->depth; }
sqlite3* Connection::handle() const { return d->db; }

bool Connection::HasMoved() const
{
    int moved = 0;
    return d->db && sqlite3_file_control(d->db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

// Files made from the template since it has 4,096-byte pages read with
// that page size; older ones, with the engine's 1,024 bytes, are tried
// first. The key is derived once for both; a rollback journal is played
// back only once the page size fits.
int useLargePages(sqlite3* db, const char* schema)
{
    const QByteArray sql = QByteArray("PRAGMA ") + schema + ".cipher_page_size = 4096";
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

namespace {

// Reads the table names; the first read of a keyed file also checks the key.
int readTables(sqlite3* db, QStringList& tables)
{
    tables.clear();
    Statement st;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1,
                                &st.s, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
    if (rc == SQLITE_DONE)
        return SQLITE_OK;
    return stepError(st.s, rc);
}

int readTablesWithLargePages(sqlite3* db, QStringList& tables)
{
    const int rc = useLargePages(db);
    if (rc != SQLITE_OK)
        return rc;
    return readTables(db, tables);
}

// Read-only goes in the file's name, not in the connection's flags, so that
// a database the connection attaches (a compaction's copy) can be written.
sqlite3* openFile(const QString& path, int& rc, bool readOnly = false)
{
    sqlite3* db = nullptr;
    const QByteArray name = readOnly
        ? "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?mode=ro"
        : QFile::encodeName(path);
    // Every connection is used by the one thread of the windows: the engine
    // takes no lock of its own on each call.
    rc = sqlite3_open_v2(name.constData(), &db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (readOnly ? SQLITE_OPEN_URI : 0), nullptr);
    if (db) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
    }
    return db;
}

// What the path names must be a file with something in it: a missing file,
// a folder, a device or a pipe (whose opening would wait for a writer) and
// an empty file are refused before the engine sees them.
void checkDataFilePath(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT)
            throw openError(Kind::FileNotFound, path, QStringLiteral("Il file non esiste."));
        if (e == ELOOP)
            throw openError(Kind::FileSystem, path,
                            QStringLiteral("Il percorso contiene collegamenti simbolici che rimandano "
                                           "l'uno all'altro senza fine."));
        throw openError(e == EACCES ? Kind::FileSystem : Kind::FileNotFound, path,
                        QStringLiteral("Il file non può essere raggiunto: %1.").arg(shellfile::Reason(e)));
    }
    if (S_ISDIR(st.st_mode))
        throw openError(Kind::NotADatabase, path,
                        QStringLiteral("Il percorso indica una cartella, non un file di dati."));
    if (!S_ISREG(st.st_mode))
        throw openError(Kind::NotADatabase, path,
                        QStringLiteral("Il percorso non indica un file ordinario (è un dispositivo, una "
                                       "coda o un socket), quindi non un file di dati."));
    if (st.st_size == 0)
        throw openError(Kind::NotADatabase, path,
                        QStringLiteral("Il file è vuoto: non è un file di dati di Lorvane."));
}

Error openFailure(sqlite3* db, int rc, const QString& path)
{
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        return openError(Kind::NotADatabase, path,
                         QStringLiteral("Il file non è un file di dati di Lorvane, oppure la "
                                        "password non corrisponde."));
    case SQLITE_CORRUPT:
        return openError(Kind::Damaged, path, QStringLiteral("Il file è danneggiato."));
    default: {
        const EngineReason r = EngineReasonFor(db, rc);
        return openError(r.kind, path, r.text);
    }
    }
}

} // namespace

void Connection::Open(const QString& connectionString, const QString& /*user*/,
                      const QString& /*password*/)
{
    if (d->db)
        throw Error(Kind::Other,
                    QStringLiteral("Il file di dati è già aperto.") + CRLF + d->dataSource,
                    d->dataSource);
    if (!connectionString.isEmpty())
        setConnectionString(connectionString);
    const ConnectionParts parts = parseConnectionString(d->connectionString);
    if (parts.hasProvider)
        d->provider = parts.provider;
    checkProvider(d->provider);
    const QString path = parts.dataSource;
    if (path.isEmpty())
        throw Error(Kind::FileNotFound,
                    QStringLiteral("Impossibile aprire il file di dati: la stringa di "
                                   "connessione non indica alcun file."));

    checkDataFilePath(path);
    const QFileInfo fi(path);
    if (!fi.isReadable())
        throw openError(Kind::FileSystem, path,
                        QStringLiteral("Il file non può essere letto: accesso negato."));
    const bool readOnly = d->readOnly;
    if (!readOnly && !fi.isWritable())
        throw openError(Kind::ReadOnly, path, QStringLiteral("Il file è di sola lettura."));
    if (!readOnly && !QFileInfo(fi.absolutePath()).isWritable())
        throw openError(Kind::ReadOnly, path,
                        QStringLiteral("La cartella che contiene il file è di sola lettura."));

    int rc = SQLITE_OK;
    sqlite3* db = openFile(path, rc, readOnly);
    if (rc != SQLITE_OK) {
        const Error e = openFailure(db, rc, path);
        sqlite3_close(db);
        throw e;
    }
    QStringList tables;
    const QByteArray key = parts.password.toUtf8();
    if (!key.isEmpty())
        sqlite3_key(db, key.constData(), int(key.size()));
    rc = readTables(db, tables);
    if ((rc & 0xff) == SQLITE_NOTADB && !key.isEmpty())
        rc = readTablesWithLargePages(db, tables);
    if ((rc & 0xff) == SQLITE_NOTADB && !key.isEmpty()) {
        // A file written without a database password opens without one.
        sqlite3_close(db);
        db = openFile(path, rc, readOnly);
        if (rc == SQLITE_OK)
            rc = readTables(db, tables);
    }
    auto give_up = [&](const Error& e) {
        sqlite3_close(db);
        throw e;
    };
    if (rc != SQLITE_OK)
        give_up(openFailure(db, rc, path));
    for (const char* name : TabelleDati) {
        bool found = false;
        for (const QString& t : tables)
            found = found || sameText(t, QLatin1String(name));
        if (!found)
            give_up(openError(Kind::MissingSchema, path,
                              QStringLiteral("Il file non contiene le tabelle di un file di "
                                             "dati di Lorvane (manca la tabella %1).")
                                  .arg(QLatin1String(name))));
    }
    if (!readOnly && sqlite3_db_readonly(db, "main") == 1)
        give_up(openError(Kind::ReadOnly, path, QStringLiteral("Il file è di sola lettura.")));
    for (const char* pragma : {"PRAGMA journal_mode = DELETE", "PRAGMA synchronous = FULL",
                               "PRAGMA foreign_keys = OFF"}) {
        rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            give_up(openFailure(db, rc, path));
    }
    installProgressHandler(db);
    d->db = db;
    d->depth = 0;
    d->dataSource = path;
}

void Connection::Close()
{
    if (!d->db)
        return;
    d->closeRecordsets();
    d->kept.clear();
    d->restoreRows(1);
    sqlite3_close_v2(d->db); // rolls back an open transaction
    d->db = nullptr;
    d->depth = 0;
}

long Connection::Execute(const QString& sql, const QVariantList& params)
{
    Statement st;
    d->prepare(st, sql, params, ActionExecute);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raiseEngine(d->db, stepError(st.s, rc), ActionExecute, d->dataSource);
    return sqlite3_stmt_readonly(st.s) ? 0 : long(sqlite3_changes(d->db));
}

void Connection::BeginTrans()
{
    const QString action = QStringLiteral("Impossibile iniziare la transazione sul file di dati");
    if (d->depth == 0)
        d->exec("BEGIN IMMEDIATE", action);
    else
        d->exec(QStringLiteral("SAVEPOINT lorvane_%1").arg(d->depth).toUtf8().constData(), action);
    ++d->depth;
}

void Connection::CommitTrans()
{
    const QString action = QStringLiteral("Impossibile confermare le modifiche nel file di dati");
    if (d->depth == 0)
        throw Error(Kind::Other, QStringLiteral("Nessuna transazione da confermare."));
    try {
        if (d->depth == 1)
            d->exec("COMMIT", action);
        else
            d->exec(QStringLiteral("RELEASE lorvane_%1").arg(d->depth - 1).toUtf8().constData(),
                    action);
    } catch (...) {
        if (d->db && sqlite3_get_autocommit(d->db)) {
            d->depth = 0; // the engine rolled the transaction back
            d->restoreRows(1);
        }
        d->postReleaseReadLocks();
        throw;
    }
    if (d->depth == 1)
        d->undo.clear();
    else
        for (Impl::Undo& u : d->undo)
            if (u.level == d->depth)
                --u.level; // the outer transaction may still roll it back
    --d->depth;
    if (d->depth == 0)
        d->postReleaseReadLocks();
}

void Connection::RollbackTrans()
{
    const QString action = QStringLiteral("Impossibile annullare le modifiche nel file di dati");
    if (d->depth == 0)
        throw Error(Kind::Other, QStringLiteral("Nessuna transazione da annullare."));
    if (!d->db) {
        d->depth = 0;
        d->undo.clear();
        return;
    }
    if (sqlite3_get_autocommit(d->db)) {
        d->depth = 0; // already rolled back by the engine
        d->restoreRows(1);
        return;
    }
    d->restoreRows(d->depth);
    if (d->depth == 1) {
        d->exec("ROLLBACK", action);
        d->postReleaseReadLocks();
    } else {
        const QByteArray name = QStringLiteral("lorvane_%1").arg(d->depth - 1).toUtf8();
        d->exec(("ROLLBACK TO " + name).constData(), action);
        d->exec(("RELEASE " + name).constData(), action);
    }
    --d->depth;
}

} // namespace ado
