// The browser's statements on a small data file: what each table lists at
// each scope, the person summary's columns, maxima, Nulls and omissions, and
// the summary against the plain statement with four outer joins of Eventi
// on randomized data.
#include "browser/query.h"
#include "core/modLorvane.h"
#include "platform/grid.h"
#include "support/fixture.h"

#include <QRandomGenerator>
#include <sqlcipher/sqlite3.h>
#include <QtTest>

using browser::CostruisciSQL;
using browser::Istruzione;

namespace {

// Stands in for a Null in the compared texts, so that a Null and an empty string don't read as the
// same value.
const QString Nullo = QStringLiteral("<null>");

QString testo(const QVariant& v)
{
    return ado::IsNull(v) ? Nullo : modLorvane::StringaNonNulla(v);
}

// Every row of a statement, each as its values joined by "|".
QStringList righe(const QString& sql, const QVariantList& parametri, QStringList* colonne = nullptr)
{
    ado::Recordset rs;
    rs.Open(sql, modLorvane::ConnessioneCorrente(), ado::adOpenStatic, ado::adLockReadOnly, parametri);
    // The names are taken before the loop and don't depend on the rows, so a statement that lists
    // nothing still reports its columns. The list is cleared first because the caller may hand in
    // one already used.
    if (colonne) {
        colonne->clear();
        for (int i = 0; i < rs.FieldCount(); ++i)
            *colonne << rs.Fields(i).Name();
    }
    QStringList out;
    while (!rs.EOF()) {
        QStringList r;
        for (int i = 0; i < rs.FieldCount(); ++i)
            r << testo(rs.Fields(i).Value());
        // Null values were turned into their marker by testo(), so a row has as many parts as the
        // statement has columns and two rows can be compared as plain strings.
        out << r.join(QLatin1Char('|'));
        rs.MoveNext();
    }
    return out;
}

// The codes a statement lists, sorted.
QStringList codici(const Istruzione& ist)
{
    ado::Recordset rs;
    rs.Open(ist.Testo, modLorvane::ConnessioneCorrente(), ado::adOpenStatic, ado::adLockReadOnly,
            ist.Parametri);
    QStringList out;
    while (!rs.EOF()) {
        // Only this column is read, and repeated codes are kept: a record listed twice gives two
        // equal strings, and a comparison with the expected list then fails.
        out << rs.Fields(QStringLiteral("Codice")).Value().toString();
        rs.MoveNext();
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Takes the list by value, so the caller's own stays in its order. The sort is by characters, not
// by number: "B10" comes before "B2".
QStringList ordinati(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// Two archives with registers, entries, persons, families, events and
// attachments on every kind of record; an entry whose register is missing;
// an address of an archive with an attachment of its own.
void popola(FileDiProva& f)
{
    auto riga = [&f](const char* tabella, const QVariantMap& campi) {
        f.aggiungi(QLatin1String(tabella), campi);
    };
    riga("Archivi", {{"Codice", "A1"}, {"Nome", "Archivio uno"}});
    riga("Archivi", {{"Codice", "A2"}, {"Nome", "Archivio due"}});
    // R1 and R2 hang from A1, R3 from A2. With the entries below this gives V1 and V2 in R1, V3 in
    // R2 and V4 in R3, so each wider scope adds at least one entry that the narrower one must not
    // show.
    riga("Registri", {{"Codice", "R1"}, {"Archivio", "A1"}, {"Tipo", 9}, {"Titolo", "Battesimi"}});
    riga("Registri", {{"Codice", "R2"}, {"Archivio", "A1"}, {"Tipo", 10}, {"Titolo", "Matrimoni"}});
    riga("Registri", {{"Codice", "R3"}, {"Archivio", "A2"}, {"Tipo", 11}, {"Titolo", "Morti"}});
    riga("Voci", {{"Codice", "V1"}, {"Registro", "R1"}});
    riga("Voci", {{"Codice", "V2"}, {"Registro", "R1"}});
    riga("Voci", {{"Codice", "V3"}, {"Registro", "R2"}});
    riga("Voci", {{"Codice", "V4"}, {"Registro", "R3"}});
    riga("Voci", {{"Codice", "V5"}, {"Registro", "R99"}}); // its register is gone
    riga("Individui", {{"Codice", "I1"}, {"Voce", "V1"}, {"Ruolo", 1}});
    riga("Individui", {{"Codice", "I2"}, {"Voce", "V1"}, {"Ruolo", 2}});
    riga("Individui", {{"Codice", "I3"}, {"Voce", "V2"}, {"Ruolo", 1}});
    riga("Individui", {{"Codice", "I4"}, {"Voce", "V3"}, {"Ruolo", 1}});
    riga("Individui", {{"Codice", "I5"}, {"Voce", "V4"}, {"Ruolo", 1}});
    riga("Individui", {{"Codice", "I6"}, {"Voce", "V5"}, {"Ruolo", 1}});
    riga("Famiglie", {{"Codice", "F1"}, {"Voce", "V1"}, {"Ruolo", 8}});
    riga("Famiglie", {{"Codice", "F2"}, {"Voce", "V2"}, {"Ruolo", 8}});
    // IdProprietario holds the code of a person or of a family: E2 reaches V1 through F1, the
    // others reach their entries through a person. E6 hangs from I6, whose entry V5 has no
    // register, so a join up to the archive can't reach it.
    riga("Eventi", {{"Codice", "E1"}, {"IdProprietario", "I1"}, {"Tipo", 20}});
    riga("Eventi", {{"Codice", "E2"}, {"IdProprietario", "F1"}, {"Tipo", 18}});
    riga("Eventi", {{"Codice", "E3"}, {"IdProprietario", "I3"}, {"Tipo", 21}});
    riga("Eventi", {{"Codice", "E4"}, {"IdProprietario", "I4"}, {"Tipo", 26}});
    riga("Eventi", {{"Codice", "E5"}, {"IdProprietario", "I5"}, {"Tipo", 27}});
    riga("Eventi", {{"Codice", "E6"}, {"IdProprietario", "I6"}, {"Tipo", 20}});
    riga("Luoghi", {{"Codice", "L1"}, {"IdProprietario", "A1"}, {"Indirizzo1", "Via Roma 1"}});
    // The order matters, since codes are given by position: B1 is on the archive, B2 on the
    // register, B3 on the entry, and so on to B11 on the address L1. A new owner goes at the end,
    // or the codes expected in ambiti_data() shift.
    const char* proprietari[] = {"A1", "R1", "V1", "I1", "F1", "E1", "E2", "I4", "V4", "I6", "L1"};
    int n = 0;
    for (const char* p : proprietari)
        riga("Binari", {{"Codice", QStringLiteral("B%1").arg(++n)}, {"IdProprietario", p},
                        {"Tipo", 12}, {"Nome", "Nota"}, {"Campolungo", QByteArray("testo")}});
}

// The summary as the plain statement writes it: four outer joins of Eventi,
// each column the maximum of its own copy's type, grouped by every column
// shown and restricted by group conditions. Texts compare ignoring case, as
// every comparison of the data file does.
QString riferimento(const QString& having)
{
    // Builds one event column. Rows of another type give Null, which Max ignores, so a person
    // without an event of this type gets Null. The collation sits inside Max and so decides which
    // text is greatest: "Zara" beats "roma", while by bytes the lower-case word would win.
    auto mx = [](const char* copia, int tipo, const char* col, const char* nome) {
        return QStringLiteral("Max(CASE WHEN %1.Tipo IS NOT NULL AND %2 = %1.Tipo THEN %1.%3 ELSE NULL END "
                              "COLLATE NOCASE) AS %4")
            .arg(QLatin1String(copia)).arg(tipo).arg(QLatin1String(col), QLatin1String(nome));
    };
    // Each copy of Eventi is joined on the owner alone, so the rows multiply: a person with 5
    // events gives 5 x 5 x 5 x 5 = 625 rows before grouping. Repeated rows don't change a maximum,
    // and a person without events still gives one row, with Null in all four copies.
    QString sql = QStringLiteral(
        "SELECT Individui.Codice, Individui.Nome AS [Individui.Nome], Individui.Soprannome, "
        "Individui.Cognome, Individui.Detto, Individui.Sesso, Traduzioni.L1, Individui.Precisazione, "
        "Individui.Voce, Individui.Legittimo, Individui.[Età], Individui.Vivente, Individui.Creazione, ");
    sql += QStringList{mx("[Eventi]", 20, "Luogo", "LuogoNascita"), mx("[Eventi]", 20, "Data", "DataNascita"),
                       mx("Eventi_1", 21, "Luogo", "LuogoBattesimo"), mx("Eventi_1", 21, "Data", "DataBattesimo"),
                       mx("Eventi_2", 26, "Luogo", "LuogoMorte"), mx("Eventi_2", 26, "Data", "DataMorte"),
                       mx("Eventi_3", 27, "Luogo", "LuogoSepoltura"), mx("Eventi_3", 27, "Data", "DataSepoltura")}
               .join(QStringLiteral(", "));
    // The outer joins keep persons without events; the inner joins drop a person whose role,
    // entry, register or archive has no row. Archivi.Codice and Voci.Registro are grouped by
    // without being shown, because the conditions passed in having name them.
    sql += QStringLiteral(
        ", Archivi.Nome AS [Archivi.Nome], Registri.Titolo, Voci.Codice AS CodiceVoce "
        "FROM ((((((((Individui LEFT JOIN Eventi ON Individui.Codice = Eventi.IdProprietario) "
        "LEFT JOIN Eventi AS Eventi_1 ON Individui.Codice = Eventi_1.IdProprietario) "
        "LEFT JOIN Eventi AS Eventi_2 ON Individui.Codice = Eventi_2.IdProprietario) "
        "LEFT JOIN Eventi AS Eventi_3 ON Individui.Codice = Eventi_3.IdProprietario) "
        "INNER JOIN Traduzioni ON Individui.Ruolo = Traduzioni.Codice) "
        "INNER JOIN Voci ON Individui.Voce = Voci.Codice) "
        "INNER JOIN Registri ON Voci.Registro = Registri.Codice) "
        "INNER JOIN Archivi ON Registri.Archivio = Archivi.Codice) "
        "GROUP BY Individui.Codice, Individui.Nome, Individui.Soprannome, Individui.Cognome, "
        "Individui.Detto, Individui.Sesso, Traduzioni.L1, Individui.Precisazione, Individui.Voce, "
        "Individui.Legittimo, Individui.[Età], Individui.Vivente, Individui.Creazione, Archivi.Nome, "
        "Registri.Titolo, Voci.Codice, Registri.Codice, Archivi.Codice, Voci.Registro");
    // An empty condition leaves the statement over every person with a complete chain, to be
    // matched with the summary over the whole table.
    if (!having.isEmpty())
        sql += QStringLiteral(" HAVING ") + having;
    return sql;
}

// The steps of a statement's plan, each as its detail text.
QStringList piano(const QString& sql, const QVariantList& parametri)
{
    // Goes to the engine's own handle rather than through a Recordset, since only the plan is
    // wanted and the statement itself isn't run.
    sqlite3* db = modLorvane::ConnessioneCorrente().handle();
    sqlite3_stmt* st = nullptr;
    const QByteArray u = (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8();
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK)
        return {QString::fromUtf8(sqlite3_errmsg(db))};
    for (int i = 0; i < parametri.size(); ++i) {
        const QByteArray p = parametri.at(i).toString().toUtf8();
        // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it keep a copy of
        // the text, which is needed because p is destroyed at the end of each pass, before the
        // statement is stepped.
        sqlite3_bind_text(st, i + 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    }
    QStringList out;
    // A row of EXPLAIN QUERY PLAN has four columns, and the readable text is the last, at index 3.
    // It is copied into a QString at once, as the engine's buffer doesn't outlive the next step or
    // the finalize.
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return out;
}

// Places and dates compared without regard to letter case: two places that
// differ only in case are the same maximum.
QStringList minuscole(QStringList l)
{
    for (QString& s : l)
        s = s.toLower();
    // Sorting comes after lowering the case, because lowering can change the order: "Zara" sorts
    // before "bari" as written, but after it once both are lower case.
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. Each
// run builds its own FileDiProva, so a test may add rows or drop indexes without touching the
// next. The helpers above read through the current connection, so the file must be set up before
// they are called.
class TestBrowserSql : public QObject {
    Q_OBJECT
private slots:
    void ambiti_data();
    void ambiti();
    void allegatiSenzaContenuto();
    void bitDettagli();
    void colonneDettagli();
    void valoriDettagli();
    void dettagliComeRiferimento_data();
    void dettagliComeRiferimento();
    void dettagliSenzaRaggruppare_data();
    void dettagliSenzaRaggruppare();
    void ordinamentoVoci_data();
    void ordinamentoVoci();
    void unioneComeRiferimento();
    void chiaveSenzaOrdinare_data();
    void chiaveSenzaOrdinare();
};

void TestBrowserSql::ambiti_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<int>("ordinamento");
    QTest::addColumn<QStringList>("attesi");
    QTest::addColumn<QString>("archivio");

    // Adds one case: table, scope number, expected codes separated by spaces, and archive code. In
    // the rows below 0 is the current parent, 4 the register, 6 the archive and 7 the whole table.
    // Adding 8 asks for the person summary of the same scope, so 12 is 8 + 4 and 15 is 8 + 7.
    auto riga = [](const char* nome, const char* t, int o, const QString& attesi, const char* a = "A1") {
        QTest::newRow(nome) << QString::fromLatin1(t) << o << attesi.split(QLatin1Char(' '))
                            << QString::fromLatin1(a);
    };
    riga("Archivi", "Archivi", 0, QStringLiteral("A1 A2"));
    // Scope 0 means the direct parent, which differs by table: the archive for registers, the
    // register for entries, the entry for persons and families. So this row lists R1 and R2 of A1,
    // and the same number for Voci lists V1 and V2 of R1.
    riga("Registri current", "Registri", 0, QStringLiteral("R1 R2"));
    riga("Registri all", "Registri", 7, QStringLiteral("R1 R2 R3"));
    riga("Voci current", "Voci", 0, QStringLiteral("V1 V2"));
    riga("Voci archive", "Voci", 6, QStringLiteral("V1 V2 V3"));
    // The archive is stored as "A1" and asked for as "a1": the codes must match whatever their
    // case, so the result is that of the row above.
    riga("Voci archive, code in other case", "Voci", 6, QStringLiteral("V1 V2 V3"), "a1");
    // The whole table is listed without following the chain, so V5 shows although its register R99
    // doesn't exist.
    riga("Voci all", "Voci", 7, QStringLiteral("V1 V2 V3 V4 V5"));
    riga("Individui current", "Individui", 0, QStringLiteral("I1 I2"));
    riga("Individui register", "Individui", 4, QStringLiteral("I1 I2 I3"));
    riga("Individui archive", "Individui", 6, QStringLiteral("I1 I2 I3 I4"));
    riga("Individui all", "Individui", 7, QStringLiteral("I1 I2 I3 I4 I5 I6"));
    riga("Famiglie current", "Famiglie", 0, QStringLiteral("F1"));
    riga("Famiglie register", "Famiglie", 4, QStringLiteral("F1 F2"));
    riga("Famiglie archive", "Famiglie", 6, QStringLiteral("F1 F2"));
    riga("Eventi current", "Eventi", 0, QStringLiteral("E1 E2"));
    // Register scope: the events of that register only, not of R2 of the same archive.
    riga("Eventi register", "Eventi", 4, QStringLiteral("E1 E2 E3"));
    // E4 comes in through I4, V3 and R2, the other register of A1. E5 stays out because its chain
    // ends in A2.
    riga("Eventi archive", "Eventi", 6, QStringLiteral("E1 E2 E3 E4"));
    riga("Eventi all", "Eventi", 7, QStringLiteral("E1 E2 E3 E4 E5 E6"));
    // Scope 0 never lists the register's or the archive's attachments; 4 the
    // register's; 6 both; the address's only at 7.
    riga("Binari current", "Binari", 0, QStringLiteral("B3 B4 B5 B6 B7"));
    riga("Binari register", "Binari", 4, QStringLiteral("B2 B3 B4 B5 B6 B7"));
    // B8 is on I4, which is in R2, so it first appears here. B9 is on an entry of A2 and B10 on a
    // person whose chain is broken, so neither belongs to A1.
    riga("Binari archive", "Binari", 6, QStringLiteral("B1 B2 B3 B4 B5 B6 B7 B8"));
    riga("Binari all", "Binari", 7, QStringLiteral("B1 B10 B11 B2 B3 B4 B5 B6 B7 B8 B9"));
    riga("summary current", "Individui", 8, QStringLiteral("I1 I2"));
    riga("summary register", "Individui", 12, QStringLiteral("I1 I2 I3"));
    riga("summary archive", "Individui", 14, QStringLiteral("I1 I2 I3 I4"));
    // The plain list of the whole table holds I6, but the summary shows the register and the
    // archive of each person and so needs the full chain, which for I6 stops at V5.
    riga("summary all, broken chain left out", "Individui", 15, QStringLiteral("I1 I2 I3 I4 I5"));
}

void TestBrowserSql::ambiti()
{
    QFETCH(QString, tabella);
    QFETCH(int, ordinamento);
    QFETCH(QStringList, attesi);
    QFETCH(QString, archivio);

    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);

    // A variable is needed, not a constant, because CostruisciSQL writes the scope back into it;
    // bitDettagli() checks what it leaves there.
    unsigned char o = static_cast<unsigned char>(ordinamento);
    // All three codes are passed at every scope, also where the scope has no use for some. The
    // statement has to pick the ones it needs, which the count of parameters below confirms.
    const Istruzione ist = CostruisciSQL(tabella, o, archivio, QStringLiteral("R1"), QStringLiteral("V1"),
                                         modLorvane::Lingua);
    QCOMPARE(codici(ist), ordinati(attesi));
    // The codes travel as parameters, never in the text; no order is given.
    QVERIFY(!ist.Testo.contains(QLatin1Char('\'')));
    // Parameters are bound by position, so one too few or too many would leave a placeholder empty
    // or shift the codes that follow it.
    QCOMPARE(ist.Testo.count(QLatin1Char('?')), ist.Parametri.size());
    QVERIFY(!ist.Testo.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive));
}

void TestBrowserSql::allegatiSenzaContenuto()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);
    // At these three scopes the attachments come with four named columns. Campolungo, which
    // popola() fills on every attachment, must not be among them, so that listing a scope doesn't
    // read the contents.
    for (unsigned char s : {0, 4, 6}) {
        unsigned char o = s;
        const Istruzione ist = CostruisciSQL(QStringLiteral("Binari"), o, QStringLiteral("A1"),
                                             QStringLiteral("R1"), QStringLiteral("V1"), modLorvane::Lingua);
        QStringList colonne;
        righe(ist.Testo, ist.Parametri, &colonne);
        // Both lists are lowered and sorted, so the check is on which columns are there, not on
        // their order or on the case in which the statement writes them.
        QCOMPARE(minuscole(colonne), minuscole({"Codice", "Tipo", "IdProprietario", "Nome"}));
    }
}

void TestBrowserSql::bitDettagli()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);
    // The summary bit goes; a table other than Individui drops it to no effect.
    unsigned char o = 15;
    const Istruzione dettagli = CostruisciSQL(QStringLiteral("Individui"), o, {}, {}, {}, modLorvane::Lingua);
    // 15 is 8 + 7: the call builds the summary and clears the 8 in the caller's variable, leaving
    // 7. Using the same variable for a second call would therefore ask for the plain list, so each
    // call in these tests gets a fresh one.
    QCOMPARE(int(o), 7);
    QVERIFY(dettagli.Testo.contains(QLatin1String("LuogoNascita")));
    unsigned char p = 7;
    const Istruzione semplice = CostruisciSQL(QStringLiteral("Individui"), p, {}, {}, {}, modLorvane::Lingua);
    QCOMPARE(semplice.Testo, QStringLiteral("SELECT * from Individui"));

    // 12 is 8 + 4. Families have no summary, so the 8 is dropped and the statement has to be the
    // same, in text and parameters, as the one for 4.
    unsigned char q = 12, r = 4;
    const Istruzione famiglie8 = CostruisciSQL(QStringLiteral("Famiglie"), q, QStringLiteral("A1"),
                                               QStringLiteral("R1"), {}, modLorvane::Lingua);
    const Istruzione famiglie = CostruisciSQL(QStringLiteral("Famiglie"), r, QStringLiteral("A1"),
                                              QStringLiteral("R1"), {}, modLorvane::Lingua);
    QCOMPARE(int(q), 4);
    QCOMPARE(famiglie8.Testo, famiglie.Testo);
    QCOMPARE(famiglie8.Parametri, famiglie.Parametri);
}

void TestBrowserSql::colonneDettagli()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);
    unsigned char o = 15;
    const Istruzione ist = CostruisciSQL(QStringLiteral("Individui"), o, {}, {}, {}, modLorvane::Lingua);
    QStringList colonne;
    righe(ist.Testo, ist.Parametri, &colonne);
    // Here both order and spelling count, as the lists are compared as they stand. The two Nome
    // columns carry their table's name because persons and archives each have one, and a reader
    // looking up a bare "Nome" couldn't tell them apart.
    const QStringList attese = {
        "Codice", "Individui.Nome", "Soprannome", "Cognome", "Detto", "Sesso", "L1", "Precisazione",
        "Voce", "Legittimo", QString::fromUtf8("Età"), "Vivente", "Creazione",
        "LuogoNascita", "DataNascita", "LuogoBattesimo", "DataBattesimo", "LuogoMorte", "DataMorte",
        "LuogoSepoltura", "DataSepoltura", "Archivi.Nome", "Titolo", "CodiceVoce"};
    QCOMPARE(colonne, attese);
}

void TestBrowserSql::valoriDettagli()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);
    // Adds an event straight to an owner. An empty QVariant is passed for a value that must be
    // Null, as in the type or the date of some events below.
    auto evento = [&f](const char* proprietario, QVariant tipo, QVariant luogo, QVariant data) {
        f.aggiungi(QStringLiteral("Eventi"), {{"IdProprietario", proprietario}, {"Tipo", tipo},
                                              {"Luogo", luogo}, {"Data", data}});
    };
    // I3: two baptisms whose greatest place and greatest date are of different events.
    evento("I3", 21, "Bari", "1850-05-01 00:00:00");
    evento("I3", 21, "Asti", "1851-01-01 00:00:00");
    // Places compare ignoring case; a Null type and other types count for nothing.
    evento("I3", 26, "roma", QVariant());
    evento("I3", 26, "Zagarolo", "1900-02-02 00:00:00");
    // "Zurigo" sorts after "Zagarolo" and 1999 is later than any other date, so if this event or
    // the next were counted under a wrong type, it would win the maximum and show up in the
    // checks.
    evento("I3", QVariant(), "Zurigo", "1999-01-01 00:00:00");
    evento("I3", 22, "Zurigo", "1999-01-01 00:00:00");
    // A person whose role has no row in the code table is left out.
    f.aggiungi(QStringLiteral("Individui"), {{"Codice", "I7"}, {"Voce", "V2"}, {"Ruolo", 99}});

    unsigned char o = 14;
    const Istruzione ist = CostruisciSQL(QStringLiteral("Individui"), o, QStringLiteral("A1"), {}, {},
                                         modLorvane::Lingua);
    ado::Recordset rs;
    rs.Open(ist.Testo, f.connessione(), ado::adOpenStatic, ado::adLockReadOnly, ist.Parametri);
    // QMap keeps its keys sorted, so the codes can be compared with a sorted list whatever order
    // the statement returned them in.
    QMap<QString, QMap<QString, QString>> perCodice;
    while (!rs.EOF()) {
        QMap<QString, QString> r;
        for (int i = 0; i < rs.FieldCount(); ++i)
            r[rs.Fields(i).Name()] = testo(rs.Fields(i).Value());
        perCodice[r.value(QStringLiteral("Codice"))] = r;
        rs.MoveNext();
    }
    // I5 belongs to A2, I6 has a broken chain and I7 has a role without a translation, so only
    // four persons are left of the seven.
    QCOMPARE(perCodice.keys(), QStringList({"I1", "I2", "I3", "I4"}));
    const auto& i3 = perCodice.value(QStringLiteral("I3"));
    // For the place "Bari" is greater than "Asti", for the date 1851 is later than 1850: the row
    // takes the place of one baptism and the date of the other. E3, also a baptism of I3, has
    // neither and changes nothing.
    QCOMPARE(i3.value("LuogoBattesimo"), QStringLiteral("Bari"));
    QCOMPARE(i3.value("DataBattesimo").left(10), QStringLiteral("1851-01-01"));
    // By bytes "roma" would be the greater, since lower-case letters come after upper-case ones.
    // Ignoring case, z comes after r and "Zagarolo" wins.
    QCOMPARE(i3.value("LuogoMorte"), QStringLiteral("Zagarolo"));
    QCOMPARE(i3.value("DataMorte").left(10), QStringLiteral("1900-02-02"));
    QCOMPARE(i3.value("LuogoNascita"), Nullo);
    // popola() writes nothing to Traduzioni, so the names of the roles have to come with the test
    // file itself: 1 gives this one and 2 the one checked for I2 below.
    QCOMPARE(i3.value("L1"), QStringLiteral("Titolare"));
    QCOMPARE(i3.value("Titolo"), QStringLiteral("Battesimi"));
    QCOMPARE(i3.value("Archivi.Nome"), QStringLiteral("Archivio uno"));
    QCOMPARE(i3.value("CodiceVoce"), QStringLiteral("V2"));
    // A person without events is listed with Null places and dates.
    const auto& i2 = perCodice.value(QStringLiteral("I2"));
    for (const char* c : {"LuogoNascita", "DataNascita", "LuogoBattesimo", "DataBattesimo", "LuogoMorte",
                          "DataMorte", "LuogoSepoltura", "DataSepoltura"})
        QCOMPARE(i2.value(QLatin1String(c)), Nullo);
    QCOMPARE(i2.value("L1"), QStringLiteral("Testimone"));
}

void TestBrowserSql::dettagliComeRiferimento_data()
{
    QTest::addColumn<quint32>("seme");
    // The seeds are fixed, so a failing row builds the same data again on the next run. Any change
    // to the order or number of random draws below changes the data of every seed.
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

void TestBrowserSql::dettagliComeRiferimento()
{
    QFETCH(quint32, seme);
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    QRandomGenerator g(seme);
    // Picks one element with equal chance, so a value written twice in a list comes up twice as
    // often.
    auto scegli = [&g](const QVariantList& l) { return l.at(int(g.bounded(int(l.size())))); };

    for (int a = 1; a <= 3; ++a)
        f.aggiungi(QStringLiteral("Archivi"), {{"Codice", QStringLiteral("A%1").arg(a)},
                                               {"Nome", QStringLiteral("Archivio %1").arg(a)}});
    // Register r goes to archive 1 + r % 3: R3 to A1, R1 and R4 to A2, R2 and R5 to A3. The
    // register case below pairs A1 with R3 and depends on this.
    for (int r = 1; r <= 6; ++r) // R6 belongs to no archive
        f.aggiungi(QStringLiteral("Registri"), {{"Codice", QStringLiteral("R%1").arg(r)},
                                                {"Archivio", QStringLiteral("A%1").arg(r == 6 ? 9 : 1 + r % 3)},
                                                {"Titolo", QStringLiteral("Registro %1").arg(r)}, {"Tipo", 9}});
    // Entry v goes to register 1 + v % 6: V4 to R5, and so to A3, while V5 and V11 go to R6 and
    // lead to no archive. V2, V8 and V14 are the entries of R3.
    for (int v = 1; v <= 15; ++v) // V15 belongs to no register
        f.aggiungi(QStringLiteral("Voci"), {{"Codice", QStringLiteral("V%1").arg(v)},
                                            {"Registro", QStringLiteral("R%1").arg(v == 15 ? 99 : 1 + v % 6)}});
    // 99 and Null match no row of the code table, so persons drawn with them must be missing from
    // both results.
    const QVariantList ruoli = {1, 2, 3, 5, 99, QVariant()};
    // The four types of the summary are written twice, so 8 draws in 11 give an event that counts.
    // The rest are other types and Null, which must leave the columns alone.
    const QVariantList tipi = {20, 21, 26, 27, 20, 21, 26, 27, 22, 18, QVariant()};
    // "Roma" and "roma" are equal when case is ignored, so either may be returned as the maximum.
    // That is why the rows are compared through minuscole().
    const QVariantList luoghi = {"Asti", "bari", "Como", "lecce", "Roma", "roma", "Zara", "aosta", QVariant()};
    const QVariantList date = {"1801-03-04 00:00:00", "1850-12-31 00:00:00", "1799-01-01 00:00:00",
                               "1850-12-30 12:00:00", QVariant()};
    const QVariantList nomi = {"Maria", "Giovanni", QVariant(), "Anna"};
    for (int i = 1; i <= 80; ++i) {
        const QString codice = QStringLiteral("I%1").arg(i);
        f.aggiungi(QStringLiteral("Individui"),
                   {{"Codice", codice}, {"Voce", QStringLiteral("V%1").arg(1 + g.bounded(15))},
                    {"Ruolo", scegli(ruoli)}, {"Nome", scegli(nomi)}, {"Sesso", scegli({"M", "F", QVariant()})}});
        // The upper bound is excluded: a person has 0 to 5 events. Those with none test that the
        // summary still lists them.
        const int eventi = int(g.bounded(6));
        for (int e = 0; e < eventi; ++e)
            f.aggiungi(QStringLiteral("Eventi"), {{"IdProprietario", codice}, {"Tipo", scegli(tipi)},
                                                  {"Luogo", scegli(luoghi)}, {"Data", scegli(date)}});
    }

    struct Caso {
        unsigned char ordinamento;
        const char* having;
        QVariantList parametri;
    };
    // The same scope is given twice, as the number for CostruisciSQL and as a group condition for
    // riferimento(), so the two fields of a case must be changed together.
    const QList<Caso> casi = {
        {15, "", {}},
        {14, "Archivi.Codice = ?", {"A2"}},
        {12, "Archivi.Codice = ? AND Voci.Registro = ?", {"A1", "R3"}},
        {8, "Individui.Voce = ?", {"V4"}},
    };
    for (const Caso& c : casi) {
        unsigned char o = c.ordinamento;
        const QVariantList p = c.parametri;
        // The parameters are read back as codes. At scope 8 the only one is the entry, and archive
        // and register are passed empty, so the summary of an entry has to work from the entry's
        // code alone. value() gives an empty QVariant past the end, so the first case passes three
        // empty codes.
        const QString a = c.ordinamento == 8 ? QString() : p.value(0).toString();
        const QString r = p.value(1).toString();
        const QString v = c.ordinamento == 8 ? p.value(0).toString() : QString();
        const Istruzione ist = CostruisciSQL(QStringLiteral("Individui"), o, a, r, v, modLorvane::Lingua);
        const QStringList nostre = righe(ist.Testo, ist.Parametri);
        const QStringList attese = righe(riferimento(QLatin1String(c.having)), c.parametri);
        // Two empty results would be equal and prove nothing, so the reference must list at least
        // one row.
        QVERIFY2(!attese.isEmpty(), c.having);
        QCOMPARE(minuscole(nostre), minuscole(attese));
    }
}

void TestBrowserSql::dettagliSenzaRaggruppare_data()
{
    QTest::addColumn<int>("ordinamento");
    QTest::newRow("all") << 15;
    QTest::newRow("archive") << 14;
    QTest::newRow("register") << 12;
    QTest::newRow("entry") << 8;
}

// The summary yields its rows as it reads them: no grouping or sorting of
// the whole scope first, and each event column by a look-up on the owner
// and type of the events.
void TestBrowserSql::dettagliSenzaRaggruppare()
{
    QFETCH(int, ordinamento);
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);
    unsigned char o = static_cast<unsigned char>(ordinamento);
    const Istruzione ist = CostruisciSQL(QStringLiteral("Individui"), o, QStringLiteral("A1"),
                                         QStringLiteral("R1"), QStringLiteral("V1"), modLorvane::Lingua);
    const QStringList passi = piano(ist.Testo, ist.Parametri);
    const QString testo = passi.join(QLatin1Char('\n'));
    // This is how SQLite names the temporary structure it builds to group, sort or remove
    // duplicates. Finding it means that rows are held back until the whole scope has been read.
    QVERIFY2(!testo.contains(QLatin1String("TEMP B-TREE")), qPrintable(testo));
    // Eight look-ups: a place and a date for each of the four event types. The index has to serve
    // both owner and type; with the owner alone the text would not match.
    QCOMPARE(passi.filter(QLatin1String("USING INDEX Eventi_IdProprietario_Tipo (IdProprietario=? AND Tipo=?)")).size(),
             8);
    QVERIFY2(passi.filter(QLatin1String("SCAN TABLE Eventi")).isEmpty(), qPrintable(testo));
}

void TestBrowserSql::ordinamentoVoci_data()
{
    QTest::addColumn<QString>("colonna");
    QTest::addColumn<int>("ordinamento");
    // Seven columns at two scopes, less Registro within a register, make 13 rows.
    for (const char* c : {"Codice", "Registro", "CodiceVoce", "Volume", "PaginaIniziale", "Data", "Modifica"})
        for (int o : {0, 7})
            // Within a register every row has the same Registro: the engine
            // sorts those rows, and only those.
            if (o == 7 || qstrcmp(c, "Registro") != 0)
                QTest::addRow("%s, scope %d", c, o) << QString::fromLatin1(c) << o;
}

// A sort of "Voci" by any of its columns, over the whole table or within a
// register, reads the rows in order from an index; a file made before those
// indexes sorts the same rows.
void TestBrowserSql::ordinamentoVoci()
{
    QFETCH(QString, colonna);
    QFETCH(int, ordinamento);
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);
    QRandomGenerator g(7);
    // Fifty entries in two registers, one of them written "r2" in another case than the stored R2.
    // At scope 0 only those of R1 count, with V1 and V2. The bounds keep the dates well formed:
    // years 1810 to 1898 and months 01 to 08.
    for (int v = 10; v < 60; ++v)
        f.aggiungi(QStringLiteral("Voci"),
                   {{"Codice", QStringLiteral("V%1").arg(v)}, {"Registro", g.bounded(2) ? "R1" : "r2"},
                    {"CodiceVoce", QString::number(g.bounded(9))}, {"Volume", g.bounded(2) ? "ii" : "I"},
                    {"PaginaIniziale", int(g.bounded(300))},
                    {"Data", QStringLiteral("18%1-01-01 00:00:00").arg(g.bounded(10, 99))},
                    {"Modifica", QStringLiteral("2024-0%1-01 00:00:00").arg(g.bounded(1, 9))}});
    unsigned char o = static_cast<unsigned char>(ordinamento);
    const Istruzione ist = CostruisciSQL(QStringLiteral("Voci"), o, QStringLiteral("A1"), QStringLiteral("R1"),
                                         {}, modLorvane::Lingua);
    // The statement carries no order of its own, so one can be added at the end, as a sort by a
    // column of the grid would need.
    const QString sql = ist.Testo + QStringLiteral(" ORDER BY [") + colonna + QStringLiteral("]");
    const QString passi = piano(sql, ist.Parametri).join(QLatin1Char('\n'));
    QVERIFY2(!passi.contains(QLatin1String("TEMP B-TREE")), qPrintable(passi));

    // The order of the values sorted by is the same without the indexes.
    auto valori = [&] {
        // Runs the same statement each time it is called, first with the indexes and then without.
        // It returns only the sorted column, because rows with the same value, such as the many
        // that share a Volume, may come in a different order.
        ado::Recordset rs;
        rs.Open(sql, f.connessione(), ado::adOpenStatic, ado::adLockReadOnly, ist.Parametri);
        QStringList out;
        for (; !rs.EOF(); rs.MoveNext())
            out << testo(rs.Fields(colonna).Value());
        return out;
    };
    const QStringList conIndici = valori();
    QVERIFY(conIndici.size() > 20);
    ado::Recordset indici;
    // Indexes without an SQL text are those SQLite makes for keys and unique columns, and it
    // doesn't allow them to be dropped. The two named ones are left in place as well.
    indici.Open(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Voci' "
                               "AND sql IS NOT NULL AND name NOT IN ('Voci_Registro', 'Voci_Numero')"),
                f.connessione());
    QStringList nomi;
    for (; !indici.EOF(); indici.MoveNext())
        nomi << indici.Fields(0).Value().toString();
    // The names are collected and the Recordset closed before the first drop, since SQLite can
    // refuse to drop an index while a statement on the same connection is still reading.
    indici.Close();
    // An index added to or removed from Voci changes this count, which then has to be updated
    // along with the columns tried in ordinamentoVoci_data().
    QCOMPARE(nomi.size(), 11);
    for (const QString& n : nomi)
        f.esegui(QStringLiteral("DROP INDEX [%1]").arg(n));
    QCOMPARE(valori(), conIndici);
}

// The events and attachments of a scope as the plain statement writes them:
// a union of joins that removes duplicates.
QString unione(const QString& tabella, unsigned char s)
{
    const QString catena = QStringLiteral("(Archivi INNER JOIN Registri ON Archivi.Codice = Registri.Archivio) "
                                          "INNER JOIN Voci ON Registri.Codice = Voci.Registro");
    // The condition takes 3, 2 or 1 codes for scopes 0, 4 and 6, in the order archive, register,
    // entry. The caller cuts its list of parameters to match.
    const QString cond = s == 0   ? QStringLiteral("Archivi.Codice = ? AND Registri.Codice = ? AND Voci.Codice = ?")
                         : s == 4 ? QStringLiteral("Archivi.Codice = ? AND Registri.Codice = ?")
                                  : QStringLiteral("Archivi.Codice = ?");
    const QString persone = QStringLiteral("((%1) INNER JOIN Individui ON Voci.Codice = Individui.Voce)").arg(catena);
    const QString famiglie = QStringLiteral("((%1) INNER JOIN Famiglie ON Voci.Codice = Famiglie.Voce)").arg(catena);
    // Events have two ways in, through persons and through families. The condition is put into
    // both halves, so its placeholders appear twice.
    if (tabella == QLatin1String("Eventi"))
        return QStringLiteral("SELECT Eventi.* FROM %1 INNER JOIN Eventi ON Individui.Codice = Eventi.IdProprietario "
                              "WHERE %3 UNION SELECT Eventi.* FROM %2 INNER JOIN Eventi ON Famiglie.Codice = "
                              "Eventi.IdProprietario WHERE %3")
            .arg(persone, famiglie, cond);
    // Each origin is one kind of owner. Five apply at every scope; the register's own attachments
    // make six at scope 4, and the archive's make seven at scope 6.
    QStringList origini;
    if (s == 6)
        origini << QStringLiteral("Archivi INNER JOIN Binari ON Archivi.Codice = Binari.IdProprietario");
    if (s == 4 || s == 6)
        origini << QStringLiteral("(Archivi INNER JOIN Registri ON Archivi.Codice = Registri.Archivio) "
                                  "INNER JOIN Binari ON Registri.Codice = Binari.IdProprietario");
    origini << QStringLiteral("(%1) INNER JOIN Binari ON Voci.Codice = Binari.IdProprietario").arg(catena)
            << QStringLiteral("%1 INNER JOIN Binari ON Individui.Codice = Binari.IdProprietario").arg(persone)
            << QStringLiteral("%1 INNER JOIN Binari ON Famiglie.Codice = Binari.IdProprietario").arg(famiglie)
            << QStringLiteral("(%1 INNER JOIN Eventi ON Individui.Codice = Eventi.IdProprietario) "
                              "INNER JOIN Binari ON Eventi.Codice = Binari.IdProprietario").arg(persone)
            << QStringLiteral("(%1 INNER JOIN Eventi ON Famiglie.Codice = Eventi.IdProprietario) "
                              "INNER JOIN Binari ON Eventi.Codice = Binari.IdProprietario").arg(famiglie);
    QStringList parti;
    for (const QString& o : origini)
        parti << QStringLiteral("SELECT Binari.Codice, Binari.tipo, Binari.idProprietario, Binari.nome FROM %1 WHERE %2")
                     .arg(o, cond);
    // UNION, unlike UNION ALL, drops equal rows, so an attachment reached along two paths stays
    // one row.
    return parti.join(QStringLiteral(" UNION "));
}

// "Eventi" and "Binari" of a scope give the rows of the union without
// duplicates, each once, also where a code names records of two tables
// (a person coded as a family, an event that two parts reach), and they
// come as they are read: nothing is built or sorted first.
void TestBrowserSql::unioneComeRiferimento()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);
    // A person whose code is that of family F1: F1's event and attachments
    // are reached through both.
    f.aggiungi(QStringLiteral("Individui"), {{"Codice", "f1"}, {"Voce", "V2"}, {"Ruolo", 1}});
    // Gives F2 an event, and below an attachment on that event, so that the longest path, from
    // entry to family to event to attachment, has a second case.
    f.aggiungi(QStringLiteral("Eventi"), {{"Codice", "E7"}, {"IdProprietario", "F2"}, {"Tipo", 18}});
    f.aggiungi(QStringLiteral("Binari"), {{"Codice", "B20"}, {"IdProprietario", "F1"}, {"Tipo", 13}, {"Nome", "x"}});
    f.aggiungi(QStringLiteral("Binari"), {{"Codice", "B21"}, {"IdProprietario", "E7"}, {"Tipo", 13}});
    for (const char* tabella : {"Eventi", "Binari"})
        for (unsigned char s : {0, 4, 6}) {
            unsigned char o = s;
            const Istruzione ist = CostruisciSQL(QLatin1String(tabella), o, QStringLiteral("A1"), QStringLiteral("R1"),
                                                 QStringLiteral("V1"), modLorvane::Lingua);
            QVariantList p = {QStringLiteral("A1"), QStringLiteral("R1"), QStringLiteral("V1")};
            p = p.mid(0, s == 0 ? 3 : s == 4 ? 2 : 1);
            QVariantList tutti;
            // Each part of the union repeats the condition, so the codes are repeated as many
            // times. For Binari at scope 0 there are 15 placeholders and 3 codes, so 5 copies; for
            // Eventi at scope 4 there are 4 and 2, so 2 copies.
            for (int i = 0; i < unione(QLatin1String(tabella), s).count(QLatin1Char('?')) / p.size(); ++i)
                tutti += p;
            const QStringList attese = ordinati(righe(unione(QLatin1String(tabella), s), tutti));
            QVERIFY(attese.size() >= 2);
            // Whole rows are compared with repeats kept, so a record returned twice fails here.
            // That is the risk at scopes 4 and 6, where "f1" in V2 and F1 in V1 both lead to E2,
            // B5, B7 and B20.
            QCOMPARE(ordinati(righe(ist.Testo, ist.Parametri)), attese);
            const QString passi = piano(ist.Testo, ist.Parametri).join(QLatin1Char('\n'));
            QVERIFY2(!passi.contains(QLatin1String("TEMP")), qPrintable(passi));
        }
}

void TestBrowserSql::chiaveSenzaOrdinare_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<int>("ordinamento");
    // Five tables at four scopes, two whole tables and four summaries make 26 rows.
    for (const char* t : {"Archivi", "Registri", "Voci", "Individui", "Famiglie"})
        for (int o : {0, 4, 6, 7})
            QTest::addRow("%s, scope %d", t, o) << QString::fromLatin1(t) << o;
    // The events and attachments of a chain come from a union: only the
    // whole table has a key.
    for (const char* t : {"Eventi", "Binari"})
        QTest::addRow("%s, scope 7", t) << QString::fromLatin1(t) << 7;
    for (int o : {8, 12, 14, 15})
        QTest::addRow("summary, scope %d", o) << QStringLiteral("Individui") << o;
}

// Where a statement's rows resume by key, the order made total is the one
// the engine reads them in: it sorts nothing, and gives the same rows.
void TestBrowserSql::chiaveSenzaOrdinare()
{
    QFETCH(QString, tabella);
    QFETCH(int, ordinamento);
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    popola(f);
    unsigned char o = static_cast<unsigned char>(ordinamento);
    const Istruzione ist = CostruisciSQL(tabella, o, QStringLiteral("A1"), QStringLiteral("R1"), QStringLiteral("V1"),
                                         modLorvane::Lingua);
    // An empty key would mean that the rows can't be resumed, and the checks that follow would
    // have nothing to test.
    QVERIFY(!ist.Chiave.isEmpty());
    grid::RowModel m;
    m.Open(ist.Testo, f.connessione(), ist.Parametri, ist.Chiave);
    QVERIFY(m.ResumesByKey());
    // The plan is taken from the statement the model actually steps through, not from ist.Testo,
    // because the order is added by the model.
    const QString passi = piano(m.SteppedSource(), ist.Parametri).join(QLatin1Char('\n'));
    QVERIFY2(!passi.contains(QLatin1String("TEMP B-TREE")), qPrintable(m.SteppedSource() + "\n" + passi));
    QStringList lette;
    for (int r = 0; r < m.rowCount(); ++r)
        lette << m.Value(r, QStringLiteral("Codice")).toString();
    // A row skipped or read twice while resuming would change this list. Order isn't compared, as
    // both sides are sorted.
    QCOMPARE(ordinati(lette), codici(ist));
}

// The tests need an event loop object but no windows, so they run without a display. The moc file
// is included at the end because the class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestBrowserSql)
#include "test_browser_sql.moc"
