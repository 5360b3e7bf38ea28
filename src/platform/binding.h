#pragma once
// Text boxes bound to fields of a recordset's current row.
//
// A bound box shows its field with its display format (Italian locale);
// Commit() converts every box's text to its column's type and writes it into
// the current row. All boxes are converted before any field is assigned, so
// a text that cannot be converted (a page that is not a number, a date that
// is not a date) reaches nothing: Commit raises Error(Conversion) whose
// message names the box's label and writes no field.
#include "platform/ado.h"

#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QString>
#include <optional>

namespace forms {

// The first n characters (code points) of a text: a character outside the
// basic plane is never cut in half.
QString LeftCharacters(const QString& text, int n);

// A text box, with the properties the program gives its boxes. Its maximum
// length counts characters (code points), not UTF-16 units.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void setText(const QString& t) { QLineEdit::setText(t); }
    int MaxLength() const { return maxLength_; }
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n);
    // Display format of a bound value: "dd mm yyyy", "d MMM yyyy",
    // "dddd, d mmm yyyy, h:m:s", or empty for the plain value.
    QString DataFormat;
    QString DataField;
    // How messages name the box (its label's caption without "&").
    QString Caption;
    QString Tag;

private:
    void cut();
    int maxLength_ = 32767;
};

// Renders a value with a display format in the Italian locale.
QString FormatValue(const QVariant& value, const QString& dataFormat);

// Reads a date (and an optional time) as an Italian user types it, and every
// text that FormatValue writes for a date; a bare time is that time of day
// zero (30 December 1899). Empty when it is not a date.
std::optional<QDateTime> ParseDate(const QString& text);

// Converts a box's text to a column's type as Commit does: blank -> Null.
// Raises Error(Conversion) naming `caption` when the text does not fit.
QVariant ConvertText(const QString& text, ado::FieldType type, const QString& caption);

// The boxes of one binding show fields of one recordset. A box whose text is
// still the one shown is not written by Commit (its field keeps its value).
// The recordset has no events: call Refresh() after it moves or begins a
// new row.
class DataBinding {
public:
    // Binds the box to the recordset's field and shows the current value.
    void Bind(TextBox* box, ado::Recordset* recordset, const QString& field);
    // Shows the current row's values again in every bound box.
    void Refresh();
    // Converts and writes every box's text into the current row (blank texts
    // become Null). Raises Error(Conversion) and writes nothing on failure.
    void Commit();
    void Clear();
    const QList<TextBox*>& Boxes() const { return boxes_; }
    // The box whose text the last Commit could not convert, or null.
    TextBox* RefusedBox() const { return refused_; }

private:
    QString currentText(const TextBox* box) const;

    ado::Recordset* rs_ = nullptr;
    QList<TextBox*> boxes_;
    QStringList shown_; // the text each box was given by Bind or Refresh
    TextBox* refused_ = nullptr;
};

} // namespace forms
