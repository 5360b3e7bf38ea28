/*
 * Moves the content of a blob column between the data file and a QIODevice in pieces of at most
 * ChunkSize bytes, through SQLite's incremental blob calls. RowidOf finds a row by its Codice, and
 * the rowid then addresses the value in Length, WriteFrom and ReadTo. Statement and Handle own the
 * SQLite objects, release them on exit and turn failed result codes into an Error naming the
 * attempted action. These calls cannot change a value's size, so before WriteFrom the caller must
 * have opened a transaction and given the row a value of the final length.
 */
#include "platform/blob.h"

#include "platform/enginereason.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QStringList>

namespace blob {

namespace {

using platform::Error;

// Table, column and index names cannot be bound as parameters, so they are put into the SQL as
// quoted identifiers. A quote inside a name is doubled: a"b becomes "a""b".
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A null handle is reported as a closed data file, before it can reach an SQLite call.
sqlite3* handleOf(ado::Connection& connection)
{
    sqlite3* db = connection.handle();
    if (!db)
        throw Error(Error::Kind::Other,
                    QStringLiteral("Il file di dati non è aperto."));
    return db;
}

// Returns the error instead of throwing it, so that Handle can release its blob first; raise is
// the form that throws at once.
Error failure(ado::Connection& connection, int rc, const QString& what)
{
    const platform::EngineReason r = platform::EngineReasonFor(connection.handle(), rc);
    const QString file = QDir::toNativeSeparators(connection.DataSource());
    return Error(r.kind, QStringLiteral("%1\r\nnel file di dati\r\n%2\r\n%3").arg(what, file, r.text),
                 connection.DataSource());
}

[[noreturn]] void raise(ado::Connection& connection, int rc, const QString& what)
{
    throw failure(connection, rc, what);
}

// One prepared statement, finalized on every way out.
class Statement {
public:
    Statement(ado::Connection& connection, const QString& sql, const QString& what)
        : connection_(connection), what_(what)
    {
        // If preparing fails, SQLite leaves st_ null. That matters because a constructor that
        // throws gets no destructor call, and so nothing is left to finalize.
        const int rc = sqlite3_prepare_v2(handleOf(connection), sql.toUtf8().constData(), -1,
                                          &st_, nullptr);
        if (rc != SQLITE_OK)
            raise(connection_, rc, what_);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when this method
        // returns. Parameter indexes start at 1.
        check(sqlite3_bind_text(st_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, qint64 value) { check(sqlite3_bind_int64(st_, index, value)); }
    // True while there is a row.
    bool step()
    {
        // Column values and pointers taken from get() hold only until the next step, so callers
        // copy them first.
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            raise(connection_, rc, what_);
        return false;
    }
    sqlite3_stmt* get() const { return st_; }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            raise(connection_, rc, what_);
    }
    ado::Connection& connection_;
    QString what_;
    sqlite3_stmt* st_ = nullptr;
};

// One open blob handle, closed on every way out.
class Handle {
public:
    // Opens a value of the "main" database. A failed opening for writing is examined further, to
    // name an index that stands in the way.
    Handle(ado::Connection& connection, const QString& table, const QString& column,
           qint64 rowid, bool write, const QString& what)
        : connection_(connection), what_(what)
    {
        const int rc = sqlite3_blob_open(handleOf(connection), "main", table.toUtf8().constData(),
                                         column.toUtf8().constData(), rowid, write ? 1 : 0, &blob_);
        if (rc != SQLITE_OK) {
            // The error is built before anything else runs on the connection, because later calls
            // can replace the message SQLite keeps there. The blob is closed here since the
            // destructor does not run for a constructor that throws.
            const Error refused = failure(connection_, rc, what_);
            sqlite3_blob_close(blob_);
            blob_ = nullptr;
            // The low byte is the primary code, so an extended code such as 257 also counts as
            // SQLITE_ERROR, which is 1. refuseIndexed throws its own error or returns, and then
            // the first error is thrown.
            if (write && (rc & 0xff) == SQLITE_ERROR)
                refuseIndexed(table, column);
            throw refused;
        }
    }
    // blob_ is null after close(). The result of closing is dropped here, so a writer must call
    // close() itself to learn of a late failure.
    ~Handle()
    {
        if (blob_)
            sqlite3_blob_close(blob_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    qint64 bytes() const { return sqlite3_blob_bytes(blob_); }
    void read(char* buffer, int n, int offset)
    {
        const int rc = sqlite3_blob_read(blob_, buffer, n, offset);
        if (rc != SQLITE_OK)
            raise(connection_, rc, what_);
    }
    void write(const char* buffer, int n, int offset)
    {
        const int rc = sqlite3_blob_write(blob_, buffer, n, offset);
        if (rc != SQLITE_OK)
            raise(connection_, rc, what_);
    }
    // Closing reports the failure of a write that the handle had kept.
    void close()
    {
        // SQLite frees the handle even when closing reports an error. blob_ is therefore cleared
        // first, or the destructor would close it a second time when raise throws.
        sqlite3_blob* b = blob_;
        blob_ = nullptr;
        const int rc = sqlite3_blob_close(b);
        if (rc != SQLITE_OK)
            raise(connection_, rc, what_);
    }

private:
    // The engine writes in place only a column that no index covers, and
    // takes an index on an expression as covering every column: such an
    // index is named in the error. Returns when there is none.
    void refuseIndexed(const QString& table, const QString& column)
    {
        QStringList indexes;
        {
            Statement st(connection_,
                         QStringLiteral("SELECT name FROM sqlite_master "
                                        "WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE"),
                         what_);
            st.bind(1, table);
            while (st.step())
                indexes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        }
        for (const QString& index : indexes) {
            Statement st(connection_, QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoted(index)), what_);
            while (st.step()) {
                // Column 5 is nonzero for key columns of the index and zero for those it merely
                // carries, which do not count here.
                const bool key = sqlite3_column_int(st.get(), 5) != 0;
                const int cid = sqlite3_column_int(st.get(), 1);
                const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2));
                // A cid of -2 marks an expression. The name is null for an expression or the
                // rowid, so it is tested before being compared.
                if (key && (cid == -2 || (name && QString::fromUtf8(name).compare(column, Qt::CaseInsensitive) == 0)))
                    throw Error(Error::Kind::Sql,
                                QStringLiteral("%1\r\nnel file di dati\r\n%2\r\nperché l'indice %3 della "
                                               "tabella %4 impedisce di scrivere la colonna %5 a blocchi.")
                                    .arg(what_, QDir::toNativeSeparators(connection_.DataSource()),
                                         index, table, column),
                                connection_.DataSource());
            }
        }
    }

    ado::Connection& connection_;
    QString what_;
    sqlite3_blob* blob_ = nullptr;
};

// Callers ask this first because a blob handle cannot be opened on a NULL value. It also detects a
// row that is gone, which raises an error instead of counting as NULL.
bool isNull(ado::Connection& connection, const QString& table, const QString& column,
            qint64 rowid, const QString& what)
{
    // typeof() reads the value's type without loading the value; IS NULL
    // would load it whole.
    Statement st(connection,
                 QStringLiteral("SELECT typeof(%1) = 'null' FROM %2 WHERE rowid = ?")
                     .arg(quoted(column), quoted(table)),
                 what);
    st.bind(1, rowid);
    if (!st.step())
        throw Error(Error::Kind::Sql,
                    QStringLiteral("%1: la riga non esiste più nel file di dati.").arg(what),
                    connection.DataSource());
    return sqlite3_column_int(st.get(), 0) != 0;
}

} // namespace

// A new limit of -1 changes nothing and makes SQLite return the current one, in bytes.
qint64 MaxLength(ado::Connection& connection)
{
    return sqlite3_limit(handleOf(connection), SQLITE_LIMIT_LENGTH, -1);
}

// Empty when no row has this Codice; if several do, the first one returned is used.
std::optional<qint64> RowidOf(ado::Connection& connection, const QString& table,
                              const QString& codice)
{
    Statement st(connection,
                 QStringLiteral("SELECT rowid FROM %1 WHERE Codice = ?").arg(quoted(table)),
                 QStringLiteral("Impossibile cercare il record %1").arg(codice));
    st.bind(1, codice);
    if (!st.step())
        return std::nullopt;
    return sqlite3_column_int64(st.get(), 0);
}

// Returns -1 for NULL, which keeps it apart from an empty value of length 0.
qint64 Length(ado::Connection& connection, const QString& table, const QString& column,
              qint64 rowid)
{
    const QString what = QStringLiteral("Impossibile leggere la lunghezza del contenuto");
    if (isNull(connection, table, column, rowid, what))
        return -1;
    Handle h(connection, table, column, rowid, false, what);
    return h.bytes();
}

void WriteFrom(ado::Connection& connection, const QString& table, const QString& column,
               qint64 rowid, QIODevice& source, qint64 length)
{
    const QString what = QStringLiteral("Impossibile scrivere il contenuto del file");
    // Autocommit is on when no transaction is open. Pieces written before a failure stay in the
    // value until the caller rolls back; this function neither commits nor rolls back.
    if (sqlite3_get_autocommit(handleOf(connection)))
        throw Error(Error::Kind::Other,
                    QStringLiteral("%1: la scrittura deve avvenire dentro una transazione.").arg(what),
                    connection.DataSource());
    Handle h(connection, table, column, rowid, true, what);
    // The handle can only overwrite existing bytes, so a shorter value could not take the file and
    // a longer one would keep old bytes at its end.
    if (h.bytes() != length)
        throw Error(Error::Kind::Other,
                    QStringLiteral("%1: lo spazio preparato nel file di dati non corrisponde "
                                   "alla lunghezza del file.").arg(what),
                    connection.DataSource());
    // Never larger than the content, and at least one byte: for length 0 the buffer has size 1 and
    // the loop does not run.
    QByteArray buffer(int(qMin(ChunkSize, qMax<qint64>(length, 1))), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < length) {
        const qint64 want = qMin<qint64>(buffer.size(), length - offset);
        // The source may give less than asked, so only got bytes are written and counted. With
        // length 10 and reads of 6 and 4, offset goes 0, 6, 10. Zero or a negative count before
        // the end is an error.
        const qint64 got = source.read(buffer.data(), want);
        if (got <= 0)
            throw Error(Error::Kind::FileSystem,
                        QStringLiteral("%1: il file è stato letto solo in parte (%2 di %3 byte).")
                            .arg(what).arg(offset).arg(length));
        // The narrowing to int holds because length equals h.bytes(), which SQLite reports as an
        // int.
        h.write(buffer.constData(), int(got), int(offset));
        offset += got;
    }
    // Closed explicitly so that a failure is raised; the destructor would drop it.
    h.close();
}

// Returns the number of bytes written to target. A NULL value writes nothing and returns 0, the
// same as an empty one; Length tells the two apart.
qint64 ReadTo(ado::Connection& connection, const QString& table, const QString& column,
              qint64 rowid, QIODevice& target)
{
    const QString what = QStringLiteral("Impossibile leggere il contenuto dell'allegato");
    if (isNull(connection, table, column, rowid, what))
        return 0;
    Handle h(connection, table, column, rowid, false, what);
    const qint64 length = h.bytes();
    QByteArray buffer(int(qMin(ChunkSize, qMax<qint64>(length, 1))), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < length) {
        const int n = int(qMin<qint64>(buffer.size(), length - offset));
        h.read(buffer.data(), n, int(offset));
        // Anything short of n bytes counts as failure. What was already written stays in target,
        // and removing it is left to the caller.
        if (target.write(buffer.constData(), n) != n)
            throw Error(Error::Kind::FileSystem,
                        QStringLiteral("Impossibile scrivere il file: %1").arg(target.errorString()));
        offset += n;
    }
    h.close();
    return length;
}

} // namespace blob
