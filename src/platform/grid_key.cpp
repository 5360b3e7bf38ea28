// Resuming by key: the statement's order made total by the row's key, and
// the rows after a given row looked up by it.
#include "platform/grid.h"
#include "platform/grid_internal.h"

#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>

namespace grid {

using platform::Error;
using namespace detail;

namespace {

// A statement cut at its top-level clauses: "SELECT <list>", "FROM ...",
// the WHERE condition and the ORDER BY terms; not `ok` for any other form
// (a compound, a grouping, a limit).
struct Clauses {
    bool ok = false;
    QString select, from, where;
    QStringList order;
};

// The terms of a list split at its top-level commas.
QStringList topLevelSplit(const QString& s, const QVector<int>& commas, int from, int to)
{
    QStringList out;
    int start = from;
    for (int c : commas)
        if (c > from && c < to) {
            out << s.mid(start, c - start).trimmed();
            start = c + 1;
        }
    out << s.mid(start, to - start).trimmed();
    return out;
}

Clauses clauses(const QString& sql)
{
    Clauses c;
    QString s = sql.trimmed();
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    // Top-level words and commas, outside brackets, quotes and parentheses.
    struct Word {
        QString text;
        int at;
    };
    QVector<Word> words;
    QVector<int> commas;
    int depth = 0;
    for (int i = 0; i < s.size();) {
        const QChar ch = s.at(i);
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('`')) {
            int j = i + 1;
            while (j < s.size()) {
                if (s.at(j) == ch) {
                    if (j + 1 < s.size() && s.at(j + 1) == ch) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (ch == QLatin1Char('[')) {
            const int j = s.indexOf(QLatin1Char(']'), i);
            i = j < 0 ? s.size() : j + 1;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (ch == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (ch == QLatin1Char(',') && depth == 0) {
            commas << i;
            ++i;
        } else if (ch.isLetter() || ch == QLatin1Char('_')) {
            int j = i;
            while (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_')))
                ++j;
            if (depth == 0)
                words.push_back({s.mid(i, j - i).toUpper(), i});
            i = j;
        } else {
            ++i;
        }
    }
    if (words.isEmpty() || words.first().text != QLatin1String("SELECT") || words.first().at != 0)
        return c;
    int from = -1, where = -1, order = -1, orderTerms = -1;
    for (int w = 1; w < words.size(); ++w) {
        const QString& t = words.at(w).text;
        if (t == QLatin1String("SELECT") || t == QLatin1String("UNION") || t == QLatin1String("INTERSECT")
            || t == QLatin1String("EXCEPT") || t == QLatin1String("GROUP") || t == QLatin1String("HAVING")
            || t == QLatin1String("LIMIT") || t == QLatin1String("DISTINCT") || t == QLatin1String("VALUES"))
            return c;
        if (t == QLatin1String("FROM") && from < 0)
            from = words.at(w).at;
        else if (t == QLatin1String("WHERE") && from >= 0 && where < 0 && order < 0)
            where = words.at(w).at;
        else if (t == QLatin1String("ORDER") && from >= 0 && w + 1 < words.size()
                 && words.at(w + 1).text == QLatin1String("BY")) {
            order = words.at(w).at;
            orderTerms = words.at(w + 1).at + 2;
        }
    }
    if (from < 0)
        return c;
    const int fromEnd = where >= 0 ? where : order >= 0 ? order : int(s.size());
    c.select = s.left(from).trimmed();
    c.from = s.mid(from, fromEnd - from).trimmed();
    if (where >= 0)
        c.where = s.mid(where + 5, (order >= 0 ? order : int(s.size())) - where - 5).trimmed();
    if (order >= 0)
        c.order = topLevelSplit(s, commas, orderTerms, int(s.size()));
    c.ok = true;
    return c;
}

// A term of an order without its direction; `descending` tells which.
QString withoutDirection(QString term, bool* descending)
{
    static const QRegularExpression dir(QStringLiteral("\\s+(ASC|DESC)\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = dir.match(term);
    *descending = m.hasMatch() && m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    if (m.hasMatch())
        term.chop(m.capturedLength(0));
    return term.trimmed();
}

} // namespace

QString RowModel::withKey(const QString& run)
{
    terms_.clear();
    descending_.clear();
    if (key_.isEmpty())
        return {};
    const Clauses c = clauses(run);
    if (!c.ok)
        return {};
    QStringList order;
    for (const QString& t : c.order + key_) {
        bool desc = false;
        terms_ << withoutDirection(t, &desc);
        descending_ << desc;
        order << t;
    }
    keyedWhere_ = !c.where.isEmpty();
    keyed_[0] = c.select + QStringLiteral(", ") + terms_.join(QStringLiteral(", ")) + QLatin1Char(' ') + c.from;
    if (keyedWhere_)
        keyed_[0] += QStringLiteral(" WHERE (") + c.where + QLatin1Char(')');
    keyed_[1] = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return keyed_[0] + keyed_[1];
}

void RowModel::resume(sqlite3_stmt*& st, const KeyRow& after)
{
    // A statement of the same text is reset and bound anew: preparing it
    // again would cost more than reading a block.
    const QString sql = resumeText(after);
    if (st && sql.toUtf8() == sqlite3_sql(st)) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        try {
            bind(st, params_, &after);
            return;
        } catch (const Error&) {
            sqlite3_finalize(st);
            st = nullptr;
            throw;
        }
    }
    if (st)
        sqlite3_finalize(st);
    st = nullptr;
    st = prepare(sql, params_, &after);
}

QString RowModel::resumeText(const KeyRow& after) const
{
    if (after.isEmpty())
        return keyed_[0] + keyed_[1];
    // The rows after `after` in the order, as the engine sorts: Null first
    // in an ascending term, last in a descending one. Where every term
    // ascends and no value is Null, one comparison of row values; else term
    // by term. A first term that ascends from a value also bounds the rows
    // by itself, which an index on it can seek.
    auto k = [](int i) { return QStringLiteral(":k%1").arg(i + 1); };
    const int n = int(terms_.size());
    bool simple = true;
    for (int i = 0; i < n; ++i)
        simple = simple && !descending_.at(i) && after.at(i).type != SQLITE_NULL;
    QString cond;
    if (simple) {
        QStringList ks;
        for (int i = 0; i < n; ++i)
            ks << k(i);
        cond = n == 1 ? QStringLiteral("%1 > %2").arg(terms_.at(0), ks.at(0))
                      : QStringLiteral("(%1) > (%2)").arg(terms_.join(QStringLiteral(", ")),
                                                          ks.join(QStringLiteral(", ")));
    } else {
        for (int i = n - 1; i >= 0; --i) {
            const QString& t = terms_.at(i);
            const bool null = after.at(i).type == SQLITE_NULL;
            QString later;
            if (!descending_.at(i))
                later = null ? QStringLiteral("%1 IS NOT NULL").arg(t) : QStringLiteral("%1 > %2").arg(t, k(i));
            else
                later = null ? QStringLiteral("0") : QStringLiteral("(%1 < %2 OR %1 IS NULL)").arg(t, k(i));
            if (cond.isEmpty()) {
                cond = later;
                continue;
            }
            const QString same = null ? QStringLiteral("%1 IS NULL").arg(t) : QStringLiteral("%1 = %2").arg(t, k(i));
            cond = QStringLiteral("(%1 OR (%2 AND %3))").arg(later, same, cond);
        }
    }
    if (n > 1 && !descending_.at(0) && after.at(0).type != SQLITE_NULL)
        cond = QStringLiteral("%1 >= %2 AND %3").arg(terms_.at(0), k(0), cond);
    return keyed_[0] + (keyedWhere_ ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + cond + keyed_[1];
}

RowModel::KeyRow RowModel::keyOf(const Block& b, int row) const
{
    KeyRow out;
    const int n = int(terms_.size());
    for (int i = 0; i < n; ++i) {
        const Raw& raw = b.keys.at(row * n + i);
        KeyValue v;
        v.type = raw.type;
        if (raw.type == SQLITE_INTEGER)
            v.integer = raw.integer;
        else if (raw.type == SQLITE_FLOAT)
            v.real = raw.real;
        else if (raw.type == SQLITE_TEXT || raw.type == SQLITE_BLOB)
            v.bytes = b.bytes.mid(raw.offset, raw.size);
        out << v;
    }
    return out;
}

void RowModel::rereadByKey(int from, int index)
{
    for (int b = from; b <= index; ++b) {
        if (blocks_.count(b))
            continue;
        // The rows after the end of the block before, up to this block's
        // own end: rows another program has deleted or added since leave
        // a gap or are not shown, but no row is shown twice.
        const KeyRow& before = b > 0 && size_t(b - 1) < ends_.size() ? ends_[size_t(b - 1)] : KeyRow();
        if (b > 0 && before.isEmpty())
            return;
        if (!seek_ || seekPos_ != b * BlockSize || !sqlite3_stmt_busy(seek_)) {
            resume(seek_, before);
            seekPos_ = b * BlockSize;
        }
        const KeyRow* end = size_t(b) < ends_.size() && !ends_[size_t(b)].isEmpty() ? &ends_[size_t(b)] : nullptr;
        Block blk;
        bool atEnd = false;
        while (blk.rows < BlockSize) {
            if (!step(seek_, &blk)) {
                atEnd = true;
                break;
            }
            ++blk.rows;
            if (end && keyOf(blk, blk.rows - 1) == *end)
                break;
        }
        if (atEnd || (blk.rows == BlockSize && end && !(keyOf(blk, blk.rows - 1) == *end))) {
            sqlite3_finalize(seek_);
            seek_ = nullptr;
            seekPos_ = 0;
        } else {
            seekPos_ = (b + 1) * BlockSize;
            ado::ReleaseWhenIdle(*connection_, seek_);
        }
        if (blk.rows > 0) {
            blk.cells.resize(blk.rows * names_.size());
            store(b, std::move(blk));
        }
    }
}

} // namespace grid
