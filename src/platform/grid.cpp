// The row model's reading: the statement run and stepped forward, block
// after block, and the engine's errors told.
#include "platform/grid.h"
#include "platform/grid_internal.h"

#include "platform/enginereason.h"
#include "platform/progress.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <sqlcipher/sqlite3.h>

namespace grid {

using platform::Error;
using Kind = platform::Error::Kind;
using namespace detail;

namespace {

// Adds n bytes at the end; where they start. (append() costs more here,
// once a cell.)
qint64 appended(QByteArray& to, const char* p, int n)
{
    const qsizetype at = to.size();
    to.resize(at + n);
    if (n > 0)
        memcpy(to.data() + at, p, size_t(n));
    return at;
}

// Takes the three forms of name that withoutContents() matches: [a b] gives a b, "a""b" gives a"b,
// and a bare word comes back as it is.
QString unquoted(const QString& name)
{
    if (name.startsWith(QLatin1Char('[')))
        return name.mid(1, name.size() - 2);
    if (name.startsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

// Doubling the inner quotes keeps a name such as a"b a single identifier in the statement
// withoutContents() builds: it becomes "a""b".
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// `i` counts from 1, as SQLite numbers its parameters. The engine's result code is returned for
// prepare() to check. Strings, and types without a case here, are bound as UTF-8 text.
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
        // SQLITE_TRANSIENT makes the engine copy the bytes during the call. It is needed because
        // `b` is gone when this case ends, before the statement is stepped.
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

} // namespace

RowModel::RowModel(QObject* parent, int maxCachedRows)
    : QAbstractTableModel(parent), maxCachedRows_(std::max(maxCachedRows, 4 * BlockSize))
{
}

RowModel::~RowModel() { release(); }

// The order of the tests matters: connection_ is a plain pointer and is followed only after alive_
// shows that the connection's impl still exists. The last test catches a connection that was
// closed and opened again, whose handle is no longer the one the statements belong to.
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
    try {
        bind(st, params, after);
    } catch (const Error&) {
        sqlite3_finalize(st);
        throw;
    }
    return st;
}

void RowModel::bind(sqlite3_stmt* st, const QVariantList& params, const KeyRow* after) const
{
    // The statement's own parameters are the nameless ones, in order; the
    // resume condition's are named ":k1", ":k2", ... after the order's terms.
    const int count = sqlite3_bind_parameter_count(st);
    int nameless = 0;
    for (int i = 1; i <= count; ++i)
        if (!sqlite3_bind_parameter_name(st, i))
            ++nameless;
    if (nameless != params.size() || (count != nameless && !after)) {
        throw Error(Kind::Sql, QStringLiteral("Impossibile leggere i dati del file di dati") + CRLF
                                   + QStringLiteral("L'istruzione richiede %1 parametri, ne sono "
                                                    "stati dati %2.")
                                         .arg(count)
                                         .arg(params.size()));
    }
    int rc = SQLITE_OK;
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
    if (rc != SQLITE_OK)
        throw engineError(rc);
}

// Returns the statement to step in place of sql_, or an empty string when sql_ is to be stepped as
// written. `st` must have been prepared from sql_, since its columns supply the names and declared
// types. origins_ and rowidColumn_ are set only on success.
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
    // The whole statement has to match, so a WHERE, a join, a column list or a DESC leaves it as
    // written. `name` holds no capturing group, which is why captured(1) is the table and
    // captured(2) the entire ORDER BY clause, or nothing.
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
        // The declared type decides, not the values: SQLite lets a BLOB column hold numbers and
        // NULL as well, and the ELSE branch passes those through unchanged.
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
    // For a true rowid the engine reports a primary key even when the table declares none. The
    // call fails on a table without rowids, and an ordinary column named rowid leaves primaryKey
    // at 0.
    if (sqlite3_table_column_metadata(db_, database.constData(), tableName.constData(), "rowid", nullptr,
                                      nullptr, nullptr, &primaryKey, nullptr)
            != SQLITE_OK
        || !primaryKey)
        return {};
    // For a table t with id INTEGER and doc BLOB, n is 2: the new statement gives "id" as column
    // 0, the CASE for doc as column 1 and rowid as column 2, hence rowidColumn_ = 2. Only entry 1
    // of origins_ has a table name, and by that step() knows the held-back column.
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
            raw.offset = appended(out->bytes, p, raw.size);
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
            raw.offset = appended(out->bytes, p, raw.size);
        }
        out->keys.append(raw);
    }
    return true;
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
            resume(live_, after());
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
                resume(live_, after());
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

// Running work only pauses the growth, since the view can ask again later; failed_ stops it until
// the next Open().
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

bool RowModel::FetchAll()
{
    if (!live_ || atEnd_ || failed_ || forms::ProgressRunning())
        return atEnd_;
    if (!usable()) {
        release();
        atEnd_ = true;
        return true;
    }
    // The blocks are held as they are read (the oldest dropped) and become
    // rows of the view only at the end: one layout, one paint.
    int added = 0;
    Block b;
    bool stopped = false;
    try {
        stopped = !forms::RunWithProgress(QStringLiteral("Lettura delle righe in corso..."), true, [&] {
            while (!atEnd_) {
                const KeyRow before = liveAfter_;
                try {
                    readNextBlock(b);
                } catch (const Error&) {
                    if ((lastRc_ & 0xff) != SQLITE_INTERRUPT)
                        throw;
                    // Stopped inside a block: its rows are read again with
                    // the next read, which goes on after the last whole block.
                    livePos_ -= b.rows;
                    liveAfter_ = before;
                    sqlite3_reset(live_);
                    b = Block();
                    throw;
                }
                if (b.rows > 0) {
                    const int rows = b.rows;
                    store((known_ + added) / BlockSize, std::move(b));
                    added += rows;
                }
                b = Block();
            }
        });
    } catch (const Error& e) {
        reportLater(e);
        b.cells.resize(b.rows * names_.size());
        if (b.rows > 0) {
            const int rows = b.rows;
            store((known_ + added) / BlockSize, std::move(b));
            added += rows;
        }
    }
    if (atEnd_ && live_) {
        sqlite3_finalize(live_);
        live_ = nullptr;
    }
    if (added > 0) {
        beginInsertRows(QModelIndex(), known_, known_ + added - 1);
        known_ += added;
        endInsertRows();
    }
    return atEnd_ && !stopped && !failed_;
}

} // namespace grid
