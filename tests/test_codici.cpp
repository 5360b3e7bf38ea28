// Record codes and operator links.
#include "core/codici.h"
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"
#include "support/fixture.h"

#include <sqlcipher/sqlite3.h>

#include <QtTest>

class TestCodici : public QObject {
    Q_OBJECT
private slots:
    void nuovoCodice_data();
    void nuovoCodice();
    void numeroLiberatoRiusato();
    void nuovoCodiceNonLeggeLaTabella();
    void collegaOperatore();
};

void TestCodici::nuovoCodice_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<QStringList>("codici");
    QTest::addColumn<QString>("atteso");

    QStringList b1b10;
    for (int i = 1; i <= 10; ++i)
        b1b10 << QStringLiteral("B%1").arg(i);
    QTest::newRow("numeri, non testo") << "Binari" << b1b10 << "B11";
    QTest::newRow("buchi") << "Archivi" << QStringList{"A1", "A2", "A7"} << "A8";
    QTest::newRow("ordine di inserimento") << "Individui" << QStringList{"I9", "I100", "I10"} << "I101";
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

void TestCodici::numeroLiberatoRiusato()
{
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    for (const char* c : {"A1", "A2", "A7"})
        file.aggiungi("Archivi", {{"Codice", QLatin1String(c)}});
    QCOMPARE(file.aggiungi("Archivi"), QStringLiteral("A8"));
    QCOMPARE(modLorvane::NuovoCodice("Archivi"), QStringLiteral("A9"));

    ScriptedUi ui;
    ui.expectMessage(forms::vbRetry);
    modLorvane::EliminaRecord("A8");
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QCOMPARE(modLorvane::NuovoCodice("Archivi"), QStringLiteral("A8"));
}

namespace {
int contaPassi(void* n)
{
    ++*static_cast<int*>(n);
    return 0;
}
} // namespace

// The largest number comes from the index: the work done does not grow
// with the table.
void TestCodici::nuovoCodiceNonLeggeLaTabella()
{
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    sqlite3* db = file.connessione().handle();
    QVERIFY(db);
    file.esegui("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                "INSERT INTO Individui (Codice, Voce) SELECT 'I' || i, 'V1' FROM n");
    int passi = 0;
    sqlite3_progress_handler(db, 1000, contaPassi, &passi);
    const QString codice = modLorvane::NuovoCodice("Individui");
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    QCOMPARE(codice, QStringLiteral("I50001"));
    // A scan of 50,000 rows runs hundreds of thousands of engine steps.
    QVERIFY2(passi < 20, qPrintable(QString::number(passi)));
}

void TestCodici::collegaOperatore()
{
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    ado::Connection& c = file.connessione();

    modLorvane::CollegaOperatore(c, "", "V1");
    QCOMPARE(file.conta("OperatoriContesti"), 0L);

    modLorvane::CollegaOperatore(c, "O1", "V1");
    modLorvane::CollegaOperatore(c, "O1", "V1");
    modLorvane::CollegaOperatore(c, "o1", "v1"); // codes compare without regard to case
    QCOMPARE(file.conta("OperatoriContesti"), 1L);
    QVERIFY(file.esiste("OC O1 V1"));

    modLorvane::CollegaOperatore(c, "O1", "V2");
    modLorvane::CollegaOperatore(c, "O2", "V1");
    QCOMPARE(file.conta("OperatoriContesti"), 3L);
}

QTEST_MAIN(TestCodici)
#include "test_codici.moc"
