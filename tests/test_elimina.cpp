// Deleting a record with everything that depends on it.
#include "core/codici.h"
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"
#include "support/fixture.h"
#include "support/AnnullaAvanzamento.h"

#include <sqlcipher/sqlite3.h>

#include <QLabel>
#include <QtTest>

namespace {

// Two archives, four registers' worth of entries, persons in families with
// events, attachments, operators with their links, addresses and contact
// data. Every code is given, so the cases can name them.
void popola(FileDiProva& f)
{
    auto riga = [&f](const char* tabella, const char* codice, QVariantMap campi = {}) {
        campi.insert(QStringLiteral("Codice"), QLatin1String(codice));
        f.aggiungi(QLatin1String(tabella), campi);
    };
    riga("Archivi", "A1", {{"Nome", "Archivio parrocchiale"}});
    riga("Archivi", "A2", {{"Nome", "Archivio di Stato"}});
    riga("Registri", "R1", {{"Archivio", "A1"}, {"Tipo", 9}});
    riga("Registri", "R2", {{"Archivio", "A1"}, {"Tipo", 10}});
    riga("Registri", "R3", {{"Archivio", "A2"}, {"Tipo", 9}});
    riga("Voci", "V1", {{"Registro", "R1"}});
    riga("Voci", "V2", {{"Registro", "R1"}});
    riga("Voci", "V3", {{"Registro", "R3"}});
    riga("Voci", "V4", {{"Registro", "R2"}});

    // V1: father, mother and child; the spouses' family and the parents' family.
    riga("Individui", "I1", {{"Voce", "V1"}, {"Ruolo", 36}});
    riga("Individui", "I2", {{"Voce", "V1"}, {"Ruolo", 37}});
    riga("Individui", "I3", {{"Voce", "V1"}, {"Ruolo", 1}});
    riga("Famiglie", "F1", {{"Voce", "V1"}, {"Ruolo", 8}});
    riga("Famiglie", "F2", {{"Voce", "V1"}, {"Ruolo", 35}});
    f.aggiungiConiuge("F1", "I1");
    f.aggiungiConiuge("F1", "I2");
    f.aggiungiConiuge("F2", "I1");
    f.aggiungiConiuge("F2", "I2");
    f.aggiungiFiglio("F2", "I3");
    riga("Eventi", "E1", {{"IdProprietario", "I1"}, {"Tipo", 20}});
    riga("Eventi", "E2", {{"IdProprietario", "I3"}, {"Tipo", 21}});
    riga("Eventi", "E3", {{"IdProprietario", "F1"}, {"Tipo", 18}});
    riga("Binari", "B1", {{"IdProprietario", "V1"}, {"Tipo", 12}});
    riga("Binari", "B2", {{"IdProprietario", "I1"}, {"Tipo", 12}});
    riga("Binari", "B3", {{"IdProprietario", "E1"}, {"Tipo", 13}});
    riga("Binari", "B4", {{"IdProprietario", "F1"}, {"Tipo", 12}});

    // V2: the only spouse of a childless family.
    riga("Individui", "I4", {{"Voce", "V2"}, {"Ruolo", 6}});
    riga("Famiglie", "F3", {{"Voce", "V2"}, {"Ruolo", 8}});
    f.aggiungiConiuge("F3", "I4");
    riga("Eventi", "E4", {{"IdProprietario", "F3"}, {"Tipo", 18}});
    riga("Eventi", "E5", {{"IdProprietario", "I4"}, {"Tipo", 26}});
    riga("Binari", "B5", {{"IdProprietario", "F3"}, {"Tipo", 12}});

    // V3: a parent and a child of one family.
    riga("Individui", "I5", {{"Voce", "V3"}, {"Ruolo", 36}});
    riga("Individui", "I6", {{"Voce", "V3"}, {"Ruolo", 1}});
    riga("Famiglie", "F4", {{"Voce", "V3"}, {"Ruolo", 35}});
    f.aggiungiConiuge("F4", "I5");
    f.aggiungiFiglio("F4", "I6");
    riga("Eventi", "E6", {{"IdProprietario", "I6"}, {"Tipo", 21}});

    // V4: a family that has no member yet.
    riga("Famiglie", "F5", {{"Voce", "V4"}, {"Ruolo", 8}});

    // A transcriber who saved records, one who saved nothing, contact persons
    // of an entry and of an archive, addresses and contact data.
    riga("Operatori", "O1", {{"Nome", "Mario"}, {"Tipo", 42}});
    riga("Operatori", "O2", {{"Nome", "Parroco"}, {"Tipo", 41}});
    riga("Operatori", "O3", {{"Nome", "Anna"}, {"Tipo", 42}});
    riga("Operatori", "O4", {{"Nome", "Archivista"}, {"Tipo", 41}});
    for (const char* c : {"V1", "I1", "E1", "F1", "V3", "I5", "O2"})
        f.collega("O1", QLatin1String(c));
    f.collega("O2", "V1");
    f.collega("O4", "A2");
    riga("Luoghi", "L1", {{"IdProprietario", "O2"}});
    riga("Luoghi", "L2", {{"IdProprietario", "A1"}});
    riga("Comunicazioni", "C1", {{"IdProprietario", "A1"}});
    riga("Comunicazioni", "C2", {{"IdProprietario", "O2"}});
    f.collega("O1", "L1");
    f.collega("O1", "C1");
    riga("Binari", "B6", {{"IdProprietario", "C1"}, {"Tipo", 12}});
    riga("Binari", "B7", {{"IdProprietario", "O2"}, {"Tipo", 14}});
}

const QStringList sottoV1 = {
    "V1", "I1", "I2", "I3", "F1", "F2", "E1", "E2", "E3", "B1", "B2", "B3", "B4",
    "FC F1 I1", "FC F1 I2", "FC F2 I1", "FC F2 I2", "FG F2 I3",
    "OC O1 V1", "OC O1 I1", "OC O1 E1", "OC O1 F1",
    // the entry's contact person with its links, address, contact data and file
    "O2", "OC O2 V1", "OC O1 O2", "L1", "OC O1 L1", "C2", "B7"};
const QStringList sottoV2 = {"V2", "I4", "F3", "E4", "E5", "B5", "FC F3 I4"};
const QStringList sottoV3 = {"V3", "I5", "I6", "F4", "E6", "FC F4 I5", "FG F4 I6",
                             "OC O1 V3", "OC O1 I5"};
const QStringList sottoA1 = {"A1", "R1", "R2", "V4", "F5", "L2", "C1", "OC O1 C1", "B6"};
// Never removed by deleting something else.
const QStringList sempre = {"A2", "R3", "O1", "O3", "O4", "OC O4 A2"};

// A file made from a template without FamiglieVuote and its triggers.
void senzaFamiglieVuote(FileDiProva& f)
{
    QStringList trigger;
    ado::Recordset rs;
    rs.Open("SELECT name FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%FamiglieVuote%'",
            f.connessione());
    for (; !rs.EOF(); rs.MoveNext())
        trigger << rs.Fields(0).Value().toString();
    rs.Close();
    for (const QString& t : trigger)
        f.esegui(QStringLiteral("DROP TRIGGER [%1]").arg(t));
    f.esegui("DROP TABLE FamiglieVuote");
}

int contaPassi(void* n)
{
    ++*static_cast<int*>(n);
    return 0;
}

// Thousands of engine steps taken by deleting the entry V2 of the fixture
// with `famiglie` more families, each with a spouse, in the entry V3; and
// whether the family without members (F5) went too.
int passiEliminazione(bool elenco, int famiglie, bool* vuotaEliminata)
{
    FileDiProva file;
    if (!file.valido())
        return -1;
    if (!elenco)
        senzaFamiglieVuote(file);
    popola(file);
    for (const char* t : {"Individui (Codice, Voce, Ruolo) SELECT 'I' || (100 + i), 'V3', 6",
                          "Famiglie (Codice, Voce, Ruolo) SELECT 'F' || (100 + i), 'V3', 8",
                          "FamiglieConiugi (CodiceFamiglia, CodiceIndividuo) SELECT 'F' || (100 + i), 'I' || (100 + i)"})
        file.esegui(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO %1 FROM n WHERE i <= ?").arg(QLatin1String(t)),
                    {famiglie, famiglie});
    sqlite3* db = file.connessione().handle();
    int passi = 0;
    ScriptedUi ui;
    ui.expectMessage(forms::vbRetry);
    sqlite3_progress_handler(db, 1000, contaPassi, &passi);
    modLorvane::EliminaRecord("V2");
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    *vuotaEliminata = ui.failures().isEmpty() && !file.esiste("V2") && !file.esiste("F5")
                      && file.conta("Famiglie") == 3 + famiglie;
    return passi;
}

} // namespace

class TestElimina : public QObject {
    Q_OBJECT
    void eliminaECerca(bool elenco);
private slots:
    void elimina_data();
    void elimina();
    void senzaElencoDelleFamiglieVuote_data();
    void senzaElencoDelleFamiglieVuote();
    void famiglieVuoteSenzaLeggereLeFamiglie();
    void avvisoEAnnulla();
    void trascrittoreRifiutato_data();
    void trascrittoreRifiutato();
    void erroreLasciaIlFileComePrima();
    void annullaLasciaIlFileComePrima();
    void duranteUnaLettura();
};

void TestElimina::elimina_data()
{
    QTest::addColumn<QString>("codice");
    QTest::addColumn<QStringList>("eliminate");
    QTest::addColumn<QStringList>("rimaste");

    QTest::newRow("voce") << "V1" << (sottoV1 + QStringList{"F5"})
                          << (sottoV2 + sottoV3 + sempre + QStringList{"A1", "R1", "V4", "C1", "L2", "B6"});
    QTest::newRow("voce, codice in minuscolo") << "v1" << (sottoV1 + QStringList{"F5"})
                                               << (sottoV2 + sottoV3 + sempre);
    QTest::newRow("registro con le sue voci")
        << "R1" << (sottoV1 + sottoV2 + QStringList{"R1", "F5"})
        << (sottoV3 + sempre + QStringList{"A1", "R2", "V4", "C1", "L2"});
    QTest::newRow("archivio con registri e voci")
        << "A1" << (sottoV1 + sottoV2 + sottoA1) << (sottoV3 + sempre);
    QTest::newRow("unico coniuge di una famiglia senza figli")
        << "I4" << QStringList{"I4", "FC F3 I4", "F3", "E4", "E5", "B5", "F5"}
        << (sottoV1 + sottoV3 + sempre + QStringList{"V2"});
    QTest::newRow("la famiglia che ha un figlio resta")
        << "I5" << QStringList{"I5", "FC F4 I5", "OC O1 I5", "F5"}
        << (sottoV1 + sottoV2 + sempre + QStringList{"V3", "I6", "F4", "FG F4 I6", "E6"});
    QTest::newRow("famiglia")
        << "F1" << QStringList{"F1", "FC F1 I1", "FC F1 I2", "E3", "B4", "OC O1 F1", "F5"}
        << QStringList{"I1", "I2", "F2", "FC F2 I1", "FG F2 I3", "E1", "V1", "O1"};
    QTest::newRow("evento: solo allegati e collegamenti")
        << "E1" << QStringList{"E1", "B3", "OC O1 E1"}
        << QStringList{"I1", "B2", "E2", "F5", "V1", "O1", "O2"};
    QTest::newRow("allegato") << "B2" << QStringList{"B2"} << QStringList{"I1", "B1", "B3", "F5"};
    QTest::newRow("recapito") << "C1" << QStringList{"C1", "OC O1 C1", "B6"}
                              << QStringList{"A1", "L2", "F5", "O1"};
    QTest::newRow("indirizzo") << "L1" << QStringList{"L1", "OC O1 L1"}
                               << QStringList{"O2", "C2", "B7", "F5"};
    QTest::newRow("persona di contatto")
        << "O2" << QStringList{"O2", "OC O2 V1", "OC O1 O2", "L1", "OC O1 L1", "C2", "B7"}
        << QStringList{"V1", "O1", "O3", "O4", "F5", "C1"};
    QTest::newRow("lettera sconosciuta") << "X1" << QStringList{} << QStringList{"V1", "F5"};
}

void TestElimina::elimina()
{
    eliminaECerca(true);
}

void TestElimina::senzaElencoDelleFamiglieVuote_data()
{
    elimina_data();
}

// A file without FamiglieVuote: every case comes out the same.
void TestElimina::senzaElencoDelleFamiglieVuote()
{
    eliminaECerca(false);
}

// The empty families come from FamiglieVuote: the work of a deletion does
// not grow with the families of the file.
void TestElimina::famiglieVuoteSenzaLeggereLeFamiglie()
{
    bool eliminata = false;
    const int poche = passiEliminazione(true, 0, &eliminata);
    QVERIFY(eliminata);
    const int molte = passiEliminazione(true, 50000, &eliminata);
    QVERIFY(eliminata);
    QVERIFY2(molte - poche < 20, qPrintable(QStringLiteral("%1 / %2").arg(poche).arg(molte)));
    // Sweeping the whole table, as a file without the list does, costs
    // hundreds of thousands of steps on this fixture.
    const int senzaElenco = passiEliminazione(false, 50000, &eliminata);
    QVERIFY(eliminata);
    QVERIFY2(senzaElenco - poche > 200, qPrintable(QStringLiteral("%1 / %2").arg(poche).arg(senzaElenco)));
}

void TestElimina::eliminaECerca(bool elenco)
{
    QFETCH(QString, codice);
    QFETCH(QStringList, eliminate);
    QFETCH(QStringList, rimaste);
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    if (!elenco)
        senzaFamiglieVuote(file);
    popola(file);
    const long prima = file.righeTotali();
    for (const QString& r : eliminate + rimaste)
        QVERIFY2(file.esiste(r), qPrintable(r + " missing from the fixture"));

    ScriptedUi ui;
    ui.expectMessage(forms::vbRetry, "Attenzione!");
    modLorvane::EliminaRecord(codice);
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));

    for (const QString& r : eliminate)
        QVERIFY2(!file.esiste(r), qPrintable(r + " still there"));
    for (const QString& r : rimaste)
        QVERIFY2(file.esiste(r), qPrintable(r + " deleted"));
    // Nothing else went.
    QCOMPARE(file.righeTotali(), prima - eliminate.size());
}

void TestElimina::avvisoEAnnulla()
{
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    popola(file);
    const long prima = file.righeTotali();
    // The last line is the data file last opened, whichever file the
    // deletion runs on.
    modLorvane::PercorsoArchivio = "/home/utente/Documenti/altro archivio.arq";

    ScriptedUi ui;
    ui.expectMessage(forms::vbCancel);
    modLorvane::EliminaRecord("A1");
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QCOMPARE(ui.shown().size(), 1);
    QCOMPARE(ui.shown().at(0).text,
             QStringLiteral("Attenzione! Eliminando questa voce saranno, anche, \r\n"
                            "eliminate TUTTE le voci ad essa collegate. Procedere?\r\n"
                            "Si consiglia di annullare l'operazione e di effettuare, prima,\r\n"
                            "un back-up dell'archivio\r\n"
                            "/home/utente/Documenti/altro archivio.arq"));
    QCOMPARE(ui.shown().at(0).style, forms::vbRetryCancel + forms::vbCritical + forms::vbDefaultButton2);
    QCOMPARE(ui.shown().at(0).title, QStringLiteral("Lorvane"));
    QCOMPARE(file.righeTotali(), prima);
}

void TestElimina::trascrittoreRifiutato_data()
{
    QTest::addColumn<QString>("codice");
    QTest::newRow("con collegamenti") << "O1";
    QTest::newRow("senza collegamenti, minuscolo") << "o3";
}

// Refused before the warning: nothing is asked, nothing deleted.
void TestElimina::trascrittoreRifiutato()
{
    QFETCH(QString, codice);
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    popola(file);
    const long prima = file.righeTotali();

    ScriptedUi ui;
    ui.expectMessage(forms::vbOK);
    modLorvane::EliminaRecord(codice);
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QCOMPARE(ui.messages(), QStringList{modLorvane::MessaggioTrascrittore()});
    QCOMPARE(ui.shown().at(0).style, int(forms::vbOKOnly));
    QCOMPARE(file.righeTotali(), prima);
}

// An engine error in the last step of the deletion of an entry: everything
// removed before it comes back, and the next deletion works.
void TestElimina::erroreLasciaIlFileComePrima()
{
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    popola(file);
    const long prima = file.righeTotali();
    file.esegui("CREATE TRIGGER blocca BEFORE DELETE ON Binari "
                "BEGIN SELECT RAISE(ABORT, 'allegato bloccato'); END");

    ScriptedUi ui;
    ui.expectMessage(forms::vbRetry);
    QVERIFY_THROWS_EXCEPTION(platform::Error, modLorvane::EliminaRecord("V1"));
    QCOMPARE(file.righeTotali(), prima);
    for (const QString& r : sottoV1 + QStringList{"F5"})
        QVERIFY2(file.esiste(r), qPrintable(r + " deleted"));
    QCOMPARE(file.connessione().TransactionDepth(), 0);

    file.esegui("DROP TRIGGER blocca");
    ui.expectMessage(forms::vbRetry);
    modLorvane::EliminaRecord("V1");
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QCOMPARE(file.righeTotali(), prima - sottoV1.size() - 1);
}

// A long deletion shows its progress; "Annulla" stops it and the data file
// is, byte for byte, what it was.
void TestElimina::annullaLasciaIlFileComePrima()
{
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    popola(file);
    file.esegui("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                "INSERT INTO Individui (Codice, Voce, Ruolo) SELECT 'I' || (100 + i), 'V1', 6 FROM n");
    auto contenuto = [&file] {
        QFile f(file.percorso());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray prima = contenuto();
    const long righe = file.righeTotali();

    {
        AnnullaAvanzamento annulla([](QDialog& d) {
            QVERIFY(d.isVisible());
            QVERIFY(d.findChild<QLabel*>() && d.findChild<QLabel*>()->text() == "Eliminazione in corso...");
        });
        ScriptedUi ui;
        ui.expectMessage(forms::vbRetry);
        modLorvane::EliminaRecord("A1");
        QVERIFY(annulla.vista());
        QVERIFY(annulla.modale());
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QCOMPARE(ui.messages().size(), 1); // the warning only
    }
    QVERIFY(!forms::ProgressRunning());
    QCOMPARE(file.connessione().TransactionDepth(), 0);
    QCOMPARE(file.righeTotali(), righe);
    QVERIFY(contenuto() == prima);

    // Without "Annulla" the same deletion goes through.
    ScriptedUi ui;
    ui.expectMessage(forms::vbRetry);
    modLorvane::EliminaRecord("A1");
    QVERIFY(!file.esiste("A1"));
    QVERIFY(!file.esiste("I120"));
}

// A browser's grid keeps its recordset open, partly read, while it deletes.
void TestElimina::duranteUnaLettura()
{
    FileDiProva file;
    QVERIFY2(file.valido(), qPrintable(file.errore()));
    popola(file);
    ado::Recordset griglia;
    griglia.Open("SELECT * FROM Individui", file.connessione());
    QVERIFY(!griglia.EOF());

    ScriptedUi ui;
    ui.expectMessage(forms::vbRetry);
    modLorvane::EliminaRecord("V2");
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QVERIFY(!file.esiste("I4"));
    while (!griglia.EOF())
        griglia.MoveNext();
    griglia.Close();
    QCOMPARE(file.connessione().TransactionDepth(), 0);
}

QTEST_MAIN(TestElimina)
#include "test_elimina.moc"
