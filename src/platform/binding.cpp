/*
 * Turns stored values into Italian text and typed text back into values, and carries both between
 * text boxes and the current row of a recordset. FormatValue renders a date by splitting its
 * format into tokens; ParseDate and ConvertText go the other way and refuse what does not fit.
 * DataBinding keeps two lists with matching indexes, the boxes and the text given to each one.
 * Bind and Refresh fill them from the row, and Commit compares each box with its recorded text to
 * find the edited ones, converts those, then writes. A Refresh before Commit therefore discards
 * what the user typed.
 */
#include "platform/binding.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace forms {

namespace {

// Group separators are neither written nor accepted, so 1234.5 shows as "1234,5". Were they
// accepted, "1.234" would read as 1234; instead it fails here and ConvertText goes on to the C
// locale.
QLocale italian()
{
    QLocale it(QLocale::Italian, QLocale::Italy);
    it.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return it;
}

// ---- Display formats: the codes of VB's Format for dates and times ----

enum class Code { Literal, d, dd, ddd, dddd, m, mm, mmm, mmmm, y, yy, yyyy, h, hh, n, nn, s, ss };

// literal holds text only when code is Code::Literal; for the other codes it stays empty.
struct Token {
    Code code;
    QString literal;
};

// Letters count in either case, so "MMM" equals "mmm". No format is refused: a character that is
// no code becomes literal text.
QList<Token> tokenize(const QString& format)
{
    QList<Token> tokens;
    // Neighbouring pieces of literal text are merged into one token.
    auto literal = [&tokens](const QString& text) {
        if (!tokens.isEmpty() && tokens.last().code == Code::Literal)
            tokens.last().literal += text;
        else
            tokens.append({Code::Literal, text});
    };
    int i = 0;
    const int n = format.size();
    while (i < n) {
        // Lower case serves only to recognise codes; literal text is copied from format with its
        // own case.
        const QChar c = format.at(i).toLower();
        int run = 1;
        while (i + run < n && format.at(i + run).toLower() == c)
            ++run;
        // The character after a backslash is literal even if it is a code letter. A backslash at
        // the very end adds nothing, and i then passes n, which ends the loop.
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n)
                literal(format.mid(i + 1, 1));
            i += 2;
            continue;
        }
        // Quoted text is copied without its quotes: for "di" at index 0, end is 3 and two
        // characters are taken from index 1. An unclosed quote runs to the end of the format.
        if (c == QLatin1Char('"')) {
            const int end = format.indexOf(QLatin1Char('"'), i + 1);
            literal(format.mid(i + 1, (end < 0 ? n : end) - i - 1));
            i = end < 0 ? n : end + 1;
            continue;
        }
        // used is how many characters this token consumes, which may be less than run. The rest is
        // read as a new token on the next turn: "ddddd" gives dddd then d, and "yyy" gives yy then
        // y, the day of the year.
        Code code = Code::Literal;
        int used = 1;
        if (c == QLatin1Char('d') || c == QLatin1Char('m')) {
            used = qMin(run, 4);
            static const Code days[] = {Code::d, Code::dd, Code::ddd, Code::dddd};
            static const Code months[] = {Code::m, Code::mm, Code::mmm, Code::mmmm};
            code = (c == QLatin1Char('d') ? days : months)[used - 1];
        } else if (c == QLatin1Char('y')) {
            used = run >= 4 ? 4 : run >= 2 ? 2 : 1;
            code = used == 4 ? Code::yyyy : used == 2 ? Code::yy : Code::y;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('n') || c == QLatin1Char('s')) {
            used = qMin(run, 2);
            if (c == QLatin1Char('h'))
                code = used == 2 ? Code::hh : Code::h;
            else if (c == QLatin1Char('n'))
                code = used == 2 ? Code::nn : Code::n;
            else
                code = used == 2 ? Code::ss : Code::s;
        }
        if (code == Code::Literal)
            literal(format.mid(i, 1));
        else
            tokens.append({code, QString()});
        i += used;
    }
    // m and mm right after an hour, or right before seconds, are minutes.
    for (int k = 0; k < tokens.size(); ++k) {
        Code& code = tokens[k].code;
        if (code != Code::m && code != Code::mm)
            continue;
        // Literals are skipped when looking for neighbours. In "dd/mm/yyyy hh:mm" the first mm
        // stands between dd and yyyy and stays a month, while the second follows hh and becomes
        // nn.
        Code before = Code::Literal, after = Code::Literal;
        for (int j = k - 1; j >= 0 && before == Code::Literal; --j)
            before = tokens.at(j).code;
        for (int j = k + 1; j < tokens.size() && after == Code::Literal; ++j)
            after = tokens.at(j).code;
        if (before == Code::h || before == Code::hh || after == Code::s || after == Code::ss)
            code = code == Code::m ? Code::n : Code::nn;
    }
    return tokens;
}

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Day and month names come from the Italian locale whatever the system's language. The value must
// be valid, which FormatValue checks before calling.
QString formatDate(const QDateTime& value, const QString& format)
{
    const QLocale it = italian();
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    for (const Token& t : tokenize(format)) {
        switch (t.code) {
        case Code::Literal: out += t.literal; break;
        case Code::d: out += QString::number(date.day()); break;
        case Code::dd: out += twoDigits(date.day()); break;
        case Code::ddd: out += it.dayName(date.dayOfWeek(), QLocale::ShortFormat); break;
        case Code::dddd: out += it.dayName(date.dayOfWeek(), QLocale::LongFormat); break;
        case Code::m: out += QString::number(date.month()); break;
        case Code::mm: out += twoDigits(date.month()); break;
        case Code::mmm: out += it.monthName(date.month(), QLocale::ShortFormat); break;
        case Code::mmmm: out += it.monthName(date.month(), QLocale::LongFormat); break;
        case Code::y: out += QString::number(date.dayOfYear()); break;
        // The padding matters here: 2005 % 100 is 5 and shows as "05".
        case Code::yy: out += twoDigits(date.year() % 100); break;
        case Code::yyyy: out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')); break;
        case Code::h: out += QString::number(time.hour()); break;
        case Code::hh: out += twoDigits(time.hour()); break;
        case Code::n: out += QString::number(time.minute()); break;
        case Code::nn: out += twoDigits(time.minute()); break;
        case Code::s: out += QString::number(time.second()); break;
        case Code::ss: out += twoDigits(time.second()); break;
        }
    }
    return out;
}

// The plain form of a date: with its time unless that is midnight.
QString plainDate(const QDateTime& value)
{
    // A time of exactly midnight counts as no time, so it is not shown. ParseDate reads both forms
    // back.
    return formatDate(value, value.time() == QTime(0, 0) ? QStringLiteral("dd/mm/yyyy")
                                                         : QStringLiteral("dd/mm/yyyy hh:nn:ss"));
}

// ---- Reading dates ----

// Lower case, accents dropped: "Giovedì" -> "giovedi".
QString folded(const QString& word)
{
    QString out;
    // Form D splits "ì" into "i" and a separate combining mark, which the category test then
    // drops.
    for (const QChar c : word.toLower().normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

// Both sides are folded, so "giovedi" matches the locale's "giovedì". This tells only whether the
// word is a weekday name; it knows nothing of the date beside it.
bool isWeekday(const QString& word)
{
    const QLocale it = italian();
    const QString w = folded(word);
    for (int d = 1; d <= 7; ++d)
        if (w == folded(it.dayName(d, QLocale::LongFormat)) || w == folded(it.dayName(d, QLocale::ShortFormat)))
            return true;
    return false;
}

// Returns 0 for an unknown name. A number is returned without a range check: 13 comes back as 13
// and is refused later, when makeDateTime finds no such date.
int monthNumber(const QString& text)
{
    QString t = text;
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        return n;
    const QLocale it = italian();
    const QString w = folded(t);
    for (int m = 1; m <= 12; ++m)
        if (w == folded(it.monthName(m, QLocale::LongFormat)) || w == folded(it.monthName(m, QLocale::ShortFormat)))
            return m;
    return 0;
}

// An empty h means that no time was given and yields midnight; an empty s counts as zero seconds.
// Ranges are left to QDate and QTime, so 31 February and 24:00 both give an empty result.
std::optional<QDateTime> makeDateTime(int year, int month, int day, const QString& h,
                                      const QString& m, const QString& s)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (!h.isEmpty()) {
        time = QTime(h.toInt(), m.toInt(), s.isEmpty() ? 0 : s.toInt());
        if (!time.isValid())
            return std::nullopt;
    }
    // The result is in local time, where a valid date and a valid time can still fail together, as
    // in an hour skipped by a clock change.
    const QDateTime result(date, time);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString blankless(const QString& text)
{
    return text.trimmed();
}

} // namespace

// Dates of every kind are gathered in one variable and rendered after the switch; other values
// return straight from their case. A null value gives an empty string.
QString FormatValue(const QVariant& value, const QString& dataFormat)
{
    if (ado::IsNull(value))
        return QString();
    QDateTime date;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: date = value.toDateTime(); break;
    case QMetaType::QDate: date = QDateTime(value.toDate(), QTime(0, 0)); break;
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    case QMetaType::Double:
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as "0,3".
    case QMetaType::Float: return italian().toString(value.toDouble(), 'g', 15);
    case QMetaType::QString:
        // The stored form is tried before the typed one. Text that is neither is shown unchanged,
        // and without a format the text is not examined at all.
        if (!dataFormat.isEmpty()) {
            // A date held as text shows in the format too.
            date = ado::DateFromStorage(value.toString());
            if (!date.isValid())
                date = ParseDate(value.toString()).value_or(QDateTime());
        }
        if (!date.isValid())
            return value.toString();
        break;
    default: return value.toString();
    }
    // Reached by a date variant that holds no valid date; it shows as empty.
    if (!date.isValid())
        return QString();
    return dataFormat.isEmpty() ? plainDate(date) : formatDate(date, dataFormat);
}

// Takes, ignoring case and surrounding blanks:
//   an optional weekday name (Italian, full or short, accents optional) and ",";
//   then either day, month, four-digit year separated by blanks, "/", "-" or "."
//   (the month a number or its Italian name, full or short, optionally with "."),
//   followed by an optional time h:m[:s] after a blank or ", ";
//   or the ISO form yyyy-mm-dd with an optional time after a blank or "T";
//   or a bare time h:m[:s], which is that time of day zero, 30 December 1899.
// Impossible dates and times are refused.
std::optional<QDateTime> ParseDate(const QString& text)
{
    // Tried first because the larger pattern demands a date. "8:30" leaves the seconds group empty
    // and becomes 30 December 1899, 08:30:00.
    static const QRegularExpression bareTime(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    if (const QRegularExpressionMatch t = bareTime.match(text); t.hasMatch())
        return makeDateTime(1899, 12, 30, t.captured(1), t.captured(2), t.captured(3));
    // The code below relies on the group numbers: 1 is the weekday, 2 to 7 the ISO form, 8 to 13
    // day, month, year and time. "gio., 5 mar. 2020 8:30" gives 1 = "gio", 8 = "5", 9 = "mar.", 10
    // = "2020", 11 = "8", 12 = "30" and 13 empty. A new capturing group would shift those after
    // it.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(?:(\\p{L}+)\\.?\\s*,\\s*)?"
                       "(?:(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:(?:\\s+|T)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?"
                       "|(\\d{1,2})(?:\\s*[/.\\-]\\s*|\\s+)(\\d{1,2}|\\p{L}+\\.?)(?:\\s*[/.\\-]\\s*|\\s+)(\\d{4})"
                       "(?:(?:\\s*,\\s*|\\s+)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    if (!m.captured(1).isEmpty() && !isWeekday(m.captured(1)))
        return std::nullopt;
    // A group that took no part in the match is captured as empty, so a filled group 2 means that
    // the ISO branch matched.
    if (!m.captured(2).isEmpty())
        return makeDateTime(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                            m.captured(5), m.captured(6), m.captured(7));
    const int month = monthNumber(m.captured(9));
    if (month == 0)
        return std::nullopt;
    return makeDateTime(m.captured(10).toInt(), month, m.captured(8).toInt(), m.captured(11),
                        m.captured(12), m.captured(13));
}

// Blank text becomes Null for every type, Text included, before the type is looked at.
QVariant ConvertText(const QString& text, ado::FieldType type, const QString& caption)
{
    const QString t = blankless(text);
    if (t.isEmpty())
        return ado::Null();
    // Only builds the error; each caller throws it. The messages hold accented letters, hence the
    // reading as UTF-8.
    auto refuse = [&caption](const char* what) {
        return platform::Error(platform::Error::Kind::Conversion,
                               QStringLiteral("Il valore di «%1» %2").arg(caption, QString::fromUtf8(what)));
    };
    switch (type) {
    // Returns the text as typed, with its surrounding blanks, not the trimmed t.
    case ado::FieldType::Text: return text;
    case ado::FieldType::Bytes: return text.toUtf8();
    case ado::FieldType::Integer: {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        // Parsed in 64 bits and then checked against int: 2147483648 parses but is refused by the
        // range test. Text that fails the pattern leaves ok false.
        const qlonglong n = integer.match(t).hasMatch() ? t.toLongLong(&ok) : 0;
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw refuse("non è un numero valido.");
        return static_cast<int>(n);
    }
    case ado::FieldType::Double: {
        bool ok = false;
        // The Italian reading comes first, so "12,5" is 12.5. "12.5" fails there, its point being
        // a group separator, and the C locale then reads it as 12.5.
        double d = italian().toDouble(t, &ok);
        if (!ok)
            d = QLocale::c().toDouble(t, &ok);
        // Text such as "inf" can parse as a number, so the result must also be finite.
        if (!ok || !std::isfinite(d))
            throw refuse("non è un numero valido.");
        return d;
    }
    case ado::FieldType::DateTime: {
        const auto date = ParseDate(t);
        if (!date)
            throw refuse("non è una data valida.");
        return *date;
    }
    }
    return text;
}

// ---- Text boxes and their binding ----

QString LeftCharacters(const QString& text, int n)
{
    // A negative n means no limit. A text of at most n units cannot have more than n characters,
    // so it needs no counting.
    if (n < 0 || text.size() <= n)
        return text;
    // Counts n characters in UTF-16 units. With n = 2 and a text of "a", a surrogate pair and "b",
    // units goes 0, 1, 3 and the pair stays whole. A lone surrogate counts as one character.
    qsizetype units = 0;
    for (int k = 0; k < n && units < text.size(); ++k)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size()
                         && text.at(units + 1).isLowSurrogate()
                     ? 2
                     : 1;
    return text.left(units);
}

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    // Runs on every change, typed or set by code, so the limit holds in both cases.
    connect(this, &QLineEdit::textChanged, this, [this] { cut(); });
}

void TextBox::setMaxLength(int n)
{
    // Set before cut() runs, which reads it. The widget's own limit stops at 32767, because
    // doubling 16384 would already give 32768.
    maxLength_ = n;
    // Each character takes at most two units: the widget never cuts first.
    QLineEdit::setMaxLength(n > 16383 ? 32767 : 2 * n);
    cut();
}

// Setting the shorter text emits textChanged and enters cut() again; that inner call finds nothing
// more to remove and returns, which ends the recursion. Comparing sizes is enough, since the
// result is a prefix of the text.
void TextBox::cut()
{
    const QString t = text();
    const QString cut = LeftCharacters(t, maxLength_);
    if (cut.size() == t.size())
        return;
    // Setting the text moves the cursor, so its place is kept and limited to the new length.
    const int cursor = qMin(cursorPosition(), int(cut.size()));
    QLineEdit::setText(cut);
    setCursorPosition(cursor);
}

QString DataBinding::currentText(const TextBox* box) const
{
    if (!rs_ || rs_->State() != ado::adStateOpen)
        return QString();
    // A new row is readable whatever BOF and EOF say; otherwise either flag means there is no
    // current row and the box shows empty.
    if (!rs_->IsNewRow() && (rs_->BOF() || rs_->EOF()))
        return QString();
    return FormatValue(rs_->Fields(box->DataField).Value(), box->DataFormat);
}

// The recordset replaces the one used by all boxes of this binding. Boxes and recordset are held
// as plain pointers and not deleted here, so they must outlive their use or be dropped with Clear.
void DataBinding::Bind(TextBox* box, ado::Recordset* recordset, const QString& field)
{
    rs_ = recordset;
    box->DataField = field;
    const QString text = currentText(box);
    // Binding a box again updates its entry instead of adding a second one, which Commit would
    // write twice.
    const int i = boxes_.indexOf(box);
    if (i >= 0) {
        shown_[i] = text;
    } else {
        boxes_.append(box);
        shown_.append(text);
    }
    // The box may shorten this text to its limit while shown_ keeps it whole; Commit allows for
    // that.
    box->setText(text);
}

void DataBinding::Refresh()
{
    for (int i = 0; i < boxes_.size(); ++i) {
        shown_[i] = currentText(boxes_.at(i));
        boxes_.at(i)->setText(shown_.at(i));
    }
}

void DataBinding::Commit()
{
    // Cleared first, so that RefusedBox speaks of this call and not of an earlier one.
    refused_ = nullptr;
    if (!rs_)
        return;
    // Every text is converted before any field is touched.
    QList<QPair<QString, QVariant>> values;
    for (int i = 0; i < boxes_.size(); ++i) {
        // With "abcdef" shown in a box limited to 4, "abcd" counts as unedited and the field keeps
        // all six characters.
        const TextBox* box = boxes_.at(i);
        // A box still showing its value (cut to the box's length, for a
        // longer value stored elsewhere) was not edited: its field stays.
        if (box->text() == LeftCharacters(shown_.at(i), box->maxLength()))
            continue;
        const QString caption = box->Caption.isEmpty() ? box->DataField : box->Caption;
        try {
            values.append({box->DataField, ConvertText(box->text(), rs_->Fields(box->DataField).Type(), caption)});
        } catch (const platform::Error&) {
            refused_ = boxes_.at(i);
            throw;
        }
    }
    // Reached only when every edited text was converted. shown_ is not updated, so a written box
    // still counts as edited until the next Bind or Refresh.
    for (const auto& [field, value] : values)
        rs_->Fields(field).setValue(value);
}

// The two lists are emptied together to keep their indexes matched. The boxes keep the text they
// show.
void DataBinding::Clear()
{
    rs_ = nullptr;
    boxes_.clear();
    shown_.clear();
    refused_ = nullptr;
}

} // namespace forms
