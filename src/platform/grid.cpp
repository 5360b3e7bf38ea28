#include "platform/grid.h"

#include "platform/enginereason.h"
#include "platform/forms.h"
#include "platform/progress.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMetaObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <sqlcipher/sqlite3.h>

namespace grid {

using platform::Error;
using Kind = platform::Error::Kind;

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Texts and bytes longer than this are shortened for the grid.
constexpr int MaxText = 500;

QString shortened(QString s)
{
    if (s.size() > MaxText) {
        s.truncate(MaxText);
        s += QChar(0x2026);
    }
    return s;
}

// Bytes as the grid shows them: the text they hold, or their size. `p`
// holds the first `available` of `total` bytes.
QString bytesPreview(const char* p, int available, int total)
{
    int take = std::min(available, MaxText);
    while (take < available && take > 0 && (static_cast<unsigned char>(p[take]) & 0xC0) == 0x80)
        --take; // do not cut a character in two
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(p, take));
    if (utf8.hasError() || s.contains(QChar(0)))
        return QStringLiteral("(%1 byte)").arg(total);
    if (take < total)
        s += QChar(0x2026);
    return s;
}

// The first bytes of a value that its preview needs: a text's first
// characters, or enough bytes to tell text from binary content.
constexpr int TextPrefix = 4 * MaxText + 4;
constexpr int BytesPrefix = MaxText + 1;

QString unquoted(const QString& name)
{
    if (name.startsWith(QLatin1Char('[')))
        return name.mid(1, name.size() - 2);
    if (name.startsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

int bindValue(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(st, i);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime: {
        const QByteArray t = ado::DateToStorage(v.toDateTime()).toUtf8();
        return sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    }
}

// A stored date-time 'YYYY-MM-DD HH:MM:SS' as the grid shows it.
QString dateText(const QString& stored)
{
    const QDateTime dt = ado::DateFromStorage(stored);
    if (!dt.isValid())
        return stored;
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("dd/MM/yyyy"));
    return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

bool looksLikeDate(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    return s.size() == 19 && re.match(s).hasMatch();
}

} // namespace

// ---- RowModel ----

RowModel::RowModel(QObject* parent, int maxCachedRows)
    : QAbstractTableModel(parent), maxCachedRows_(std::max(maxCachedRows, 4 * BlockSize))
{
}

RowModel::~RowModel() { release(); }

bool RowModel::usable() const
{
    return connection_ && db_ && !alive_.expired() && connection_->State() == ado::adStateOpen
        && connection_->handle() == db_;
}

void RowModel::release()
{
    // The statements are finalized even when their connection has been
    // closed under them: a connection closed with statements still open
    // lives on until the last of them goes.
    if (live_)
        sqlite3_finalize(live_);
    if (seek_)
        sqlite3_finalize(seek_);
    live_ = seek_ = nullptr;
    livePos_ = seekPos_ = 0;
}

Error RowModel::engineError(int rc) const
{
    const QString path = ActiveConnection() ? connection_->DataSource() : QString();
    const platform::EngineReason r = platform::EngineReasonFor(db_, rc);
    return Error(r.kind, QStringLiteral("Impossibile leggere i dati del file di dati") + CRLF + path + CRLF + r.text,
                 path);
}

sqlite3_stmt* RowModel::prepare(const QString& sql, const QVariantList& params, const KeyRow* after) const
{
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        const Error e = engineError(rc);
        sqlite3_finalize(st);
        throw e;
    }
    if (!st)
        throw Error(Kind::Sql, QStringLiteral("Impossibile leggere i dati del file di dati")
                                   + CRLF + QStringLiteral("L'istruzione è vuota."));
    // The statement's own parameters are the nameless ones, in order; the
    // resume condition's are named ":k1", ":k2", ... after the order's terms.
    const int count = sqlite3_bind_parameter_count(st);
    int nameless = 0;
    for (int i = 1; i <= count; ++i)
        if (!sqlite3_bind_parameter_name(st, i))
            ++nameless;
    if (nameless != params.size() || (count != nameless && !after)) {
        sqlite3_finalize(st);
        throw Error(Kind::Sql, QStringLiteral("Impossibile leggere i dati del file di dati") + CRLF
                                   + QStringLiteral("L'istruzione richiede %1 parametri, ne sono "
                                                    "stati dati %2.")
                                         .arg(count)
                                         .arg(params.size()));
    }
    int next = 0;
    for (int i = 1; i <= count && rc == SQLITE_OK; ++i) {
        const char* name = sqlite3_bind_parameter_name(st, i);
        if (!name) {
            rc = bindValue(st, i, params.at(next++));
            continue;
        }
        const int k = QByteArray(name + 2).toInt() - 1;
        if (qstrncmp(name, ":k", 2) != 0 || k < 0 || k >= after->size()) {
            rc = SQLITE_RANGE;
            break;
        }
        const KeyValue& v = after->at(k);
        switch (v.type) {
        case SQLITE_INTEGER:
            rc = sqlite3_bind_int64(st, i, v.integer);
            break;
        case SQLITE_FLOAT:
            rc = sqlite3_bind_double(st, i, v.real);
            break;
        case SQLITE_TEXT:
            rc = sqlite3_bind_text(st, i, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
            break;
        case SQLITE_BLOB:
            rc = sqlite3_bind_blob(st, i, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
            break;
        default:
            rc = sqlite3_bind_null(st, i);
            break;
        }
    }
    if (rc != SQLITE_OK) {
        const Error e = engineError(rc);
        sqlite3_finalize(st);
        throw e;
    }
    return st;
}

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

sqlite3_stmt* RowModel::resume(const KeyRow& after)
{
    if (after.isEmpty())
        return prepare(keyed_[0] + keyed_[1], params_);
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
    return prepare(keyed_[0] + (keyedWhere_ ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + cond
                       + keyed_[1],
                   params_, &after);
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

QString RowModel::withoutContents(sqlite3_stmt* st)
{
    // Stepping a row makes the engine read every column it gives, however
    // long, so the contents of BLOB columns are left out of the statement
    // stepped: "SELECT * FROM t [ORDER BY c]" becomes the list of t's columns
    // in the same order, each BLOB column c given as
    //   CASE WHEN typeof(c) IN ('text', 'blob') THEN typeof(c) ELSE c END
    // (typeof() of a column does not load its content; length() would, for
    // a text), followed by the rowid, which opens the value for its preview.
    // The same columns are read from the same table, so the plan, hence the
    // rows and their order, are those of the statement as written; an
    // ORDER BY on a BLOB column still orders by its content.
    static const QString name = QStringLiteral("(?:\\[[^\\]]+\\]|\"(?:[^\"]|\"\")+\"|\\w+)");
    static const QRegularExpression form(
        QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+(%1)(\\s+ORDER\\s+BY\\s+%1)?\\s*;?\\s*$").arg(name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = form.match(sql_);
    if (!m.hasMatch())
        return {};
    const QString table = unquoted(m.captured(1));
    const int n = sqlite3_column_count(st);
    QVector<Origin> origins(n);
    QStringList columns;
    QByteArray database, tableName;
    bool deferred = false;
    for (int c = 0; c < n; ++c) {
        const char* d = sqlite3_column_database_name(st, c);
        const char* t = sqlite3_column_table_name(st, c);
        const char* o = sqlite3_column_origin_name(st, c);
        // Not a table of its own name (a view): stepped as it is.
        if (!d || !t || !o || QString::fromUtf8(t).compare(table, Qt::CaseInsensitive) != 0)
            return {};
        database = d;
        tableName = t;
        const QString column = quoted(QString::fromUtf8(o));
        const char* decl = sqlite3_column_decltype(st, c);
        if (decl && QByteArray(decl).toUpper().contains("BLOB")) {
            origins[c] = {d, t, o};
            columns << QStringLiteral("CASE WHEN typeof(%1) IN ('text', 'blob') THEN typeof(%1) ELSE %1 END")
                           .arg(column);
            deferred = true;
        } else {
            columns << column;
        }
    }
    if (!deferred)
        return {};
    // "rowid" names the row's rowid unless a column of that name hides it,
    // or the table has none.
    int primaryKey = 0;
    if (sqlite3_table_column_metadata(db_, database.constData(), tableName.constData(), "rowid", nullptr,
                                      nullptr, nullptr, &primaryKey, nullptr)
            != SQLITE_OK
        || !primaryKey)
        return {};
    origins_ = origins;
    rowidColumn_ = n;
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(", rowid FROM ")
        + m.captured(1) + m.captured(2);
}

bool RowModel::step(sqlite3_stmt* st, Block* out)
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW) {
        lastRc_ = rc;
        throw engineError(rc);
    }
    ++stepped_;
    if (!out)
        return true;
    // Each value is kept as the engine gives it; the conversion to a text
    // for the grid waits until the cell is shown.
    QVector<Raw>& cells = out->cells;
    const int n = static_cast<int>(names_.size());
    for (int c = 0; c < n; ++c) {
        const int type = sqlite3_column_type(st, c);
        Raw raw;
        raw.type = static_cast<unsigned char>(type);
        if (type == SQLITE_TEXT && c < origins_.size() && !origins_.at(c).table.isEmpty()) {
            // Only the value's type came ("text" or "blob").
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            out->deferred.insert(int(cells.size()),
                                 {sqlite3_column_int64(st, rowidColumn_), qstrcmp(t, "text") == 0});
            raw.type = 0;
            cells.append(raw);
            continue;
        }
        switch (type) {
        case SQLITE_INTEGER:
            raw.integer = sqlite3_column_int64(st, c);
            break;
        case SQLITE_FLOAT:
            raw.real = sqlite3_column_double(st, c);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const char* p = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(st, c))
                                                : static_cast<const char*>(sqlite3_column_blob(st, c));
            const int bytes = sqlite3_column_bytes(st, c);
            bytesRead_ += bytes;
            raw.total = bytes;
            raw.size = std::min(bytes, type == SQLITE_TEXT ? TextPrefix : BytesPrefix);
            raw.offset = out->bytes.size();
            out->bytes.append(p, raw.size);
            break;
        }
        default:
            raw.integer = 0;
            break;
        }
        cells.append(raw);
    }
    // The order's values, whole: the row is looked up by them.
    for (int c = firstTerm_, end = firstTerm_ + int(terms_.size()); c < end; ++c) {
        Raw raw;
        raw.type = static_cast<unsigned char>(sqlite3_column_type(st, c));
        if (raw.type == SQLITE_INTEGER) {
            raw.integer = sqlite3_column_int64(st, c);
        } else if (raw.type == SQLITE_FLOAT) {
            raw.real = sqlite3_column_double(st, c);
        } else if (raw.type == SQLITE_TEXT || raw.type == SQLITE_BLOB) {
            const char* p = raw.type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(st, c))
                                                    : static_cast<const char*>(sqlite3_column_blob(st, c));
            raw.size = raw.total = sqlite3_column_bytes(st, c);
            raw.offset = out->bytes.size();
            out->bytes.append(p, raw.size);
        }
        out->keys.append(raw);
    }
    return true;
}

QVariant RowModel::converted(const Block& b, int i)
{
    const Raw& raw = b.cells.at(i);
    switch (raw.type) {
    case SQLITE_INTEGER:
        if (raw.integer >= std::numeric_limits<int>::min() && raw.integer <= std::numeric_limits<int>::max())
            return QVariant(int(raw.integer));
        return QVariant(raw.integer);
    case SQLITE_FLOAT:
        return QVariant(raw.real);
    case SQLITE_TEXT:
        return QVariant(shortened(QString::fromUtf8(b.bytes.constData() + raw.offset, raw.size)));
    case SQLITE_BLOB:
        return QVariant(bytesPreview(b.bytes.constData() + raw.offset, raw.size, raw.total));
    default:
        return QVariant();
    }
}

void RowModel::Open(const QString& sql, ado::Connection& connection, const QVariantList& params,
                    const QStringList& key)
{
    sqlite3* db = connection.handle();
    if (!db || connection.State() != ado::adStateOpen)
        throw Error(Kind::Other, QStringLiteral("Il file di dati non è aperto.") + CRLF
                                     + connection.DataSource(),
                    connection.DataSource());

    // Everything is prepared and the first block read before the old rows go,
    // so that a refused statement leaves the grid as it was.
    RowModel fresh(nullptr, maxCachedRows_);
    fresh.connection_ = &connection;
    fresh.alive_ = connection.impl();
    fresh.db_ = db;
    fresh.sql_ = sql;
    fresh.params_ = params;
    fresh.live_ = fresh.prepare(sql, params);
    const int n = sqlite3_column_count(fresh.live_);
    for (int c = 0; c < n; ++c) {
        fresh.names_ << QString::fromUtf8(sqlite3_column_name(fresh.live_, c));
        fresh.tableColumn_ << (sqlite3_column_table_name(fresh.live_, c) != nullptr);
        const char* decl = sqlite3_column_decltype(fresh.live_, c);
        const QString d = decl ? QString::fromLatin1(decl).toUpper() : QString();
        fresh.dateColumn_ << (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")));
    }
    fresh.run_ = sql;
    const QString light = fresh.withoutContents(fresh.live_);
    if (!light.isEmpty()) {
        sqlite3_stmt* st = nullptr;
        try {
            st = fresh.prepare(light, params);
        } catch (const Error&) {
            // Refused: the statement is stepped as written.
            fresh.origins_.clear();
            fresh.rowidColumn_ = -1;
        }
        if (st) {
            sqlite3_finalize(fresh.live_);
            fresh.live_ = st;
            fresh.run_ = light;
        }
    }
    fresh.key_ = key;
    const QString keyed = fresh.withKey(fresh.run_);
    if (!keyed.isEmpty()) {
        sqlite3_stmt* st = nullptr;
        try {
            st = fresh.prepare(keyed, params);
        } catch (const Error&) {
            // Refused (a term the statement cannot name): the rows already
            // read are stepped again after a pause.
            fresh.terms_.clear();
        }
        if (st) {
            sqlite3_finalize(fresh.live_);
            fresh.live_ = st;
            fresh.run_ = keyed;
            fresh.firstTerm_ = sqlite3_column_count(st) - int(fresh.terms_.size());
        }
    }
    Block first;
    fresh.readNextBlock(first);

    beginResetModel();
    release();
    blocks_.clear();
    connection_ = fresh.connection_;
    alive_ = fresh.alive_;
    db_ = fresh.db_;
    sql_ = fresh.sql_;
    run_ = fresh.run_;
    params_ = fresh.params_;
    names_ = fresh.names_;
    tableColumn_ = fresh.tableColumn_;
    dateColumn_ = fresh.dateColumn_;
    origins_ = fresh.origins_;
    rowidColumn_ = fresh.rowidColumn_;
    key_ = fresh.key_;
    terms_ = fresh.terms_;
    descending_ = fresh.descending_;
    firstTerm_ = fresh.firstTerm_;
    keyed_[0] = fresh.keyed_[0];
    keyed_[1] = fresh.keyed_[1];
    keyedWhere_ = fresh.keyedWhere_;
    ends_.clear();
    liveAfter_ = fresh.liveAfter_;
    live_ = fresh.live_;
    livePos_ = fresh.livePos_;
    fresh.live_ = nullptr;
    atEnd_ = fresh.atEnd_;
    if (atEnd_ && live_) {
        sqlite3_finalize(live_);
        live_ = nullptr;
    }
    known_ = first.rows;
    stepped_ = fresh.stepped_;
    converted_ = 0;
    bytesRead_ = fresh.bytesRead_;
    cachedRows_ = 0;
    failed_ = false;
    if (first.rows > 0)
        store(0, std::move(first));
    endResetModel();
}

void RowModel::Requery()
{
    if (!ActiveConnection())
        throw Error(Kind::Other, QStringLiteral("Operazione non consentita su un insieme di dati chiuso."));
    Open(sql_, *connection_, params_, key_);
}

void RowModel::Close()
{
    beginResetModel();
    release();
    blocks_.clear();
    cachedRows_ = 0;
    known_ = 0;
    atEnd_ = false;
    names_.clear();
    tableColumn_.clear();
    dateColumn_.clear();
    origins_.clear();
    rowidColumn_ = -1;
    key_.clear();
    terms_.clear();
    ends_.clear();
    liveAfter_.clear();
    run_.clear();
    connection_ = nullptr;
    alive_.reset();
    db_ = nullptr;
    endResetModel();
}

bool RowModel::stepLive(Block* out)
{
    // Where the rows go on: after the last row stepped, the one of this
    // block or else of the block before.
    auto after = [&] { return out && out->rows > 0 && !terms_.isEmpty() ? keyOf(*out, out->rows - 1) : liveAfter_; };
    auto again = [&] {
        if (!terms_.isEmpty()) {
            live_ = resume(after());
            return true;
        }
        live_ = prepare(run_, params_);
        for (int i = 0; i < livePos_; ++i)
            if (!step(live_, nullptr))
                return false;
        return true;
    };
    try {
        // Reset while the program was idle, to release the file: go on
        // after the last row read.
        if (livePos_ > 0 && !sqlite3_stmt_busy(live_)) {
            if (!terms_.isEmpty()) {
                sqlite3_finalize(live_);
                live_ = nullptr;
                live_ = resume(after());
            } else {
                for (int i = 0; i < livePos_; ++i)
                    if (!step(live_, nullptr))
                        return false;
            }
        }
        if (!step(live_, out))
            return false;
    } catch (const Error&) {
        if ((lastRc_ & 0xff) != SQLITE_ABORT)
            throw;
        sqlite3_finalize(live_);
        live_ = nullptr;
        if (!again() || !step(live_, out))
            return false;
    }
    ++livePos_;
    return true;
}

void RowModel::readNextBlock(Block& b)
{
    b.cells.reserve(BlockSize * std::max(1, int(names_.size())));
    b.bytes.reserve(BlockSize * 16 * std::max(1, int(names_.size())));
    // Once a block, not once a row (each call restarts a timer), also when
    // a step fails.
    const auto release = qScopeGuard([this] {
        if (live_ && !atEnd_ && connection_)
            ado::ReleaseWhenIdle(*connection_, live_);
    });
    const auto last = qScopeGuard([this, &b] {
        if (b.rows > 0 && !terms_.isEmpty())
            liveAfter_ = keyOf(b, b.rows - 1);
    });
    while (b.rows < BlockSize && !atEnd_) {
        if (stepLive(&b))
            ++b.rows;
        else
            atEnd_ = true;
    }
}

void RowModel::store(int index, Block&& b)
{
    // A block read again keeps the end it had when first read.
    if (!terms_.isEmpty() && b.rows > 0) {
        if (int(ends_.size()) <= index)
            ends_.resize(size_t(index) + 1);
        if (ends_[size_t(index)].isEmpty())
            ends_[size_t(index)] = keyOf(b, b.rows - 1);
    }
    b.used = ++clock_;
    cachedRows_ += b.rows;
    auto it = blocks_.find(index);
    if (it != blocks_.end()) {
        cachedRows_ -= it->second.rows;
        it->second = std::move(b);
    } else {
        blocks_.emplace(index, std::move(b));
    }
    evict(index);
}

void RowModel::evict(int keep)
{
    while (cachedRows_ > maxCachedRows_ && blocks_.size() > 1) {
        auto oldest = blocks_.end();
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
            if (it->first != keep && (oldest == blocks_.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == blocks_.end())
            return;
        cachedRows_ -= oldest->second.rows;
        blocks_.erase(oldest);
    }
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
            if (seek_)
                sqlite3_finalize(seek_);
            seek_ = nullptr;
            seek_ = resume(before);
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

void RowModel::reread(int index)
{
    // Blocks are dropped oldest first, so the rows just before a dropped
    // block are likely gone too: read a run of blocks ending with this one.
    const int run = std::max(1, maxCachedRows_ / BlockSize / 4);
    const int from = std::max(0, index - run + 1);
    if (!terms_.isEmpty()) {
        rereadByKey(from, index);
        return;
    }
    const int firstRow = from * BlockSize;
    if (seek_ && seekPos_ > 0 && !sqlite3_stmt_busy(seek_))
        seekPos_ = 0; // reset while the program was idle
    if (!seek_ || seekPos_ > firstRow) {
        if (seek_)
            sqlite3_finalize(seek_);
        seek_ = nullptr;
        seek_ = prepare(run_, params_);
        seekPos_ = 0;
    }
    while (seekPos_ < firstRow) {
        if (!step(seek_, nullptr))
            return; // the rows have changed under the grid: nothing to show
        ++seekPos_;
    }
    for (int b = from; b <= index; ++b) {
        Block blk;
        const bool cached = blocks_.count(b) > 0;
        while (blk.rows < BlockSize) {
            if (!step(seek_, cached ? nullptr : &blk)) {
                sqlite3_finalize(seek_);
                seek_ = nullptr;
                seekPos_ = 0;
                break;
            }
            ++blk.rows;
            ++seekPos_;
        }
        if (seek_)
            ado::ReleaseWhenIdle(*connection_, seek_);
        if (!cached && blk.rows > 0) {
            blk.cells.resize(blk.rows * names_.size());
            store(b, std::move(blk));
        }
        if (!seek_)
            break;
    }
}

RowModel::Block* RowModel::block(int index)
{
    auto it = blocks_.find(index);
    if (it == blocks_.end()) {
        if (!usable()) {
            release(); // the file has been closed: let its connection go
            return nullptr;
        }
        try {
            reread(index);
        } catch (const Error&) {
            // The next attempt starts from the first row; one interrupted by
            // a rolled-back change is made at once.
            if (seek_)
                sqlite3_finalize(seek_);
            seek_ = nullptr;
            seekPos_ = 0;
            if ((lastRc_ & 0xff) != SQLITE_ABORT)
                throw;
            reread(index);
        }
        it = blocks_.find(index);
        if (it == blocks_.end())
            return nullptr;
    }
    it->second.used = ++clock_;
    return &it->second;
}

QVariant RowModel::preview(int column, const Deferred& d)
{
    const Origin& o = origins_.at(column);
    sqlite3_blob* h = nullptr;
    int rc = sqlite3_blob_open(db_, o.database.constData(), o.table.constData(), o.column.constData(),
                               d.rowid, 0, &h);
    if (rc == SQLITE_OK) {
        const int total = sqlite3_blob_bytes(h);
        const int take = std::min(total, d.text ? TextPrefix : BytesPrefix);
        QByteArray bytes(take, Qt::Uninitialized);
        if (take > 0)
            rc = sqlite3_blob_read(h, bytes.data(), take, 0);
        sqlite3_blob_close(h);
        if (rc == SQLITE_OK) {
            bytesRead_ += take;
            if (d.text)
                return shortened(QString::fromUtf8(bytes));
            return bytesPreview(bytes.constData(), take, total);
        }
    } else {
        sqlite3_blob_close(h);
        // The row has gone, or its value is no longer a text or bytes, since
        // the rows were read.
        if (rc == SQLITE_ERROR)
            return QVariant();
    }
    lastRc_ = rc;
    throw engineError(rc);
}

QVariant RowModel::cell(Block& b, int row, int column)
{
    const int r = row % BlockSize;
    if (r >= b.rows)
        return QVariant();
    const int i = r * static_cast<int>(names_.size()) + column;
    auto shown = b.shown.constFind(i);
    if (shown != b.shown.constEnd())
        return shown.value();
    auto it = b.deferred.find(i);
    if (it == b.deferred.end()) {
        ++converted_;
        const QVariant v = converted(b, i);
        b.shown.insert(i, v);
        return v;
    }
    if (!usable() || forms::ProgressRunning())
        return QVariant();
    const QVariant v = preview(column, it.value());
    b.shown.insert(i, v);
    b.deferred.erase(it);
    return v;
}

QVariant RowModel::Value(int row, int column)
{
    if (row < 0 || row >= known_ || column < 0 || column >= names_.size())
        throw Error(Kind::Other,
                    QStringLiteral("Nessuna riga corrente: è stato raggiunto l'inizio o la fine dei dati."));
    Block* b = block(row / BlockSize);
    if (!b)
        throw Error(Kind::Other, QStringLiteral("Il file di dati non è aperto.") + CRLF
                                     + (ActiveConnection() ? connection_->DataSource() : QString()));
    return cell(*b, row, column);
}

QVariant RowModel::Value(int row, const QString& name)
{
    const int c = FieldIndex(name);
    if (c < 0)
        throw Error(Kind::Other, QStringLiteral("Il campo %1 non esiste.").arg(name));
    return Value(row, c);
}

QString RowModel::FieldName(int column) const { return names_.value(column); }

int RowModel::FieldIndex(const QString& name) const
{
    for (int i = 0; i < names_.size(); ++i)
        if (names_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool RowModel::IsTableColumn(int column) const { return tableColumn_.value(column, false); }

int RowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : known_; }

int RowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

void RowModel::reportLater(const Error& e) const
{
    // An error met while the view paints or scrolls is shown once the view
    // has finished, and the rows stop growing.
    if (failed_)
        return;
    failed_ = true;
    const Error copy = e;
    QTimer::singleShot(0, [copy] { forms::ShowError(copy); });
}

QVariant RowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole
                             && role != Qt::TextAlignmentRole))
        return QVariant();
    auto* self = const_cast<RowModel*>(this);
    QVariant v;
    try {
        // While long work holds the engine, only the rows held are shown.
        Block* b = nullptr;
        if (forms::ProgressRunning()) {
            auto it = self->blocks_.find(index.row() / BlockSize);
            b = it == self->blocks_.end() ? nullptr : &it->second;
        } else {
            b = self->block(index.row() / BlockSize);
        }
        if (!b)
            return QVariant();
        v = self->cell(*b, index.row(), index.column());
    } catch (const Error& e) {
        reportLater(e);
        return QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        const int t = v.metaType().id();
        const bool number = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (!v.isValid())
        return QVariant();
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString();
        if ((dateColumn_.value(index.column()) || !tableColumn_.value(index.column())) && looksLikeDate(s))
            return dateText(s);
        if (role == Qt::DisplayRole) {
            QString line = s;
            line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            return line;
        }
        return s;
    }
    if (v.metaType().id() == QMetaType::Double)
        return QLocale(QLocale::Italian, QLocale::Italy).toString(v.toDouble(), 'g', 15);
    return v;
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return names_.value(section);
    return QVariant();
}

Qt::ItemFlags RowModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool RowModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && live_ && !atEnd_ && !failed_ && !forms::ProgressRunning();
}

void RowModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !live_ || atEnd_ || failed_ || forms::ProgressRunning())
        return;
    if (!usable()) {
        release();
        atEnd_ = true;
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int blocks = 1;
    if (growing_) {
        burst_ = now - lastFetch_ < 100 ? std::min(burst_ * 2, std::max(1, maxCachedRows_ / BlockSize / 2)) : 1;
        blocks = burst_;
    }
    QElapsedTimer t;
    t.start();
    std::vector<Block> read;
    int rows = 0;
    for (int i = 0; i < blocks && !atEnd_ && (i == 0 || t.elapsed() < 25); ++i) {
        Block b;
        bool failed = false;
        try {
            readNextBlock(b);
        } catch (const Error& e) {
            reportLater(e);
            b.cells.resize(b.rows * names_.size());
            failed = true;
        }
        rows += b.rows;
        if (b.rows > 0)
            read.push_back(std::move(b));
        if (failed || read.empty() || read.back().rows < BlockSize)
            break;
    }
    if (atEnd_ && live_) {
        sqlite3_finalize(live_);
        live_ = nullptr;
    }
    lastFetch_ = QDateTime::currentMSecsSinceEpoch();
    if (rows == 0)
        return;
    beginInsertRows(QModelIndex(), known_, known_ + rows - 1);
    for (Block& b : read) {
        const int index = known_ / BlockSize;
        known_ += b.rows;
        store(index, std::move(b));
    }
    endInsertRows();
}

// ---- DataGrid ----

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setTabKeyNavigation(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().height());
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { emit HeadClick(logical); });
}

void DataGrid::Bind(RowModel* rows)
{
    if (rows_ != rows) {
        QItemSelectionModel* old = selectionModel();
        setModel(rows);
        delete old;
        rows_ = rows;
        if (rows)
            rows->setGrowing(true);
        if (selectionModel())
            connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this](const QModelIndex& now, const QModelIndex& before) {
                        if (now != before)
                            emit RowColChange();
                    });
    }
    Refresh();
}

void DataGrid::Refresh()
{
    if (!rows_)
        return;
    fitColumns();
    scrollToTop();
    if (rows_->rowCount() > 0 && rows_->columnCount() > 0)
        setRow(0);
}

void DataGrid::fitColumns()
{
    // Each column as wide as its header and the first rows need, within limits.
    const QFontMetrics fm = fontMetrics();
    const QFontMetrics hfm = horizontalHeader()->fontMetrics();
    const int rows = std::min(rows_->rowCount(), 40);
    for (int c = 0; c < rows_->columnCount(); ++c) {
        int w = hfm.horizontalAdvance(rows_->FieldName(c)) + 24;
        for (int r = 0; r < rows; ++r)
            w = std::max(w, fm.horizontalAdvance(rows_->index(r, c).data().toString()) + 14);
        setColumnWidth(c, std::clamp(w, 48, 320));
    }
}

int DataGrid::Columns() const { return rows_ ? rows_->columnCount() : 0; }

int DataGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void DataGrid::setRow(int row)
{
    if (!rows_ || row < 0 || row >= rows_->rowCount())
        return;
    const int column = std::max(0, currentIndex().isValid() ? currentIndex().column() : 0);
    const QModelIndex i = rows_->index(row, std::min(column, rows_->columnCount() - 1));
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace grid
