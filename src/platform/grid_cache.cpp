// The rows held: blocks kept within a bound, read again when they come
// back into view, and their cells turned into what the view shows.
#include "platform/grid.h"
#include "platform/grid_internal.h"

#include "platform/forms.h"
#include "platform/progress.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <sqlcipher/sqlite3.h>

namespace grid {

using platform::Error;
using Kind = platform::Error::Kind;
using namespace detail;

namespace detail {

// The limit counts UTF-16 units: a text of 500 comes back whole, one of 501 as its first 500 and
// the ellipsis.
QString shortened(QString s)
{
    if (s.size() > MaxText) {
        s.truncate(MaxText);
        s += QChar(0x2026);
    }
    return s;
}

QString bytesPreview(const char* p, int available, int total)
{
    int take = std::min(available, MaxText);
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If p[500] is the second byte of a
    // two-byte character, `take` falls from 500 to 499, which leaves out its first byte too. With
    // `take` equal to `available` the loop does not run, so p[take] is never read past the end.
    while (take < available && take > 0 && (static_cast<unsigned char>(p[take]) & 0xC0) == 0x80)
        --take; // do not cut a character in two
    // Stateless makes an unfinished sequence at the end count as an error instead of being held
    // for a next call; together with the test for a zero character this sends binary content to
    // the size text, which gives `total`, not the bytes at hand.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(p, take));
    if (utf8.hasError() || s.contains(QChar(0)))
        return QStringLiteral("(%1 byte)").arg(total);
    if (take < total)
        s += QChar(0x2026);
    return s;
}

} // namespace detail

namespace {

// A stored date-time 'YYYY-MM-DD HH:MM:SS' as the grid shows it.
QString dateText(const QString& stored)
{
    const QDateTime dt = ado::DateFromStorage(stored);
    if (!dt.isValid())
        return stored;
    // Midnight stands for a date without a time: '2024-03-05 00:00:00' shows as 05/03/2024, while
    // 14:30:00 on that day keeps its time.
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("dd/MM/yyyy"));
    return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

bool looksLikeDate(const QString& s)
{
    // Only the shape is tested, so a month 13 passes here and is left to dateText. As `$` also
    // matches before a final line feed, the length test is what rejects such a text.
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    return s.size() == 19 && re.match(s).hasMatch();
}

} // namespace

QVariant RowModel::converted(const Block& b, int i)
{
    const Raw& raw = b.cells.at(i);
    switch (raw.type) {
    case SQLITE_INTEGER:
        // Values that fit an int are given as one; 3000000000 is above 2147483647 and keeps the
        // wide type. data() aligns both to the right.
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

// Takes the block over, counts its rows and then makes room among the others. The end key has to
// be taken before the block is moved from; rereadByKey starts the following block after that key.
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
        // The new rows are already counted, so only the replaced ones come off: 80 rows in place
        // of 100 change the total by +80 and -100.
        cachedRows_ -= it->second.rows;
        it->second = std::move(b);
    } else {
        blocks_.emplace(index, std::move(b));
    }
    evict(index);
}

// Drops the least recently used blocks until the total is within the bound. Block `keep`, just
// stored, is never chosen, and the last block stays even if it alone exceeds the bound.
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
    // With a bound of 8000 rows and blocks of 100, for example, the run is 20 blocks, a quarter of
    // the bound: asking for block 50 reads 31 to 50. Near the top it starts at block 0.
    const int from = std::max(0, index - run + 1);
    if (!terms_.isEmpty()) {
        rereadByKey(from, index);
        return;
    }
    const int firstRow = from * BlockSize;
    // A statement that is not busy begins again at its first row on the next step, so the position
    // has to go back to 0 with it.
    if (seek_ && seekPos_ > 0 && !sqlite3_stmt_busy(seek_))
        seekPos_ = 0; // reset while the program was idle
    // The statement only moves forward. At position 300 it can reach row 500 by 200 more steps,
    // but row 200 needs a new statement.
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
        // A block still held is stepped over without being stored, since the statement must pass
        // its rows to reach the next block.
        const bool cached = blocks_.count(b) > 0;
        while (blk.rows < BlockSize) {
            if (!step(seek_, cached ? nullptr : &blk)) {
                // The rows ended inside this block. What was read is still stored below, and the
                // null `seek_` then ends the run.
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

// Gives the block, reading it if it is not held, or null if the rows cannot be had. The pointer is
// good only until another block is stored, because that may evict this one.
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
            // The mask leaves the primary code of an extended one: SQLITE_ABORT_ROLLBACK is 516,
            // and 516 & 0xff is 4, SQLITE_ABORT. A failure of the second attempt goes to the
            // caller.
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

// Reads only the start of a value left out when its row was read, finding it by rowid through a
// read-only blob handle.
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
        // Closed before the result is tested, so a failed read does not leave the handle open.
        sqlite3_blob_close(h);
        if (rc == SQLITE_OK) {
            bytesRead_ += take;
            // A character cut at the end of the prefix does not show: UTF-8 takes at most three
            // bytes per UTF-16 unit, so 2004 bytes give at least 668 units, and 500 are kept.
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
    // The last block may be short; a row past its end gives an empty value, not an error.
    if (r >= b.rows)
        return QVariant();
    // Cells lie row after row: with 5 columns, row 3 and column 2 give 17. `shown` and `deferred`
    // use the same number as key.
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
    // Nothing is put in `shown` here, so the value stays deferred and is read at a later request.
    if (!usable() || forms::ProgressRunning())
        return QVariant();
    const QVariant v = preview(column, it.value());
    b.shown.insert(i, v);
    b.deferred.erase(it);
    return v;
}

// Unlike data(), this throws for a position outside the grid. The limit is `known_`, the rows
// found so far.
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
    // Where two columns share a name, the first one is found.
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
    // The timer fires after the handler has ended, when the caught exception may be gone, so the
    // message needs its own copy.
    const Error copy = e;
    QTimer::singleShot(0, [copy] { forms::ShowError(copy); });
}

QVariant RowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole
                             && role != Qt::TextAlignmentRole))
        return QVariant();
    // data() is const for the view, yet it may read blocks and fill `shown`.
    auto* self = const_cast<RowModel*>(this);
    QVariant v;
    try {
        // While long work holds the engine, only the rows held are shown.
        Block* b = nullptr;
        if (forms::ProgressRunning()) {
            // Looked up directly because block() would read a missing block from the engine.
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
        // In a table's column only one marked as a date is reformatted; a column computed by the
        // statement goes by the look of its text.
        if ((dateColumn_.value(index.column()) || !tableColumn_.value(index.column())) && looksLikeDate(s))
            return dateText(s);
        // A cell has one line, so line breaks become spaces; the tooltip keeps them.
        if (role == Qt::DisplayRole) {
            QString line = s;
            line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            return line;
        }
        return s;
    }
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0,3.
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

} // namespace grid
