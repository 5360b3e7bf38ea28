// Engine result codes as the kind of failure and its Italian reason.
#include "platform/enginereason.h"

#include "platform/shellfile.h"

#include <sqlcipher/sqlite3.h>

#include <cerrno>

namespace platform {

namespace {

using Kind = Error::Kind;

// The system's reason of a failed file access, when the engine kept it.
QString systemReason(sqlite3* db)
{
    // Zero covers both a missing connection and a failure without a system error. The result is
    // then empty, so the sentence it is put into reads "sul disco." with no empty brackets.
    const int e = db ? sqlite3_system_errno(db) : 0;
    return e ? QStringLiteral(" (%1)").arg(shellfile::Reason(e)) : QString();
}

} // namespace

// The code is narrowed in three steps whose order matters: a plain error is reclassified by its
// text, the one extended code with its own meaning is picked out, and the rest is judged by its
// primary code.
EngineReason EngineReasonFor(sqlite3* db, int rc)
{
    // Copied at once, since the engine's message buffer may change with the next call on the
    // connection.
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    // A statement run inside another (the export) reports the inner failure
    // as a plain error with the engine's English text.
    if ((rc & 0xff) == SQLITE_ERROR) {
        // The first match wins and replaces rc with a primary code for the switch below. "database
        // or disk is full" under SQLITE_ERROR becomes SQLITE_FULL and ends as FileSystem. Text
        // that matches nothing leaves rc alone, and the default case then quotes it.
        if (detail.contains(QLatin1String("disk is full")))
            rc = SQLITE_FULL;
        else if (detail.contains(QLatin1String("readonly database")))
            rc = SQLITE_READONLY;
        else if (detail.contains(QLatin1String("database is locked")))
            rc = SQLITE_BUSY;
        else if (detail.contains(QLatin1String("malformed")) || detail.contains(QLatin1String("not a database")))
            rc = SQLITE_CORRUPT;
        else if (detail.contains(QLatin1String("disk I/O error")))
            rc = SQLITE_IOERR;
        else if (detail.contains(QLatin1String("unable to open")))
            rc = SQLITE_CANTOPEN;
    }
    // Another program moved the file away and put another in its place.
    if (rc == SQLITE_READONLY_DBMOVED)
        return {Kind::Moved, QStringLiteral("Il file di dati è stato sostituito da un altro programma: aprirlo di nuovo.")};
    // The low byte is the primary code, so extended codes share its case: SQLITE_IOERR_READ is
    // 266, and 266 & 0xff gives 10, SQLITE_IOERR. The moved-file test has to come before this,
    // because SQLITE_READONLY_DBMOVED (1032) would be masked to 8 and reported as read-only.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {Kind::Locked, QStringLiteral("Il file è bloccato da un altro programma.")};
    case SQLITE_READONLY:
        return {Kind::ReadOnly, QStringLiteral("Il file è di sola lettura.")};
    case SQLITE_FULL:
        return {Kind::FileSystem, QStringLiteral("Il disco è pieno.")};
    case SQLITE_IOERR:
        // A full disk can also surface as an I/O error, so it gets the same sentence as
        // SQLITE_FULL.
        if (db && sqlite3_system_errno(db) == ENOSPC)
            return {Kind::FileSystem, QStringLiteral("Il disco è pieno.")};
        return {Kind::FileSystem,
                QStringLiteral("Errore di lettura o di scrittura sul disco%1.").arg(systemReason(db))};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {Kind::Damaged, QStringLiteral("Il file è danneggiato.")};
    case SQLITE_TOOBIG:
        return {Kind::TooLarge, QStringLiteral("Il valore è troppo grande per il file di dati.")};
    case SQLITE_CANTOPEN:
        return {Kind::FileSystem, QStringLiteral("Il file non può essere aperto%1.").arg(systemReason(db))};
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return {Kind::FileSystem, QStringLiteral("Accesso al file negato.")};
    case SQLITE_NOMEM:
        return {Kind::Other, QStringLiteral("Memoria insufficiente.")};
    case SQLITE_INTERRUPT:
        return {Kind::Sql, QStringLiteral("L'operazione è stata interrotta.")};
    case SQLITE_ABORT:
        return {Kind::Sql, QStringLiteral("La lettura è stata interrotta da una modifica annullata.")};
    case SQLITE_CONSTRAINT:
        return {Kind::Sql, QStringLiteral("I dati violano un vincolo del file (%1).").arg(detail)};
    default:
        return {Kind::Sql,
                QStringLiteral("Il motore dei dati ha rifiutato l'operazione (%1).").arg(detail)};
    }
}

} // namespace platform
