// The recordset: a statement's rows read as they are looked at, the cursor
// over them, and the rows it writes back to its base table.
#include "platform/ado_recordset.h"

namespace ado {

namespace {

// The statement without its closing semicolons, for use as a subquery.
QString bareStatement(const QString& sql)
{
    // Semicolons are stripped in a loop with the blanks between them, so "SELECT a FROM T ; ;"
    // gives "SELECT a FROM T". One left inside the parentheses of a subquery would be a syntax
    // error.
    QString s = sql.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s = s.left(s.size() - 1).trimmed();
    return s;
}

} // namespace

// The one table the given columns (or, when none, all table columns) come
// from; an Error when there is none or more than one.
QString Recordset::Impl::baseTable(const std::vector<int>& cols) const
{
    // An empty list comes from a new row with nothing assigned. Computed columns are then skipped,
    // while one named in cols raises an error.
    std::vector<int> all;
    const std::vector<int>* list = &cols;
    if (cols.empty()) {
        for (int i = 0; i < int(columns.size()); ++i)
            if (!columns[size_t(i)].table.isEmpty())
                all.push_back(i);
        list = &all;
    }
    QString table;
    bool several = false;
    for (int i : *list) {
        const Column& c = columns[size_t(i)];
        if (c.table.isEmpty())
            throw Error(Kind::Sql,
                        ActionWrite + CRLF + ci->dataSource + CRLF
                            + QStringLiteral("Il campo %1 è calcolato e non appartiene a una "
                                             "tabella.")
                                  .arg(c.name),
                        ci->dataSource);
        // The database is compared as well as the name, so tables of the same name in two attached
        // databases count as several.
        if (table.isEmpty())
            table = c.table;
        else if (!sameText(table, c.table) || c.database != columns[size_t(list->front())].database)
            several = true;
    }
    if (table.isEmpty() || several)
        throw Error(Kind::Sql,
                    ActionWrite + CRLF + ci->dataSource + CRLF
                        + QStringLiteral("I dati non provengono da una sola tabella."),
                    ci->dataSource);
    return table;
}

// Writes the pending edit. The edit state is cleared only after the write: when insertRow or
// updateRow throws, pending and edit keep their values. A new row is inserted even with nothing
// assigned, but an existing row with nothing pending is not written.
void Recordset::Impl::update()
{
    requireWritable();
    // Halves of a surrogate pair still waiting from AppendChunk must reach the pending bytes
    // before the row is written.
    for (const auto& [index, high] : carried)
        appendBytes(index, QString(high).toUtf8());
    carried.clear();
    if (edit == Edit::New)
        insertRow();
    else if (edit == Edit::Existing && !pending.empty())
        updateRow();
    pending.clear();
    edit = Edit::None;
}

// Inserts the pending values, then builds the cached row as a read would give it, with the
// defaults filled in by the table. The list of assigned columns fixes one order for the names, the
// marks and the binds.
void Recordset::Impl::insertRow()
{
    std::vector<int> assigned;
    for (const auto& p : pending)
        assigned.push_back(p.first);
    const QString table = baseTable(assigned);
    QString database = QStringLiteral("main");
    for (const Column& c : columns)
        if (sameText(c.table, table)) {
            database = c.database;
            break;
        }
    const QString target = quoteId(database) + QLatin1Char('.') + quoteId(table);

    QString sql = QStringLiteral("INSERT INTO ") + target;
    // SQL does not allow an empty column list, so a row with nothing assigned takes this form.
    if (assigned.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names, marks;
        for (int i : assigned) {
            names << quoteId(columns[size_t(i)].origin);
            marks << QStringLiteral("?");
        }
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    Statement st;
    // The values are bound below with their column types, so they are announced as extra: with
    // three assigned columns, bind expects 3 - 3 = 0 parameters, which fits the empty list.
    ci->prepare(st, sql, {}, ActionWrite, int(assigned.size()));
    int n = 1;
    for (int i : assigned)
        bindColumnValue(st.s, n++, columns[size_t(i)], pending[i], ActionWrite);
    const int rc = sqlite3_step(st.s);
    if (rc != SQLITE_DONE)
        fail(stepError(st.s, rc), ActionWrite);
    // The rowid is taken before another insert on this connection can replace it. It finds the new
    // row again below.
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(ci->db);

    // All values start as NULL, and columns of other tables stay so.
    Row row(columns.size());
    std::vector<int> unassigned;
    for (int i = 0; i < int(columns.size()); ++i) {
        const Column& c = columns[size_t(i)];
        const auto p = pending.find(i);
        if (p != pending.end()) {
            // Cache texts as texts, as a read would give them back.
            row[size_t(i)] = (c.declared == FieldType::Text && p->second.typeId() == QMetaType::QByteArray)
                ? QVariant(QString::fromUtf8(p->second.toByteArray()))
                : p->second;
        } else if (sameText(c.table, table)) {
            unassigned.push_back(i);
        }
    }
    // Defaults the table gave the columns nobody assigned.
    if (!unassigned.empty()) {
        QStringList names;
        for (int i : unassigned)
            names << quoteId(columns[size_t(i)].origin);
        const QString q = QStringLiteral("SELECT ") + names.join(QStringLiteral(", "))
            + QStringLiteral(" FROM ") + target + QStringLiteral(" WHERE rowid = ?");
        Statement back;
        const QByteArray u = q.toUtf8();
        // The row is already in the file at this point, so a failure to read it back raises
        // nothing and leaves these columns NULL in the cache.
        if (sqlite3_prepare_v2(ci->db, u.constData(), int(u.size()), &back.s, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(back.s, 1, rowid);
            if (sqlite3_step(back.s) == SQLITE_ROW) {
                const Row values = readRow(back.s);
                for (size_t k = 0; k < unassigned.size(); ++k)
                    row[size_t(unassigned[k])] = values[k];
            }
        }
    }

    // With all rows read, the new one goes to the end of the cache: after three cached rows its
    // position is 3.
    if (done) {
        rows.push_back(std::move(row));
        pos = long(rows.size()) - 1;
    } else {
        // Rows not yet read may include this one: it stays apart.
        detached = std::move(row);
        pos = PosDetached;
    }
}

// Writes the assigned columns of the current row, provided the file still holds what was read. The
// row is found by its Codice column or, without one, by all its values. The cached row changes
// only after the write has succeeded, because its old values are bound in the WHERE clause.
void Recordset::Impl::updateRow()
{
    Row* row = currentRowMutable();
    if (!row)
        throw noCurrentRow();
    std::vector<int> assigned;
    for (const auto& p : pending)
        assigned.push_back(p.first);
    const QString table = baseTable(assigned);
    QString database;
    int key = -1;
    std::vector<int> tableColumns;
    for (int i = 0; i < int(columns.size()); ++i) {
        const Column& c = columns[size_t(i)];
        if (!sameText(c.table, table))
            continue;
        database = c.database;
        tableColumns.push_back(i);
        // A NULL code cannot serve as key, since "= ?" matches no row for NULL.
        if (key < 0 && sameText(c.origin, QStringLiteral("Codice")) && row->at(size_t(i)).isValid())
            key = i;
    }
    const QString target = quoteId(database) + QLatin1Char('.') + quoteId(table);

    QStringList sets;
    for (int i : assigned)
        sets << quoteId(columns[size_t(i)].origin) + QStringLiteral(" = ?");
    QString sql = QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ")
        + sets.join(QStringLiteral(", "));
    // The binds further down must follow the order of the marks in the text: new values, then
    // where, then asRead.
    std::vector<int> where;
    std::vector<int> asRead; // the written columns must still hold what was read
    if (key >= 0) {
        sql += QStringLiteral(" WHERE ") + quoteId(columns[size_t(key)].origin) + QStringLiteral(" = ?");
        where.push_back(key);
        // With code 7 and one assigned column Nome in table T, the text is UPDATE "main"."T" SET
        // "Nome" = ? WHERE "Codice" = ? AND "Nome" IS ?. IS also matches a NULL that was read as
        // NULL. Columns not assigned are not compared, so a change made elsewhere to one of them
        // does not stop this update.
        for (int i : assigned)
            if (i != key) {
                sql += QStringLiteral(" AND ") + quoteId(columns[size_t(i)].origin) + QStringLiteral(" IS ?");
                asRead.push_back(i);
            }
    } else {
        // A table without codes: the first row that holds the values read.
        QStringList conds;
        for (int i : tableColumns) {
            conds << quoteId(columns[size_t(i)].origin) + QStringLiteral(" IS ?");
            where.push_back(i);
        }
        // Several rows may hold the same values; LIMIT 1 makes the update touch just one of them.
        sql += QStringLiteral(" WHERE rowid = (SELECT rowid FROM ") + target
            + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "))
            + QStringLiteral(" LIMIT 1)");
    }
    Statement st;
    // Two assigned columns, neither of them the key, make 2 + 1 + 2 = 5 parameters, all bound
    // below.
    ci->prepare(st, sql, {}, ActionWrite, int(assigned.size() + where.size() + asRead.size()));
    int n = 1;
    for (int i : assigned)
        bindColumnValue(st.s, n++, columns[size_t(i)], pending[i], ActionWrite);
    // These are the values as read. When the key itself is assigned, its old value finds the row
    // and its new one is in SET.
    for (int i : where)
        bindColumnValue(st.s, n++, columns[size_t(i)], row->at(size_t(i)), ActionWrite);
    for (int i : asRead) {
        // The value exactly as it was read, in its own storage class.
        const int rb = bindStorage(st.s, n++, row->at(size_t(i)));
        if (rb != SQLITE_OK)
            fail(rb, ActionWrite);
    }
    const int rc = sqlite3_step(st.s);
    if (rc != SQLITE_DONE)
        fail(stepError(st.s, rc), ActionWrite);
    // The engine counts matched rows even if their values stay the same, so zero means that no row
    // met the WHERE clause. If a row with this key exists, one of the compared columns has
    // changed, which is a conflict; otherwise the row is gone. Without a key the two cases cannot
    // be told apart.
    if (sqlite3_changes(ci->db) == 0) {
        if (key >= 0 && rowExists(target, columns[size_t(key)], row->at(size_t(key))))
            throw Error(Kind::Conflict,
                        QStringLiteral("Il record è stato modificato da un altro utente dopo la lettura:")
                            + CRLF + QStringLiteral("i dati non sono stati salvati."),
                        ci->dataSource);
        throw Error(Kind::Sql,
                    ActionWrite + CRLF + ci->dataSource + CRLF
                        + QStringLiteral("La riga da aggiornare non si trova più nel file."),
                    ci->dataSource);
    }
    // The copy must be taken before the loop below overwrites the row. Outside a transaction there
    // is nothing to roll back, so nothing is kept.
    if (ci->depth > 0)
        ci->undo.push_back({this, pos, ci->depth, *row});
    for (const auto& p : pending) {
        const Column& c = columns[size_t(p.first)];
        (*row)[size_t(p.first)] =
            (c.declared == FieldType::Text && p.second.typeId() == QMetaType::QByteArray)
            ? QVariant(QString::fromUtf8(p.second.toByteArray()))
            : p.second;
    }
    // What the file holds now (the engine's conversions, its triggers) is
    // what the next update compares with.
    if (key >= 0)
        rereadColumns(target, key, tableColumns, *row);
}

// Tells a changed row from a missing one after an update that matched nothing. If the query cannot
// be prepared the answer is false, and updateRow reports the row as missing.
bool Recordset::Impl::rowExists(const QString& target, const Column& key, const QVariant& value)
{
    Statement st;
    const QByteArray u = (QStringLiteral("SELECT 1 FROM ") + target + QStringLiteral(" WHERE ")
                          + quoteId(key.origin) + QStringLiteral(" = ?"))
                             .toUtf8();
    if (sqlite3_prepare_v2(ci->db, u.constData(), int(u.size()), &st.s, nullptr) != SQLITE_OK)
        return false;
    bindColumnValue(st.s, 1, key, value, ActionWrite);
    return sqlite3_step(st.s) == SQLITE_ROW;
}

// Refreshes the given columns of a cached row from the file. It runs after the new values are in
// the row, so a key that was just changed is looked up under its new value. When the row cannot be
// read, it keeps the values that were assigned.
void Recordset::Impl::rereadColumns(const QString& target, int key, const std::vector<int>& cols, Row& row)
{
    QStringList names;
    for (int i : cols)
        names << quoteId(columns[size_t(i)].origin);
    Statement st;
    const QByteArray u = (QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                          + target + QStringLiteral(" WHERE ") + quoteId(columns[size_t(key)].origin)
                          + QStringLiteral(" = ?"))
                             .toUtf8();
    if (sqlite3_prepare_v2(ci->db, u.constData(), int(u.size()), &st.s, nullptr) != SQLITE_OK)
        return;
    bindColumnValue(st.s, 1, columns[size_t(key)], row.at(size_t(key)), ActionWrite);
    if (sqlite3_step(st.s) != SQLITE_ROW)
        return;
    const Row values = readRow(st.s);
    // The values come in the order of cols, which need not be adjacent columns of the recordset.
    for (size_t k = 0; k < cols.size(); ++k)
        row[size_t(cols[k])] = values[k];
}

// ---- Recordset ----

Recordset::Recordset() : d(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;

// Prepares the statement and describes its columns without stepping it; the rows are read later,
// as the cursor needs them. A text that cannot be prepared throws before stmt and open are set
// here.
void Recordset::Open(const QString& sql, Connection& connection, int /*cursorType*/,
                     int lockType, const QVariantList& params)
{
    Close();
    d->attach(&connection);
    Statement st;
    d->ci->prepare(st, sql, params, ActionRead);
    d->source = sql;
    d->params = params;
    d->lockType = lockType;
    d->columns.clear();
    const int n = sqlite3_column_count(st.s);
    for (int i = 0; i < n; ++i) {
        Column c;
        c.name = QString::fromUtf8(sqlite3_column_name(st.s, i));
        // The engine gives no table for an expression. The empty name is what marks the column as
        // computed in baseTable and in Field::IsTableColumn.
        const char* table = sqlite3_column_table_name(st.s, i);
        if (table) {
            c.table = QString::fromUtf8(table);
            c.origin = QString::fromUtf8(sqlite3_column_origin_name(st.s, i));
            c.database = QString::fromUtf8(sqlite3_column_database_name(st.s, i));
            const char* coll = nullptr;
            if (sqlite3_table_column_metadata(connection.handle(), sqlite3_column_database_name(st.s, i),
                                              table, sqlite3_column_origin_name(st.s, i), nullptr,
                                              &coll, nullptr, nullptr, nullptr)
                    == SQLITE_OK
                && coll)
                c.nocase = qstricmp(coll, "NOCASE") == 0;
        }
        c.declared = typeFromDeclaration(QString::fromUtf8(sqlite3_column_decltype(st.s, i)));
        d->columns.push_back(c);
    }
    // The recordset takes over the statement. The local pointer must be cleared, or the destructor
    // of st would finalize a statement still in use.
    d->stmt = st.s;
    st.s = nullptr;
    d->open = true;
    // Position 0 is set without knowing whether there is a first row; EOF finds out when asked.
    d->pos = 0;
    d->fetched = 0;
}

void Recordset::Close()
{
    d->closeStatement();
}

// The state also depends on the connection: once its handle is gone, the recordset counts as
// closed even if its own flag is still set.
int Recordset::State() const
{
    return d->open && d->ci && d->ci->db ? adStateOpen : adStateClosed;
}
int Recordset::LockType() const { return d->lockType; }
QString Recordset::Source() const { return d->source; }
Connection* Recordset::ActiveConnection() const { return d->connection; }

// An empty result is at BOF and at EOF at the same time. A new row being edited or a row kept
// apart is at neither.
bool Recordset::BOF()
{
    d->requireOpen();
    if (d->edit == Impl::Edit::New || d->pos == Impl::PosDetached)
        return false;
    return d->pos == Impl::PosBOF || d->empty();
}

bool Recordset::EOF()
{
    d->requireOpen();
    if (d->edit == Impl::Edit::New || d->pos == Impl::PosDetached)
        return false;
    if (d->pos == Impl::PosEOF)
        return true;
    if (d->pos == Impl::PosBOF)
        return d->empty();
    // Asking may read rows, up to the current position. After the last of three rows pos is 3,
    // ensure finds no such row and the answer is true.
    return !d->ensure(d->pos);
}

// After a Find that looked its row up through the engine, the current row's
// position is unknown: MoveFirst and MoveNext go to the first row,
// MovePrevious to BOF, MoveLast to the last row.
void Recordset::MoveFirst()
{
    d->requireOpen();
    // The flush comes while pos and detached still describe the row being left, so it must stay
    // ahead of both changes. The other moves keep the same order.
    d->flush();
    d->pos = 0;
    d->detached.clear();
}

void Recordset::MoveNext()
{
    d->requireOpen();
    d->flush();
    if (d->pos == Impl::PosDetached || d->pos == Impl::PosBOF) {
        d->pos = 0;
    } else if (d->pos == Impl::PosEOF || !d->ensure(d->pos)) {
        throw Error(Kind::Other, QStringLiteral("Impossibile spostarsi oltre l'ultima riga."));
    } else {
        // Leaving the last row is allowed and leads to EOF: with three rows, pos goes from 2 to 3.
        // Only a further call throws.
        ++d->pos;
    }
    d->detached.clear();
}

void Recordset::MovePrevious()
{
    d->requireOpen();
    d->flush();
    if (d->pos == Impl::PosBOF)
        throw Error(Kind::Other, QStringLiteral("Impossibile spostarsi prima della prima riga."));
    if (d->pos == Impl::PosDetached) {
        d->pos = Impl::PosBOF;
    } else if (d->pos == Impl::PosEOF || !d->ensure(d->pos)) {
        // Going back from the end needs the number of rows, so all of them are read. With three
        // rows the cursor lands on index 2, and with none it goes to BOF.
        d->fetchAll();
        d->pos = d->rows.empty() ? long(Impl::PosBOF) : long(d->rows.size()) - 1;
    } else {
        d->pos = d->pos == 0 ? long(Impl::PosBOF) : d->pos - 1;
    }
    d->detached.clear();
}

void Recordset::MoveLast()
{
    d->requireOpen();
    d->flush();
    d->fetchAll();
    // On an empty result pos is 0, which EOF reports as the end.
    d->pos = d->rows.empty() ? 0 : long(d->rows.size()) - 1;
    d->detached.clear();
}

// Positions count from 1. The answer is 0 for a new row, for a negative pos and past the last row.
long Recordset::AbsolutePosition()
{
    d->requireOpen();
    if (d->edit == Impl::Edit::New || d->pos < 0 || !d->ensure(d->pos))
        return 0;
    return d->pos + 1;
}

void Recordset::setAbsolutePosition(long position)
{
    d->requireOpen();
    if (position < 1)
        throw Error(Kind::Other, QStringLiteral("Posizione %1 non valida.").arg(position));
    d->flush();
    d->pos = position - 1;
    d->detached.clear();
    // A position beyond the last row is no error here: the result is ignored and EOF tells the
    // caller.
    d->ensure(d->pos);
}

// Until all rows are read, the engine counts them, which neither moves the cursor nor fills the
// cache. "SELECT a FROM T;" becomes SELECT count(*) FROM (SELECT a FROM T), with the same
// parameters. A statement that cannot be a subquery is read to its end instead.
long Recordset::RecordCount()
{
    d->requireOpen();
    if (!d->done) {
        Statement st;
        const QByteArray u =
            (QStringLiteral("SELECT count(*) FROM (") + bareStatement(d->source) + QLatin1Char(')'))
                .toUtf8();
        if (sqlite3_prepare_v2(d->ci->db, u.constData(), int(u.size()), &st.s, nullptr) == SQLITE_OK
            && st.s) {
            d->ci->bind(st.s, d->params, 0, ActionRead);
            const int rc = sqlite3_step(st.s);
            if (rc == SQLITE_ROW)
                return long(sqlite3_column_int64(st.s, 0));
            d->fail(stepError(st.s, rc), ActionRead);
        }
        d->fetchAll();
    }
    return long(d->rows.size());
}

int Recordset::FieldCount() const { return int(d->columns.size()); }

Field Recordset::Fields(int index)
{
    d->requireOpen();
    d->checkIndex(index);
    // The Field keeps this recordset and an index, not a value: it follows the cursor and must not
    // outlive the recordset.
    return Field(this, index);
}

Field Recordset::Fields(const QString& name)
{
    d->requireOpen();
    const int i = FieldIndex(name);
    if (i < 0)
        throw Error(Kind::Other, QStringLiteral("Il campo \"%1\" non esiste.").arg(name));
    return Field(this, i);
}

// When several columns share a name, as in a join, the first one is found.
int Recordset::FieldIndex(const QString& name) const
{
    for (int i = 0; i < int(d->columns.size()); ++i)
        if (sameText(d->columns[size_t(i)].name, name))
            return i;
    return -1;
}

void Recordset::AddNew()
{
    d->requireWritable();
    d->flush();
    // The place is noted after the flush, because writing an earlier new row moves pos. From here
    // on pos stays as it is, and the edit state alone makes the new row the current one.
    d->posBeforeNew = d->pos;
    d->detachedBeforeNew = d->detached;
    d->pending.clear();
    d->edit = Impl::Edit::New;
}

void Recordset::Update()
{
    d->update();
}

void Recordset::CancelUpdate()
{
    d->requireOpen();
    d->cancel();
}

bool Recordset::EditPending() const { return d->edit != Impl::Edit::None; }
bool Recordset::IsNewRow() const { return d->edit == Impl::Edit::New; }

// Pending changes are dropped; the rows are read again when looked at.
void Recordset::Requery()
{
    d->requireOpen();
    d->pending.clear();
    d->edit = Impl::Edit::None;
    // A reset keeps the bound parameters, so the next step runs the same query from its beginning.
    sqlite3_reset(d->stmt);
    // Undo entries name a row by its position in the cache, which would mean another row once the
    // cache is filled again.
    if (d->ci)
        d->forgetUndo();
    d->rows.clear();
    d->detached.clear();
    d->done = false;
    d->restart = false;
    d->pos = 0;
}

// Searches from the first row, not from the current one, in up to three stages: the cached rows, a
// query by the engine, and reading on row by row. When nothing matches, it returns false with the
// cursor at the end.
bool Recordset::Find(const QString& column, const QVariant& value)
{
    d->requireOpen();
    const int index = FieldIndex(column);
    if (index < 0)
        throw Error(Kind::Other, QStringLiteral("Il campo \"%1\" non esiste.").arg(column));
    d->flush();
    const Column& c = d->columns[size_t(index)];
    QVariant target;
    // A value that the column's type refuses does not raise an error; it is compared in its
    // untyped form.
    try {
        target = toColumnStorage(c, value);
    } catch (const Error&) {
        target = toStorage(value);
    }
    d->detached.clear();
    // The rows read so far come first.
    for (size_t i = 0; i < d->rows.size(); ++i)
        if (storageEqual(c, d->rows[i][size_t(index)], target)) {
            d->pos = long(i);
            return true;
        }
    if (d->done) {
        // One past the last index is the end: with three rows, pos becomes 3.
        d->pos = long(d->rows.size());
        return false;
    }
    // Not all rows read: look the row up through the engine.
    Statement st;
    const QByteArray u = (QStringLiteral("SELECT * FROM (") + bareStatement(d->source)
                          + QStringLiteral(") WHERE ") + quoteId(c.name) + QStringLiteral(" = ? LIMIT 1"))
                             .toUtf8();
    // The column count must agree because the row found is indexed with the columns of this
    // recordset.
    if (sqlite3_prepare_v2(d->ci->db, u.constData(), int(u.size()), &st.s, nullptr) == SQLITE_OK
        && st.s && sqlite3_column_count(st.s) == int(d->columns.size())) {
        // The searched value is the last parameter. If the source has two of its own, the
        // statement has three: bind checks and fills 3 - 1 = 2, and the next line fills number 3.
        d->ci->bind(st.s, d->params, 1, ActionRead);
        d->bindColumnValue(st.s, sqlite3_bind_parameter_count(st.s), c, target, ActionRead);
        const int rc = sqlite3_step(st.s);
        if (rc == SQLITE_ROW) {
            // This row counts as fetched although it does not enter the cache.
            ++d->fetched;
            d->detached = readRow(st.s);
            d->pos = Impl::PosDetached;
            return true;
        }
        if (rc == SQLITE_DONE) {
            // The number of rows is still unknown here, so the end is marked by PosEOF and not by
            // an index.
            d->pos = Impl::PosEOF;
            return false;
        }
        d->fail(stepError(st.s, rc), ActionRead);
    }
    // A statement that cannot be a subquery: read on until the row.
    while (d->fetchNext())
        if (storageEqual(c, d->rows.back()[size_t(index)], target)) {
            // fetchNext has just added the matching row, so it is the last one in the cache.
            d->pos = long(d->rows.size()) - 1;
            return true;
        }
    d->pos = long(d->rows.size());
    return false;
}

long Recordset::RowsFetched() const { return d->fetched; }

} // namespace ado
