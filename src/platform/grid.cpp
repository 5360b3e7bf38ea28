/*
 * Reads the rows of an SQL statement from SQLite in blocks and shows them in a Qt table view.
 * Open() prepares the statement and reads the first block; the view then calls fetchMore(), which
 * steps live_ on to the next one. Blocks are held up to a row limit, the least recently used going
 * first, and a dropped block is read again through a second statement, seek_. Cells are converted
 * when first asked for, and where the statement's form allows, BLOB contents stay unread until
 * then. DataGrid shows such a model and turns header clicks and cell changes into signals.
 */
#include "platform/grid.h"

#include "platform/forms.h"
#include "platform/progress.h"

#include <QDateTime>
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

// The low byte of a result code is its primary code and the higher bits name a variant: 266, a
// failed read, gives 266 & 0xff = 10, which is SQLITE_IOERR. The mask lets one case cover the
// variants.
Kind kindFor(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Locked;
    case SQLITE_IOERR:
    case SQLITE_FULL:
        return Kind::FileSystem;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Damaged;
    case SQLITE_NOMEM:
        return Kind::Other;
    default:
        return Kind::Sql;
    }
}

// sqlite3_errmsg tells of the latest call on db, so the default text is right only until another
// call is made on that connection.
QString reasonFor(int rc, sqlite3* db)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Il file è bloccato da un altro programma.");
    case SQLITE_IOERR:
        return QStringLiteral("Errore di lettura o di scrittura sul disco.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Il file è danneggiato.");
    case SQLITE_NOMEM:
        return QStringLiteral("Memoria insufficiente.");
    case SQLITE_ABORT:
        return QStringLiteral("La lettura è stata interrotta da una modifica annullata.");
    default:
        return QStringLiteral("Il motore dei dati ha rifiutato l'operazione (%1).")
            .arg(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
    }
}

// Counts UTF-16 units: 500 pass unchanged, 501 become 500 and an ellipsis.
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
    // p[take] is the first byte left out. If it is a continuation byte, the cut falls inside a
    // character and take moves back to where that character starts: with a two-byte character at
    // 499 and 500, take goes from 500 to 499. When the value fits, take equals available and
    // p[take] is not read.
    while (take < available && take > 0 && (static_cast<unsigned char>(p[take]) & 0xC0) == 0x80)
        --take; // do not cut a character in two
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(p, take));
    // Stateless makes a sequence broken off at the end count as an error too. A NUL is valid
    // UTF-8, but is taken here as a sign of binary content.
    if (utf8.hasError() || s.contains(QChar(0)))
        return QStringLiteral("(%1 byte)").arg(total);
    if (take < total)
        s += QChar(0x2026);
    return s;
}

// The first bytes of a value that its preview needs: a text's first
// characters, or enough bytes to tell text from binary content.
constexpr int TextPrefix = 4 * MaxText + 4;
// One byte more than is shown, so that bytesPreview() can see whether a cut after 500 bytes falls
// inside a character.
constexpr int BytesPrefix = MaxText + 1;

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

// A stored date-time 'YYYY-MM-DD HH:MM:SS' as the grid shows it.
QString dateText(const QString& stored)
{
    const QDateTime dt = ado::DateFromStorage(stored);
    if (!dt.isValid())
        return stored;
    // Midnight is taken to mean a date without a time, so the time is left out; other times are
    // shown to the second.
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("dd/MM/yyyy"));
    return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

bool looksLikeDate(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    // The length test is cheap, and it is also needed: $ matches before a final line break too, so
    // a text of 20 characters ending in one would pass the pattern alone.
    return s.size() == 19 && re.match(s).hasMatch();
}

} // namespace

// ---- RowModel ----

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
    return Error(kindFor(rc),
                 QStringLiteral("Impossibile leggere i dati del file di dati") + CRLF + path + CRLF
                     + reasonFor(rc, db_),
                 path);
}

// Returns a statement with its parameters bound, which the caller owns and must finalize. A
// refusal is thrown, not returned as null.
sqlite3_stmt* RowModel::prepare(const QString& sql, const QVariantList& params) const
{
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        // Built before the finalize, because the error takes its text from the connection and a
        // further call may replace it.
        const Error e = engineError(rc);
        sqlite3_finalize(st);
        throw e;
    }
    // SQLite accepts a text of blanks or comments and gives no statement for it, so a null st
    // after SQLITE_OK needs an error of its own.
    if (!st)
        throw Error(Kind::Sql, QStringLiteral("Impossibile leggere i dati del file di dati")
                                   + CRLF + QStringLiteral("L'istruzione è vuota."));
    if (sqlite3_bind_parameter_count(st) != params.size()) {
        sqlite3_finalize(st);
        throw Error(Kind::Sql, QStringLiteral("Impossibile leggere i dati del file di dati") + CRLF
                                   + QStringLiteral("L'istruzione richiede %1 parametri, ne sono "
                                                    "stati dati %2.")
                                         .arg(sqlite3_bind_parameter_count(st))
                                         .arg(params.size()));
    }
    for (int i = 0; i < params.size(); ++i) {
        rc = bindValue(st, i + 1, params.at(i));
        if (rc != SQLITE_OK) {
            const Error e = engineError(rc);
            sqlite3_finalize(st);
            throw e;
        }
    }
    return st;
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

// Moves st on by one row and appends its cells to `out`; with a null `out` the row is passed over,
// which is how callers skip to a position. Returns false at the end. On failure lastRc_ keeps the
// code, so that callers can tell SQLITE_ABORT from other errors, and no cell of that row has been
// appended.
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
    // names_ sets the count, not the statement: the rewritten statement ends with an extra rowid
    // column that must not become a cell.
    const int n = static_cast<int>(names_.size());
    for (int c = 0; c < n; ++c) {
        const int type = sqlite3_column_type(st, c);
        Raw raw;
        raw.type = static_cast<unsigned char>(type);
        // In a held-back column a text can only be the word typeof() gave. NULL and numbers arrive
        // as themselves and go through the switch below.
        if (type == SQLITE_TEXT && c < origins_.size() && !origins_.at(c).table.isEmpty()) {
            // Only the value's type came ("text" or "blob").
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            // The key is the index this cell is about to get in `cells`, so the entry must be made
            // before the append. cell() finds it again by row and column.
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
            // Asked after the pointer was fetched: sqlite3_column_text may convert the value, and
            // the count has to be that of the form p points to.
            const int bytes = sqlite3_column_bytes(st, c);
            bytesRead_ += bytes;
            // The full size is kept beside the shortened one: a BLOB of 3000 bytes has size 501
            // and total 3000, and if binary is shown as "(3000 byte)".
            raw.total = bytes;
            raw.size = std::min(bytes, type == SQLITE_TEXT ? TextPrefix : BytesPrefix);
            // An offset rather than a pointer, because `bytes` may move in memory as later values
            // are appended.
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
        // TextPrefix is 4 * 500 + 4 = 2004 bytes. A UTF-8 character takes at most 4, so a prefix
        // that was cut still decodes to more than 500 characters, and one broken at its end lies
        // in the part shortened() removes.
        return QVariant(shortened(QString::fromUtf8(b.bytes.constData() + raw.offset, raw.size)));
    case SQLITE_BLOB:
        return QVariant(bytesPreview(b.bytes.constData() + raw.offset, raw.size, raw.total));
    default:
        return QVariant();
    }
}

void RowModel::Open(const QString& sql, ado::Connection& connection, const QVariantList& params)
{
    sqlite3* db = connection.handle();
    if (!db || connection.State() != ado::adStateOpen)
        throw Error(Kind::Other, QStringLiteral("Il file di dati non è aperto.") + CRLF
                                     + connection.DataSource(),
                    connection.DataSource());

    // Everything is prepared and the first block read before the old rows go,
    // so that a refused statement leaves the grid as it was.
    RowModel fresh(nullptr, maxCachedRows_);
    // If a step below throws, the destructor of `fresh` finalizes the statement it holds.
    fresh.connection_ = &connection;
    fresh.alive_ = connection.impl();
    fresh.db_ = db;
    fresh.sql_ = sql;
    fresh.params_ = params;
    fresh.live_ = fresh.prepare(sql, params);
    const int n = sqlite3_column_count(fresh.live_);
    // Names and types are taken from the statement as written. The rewritten one has expressions
    // in place of its BLOB columns, and an expression has no table and no declared type.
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
            // With origins_ still filled, step() would take real texts for type words and read a
            // rowid column that is not there.
            fresh.rowidColumn_ = -1;
        }
        if (st) {
            sqlite3_finalize(fresh.live_);
            fresh.live_ = st;
            // run_ is the text live_ was prepared from, and stepLive() and reread() prepare it
            // again to return to a row by its position. sql_ stays as given, for Requery().
            fresh.run_ = light;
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
    live_ = fresh.live_;
    livePos_ = fresh.livePos_;
    // The statement now belongs to this model; left in `fresh`, it would be finalized a second
    // time by the destructor.
    fresh.live_ = nullptr;
    atEnd_ = fresh.atEnd_;
    // A result that ended within the first block has no more use for live_. Blocks read again
    // later come through seek_.
    if (atEnd_ && live_) {
        sqlite3_finalize(live_);
        live_ = nullptr;
    }
    known_ = first.rows;
    stepped_ = fresh.stepped_;
    converted_ = 0;
    bytesRead_ = fresh.bytesRead_;
    // Zeroed before store(), which adds the rows of the first block.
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
    // The arguments are references to members that Open() overwrites. This works because Open()
    // has finished with them before it starts to assign; a later use of `sql` or `params` there
    // would need care.
    Open(sql_, *connection_, params_);
}

// The reset calls enclose the change so that an attached view discards its indexes and asks again,
// finding no rows and no columns.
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
    run_.clear();
    connection_ = nullptr;
    alive_.reset();
    db_ = nullptr;
    endResetModel();
}

// Reads the row at position livePos_, bringing the statement back there first if it has lost its
// place. livePos_ moves on only after a row has been read, so a failed attempt can be repeated
// from the same point.
bool RowModel::stepLive(Block* out)
{
    // A reset statement starts over from its first row. With livePos_ at 300, 300 rows are stepped
    // over without being kept and the next one goes to `out`; a result that has become shorter
    // ends here.
    try {
        // Reset while the program was idle, to release the file: step again
        // past the rows already read.
        if (livePos_ > 0 && !sqlite3_stmt_busy(live_))
            for (int i = 0; i < livePos_; ++i)
                if (!step(live_, nullptr))
                    return false;
        if (!step(live_, out))
            return false;
    } catch (const Error&) {
        // SQLITE_ABORT means that a rollback on the connection ended the read. The statement is
        // then prepared again and brought to the same position, once; a second failure goes to the
        // caller.
        if ((lastRc_ & 0xff) != SQLITE_ABORT)
            throw;
        sqlite3_finalize(live_);
        // Cleared before prepare(), which may throw: live_ would otherwise keep a finalized
        // statement, and release() would finalize it again.
        live_ = nullptr;
        live_ = prepare(run_, params_);
        for (int i = 0; i < livePos_; ++i)
            if (!step(live_, nullptr))
                return false;
        if (!step(live_, out))
            return false;
    }
    ++livePos_;
    return true;
}

// Expects an empty block. Reaching the end sets atEnd_ but leaves live_ for the caller to
// finalize. If a step throws, the rows read so far stay in `b`, and fetchMore() still shows them.
// A full block does not tell whether more rows follow, so the next call may read none.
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
    while (b.rows < BlockSize && !atEnd_) {
        if (stepLive(&b))
            ++b.rows;
        else
            atEnd_ = true;
    }
}

// `used` is stamped before evict() compares the blocks, and `index` is passed as the one to keep,
// so the block just stored is not the one dropped.
void RowModel::store(int index, Block&& b)
{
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

// With blocks of 100 rows and a limit of 400, a fifth block makes 500: the one with the lowest
// `used`, other than `keep`, goes and 400 remain. A Block* from block() must therefore not be held
// across a later store().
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

void RowModel::reread(int index)
{
    // Blocks are dropped oldest first, so the rows just before a dropped
    // block are likely gone too: read a run of blocks ending with this one.
    const int run = std::max(1, maxCachedRows_ / BlockSize / 4);
    // If the limit is 16 blocks, run is 4 and a request for block 10 reads 7 to 10; near the top
    // the run starts at block 0. As the limit is at least 4 blocks, a run takes no more than a
    // quarter of it and does not push out the blocks it has just stored.
    const int from = std::max(0, index - run + 1);
    const int firstRow = from * BlockSize;
    if (seek_ && seekPos_ > 0 && !sqlite3_stmt_busy(seek_))
        seekPos_ = 0; // reset while the program was idle
    // A statement only moves forward: seek_ is used on while it stands at or before firstRow, and
    // prepared again from the start once it has passed it.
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
        // A block still held is stepped over and not replaced, which keeps its converted values.
        // Its rows are counted all the same, to find where the next block begins.
        const bool cached = blocks_.count(b) > 0;
        while (blk.rows < BlockSize) {
            if (!step(seek_, cached ? nullptr : &blk)) {
                // The end of the rows. seek_ goes, but a short last block is still stored below.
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

// Gives the block from the cache, or reads it again. Null means that the rows cannot be had: the
// file is closed, or the statement now gives fewer rows. Errors from the engine are thrown.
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
        // Looked up again because reread() stores nothing under this index when the rows no longer
        // reach it.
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
        // The size is known without reading the content, and only the start is read: at most 2004
        // bytes of a text or 501 of other bytes, however long the value is.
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
        // After a failed open h is null, and closing null does nothing.
        sqlite3_blob_close(h);
        // The row has gone, or its value is no longer a text or bytes, since
        // the rows were read.
        if (rc == SQLITE_ERROR)
            return QVariant();
    }
    lastRc_ = rc;
    throw engineError(rc);
}

// Tries in turn the value already converted, the raw value held in the block and, for a held-back
// column, the file itself. The first two work even when the file has been closed.
QVariant RowModel::cell(Block& b, int row, int column)
{
    const int r = row % BlockSize;
    if (r >= b.rows)
        return QVariant();
    // With 5 columns, row 3 of the block and column 2 give 3 * 5 + 2 = 17. `cells`, `shown` and
    // `deferred` share this index.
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
    // Nothing is put in `shown` here, so the preview is tried again the next time the cell is
    // asked for.
    if (!usable() || forms::ProgressRunning())
        return QVariant();
    const QVariant v = preview(column, it.value());
    b.shown.insert(i, v);
    b.deferred.erase(it);
    return v;
}

// The range is that of the rows fetched so far, not of those the statement could still give. The
// result is the grid's value, so a text of more than 500 characters comes shortened. Unlike
// data(), errors are thrown to the caller.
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

// value() gives an empty name for a column out of range.
QString RowModel::FieldName(int column) const { return names_.value(column); }

// When two columns share a name, ignoring case, the first one is found.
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
    // Set at once, before the message appears, so that further errors from the same paint add no
    // messages. Open() clears it.
    failed_ = true;
    // The lambda runs after this call has returned, when `e` may no longer exist.
    const Error copy = e;
    QTimer::singleShot(0, [copy] { forms::ShowError(copy); });
}

QVariant RowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole
                             && role != Qt::TextAlignmentRole))
        return QVariant();
    // Qt declares data() const, but asking for a cell may read a block, drop another and store
    // converted values.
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
        // These are the number types converted() produces: Int for what fits an int, LongLong for
        // larger integers, and Double.
        const int t = v.metaType().id();
        const bool number = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (!v.isValid())
        return QVariant();
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString();
        // A computed column has no declared type, so its texts are judged by their shape alone. In
        // a table column not declared as a date or time, a text of that shape is shown as stored.
        if ((dateColumn_.value(index.column()) || !tableColumn_.value(index.column())) && looksLikeDate(s))
            return dateText(s);
        // A row is one line high, so line breaks become spaces there; the tooltip keeps them.
        if (role == Qt::DisplayRole) {
            QString line = s;
            line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            return line;
        }
        return s;
    }
    // Fifteen digits hide binary rounding: 0.30000000000000004 is shown as 0,3, with the Italian
    // decimal comma.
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
    // Once the file is closed the row count stays as it is, and the blocks held can still be
    // shown.
    if (!usable()) {
        release();
        atEnd_ = true;
        return;
    }
    Block b;
    try {
        readNextBlock(b);
    } catch (const Error& e) {
        reportLater(e);
        // The rows read before the failure are still added. failed_ is set by now, so no further
        // block can follow this short one.
        b.cells.resize(b.rows * names_.size());
    }
    if (atEnd_ && live_) {
        sqlite3_finalize(live_);
        live_ = nullptr;
    }
    // Reached when the number of rows is an exact multiple of BlockSize: the block before was full
    // and had not met the end.
    if (b.rows == 0)
        return;
    // known_ is a multiple of BlockSize here, because a short block comes with atEnd_ or failed_,
    // and both stop the fetching. After two full blocks the index is 2.
    const int index = known_ / BlockSize;
    // Announced before known_ grows, as Qt requires, with the last row included in the range. The
    // block is stored before endInsertRows(), when the view may already ask for the new cells.
    beginInsertRows(QModelIndex(), known_, known_ + b.rows - 1);
    known_ += b.rows;
    store(index, std::move(b));
    endInsertRows();
}

// ---- DataGrid ----

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid does not sort by itself: the rows keep the statement's order, and a click on a
    // header is passed on as HeadClick.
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

// The view does not take ownership of `rows`. Binding the same model again only refreshes the
// view.
void DataGrid::Bind(RowModel* rows)
{
    if (rows_ != rows) {
        QItemSelectionModel* old = selectionModel();
        setModel(rows);
        // setModel() makes a new selection model and leaves the old one to the caller. On the
        // first call there may be none, and deleting null does nothing.
        delete old;
        rows_ = rows;
        // The connection belongs to the selection model just made, so it has to be made anew after
        // each setModel().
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
    // Measuring a cell asks the model for its value, which may open a BLOB for its preview, so at
    // most 40 rows are looked at.
    const int rows = std::min(rows_->rowCount(), 40);
    for (int c = 0; c < rows_->columnCount(); ++c) {
        int w = hfm.horizontalAdvance(rows_->FieldName(c)) + 24;
        for (int r = 0; r < rows; ++r)
            w = std::max(w, fm.horizontalAdvance(rows_->index(r, c).data().toString()) + 14);
        // A width of 20 becomes 48 and one of 900 becomes 320, so a long text cannot fill the
        // view.
        setColumnWidth(c, std::clamp(w, 48, 320));
    }
}

int DataGrid::Columns() const { return rows_ ? rows_->columnCount() : 0; }

// Gives -1 when no cell is current, as in an empty grid.
int DataGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

// A row that is out of range or not yet fetched is ignored, and the current row stays.
void DataGrid::setRow(int row)
{
    if (!rows_ || row < 0 || row >= rows_->rowCount())
        return;
    // The current column is kept, so that moving to another row does not scroll sideways; it is
    // limited below in case there are now fewer columns.
    const int column = std::max(0, currentIndex().isValid() ? currentIndex().column() : 0);
    const QModelIndex i = rows_->index(row, std::min(column, rows_->columnCount() - 1));
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace grid
