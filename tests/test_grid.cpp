// The grid's rows: read in blocks as they come into view, within a bounded
// number held, read again when they come back, and safe when the data file
// is closed under them.
#include "core/modLorvane.h"
#include "platform/grid.h"
#include "platform/progress.h"
#include "support/Trascina.h"
#include "support/fixture.h"

#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <sqlcipher/sqlite3.h>

using grid::RowModel;

namespace {

constexpr int Righe = 3000;

void archivi(FileDiProva& f, int n)
{
    f.esegui(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                 "INSERT INTO Archivi (Codice, Nome) SELECT 'A' || i, 'Archivio ' || i FROM n"),
             {n});
}

// The archives, of which the model has read six blocks (some of them
// dropped again).
void leggiInParte(FileDiProva& f, RowModel& m)
{
    archivi(f, Righe);
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione());
    for (int i = 0; i < 6; ++i)
        m.fetchMore();
}

constexpr int Grande = 3000000;

// Attachments in rowid order B1 to B6: bytes, a text stored as bytes and a
// text, of several MB each; a short text as bytes; a Null; a number.
void allegati(FileDiProva& f)
{
    QByteArray binario(Grande, '\x07');
    binario[0] = '\0';
    const QByteArray testo = QString::fromUtf8("Perché è così ").repeated(Grande / 16).toUtf8();
    const QString nota = QString(Grande / 2, QChar(0xE8));
    const QList<QPair<const char*, QVariant>> righe = {
        {"delta", binario}, {"alfa", testo}, {"echo", nota}, {"charlie", QByteArray("breve")},
        {"bravo", QVariant()}, {"foxtrot", 42}};
    int n = 0;
    for (const auto& [nome, contenuto] : righe)
        f.aggiungi(QStringLiteral("Binari"), {{"Codice", QStringLiteral("B%1").arg(++n)}, {"IdProprietario", "V1"},
                                              {"Tipo", 14}, {"Nome", nome}, {"Campolungo", contenuto}});
}

// Pages of the data file the connection has touched since the last call.
int pagine(ado::Connection& c)
{
    int hit = 0, miss = 0, alto = 0;
    sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_HIT, &hit, &alto, 1);
    sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_MISS, &miss, &alto, 1);
    return hit + miss;
}

QStringList celle(RowModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c = 0; c < m.columnCount(); ++c) {
            const QVariant v = m.index(r, c).data();
            out << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        }
    return out;
}

// The codes of every row of the model, read again where dropped.
QStringList codici(RowModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.Value(r, 0).toString();
    return out;
}

QStringList attesi(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("A%1").arg(i);
    return out;
}

} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void primoBlocco();
    void vuoto();
    void memoriaLimitata();
    void colonne();
    void connessioneChiusa();
    void letturaInterrotta();
    void valoriLunghi();
    void contenuti_data();
    void contenuti();
    void contenutiNonLetti();
    void griglia();
    void altroProgrammaSalva();
    void ripresaPerChiave_data();
    void ripresaPerChiave();
    void altroProgrammaModifica();
    void lettureCrescenti();
    void finoInFondo_data();
    void finoInFondo();
    void finoInFondoAnnullato_data();
    void finoInFondoAnnullato();
};

void TestGrid::primoBlocco()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, Righe);
    RowModel m;
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione());
    // Opening reads the first block only.
    QCOMPARE(m.RowsStepped(), long(RowModel::BlockSize));
    QCOMPARE(m.rowCount(), RowModel::BlockSize);
    QVERIFY(!m.IsEmpty());
    QVERIFY(m.canFetchMore());
    QCOMPARE(m.Value(0, QStringLiteral("Codice")).toString(), QStringLiteral("A1"));
    m.fetchMore();
    QCOMPARE(m.rowCount(), 2 * RowModel::BlockSize);
    QCOMPARE(m.RowsStepped(), long(2 * RowModel::BlockSize));

    // A re-read starts again from the first row and sees new rows.
    f.esegui(QStringLiteral("DELETE FROM Archivi WHERE Codice = 'A1'"));
    m.Requery();
    QCOMPARE(m.rowCount(), RowModel::BlockSize);
    QCOMPARE(m.Value(0, QStringLiteral("Codice")).toString(), QStringLiteral("A2"));
}

void TestGrid::vuoto()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    RowModel m;
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione());
    QVERIFY(m.IsEmpty());
    QVERIFY(m.AtEnd());
    QVERIFY(!m.canFetchMore());
    QCOMPARE(m.columnCount(), 5);
    archivi(f, 1);
    m.Requery();
    QVERIFY(!m.IsEmpty());
    QVERIFY(m.AtEnd());
    QCOMPARE(m.rowCount(), 1);
    // A refused statement leaves the rows as they were.
    QVERIFY_THROWS_EXCEPTION(platform::Error,
                             m.Open(QStringLiteral("SELECT * from Archivi ORDER BY [Nessuna]"), f.connessione()));
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.Source(), QStringLiteral("SELECT * from Archivi"));
}

void TestGrid::memoriaLimitata()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, Righe);
    RowModel m(nullptr, 4 * RowModel::BlockSize);
    m.Open(QStringLiteral("SELECT * from Archivi WHERE Codice <> ?"), f.connessione(), {QStringLiteral("A5")});
    int letture = 0;
    while (m.canFetchMore()) {
        m.fetchMore();
        QVERIFY(m.CachedRows() <= m.MaxCachedRows());
        ++letture;
    }
    QCOMPARE(m.rowCount(), Righe - 1);
    QVERIFY(m.AtEnd());
    QVERIFY(letture > 8);
    // Rows dropped long ago come back with their own values, in any order.
    for (int r : {0, 4, 2998, 1500, 3, 700, 2000, 1, 2500}) {
        const int n = r < 4 ? r + 1 : r + 2; // A5 is left out
        QCOMPARE(m.Value(r, 1).toString(), QStringLiteral("Archivio %1").arg(n));
        QCOMPARE(m.index(r, 0).data().toString(), QStringLiteral("A%1").arg(n));
        QVERIFY(m.CachedRows() <= m.MaxCachedRows());
    }
}

void TestGrid::colonne()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, 3);
    RowModel m;
    m.Open(QStringLiteral("SELECT Codice, Nome || '!' AS Detto, Max(Modifica) AS Ultima, Nome FROM Archivi "
                          "GROUP BY Codice"),
           f.connessione());
    QCOMPARE(m.FieldCount(), 4);
    QCOMPARE(m.FieldName(1), QStringLiteral("Detto"));
    QCOMPARE(m.FieldIndex(QStringLiteral("nome")), 3);
    QVERIFY(m.IsTableColumn(0));
    QVERIFY(!m.IsTableColumn(1));
    QVERIFY(!m.IsTableColumn(2));
    QVERIFY(m.IsTableColumn(3));
    QCOMPARE(m.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable));
}

void TestGrid::connessioneChiusa()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    RowModel m(nullptr, 4 * RowModel::BlockSize);
    leggiInParte(f, m);
    f.connessione().Close();
    // Nothing touches the closed file: rows no longer held read as empty,
    // the rows stop growing, and a re-read is an error to show.
    QVERIFY(!m.index(0, 0).data().isValid());
    m.fetchMore();
    QVERIFY(!m.canFetchMore());
    QVERIFY_THROWS_EXCEPTION(platform::Error, m.Requery());
    modLorvane::ApriDatabase(f.percorso());
    m.Open(QStringLiteral("SELECT * from Archivi"), modLorvane::ConnessioneCorrente());
    QCOMPARE(m.Value(0, 0).toString(), QStringLiteral("A1"));

    // A connection object that goes away takes nothing down with it.
    auto c = std::make_unique<ado::Connection>();
    c->Open(modLorvane::StringaConnessione(f.percorso()));
    m.Open(QStringLiteral("SELECT * from Archivi"), *c);
    for (int i = 0; i < 6; ++i)
        m.fetchMore();
    c.reset();
    QVERIFY(!m.ActiveConnection());
    QVERIFY(!m.index(0, 0).data().isValid());
    QVERIFY_THROWS_EXCEPTION(platform::Error, m.Requery());
}

void TestGrid::letturaInterrotta()
{
    // A rolled-back change of the schema on the same connection interrupts
    // every statement still reading; the rows go on from where they were.
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, Righe);
    RowModel m;
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione());
    m.fetchMore();
    f.connessione().BeginTrans();
    f.esegui(QStringLiteral("CREATE TABLE Provvisoria (a)"));
    f.connessione().RollbackTrans();
    while (m.canFetchMore())
        m.fetchMore();
    QCoreApplication::processEvents();
    QCOMPARE(m.rowCount(), Righe);
    for (int r : {511, 512, 513, Righe - 1})
        QCOMPARE(m.Value(r, 0).toString(), QStringLiteral("A%1").arg(r + 1));

    // The same while a dropped block is being read again.
    RowModel piccolo(nullptr, 4 * RowModel::BlockSize);
    piccolo.Open(QStringLiteral("SELECT * from Archivi"), f.connessione());
    while (piccolo.canFetchMore())
        piccolo.fetchMore();
    QCOMPARE(piccolo.Value(0, 0).toString(), QStringLiteral("A1"));
    f.connessione().BeginTrans();
    f.esegui(QStringLiteral("CREATE TABLE Provvisoria (a)"));
    f.connessione().RollbackTrans();
    QCOMPARE(piccolo.Value(RowModel::BlockSize, 0).toString(),
             QStringLiteral("A%1").arg(RowModel::BlockSize + 1));
    QCOMPARE(piccolo.index(1, 0).data().toString(), QStringLiteral("A2"));
}

void TestGrid::valoriLunghi()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    const QByteArray nota = QString::fromUtf8("Perché è così ").repeated(80000).toUtf8();
    QByteArray file(200000, '\0');
    file[10] = 'x';
    f.aggiungi(QStringLiteral("Binari"), {{"Codice", "B1"}, {"Tipo", 12}, {"Campolungo", nota}});
    f.aggiungi(QStringLiteral("Binari"), {{"Codice", "B2"}, {"Tipo", 14}, {"Campolungo", file}});
    f.aggiungi(QStringLiteral("Archivi"), {{"Codice", "A1"}, {"Modifica", "2024-03-05 00:00:00"}});
    f.aggiungi(QStringLiteral("Archivi"), {{"Codice", "A2"}, {"Modifica", "2024-03-05 14:07:09"}});
    RowModel m;
    m.Open(QStringLiteral("SELECT * from Binari"), f.connessione());
    const QString testo = m.Value(0, QStringLiteral("Campolungo")).toString();
    QVERIFY(testo.startsWith(QString::fromUtf8("Perché è così")));
    QVERIFY(testo.size() <= 501);
    QCOMPARE(m.Value(1, QStringLiteral("Campolungo")).toString(), QStringLiteral("(200000 byte)"));
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione());
    QCOMPARE(m.index(0, 4).data().toString(), QStringLiteral("05/03/2024"));
    QCOMPARE(m.index(1, 4).data().toString(), QStringLiteral("05/03/2024 14:07:09"));
}

void TestGrid::contenuti_data()
{
    // Each statement against one that gives the same rows with every
    // content read (a WHERE keeps it as written).
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("riferimento");
    QTest::addColumn<bool>("senzaContenuti");
    QTest::addColumn<QString>("ordine");
    QTest::newRow("table") << "SELECT * from Binari" << "SELECT * from Binari WHERE 1" << true
                           << "B1 B2 B3 B4 B5 B6";
    QTest::newRow("by Nome") << "select * from [Binari] order by [Nome];"
                             << "SELECT * from Binari WHERE 1 ORDER BY Nome" << true << "B2 B5 B4 B1 B3 B6";
    QTest::newRow("by the content") << "SELECT * FROM \"Binari\" ORDER BY [Campolungo]"
                                    << "SELECT * from Binari WHERE 1 ORDER BY Campolungo" << true
                                    << "B5 B6 B3 B1 B2 B4";
    QTest::newRow("with a condition") << "SELECT * from Binari WHERE Tipo = 14 ORDER BY [Nome]"
                                      << "SELECT * from Binari WHERE 1 ORDER BY Nome" << false
                                      << "B2 B5 B4 B1 B3 B6";
    QTest::newRow("listed columns") << "SELECT Codice, Campolungo FROM Binari"
                                    << "SELECT Codice, Campolungo FROM Binari WHERE 1" << false
                                    << "B1 B2 B3 B4 B5 B6";
}

void TestGrid::contenuti()
{
    QFETCH(QString, sql);
    QFETCH(QString, riferimento);
    QFETCH(bool, senzaContenuti);
    QFETCH(QString, ordine);
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    allegati(f);
    RowModel m, r;
    m.Open(sql, f.connessione());
    r.Open(riferimento, f.connessione());
    QCOMPARE(m.SteppedSource() != m.Source(), senzaContenuti);
    QCOMPARE(m.Source(), sql);
    QStringList codici;
    for (int i = 0; i < m.rowCount(); ++i)
        codici << m.Value(i, QStringLiteral("Codice")).toString();
    QCOMPARE(codici.join(QLatin1Char(' ')), ordine);
    // The same columns, names and cells as with the contents read.
    QCOMPARE(m.FieldCount(), r.FieldCount());
    for (int c = 0; c < m.FieldCount(); ++c) {
        QCOMPARE(m.FieldName(c), r.FieldName(c));
        QCOMPARE(m.IsTableColumn(c), r.IsTableColumn(c));
    }
    QCOMPARE(celle(m), celle(r));
    m.Requery();
    QCOMPARE(celle(m), celle(r));

    const int c = m.FieldIndex(QStringLiteral("Campolungo"));
    QMap<QString, QVariant> anteprime;
    for (int i = 0; i < m.rowCount(); ++i)
        anteprime.insert(m.Value(i, 0).toString(), m.Value(i, c));
    QCOMPARE(anteprime.value("B1").toString(), QStringLiteral("(%1 byte)").arg(Grande));
    QVERIFY(anteprime.value("B2").toString().startsWith(QString::fromUtf8("Perché è così Perché")));
    QVERIFY(anteprime.value("B2").toString().endsWith(QChar(0x2026)));
    QCOMPARE(anteprime.value("B3").toString(), QString(500, QChar(0xE8)) + QChar(0x2026));
    QCOMPARE(anteprime.value("B4").toString(), QStringLiteral("breve"));
    QVERIFY(!anteprime.value("B5").isValid());
    QCOMPARE(anteprime.value("B6").toInt(), 42);
}

void TestGrid::contenutiNonLetti()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    allegati(f);
    ado::Connection& c = f.connessione();
    const int totale = f.valore(QStringLiteral("PRAGMA page_count")).toInt();
    QVERIFY(totale > 3 * Grande / 4096);

    // Read as written, every content goes through the engine.
    RowModel tutto;
    pagine(c);
    tutto.Open(QStringLiteral("SELECT * from Binari WHERE 1"), c);
    QVERIFY(pagine(c) > totale * 3 / 4);
    QVERIFY(tutto.BytesRead() > 3 * Grande);

    // The window's statement reads a few pages, and each preview no more
    // bytes than it shows, whatever the attachments' sizes.
    RowModel m;
    m.Open(QStringLiteral("SELECT * from Binari"), c);
    const int lette = pagine(c);
    QVERIFY2(lette < 50, qPrintable(QString::number(lette)));
    QVERIFY(m.BytesRead() < 100);
    grid::DataGrid g;
    g.resize(800, 400);
    g.Bind(&m);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const QStringList visibili = celle(m);
    QVERIFY(m.BytesRead() < 6 * 2004 + 100);
    QVERIFY(pagine(c) < 100);
    QCOMPARE(celle(tutto), visibili);

    // A row gone since the rows were read shows nothing; a closed file
    // reads nothing.
    m.Requery();
    f.esegui(QStringLiteral("DELETE FROM Binari WHERE Codice = 'B2'"));
    QVERIFY(!m.Value(1, 4).isValid());
    QCOMPARE(m.Value(1, 0).toString(), QStringLiteral("B2"));
    c.Close();
    QVERIFY(!m.index(0, 4).data().isValid());
}

void TestGrid::griglia()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, Righe);
    RowModel m;
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione());
    grid::DataGrid g;
    g.resize(600, 400);
    QSignalSpy riga(&g, &grid::DataGrid::RowColChange);
    QSignalSpy testata(&g, &grid::DataGrid::HeadClick);
    g.Bind(&m);
    QCOMPARE(g.Row(), 0);
    QCOMPARE(g.Columns(), 5);
    g.setRow(7);
    QCOMPARE(g.Row(), 7);
    QVERIFY(riga.count() >= 2);
    emit g.horizontalHeader()->sectionClicked(1);
    QCOMPARE(testata.count(), 1);
    QCOMPARE(testata.at(0).at(0).toInt(), 1);
    // Showing the grid reads no more than the rows on screen need.
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QCOMPARE(m.rowCount(), RowModel::BlockSize);
    g.scrollToBottom();
    QCoreApplication::processEvents();
    QVERIFY(m.rowCount() > RowModel::BlockSize);
    QVERIFY(m.rowCount() < Righe);
    // Only the cells shown become values: those on screen and those of the
    // first rows that set the columns' widths.
    QVERIFY2(m.CellsConverted() <= (40 + 2 * (g.viewport()->height() / g.rowHeight(0) + 2)) * 5,
             qPrintable(QString::number(m.CellsConverted())));
    QVERIFY(m.CellsConverted() > 0);
    // Every row read to the end: still only what is on screen is converted.
    const long prima = m.CellsConverted();
    while (m.canFetchMore())
        m.fetchMore();
    QCOMPARE(m.CellsConverted(), prima);
    QVERIFY(g.editTriggers() == QAbstractItemView::NoEditTriggers);
}

// A grid that has read part of a table holds no lock once the program is
// idle: another copy of the program saves at once, and the grid reads on
// where it stopped, every row in its place.
void TestGrid::altroProgrammaSalva()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    RowModel m(nullptr, 4 * RowModel::BlockSize);
    leggiInParte(f, m);
    QCOMPARE(m.Value(0, 0).toString(), QStringLiteral("A1")); // read again, from a second statement
    QTest::qWait(ado::IdleReleaseMs * 2); // idle
    ado::Connection altro;
    altro.Open(modLorvane::StringaConnessione(f.percorso()));
    QElapsedTimer t;
    t.start();
    QCOMPARE(altro.Execute(QStringLiteral("UPDATE Archivi SET Nome = ? WHERE Codice = ?"),
                           {QStringLiteral("Cambiato"), QStringLiteral("A2")}),
             1L);
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    while (m.canFetchMore())
        m.fetchMore();
    QCOMPARE(m.rowCount(), Righe);
    for (int r : {7 * RowModel::BlockSize, Righe - 1, 1, 3 * RowModel::BlockSize + 5})
        QCOMPARE(m.Value(r, 0).toString(), QStringLiteral("A%1").arg(r + 1));
    QCOMPARE(m.Value(1, 1).toString(), QStringLiteral("Cambiato"));
}

void TestGrid::ripresaPerChiave_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("chiave");
    QTest::addColumn<QString>("ordine"); // the same order, written out for the engine
    QTest::newRow("table") << "SELECT * from Archivi" << QStringList{"rowid"} << "rowid";
    QTest::newRow("by a column with Nulls and ties")
        << "SELECT * from Archivi ORDER BY [Nome]" << QStringList{"rowid"} << "Nome, rowid";
    QTest::newRow("descending, with a condition")
        << "SELECT * from Archivi WHERE Codice <> ? ORDER BY [Gruppo] DESC" << QStringList{"rowid"}
        << "Gruppo DESC, rowid";
    QTest::newRow("two terms of the key, one descending")
        << "SELECT * from Archivi WHERE Codice <> ?" << QStringList{"Abbreviazione DESC", "rowid"}
        << "Abbreviazione DESC, rowid";
}

// Reading on after a pause, and reading a dropped block again, look the
// last row up: the rows are those of the statement in its order, and each
// block costs its own rows only, however deep.
void TestGrid::ripresaPerChiave()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, chiave);
    QFETCH(QString, ordine);
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, Righe);
    f.esegui(QStringLiteral("UPDATE Archivi SET Nome = CASE WHEN rowid % 7 = 0 THEN NULL ELSE 'N' || (rowid % 13) END, "
                            "Gruppo = CASE WHEN rowid % 5 = 0 THEN NULL ELSE 'g' || (rowid % 3) END, "
                            "Abbreviazione = CASE WHEN rowid % 4 = 0 THEN NULL ELSE rowid % 9 END"));
    const QVariantList parametri = sql.contains(QLatin1Char('?')) ? QVariantList{QStringLiteral("A9")} : QVariantList{};
    QStringList attese;
    {
        ado::Recordset rs;
        const QString base = sql.left(sql.indexOf(QLatin1String(" ORDER BY")) < 0 ? sql.size()
                                                                                     : sql.indexOf(QLatin1String(" ORDER BY")));
        rs.Open(base + QStringLiteral(" ORDER BY ") + ordine, f.connessione(), ado::adOpenStatic,
                ado::adLockReadOnly, parametri);
        for (; !rs.EOF(); rs.MoveNext())
            attese << rs.Fields(0).Value().toString();
    }
    RowModel m(nullptr, 4 * RowModel::BlockSize);
    m.Open(sql, f.connessione(), parametri, chiave);
    QVERIFY(m.ResumesByKey());
    int pause = 0;
    while (m.canFetchMore()) {
        QTest::qWait(ado::IdleReleaseMs + 100); // the statement is reset meanwhile
        const long prima = m.RowsStepped();
        m.fetchMore();
        QVERIFY2(m.RowsStepped() - prima <= RowModel::BlockSize,
                 qPrintable(QString::number(m.RowsStepped() - prima)));
        ++pause;
    }
    QVERIFY(pause > 8);
    QStringList lette;
    for (int r = 0; r < m.rowCount(); ++r)
        lette << m.Value(r, 0).toString();
    QCOMPARE(lette, attese);
    // The dropped blocks came back by key, each reading its own rows.
    QTest::qWait(ado::IdleReleaseMs + 100);
    for (int r : {5 * RowModel::BlockSize + 3, 1, 9 * RowModel::BlockSize}) {
        const long prima = m.RowsStepped();
        QCOMPARE(m.Value(r, 0).toString(), attese.at(r));
        QVERIFY2(m.RowsStepped() - prima <= RowModel::BlockSize,
                 qPrintable(QString::number(m.RowsStepped() - prima)));
    }
}

// Another program deletes and adds rows while a window is paused: the
// window reads on after the last row it showed, neither showing a row
// twice nor missing one that is still there.
void TestGrid::altroProgrammaModifica()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, Righe);
    RowModel m;
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione(), {}, {QStringLiteral("rowid")});
    m.fetchMore();
    const int lette = m.rowCount();
    QTest::qWait(ado::IdleReleaseMs * 2);
    ado::Connection altro;
    altro.Open(modLorvane::StringaConnessione(f.percorso()));
    altro.Execute(QStringLiteral("DELETE FROM Archivi WHERE Codice IN (?, ?)"),
                  {QStringLiteral("A3"), QStringLiteral("A900")});
    altro.Execute(QStringLiteral("INSERT INTO Archivi (Codice) VALUES (?)"), {QStringLiteral("A9999")});
    altro.Close();
    while (m.canFetchMore())
        m.fetchMore();
    QStringList codici;
    for (int r = 0; r < m.rowCount(); ++r)
        codici << m.Value(r, 0).toString();
    QCOMPARE(codici.size(), Righe);
    QCOMPARE(codici.at(2), QStringLiteral("A3")); // read before the deletion
    QCOMPARE(codici.at(lette), QStringLiteral("A%1").arg(lette + 1));
    QCOMPARE(codici.count(QStringLiteral("A%1").arg(lette + 1)), 1);
    QVERIFY(!codici.contains(QStringLiteral("A900")));
    QCOMPARE(codici.last(), QStringLiteral("A9999"));
}

// While the view asks for rows again and again, each read takes more
// blocks than the one before, every row in its place and the rows held
// within bounds.
void TestGrid::lettureCrescenti()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, 20 * RowModel::BlockSize);
    RowModel m(nullptr, 16 * RowModel::BlockSize);
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione(), {}, {QStringLiteral("rowid")});
    m.setGrowing(true);
    QList<int> lette;
    while (m.canFetchMore()) {
        const int prima = m.rowCount();
        m.fetchMore();
        lette << (m.rowCount() - prima) / RowModel::BlockSize;
        QVERIFY(m.CachedRows() <= m.MaxCachedRows());
    }
    // At most half the rows held at a time.
    QCOMPARE(lette, (QList<int>{1, 2, 4, 8, 4}));
    QCOMPARE(codici(m), attesi(20 * RowModel::BlockSize));
}

void TestGrid::finoInFondo_data()
{
    QTest::addColumn<bool>("tasto");
    QTest::addColumn<QStringList>("chiave");
    QTest::newRow("Ctrl+End") << true << QStringList{QStringLiteral("rowid")};
    QTest::newRow("Ctrl+End, stepped again") << true << QStringList{};
    QTest::newRow("scroll bar dragged to the end") << false << QStringList{QStringLiteral("rowid")};
}

// One Ctrl+End, or the scroll bar dragged to its end, reads every row at
// once and adds them to the view in one go: all in order, the rows held
// within bounds, the last row current (Ctrl+End) or shown (the scroll bar).
void TestGrid::finoInFondo()
{
    QFETCH(bool, tasto);
    QFETCH(QStringList, chiave);
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    archivi(f, Righe);
    RowModel m(nullptr, 4 * RowModel::BlockSize);
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione(), {}, chiave);
    grid::DataGrid g;
    g.resize(600, 400);
    g.Bind(&m);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QSignalSpy aggiunte(&m, &QAbstractItemModel::rowsInserted);
    if (tasto)
        QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier);
    else
        TrascinaInFondo(g.verticalScrollBar());
    QCoreApplication::processEvents();
    QVERIFY(m.AtEnd());
    QCOMPARE(m.rowCount(), Righe);
    QVERIFY2(aggiunte.count() <= (tasto ? 1 : 4), qPrintable(QString::number(aggiunte.count())));
    QVERIFY(m.CachedRows() <= m.MaxCachedRows());
    if (tasto)
        QCOMPARE(g.Row(), Righe - 1);
    QVERIFY(g.viewport()->rect().intersects(g.visualRect(m.index(Righe - 1, 0))));
    QCOMPARE(codici(m), attesi(Righe));
}

void TestGrid::finoInFondoAnnullato_data()
{
    QTest::addColumn<QStringList>("chiave");
    QTest::newRow("by key") << QStringList{QStringLiteral("rowid")};
    QTest::newRow("stepped again") << QStringList{};
}

// Reading to the end is stopped with "Annulla" part of the way: the rows
// read so far stay, no error is told, and reading on gives every row once.
void TestGrid::finoInFondoAnnullato()
{
    QFETCH(QStringList, chiave);
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    constexpr int Tante = 40 * RowModel::BlockSize;
    archivi(f, Tante);
    RowModel m(nullptr, 8 * RowModel::BlockSize);
    // Each row costs some work of the engine, so that the reading lasts.
    const QString sql = QStringLiteral(
        "SELECT Codice, (SELECT count(*) FROM Archivi AS b WHERE b.rowid < Archivi.rowid % 500) AS Conta FROM Archivi");
    QStringList attese;
    {
        ado::Recordset rs;
        rs.Open(chiave.isEmpty() ? sql : sql + QStringLiteral(" ORDER BY rowid"), f.connessione(), ado::adOpenStatic,
                ado::adLockReadOnly);
        for (; !rs.EOF(); rs.MoveNext())
            attese << rs.Fields(0).Value().toString();
    }
    QCOMPARE(attese.size(), Tante);
    m.Open(sql, f.connessione(), {}, chiave);
    QCOMPARE(m.ResumesByKey(), !chiave.isEmpty());
    forms::setProgressDelay(0);
    QTimer annulla;
    QObject::connect(&annulla, &QTimer::timeout, [&] {
        if (m.RowsStepped() < 5 * RowModel::BlockSize + 100)
            return;
        if (auto* b = forms::ProgressWindow() ? forms::ProgressWindow()->findChild<QPushButton*>(QStringLiteral("Annulla")) : nullptr)
            b->click();
    });
    annulla.start(1);
    const bool tutte = m.FetchAll();
    annulla.stop();
    forms::setProgressDelay(400);
    QVERIFY(!tutte);
    QVERIFY(!m.AtEnd());
    QVERIFY2(m.rowCount() >= 5 * RowModel::BlockSize && m.rowCount() < Tante, qPrintable(QString::number(m.rowCount())));
    QCOMPARE(m.rowCount() % RowModel::BlockSize, 0);
    QVERIFY(m.canFetchMore());
    QCOMPARE(codici(m), attese.mid(0, m.rowCount()));
    while (m.canFetchMore())
        m.fetchMore();
    QCOMPARE(codici(m), attese);
}

QTEST_MAIN(TestGrid)

#include "test_grid.moc"
