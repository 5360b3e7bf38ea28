// Record codes and operator links.
#include "core/codici.h"
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"
#include "support/fixture.h"

#include <sqlcipher/sqlite3.h>

#include <QtTest>

// NuovoCodice joins the first letter of the table's name to a number one above the largest in use.
// The tests check that result on empty, gapped and unordered tables, after a deletion, for the
// work it costs, and on a data file without NumeriBinari.
class TestCodici : public QObject {
    Q_OBJECT
private slots:
    void nuovoCodice_data();
    void nuovoCodice();
    void numeroLiberatoRiusato_data();
    void numeroLiberatoRiusato();
    void nuovoCodiceNonLeggeLaTabella_data();
    void nuovoCodiceNonLeggeLaTabella();
    void binariSenzaNumeri_data();
    void binariSenzaNumeri();
    void collegaOperatore();
};

void TestCodici::nuovoCodice_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<QStringList>("codici");
    QTest::addColumn<QString>("atteso");

    // As text, "B9" is greater than "B10", so a text maximum would offer B10, which is already
    // taken. Compared as numbers, the next code is B11.
    QStringList b1b10;
    for (int i = 1; i <= 10; ++i)
        b1b10 << QStringLiteral("B%1").arg(i);
    QTest::newRow("numeri, non testo") << "Binari" << b1b10 << "B11";
    // Gaps are not filled: after A1, A2 and A7 comes A8, not A3.
    QTest::newRow("buchi") << "Archivi" << QStringList{"A1", "A2", "A7"} << "A8";
    QTest::newRow("ordine di inserimento") << "Individui" << QStringList{"I9", "I100", "I10"} << "I101";
    // The ten names begin with ten different letters, so a code tells which table it belongs to.
    // An empty table starts at 1.
    for (const char* t : {"Archivi", "Registri", "Voci", "Individui", "Famiglie", "Eventi",
                          "Luoghi", "Comunicazioni", "Operatori", "Binari"}) {
        const QString tabella = QLatin1String(t);
        QTest::addRow("vuota %s", t) << tabella << QStringList{} << tabella.left(1) + "1";
    }
}

void TestCodici::nuovoCodice()
{
    QFETCH(QString, tabella);
    QFETCH(QStringList, codici);
    QFETCH(QString, atteso);
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    for (const QString& c : codici)
        file.aggiungi(tabella, {{"Codice", c}});
    QCOMPARE(modLorvane::NuovoCodice(tabella), atteso);
}

void TestCodici::numeroLiberatoRiusato_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<QStringList>("codici");
    QTest::addColumn<int>("nuovo");
    QTest::newRow("Archivi") << "Archivi" << QStringList{"A1", "A2", "A7"} << 8;
    QStringList b1b10;
    for (int i = 1; i <= 10; ++i)
        b1b10 << QStringLiteral("B%1").arg(i);
    QTest::newRow("Binari") << "Binari" << b1b10 << 11;
}

// The largest code, once deleted, is given again.
void TestCodici::numeroLiberatoRiusato()
{
    QFETCH(QString, tabella);
    QFETCH(QStringList, codici);
    QFETCH(int, nuovo);
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    for (const QString& c : codici)
        file.aggiungi(tabella, {{"Codice", c}});
    const QString lettera = tabella.left(1);
    const QString liberato = lettera + QString::number(nuovo);
    // Called without fields, aggiungi gives the record the next code by itself and returns it: A8
    // for Archivi, B11 for Binari.
    QCOMPARE(file.aggiungi(tabella), liberato);
    QCOMPARE(modLorvane::NuovoCodice(tabella), lettera + QString::number(nuovo + 1));

    ScriptedUi ui;
    // The message must be scripted before EliminaRecord runs. Any mismatch is collected in
    // failures() and checked afterwards.
    ui.expectMessage(forms::vbRetry);
    modLorvane::EliminaRecord(liberato);
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QVERIFY(!file.esiste(liberato));
    QCOMPARE(modLorvane::NuovoCodice(tabella), liberato);
}

namespace {
int contaPassi(void* n)
{
    // Returning 0 lets the statement go on, while any other value would make SQLite interrupt it.
    ++*static_cast<int*>(n);
    return 0;
}
} // namespace

void TestCodici::nuovoCodiceNonLeggeLaTabella_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<QString>("proprietario");
    QTest::newRow("Individui") << "Individui" << "Voce";
    QTest::newRow("Binari") << "Binari" << "IdProprietario";
}

// The largest number comes from an index (for Binari, from NumeriBinari):
// the work done does not grow with the table.
void TestCodici::nuovoCodiceNonLeggeLaTabella()
{
    QFETCH(QString, tabella);
    QFETCH(QString, proprietario);
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    sqlite3* db = file.connessione().handle();
    QVERIFY(db);
    const QString lettera = tabella.left(1);
    // One recursive statement creates all 50,000 rows. Table and column names cannot be bound as
    // parameters, so they go into the text, while the letter is bound.
    file.esegui(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                               "INSERT INTO %1 (Codice, %2) SELECT ? || i, 'V1' FROM n")
                    .arg(tabella, proprietario),
                {lettera});
    QCOMPARE(file.conta(tabella), 50000L);
    int passi = 0;
    // The handler runs about once every 1,000 engine steps, so a limit of 20 calls allows roughly
    // 20,000 steps. It is installed after the insert, so that only NuovoCodice is measured.
    sqlite3_progress_handler(db, 1000, contaPassi, &passi);
    const QString codice = modLorvane::NuovoCodice(tabella);
    // Removed at once, because the handler holds a pointer to the local variable passi.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    QCOMPARE(codice, lettera + "50001");
    // A scan of 50,000 rows runs hundreds of thousands of engine steps.
    QVERIFY2(passi < 20, qPrintable(QString::number(passi)));
}

void TestCodici::binariSenzaNumeri_data()
{
    QTest::addColumn<QStringList>("codici");
    QTest::addColumn<QString>("atteso");
    QTest::newRow("vuota") << QStringList{} << "B1";
    QTest::newRow("numeri, non testo") << QStringList{"B9", "B10", "B2"} << "B11";
}

// A data file without NumeriBinari opens, and its next attachment code is
// read from the codes themselves.
void TestCodici::binariSenzaNumeri()
{
    QFETCH(QStringList, codici);
    QFETCH(QString, atteso);
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    // The triggers go before the table: one left on Binari that writes to NumeriBinari would make
    // the inserts below fail.
    for (const char* t : {"NumeriBinari_Inserimento", "NumeriBinari_Eliminazione", "NumeriBinari_Modifica"})
        file.esegui(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(t)));
    file.esegui("DROP TABLE NumeriBinari");
    for (const QString& c : codici)
        file.aggiungi("Binari", {{"Codice", c}});
    // The file is closed and opened again through ApriDatabase, so that opening it without the
    // table is tested too.
    file.connessione().Close();
    modLorvane::ApriDatabase(file.percorso());
    QCOMPARE(file.conta("Binari"), long(codici.size()));
    QCOMPARE(modLorvane::NuovoCodice("Binari"), atteso);
}

void TestCodici::collegaOperatore()
{
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    ado::Connection& c = file.connessione();

    // An empty operator code adds no link.
    modLorvane::CollegaOperatore(c, "", "V1");
    QCOMPARE(file.conta("OperatoriContesti"), 0L);

    modLorvane::CollegaOperatore(c, "O1", "V1");
    modLorvane::CollegaOperatore(c, "O1", "V1");
    modLorvane::CollegaOperatore(c, "o1", "v1"); // codes compare without regard to case
    QCOMPARE(file.conta("OperatoriContesti"), 1L);
    QVERIFY(file.esiste("OC O1 V1"));

    modLorvane::CollegaOperatore(c, "O1", "V2");
    modLorvane::CollegaOperatore(c, "O2", "V1");
    // The three links are O1 with V1, O1 with V2 and O2 with V1. An operator may have several
    // records, and a record several operators; only the same pair is not repeated.
    QCOMPARE(file.conta("OperatoriContesti"), 3L);
}

QTEST_MAIN(TestCodici)
#include "test_codici.moc"
