// Long work with the progress dialog: shown only when the work lasts, modal
// over the program, the windows repainting meanwhile, "Annulla" only where
// the work may stop, and the work's errors raised as they are.
#include "core/modLorvane.h"
#include "platform/grid.h"
#include "platform/progress.h"
#include "support/AnnullaAvanzamento.h"
#include "support/fixture.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Some seconds of engine work on the connection, or `n` steps of it.
void lavoro(FileDiProva& f, int n = 3000000)
{
    f.valore(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "SELECT count(*) FROM n"),
             {n});
}

} // namespace

class TestProgress : public QObject {
    Q_OBJECT
private slots:
    void init() { forms::setProgressDelay(0); }
    void cleanup() { forms::setProgressDelay(400); }
    void senzaAnnulla();
    void breveNonMostra();
    void errore();
    void grigliaNonLegge();
};

void TestProgress::senzaAnnulla()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    QWidget finestra;
    finestra.resize(300, 200);
    finestra.show();
    int ridisegni = 0;
    bool visto = false;
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        ++ridisegni;
        QDialog* d = forms::ProgressWindow();
        if (!d || visto)
            return;
        visto = true;
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("Lorvane"));
        QCOMPARE(QApplication::activeModalWidget(), d);
        QVERIFY(!d->findChild<QPushButton*>());
        // Escape does not stop work that has no "Annulla".
        QTest::keyClick(d, Qt::Key_Escape);
    });
    sonda.start(5);
    const bool finito = forms::RunWithProgress(QStringLiteral("Compressione in corso..."), false,
                                               [&] { lavoro(f); });
    QVERIFY(finito);
    QVERIFY(visto);
    QVERIFY(ridisegni > 3); // events were handled while the engine worked
    QVERIFY(!forms::ProgressRunning());
    QVERIFY(!forms::ProgressWindow());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestProgress::breveNonMostra()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    forms::setProgressDelay(60000);
    bool visto = false;
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] { visto = visto || forms::ProgressWindow(); });
    sonda.start(1);
    QVERIFY(forms::RunWithProgress(QStringLiteral("Eliminazione in corso..."), true, [&] { lavoro(f, 300000); }));
    QVERIFY(!visto);
}

// An error of the work is the work's own; one that follows "Annulla" is not
// raised.
void TestProgress::errore()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    QVERIFY_THROWS_EXCEPTION(platform::Error, forms::RunWithProgress(QStringLiteral("x"), true, [&] {
        lavoro(f, 100000);
        f.esegui(QStringLiteral("DELETE FROM Nessuna"));
    }));
    QVERIFY(!forms::ProgressRunning());

    AnnullaAvanzamento annulla;
    bool dopo = false;
    QVERIFY(!forms::RunWithProgress(QStringLiteral("x"), true, [&] {
        lavoro(f, 100000000);
        dopo = true;
    }));
    QVERIFY(!dopo);
    // The connection works on.
    QCOMPARE(f.valore(QStringLiteral("SELECT 1")).toInt(), 1);
}

// While the engine works for the dialog, a grid shows the rows it holds and
// reads no other from the engine.
void TestProgress::grigliaNonLegge()
{
    FileDiProva f;
    QVERIFY2(f.valido(), qPrintable(f.errore()));
    f.esegui(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                            "INSERT INTO Archivi (Codice, Nome) SELECT 'A' || i, 'Archivio ' || i FROM n"));
    grid::RowModel m;
    m.Open(QStringLiteral("SELECT * from Archivi"), f.connessione());
    const long passi = m.RowsStepped();
    bool provato = false;
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        if (!forms::ProgressWindow() || provato)
            return;
        provato = true;
        QCOMPARE(m.index(0, 0).data().toString(), QStringLiteral("A1"));
        QVERIFY(!m.canFetchMore());
        m.fetchMore();
        QCOMPARE(m.RowsStepped(), passi);
    });
    sonda.start(5);
    QVERIFY(forms::RunWithProgress(QStringLiteral("x"), false, [&] { lavoro(f); }));
    QVERIFY(provato);
    QVERIFY(m.canFetchMore());
    m.fetchMore();
    QVERIFY(m.RowsStepped() > passi);
}

QTEST_MAIN(TestProgress)
#include "test_progress.moc"
