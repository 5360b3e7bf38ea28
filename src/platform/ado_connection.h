#pragma once
// The state of a connection, shared with its recordsets and the compaction.
#include "platform/ado_internal.h"

#include <QTimer>
#include <memory>
#include <set>
#include <vector>

namespace ado {

inline bool blankTail(const char* tail)
{
    for (; tail && *tail; ++tail)
        if (*tail != ';' && !QChar::isSpace(uchar(*tail)))
            return false;
    return true;
}

struct Connection::Impl {
    QString provider;
    QString connectionString;
    int cursorLocation = adUseServer;
    QString dataSource;
    sqlite3* db = nullptr;
    int depth = 0;
    bool readOnly = false; // the next Open only reads the file (a compaction's source)
    std::set<Recordset::Impl*> recordsets; // every recordset opened on it
    std::unique_ptr<QTimer> releaseTimer;
    std::set<sqlite3_stmt*> kept; // statements of other owners (ReleaseWhenIdle)
    // Rows that recordsets updated inside the open transaction, as they were
    // before, by transaction level: a rollback puts them back, so that what a
    // recordset holds (and compares at its next update) is what the file holds.
    struct Undo {
        Recordset::Impl* rs;
        long pos;
        int level;
        Row before;
    };
    std::vector<Undo> undo;

    sqlite3* requireOpen() const
    {
        if (!db)
            throw Error(Kind::Other,
                        dataSource.isEmpty()
                            ? QStringLiteral("Nessun file di dati è aperto.")
                            : QStringLiteral("Il file di dati") + CRLF + dataSource + CRLF
                                  + QStringLiteral("non è aperto."),
                        dataSource);
        return db;
    }

    // Prepares one statement and binds its parameters.
    // `extra` parameters at the end are bound by the caller.
    void prepare(Statement& st, const QString& sql, const QVariantList& params,
                 const QString& action, int extra = 0) const
    {
        requireOpen();
        const QByteArray u = sql.toUtf8();
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st.s, &tail);
        if (rc != SQLITE_OK)
            raiseEngine(db, rc, action, dataSource);
        if (!st.s)
            throw Error(Kind::Sql, action + CRLF + dataSource + CRLF
                                       + QStringLiteral("L'istruzione è vuota."),
                        dataSource);
        if (!blankTail(tail))
            throw Error(Kind::Sql, action + CRLF + dataSource + CRLF
                                       + QStringLiteral("Il testo contiene più di un'istruzione."),
                        dataSource);
        bind(st.s, params, extra, action);
    }

    void bind(sqlite3_stmt* s, const QVariantList& params, int extra, const QString& action) const
    {
        const int expected = sqlite3_bind_parameter_count(s) - extra;
        if (expected != params.size())
            throw Error(Kind::Sql,
                        action + CRLF + dataSource + CRLF
                            + QStringLiteral("L'istruzione richiede %1 parametri, ne sono stati "
                                             "dati %2.")
                                  .arg(expected)
                                  .arg(params.size()),
                        dataSource);
        for (int i = 0; i < params.size(); ++i) {
            const int rc = bindStorage(s, i + 1, toStorage(params.at(i)));
            if (rc != SQLITE_OK)
                raiseEngine(db, rc, action, dataSource);
        }
    }

    void exec(const char* sql, const QString& action) const
    {
        const int rc = sqlite3_exec(requireOpen(), sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            raiseEngine(db, rc, action, dataSource);
    }

    void closeRecordsets();
    void restoreRows(int level);
    void postReleaseReadLocks();
    void releaseReadLocks();
};

} // namespace ado
