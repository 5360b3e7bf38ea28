#pragma once
// The data engine: connections, recordsets, fields and streams on SQLCipher,
// with the concepts and the behaviour of the engine the program was written
// for, and no more than the program uses of it.
//
// Values are QVariant: an invalid QVariant is Null; otherwise int (32-bit
// integer columns), double, QString (text), QDateTime (date-time columns,
// stored as the text 'YYYY-MM-DD HH:MM:SS'), QByteArray (long bytes).
// Every failure raises platform::Error.
#include "platform/error.h"

// The C library's EOF macro would hide Recordset::EOF.
#include <cstdio>
#undef EOF

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace ado {

using platform::Error;

// The provider name that selects this engine.
inline constexpr const char* JetProvider = "Microsoft.Jet.OLEDB.4.0";

enum CursorLocation { adUseServer = 2, adUseClient = 3 };
enum CursorType { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockType { adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3 };
enum ObjectState { adStateClosed = 0, adStateOpen = 1 };

enum class FieldType { Integer, Double, Text, DateTime, Bytes };

inline bool IsNull(const QVariant& v) { return !v.isValid(); }
inline QVariant Null() { return QVariant(); }

// Date-time values and their stored text 'YYYY-MM-DD HH:MM:SS'.
QString DateToStorage(const QDateTime& dt);
QDateTime DateFromStorage(const QString& text); // invalid when not a stored date

class Recordset;

// One connection to one data file.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QString Provider() const;
    void setProvider(const QString& provider);
    int CursorLocation() const;
    void setCursorLocation(int location);
    QString ConnectionString() const;
    void setConnectionString(const QString& cs);

    // The "Data Source" of the last successful Open; kept after Close, and
    // after a failed Open (empty until a file has been opened).
    QString DataSource() const;

    // Parses the connection string (keys ignoring case: Provider, Data Source,
    // Jet OLEDB:Database Password, Jet OLEDB:Engine Type) and opens the data
    // file. Never creates a file. A file without a password opens without one.
    // Raises Error (FileNotFound, NotADatabase, MissingSchema, Locked,
    // ReadOnly, Damaged) with a message naming the file.
    void Open(const QString& connectionString = {}, const QString& user = {},
              const QString& password = {});
    // Closes the file; recordsets opened on it become closed.
    void Close();
    int State() const;

    // Runs one statement with bound parameters (positional "?"); returns the
    // number of rows it changed.
    long Execute(const QString& sql, const QVariantList& params = {});

    // A unit of work. Nested calls nest (savepoints).
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    int TransactionDepth() const;

    // The file open is no longer the one at its path: another program moved
    // it away (and may have put another file there).
    bool HasMoved() const;

    sqlite3* handle() const; // nullptr when closed
    struct Impl;
    std::shared_ptr<Impl> impl() const { return d; }

private:
    std::shared_ptr<Impl> d;
};

// Rolls back on destruction unless committed: for the program's units.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.BeginTrans(); }
    ~Transaction() { if (!done_) { try { c_.RollbackTrans(); } catch (...) {} } }
    void Commit() { c_.CommitTrans(); done_ = true; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
private:
    Connection& c_;
    bool done_ = false;
};

// A field of the current row of a recordset.
class Field {
public:
    QString Name() const;
    FieldType Type() const;
    // The field comes straight from a column of a table (false for a
    // computed column such as an aggregate or an expression).
    bool IsTableColumn() const;
    QString BaseTable() const; // the table of that column, or empty

    QVariant Value() const;
    // Assigns the current row's value (or the pending new row's), converted
    // to the column's type; a value that cannot be converted raises
    // Error(Conversion). Refused on a read-only recordset.
    void setValue(const QVariant& v);
    Field& operator=(const QVariant& v) { setValue(v); return *this; }

    // Long values: appends to the field's pending value (texts as UTF-8).
    void AppendChunk(const QByteArray& bytes);
    void AppendChunk(const QString& text);
    // The field's value as text: "" for Null, UTF-8 for bytes, dates in
    // storage form.
    QString Text() const;

private:
    friend class Recordset;
    Field(Recordset* rs, int index) : rs_(rs), index_(index) {}
    Recordset* rs_;
    int index_;
};

// A static, client-side recordset. Rows are fetched from the engine only
// when they are looked at: opening a recordset on a whole table, finding a
// row in it by its key or appending a row costs the same on ten rows as on
// a million. Rows not yet read are read as the file holds them then.
// Moving away from assigned fields or a new row writes them (Update); a new
// row with nothing assigned is dropped. Requery and Close drop them.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens the statement on the connection with positional parameters.
    void Open(const QString& sql, Connection& connection,
              int cursorType = adOpenStatic, int lockType = adLockReadOnly,
              const QVariantList& params = {});
    void Close();
    int State() const;
    int LockType() const;
    QString Source() const;
    Connection* ActiveConnection() const;

    bool BOF();
    bool EOF();
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    // Absolute position of the current row, 1-based; 0 when unknown.
    long AbsolutePosition();
    void setAbsolutePosition(long position);
    long RecordCount();

    int FieldCount() const;
    Field Fields(int index);
    Field Fields(const QString& name); // ignoring case; Error when absent
    Field operator[](const QString& name) { return Fields(name); }
    int FieldIndex(const QString& name) const; // -1 when absent

    // Begins a new row; its fields are Null until assigned.
    void AddNew();
    // Writes the pending new row (INSERT into the base table) or the changed
    // fields of the current row (UPDATE of the base table's row keyed by its
    // Codice). A recordset without a single base table, or a read-only one,
    // refuses with an Error.
    void Update();
    void CancelUpdate();
    bool EditPending() const; // a new row or assigned fields not yet written
    bool IsNewRow() const;

    // Runs the statement again with the same parameters; the cursor is on the
    // first row.
    void Requery();

    // Moves to the first row, from the start of the recordset, whose column
    // equals the value; EOF when there is none. On a recordset of a whole
    // table it looks the row up through the engine.
    // The rows read so far are searched first; when not every row has been
    // read, the row is looked up through the engine and becomes the current
    // row at an unknown position (AbsolutePosition 0): MoveFirst and
    // MoveNext then go to the first row, MovePrevious to BOF, MoveLast to
    // the last row. A row appended by Update before every row was read is
    // current in the same way.
    bool Find(const QString& column, const QVariant& value);

    // Rows read from the engine so far (for tests of the cost of opening).
    long RowsFetched() const;

    struct Impl;
private:
    friend class Field;
    std::unique_ptr<Impl> d;
};

// A statement on the connection that its owner keeps between reads, stepped
// part of the way (the browser's grid), would hold the engine's read lock on
// the file and make another program's save fail. Once the program is idle it
// is reset, as the recordsets' own statements are (after IdleReleaseMs): its owner, finding it no
// longer busy, steps it again past the rows it has read.
void ReleaseWhenIdle(Connection& connection, sqlite3_stmt* statement);
// How long reading must pause before statements are reset.
inline constexpr int IdleReleaseMs = 300;

// A stream in byte mode: loads a file whole and saves to a file.
class Stream {
public:
    void Open();
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path, bool overwrite = true);
    QByteArray Read();
    void Write(const QByteArray& bytes);
    void Close();
    qint64 Size() const { return data_.size(); }
private:
    QByteArray data_;
    bool open_ = false;
};

// A value as a connection string holds it: between double quotes (a quote
// inside doubled) when it holds a ';' or begins with a quote, else as it is.
QString ConnectionValue(const QString& value);

// A rollback journal left beside a data file by an interrupted write is
// rolled back by opening the file once; nothing to do without one. A journal
// that cannot be rolled back raises Error and leaves both files as they are.
void SettleJournal(const QString& connectionString);

// Compaction into a new file: the destination gets the password named in its
// connection string, or none. The destination must not exist yet. The source
// is only read (it may lie on read-only media), after SettleJournal. The
// copy's indexes are rebuilt from its tables and the copy is checked: a copy
// that still fails the check raises Error(Damaged) and is removed.
void CompactDatabase(const QString& sourceConnectionString,
                     const QString& destinationConnectionString);

// Long work: while a handler is set, the engine calls it every few thousand
// of its steps on every connection; when it returns true, the statement
// running stops as interrupted (and the engine rolls back a transaction in
// which a change was interrupted). An empty handler removes it.
void SetProgressHandler(std::function<bool()> handler);

} // namespace ado
