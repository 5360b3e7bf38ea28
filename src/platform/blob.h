#pragma once
// Long values streamed between a file and a column of one row, in chunks,
// through the engine's incremental blob input and output: a file is never
// held whole in memory. Every failure raises platform::Error.
#include "platform/ado.h"

#include <QIODevice>
#include <QString>
#include <optional>

namespace blob {

// The largest value, in bytes, that the engine takes on this connection.
qint64 MaxLength(ado::Connection& connection);

// The rowid of the row of `table` whose Codice equals `codice`.
std::optional<qint64> RowidOf(ado::Connection& connection, const QString& table,
                              const QString& codice);

// The length of the column's value in that row; -1 for Null.
qint64 Length(ado::Connection& connection, const QString& table, const QString& column,
              qint64 rowid);

// Copies `length` bytes from `source` into the column's value, which must
// already be a blob of exactly that length (zeroblob). Runs only inside the
// caller's transaction. An index that keeps the engine from writing in place
// (on the column or on an expression) makes it fail with an Error naming the
// index; so does a source that gives fewer bytes. The caller's rollback then
// leaves the row as it was.
void WriteFrom(ado::Connection& connection, const QString& table, const QString& column,
               qint64 rowid, QIODevice& source, qint64 length);

// Copies the column's value into `target`; a Null value copies nothing.
// Returns the number of bytes copied.
qint64 ReadTo(ado::Connection& connection, const QString& table, const QString& column,
              qint64 rowid, QIODevice& target);

// The size of a chunk of the copies above.
inline constexpr qint64 ChunkSize = 1 << 20;

} // namespace blob
