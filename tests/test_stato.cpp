// The window stack, the caption height, the look-ups and the field checks.
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace modLorvane;

namespace {

// A form with no content of its own whose name is chosen by the test, so one class can appear in
// Finestre as an archive, register, family or person editor.
class Editore : public forms::Form {
public:
    explicit Editore(QString nome) : nome_(std::move(nome)) {}
    QString FormName() const override { return nome_; }
private:
    QString nome_;
};

} // namespace

class TestStato : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Owns the windows that apri makes. Finestre is handed plain pointers to them, so an entry
    // there must go before its object does.
    std::vector<std::unique_ptr<Editore>> editori;

    // Appends a window of the given height, in twips, to the end of Finestre. The returned pointer
    // stays good when editori grows, because growth moves the unique_ptr and not the form.
    Editore* apri(const QString& nome, double altezza)
    {
        editori.push_back(std::make_unique<Editore>(nome));
        Editore* e = editori.back().get();
        e->setHeight(altezza);
        Finestre.push_back(Finestra{e});
        return e;
    }

private slots:
    void initTestCase()
    {
        CaricaImpostazioni(QStringLiteral(LORVANE_BIN_DIR));
        InizializzaStato();
        // The look-up test inserts rows, so the program opens a copy and the built template keeps
        // its contents.
        const QString p = dir.filePath("stato.arq");
        QVERIFY(QFile::copy(QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod"), p));
        ApriDatabase(p);
    }
    void cleanup()
    {
        // Leaves exactly one entry, so the editors of the next test start at index 1. The entries
        // go first, because clear() destroys the forms they point to.
        Finestre.resize(1);
        editori.clear();
    }

    void captionHeightsComeFromTheStyle()
    {
        // The height is pixels times twips per pixel, rounded to a whole number: 23 pixels at 15
        // twips would give 345. Style 2 takes the caption for false, style 4 the one for true.
        QCOMPARE(AltezzaTitolo(2),
                 int(std::nearbyint(forms::TwipsPerPixelY() * forms::CaptionHeightPixels(false))));
        QCOMPARE(AltezzaTitolo(4),
                 int(std::nearbyint(forms::TwipsPerPixelY() * forms::CaptionHeightPixels(true))));
        QVERIFY(AltezzaTitolo(4) > 0);
        // Styles 0 and 3 yield a height of zero.
        QCOMPARE(AltezzaTitolo(0), 0);
        QCOMPARE(AltezzaTitolo(3), 0);
    }

    void oneEditorIsNotMoved()
    {
        Editore* e = apri("fmArchivio", 3000);
        e->setTop(1500);
        // Reads the position back instead of comparing with 1500, so rounding done by setTop
        // cannot fail the test.
        const double prima = e->Top();
        DisponiFinestre();
        QCOMPARE(e->Top(), prima);
    }

    void threeEditorsAreStackedAndCentred()
    {
        const double pixel = forms::TwipsPerPixelY();
        const double passo = AltezzaTitolo(4) + 40;
        // Braced initialisers run from left to right, so e[i] has the same order as the entries in
        // Finestre.
        std::vector<Editore*> e{apri("fmArchivio", 3000), apri("fmRegistro", 3000),
                                apri("fmVoce", 3000)};
        DisponiFinestre();
        // With a step of 400 on a screen of 12000, the lowest edge is 3 * 400 + 3000 = 4200, the
        // shift (12000 - 4200) / 2 = 3900, and the tops are 4300, 4700 and 5100.
        const double piuBasso = 3 * passo + e[2]->Height();
        const double spostamento = (forms::ScreenHeightTwips() - piuBasso) / 2;
        // On a screen too short for the stack the centring formula does not apply, so the test
        // stops here.
        QVERIFY(spostamento > 0);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::abs(e[i]->Top() - ((i + 1) * passo + spostamento)) <= 2 * pixel,
                     qPrintable(QString::number(e[i]->Top())));
    }

    void aStackTallerThanTheScreenIsNotCentred()
    {
        const double pixel = forms::TwipsPerPixelY();
        const double passo = AltezzaTitolo(4) + 40;
        const double alto = forms::ScreenHeightTwips();
        // Each window is as tall as the screen, so the lowest edge lies two steps below it.
        // Centring would give a shift of minus one step; the expected tops are the plain steps.
        std::vector<Editore*> e{apri("fmArchivio", alto), apri("fmRegistro", alto)};
        DisponiFinestre();
        for (int i = 0; i < 2; ++i)
            QVERIFY(std::abs(e[i]->Top() - (i + 1) * passo) <= pixel);
    }

    void anEditorOnTheSameRecordIsRefused()
    {
        ScriptedUi ui;
        // Both editors hold the text F7, but under different property names, so a match has to
        // depend on the form's name too.
        apri("fmFamiglia", 3000)->setProperty("FamigliaLocale", QStringLiteral("F7"));
        apri("fmIndividuo", 3000)->setProperty("IndividuoLocale", QStringLiteral("F7"));
        // The answer is queued before the call, because the message box appears inside
        // FinestraGiaAperta. The record code matches as f7 against F7.
        ui.expectMessage(forms::vbOK);
        QVERIFY(FinestraGiaAperta(QStringLiteral("fmFamiglia"), QStringLiteral("f7")));
        QCOMPARE(ui.messages(), QStringList{QStringLiteral("La finestra richiesta è già aperta")});
        QCOMPARE(ui.shown().last().style, int(forms::vbOKOnly));
        QVERIFY(!FinestraGiaAperta(QStringLiteral("fmFamiglia"), QStringLiteral("F8")));
        // A person editor on a code of that text does not count as the family.
        QVERIFY(!FinestraGiaAperta(QStringLiteral("fmFamiglia"), QStringLiteral("I1")));
        ui.expectMessage(forms::vbOK);
        // The form's name is compared without regard to case as well.
        QVERIFY(FinestraGiaAperta(QStringLiteral("FMINDIVIDUO"), QStringLiteral("F7")));
        QVERIFY(ui.failures().isEmpty());
    }

    void lookups()
    {
        QCOMPARE(Traduci(9), QStringLiteral("Battesimi"));
        // An unknown code gives an empty text, not an error.
        QCOMPARE(Traduci(424242), QString());
        ConnessioneCorrente().Execute(QStringLiteral("INSERT INTO Registri (Codice, Tipo) VALUES (?, ?)"),
                                      {QStringLiteral("R1"), 10});
        ConnessioneCorrente().Execute(QStringLiteral("INSERT INTO Voci (Codice, Registro) VALUES (?, ?)"),
                                      {QStringLiteral("V1"), QStringLiteral("R1")});
        // V2 names a register that does not exist. It must give 0, just as V9 does, which has no
        // entry at all.
        ConnessioneCorrente().Execute(QStringLiteral("INSERT INTO Voci (Codice, Registro) VALUES (?, ?)"),
                                      {QStringLiteral("V2"), QStringLiteral("R404")});
        // Goes from the entry V1 to its register R1 and from there to that register's Tipo, 10.
        QCOMPARE(TipoRegistroVoce(QStringLiteral("V1")), 10);
        QCOMPARE(TipoRegistroVoce(QStringLiteral("v1")), 10);
        QCOMPARE(TipoRegistroVoce(QStringLiteral("V2")), 0);
        QCOMPARE(TipoRegistroVoce(QStringLiteral("V9")), 0);
        QCOMPARE(StringaNonNulla(QVariant()), QString());
        QCOMPARE(StringaNonNulla(QVariant(12)), QStringLiteral("12"));
    }

    void fieldChecks_data()
    {
        QTest::addColumn<bool>("pagina");
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("messaggio"); // empty: accepted
        QTest::addColumn<QString>("dopo");      // the box's text afterwards
        const QString data = QStringLiteral("Non è stata inserita una data valida");
        const QString pag = QStringLiteral("Non è stata inserito un numero di pagina valido");
        // Blank input is accepted, and the box is emptied of its spaces. Refused input stays in
        // the box as typed.
        QTest::newRow("date spaces") << false << "   " << "" << "";
        QTest::newRow("date numbers") << false << "3 3 1851" << "" << "3 3 1851";
        QTest::newRow("date slashes") << false << "03/03/1851" << "" << "03/03/1851";
        QTest::newRow("date month short") << false << "3 mar 1851" << "" << "3 mar 1851";
        QTest::newRow("date month long") << false << "3 marzo 1851" << "" << "3 marzo 1851";
        QTest::newRow("date iso") << false << "1851-03-03" << "" << "1851-03-03";
        QTest::newRow("date impossible") << false << "31 02 1850" << data << "31 02 1850";
        QTest::newRow("date text") << false << "ieri" << data << "ieri";
        QTest::newRow("page spaces") << true << "  " << "" << "";
        QTest::newRow("page zero") << true << "0" << "" << "0";
        // The largest 32-bit signed number is still a page; one more is refused.
        QTest::newRow("page max") << true << "2147483647" << "" << "2147483647";
        QTest::newRow("page too big") << true << "2147483648" << pag << "2147483648";
        QTest::newRow("page negative") << true << "-1" << pag << "-1";
        QTest::newRow("page letters") << true << "12a" << pag << "12a";
    }
    // Runs one row through the date or the page check. An answer is queued just for the rows that
    // expect a message.
    void fieldChecks()
    {
        QFETCH(bool, pagina);
        QFETCH(QString, testo);
        QFETCH(QString, messaggio);
        QFETCH(QString, dopo);
        ScriptedUi ui;
        if (!messaggio.isEmpty())
            ui.expectMessage(forms::vbOK);
        QLineEdit box;
        box.setText(testo);
        if (pagina)
            ControllaPagina(box.text(), &box);
        else
            ControllaData(box.text(), &box);
        // Compares the whole list, so an accepted row must show no message at all.
        QCOMPARE(ui.messages(), messaggio.isEmpty() ? QStringList() : QStringList{messaggio});
        QCOMPARE(box.text(), dopo);
        QVERIFY(ui.failures().isEmpty());
    }
};

// The widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestStato)
#include "test_stato.moc"
