#pragma once
// The data grid: a read-only table view over the rows of one statement,
// read from the engine in blocks as they come into view.
//
// RowModel keeps one statement stepping forward: rowCount() is the number
// of rows read so far and grows, a block at a time, as the view scrolls
// towards the end (canFetchMore/fetchMore). Only a bounded number of rows is
// kept; a block that was dropped is read again, when it comes back into
// view, by running the same statement again (same text, same parameters,
// hence the same plan and order) and stepping to it.
//
// The contents of BLOB columns are not read with the rows: a statement
// "SELECT * FROM <table>" (with at most an ORDER BY of one column) on a rowid
// table is stepped in a form that gives, for each BLOB column, only the
// value's type and the row's rowid, and a cell's preview is read through the
// incremental blob interface, at most the bytes it shows, when the cell is
// first shown. Any other statement is stepped as it is.
//
// A statement opened with a key (the terms that, after its own ORDER BY,
// make the order of its rows total) is stepped in that order, and reading
// resumes after the last row read by looking that row up: after a pause
// (the statement is reset so that the window holds no lock) and for a
// dropped block alike. Without a key, or for a statement of another form
// than one SELECT without grouping, the rows already read are stepped again.
#include "platform/ado.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTableView>
#include <QVector>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace grid {

class RowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int BlockSize = 256;

    explicit RowModel(QObject* parent = nullptr, int maxCachedRows = 64 * BlockSize);
    ~RowModel() override;

    // Runs the statement on the connection and reads its first block. On
    // failure raises platform::Error and keeps the rows it had. `key`: the
    // terms after the statement's own order, the last one unique per row,
    // each ascending or followed by " DESC".
    void Open(const QString& sql, ado::Connection& connection, const QVariantList& params = {},
              const QStringList& key = {});
    // Runs the statement again; the rows are read anew from the first.
    void Requery();
    void Close();
    bool IsOpen() const { return live_ != nullptr || atEnd_; }

    QString Source() const { return sql_; }
    // The statement actually stepped: Source(), or its form without the
    // contents of BLOB columns.
    QString SteppedSource() const { return run_; }
    const QVariantList& Parameters() const { return params_; }
    const QStringList& Key() const { return key_; }
    // Reading resumes by key (the statement's form allowed it).
    bool ResumesByKey() const { return !terms_.isEmpty(); }
    ado::Connection* ActiveConnection() const { return alive_.expired() ? nullptr : connection_; }

    // The statement gave no row (exact: the first block has been read).
    bool IsEmpty() const { return known_ == 0; }
    // All rows have been read.
    bool AtEnd() const { return atEnd_; }

    int FieldCount() const { return static_cast<int>(names_.size()); }
    QString FieldName(int column) const;
    int FieldIndex(const QString& name) const; // ignoring case; -1 when absent
    // The column comes straight from a column of a table (not computed).
    bool IsTableColumn(int column) const;

    // A cell as read from the engine (long texts and bytes shortened for the
    // grid); reads its block again when it was dropped. Raises platform::Error.
    QVariant Value(int row, int column);
    QVariant Value(int row, const QString& name);

    // For tests of the cost: rows stepped through the engine since Open,
    // bytes of texts and contents the engine handed to the grid since Open,
    // cells turned into values to show since Open, and rows held now.
    long RowsStepped() const { return stepped_; }
    long CellsConverted() const { return converted_; }
    qint64 BytesRead() const { return bytesRead_; }
    int CachedRows() const { return cachedRows_; }
    int MaxCachedRows() const { return maxCachedRows_; }

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    // Reads more than one block at a time while the view asks for rows
    // again and again (the user scrolls far): twice as many as the time
    // before, within a few hundredths of a second. Set by the grid control.
    void setGrowing(bool on) { growing_ = on; }
    void fetchMore(const QModelIndex& parent = {}) override;
    // Reads on to the last row, with the progress dialog when it takes
    // long, and adds the rows to the view at once. "Annulla" stops it
    // keeping the blocks read whole. False when stopped or failed.
    bool FetchAll();

private:
    // A BLOB column's cell whose preview has not been read yet.
    struct Deferred {
        qint64 rowid = 0;
        bool text = false; // the value is a text, not bytes
    };
    // A cell as the engine gave it: a number, or the place of its first
    // bytes in the block's bytes. It becomes a QVariant only when shown.
    struct Raw {
        union {
            qint64 integer = 0;
            double real;
            qint64 offset; // of a text's or bytes' first bytes in Block::bytes
        };
        int size = 0;      // bytes kept (texts, bytes)
        int total = 0;     // bytes of the whole value (bytes)
        unsigned char type = 0; // SQLITE_INTEGER ... SQLITE_NULL; 0: none yet (deferred)
    };
    struct Block {
        QVector<Raw> cells; // rows * columns
        QByteArray bytes;
        QHash<int, QVariant> shown; // converted cells, by position in cells
        QHash<int, Deferred> deferred; // by position in cells
        QVector<Raw> keys; // rows * terms of the order, when resuming by key
        int rows = 0;
        quint64 used = 0;
    };
    // Where a BLOB column's values are read from; empty table when the
    // column is read with the rows.
    struct Origin {
        QByteArray database, table, column;
    };

    bool usable() const;
    void release();
    // A value of the order's terms, exactly as the engine gave it.
    struct KeyValue {
        unsigned char type = 5; // SQLITE_NULL
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
        bool operator==(const KeyValue& o) const
        {
            return type == o.type && integer == o.integer && real == o.real && bytes == o.bytes;
        }
    };
    using KeyRow = QVector<KeyValue>;

    // Prepares and binds; `after`: the order's values of the row to resume
    // after, bound to the named parameters of the condition.
    sqlite3_stmt* prepare(const QString& sql, const QVariantList& params,
                          const KeyRow* after = nullptr) const;
    void bind(sqlite3_stmt* st, const QVariantList& params, const KeyRow* after) const;
    // The statement stepped with the order made total (terms_ set), or
    // empty when its form does not allow it.
    QString withKey(const QString& run);
    // The keyed statement for the rows after the row whose order's values
    // are `after` (all rows when empty), in `st`: the one there when of the
    // same text, else prepared.
    void resume(sqlite3_stmt*& st, const KeyRow& after);
    QString resumeText(const KeyRow& after) const;
    KeyRow keyOf(const Block& b, int row) const;
    // The form of the statement `st` (prepared from sql_) that leaves out
    // the contents of its BLOB columns, with origins_ and rowidColumn_ set;
    // empty when it has none or is not of that simple form.
    QString withoutContents(sqlite3_stmt* st);
    // Reads the next row of `st` into `out` (unless null); false at the end.
    bool step(sqlite3_stmt* st, Block* out);
    // The same for the forward statement; one that a rolled-back change of
    // the same connection interrupted starts again where it was.
    bool stepLive(Block* out);
    // A cell of a held block, its preview read first when it was deferred.
    QVariant cell(Block& b, int row, int column);
    static QVariant converted(const Block& b, int i);
    QVariant preview(int column, const Deferred& d);
    platform::Error engineError(int rc) const;
    void readNextBlock(Block& b);
    Block* block(int index);
    void reread(int index);
    void rereadByKey(int from, int index);
    void store(int index, Block&& b);
    void evict(int keep);
    void reportLater(const platform::Error& e) const;

    ado::Connection* connection_ = nullptr;
    std::weak_ptr<ado::Connection::Impl> alive_; // expires with the connection object
    sqlite3* db_ = nullptr;
    QString sql_;
    QString run_; // the text stepped
    QVariantList params_;
    QStringList names_;
    QVector<bool> tableColumn_;
    QVector<bool> dateColumn_;
    QVector<Origin> origins_; // by column; empty when no cell is deferred
    int rowidColumn_ = -1;    // in the statement stepped
    QStringList key_;         // as given to Open
    // The order's terms (the statement's own ORDER BY, then key_), each
    // stepped as a column after those shown; empty when not resuming by key.
    QStringList terms_;
    QVector<bool> descending_;
    int firstTerm_ = 0;        // column of the first term in the statement stepped
    QString keyed_[2];         // the statement stepped: before and after the resume condition
    bool keyedWhere_ = false;  // the statement has a WHERE of its own
    // The order's values of the last row of each block read so far.
    std::vector<KeyRow> ends_;
    KeyRow liveAfter_;   // of the last row live_ has stepped past

    sqlite3_stmt* live_ = nullptr; // steps forward at the end of the rows read
    int livePos_ = 0;              // rows live_ has stepped past
    bool atEnd_ = false;
    int known_ = 0;                // rows read so far: rowCount()

    sqlite3_stmt* seek_ = nullptr; // reads dropped blocks again
    int seekPos_ = 0;              // rows seek_ has stepped past

    std::unordered_map<int, Block> blocks_;
    int cachedRows_ = 0;
    int maxCachedRows_;
    quint64 clock_ = 0;
    long stepped_ = 0;
    long converted_ = 0;
    qint64 bytesRead_ = 0;
    int lastRc_ = 0; // result of the last failed step
    mutable bool failed_ = false;
    bool growing_ = false;
    int burst_ = 1;         // blocks the next read in quick succession takes
    qint64 lastFetch_ = 0;  // when the last read ended (ms since the epoch)
};

// The grid control: bound to a RowModel, read-only, one current row.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    // Binds the grid to the rows (or to none), rebuilds its columns from the
    // fields and makes the first row current.
    void Bind(RowModel* rows);
    RowModel* Rows() const { return rows_; }
    // Rebuilds the columns and makes the first row current again.
    void Refresh();

    int Columns() const;
    // The current row, or -1 when there is none.
    int Row() const;
    void setRow(int row);

signals:
    // A column header was clicked (its position).
    void HeadClick(int column);
    // The current cell moved.
    void RowColChange();

protected:
    // Ctrl+End reads every row first.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void fitColumns();
    // The scroll bar taken to its end: every row read, the last ones shown.
    void scrolledToEnd();
    RowModel* rows_ = nullptr;
    bool draggedToEnd_ = false; // the scroll bar's slider was last moved to its end
};

} // namespace grid
