#pragma once
// What the files of the data engine share: the statement, the cached row and
// its columns, the storage conversions and the errors the engine
// raises. Included by the engine's own files only; ado.h is the interface.
//
// Rows are cached as storage values: an invalid QVariant (NULL), qint64,
// double, QString (TEXT) or QByteArray (BLOB); Field::Value() turns them into
// the program's types (int, QDateTime for DATETIME columns).
#include "platform/ado.h"
#include "platform/enginereason.h"

#include <sqlcipher/sqlite3.h>

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace ado {

using Kind = Error::Kind;

inline const QString CRLF = QStringLiteral("\r\n");

inline bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

inline QString quoteId(const QString& name)
{
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

// ---- connection strings ----

struct ConnectionParts {
    QString provider;
    bool hasProvider = false;
    QString dataSource;
    QString password;
};

ConnectionParts parseConnectionString(const QString& cs);
void checkProvider(const QString& provider);

// ---- errors ----

using platform::EngineReason;
using platform::EngineReasonFor;

[[noreturn]] void raiseEngine(sqlite3* db, int rc, const QString& action, const QString& path);
Error openError(Kind kind, const QString& path, const QString& reason);
Error closedRecordset();
Error noCurrentRow();
Error readOnlyRecordset();

inline const QString ActionRead = QStringLiteral("Impossibile leggere i dati del file di dati");
inline const QString ActionWrite = QStringLiteral("Impossibile salvare i dati nel file di dati");
inline const QString ActionExecute = QStringLiteral("Impossibile eseguire il comando sul file di dati");

// ---- progress of long work ----

// True while the handler runs inside a statement of the engine.
extern bool insideProgress;
void installProgressHandler(sqlite3* db);

// ---- values and columns ----

std::optional<FieldType> typeFromDeclaration(const QString& declared);
bool isNullish(const QVariant& v);
// The storage form of a value with no column type (parameters, untyped
// columns).
QVariant toStorage(const QVariant& v);

struct Column {
    QString name;     // the result column's name
    QString table;    // empty for a computed column
    QString origin;   // the table's column name
    QString database; // "main" for the data file
    std::optional<FieldType> declared;
    bool nocase = false;
};

QVariant toColumnStorage(const Column& c, const QVariant& v);
// The program's value of a storage value.
QVariant present(const Column& c, const QVariant& st);
QString storageText(const QVariant& st);
bool storageEqual(const Column& c, const QVariant& a, const QVariant& b);

using Row = std::vector<QVariant>;

Row readRow(sqlite3_stmt* s);
// Binds a storage value; a byte value goes in as text when asText.
int bindStorage(sqlite3_stmt* s, int index, const QVariant& st, bool asText = false);

// A prepared statement that finalizes itself.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(s); }
};

// The error of a failed step, as the statement's reset reports it.
inline int stepError(sqlite3_stmt* s, int rc)
{
    const int rr = sqlite3_reset(s);
    return rr != SQLITE_OK ? rr : rc;
}

// ---- the connection ----

// The schema is read and written with 4,096-byte pages (set before its first read).
int useLargePages(sqlite3* db, const char* schema = "main");

} // namespace ado
