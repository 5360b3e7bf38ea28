// Values: the storage form of the program's values, by column type, and
// back; dates and their stored text.
#include "platform/ado_internal.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace ado {

// Looks for fragments in the declared type, and the first match wins, so the order of the tests
// matters: "DATETIME" is a date, "VARCHAR(20)" text, "DECIMAL(10,2)" a double. "BOOLEAN" matches
// nothing and gives nullopt, which makes the column take values by their own type.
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

// Decides what is stored as NULL. An invalid date counts as null, but an empty string does not: it
// is a valid variant and stays text.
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

namespace {

// Bool counts as an integer, so true is stored as 1.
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

} // namespace

// The result is an invalid variant (NULL), a qint64, a double, a QString or a QByteArray.
// storageEqual and bindStorage rely on this small set, so a new kind of result has to be handled
// there too.
QVariant toStorage(const QVariant& v)
{
    if (isNullish(v))
        return {};
    const int t = v.typeId();
    // Must come before the integer branch: a value above LLONG_MAX does not fit a qint64 and would
    // change sign there. As a double it keeps its size but may lose its last digits.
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
        // A time alone gets the zero day of OLE Automation dates, so 08:05 becomes "1899-12-30
        // 08:05:00", a form DateFromStorage can read back.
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

namespace {

QString shown(const QVariant& v)
{
    QString s = v.toString();
    if (s.size() > 60)
        s = s.left(60) + QStringLiteral("...");
    return s;
}

} // namespace

// ---- columns ----

QVariant toColumnStorage(const Column& c, const QVariant& v)
{
    if (isNullish(v))
        return {};
    const int t = v.typeId();
    // Without a known declared type there is nothing to convert to, and the value keeps the form
    // its own type gives it.
    if (!c.declared)
        return toStorage(v);
    switch (*c.declared) {
    case FieldType::Integer: {
        qint64 n = 0;
        bool ok = false;
        // An unsigned value above LLONG_MAX matches none of these branches, leaves ok false and is
        // refused below.
        if (isIntegral(t) && !(t == QMetaType::ULongLong && v.toULongLong() > quint64(LLONG_MAX))) {
            n = v.toLongLong();
            ok = true;
        } else if (isFloating(t)) {
            const double d = v.toDouble();
            // Only whole numbers pass: 3.0 is stored as 3, while 3.5, NaN and infinity are
            // refused. The limit lies just under 2^53, up to which a double holds every whole
            // number exactly, and it keeps the cast to qint64 in range.
            ok = std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9e15;
            n = ok ? qint64(d) : 0;
        } else if (t == QMetaType::QString) {
            static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
            const QString s = v.toString().trimmed();
            if (digits.match(s).hasMatch()) {
                n = s.toLongLong(&ok);
                if (!ok) { // more digits than a qint64 holds
                    // The text is a number, only too long. The largest qint64 is sure to fail the
                    // range test below, so the user reads that the number is out of limits and not
                    // that it is no number. This serves long negative numbers as well.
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
        // Integer columns accept 32-bit values only: 2147483647 is stored, 2147483648 throws. The
        // range matches the int that present hands back.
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
            // A decimal comma is accepted on a second try: "12,5" becomes 12.5. With a thousands
            // point as well, "1.234,5" turns into "1.234.5" and is refused.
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
        // Passing through toStorage first gives the stored form of the value: true becomes "1" and
        // not "true", and a date gets the text DateToStorage writes.
        return toStorage(v).toString();
    case FieldType::DateTime: {
        if (t == QMetaType::QDateTime || t == QMetaType::QDate)
            return toStorage(v);
        if (t == QMetaType::QString) {
            // Text is parsed and written again, so that the column holds a single form:
            // "2024-03-05" is stored as "2024-03-05 00:00:00". Numbers are not taken as dates and
            // end in the error below.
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

// The way back from storage to the program's values. SQLite does not force a value to the declared
// type, so both the column and the type actually found are looked at.
QVariant present(const Column& c, const QVariant& st)
{
    if (!st.isValid())
        return {};
    const int t = st.typeId();
    if (c.declared == FieldType::DateTime && t == QMetaType::QString) {
        const QDateTime dt = DateFromStorage(st.toString());
        // Text that is not a date in the stored form is handed over unchanged, so odd data in the
        // file stays readable.
        return dt.isValid() ? QVariant(dt) : st;
    }
    if (c.declared == FieldType::Bytes && t == QMetaType::QString)
        return st.toString().toUtf8();
    if (c.declared == FieldType::Text && t == QMetaType::QByteArray)
        return QString::fromUtf8(st.toByteArray());
    if (t == QMetaType::LongLong) {
        const qint64 n = st.toLongLong();
        // Callers get a plain int whenever the number fits; 3000000000 stays a qint64.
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

namespace {

// SQLite's NOCASE folds ASCII letters only.
bool asciiNoCaseEqual(const QString& a, const QString& b)
{
    // Accented letters must match exactly: "ABC" equals "abc", but "É" differs from "é".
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

} // namespace

bool storageEqual(const Column& c, const QVariant& a, const QVariant& b)
{
    // As in SQL, NULL equals nothing, not even another NULL.
    if (!a.isValid() || !b.isValid())
        return false;
    const int ta = a.typeId(), tb = b.typeId();
    auto numeric = [](int t) { return t == QMetaType::LongLong || t == QMetaType::Double; };
    if (numeric(ta) && numeric(tb)) {
        if (ta == QMetaType::LongLong && tb == QMetaType::LongLong)
            return a.toLongLong() == b.toLongLong();
        // With an integer on one side and a double on the other, both are compared as doubles, so
        // 5 equals 5.0. Two integers are compared above without that loss of precision.
        return a.toDouble() == b.toDouble();
    }
    if (ta == QMetaType::QString && tb == QMetaType::QString)
        return c.nocase ? asciiNoCaseEqual(a.toString(), b.toString())
                        : a.toString() == b.toString();
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    // Values of different kinds are never equal: the text "5" does not match the number 5.
    return false;
}

Row readRow(sqlite3_stmt* s)
{
    const int n = sqlite3_column_count(s);
    Row r(n);
    for (int i = 0; i < n; ++i) {
        // The type is asked for each value, since rows of one SQLite column may hold different
        // types.
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            r[i] = QVariant(qint64(sqlite3_column_int64(s, i)));
            break;
        case SQLITE_FLOAT:
            r[i] = sqlite3_column_double(s, i);
            break;
        case SQLITE_TEXT: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            // The length is asked after the text pointer, because fetching the text may convert
            // the value and change its size. Passing it keeps text that contains a zero character
            // whole.
            r[i] = QString::fromUtf8(p, sqlite3_column_bytes(s, i));
            break;
        }
        case SQLITE_BLOB: {
            const char* p = static_cast<const char*>(sqlite3_column_blob(s, i));
            const int len = sqlite3_column_bytes(s, i);
            // SQLite returns a null pointer for a blob of length zero; the empty literal makes it
            // an empty array and not a null one.
            r[i] = QByteArray(p ? p : "", len);
            break;
        }
        // NULL leaves the invalid variant the row was created with, which stands for null
        // throughout these functions.
        default:
            break;
        }
    }
    return r;
}

// Returns SQLite's result code and throws nothing, so the caller has to check it. The index is
// SQLite's parameter number, counted from 1.
int bindStorage(sqlite3_stmt* s, int index, const QVariant& st, bool asText)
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
        // Text written in chunks is gathered by Recordset::Impl::appendBytes as UTF-8 bytes. Bound
        // as a blob, it would be stored as one in a text column.
        if (asText)
            return sqlite3_bind_text64(s, index, b.constData(), sqlite3_uint64(b.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        return sqlite3_bind_blob64(s, index, b.constData(), sqlite3_uint64(b.size()),
                                   SQLITE_TRANSIENT);
    }
    // Whatever is not handled above is bound as text, so integers must arrive as qint64: a plain
    // int 5 would be bound as the text "5".
    default: {
        const QByteArray u = st.toString().toUtf8();
        // The bytes belong to a local array that is gone on return; SQLITE_TRANSIENT makes SQLite
        // take its own copy.
        return sqlite3_bind_text64(s, index, u.constData(), sqlite3_uint64(u.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// ---- dates ----

QString DateToStorage(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    // Fractions of a second are dropped. With fixed widths and the year first, stored dates sort
    // as text in order of time.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime DateFromStorage(const QString& text)
{
    // The time is optional but must be complete: "2024-03-05" and "2024-03-05 10:30:00" match,
    // "2024-03-05 10:30" does not.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime t(0, 0);
    if (m.lastCapturedIndex() >= 4 && !m.captured(4).isEmpty())
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only; days such as 2024-02-30 and times such as 25:00:00 are
    // caught here and give an invalid result.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

} // namespace ado
