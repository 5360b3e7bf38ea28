#pragma once
// The state of a recordset: its statement, the rows read so far, the
// current row and the pending edit.
#include "platform/ado_connection.h"

#include <map>

namespace ado {

struct Recordset::Impl {
    enum : long { PosBOF = -1, PosDetached = -2, PosEOF = -3 };
    enum class Edit { None, Existing, New };

    Connection* connection = nullptr;
    Connection::Impl* ci = nullptr;
    QString source;
    QVariantList params;
    int lockType = adLockReadOnly;
    bool open = false;

    sqlite3_stmt* stmt = nullptr;
    bool done = false;        // every row of the statement is cached
    bool restart = false;     // the statement was reset after an error
    std::vector<Column> columns;
    std::vector<Row> rows;    // the rows read so far, in order
    // pos >= 0: index in rows (at EOF when past the last row);
    // PosDetached: `detached` is the current row, its position unknown;
    // PosEOF: at EOF without every row read.
    long pos = 0;
    Row detached;
    long fetched = 0;

    Edit edit = Edit::None;
    std::map<int, QVariant> pending; // storage values by column
    std::map<int, QChar> carried;    // a text chunk's last high surrogate
    long posBeforeNew = 0;
    Row detachedBeforeNew;

    ~Impl()
    {
        closeStatement();
        detach();
    }

    void attach(Connection* c)
    {
        if (ci == c->impl().get())
            return;
        detach();
        connection = c;
        ci = c->impl().get();
        ci->recordsets.insert(this);
    }
    void detach()
    {
        if (ci) {
            ci->recordsets.erase(this);
            forgetUndo();
        }
        ci = nullptr;
        connection = nullptr;
    }

    void forgetUndo()
    {
        std::erase_if(ci->undo, [this](const Connection::Impl::Undo& u) { return u.rs == this; });
    }

    void closeStatement()
    {
        if (ci)
            forgetUndo();
        if (stmt)
            sqlite3_finalize(stmt);
        stmt = nullptr;
        open = false;
        done = false;
        restart = false;
        rows.clear();
        detached.clear();
        pending.clear();
        carried.clear();
        edit = Edit::None;
        pos = 0;
    }

    void requireOpen() const
    {
        if (!open || !ci || !ci->db)
            throw closedRecordset();
    }
    void requireWritable() const
    {
        requireOpen();
        if (lockType == adLockReadOnly)
            throw readOnlyRecordset();
    }

    [[noreturn]] void fail(int rc, const QString& action) const
    {
        raiseEngine(ci ? ci->db : nullptr, rc, action, ci ? ci->dataSource : QString());
    }

    // Steps the statement once: true on a row, false at its end; after an
    // error the statement starts again on the next step.
    bool stepOnce()
    {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        const int error = stepError(stmt, rc);
        if (rc == SQLITE_DONE) {
            done = true;
            return false;
        }
        restart = true;
        fail(error, ActionRead);
    }

    // One more row fetched.
    bool step()
    {
        if (!stepOnce())
            return false;
        ++fetched;
        return true;
    }

    // Steps one row of the statement into the cache.
    bool fetchNext()
    {
        if (done)
            return false;
        if (restart) {
            // The statement starts again (after an error, or reset to
            // release its lock): skip what is cached.
            restart = false;
            for (size_t i = 0; i < rows.size(); ++i)
                if (!stepOnce())
                    return false;
        }
        if (!step())
            return false;
        rows.push_back(readRow(stmt));
        ci->postReleaseReadLocks();
        return true;
    }

    bool ensure(long index)
    {
        while (long(rows.size()) <= index)
            if (!fetchNext())
                return false;
        return true;
    }

    void fetchAll()
    {
        while (fetchNext()) {
        }
    }

    bool empty() { return rows.empty() && !ensure(0); }

    const Row* currentRow()
    {
        if (pos == PosDetached)
            return &detached;
        if (pos >= 0 && ensure(pos))
            return &rows[size_t(pos)];
        return nullptr;
    }
    Row* currentRowMutable() { return const_cast<Row*>(currentRow()); }

    QVariant storageValue(int index)
    {
        requireOpen();
        checkIndex(index);
        const auto p = pending.find(index);
        if (p != pending.end())
            return p->second;
        if (edit == Edit::New)
            return {};
        const Row* r = currentRow();
        if (!r)
            throw noCurrentRow();
        return r->at(size_t(index));
    }

    void checkIndex(int index) const
    {
        if (index < 0 || index >= int(columns.size()))
            throw Error(Kind::Other, QStringLiteral("Il campo numero %1 non esiste.").arg(index));
    }

    // Starts editing the current row (or the pending new one).
    void beginEdit()
    {
        requireWritable();
        if (edit != Edit::None)
            return;
        if (!currentRow())
            throw noCurrentRow();
        edit = Edit::Existing;
    }

    // A pending edit is written before the cursor moves away from it; a new
    // row nobody assigned anything to is dropped.
    void flush()
    {
        if (edit == Edit::New && pending.empty())
            cancel();
        else if (edit != Edit::None)
            update();
    }

    void cancel()
    {
        if (edit == Edit::New) {
            pos = posBeforeNew;
            detached = detachedBeforeNew;
        }
        pending.clear();
        carried.clear();
        edit = Edit::None;
    }

    void bindColumnValue(sqlite3_stmt* s, int index, const Column& c, const QVariant& st,
                         const QString& action)
    {
        const int rc = bindStorage(s, index, st, c.declared == FieldType::Text);
        if (rc != SQLITE_OK)
            fail(rc, action);
    }

    // The first chunk replaces the stored value; later ones append.
    void appendBytes(int index, const QByteArray& bytes)
    {
        QByteArray value;
        const auto p = pending.find(index);
        if (p != pending.end() && p->second.isValid())
            value = p->second.typeId() == QMetaType::QByteArray ? p->second.toByteArray()
                                                                : p->second.toString().toUtf8();
        value.append(bytes);
        pending[index] = value;
    }

    QString baseTable(const std::vector<int>& cols) const;
    void update();
    void insertRow();
    void updateRow();
    bool rowExists(const QString& target, const Column& key, const QVariant& value);
    void rereadColumns(const QString& target, int key, const std::vector<int>& cols, Row& row);
};

} // namespace ado
