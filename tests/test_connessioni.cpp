// Connection slots of the open data files, and the errors of opening one.
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace modLorvane;

namespace {

// A browser window as the slots see it.
struct FintaFinestra : FinestraDati {
    // The object registers itself for its whole life and is withdrawn in the destructor, so a
    // window can be a plain local variable of a test and no pointer to it stays registered after
    // the scope ends.
    explicit FintaFinestra(QString p) : percorso(std::move(p)) { RegistraFinestraDati(this); }
    ~FintaFinestra() override { RimuoviFinestraDati(this); }
    QString PercorsoDati() const override { return percorso; }
    QWidget* Widget() override { return nullptr; }
    // Leaves the register at once, as an unloaded window does, while the object itself lives on so
    // that the test can still read `scaricata`. The destructor then removes the same pointer
    // again, so RimuoviFinestraDati has to accept a window that is no longer registered.
    void Scarica() override { scaricata = true; RimuoviFinestraDati(this); }
    QString percorso;
    bool scaricata = false;
};

} // namespace

// The directory lasts for the whole run, while init() resets the slots before each test function
// and each data row. Slot numbers therefore start from 0 every time, but files made by earlier
// tests may still be on disk.
class TestConnessioni : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString copia(const QString& nome)
    {
        const QString p = dir.filePath(nome);
        // QFile::copy does not overwrite, so a file left under this name by an earlier call has to
        // go first.
        QFile::remove(p);
        if (!QFile::copy(QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod"), p))
            qFatal("template missing");
        return p;
    }

private slots:
    void initTestCase() { CaricaImpostazioni(QStringLiteral(LORVANE_BIN_DIR)); }
    void init() { InizializzaStato(); }

    void startsWithOneUnopenedSlot()
    {
        // One closed slot exists before anything is opened. The first file takes it instead of
        // adding another, which is why one open file still gives a size of 1.
        QCOMPARE(Connessioni.size(), size_t(1));
        QCOMPARE(Connessioni[0]->Provider(), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
        QCOMPARE(Connessioni[0]->State(), int(ado::adStateClosed));
        QCOMPARE(IndiceConnessione, 0);
        QCOMPARE(Lingua, QStringLiteral("L1"));
        QCOMPARE(Finestre.size(), size_t(1));
    }

    void slotsAreKeptPerFile()
    {
        ScriptedUi ui;
        const QString a = copia("a.arq"), b = copia("b.arq"), c = copia("c.arq");
        ApriDatabase(a);
        QCOMPARE(IndiceConnessione, 0);
        QCOMPARE(Connessioni[0]->CursorLocation(), int(ado::adUseClient));
        ApriDatabase(b);
        QCOMPARE(IndiceConnessione, 1);
        // The same file again only selects its slot.
        ApriDatabase(a);
        QCOMPARE(IndiceConnessione, 0);
        // Three calls, two files: a, b and a again leave slots 0 and 1.
        QCOMPARE(Connessioni.size(), size_t(2));

        // The answer is queued before the call, because ChiudiDatabase asks its question while it
        // runs.
        ui.expectMessage(forms::vbYes);
        QCOMPARE(ChiudiDatabase(a), 0);
        QCOMPARE(Connessioni[0]->State(), int(ado::adStateClosed));
        QCOMPARE(IndiceConnessione, 0); // left as it was
        // Slot 0 still belongs to the first file: a third file takes a new slot.
        ApriDatabase(c);
        // Closing a did not free slot 0 and b holds slot 1, so c is added as slot 2.
        QCOMPARE(IndiceConnessione, 2);
        // Reopening the first file uses its old slot.
        ApriDatabase(a);
        QCOMPARE(IndiceConnessione, 0);
        QCOMPARE(Connessioni[0]->State(), int(ado::adStateOpen));
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    }

    void pathsNameFilesByIdentity()
    {
        ScriptedUi ui;
        const QString a = copia("caso.arq");
        // Needs a case-sensitive file system. Elsewhere copia() would delete caso.arq while making
        // room for CASO.arq, and both names would mean one file.
        const QString b = copia("CASO.arq"); // another file on this file system
        ApriDatabase(a);
        ApriDatabase(b);
        QCOMPARE(IndiceConnessione, 1);
        // Another spelling of the first path reaches the first slot.
        ApriDatabase(dir.path() + QStringLiteral("/./sub/../caso.arq"));
        QCOMPARE(IndiceConnessione, 0);
        const QString link = dir.filePath("collegamento.arq");
        // A link has a name of its own, so simplifying the text is not enough here: it must be
        // followed to its target to find slot 0.
        QVERIFY(QFile::link(a, link));
        ApriDatabase(link);
        QCOMPARE(IndiceConnessione, 0);
        QCOMPARE(Connessioni.size(), size_t(2));
        QVERIFY(ui.failures().isEmpty());
    }

    void anyPathOpens()
    {
        ScriptedUi ui;
        // In a connection string the semicolon separates the parts and quotes enclose values, so
        // these names would be cut or altered if the path were read back from such a string
        // without care. The accented name checks the encoding, hence fromUtf8.
        for (const char* nome : {"punto;virgola.arq", "\"virgolette\";x.arq", "Età e città.arq"}) {
            const QString p = copia(QString::fromUtf8(nome));
            ApriDatabase(p);
            QCOMPARE(ConnessioneCorrente().DataSource(), p);
            QCOMPARE(ConnessioneCorrente().State(), int(ado::adStateOpen));
        }
        QCOMPARE(Connessioni.size(), size_t(3));
    }

    void closingAsksAndUnloadsOnlyThatFilesWindows()
    {
        ScriptedUi ui;
        const QString a = copia("uno.arq"), b = copia("due.arq");
        ApriDatabase(a);
        ApriDatabase(b);
        // Two windows on the file to be closed and one on the other file, so that unloading just
        // the first match, or every window, fails the test.
        FintaFinestra w1(a), w2(a), altra(b);

        ui.expectMessage(forms::vbNo);
        // The three results of ChiudiDatabase are all met in this test: -2 when the user declines,
        // 0 when the file was closed, -1 when it was not open.
        QCOMPARE(ChiudiDatabase(a), -2);
        QCOMPARE(Connessioni[0]->State(), int(ado::adStateOpen));
        QVERIFY(!w1.scaricata && !w2.scaricata);
        QCOMPARE(ui.shown().last().text,
                 a + QStringLiteral("\r\nè attualmente in uso, se si procede sarà chiuso"
                                    "\r\ncon tutte le finestre ad esso collegate"));
        QCOMPARE(ui.shown().last().style, int(forms::vbYesNo));
        QCOMPARE(ui.shown().last().title, QStringLiteral("Lorvane"));

        ui.expectMessage(forms::vbYes);
        QCOMPARE(ChiudiDatabase(a), 0);
        QVERIFY(w1.scaricata && w2.scaricata);
        QVERIFY(!altra.scaricata);
        QCOMPARE(Connessioni[1]->State(), int(ado::adStateOpen));

        // Closed or unknown files: -1 without a question.
        QCOMPARE(ChiudiDatabase(a), -1);
        QCOMPARE(ChiudiDatabase(dir.filePath("mai.arq")), -1);
        // The two questions are those of the declined and the accepted closing; the two calls that
        // gave -1 added none.
        QCOMPARE(ui.shown().size(), 2);
        QVERIFY(ui.failures().isEmpty());
    }

    void openErrorsLeaveTheSlotsConsistent_data()
    {
        QTest::addColumn<QByteArray>("contenuto");
        QTest::addColumn<int>("tipo");
        // The kind travels as an int, which the test tables can hold and print without registering
        // the enum.
        QTest::newRow("missing") << QByteArray() << int(platform::Error::Kind::FileNotFound);
        QTest::newRow("text file") << QByteArray("non sono un archivio\n")
                                   << int(platform::Error::Kind::NotADatabase);
    }
    void openErrorsLeaveTheSlotsConsistent()
    {
        QFETCH(QByteArray, contenuto);
        QFETCH(int, tipo);
        const QString p = dir.filePath("estraneo.arq");
        QFile::remove(p);
        // Empty content stands for a file that does not exist: nothing is written, and the removal
        // above makes sure that no older file answers for it.
        if (!contenuto.isEmpty()) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenuto);
        }
        try {
            ApriDatabase(p);
            QFAIL("opened a file that is not a data file");
        } catch (const platform::Error& e) {
            QCOMPARE(int(e.kind()), tipo);
            // The message has to name the file for the user but must not reveal the password,
            // which is part of the connection string used for opening.
            QVERIFY2(e.message().contains(p), qPrintable(e.message()));
            QVERIFY(!e.message().contains(PasswordDatabase()));
        }
        QCOMPARE(QFile::exists(p), !contenuto.isEmpty()); // nothing created
        // The slot stays free: the next file takes it.
        QVERIFY(Connessioni[0]->DataSource().isEmpty());
        ScriptedUi ui;
        ApriDatabase(copia("buono.arq"));
        QCOMPARE(IndiceConnessione, 0);
        QCOMPARE(Connessioni.size(), size_t(1));
    }

    void connectionStringCarriesThePassword()
    {
        // The path names no real file: the string is composed without touching the disk.
        QCOMPARE(StringaConnessione(QStringLiteral("/d/x.arq")),
                 QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/d/x.arq;"
                                "Jet OLEDB:Database Password=")
                     + PasswordDatabase() + QStringLiteral(";"));
        // Just the length is checked, so the password itself does not appear in the test.
        QCOMPARE(PasswordDatabase().size(), 12);
    }
};

// With the widgets module in use this macro creates a QApplication. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestConnessioni)
#include "test_connessioni.moc"
