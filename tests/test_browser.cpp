// The browser window on fixture data files: command states, captions, the
// publication of the current codes, the column sort and its refusals,
// resizing, the row change, the commands "Seleziona", "Aggiorna" and
// "Elimina", the menus and their place in the frame, and the closing of a
// data file with its windows.
#include "browser/fmTabella.h"
#include "browser/fmVisualizza.h"
#include "editors/sources/fmArchivio.h"
#include "app/MDIVesk.h"
#include "app/fmLogin.h"
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"
#include "support/editori.h"
#include "support/fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace modLorvane;

namespace {

// One chain A1 > R1 > V1 with a person, a family, an event and an attachment.
void catena(FileDiProva& f)
{
    // Codes are given explicitly so tests can name them. Each row points at its parent by code: R1
    // through Archivio, V1 through Registro. The event hangs on the person I1 and not on V1, so it
    // belongs to the entry only through that person, while the attachment names V1 directly as its
    // owner.
    f.aggiungi(QStringLiteral("Archivi"), {{"Codice", "A1"}, {"Nome", "Archivio"}});
    f.aggiungi(QStringLiteral("Registri"), {{"Codice", "R1"}, {"Archivio", "A1"}, {"Tipo", 10}});
    f.aggiungi(QStringLiteral("Voci"), {{"Codice", "V1"}, {"Registro", "R1"}});
    f.aggiungi(QStringLiteral("Individui"), {{"Codice", "I1"}, {"Voce", "V1"}, {"Ruolo", 1}});
    f.aggiungi(QStringLiteral("Famiglie"), {{"Codice", "F1"}, {"Voce", "V1"}, {"Ruolo", 8}});
    f.aggiungi(QStringLiteral("Eventi"), {{"Codice", "E1"}, {"IdProprietario", "I1"}, {"Tipo", 20}});
    f.aggiungi(QStringLiteral("Binari"), {{"Codice", "B1"}, {"IdProprietario", "V1"}, {"Tipo", 12}});
}

// Packs the enabled state of the five commands into one string, so a single comparison covers them
// all. Buttons is counted from 1, the string from 0: "01011" means commands 2, 4 and 5 are
// enabled, 1 and 3 are not.
QString stati(const fmTabella& w)
{
    QString s;
    for (size_t i = 1; i <= 5; ++i)
        s += w.Buttons[i]->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Collects the codes in grid order, which makes both content and sorting comparable in one go. It
// sees just the rows already loaded, since rowCount() grows with fetchMore(); that is enough for
// the few rows of these fixtures, not for a large table.
QStringList codiciGriglia(fmTabella& w)
{
    QStringList out;
    for (int r = 0; r < w.adoTabella->rowCount(); ++r)
        out << w.adoTabella->Value(r, QStringLiteral("Codice")).toString();
    return out;
}

// The texts keep their ampersand, so expected values must be written "&File" and not "File".
QStringList titoli(const QMenuBar* barra)
{
    QStringList out;
    for (QAction* a : barra->actions())
        out << a->text();
    return out;
}

// Separators are skipped, so expected lists hold the commands alone and a changed grouping does
// not break them.
QStringList voci(const QMenu* m)
{
    QStringList out;
    for (QAction* a : m->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and again around each row of a _data
// table, so rows share neither data file nor frame. The codes published by the windows are globals
// outside this class; a test that depends on their starting value sets them itself.
class TestBrowser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void statiComandi_data();
    void statiComandi();
    void didascalie_data();
    void didascalie();
    void tipoRegistro();
    void ordinamento();
    void ordinamentoSulleCatene_data();
    void ordinamentoSulleCatene();
    void ordinamentoRifiutato_data();
    void ordinamentoRifiutato();
    void ridimensiona();
    void cambioRiga();
    void seleziona();
    void aggiornaSceglieIlFile();
    void elimina();
    void eliminaConErrore();
    void eliminaConRigheDaLeggere();
    void menuEBarra();
    void mostraFinestre();
    void chiudiDatabase();
    void apriDalMenuFile();
    void tabelle();
    void nuovoEApriArchivio();
    void comandiConErrore();

private:
    // The pointer returned is not owned by the caller: tests never delete it, they close the
    // window or leave that to cleanup().
    fmTabella* apri(const QString& tabella, unsigned char ordinamento = 0, const QString& a = {},
                    const QString& r = {}, const QString& v = {});

    // The frame is declared after the file, so it is also destroyed first if the fixture goes away
    // without cleanup(); the windows in the frame work on that file.
    std::unique_ptr<FileDiProva> file_;
    std::unique_ptr<MDIVesk> frame_;
};

// A failed QVERIFY2 here returns before the frame exists, which is why cleanup() tests frame_
// before using it.
void TestBrowser::init()
{
    file_ = std::make_unique<FileDiProva>();
    QVERIFY2(file_->valido(), qPrintable(file_->errore()));
    frame_ = std::make_unique<MDIVesk>();
    frame_->resize(1100, 800);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
}

// Teardown runs from the inside out: windows, then frame, then data file. Removing the file first
// would take it away from windows that still have rows open on it.
void TestBrowser::cleanup()
{
    if (frame_)
        frame_->Area()->closeAllSubWindows();
    // Deletions queued with deleteLater() would otherwise wait for an event loop that a test
    // function does not run. They are delivered here, while the frame and the file still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame_.reset();
    file_.reset();
}

fmTabella* TestBrowser::apri(const QString& tabella, unsigned char ordinamento, const QString& a,
                             const QString& r, const QString& v)
{
    // The window takes its table, file, order and codes from public fields, so they must all be
    // set before Mostra(). Callers look at the rows and the caption straight after this function
    // returns.
    auto* w = new fmTabella;
    w->TipoTabella = tabella;
    w->Percorso = file_->percorso();
    w->Ordinamento = ordinamento;
    w->ArchivioLocale = a;
    w->RegistroLocale = r;
    w->VoceLocale = v;
    w->Mostra();
    return w;
}

void TestBrowser::statiComandi_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<bool>("conRighe");
    // One digit per command, in the form built by stati().
    QTest::addColumn<QString>("attesi"); // buttons 1 to 5
    QTest::addColumn<bool>("tabelle");

    // An empty table of the first three kinds offers command 3, "Nuovo", and nothing else. The
    // literals are streamed as const char*, which Qt Test stores as QString, so they fit the
    // column types.
    QTest::newRow("Archivi empty") << "Archivi" << false << "00100" << true;
    QTest::newRow("Archivi rows") << "Archivi" << true << "11111" << true;
    QTest::newRow("Registri empty") << "Registri" << false << "00100" << true;
    QTest::newRow("Registri rows") << "Registri" << true << "11111" << true;
    QTest::newRow("Voci empty") << "Voci" << false << "00100" << true;
    // With rows, entries differ from archives and registers by the first digit: "Seleziona" stays
    // off, as the drill-down ends at the entries.
    QTest::newRow("Voci rows") << "Voci" << true << "01111" << true;
    // These four tables never offer "Nuovo" here, not even when empty, so their empty state is
    // "00000". With rows they allow "Apri", "Aggiorna" and "Elimina". Their table menu is disabled
    // in both cases.
    for (const char* t : {"Individui", "Famiglie", "Eventi", "Binari"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 empty").arg(QLatin1String(t)))) << t << false << "00000" << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 rows").arg(QLatin1String(t)))) << t << true << "01011" << false;
    }
}

void TestBrowser::statiComandi()
{
    QFETCH(QString, tabella);
    QFETCH(bool, conRighe);
    QFETCH(QString, attesi);
    QFETCH(bool, tabelle);
    if (conRighe)
        catena(*file_);
    // The same codes are passed with and without rows. They match the chain built by catena(), so
    // the rows are found when they exist, and the empty case differs in the data alone.
    fmTabella* w = apri(tabella, 0, QStringLiteral("A1"), QStringLiteral("R1"), QStringLiteral("V1"));
    // Confirms the premise first: if the fixture rows did not reach the window, the states below
    // would be compared for the wrong case.
    QCOMPARE(w->adoTabella->IsEmpty(), !conRighe);
    QCOMPARE(stati(*w), attesi);
    for (size_t i = 1; i <= 5; ++i)
        QCOMPARE(w->XsubItem[i]->isEnabled(), w->Buttons[i]->isEnabled());
    QCOMPARE(w->TItem->menuAction()->isEnabled(), tabelle);
    // The table menu cannot run a disabled command.
    w->XsubItem_Click(1);
    // Calling the handler directly goes round the disabled menu item, so the handler itself has to
    // refuse. A refusal leaves the one window opened above; where the command is enabled a second
    // window may open, so the count is not checked.
    if (attesi.at(0) == QLatin1Char('0'))
        QCOMPARE(frame_->Area()->subWindowList().size(), 1);
}

void TestBrowser::didascalie_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<bool>("conRighe");
    // The list is read by position: 0 archive, 1 register, 2 entry. Codes ending in 7 do not occur
    // in the fixture, so a caption showing them can only have taken them from the current codes.
    QTest::addColumn<QStringList>("correnti"); // A, R, V before the activation
    QTest::addColumn<QString>("coda");         // the caption after "<table> File <path>"

    const QStringList vuoti = {QString(), QString(), QString()};
    const QStringList tutti = {"A7", "R7", "V7"};
    // The archive window shows no code at all, even though all three are set.
    QTest::newRow("Archivi empty") << "Archivi" << false << tutti << "";
    QTest::newRow("Registri empty, no archive") << "Registri" << false << vuoti << "";
    QTest::newRow("Registri empty") << "Registri" << false << tutti << " Archivio A7";
    // In an empty window a code that is not set drops out together with its label, so the caption
    // goes straight to the register.
    QTest::newRow("Voci empty, register only") << "Voci" << false << QStringList{QString(), "R7", QString()}
                                               << " Registro R7";
    // With rows the archive label stays even without a code, hence the two spaces after
    // "Archivio". The person row below shows the same for the archive, while its empty register is
    // left out with its label.
    QTest::newRow("Voci rows, no archive") << "Voci" << true << QStringList{QString(), "R1", QString()}
                                           << " Archivio  Registro R1";
    QTest::newRow("Eventi empty, no codes") << "Eventi" << false << vuoti << "";
    QTest::newRow("Eventi empty, archive and entry") << "Eventi" << false << QStringList{"A7", QString(), "V7"}
                                                     << " Archivio A7 Voce V7";
    QTest::newRow("Individui rows, no archive") << "Individui" << true << QStringList{QString(), QString(), "V1"}
                                                << " Archivio  Voce V1";
    QTest::newRow("Binari rows") << "Binari" << true << QStringList{"A1", "R1", "V1"}
                                 << " Archivio A1 Registro R1 Voce V1";
}

void TestBrowser::didascalie()
{
    QFETCH(QString, tabella);
    QFETCH(bool, conRighe);
    QFETCH(QStringList, correnti);
    QFETCH(QString, coda);
    if (conRighe)
        catena(*file_);
    // These must be set before the window opens, because the caption is composed on activation
    // from the current codes and not from those handed to apri(). An empty register window gets A1
    // from apri() and still shows "Archivio A7".
    ArchivioCorrente = correnti.at(0);
    RegistroCorrente = correnti.at(1);
    VoceCorrente = correnti.at(2);
    fmTabella* w = apri(tabella, 0, QStringLiteral("A1"), QStringLiteral("R1"), QStringLiteral("V1"));
    QCOMPARE(w->windowTitle(), tabella + QStringLiteral(" File ") + file_->percorso() + coda);
}

void TestBrowser::tipoRegistro()
{
    catena(*file_);
    // The value is global and may be left over from an earlier test, so it starts from a known 0.
    // The entry window must leave it there; the register window then publishes the 10 of R1.
    TipoRegistroCorrente = 0;
    fmTabella* v = apri(QStringLiteral("Voci"), 0, QStringLiteral("A1"), QStringLiteral("R1"));
    QCOMPARE(TipoRegistroCorrente, 0);
    QCOMPARE(VoceCorrente, QStringLiteral("V1"));
    fmTabella* r = apri(QStringLiteral("Registri"), 0, QStringLiteral("A1"));
    QCOMPARE(TipoRegistroCorrente, 10);
    QCOMPARE(RegistroCorrente, QStringLiteral("R1"));
    // 9 is a marker that no row in this fixture holds. It survives the activation of the entry
    // window and is overwritten by that of the register window, which shows that the type is
    // published on every activation there, not just on opening.
    TipoRegistroCorrente = 9;
    v->Form_Activate();
    QCOMPARE(TipoRegistroCorrente, 9);
    r->Form_Activate();
    QCOMPARE(TipoRegistroCorrente, 10);
}

void TestBrowser::ordinamento()
{
    // Codes are assigned in order of insertion: Cesena is A1, Asti A2, Bari A3. By name that gives
    // A2, A3, A1, so the sorted order cannot be mistaken for the table's own.
    for (const char* n : {"Cesena", "Asti", "Bari"})
        file_->aggiungi(QStringLiteral("Archivi"), {{"Nome", n}, {"Gruppo", "g"}});
    fmTabella* w = apri(QStringLiteral("Archivi"));
    QCOMPARE(codiciGriglia(*w), QStringList({"A1", "A2", "A3"}));
    w->DataGrid1_HeadClick(1); // Nome
    QCOMPARE(codiciGriglia(*w), QStringList({"A2", "A3", "A1"}));
    // After a sort the grid stands on the first row, here A2, while the published code below is
    // still A1.
    QCOMPARE(w->DataGrid1->Row(), 0);
    // The current codes are not touched by a sort.
    QCOMPARE(ArchivioCorrente, QStringLiteral("A1"));
    // A second click orders by that column only.
    w->DataGrid1_HeadClick(3); // Gruppo: all equal, so the order is the table's
    // The order is appended to the plain statement from Istruzione(), not to the one last run.
    // Otherwise a second click would pile up ORDER BY clauses.
    QCOMPARE(w->adoTabella->Source(), w->Istruzione() + QStringLiteral(" ORDER BY [Gruppo]"));
    w->DataGrid1_HeadClick(1);
    // "Aggiorna" keeps the order chosen.
    file_->aggiungi(QStringLiteral("Archivi"), {{"Nome", "Ancona"}});
    // Ancona, stored as A4, comes before Asti, so the refresh shows both the new row and the kept
    // order. Unlike a sort, a refresh publishes the first row's code, and the current archive
    // becomes A4.
    w->Toolbar1_ButtonClick(QStringLiteral("Aggiorna"));
    QCOMPARE(codiciGriglia(*w), QStringList({"A4", "A2", "A3", "A1"}));
    QCOMPARE(ArchivioCorrente, QStringLiteral("A4"));
}

void TestBrowser::ordinamentoSulleCatene_data()
{
    // Joined and united statements whose column names belong to more than
    // one table still sort by the window's own column.
    QTest::addColumn<QString>("tabella");
    // An int column, because the literals below are ints and Qt Test requires the streamed type to
    // match the column. The test narrows the value to unsigned char when it opens the window.
    QTest::addColumn<int>("ordinamento");
    QTest::addColumn<QString>("campo");
    QTest::newRow("Voci of an archive by Codice") << "Voci" << 6 << "Codice";
    QTest::newRow("Voci of an archive by Modifica") << "Voci" << 6 << "Modifica";
    QTest::newRow("Famiglie of a register by Codice") << "Famiglie" << 4 << "Codice";
    QTest::newRow("Binari of an archive by Nome") << "Binari" << 6 << "Nome";
    QTest::newRow("Binari of an entry by Codice") << "Binari" << 0 << "Codice";
    QTest::newRow("Binari of a register by Tipo") << "Binari" << 4 << "Tipo";
}

void TestBrowser::ordinamentoSulleCatene()
{
    QFETCH(QString, tabella);
    QFETCH(int, ordinamento);
    QFETCH(QString, campo);
    file_->aggiungi(QStringLiteral("Archivi"), {{"Codice", "A1"}});
    file_->aggiungi(QStringLiteral("Registri"), {{"Codice", "R1"}, {"Archivio", "A1"}});
    const char* nomi[] = {"Zeta", "Alfa", "Mu"};
    for (int i = 0; i < 3; ++i) {
        // The dates run backwards: the first entry gets 2020-01-03, the last 2020-01-01. Insertion
        // order is thus the reverse of the order by Modifica, and an ignored sort would be
        // noticed.
        const QString v = file_->aggiungi(QStringLiteral("Voci"), {{"Registro", "R1"},
                                           {"Modifica", QStringLiteral("2020-01-0%1 00:00:00").arg(3 - i)}});
        file_->aggiungi(QStringLiteral("Famiglie"), {{"Voce", v}, {"Ruolo", 8}});
        file_->aggiungi(QStringLiteral("Binari"), {{"IdProprietario", v}, {"Tipo", 12}, {"Nome", nomi[i]}});
        // These attachments all go to V1, so the window of that single entry has enough rows as
        // well. The types come out as 13, 12, 13, which is not sorted as inserted.
        file_->aggiungi(QStringLiteral("Binari"), {{"IdProprietario", "V1"}, {"Tipo", 13 - i % 2}});
    }
    // One attachment belongs to the register itself and not to an entry, so the united statements
    // have an owner of another level to deal with.
    file_->aggiungi(QStringLiteral("Binari"), {{"IdProprietario", "R1"}, {"Tipo", 12}, {"Nome", "Beta"}});
    fmTabella* w = apri(tabella, static_cast<unsigned char>(ordinamento), QStringLiteral("A1"), QStringLiteral("R1"),
                        QStringLiteral("V1"));
    // The column is looked up by name, since its position depends on the table and on the
    // statement chosen. A negative index means the field is not in the grid, and the test stops
    // there.
    const int colonna = w->adoTabella->FieldIndex(campo);
    QVERIFY(colonna >= 0);
    w->DataGrid1_HeadClick(colonna);
    // The clause is compared with the name the grid reports, bare and in brackets, without a table
    // in front of it.
    QVERIFY(w->adoTabella->Source().endsWith(QStringLiteral(" ORDER BY [%1]").arg(w->adoTabella->FieldName(colonna))));
    QStringList valori;
    for (int r = 0; r < w->adoTabella->rowCount(); ++r)
        valori << w->adoTabella->Value(r, colonna).toString();
    // A list of one or two values could be in order by chance or trivially, so the comparison
    // needs at least three rows.
    QVERIFY(valori.size() >= 3);
    QStringList ordinati = valori;
    // Comparing as text is enough for these columns: types have two digits, codes one digit after
    // the letter, and dates start with the year. Attachments without a name become empty strings
    // and sort first, as NULL does in SQLite's ascending order.
    std::sort(ordinati.begin(), ordinati.end(),
              [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    QCOMPARE(valori, ordinati);
}

void TestBrowser::ordinamentoRifiutato_data()
{
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<int>("ordinamento");
    QTest::addColumn<int>("colonna");
    QTest::newRow("Registri, 12 columns") << "Registri" << 0 << 0;
    QTest::newRow("Eventi, 10 columns") << "Eventi" << 7 << 2;
    QTest::newRow("summary, computed column") << "Individui" << 15 << 14;
}

void TestBrowser::ordinamentoRifiutato()
{
    QFETCH(QString, tabella);
    QFETCH(int, ordinamento);
    QFETCH(int, colonna);
    catena(*file_);
    fmTabella* w = apri(tabella, static_cast<unsigned char>(ordinamento), QStringLiteral("A1"));
    const QString prima = w->adoTabella->Source();
    QCOMPARE(prima, w->Istruzione());
    // A refused sort that ran the same statement again would leave Source() unchanged, so the
    // count of rows read is compared as well. No dialog is scripted here: the refusal is expected
    // to be silent.
    const long letti = w->adoTabella->RowsStepped();
    w->DataGrid1_HeadClick(colonna);
    QCOMPARE(w->adoTabella->Source(), prima);
    QCOMPARE(w->adoTabella->RowsStepped(), letti);
}

void TestBrowser::ridimensiona()
{
    fmTabella* w = apri(QStringLiteral("Archivi"));
    // Sizes are passed in twips and the grid is placed in pixels. From a width of 9000 the grid
    // keeps 9000 - 260 = 8740 twips, starting 80 from the left edge.
    w->DisponiGriglia(9000, 7000);
    const QRect g = w->DataGrid1->geometry();
    QCOMPARE(g.x(), forms::TwipsToPixelsX(80));
    QCOMPARE(g.width(), forms::TwipsToPixelsX(9000 - 260));
    QVERIFY(g.top() >= w->Toolbar1->geometry().bottom());
    // A width of 260 twips or less, or a height with no room for the grid,
    // leaves that size as it was.
    w->DisponiGriglia(260, 8000);
    // Width and height are judged separately: 260 - 260 leaves nothing, so the old width stays,
    // while the height of 8000 is applied.
    QCOMPARE(w->DataGrid1->width(), g.width());
    QVERIFY(w->DataGrid1->height() > g.height());
    const int alta = w->DataGrid1->height();
    w->DisponiGriglia(10000, 900);
    // The opposite case: 900 twips leave no room below the toolbar, so the height stays at its
    // last good value and the width still follows.
    QCOMPARE(w->DataGrid1->height(), alta);
    QCOMPARE(w->DataGrid1->width(), forms::TwipsToPixelsX(10000 - 260));
    QCOMPARE(w->DataGrid1->geometry().top(), g.top());
    // The window's own resize follows the same rule.
    w->Widget()->resize(700, 500);
    // The expected value takes the same path as the window: pixels to twips, less the margin, back
    // to pixels, so rounding agrees. At 15 twips a pixel, 700 pixels are 10500 twips and the grid
    // gets 10240.
    QCOMPARE(w->DataGrid1->width(), forms::TwipsToPixelsX(forms::PixelsToTwipsX(700) - 260));
}

void TestBrowser::cambioRiga()
{
    for (int i = 0; i < 3; ++i)
        file_->aggiungi(QStringLiteral("Archivi"));
    fmTabella* w = apri(QStringLiteral("Archivi"));
    QCOMPARE(ArchivioCorrente, QStringLiteral("A1"));
    // Moving to another row changes the window's own code alone. The shared current code follows
    // when the window is activated, so a row change does not by itself alter what other windows
    // see as current.
    w->DataGrid1->setRow(2);
    QCOMPARE(w->ArchivioLocale, QStringLiteral("A3"));
    QCOMPARE(ArchivioCorrente, QStringLiteral("A1"));
    w->Form_Activate();
    QCOMPARE(ArchivioCorrente, QStringLiteral("A3"));
}

void TestBrowser::seleziona()
{
    file_->aggiungi(QStringLiteral("Archivi"));
    file_->aggiungi(QStringLiteral("Archivi"));
    // R1 belongs to the archive that is not selected and must not appear after the drill-down. R2
    // and R3 differ in type, so the type published later tells which of the two rows was used.
    file_->aggiungi(QStringLiteral("Registri"), {{"Codice", "R1"}, {"Archivio", "A1"}, {"Tipo", 9}});
    file_->aggiungi(QStringLiteral("Registri"), {{"Codice", "R2"}, {"Archivio", "A2"}, {"Tipo", 9}});
    file_->aggiungi(QStringLiteral("Registri"), {{"Codice", "R3"}, {"Archivio", "A2"}, {"Tipo", 11}});
    file_->aggiungi(QStringLiteral("Voci"), {{"Codice", "V1"}, {"Registro", "R3"}});
    fmTabella* archivi = apri(QStringLiteral("Archivi"));
    archivi->ConOperatore = QStringLiteral("O3");
    // Rows count from 0, so this is A2. The first row would not do: its code is already current
    // from the opening, and a command that ignored the grid's row would pass.
    archivi->DataGrid1->setRow(1);
    archivi->Buttons[1]->trigger();
    QCOMPARE(ArchivioCorrente, QStringLiteral("A2"));
    // The drill-down makes the new window the active one, so Attiva() is how the test gets hold of
    // it.
    fmTabella* registri = fmTabella::Attiva();
    QVERIFY(registri && registri != archivi);
    QCOMPARE(registri->TipoTabella, QStringLiteral("Registri"));
    QCOMPARE(registri->Percorso, file_->percorso());
    QCOMPARE(int(registri->Ordinamento), 0);
    QCOMPARE(registri->ArchivioLocale, QStringLiteral("A2"));
    // This field carries the code of the row drilled from: the archive A2 here, the register R3
    // one level further down.
    QCOMPARE(registri->VoceLocaleTabella, QStringLiteral("A2"));
    QCOMPARE(registri->ConOperatore, QStringLiteral("O3"));
    QCOMPARE(codiciGriglia(*registri), QStringList({"R2", "R3"}));
    QCOMPARE(registri->Xitem->title(), QStringLiteral("&Registri"));

    registri->DataGrid1->setRow(1);
    // The second step goes through the menu item instead of the button; both must lead to the same
    // command.
    registri->XsubItem[1]->trigger();
    QCOMPARE(RegistroCorrente, QStringLiteral("R3"));
    QCOMPARE(TipoRegistroCorrente, 11);
    fmTabella* v = fmTabella::Attiva();
    QVERIFY(v && v != registri);
    QCOMPARE(v->TipoTabella, QStringLiteral("Voci"));
    QCOMPARE(v->ArchivioLocale, QStringLiteral("A2"));
    QCOMPARE(v->RegistroLocale, QStringLiteral("R3"));
    QCOMPARE(v->VoceLocaleTabella, QStringLiteral("R3"));
    QCOMPARE(v->ConOperatore, QStringLiteral("O3"));
    QCOMPARE(codiciGriglia(*v), QStringList({"V1"}));
    QCOMPARE(VoceCorrente, QStringLiteral("V1"));
    QCOMPARE(v->windowTitle(), QStringLiteral("Voci File %1 Archivio A2 Registro R3").arg(file_->percorso()));
    // The windows that drilled down are not read again.
    QCOMPARE(frame_->Area()->subWindowList().size(), 3);
}

void TestBrowser::aggiornaSceglieIlFile()
{
    file_->aggiungi(QStringLiteral("Archivi"));
    fmTabella* w = apri(QStringLiteral("Archivi"));
    // Another data file becomes the current one; the command selects its own again.
    const QString altro = file_->cartella() + QStringLiteral("/altro.arq");
    QVERIFY(QFile::copy(QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod"), altro));
    // QFile::copy also copies the permissions, so a read-only template would give a data file that
    // cannot be written.
    QFile::setPermissions(altro, QFile::ReadOwner | QFile::WriteOwner);
    ApriDatabase(altro);
    // Opening the second file makes it current: index 1, with the fixture's file still open at
    // index 0.
    QCOMPARE(IndiceConnessione, 1);
    // The row is written straight through the first connection, which does not change the current
    // index. The refresh has to switch back to the window's own file to find A2.
    Connessioni[0]->Execute(QStringLiteral("INSERT INTO Archivi (Codice) VALUES ('A2')"));
    w->Buttons[4]->trigger();
    QCOMPARE(IndiceConnessione, 0);
    QCOMPARE(codiciGriglia(*w), QStringList({"A1", "A2"}));
}

void TestBrowser::elimina()
{
    for (int i = 0; i < 2; ++i)
        file_->aggiungi(QStringLiteral("Archivi"));
    fmTabella* w = apri(QStringLiteral("Archivi"));
    ScriptedUi ui;
    // Cancel deletes nothing, and the window is read again all the same.
    file_->aggiungi(QStringLiteral("Archivi"));
    // Answers are queued before the command is triggered, because the dialog is modal and the
    // trigger does not return until it has been answered.
    ui.expectMessage(forms::vbCancel, QStringLiteral("Attenzione!"));
    w->Buttons[5]->trigger();
    QCOMPARE(codiciGriglia(*w), QStringList({"A1", "A2", "A3"}));
    // Retry deletes the current row's record.
    w->DataGrid1->setRow(1);
    ui.expectMessage(forms::vbRetry);
    w->XsubItem[5]->trigger();
    QCOMPARE(codiciGriglia(*w), QStringList({"A1", "A3"}));
    QVERIFY(!file_->esiste(QStringLiteral("A2")));
    // The reread after a deletion starts again at the first row, so the current archive is A1 and
    // not the neighbour of the deleted row.
    QCOMPARE(ArchivioCorrente, QStringLiteral("A1"));
    // The last rows gone, the window offers only what an empty table allows.
    ui.expectMessage(forms::vbRetry);
    // The grid stands on the first row after each refresh, so the two deletions remove A1 and then
    // A3 without moving the row.
    w->Buttons[5]->trigger();
    ui.expectMessage(forms::vbRetry);
    w->Buttons[5]->trigger();
    QVERIFY(w->adoTabella->IsEmpty());
    QCOMPARE(stati(*w), QStringLiteral("00100"));
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    // Both checks are needed: failures() covers what went wrong with a dialog, unused() an
    // expected dialog that never came up.
    QVERIFY(ui.unused().isEmpty());
}

void TestBrowser::eliminaConErrore()
{
    file_->aggiungi(QStringLiteral("Archivi"));
    file_->aggiungi(QStringLiteral("Registri"), {{"Archivio", "A1"}});
    // The trigger refuses the deletion of any register. Deleting archive A1 takes its register
    // along, so it fails part of the way through and has to be rolled back.
    file_->esegui(QStringLiteral("CREATE TRIGGER blocca BEFORE DELETE ON Registri "
                                 "BEGIN SELECT RAISE(ABORT, 'bloccato'); END"));
    fmTabella* w = apri(QStringLiteral("Archivi"));
    // Added after the window was opened, so A2 can appear in the grid only if the rows are read
    // again after the failure.
    file_->aggiungi(QStringLiteral("Archivi"));
    ScriptedUi ui;
    // The order matters: first the confirmation, then the error, whose text is the one raised by
    // the trigger.
    ui.expectMessage(forms::vbRetry);
    ui.expectMessage(forms::vbOK, QStringLiteral("bloccato"));
    w->Buttons[5]->trigger();
    // The deletion was undone whole, the error shown, the rows read again.
    QVERIFY(file_->esiste(QStringLiteral("A1")));
    QCOMPARE(codiciGriglia(*w), QStringList({"A1", "A2"}));
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QVERIFY(ui.unused().isEmpty());
}

void TestBrowser::eliminaConRigheDaLeggere()
{
    // More rows than the grid reads at once: its statement is still reading
    // when the deletion commits, and when another one rolls back.
    file_->esegui(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO Archivi (Codice, Nome) SELECT 'A' || i, 'Archivio ' || i FROM n"));
    // The register belongs to A2 and not to A1, so with the same trigger in place the deletion of
    // A1 commits and that of A2 is rolled back.
    file_->aggiungi(QStringLiteral("Registri"), {{"Codice", "R1"}, {"Archivio", "A2"}});
    file_->esegui(QStringLiteral("CREATE TRIGGER blocca BEFORE DELETE ON Registri "
                                 "BEGIN SELECT RAISE(ABORT, 'bloccato'); END"));
    fmTabella* w = apri(QStringLiteral("Archivi"));
    // Without unread rows the grid's statement would already be finished, and the test would no
    // longer cover the case it is meant for.
    QVERIFY(w->adoTabella->canFetchMore());
    ScriptedUi ui;
    ui.expectMessage(forms::vbRetry);
    w->Buttons[5]->trigger();
    QVERIFY(!file_->esiste(QStringLiteral("A1")));
    QCOMPARE(w->adoTabella->Value(0, 0).toString(), QStringLiteral("A2"));
    // A second window on the same table, read one portion further and then left with its statement
    // open while the other window deletes.
    fmTabella* altra = apri(QStringLiteral("Archivi"));
    altra->adoTabella->fetchMore();
    // Opening the second window made it the active one; the first is activated again so that its
    // own codes are current for the deletion.
    w->Form_Activate();
    ui.expectMessage(forms::vbRetry);
    ui.expectMessage(forms::vbOK, QStringLiteral("bloccato"));
    w->Buttons[5]->trigger();
    QVERIFY(file_->esiste(QStringLiteral("A2")));
    // Both windows read on to their last row, the one not refreshed too.
    for (fmTabella* f : {w, altra}) {
        // Of 1000 archives A1 is gone, which leaves 999 rows, the last at index 998. Reaching
        // A1000 in both windows shows that neither the commit nor the rollback cut a reading
        // short.
        while (f->adoTabella->canFetchMore())
            f->adoTabella->fetchMore();
        QCOMPARE(f->adoTabella->rowCount(), 999);
        QCOMPARE(f->adoTabella->Value(998, 0).toString(), QStringLiteral("A1000"));
    }
    // Lets queued events run first, so that a dialog they bring up is still seen by the checks
    // below.
    QCoreApplication::processEvents();
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QVERIFY(ui.unused().isEmpty());
}

void TestBrowser::menuEBarra()
{
    catena(*file_);
    // Kept for the end of the test, where the same list must come back once the window is closed.
    const QStringList delFrame = titoli(frame_->menuBar());
    QCOMPARE(delFrame, QStringList({"&File", "&Aiuto"}));
    fmTabella* w = apri(QStringLiteral("Voci"), 0, QStringLiteral("A1"), QStringLiteral("R1"));
    // The active browser window puts its own menus between the frame's "File" and "Aiuto", the
    // second named after its table.
    QCOMPARE(titoli(frame_->menuBar()), QStringList({"&File", "&Voci", "&Tabelle", "&Finestre", "&Aiuto"}));
    QCOMPARE(voci(w->FileItem), QStringList({"Apri", "Nuovo", "Compatta e ripristina", "Back up", "Recupera"}));
    QCOMPARE(voci(w->Xitem), QStringList({"Seleziona", "Apri", "Nuovo", "Aggiorna", "Elimina"}));
    QCOMPARE(voci(w->TItem), QStringList({"Archivi", "Registri", "Voci", "Individui", "Famiglie", "Eventi",
                                          "Testi e Oggetti"}));
    QCOMPARE(voci(w->FinestreItem), QStringList({"Affianca in verticale", "Affianca in orizzontale", "Cascata",
                                                 "Mostra"}));
    QCOMPARE(voci(w->AiutoItem), QStringList({"Manuale", "Home page", "Scrivi a Lorvane"}));
    // The forwarded items are usable exactly when the frame's are.
    for (size_t i = 1; i <= 5; ++i)
        QCOMPARE(w->SubFileItem[i]->isEnabled(), frame_->SubFileItem[i]->isEnabled());
    // Toggling the frame's item after the window was built shows that the window follows the state
    // and does not merely copy it once.
    frame_->SubFileItem[3]->setEnabled(!frame_->SubFileItem[3]->isEnabled());
    QCOMPARE(w->SubFileItem[3]->isEnabled(), frame_->SubFileItem[3]->isEnabled());
    // The toolbar: five buttons with picture, word under it and tool tip.
    QCOMPARE(w->Toolbar1->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Index 0 is a filler, so that the keys line up with Buttons, which is counted from 1.
    const char* chiavi[] = {nullptr, "Seleziona", "Apri", "Nuovo", "Aggiorna", "Elimina"};
    for (size_t i = 1; i <= 5; ++i) {
        QCOMPARE(w->Buttons[i]->text(), QLatin1String(chiavi[i]));
        QCOMPARE(w->Buttons[i]->toolTip(), QLatin1String(chiavi[i]));
        QVERIFY(!w->Buttons[i]->icon().isNull());
    }
    // Closing the last browser window brings the frame's menus back.
    w->Widget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(titoli(frame_->menuBar()), delFrame);
}

void TestBrowser::mostraFinestre()
{
    catena(*file_);
    fmTabella* a = apri(QStringLiteral("Archivi"));
    fmTabella* r = apri(QStringLiteral("Registri"), 0, QStringLiteral("A1"));
    QCOMPARE(fmTabella::Attiva(), r);
    QMenu* mostra = r->SubFinestreItem[4]->menu();
    QVERIFY(mostra);
    // The list of windows is filled when the menu is about to open. The test never shows the menu,
    // so it sends the signal itself; the actions must be read after that.
    emit mostra->aboutToShow();
    const QList<QAction*> elenco = mostra->actions();
    QCOMPARE(elenco.size(), 2);
    QVERIFY(elenco.at(0)->text().contains(a->windowTitle()));
    // The check mark is on the active window, the register window opened last and listed second.
    QVERIFY(elenco.at(1)->isChecked());
    elenco.at(0)->trigger();
    QCOMPARE(frame_->Area()->currentSubWindow(), a->Widget());
    QCOMPARE(fmTabella::Attiva(), a);
    QCOMPARE(titoli(frame_->menuBar()).at(1), QStringLiteral("&Archivi"));
    // Tiling side by side: each window as tall as the area.
    r->SubFinestreItem_Click(1);
    // Command 1 tiles the windows side by side, so each takes the full height of the viewport and
    // they differ in their horizontal position.
    QCOMPARE(a->Widget()->height(), frame_->Area()->viewport()->height());
    QVERIFY(a->Widget()->x() != r->Widget()->x());
}

void TestBrowser::chiudiDatabase()
{
    catena(*file_);
    const QString altro = file_->cartella() + QStringLiteral("/altro.arq");
    QVERIFY(QFile::copy(QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod"), altro));
    QFile::setPermissions(altro, QFile::ReadOwner | QFile::WriteOwner);
    fmTabella* uno = apri(QStringLiteral("Archivi"));
    fmTabella* due = apri(QStringLiteral("Voci"), 7);
    ApriDatabase(altro);
    // Built by hand because apri() always uses the fixture's file, and this window must belong to
    // the other one.
    auto* tre = new fmTabella;
    tre->TipoTabella = QStringLiteral("Archivi");
    tre->Percorso = altro;
    tre->Mostra();
    // QPointer turns null when its object is destroyed, so the test can ask whether a window still
    // exists. The raw pointers would dangle after the closing.
    QPointer<fmTabella> p1(uno), p2(due), p3(tre);
    ScriptedUi ui;
    ui.expectMessage(forms::vbYes);
    QVERIFY(ChiudiDatabase(file_->percorso()) >= 0);
    // The windows may be closed and deleted through queued events, so both kinds are delivered
    // before the pointers are read.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!p1 && !p2);
    QVERIFY(p3);
    // What remains is the window on the other file, both in the program's own list and in the
    // frame's area.
    QCOMPARE(FinestreDati().size(), size_t(1));
    QCOMPARE(frame_->Area()->subWindowList().size(), 1);
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
}

// The transcriber logged in when the file is opened is the window's, and
// an archive saved from it is linked to that transcriber.
void TestBrowser::apriDalMenuFile()
{
    file_->aggiungi(QStringLiteral("Archivi"));
    const QString t = file_->aggiungiTrascrittore(QStringLiteral("Anna"), QStringLiteral("segreta"));
    ScriptedUi ui;
    // The whole dialogue is scripted in advance: the file choice first, then the login, since the
    // menu command runs through both before it returns.
    ui.expectFile(file_->percorso());
    ui.expectModal(QStringLiteral("fmLogin"), [](forms::Form& f) {
        auto& l = static_cast<fmLogin&>(f);
        // Name and password are typed in a different case from the stored "Anna" and "segreta";
        // the login is expected to accept them.
        l.txtUserName->setText(QStringLiteral("anna"));
        l.txtPassword->setText(QStringLiteral("Segreta"));
        l.cmdOK->click();
    });
    frame_->SubFileItem_Click(1);
    fmTabella* w = fmTabella::Attiva();
    QVERIFY(w);
    QCOMPARE(w->TipoTabella, QStringLiteral("Archivi"));
    QCOMPARE(w->Percorso, file_->percorso());
    QCOMPARE(int(w->Ordinamento), 0);
    // The window carries the code of the transcriber who logged in, not the name typed.
    QCOMPARE(w->ConOperatore, t);
    QCOMPARE(w->windowTitle(), QStringLiteral("Archivi File ") + file_->percorso());
    QCOMPARE(ui.modalForms(), QStringList({"fmLogin"}));

    ui.expectModal(QStringLiteral("fmArchivio"), [](forms::Form& f) {
        auto& a = static_cast<fmArchivio&>(f);
        a.Text1[0]->setText(QStringLiteral("Curia"));
        a.Command1->click();
    });
    w->Buttons[3]->trigger();
    VERIFICA_UI(ui);
    const QString archivio = file_->valore(QStringLiteral("SELECT Codice FROM Archivi WHERE Nome = 'Curia'")).toString();
    QVERIFY(!archivio.isEmpty());
    // The link record's code is built from "OC", the transcriber's code and the archive's,
    // separated by spaces, so its existence proves that these two were linked.
    QVERIFY(file_->esiste(QStringLiteral("OC %1 %2").arg(t, archivio)));
}

// Supplies main(), which runs the private slots in the order of their declaration in the class, so
// functions defined further down are included. The moc include below is needed because a class
// with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestBrowser)
#include "test_browser.moc"

void TestBrowser::tabelle()
{
    ScriptedUi ui;
    catena(*file_);
    fmTabella* voci = apri(QStringLiteral("Voci"), 0, QStringLiteral("A1"), QStringLiteral("R1"));
    voci->ConOperatore = QStringLiteral("O1");
    // "Famiglie" of the whole archive: the register frame's second option.
    ui.expectModal(QStringLiteral("fmVisualizza"), [](forms::Form& f) {
        // Casting to a reference makes a wrong form fail with an exception instead of a null
        // pointer.
        auto& d = dynamic_cast<fmVisualizza&>(f);
        d.Option1[3]->click();
        d.Command1->click();
    });
    // Fifth item of the table menu, "Famiglie". The trigger returns after the scope dialog has
    // been answered and the new window opened.
    voci->TsubItem[5]->trigger();
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    fmTabella* famiglie = fmTabella::Attiva();
    QVERIFY(famiglie && famiglie != voci);
    QCOMPARE(famiglie->TipoTabella, QStringLiteral("Famiglie"));
    QCOMPARE(famiglie->Percorso, file_->percorso());
    QCOMPARE(famiglie->ArchivioLocale, QStringLiteral("A1"));
    // 6 is the order that covers a whole archive, as opposed to the 0 passed for the entry window.
    QCOMPARE(int(famiglie->Ordinamento), 6);
    // A window opened from the table menu does not take over the operator, unlike one opened with
    // "Seleziona".
    QVERIFY(famiglie->ConOperatore.isEmpty());
    QCOMPARE(codiciGriglia(*famiglie), QStringList{QStringLiteral("F1")});
    // The scope chosen in the dialog is kept in a global, which must be back at 0 so the choice
    // does not carry over.
    QCOMPARE(int(AmbitoVisualizza), 0);
}

void TestBrowser::nuovoEApriArchivio()
{
    ScriptedUi ui;
    fmTabella* w = apri(QStringLiteral("Archivi"));
    w->ConOperatore = QStringLiteral("O1");
    ui.expectModal(QStringLiteral("fmArchivio"), [](forms::Form& f) {
        auto& a = dynamic_cast<fmArchivio&>(f);
        // A failing QCOMPARE in this callback leaves the callback, not the test: the failure is
        // recorded, but the form is then not filled in or confirmed.
        QCOMPARE(a.TipoLock, short(3));
        a.Text1[0]->setText(QStringLiteral("Archivio di Stato"));
        a.Command1->click();
    });
    w->Buttons[3]->trigger();
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    // The window is read again and its first row is current.
    QCOMPARE(codiciGriglia(*w), QStringList{QStringLiteral("A1")});
    QCOMPARE(ArchivioCorrente, QStringLiteral("A1"));
    QCOMPARE(file_->valore(QStringLiteral("SELECT Nome FROM Archivi WHERE Codice = 'A1'")).toString(),
             QStringLiteral("Archivio di Stato"));
    // Saving from a window with an operator also writes the link between operator and archive,
    // exactly once.
    QCOMPARE(file_->valore(QStringLiteral("SELECT count(*) FROM OperatoriContesti WHERE "
                                          "CodiceOperatore = 'O1' AND CodiceContesto = 'A1'")).toInt(), 1);

    ui.expectModal(QStringLiteral("fmArchivio"), [](forms::Form& f) {
        auto& a = dynamic_cast<fmArchivio&>(f);
        QCOMPARE(a.ArchivioLocale, QStringLiteral("A1"));
        QCOMPARE(a.Text1[0]->text(), QStringLiteral("Archivio di Stato"));
        // Leaves the form without pressing its confirm button; this part is about the record that
        // "Apri" loads.
        f.Unload();
    });
    w->Buttons[2]->trigger();
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QVERIFY(ui.unused().isEmpty());
}

void TestBrowser::comandiConErrore()
{
    // "Nuovo", and "Apri" of an attachment, refresh the window also when
    // they fail; the error is shown after the refresh.
    ScriptedUi ui;
    catena(*file_);
    fmTabella* archivi = apri(QStringLiteral("Archivi"));
    fmTabella* binari = apri(QStringLiteral("Binari"), 7);
    // Both rows are added after the windows were opened, so A2 and B2 can show up only through a
    // refresh.
    file_->aggiungi(QStringLiteral("Archivi"), {{"Codice", "A2"}});
    file_->aggiungi(QStringLiteral("Binari"), {{"Codice", "B2"}, {"IdProprietario", "V1"}, {"Tipo", 13}});

    // Replaces the factory of the archive form with one that throws, so "Nuovo" fails before any
    // form appears.
    RegistraScheda(QStringLiteral("fmArchivio"), []() -> std::unique_ptr<SchedaRecord> {
        throw platform::Error(platform::Error::Kind::Sql, QStringLiteral("guasto"));
    });
    // The destructor also runs when a failed QCOMPARE returns early. Without it the throwing
    // factory would stay registered for the tests that follow.
    struct Ripristina {
        ~Ripristina() { RegistraScheda(QStringLiteral("fmArchivio"), {}); }
    } ripristina;
    ui.expectMessage(forms::vbOK, QStringLiteral("guasto"));
    archivi->Buttons[3]->trigger();
    QCOMPARE(codiciGriglia(*archivi), QStringList({"A1", "A2"}));
    QCOMPARE(ArchivioCorrente, QStringLiteral("A1"));

    // The old text has to be written before the trigger is created, since the trigger refuses
    // every update of this table, this one included.
    file_->esegui(QStringLiteral("UPDATE Binari SET Campolungo = 'vecchio' WHERE Codice = 'B1'"));
    file_->esegui(QStringLiteral("CREATE TRIGGER blocca BEFORE UPDATE ON Binari "
                                 "BEGIN SELECT RAISE(ABORT, 'bloccato'); END"));
    binari->Form_Activate();
    // The dialog is filled in with a new text, so there is a real change to save and the trigger
    // is reached.
    AttendiTesto(ui, [](fmTxtL& d) { ScriviTesto(d, QStringLiteral("Titolo"), QStringLiteral("nuovo")); });
    ui.expectMessage(forms::vbOK, QStringLiteral("bloccato"));
    binari->Buttons[2]->trigger();
    QCOMPARE(codiciGriglia(*binari), QStringList({"B1", "B2"}));
    // The old text is checked in the grid and in the file: the refresh must show what is stored,
    // not the text typed before the failure.
    QCOMPARE(binari->adoTabella->Value(0, QStringLiteral("Campolungo")).toString(), QStringLiteral("vecchio"));
    QCOMPARE(file_->valore(QStringLiteral("SELECT Campolungo FROM Binari WHERE Codice = 'B1'")).toString(),
             QStringLiteral("vecchio"));
    QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
    QVERIFY(ui.unused().isEmpty());
}
