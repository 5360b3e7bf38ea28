// The data engine on SQLCipher. See ado.h for the model.
//
// Rows are cached as storage values: an invalid QVariant (NULL), qint64,
// double, QString (TEXT) or QByteArray (BLOB); Field::Value() turns them into
// the program's types (int, QDateTime for DATETIME columns).
#include "platform/ado.h"

#include "platform/shellfile.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <sys/stat.h>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ado {

namespace {

using Kind = Error::Kind;

const QString CRLF = QStringLiteral("\r\n");
constexpr int BusyTimeoutMs = 5000;

const char* const TabelleDati[] = {
    "Archivi", "Registri", "Voci", "Individui", "Famiglie", "FamiglieConiugi",
    "FamiglieGenitori", "Eventi", "Binari", "Luoghi", "Comunicazioni",
    "Operatori", "OperatoriContesti", "Traduzioni"};

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString quoteId(const QString& name)
{
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

// The statement without its closing semicolons, for use as a subquery.
QString bareStatement(const QString& sql)
{
    QString s = sql.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s = s.left(s.size() - 1).trimmed();
    return s;
}

bool blankTail(const char* tail)
{
    for (; tail && *tail; ++tail)
        if (*tail != ';' && !QChar::isSpace(uchar(*tail)))
            return false;
    return true;
}

// ---- connection strings ----

struct ConnectionParts {
    QString provider;
    bool hasProvider = false;
    QString dataSource;
    QString password;
};

// Keys are compared ignoring case; a value runs to the next ';' and is kept
// exactly (a path may hold spaces, accents and quotes). A value that holds a
// ';' is written between double quotes, a quote inside it doubled.
ConnectionParts parseConnectionString(const QString& cs)
{
    ConnectionParts p;
    int i = 0;
    const int n = cs.size();
    while (i < n) {
        const int eq = cs.indexOf(QLatin1Char('='), i);
        const int semi = cs.indexOf(QLatin1Char(';'), i);
        if (eq < 0)
            break;
        if (semi >= 0 && semi < eq) { // a part without '='
            i = semi + 1;
            continue;
        }
        const QString key = cs.mid(i, eq - i).simplified();
        QString value;
        i = eq + 1;
        if (i < n && cs[i] == QLatin1Char('"')) {
            for (++i; i < n; ++i) {
                if (cs[i] == QLatin1Char('"')) {
                    if (i + 1 < n && cs[i + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += cs[i];
            }
            const int end = cs.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? n : end + 1;
        } else {
            const int end = cs.indexOf(QLatin1Char(';'), i);
            value = cs.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? n : end + 1;
        }
        if (sameText(key, QStringLiteral("Provider"))) {
            p.provider = value.trimmed();
            p.hasProvider = true;
        } else if (sameText(key, QStringLiteral("Data Source"))) {
            p.dataSource = value;
        } else if (sameText(key, QStringLiteral("Jet OLEDB:Database Password"))) {
            p.password = value;
        }
        // Jet OLEDB:Engine Type and any other key change nothing here.
    }
    return p;
}

void checkProvider(const QString& provider)
{
    if (!provider.isEmpty() && !sameText(provider, QLatin1String(JetProvider)))
        throw Error(Kind::Other,
                    QStringLiteral("Il fornitore di dati \"%1\" non è supportato.").arg(provider));
}

// ---- errors ----

struct Reason {
    Kind kind;
    QString text;
};

// The system's reason of a failed file access, when the engine kept it.
QString systemReason(sqlite3* db)
{
    const int e = db ? sqlite3_system_errno(db) : 0;
    return e ? QStringLiteral(" (%1)").arg(shellfile::Reason(e)) : QString();
}

Reason reasonFor(sqlite3* db, int rc)
{
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    // A statement run inside another (the export) reports the inner failure
    // as a plain error with the engine's English text.
    if ((rc & 0xff) == SQLITE_ERROR) {
        if (detail.contains(QLatin1String("disk is full")))
            rc = SQLITE_FULL;
        else if (detail.contains(QLatin1String("readonly database")))
            rc = SQLITE_READONLY;
        else if (detail.contains(QLatin1String("database is locked")))
            rc = SQLITE_BUSY;
        else if (detail.contains(QLatin1String("malformed")) || detail.contains(QLatin1String("not a database")))
            rc = SQLITE_CORRUPT;
        else if (detail.contains(QLatin1String("disk I/O error")))
            rc = SQLITE_IOERR;
        else if (detail.contains(QLatin1String("unable to open")))
            rc = SQLITE_CANTOPEN;
    }
    // Another program moved the file away and put another in its place.
    if (rc == SQLITE_READONLY_DBMOVED)
        return {Kind::Moved, QStringLiteral("Il file di dati è stato sostituito da un altro programma: aprirlo di nuovo.")};
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {Kind::Locked, QStringLiteral("Il file è bloccato da un altro programma.")};
    case SQLITE_READONLY:
        return {Kind::ReadOnly, QStringLiteral("Il file è di sola lettura.")};
    case SQLITE_FULL:
        return {Kind::FileSystem, QStringLiteral("Il disco è pieno.")};
    case SQLITE_IOERR:
        if (db && sqlite3_system_errno(db) == ENOSPC)
            return {Kind::FileSystem, QStringLiteral("Il disco è pieno.")};
        return {Kind::FileSystem,
                QStringLiteral("Errore di lettura o di scrittura sul disco%1.").arg(systemReason(db))};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {Kind::Damaged, QStringLiteral("Il file è danneggiato.")};
    case SQLITE_TOOBIG:
        return {Kind::TooLarge, QStringLiteral("Il valore è troppo grande per il file di dati.")};
    case SQLITE_CANTOPEN:
        return {Kind::FileSystem, QStringLiteral("Il file non può essere aperto%1.").arg(systemReason(db))};
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return {Kind::FileSystem, QStringLiteral("Accesso al file negato.")};
    case SQLITE_NOMEM:
        return {Kind::Other, QStringLiteral("Memoria insufficiente.")};
    case SQLITE_CONSTRAINT:
        return {Kind::Sql, QStringLiteral("I dati violano un vincolo del file (%1).").arg(detail)};
    default:
        return {Kind::Sql,
                QStringLiteral("Il motore dei dati ha rifiutato l'operazione (%1).").arg(detail)};
    }
}

// ---- progress of long work ----

std::function<bool()>& progressHandler()
{
    static std::function<bool()> handler;
    return handler;
}

// The handler runs inside a statement of the engine: the events it handles
// must not reset or step statements of the connections.
bool insideProgress = false;

int onProgress(void*)
{
    const std::function<bool()>& h = progressHandler();
    if (!h || insideProgress)
        return 0;
    insideProgress = true;
    const bool stop = h();
    insideProgress = false;
    return stop ? 1 : 0;
}

// Every connection hears the handler while one is set.
void installProgressHandler(sqlite3* db)
{
    sqlite3_progress_handler(db, 4096, onProgress, nullptr);
}

[[noreturn]] void raiseEngine(sqlite3* db, int rc, const QString& action, const QString& path)
{
    const Reason r = reasonFor(db, rc);
    throw Error(r.kind, action + CRLF + path + CRLF + r.text, path);
}

Error openError(Kind kind, const QString& path, const QString& reason)
{
    return Error(kind, QStringLiteral("Impossibile aprire il file di dati") + CRLF + path + CRLF
                           + reason,
                 path);
}

Error closedRecordset()
{
    return Error(Kind::Other,
                 QStringLiteral("Operazione non consentita su un insieme di dati chiuso."));
}

Error noCurrentRow()
{
    return Error(Kind::Other,
                 QStringLiteral("Nessuna riga corrente: è stato raggiunto l'inizio o la fine "
                                "dei dati."));
}

Error readOnlyRecordset()
{
    return Error(Kind::ReadOnlyRecordset,
                 QStringLiteral("Impossibile modificare i dati: sono aperti in sola lettura."));
}

const QString ActionRead = QStringLiteral("Impossibile leggere i dati del file di dati");
const QString ActionWrite = QStringLiteral("Impossibile salvare i dati nel file di dati");
const QString ActionExecute = QStringLiteral("Impossibile eseguire il comando sul file di dati");

// ---- values ----

std::optional<FieldType> typeFromDeclaration(const QString& declared)
{
    const QString d = declared.toUpper();
    if (d.isEmpty())
        return std::nullopt;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")))
        return FieldType::DateTime;
    if (d.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("CLOB"))
        || d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("MEMO")))
        return FieldType::Text;
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("BINARY"))
        || d.contains(QLatin1String("IMAGE")))
        return FieldType::Bytes;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA"))
        || d.contains(QLatin1String("DOUB")) || d.contains(QLatin1String("NUM"))
        || d.contains(QLatin1String("DEC")) || d.contains(QLatin1String("CURR")))
        return FieldType::Double;
    return std::nullopt;
}

bool isNullish(const QVariant& v)
{
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return true;
    if (v.typeId() == QMetaType::QDateTime)
        return !v.toDateTime().isValid();
    if (v.typeId() == QMetaType::QDate)
        return !v.toDate().isValid();
    return false;
}

bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

QString numberText(double d)
{
    return QVariant(d).toString();
}

// The storage form of a value with no column type (parameters, untyped
// columns).
QVariant toStorage(const QVariant& v)
{
    if (isNullish(v))
        return {};
    const int t = v.typeId();
    if (t == QMetaType::ULongLong && v.toULongLong() > quint64(LLONG_MAX))
        return v.toDouble();
    if (isIntegral(t))
        return QVariant(qint64(v.toLongLong()));
    if (isFloating(t))
        return v.toDouble();
    switch (t) {
    case QMetaType::QString:
        return v;
    case QMetaType::QByteArray:
        return v;
    case QMetaType::QDateTime:
        return DateToStorage(v.toDateTime());
    case QMetaType::QDate:
        return DateToStorage(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QTime:
        return QStringLiteral("1899-12-30 ") + v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        if (v.canConvert<QString>())
            return v.toString();
        throw Error(Kind::Conversion,
                    QStringLiteral("Un valore di tipo %1 non può essere registrato nel file "
                                   "di dati.")
                        .arg(QString::fromLatin1(v.typeName())));
    }
}

QString shown(const QVariant& v)
{
    QString s = v.toString();
    if (s.size() > 60)
        s = s.left(60) + QStringLiteral("...");
    return s;
}

// ---- columns ----

struct Column {
    QString name;     // the result column's name
    QString table;    // empty for a computed column
    QString origin;   // the table's column name
    QString database; // "main" for the data file
    std::optional<FieldType> declared;
    bool nocase = false;
};

QVariant toColumnStorage(const Column& c, const QVariant& v)
{
    if (isNullish(v))
        return {};
    const int t = v.typeId();
    if (!c.declared)
        return toStorage(v);
    switch (*c.declared) {
    case FieldType::Integer: {
        qint64 n = 0;
        bool ok = false;
        if (isIntegral(t) && !(t == QMetaType::ULongLong && v.toULongLong() > quint64(LLONG_MAX))) {
            n = v.toLongLong();
            ok = true;
        } else if (isFloating(t)) {
            const double d = v.toDouble();
            ok = std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9e15;
            n = ok ? qint64(d) : 0;
        } else if (t == QMetaType::QString) {
            static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
            const QString s = v.toString().trimmed();
            if (digits.match(s).hasMatch()) {
                n = s.toLongLong(&ok);
                if (!ok) { // more digits than a qint64 holds
                    n = LLONG_MAX;
                    ok = true;
                }
            }
        }
        if (!ok)
            throw Error(Kind::Conversion,
                        QStringLiteral("Il valore \"%1\" non è un numero intero valido per il "
                                       "campo %2.")
                            .arg(shown(v), c.name));
        if (n < INT_MIN || n > INT_MAX)
            throw Error(Kind::Conversion,
                        QStringLiteral("Il numero %1 è fuori dai limiti ammessi per il campo %2.")
                            .arg(shown(v), c.name));
        return QVariant(n);
    }
    case FieldType::Double: {
        if (isIntegral(t) || isFloating(t))
            return v.toDouble();
        if (t == QMetaType::QString) {
            QString s = v.toString().trimmed();
            bool ok = false;
            double d = s.toDouble(&ok);
            if (!ok)
                d = s.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (ok)
                return d;
        }
        throw Error(Kind::Conversion,
                    QStringLiteral("Il valore \"%1\" non è un numero valido per il campo %2.")
                        .arg(shown(v), c.name));
    }
    case FieldType::Text:
        if (t == QMetaType::QString)
            return v;
        if (t == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        if (isFloating(t))
            return numberText(v.toDouble());
        return toStorage(v).toString();
    case FieldType::DateTime: {
        if (t == QMetaType::QDateTime || t == QMetaType::QDate)
            return toStorage(v);
        if (t == QMetaType::QString) {
            const QDateTime dt = DateFromStorage(v.toString().trimmed());
            if (dt.isValid())
                return DateToStorage(dt);
        }
        throw Error(Kind::Conversion,
                    QStringLiteral("Il valore \"%1\" non è una data valida per il campo %2.")
                        .arg(shown(v), c.name));
    }
    case FieldType::Bytes:
        if (t == QMetaType::QByteArray)
            return v;
        if (t == QMetaType::QString)
            return v.toString().toUtf8();
        throw Error(Kind::Conversion,
                    QStringLiteral("Il valore non può essere registrato nel campo %1.").arg(c.name));
    }
    return toStorage(v);
}

// The program's value of a storage value.
QVariant present(const Column& c, const QVariant& st)
{
    if (!st.isValid())
        return {};
    const int t = st.typeId();
    if (c.declared == FieldType::DateTime && t == QMetaType::QString) {
        const QDateTime dt = DateFromStorage(st.toString());
        return dt.isValid() ? QVariant(dt) : st;
    }
    if (c.declared == FieldType::Bytes && t == QMetaType::QString)
        return st.toString().toUtf8();
    if (c.declared == FieldType::Text && t == QMetaType::QByteArray)
        return QString::fromUtf8(st.toByteArray());
    if (t == QMetaType::LongLong) {
        const qint64 n = st.toLongLong();
        if (n >= INT_MIN && n <= INT_MAX)
            return int(n);
    }
    return st;
}

QString storageText(const QVariant& st)
{
    if (!st.isValid())
        return {};
    switch (st.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromUtf8(st.toByteArray());
    case QMetaType::Double:
        return numberText(st.toDouble());
    default:
        return st.toString();
    }
}

// SQLite's NOCASE folds ASCII letters only.
bool asciiNoCaseEqual(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a.at(i), y = b.at(i);
        if (x == y)
            continue;
        if (x.unicode() < 128 && y.unicode() < 128 && x.toLower() == y.toLower())
            continue;
        return false;
    }
    return true;
}

bool storageEqual(const Column& c, const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const int ta = a.typeId(), tb = b.typeId();
    auto numeric = [](int t) { return t == QMetaType::LongLong || t == QMetaType::Double; };
    if (numeric(ta) && numeric(tb)) {
        if (ta == QMetaType::LongLong && tb == QMetaType::LongLong)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (ta == QMetaType::QString && tb == QMetaType::QString)
        return c.nocase ? asciiNoCaseEqual(a.toString(), b.toString())
                        : a.toString() == b.toString();
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return false;
}

using Row = std::vector<QVariant>;

Row readRow(sqlite3_stmt* s)
{
    const int n = sqlite3_column_count(s);
    Row r(n);
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            r[i] = QVariant(qint64(sqlite3_column_int64(s, i)));
            break;
        case SQLITE_FLOAT:
            r[i] = sqlite3_column_double(s, i);
            break;
        case SQLITE_TEXT: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            r[i] = QString::fromUtf8(p, sqlite3_column_bytes(s, i));
            break;
        }
        case SQLITE_BLOB: {
            const char* p = static_cast<const char*>(sqlite3_column_blob(s, i));
            const int len = sqlite3_column_bytes(s, i);
            r[i] = QByteArray(p ? p : "", len);
            break;
        }
        default:
            break;
        }
    }
    return r;
}

// Binds a storage value; a byte value goes in as text when asText.
int bindStorage(sqlite3_stmt* s, int index, const QVariant& st, bool asText = false)
{
    if (!st.isValid())
        return sqlite3_bind_null(s, index);
    switch (st.typeId()) {
    case QMetaType::LongLong:
        return sqlite3_bind_int64(s, index, st.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(s, index, st.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = st.toByteArray();
        if (asText)
            return sqlite3_bind_text64(s, index, b.constData(), sqlite3_uint64(b.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        return sqlite3_bind_blob64(s, index, b.constData(), sqlite3_uint64(b.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray u = st.toString().toUtf8();
        return sqlite3_bind_text64(s, index, u.constData(), sqlite3_uint64(u.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// A prepared statement that finalizes itself.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(s); }
};

// The error of a failed step, as the statement's reset reports it.
int stepError(sqlite3_stmt* s, int rc)
{
    const int rr = sqlite3_reset(s);
    return rr != SQLITE_OK ? rr : rc;
}

} // namespace

// ---- dates ----

QString DateToStorage(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime DateFromStorage(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime t(0, 0);
    if (m.lastCapturedIndex() >= 4 && !m.captured(4).isEmpty())
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

// ---- connection ----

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

// ---- recordset state ----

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
    bool step()
    {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            ++fetched;
            return true;
        }
        const int error = stepError(stmt, rc);
        if (rc == SQLITE_DONE) {
            done = true;
            return false;
        }
        restart = true;
        fail(error, ActionRead);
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
            for (size_t i = 0; i < rows.size(); ++i) {
                const int rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW)
                    continue;
                const int error = stepError(stmt, rc);
                if (rc == SQLITE_DONE) {
                    done = true;
                    return false;
                }
                restart = true;
                fail(error, ActionRead);
            }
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

void Connection::Impl::closeRecordsets()
{
    for (Recordset::Impl* r : recordsets)
        r->closeStatement();
}

void Connection::Impl::restoreRows(int level)
{
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
        if (u->level < level)
            continue;
        Recordset::Impl* r = u->rs;
        if (u->pos == Recordset::Impl::PosDetached) {
            if (!r->detached.empty())
                r->detached = u->before;
        } else if (u->pos >= 0 && size_t(u->pos) < r->rows.size()) {
            r->rows[size_t(u->pos)] = u->before;
        }
    }
    std::erase_if(undo, [level](const Undo& u) { return u.level >= level; });
}

// A statement stepped part of the way holds the engine's read lock on the
// file, which makes another program's save wait and fail. Once reading has
// paused for IdleReleaseMs such statements are reset; the next read of
// their recordset steps again past the rows it holds. Reads that follow one
// another (a scroll, a loop) keep their statement.
void Connection::Impl::postReleaseReadLocks()
{
    if (!QCoreApplication::instance())
        return;
    if (!releaseTimer) {
        releaseTimer = std::make_unique<QTimer>();
        releaseTimer->setSingleShot(true);
        releaseTimer->setInterval(IdleReleaseMs);
        QObject::connect(releaseTimer.get(), &QTimer::timeout, [this] { releaseReadLocks(); });
    }
    releaseTimer->start();
}

void Connection::Impl::releaseReadLocks()
{
    if (!db) {
        kept.clear();
        return;
    }
    // Inside a transaction the lock is the transaction's: its end posts again.
    if (!sqlite3_get_autocommit(db))
        return;
    // Long work is running a statement: after it.
    if (insideProgress) {
        postReleaseReadLocks();
        return;
    }
    for (Recordset::Impl* r : recordsets)
        if (r->stmt && sqlite3_stmt_busy(r->stmt)) {
            sqlite3_reset(r->stmt);
            r->restart = true;
        }
    // Only statements that still exist are looked at.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (kept.count(s) && sqlite3_stmt_busy(s))
            sqlite3_reset(s);
    kept.clear();
}

void ReleaseWhenIdle(Connection& connection, sqlite3_stmt* statement)
{
    const auto c = connection.impl();
    if (!c->db || !statement)
        return;
    c->kept.insert(statement);
    c->postReleaseReadLocks();
}

// The one table the given columns (or, when none, all table columns) come
// from; an Error when there is none or more than one.
QString Recordset::Impl::baseTable(const std::vector<int>& cols) const
{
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

void Recordset::Impl::update()
{
    requireWritable();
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
    ci->prepare(st, sql, {}, ActionWrite, int(assigned.size()));
    int n = 1;
    for (int i : assigned)
        bindColumnValue(st.s, n++, columns[size_t(i)], pending[i], ActionWrite);
    const int rc = sqlite3_step(st.s);
    if (rc != SQLITE_DONE)
        fail(stepError(st.s, rc), ActionWrite);
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(ci->db);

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
        if (sqlite3_prepare_v2(ci->db, u.constData(), int(u.size()), &back.s, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(back.s, 1, rowid);
            if (sqlite3_step(back.s) == SQLITE_ROW) {
                const Row values = readRow(back.s);
                for (size_t k = 0; k < unassigned.size(); ++k)
                    row[size_t(unassigned[k])] = values[k];
            }
        }
    }

    if (done) {
        rows.push_back(std::move(row));
        pos = long(rows.size()) - 1;
    } else {
        // Rows not yet read may include this one: it stays apart.
        detached = std::move(row);
        pos = PosDetached;
    }
}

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
        if (key < 0 && sameText(c.origin, QStringLiteral("Codice")) && row->at(size_t(i)).isValid())
            key = i;
    }
    const QString target = quoteId(database) + QLatin1Char('.') + quoteId(table);

    QStringList sets;
    for (int i : assigned)
        sets << quoteId(columns[size_t(i)].origin) + QStringLiteral(" = ?");
    QString sql = QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ")
        + sets.join(QStringLiteral(", "));
    std::vector<int> where;
    std::vector<int> asRead; // the written columns must still hold what was read
    if (key >= 0) {
        sql += QStringLiteral(" WHERE ") + quoteId(columns[size_t(key)].origin) + QStringLiteral(" = ?");
        where.push_back(key);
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
        sql += QStringLiteral(" WHERE rowid = (SELECT rowid FROM ") + target
            + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "))
            + QStringLiteral(" LIMIT 1)");
    }
    Statement st;
    ci->prepare(st, sql, {}, ActionWrite, int(assigned.size() + where.size() + asRead.size()));
    int n = 1;
    for (int i : assigned)
        bindColumnValue(st.s, n++, columns[size_t(i)], pending[i], ActionWrite);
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
    for (size_t k = 0; k < cols.size(); ++k)
        row[size_t(cols[k])] = values[k];
}

// ---- Connection ----

Connection::Connection() : d(std::make_shared<Impl>()) {}

Connection::~Connection()
{
    try {
        Close();
    } catch (...) {
    }
    for (Recordset::Impl* r : std::set<Recordset::Impl*>(d->recordsets)) {
        r->ci = nullptr;
        r->connection = nullptr;
    }
    d->recordsets.clear();
}

QString Connection::Provider() const { return d->provider; }
void Connection::setProvider(const QString& provider) { d->provider = provider; }
int Connection::CursorLocation() const { return d->cursorLocation; }
void Connection::setCursorLocation(int location) { d->cursorLocation = location; }
QString Connection::ConnectionString() const { return d->connectionString; }
void Connection::setConnectionString(const QString& cs)
{
    d->connectionString = cs;
    const ConnectionParts p = parseConnectionString(cs);
    if (p.hasProvider)
        d->provider = p.provider;
}
QString Connection::DataSource() const { return d->dataSource; }
int Connection::State() const { return d->db ? adStateOpen : adStateClosed; }
int Connection::TransactionDepth() const { return d->depth; }
sqlite3* Connection::handle() const { return d->db; }

bool Connection::HasMoved() const
{
    int moved = 0;
    return d->db && sqlite3_file_control(d->db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

namespace {

// Reads the table names; the first read of a keyed file also checks the key.
int readTables(sqlite3* db, QStringList& tables)
{
    tables.clear();
    Statement st;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1,
                                &st.s, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
    if (rc == SQLITE_DONE)
        return SQLITE_OK;
    return stepError(st.s, rc);
}

// Files made from the template since it has 4,096-byte pages read with
// that page size; older ones, with the engine's 1,024 bytes, are tried
// first. The key is derived once for both; a rollback journal is played
// back only once the page size fits.
int useLargePages(sqlite3* db, const char* schema = "main")
{
    const QByteArray sql = QByteArray("PRAGMA ") + schema + ".cipher_page_size = 4096";
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

int readTablesWithLargePages(sqlite3* db, QStringList& tables)
{
    const int rc = useLargePages(db);
    if (rc != SQLITE_OK)
        return rc;
    return readTables(db, tables);
}

// Read-only goes in the file's name, not in the connection's flags, so that
// a database the connection attaches (a compaction's copy) can be written.
sqlite3* openFile(const QString& path, int& rc, bool readOnly = false)
{
    sqlite3* db = nullptr;
    const QByteArray name = readOnly
        ? "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?mode=ro"
        : QFile::encodeName(path);
    // Every connection is used by the one thread of the windows: the engine
    // takes no lock of its own on each call.
    rc = sqlite3_open_v2(name.constData(), &db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (readOnly ? SQLITE_OPEN_URI : 0), nullptr);
    if (db) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
    }
    return db;
}

// What the path names must be a file with something in it: a missing file,
// a folder, a device or a pipe (whose opening would wait for a writer) and
// an empty file are refused before the engine sees them.
void checkDataFilePath(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT)
            throw openError(Kind::FileNotFound, path, QStringLiteral("Il file non esiste."));
        if (e == ELOOP)
            throw openError(Kind::FileSystem, path,
                            QStringLiteral("Il percorso contiene collegamenti simbolici che rimandano "
                                           "l'uno all'altro senza fine."));
        throw openError(e == EACCES ? Kind::FileSystem : Kind::FileNotFound, path,
                        QStringLiteral("Il file non può essere raggiunto: %1.").arg(shellfile::Reason(e)));
    }
    if (S_ISDIR(st.st_mode))
        throw openError(Kind::NotADatabase, path,
                        QStringLiteral("Il percorso indica una cartella, non un file di dati."));
    if (!S_ISREG(st.st_mode))
        throw openError(Kind::NotADatabase, path,
                        QStringLiteral("Il percorso non indica un file ordinario (è un dispositivo, una "
                                       "coda o un socket), quindi non un file di dati."));
    if (st.st_size == 0)
        throw openError(Kind::NotADatabase, path,
                        QStringLiteral("Il file è vuoto: non è un file di dati di Lorvane."));
}

Error openFailure(sqlite3* db, int rc, const QString& path)
{
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        return openError(Kind::NotADatabase, path,
                         QStringLiteral("Il file non è un file di dati di Lorvane, oppure la "
                                        "password non corrisponde."));
    case SQLITE_CORRUPT:
        return openError(Kind::Damaged, path, QStringLiteral("Il file è danneggiato."));
    default: {
        const Reason r = reasonFor(db, rc);
        return openError(r.kind, path, r.text);
    }
    }
}

} // namespace

void Connection::Open(const QString& connectionString, const QString& /*user*/,
                      const QString& /*password*/)
{
    if (d->db)
        throw Error(Kind::Other,
                    QStringLiteral("Il file di dati è già aperto.") + CRLF + d->dataSource,
                    d->dataSource);
    if (!connectionString.isEmpty())
        setConnectionString(connectionString);
    const ConnectionParts parts = parseConnectionString(d->connectionString);
    if (parts.hasProvider)
        d->provider = parts.provider;
    checkProvider(d->provider);
    const QString path = parts.dataSource;
    if (path.isEmpty())
        throw Error(Kind::FileNotFound,
                    QStringLiteral("Impossibile aprire il file di dati: la stringa di "
                                   "connessione non indica alcun file."));

    checkDataFilePath(path);
    const QFileInfo fi(path);
    if (!fi.isReadable())
        throw openError(Kind::FileSystem, path,
                        QStringLiteral("Il file non può essere letto: accesso negato."));
    const bool readOnly = d->readOnly;
    if (!readOnly && !fi.isWritable())
        throw openError(Kind::ReadOnly, path, QStringLiteral("Il file è di sola lettura."));
    if (!readOnly && !QFileInfo(fi.absolutePath()).isWritable())
        throw openError(Kind::ReadOnly, path,
                        QStringLiteral("La cartella che contiene il file è di sola lettura."));

    int rc = SQLITE_OK;
    sqlite3* db = openFile(path, rc, readOnly);
    if (rc != SQLITE_OK) {
        const Error e = openFailure(db, rc, path);
        sqlite3_close(db);
        throw e;
    }
    QStringList tables;
    const QByteArray key = parts.password.toUtf8();
    if (!key.isEmpty())
        sqlite3_key(db, key.constData(), int(key.size()));
    rc = readTables(db, tables);
    if ((rc & 0xff) == SQLITE_NOTADB && !key.isEmpty())
        rc = readTablesWithLargePages(db, tables);
    if ((rc & 0xff) == SQLITE_NOTADB && !key.isEmpty()) {
        // A file written without a database password opens without one.
        sqlite3_close(db);
        db = openFile(path, rc, readOnly);
        if (rc == SQLITE_OK)
            rc = readTables(db, tables);
    }
    auto give_up = [&](const Error& e) {
        sqlite3_close(db);
        throw e;
    };
    if (rc != SQLITE_OK)
        give_up(openFailure(db, rc, path));
    for (const char* name : TabelleDati) {
        bool found = false;
        for (const QString& t : tables)
            found = found || sameText(t, QLatin1String(name));
        if (!found)
            give_up(openError(Kind::MissingSchema, path,
                              QStringLiteral("Il file non contiene le tabelle di un file di "
                                             "dati di Lorvane (manca la tabella %1).")
                                  .arg(QLatin1String(name))));
    }
    if (!readOnly && sqlite3_db_readonly(db, "main") == 1)
        give_up(openError(Kind::ReadOnly, path, QStringLiteral("Il file è di sola lettura.")));
    for (const char* pragma : {"PRAGMA journal_mode = DELETE", "PRAGMA synchronous = FULL",
                               "PRAGMA foreign_keys = OFF"}) {
        rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            give_up(openFailure(db, rc, path));
    }
    installProgressHandler(db);
    d->db = db;
    d->depth = 0;
    d->dataSource = path;
}

void Connection::Close()
{
    if (!d->db)
        return;
    d->closeRecordsets();
    d->kept.clear();
    d->restoreRows(1);
    sqlite3_close_v2(d->db); // rolls back an open transaction
    d->db = nullptr;
    d->depth = 0;
}

long Connection::Execute(const QString& sql, const QVariantList& params)
{
    Statement st;
    d->prepare(st, sql, params, ActionExecute);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raiseEngine(d->db, stepError(st.s, rc), ActionExecute, d->dataSource);
    return sqlite3_stmt_readonly(st.s) ? 0 : long(sqlite3_changes(d->db));
}

void Connection::BeginTrans()
{
    const QString action = QStringLiteral("Impossibile iniziare la transazione sul file di dati");
    if (d->depth == 0)
        d->exec("BEGIN IMMEDIATE", action);
    else
        d->exec(QStringLiteral("SAVEPOINT lorvane_%1").arg(d->depth).toUtf8().constData(), action);
    ++d->depth;
}

void Connection::CommitTrans()
{
    const QString action = QStringLiteral("Impossibile confermare le modifiche nel file di dati");
    if (d->depth == 0)
        throw Error(Kind::Other, QStringLiteral("Nessuna transazione da confermare."));
    try {
        if (d->depth == 1)
            d->exec("COMMIT", action);
        else
            d->exec(QStringLiteral("RELEASE lorvane_%1").arg(d->depth - 1).toUtf8().constData(),
                    action);
    } catch (...) {
        if (d->db && sqlite3_get_autocommit(d->db)) {
            d->depth = 0; // the engine rolled the transaction back
            d->restoreRows(1);
        }
        d->postReleaseReadLocks();
        throw;
    }
    if (d->depth == 1)
        d->undo.clear();
    else
        for (Impl::Undo& u : d->undo)
            if (u.level == d->depth)
                --u.level; // the outer transaction may still roll it back
    --d->depth;
    if (d->depth == 0)
        d->postReleaseReadLocks();
}

void Connection::RollbackTrans()
{
    const QString action = QStringLiteral("Impossibile annullare le modifiche nel file di dati");
    if (d->depth == 0)
        throw Error(Kind::Other, QStringLiteral("Nessuna transazione da annullare."));
    if (!d->db) {
        d->depth = 0;
        d->undo.clear();
        return;
    }
    if (sqlite3_get_autocommit(d->db)) {
        d->depth = 0; // already rolled back by the engine
        d->restoreRows(1);
        return;
    }
    d->restoreRows(d->depth);
    if (d->depth == 1) {
        d->exec("ROLLBACK", action);
        d->postReleaseReadLocks();
    } else {
        const QByteArray name = QStringLiteral("lorvane_%1").arg(d->depth - 1).toUtf8();
        d->exec(("ROLLBACK TO " + name).constData(), action);
        d->exec(("RELEASE " + name).constData(), action);
    }
    --d->depth;
}

// ---- Field ----

QString Field::Name() const
{
    rs_->d->checkIndex(index_);
    return rs_->d->columns[size_t(index_)].name;
}

FieldType Field::Type() const
{
    Recordset::Impl* d = rs_->d.get();
    d->checkIndex(index_);
    const Column& c = d->columns[size_t(index_)];
    if (c.declared)
        return *c.declared;
    // A computed column: the type of its value.
    QVariant v;
    if (d->open) {
        const auto p = d->pending.find(index_);
        if (p != d->pending.end())
            v = p->second;
        else if (d->edit != Recordset::Impl::Edit::New) {
            if (const Row* r = d->currentRow())
                v = r->at(size_t(index_));
        }
        for (size_t i = 0; !v.isValid() && i < d->rows.size(); ++i)
            v = d->rows[i].at(size_t(index_));
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Double;
    case QMetaType::QByteArray:
        return FieldType::Bytes;
    default:
        return FieldType::Text;
    }
}

bool Field::IsTableColumn() const
{
    rs_->d->checkIndex(index_);
    return !rs_->d->columns[size_t(index_)].table.isEmpty();
}

QString Field::BaseTable() const
{
    rs_->d->checkIndex(index_);
    return rs_->d->columns[size_t(index_)].table;
}

QVariant Field::Value() const
{
    Recordset::Impl* d = rs_->d.get();
    const QVariant st = d->storageValue(index_);
    return present(d->columns[size_t(index_)], st);
}

void Field::setValue(const QVariant& v)
{
    Recordset::Impl* d = rs_->d.get();
    d->requireWritable();
    d->checkIndex(index_);
    const QVariant st = toColumnStorage(d->columns[size_t(index_)], v);
    d->beginEdit();
    d->pending[index_] = st;
}

void Field::AppendChunk(const QByteArray& bytes)
{
    Recordset::Impl* d = rs_->d.get();
    d->requireWritable();
    d->checkIndex(index_);
    const Column& c = d->columns[size_t(index_)];
    if (c.declared && *c.declared != FieldType::Text && *c.declared != FieldType::Bytes)
        throw Error(Kind::Conversion,
                    QStringLiteral("Il campo %1 non accetta un valore lungo.").arg(c.name));
    d->beginEdit();
    d->appendBytes(index_, bytes);
}

// A character outside the BMP cut in two by the chunks is put together
// again before it is encoded.
void Field::AppendChunk(const QString& text)
{
    Recordset::Impl* d = rs_->d.get();
    d->requireWritable();
    d->checkIndex(index_);
    QString t = text;
    const auto c = d->carried.find(index_);
    if (c != d->carried.end()) {
        t.prepend(c->second);
        d->carried.erase(c);
    }
    if (!t.isEmpty() && t.back().isHighSurrogate()) {
        AppendChunk(t.left(t.size() - 1).toUtf8());
        d->carried[index_] = t.back();
        return;
    }
    AppendChunk(t.toUtf8());
}

QString Field::Text() const
{
    return storageText(rs_->d->storageValue(index_));
}

// ---- Recordset ----

Recordset::Recordset() : d(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;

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
    d->stmt = st.s;
    st.s = nullptr;
    d->open = true;
    d->pos = 0;
    d->fetched = 0;
}

void Recordset::Close()
{
    d->closeStatement();
}

int Recordset::State() const
{
    return d->open && d->ci && d->ci->db ? adStateOpen : adStateClosed;
}
int Recordset::LockType() const { return d->lockType; }
QString Recordset::Source() const { return d->source; }
Connection* Recordset::ActiveConnection() const { return d->connection; }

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
    return !d->ensure(d->pos);
}

// After a Find that looked its row up through the engine, the current row's
// position is unknown: MoveFirst and MoveNext go to the first row,
// MovePrevious to BOF, MoveLast to the last row.
void Recordset::MoveFirst()
{
    d->requireOpen();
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
    d->pos = d->rows.empty() ? 0 : long(d->rows.size()) - 1;
    d->detached.clear();
}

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
    d->ensure(d->pos);
}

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
    sqlite3_reset(d->stmt);
    if (d->ci)
        d->forgetUndo();
    d->rows.clear();
    d->detached.clear();
    d->done = false;
    d->restart = false;
    d->pos = 0;
}

bool Recordset::Find(const QString& column, const QVariant& value)
{
    d->requireOpen();
    const int index = FieldIndex(column);
    if (index < 0)
        throw Error(Kind::Other, QStringLiteral("Il campo \"%1\" non esiste.").arg(column));
    d->flush();
    const Column& c = d->columns[size_t(index)];
    QVariant target;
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
        d->pos = long(d->rows.size());
        return false;
    }
    // Not all rows read: look the row up through the engine.
    Statement st;
    const QByteArray u = (QStringLiteral("SELECT * FROM (") + bareStatement(d->source)
                          + QStringLiteral(") WHERE ") + quoteId(c.name) + QStringLiteral(" = ? LIMIT 1"))
                             .toUtf8();
    if (sqlite3_prepare_v2(d->ci->db, u.constData(), int(u.size()), &st.s, nullptr) == SQLITE_OK
        && st.s && sqlite3_column_count(st.s) == int(d->columns.size())) {
        d->ci->bind(st.s, d->params, 1, ActionRead);
        d->bindColumnValue(st.s, sqlite3_bind_parameter_count(st.s), c, target, ActionRead);
        const int rc = sqlite3_step(st.s);
        if (rc == SQLITE_ROW) {
            ++d->fetched;
            d->detached = readRow(st.s);
            d->pos = Impl::PosDetached;
            return true;
        }
        if (rc == SQLITE_DONE) {
            d->pos = Impl::PosEOF;
            return false;
        }
        d->fail(stepError(st.s, rc), ActionRead);
    }
    // A statement that cannot be a subquery: read on until the row.
    while (d->fetchNext())
        if (storageEqual(c, d->rows.back()[size_t(index)], target)) {
            d->pos = long(d->rows.size()) - 1;
            return true;
        }
    d->pos = long(d->rows.size());
    return false;
}

long Recordset::RowsFetched() const { return d->fetched; }

// ---- Stream ----

namespace {

QString fileErrorText(QFileDevice::FileError e)
{
    switch (e) {
    case QFileDevice::ReadError:
        return QStringLiteral("Errore di lettura del file.");
    case QFileDevice::WriteError:
        return QStringLiteral("Errore di scrittura del file: il disco potrebbe essere pieno.");
    case QFileDevice::ResourceError:
        return QStringLiteral("Spazio su disco o risorse di sistema insufficienti.");
    case QFileDevice::PermissionsError:
        return QStringLiteral("Accesso al file negato.");
    case QFileDevice::RenameError:
        return QStringLiteral("Impossibile sostituire il file esistente.");
    default:
        return QStringLiteral("Il file non può essere aperto.");
    }
}

} // namespace

void Stream::Open()
{
    data_.clear();
    open_ = true;
}

void Stream::LoadFromFile(const QString& path)
{
    const QString action = QStringLiteral("Impossibile leggere il file");
    QFile f(path);
    if (!QFileInfo::exists(path))
        throw Error(Kind::FileNotFound, action + CRLF + path + CRLF + QStringLiteral("Il file non esiste."),
                    path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + fileErrorText(f.error()), path);
    QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + fileErrorText(f.error()), path);
    data_ = std::move(all);
    open_ = true;
}

void Stream::SaveToFile(const QString& path, bool overwrite)
{
    const QString action = QStringLiteral("Impossibile salvare il file");
    if (!overwrite && QFileInfo::exists(path))
        throw Error(Kind::FileSystem,
                    action + CRLF + path + CRLF + QStringLiteral("Il file esiste già."), path);
    // Written beside the target and renamed into place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + fileErrorText(f.error()), path);
    if (f.write(data_) != data_.size()) {
        const QString reason = fileErrorText(f.error());
        f.cancelWriting();
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + reason, path);
    }
    if (!f.commit())
        throw Error(Kind::FileSystem, action + CRLF + path + CRLF + fileErrorText(f.error()), path);
}

QByteArray Stream::Read() { return data_; }

void Stream::Write(const QByteArray& bytes)
{
    data_.append(bytes);
    open_ = true;
}

void Stream::Close()
{
    data_.clear();
    open_ = false;
}

// ---- compaction ----

QString ConnectionValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')))
        return value;
    QString q = value;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void SettleJournal(const QString& connectionString)
{
    const ConnectionParts p = parseConnectionString(connectionString);
    const QString path = p.dataSource;
    const QByteArray journal = QFile::encodeName(path + QStringLiteral("-journal"));
    struct stat st;
    if (path.isEmpty() || ::lstat(journal.constData(), &st) != 0)
        return;
    auto refuse = [&](Kind kind, const QString& reason) {
        return Error(kind,
                     QStringLiteral("Il file di dati") + CRLF + path + CRLF
                         + QStringLiteral("ha modifiche rimaste a metà (nel file %1) che non è stato "
                                          "possibile annullare:")
                               .arg(QFileInfo(QFile::decodeName(journal)).fileName())
                         + CRLF + reason + CRLF + QStringLiteral("Il file è stato lasciato com'è."),
                     path);
    };
    Connection c;
    try {
        // The first read of the opening rolls the journal back.
        c.Open(connectionString);
        if (::lstat(journal.constData(), &st) == 0) {
            // Still there: another program is writing, or the journal holds
            // nothing to undo (then it goes once the file is ours).
            c.BeginTrans();
            if (::lstat(journal.constData(), &st) == 0)
                ::unlink(journal.constData());
            c.RollbackTrans();
        }
        c.Close();
    } catch (const Error& e) {
        const QStringList lines = e.message().split(CRLF);
        throw refuse(e.kind(), e.kind() == Kind::Locked
                                   ? QStringLiteral("il file è in uso da un altro programma che lo sta modificando.")
                                   : lines.last());
    }
}

void CompactDatabase(const QString& sourceConnectionString,
                     const QString& destinationConnectionString)
{
    const ConnectionParts src = parseConnectionString(sourceConnectionString);
    const ConnectionParts dst = parseConnectionString(destinationConnectionString);
    checkProvider(src.provider);
    checkProvider(dst.provider);
    const QString action = QStringLiteral("Impossibile compattare il file di dati") + CRLF
        + src.dataSource + CRLF + QStringLiteral("nel file") + CRLF + dst.dataSource;
    if (dst.dataSource.isEmpty())
        throw Error(Kind::FileSystem,
                    QStringLiteral("Impossibile compattare il file di dati: manca il file di "
                                   "destinazione."));
    const QFileInfo target(dst.dataSource);
    if (target.exists() || target.isSymLink())
        throw Error(Kind::FileSystem,
                    action + CRLF + QStringLiteral("Il file di destinazione esiste già."),
                    dst.dataSource);

    // The committed state is what gets copied; the source is only read.
    SettleJournal(sourceConnectionString);
    Connection c;
    c.impl()->readOnly = true;
    try {
        c.Open(sourceConnectionString);
    } catch (...) {
        c.impl()->readOnly = false;
        throw;
    }
    c.impl()->readOnly = false;
    sqlite3* db = c.handle();
    // The source is open without SQLITE_OPEN_CREATE, and so is what it
    // attaches: the destination starts as an empty file (an empty database),
    // readable by its owner only until it is complete.
    {
        const int fd = ::open(QFile::encodeName(dst.dataSource).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const QString reason = shellfile::Reason(errno);
            c.Close();
            throw Error(Kind::FileSystem, action + CRLF + QStringLiteral("Il file non può essere creato: %1.").arg(reason),
                        dst.dataSource);
        }
        ::close(fd);
    }
    bool attached = false;
    auto removePartial = [&] {
        if (attached)
            sqlite3_exec(db, "DETACH DATABASE lorvane_copia", nullptr, nullptr, nullptr);
        c.Close();
        QFile::remove(dst.dataSource);
        QFile::remove(dst.dataSource + QStringLiteral("-journal"));
    };
    auto failWith = [&](int rc) {
        const Reason r = reasonFor(db, rc);
        removePartial();
        throw Error(r.kind, action + CRLF + r.text, dst.dataSource);
    };
    {
        Statement st;
        int rc = sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS lorvane_copia KEY ?", -1, &st.s,
                                    nullptr);
        if (rc != SQLITE_OK)
            failWith(rc);
        const QByteArray path = QFile::encodeName(dst.dataSource);
        const QByteArray key = dst.password.toUtf8();
        sqlite3_bind_text(st.s, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        // An empty key (a text, not NULL) writes the copy without a password.
        sqlite3_bind_text(st.s, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st.s);
        if (rc != SQLITE_DONE)
            failWith(stepError(st.s, rc));
        attached = true;
    }
    // An encrypted copy gets the pages of new data files.
    if (!dst.password.isEmpty()) {
        const int rc = useLargePages(db, "lorvane_copia");
        if (rc != SQLITE_OK)
            failWith(rc);
    }
    // The copy is removed when anything fails: it needs no journal. Its
    // indexes are rebuilt and checked in a larger cache.
    int rc = sqlite3_exec(db, "PRAGMA lorvane_copia.journal_mode = OFF; PRAGMA lorvane_copia.cache_size = -65536",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failWith(rc);
    rc = sqlite3_exec(db, "SELECT sqlcipher_export('lorvane_copia')", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failWith(rc);
    // The export copies each index as it is, a damaged one too: the copy's
    // indexes are built again from its tables, and the copy is checked.
    auto damaged = [&] {
        removePartial();
        throw Error(Kind::Damaged,
                    action + CRLF
                        + QStringLiteral("Il file è danneggiato oltre ciò che la compattazione può riparare: "
                                         "è stato lasciato com'era."),
                    dst.dataSource);
    };
    QStringList tables;
    {
        Statement st;
        rc = sqlite3_prepare_v2(db, "SELECT name FROM lorvane_copia.sqlite_master WHERE type = 'table'", -1,
                                &st.s, nullptr);
        if (rc != SQLITE_OK)
            failWith(rc);
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
        if (rc != SQLITE_DONE)
            failWith(stepError(st.s, rc));
    }
    rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < tables.size(); ++i)
        rc = sqlite3_exec(db, ("REINDEX lorvane_copia." + quoteId(tables[i])).toUtf8().constData(), nullptr,
                          nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // A unique index that let a duplicate in cannot be built again.
        if ((rc & 0xff) == SQLITE_CONSTRAINT || (rc & 0xff) == SQLITE_CORRUPT)
            damaged();
        failWith(rc);
    }
    {
        Statement st;
        rc = sqlite3_prepare_v2(db, "PRAGMA lorvane_copia.integrity_check(1)", -1, &st.s, nullptr);
        if (rc != SQLITE_OK)
            failWith(rc);
        rc = sqlite3_step(st.s);
        if (rc != SQLITE_ROW) {
            rc = stepError(st.s, rc);
            if ((rc & 0xff) == SQLITE_CORRUPT)
                damaged();
            failWith(rc);
        }
        if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)), "ok") != 0)
            damaged();
    }
    rc = sqlite3_exec(db, "DETACH DATABASE lorvane_copia", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failWith(rc);
    attached = false;
    c.Close();
}

void SetProgressHandler(std::function<bool()> handler)
{
    progressHandler() = std::move(handler);
}

} // namespace ado
