// Display formats, typed dates, and text boxes bound to a recordset's row.
#include "platform/binding.h"
#include "support/fixture.h"

#include <QTest>

using forms::FormatValue;
using forms::ParseDate;

namespace {

// Without a time the value is midnight, which the plain format takes as a date alone.
QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

} // namespace

// Qt Test runs each slot ending in _data first, then calls the slot of the same name once for
// every row. The names given to QFETCH must match the columns, type included.
class TestBinding : public QObject {
    Q_OBJECT

private slots:
    void formatValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // 3 April 1851, a Thursday. Day and month are both below 10 and differ, so padding and
        // swapped fields show up.
        const QVariant date = at(1851, 4, 3);
        const QVariant withTime = at(1851, 4, 3, 10, 5, 0);
        QTest::newRow("dd mm yyyy") << date << "dd mm yyyy" << "03 04 1851";
        QTest::newRow("d MMM yyyy") << date << "d MMM yyyy" << "3 apr 1851";
        // Single letters are not padded: 10:05:00 is written 10:5:0.
        QTest::newRow("weekday and time") << withTime << "dddd, d mmm yyyy, h:m:s" << "giovedì, 3 apr 1851, 10:5:0";
        QTest::newRow("month names") << date << "mmmm/mmm/mm/m" << "aprile/apr/04/4";
        QTest::newRow("short weekday, two-digit year") << withTime << "ddd dd/mm/yy" << "gio 03/04/51";
        // The letter m means month or minutes depending on its neighbours. Here mm follows hh and
        // m comes before ss, so both give the 5 minutes and neither gives the month, 4.
        QTest::newRow("m after hh and before ss is minutes") << withTime << "hh:mm m:ss" << "10:05 5:00";
        QTest::newRow("n is minutes") << withTime << "h.nn" << "10.05";
        // The format reaches FormatValue as \d, so the last d is copied as a letter; unescaped it
        // would print the day, 3.
        QTest::newRow("quoted and escaped literals") << date << "d \"di\" mmmm \\d" << "3 di aprile d";
        // A date stored as text is recognised and formatted like a real date.
        QTest::newRow("stored date as text") << QVariant(QStringLiteral("1851-04-03 00:00:00")) << "dd mm yyyy"
                                             << "03 04 1851";
        QTest::newRow("null") << QVariant() << "dd mm yyyy" << "";
        // With no format, the time is written only when it is not midnight, as this row and the
        // next show.
        QTest::newRow("plain date") << date << "" << "03/04/1851";
        QTest::newRow("plain date and time") << withTime << "" << "03/04/1851 10:05:00";
        // 30 December 1899 is day zero, the date given to a bare time. A format that includes the
        // date prints that day too.
        QTest::newRow("time of day zero") << QVariant(at(1899, 12, 30, 10, 30)) << "dddd, d mmm yyyy, h:m:s"
                                          << "sabato, 30 dic 1899, 10:30:0";
        QTest::newRow("plain integer") << QVariant(42) << "" << "42";
        QTest::newRow("plain double") << QVariant(1.5) << "" << "1,5";
        // The blanks around a text are part of it and are kept.
        QTest::newRow("plain text") << QVariant(QStringLiteral(" II ")) << "" << " II ";
    }
    void formatValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(FormatValue(value, format), expected);
    }

    void parseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: refused
        const QDateTime d = at(1851, 4, 3);
        const QDateTime dt = at(1851, 4, 3, 10, 5, 0);
        // The day comes first: 3 4 1851 is 3 April, not 4 March.
        QTest::newRow("spaces") << "3 4 1851" << d;
        QTest::newRow("slashes") << "03/04/1851" << d;
        QTest::newRow("dashes") << "3-4-1851" << d;
        QTest::newRow("dots") << "3.4.1851" << d;
        QTest::newRow("short month") << "3 apr 1851" << d;
        QTest::newRow("full month, capitals") << "3 APRILE 1851" << d;
        QTest::newRow("short month with dot") << "3 apr. 1851" << d;
        QTest::newRow("blanks around") << "  03 04 1851  " << d;
        // With the year first, the order becomes year, month, day.
        QTest::newRow("iso") << "1851-04-03" << d;
        QTest::newRow("iso with time") << "1851-04-03 10:05" << dt;
        QTest::newRow("iso T") << "1851-04-03T10:05:00" << dt;
        QTest::newRow("time after space") << "3/4/1851 10:5:0" << dt;
        QTest::newRow("weekday and time") << "giovedì, 3 apr 1851, 10:5:0" << dt;
        QTest::newRow("weekday without accent") << "Giovedi, 3 aprile 1851" << d;
        QTest::newRow("short weekday") << "gio, 3 apr 1851" << d;
        // A time without a date is placed on day zero, 30 December 1899.
        QTest::newRow("bare time: day zero") << "10:30" << at(1899, 12, 30, 10, 30);
        QTest::newRow("bare time with seconds") << " 7:05:09 " << at(1899, 12, 30, 7, 5, 9);
        // Values out of range are refused, not carried over: 24:00 does not become midnight of the
        // next day, nor 10:60 eleven o'clock.
        QTest::newRow("bare time past midnight") << "24:00" << QDateTime();
        QTest::newRow("bare time, 60 minutes") << "10:60" << QDateTime();
        QTest::newRow("bare time and text") << "10:30 circa" << QDateTime();
        QTest::newRow("hour only") << "10" << QDateTime();
        QTest::newRow("leap day") << "29 02 1852" << at(1852, 2, 29);
        // Not rolled forward either; counting on from February would turn this into 3 March 1850.
        QTest::newRow("impossible day") << "31 02 1850" << QDateTime();
        QTest::newRow("not a leap year") << "29 02 1851" << QDateTime();
        QTest::newRow("month 13") << "3 13 1851" << QDateTime();
        QTest::newRow("iso impossible") << "1851-02-30" << QDateTime();
        // FormatValue can write a year with two digits, but reading one back is refused, as the
        // century would be a guess. That is why no such format appears in the round trip below.
        QTest::newRow("two-digit year") << "3 4 51" << QDateTime();
        QTest::newRow("unknown month") << "3 apl 1851" << QDateTime();
        QTest::newRow("not a weekday") << "pippo, 3 apr 1851" << QDateTime();
        QTest::newRow("impossible time") << "3 4 1851 25:00" << QDateTime();
        QTest::newRow("trailing text") << "3 4 1851 x" << QDateTime();
        QTest::newRow("year only") << "1851" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void parseDate()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = ParseDate(text);
        if (!expected.isValid()) {
            // The conditional in the message matters: when the text is refused, as expected, there
            // is no value to dereference.
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString() : QString()));
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(*parsed, expected);
    }

    // Every text the display formats write for a date reads back as that date:
    // every month, every weekday, times with and without zeros.
    void formatThenParseRoundTrip_data()
    {
        QTest::addColumn<QString>("format");
        // Formats that write no time are tried with midnight only, since a time they drop could
        // not be read back.
        QTest::addColumn<bool>("withTime");
        QTest::newRow("dd mm yyyy") << "dd mm yyyy" << false;
        QTest::newRow("d MMM yyyy") << "d MMM yyyy" << false;
        QTest::newRow("dddd, d mmm yyyy, h:m:s") << "dddd, d mmm yyyy, h:m:s" << true;
        QTest::newRow("plain") << "" << true;
    }
    void formatThenParseRoundTrip()
    {
        QFETCH(QString, format);
        QFETCH(bool, withTime);
        for (int month = 1; month <= 12; ++month) {
            // 28 is the highest day that every month has; 1 and 9 test single digits.
            for (int day : {1, 9, 17, 28}) {
                // Each part gets its own value so that swapped parts are noticed. For month 2 and
                // day 28 this is 28 February 1852, 04:08:31: hour 28 % 24, minutes 2 * 4, seconds
                // 28 + 3.
                const QDateTime value = withTime ? at(1850 + month, month, day, day % 24, month * 4, day + 3)
                                                 : at(1850 + month, month, day);
                const QString text = FormatValue(value, format);
                const std::optional<QDateTime> back = ParseDate(text);
                QVERIFY2(back && *back == value, qPrintable(text));
            }
        }
    }

    void convertText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        // A refused text has an invalid QVariant here as well; the error column tells it from a
        // blank that becomes Null.
        QTest::addColumn<QVariant>("expected"); // invalid QVariant and error "": Null
        QTest::addColumn<QString>("error");
        const int integer = int(ado::FieldType::Integer), real = int(ado::FieldType::Double),
                  text = int(ado::FieldType::Text), date = int(ado::FieldType::DateTime);
        const QString number = QStringLiteral("Il valore di «Pagina iniziale» non è un numero valido.");
        const QString notDate = QStringLiteral("Il valore di «Pagina iniziale» non è una data valida.");
        QTest::newRow("blank integer") << "   " << integer << QVariant() << "";
        // Blanks alone become Null even for a text field, whereas blanks around other characters
        // are kept, as in " II bis " below.
        QTest::newRow("blank text") << "  " << text << QVariant() << "";
        QTest::newRow("blank date") << "" << date << QVariant() << "";
        QTest::newRow("integer") << " 12 " << integer << QVariant(12) << "";
        QTest::newRow("signed integer") << "-3" << integer << QVariant(-3) << "";
        // The largest value of a signed 32-bit integer. One more, in the next row, is refused and
        // does not wrap around to a negative number.
        QTest::newRow("largest integer") << "2147483647" << integer << QVariant(2147483647) << "";
        QTest::newRow("integer too large") << "2147483648" << integer << QVariant() << number;
        QTest::newRow("not an integer") << "12a" << integer << QVariant() << number;
        // A fraction is not cut down to 1 for an integer field; the same text is accepted for a
        // double.
        QTest::newRow("fraction for an integer") << "1,5" << integer << QVariant() << number;
        QTest::newRow("double, comma") << "1,5" << real << QVariant(1.5) << "";
        QTest::newRow("double, dot") << "1.5" << real << QVariant(1.5) << "";
        QTest::newRow("not a double") << "uno" << real << QVariant() << number;
        QTest::newRow("text as typed") << " II bis " << text << QVariant(QStringLiteral(" II bis ")) << "";
        QTest::newRow("date") << "3 apr 1851" << date << QVariant(at(1851, 4, 3)) << "";
        QTest::newRow("not a date") << "31 02 1850" << date << QVariant() << notDate;
        QTest::newRow("bare time") << "10:30" << date << QVariant(at(1899, 12, 30, 10, 30)) << "";
    }
    void convertText()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QVariant, expected);
        QFETCH(QString, error);
        try {
            // The last argument is the name the error message puts between « and ».
            const QVariant v = forms::ConvertText(text, ado::FieldType(type), QStringLiteral("Pagina iniziale"));
            // Reached only if nothing was thrown, so a text that should have been refused fails
            // here. The opposite case, a refusal that was not expected, fails in the catch, where
            // the message is compared with an empty error.
            QVERIFY2(error.isEmpty(), "the text is refused");
            QCOMPARE(v, expected);
        } catch (const platform::Error& e) {
            QCOMPARE(e.kind(), platform::Error::Kind::Conversion);
            QCOMPARE(e.message(), error);
        }
    }

    // Boxes show the row with their formats; a text that does not convert
    // writes no field at all; blank texts become Null.
    void commitConvertsAllOrNothing()
    {
        // Declared first and so destroyed last, after the recordset that uses its connection. In
        // the same way the binding, declared after the boxes and the recordset it points to, goes
        // before them.
        FileDiProva file;
        QVERIFY2(file.valido(), qPrintable(file.errore()));
        const QString code = file.aggiungi(QStringLiteral("Voci"),
                                           {{QStringLiteral("Volume"), QStringLiteral("II")},
                                            {QStringLiteral("PaginaIniziale"), 12},
                                            {QStringLiteral("Data"), QStringLiteral("1851-04-03 00:00:00")}});
        ado::Recordset rs;
        rs.Open(QStringLiteral("SELECT * FROM Voci WHERE Codice = ?"), file.connessione(), ado::adOpenStatic,
                ado::adLockOptimistic, {code});
        forms::TextBox volume, pagina, data;
        // The caption is the name used in conversion messages, so each box that will be refused
        // has one.
        pagina.Caption = QStringLiteral("Pagina");
        data.Caption = QStringLiteral("Data");
        data.DataFormat = QStringLiteral("d MMM yyyy");
        forms::DataBinding binding;
        binding.Bind(&volume, &rs, QStringLiteral("Volume"));
        binding.Bind(&pagina, &rs, QStringLiteral("PaginaIniziale"));
        binding.Bind(&data, &rs, QStringLiteral("Data"));
        // Bind has already filled the boxes; no Refresh is needed for the current row.
        QCOMPARE(volume.Text(), QStringLiteral("II"));
        QCOMPARE(pagina.Text(), QStringLiteral("12"));
        QCOMPARE(data.Text(), QStringLiteral("3 apr 1851"));

        // True only if Commit throws a conversion error with exactly this message. A Commit that
        // goes through gives false, and so does a different platform::Error.
        auto refused = [&binding](const QString& message) {
            try {
                binding.Commit();
            } catch (const platform::Error& e) {
                return e.kind() == platform::Error::Kind::Conversion && e.message() == message;
            }
            return false;
        };
        // The volume is valid and bound before the page that fails. Converting and writing box by
        // box would already have stored "III" when the error came.
        volume.setText(QStringLiteral("III"));
        pagina.setText(QStringLiteral("12a"));
        data.setText(QStringLiteral("5 mag 1852"));
        QVERIFY(refused(QStringLiteral("Il valore di «Pagina» non è un numero valido.")));
        QVERIFY(!rs.EditPending());
        QCOMPARE(rs.Fields(QStringLiteral("Volume")).Value().toString(), QStringLiteral("II"));

        // Only the page is corrected. The volume and date typed before the refusal are still in
        // their boxes and are written now.
        pagina.setText(QStringLiteral("  "));
        binding.Commit();
        // Commit puts the values into the recordset's row; the stored row is read back only after
        // Update.
        rs.Update();
        QCOMPARE(file.valore(QStringLiteral("SELECT Volume FROM Voci WHERE Codice = ?"), {code}).toString(),
                 QStringLiteral("III"));
        QVERIFY(ado::IsNull(file.valore(QStringLiteral("SELECT PaginaIniziale FROM Voci WHERE Codice = ?"), {code})));
        QCOMPARE(file.valore(QStringLiteral("SELECT Data FROM Voci WHERE Codice = ?"), {code}).toDateTime(),
                 at(1852, 5, 5));

        // This time the failing box is the last one bound, so the error comes after all the others
        // have been converted, and still no edit may be left pending.
        volume.setText(QStringLiteral("IV"));
        data.setText(QStringLiteral("31 02 1850"));
        QVERIFY(refused(QStringLiteral("Il valore di «Data» non è una data valida.")));
        QVERIFY(!rs.EditPending());
    }

    // A box left as shown writes nothing: a time that its format does not
    // show survives the save; a new row shows blank boxes after Refresh.
    void untouchedBoxesKeepTheirField()
    {
        FileDiProva file;
        QVERIFY2(file.valido(), qPrintable(file.errore()));
        const QString lungo(80, QLatin1Char('x')); // longer than a box takes
        // Ora is not given, so its box starts blank.
        const QString code = file.aggiungi(QStringLiteral("Eventi"),
                                           {{QStringLiteral("Data"), QStringLiteral("1851-04-03 10:05:00")},
                                            {QStringLiteral("Luogo"), QStringLiteral("Trento")},
                                            {QStringLiteral("Causa"), lungo}});
        ado::Recordset rs;
        rs.Open(QStringLiteral("SELECT * FROM Eventi WHERE Codice = ?"), file.connessione(), ado::adOpenStatic,
                ado::adLockOptimistic, {code});
        forms::TextBox data, ora, luogo, causa;
        data.DataFormat = QStringLiteral("dd mm yyyy");
        ora.DataFormat = QStringLiteral("dddd, d mmm yyyy, h:m:s");
        forms::DataBinding binding;
        binding.Bind(&data, &rs, QStringLiteral("Data"));
        binding.Bind(&ora, &rs, QStringLiteral("Ora"));
        binding.Bind(&luogo, &rs, QStringLiteral("Luogo"));
        binding.Bind(&causa, &rs, QStringLiteral("Causa"));
        // The limit is set after Bind, when the box has already received the 80 characters. The
        // box can then no longer hold the whole value, yet all 80 must still be in the field after
        // the save.
        causa.setMaxLength(60);
        // The time 10:05 is not visible in this format. Writing the shown text back would turn it
        // into midnight.
        QCOMPARE(data.Text(), QStringLiteral("03 04 1851"));
        QCOMPARE(ora.Text(), QString());
        // One real change, so that Commit and Update have something to save while the other boxes
        // stay untouched.
        ora.setText(QStringLiteral("giovedì, 3 apr 1851, 10:5:0"));
        binding.Commit();
        rs.Update();
        // Date and time are both as inserted, although the box showed only the date.
        QCOMPARE(file.valore(QStringLiteral("SELECT Data FROM Eventi WHERE Codice = ?"), {code}).toDateTime(),
                 at(1851, 4, 3, 10, 5, 0));
        QCOMPARE(file.valore(QStringLiteral("SELECT Ora FROM Eventi WHERE Codice = ?"), {code}).toDateTime(),
                 at(1851, 4, 3, 10, 5, 0));
        QCOMPARE(file.valore(QStringLiteral("SELECT Causa FROM Eventi WHERE Codice = ?"), {code}).toString(), lungo);

        rs.AddNew();
        // AddNew moves the recordset to a blank row, and Refresh then loads that row into the
        // boxes, replacing the previous event's date and place.
        binding.Refresh();
        QCOMPARE(data.Text(), QString());
        QCOMPARE(luogo.Text(), QString());
    }
};

// Supplies main() for the test class; the moc output included below is needed because that class
// is declared in this .cpp file.
QTEST_MAIN(TestBinding)
#include "test_binding.moc"
