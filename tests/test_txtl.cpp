// The long-text dialog: what its boxes, buttons and flags do with the text
// exchange, its modes, its font bar and its layout.
#include "core/fmTxtL.h"
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace modLorvane;

// The dialog under test is one shared object returned by TxtL(), and text goes in and out through
// the globals TestoLungo and TitoloTesto with a flag for each. Mode, buffers and flags therefore
// outlive a single opening. Each test either looks at the dialog while it is shown or reads the
// globals after it has closed.
class TestTxtL : public QObject {
    Q_OBJECT

    // Opens the dialog as an opener does (the lock mode left alone when
    // tipoLock is negative) and runs `dentro` while it is shown; `dentro`
    // closes it.
    void Apri(const QString& testo, const QString& titolo, short tipoLock,
              const std::function<void(fmTxtL&)>& dentro)
    {
        ScriptedUi ui;
        // The dialog takes no text arguments, so both buffers are filled before it is loaded.
        TestoLungo = testo;
        TitoloTesto = titolo;
        fmTxtL& d = TxtL();
        if (tipoLock >= 0)
            d.TipoLock = tipoLock;
        d.Load();
        d.setCaption(QStringLiteral("Testo riportato"));
        // Registered before ShowModal, which returns only once the dialog is closed. A check that
        // fails inside `dentro` leaves that lambda alone, before its closing click, while Apri and
        // the calling test carry on.
        ui.expectModal(QStringLiteral("fmTxtL"), [&](forms::Form&) { dentro(d); });
        d.ShowModal();
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QVERIFY(!d.IsLoaded());
    }

private slots:
    // Qt Test runs this before every test function and every data row.
    void init()
    {
        TestoLungo.clear();
        TitoloTesto.clear();
        // Set to true on purpose: a test that finds them false has then seen the opening clear
        // them, not a value left from before.
        TestoModificato = TitoloModificato = true;
        // The mode stays on the shared dialog after it closes, so without this line the read-only
        // rows of `modo` would reach the tests that follow.
        TxtL().TipoLock = 3;
    }

    void design()
    {
        QCOMPARE(TxtL().TipoLock, short(3));
        Apri(QString(), QString(), -1, [](fmTxtL& d) {
            QCOMPARE(d.Label2->text(), QStringLiteral("Titolo"));
            QCOMPARE(d.Label2->buddy(), d.Text2);
            QCOMPARE(d.Text2->maxLength(), 60);
            QCOMPARE(d.Command1->text(), QStringLiteral("&Salva"));
            QCOMPARE(d.Command2->text(), QStringLiteral("&Controlla"));
            QCOMPARE(d.Label1[0]->text(), QStringLiteral("Contesto"));
            QCOMPARE(d.Label1[1]->text(), QString());
            QCOMPARE(d.Command4->text(), QStringLiteral("&Chiudi"));
            QCOMPARE(d.HScroll1->maximum(), 20);
            QCOMPARE(d.HScroll1->value(), 6);
            QCOMPARE(d.Text1->lineWrapMode(), QPlainTextEdit::NoWrap);
            QVERIFY(d.Command1->parentWidget() == d.Frame1 && d.Command4->parentWidget() == d.Frame1);
            // Focus order from the title on.
            QWidget* w = d.Text2;
            QList<QWidget*> ordine;
            // The focus chain is a ring, so the walk starts at the title box and stops after six
            // widgets, not at an end. The inner loop steps over widgets that take no focus, such
            // as labels and frames.
            for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
                while (w->focusPolicy() == Qt::NoFocus)
                    w = w->nextInFocusChain();
                ordine << w;
            }
            QCOMPARE(ordine, (QList<QWidget*>{d.Text2, d.Text1, d.Command1, d.Command2, d.HScroll1, d.Command4}));
            d.Command4->click();
        });
    }

    void apertura_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("titolo");
        QTest::newRow("nuovo") << QString() << QString();
        QTest::newRow("esistente") << QStringLiteral("Riga uno\nRiga due") << QStringLiteral("Atto di battesimo");
    }

    // The boxes start from the buffers, the flags cleared; closing without
    // an edit leaves them cleared.
    void apertura()
    {
        QFETCH(QString, testo);
        QFETCH(QString, titolo);
        Apri(testo, titolo, 3, [&](fmTxtL& d) {
            QCOMPARE(d.Text1->toPlainText(), testo);
            QCOMPARE(d.Text2->text(), titolo);
            // Filling the boxes from the buffers must not count as an edit, even in the row that
            // has text and title.
            QVERIFY(!TestoModificato && !TitoloModificato);
            QVERIFY(d.Command1->isEnabled() && d.Command2->isEnabled());
            d.Command4->click();
        });
        QVERIFY(!TestoModificato && !TitoloModificato);
        QCOMPARE(TestoLungo, testo);
        QCOMPARE(TitoloTesto, titolo);
    }

    // The flags follow the typing, not the saving: the text flag is raised although the buffer
    // still holds "Dato". The title was not touched, so its flag stays false.
    void modificaSenzaSalva()
    {
        Apri(QStringLiteral("Dato"), QStringLiteral("Titolo dato"), 3, [](fmTxtL& d) {
            QTest::keyClicks(d.Text1, QStringLiteral("altro "));
            d.Command4->click();
        });
        QVERIFY(TestoModificato);
        QVERIFY(!TitoloModificato);
        QCOMPARE(TestoLungo, QStringLiteral("Dato"));
        QCOMPARE(TitoloTesto, QStringLiteral("Titolo dato"));
    }

    void salvaPoiModifica()
    {
        Apri(QStringLiteral("Dato"), QString(), 3, [](fmTxtL& d) {
            d.Text1->setPlainText(QStringLiteral("Primo"));
            d.Text2->setText(QStringLiteral("Titolo"));
            // "&Salva" copies both boxes to the buffers and leaves the dialog open. What is typed
            // afterwards is lost on "&Chiudi": the buffers end with "Primo" and "Titolo", not with
            // the second pair.
            d.Command1->click();
            QVERIFY(d.isVisible());
            d.Text1->setPlainText(QStringLiteral("Secondo"));
            d.Text2->setText(QStringLiteral("Altro titolo"));
            d.Command4->click();
        });
        QCOMPARE(TestoLungo, QStringLiteral("Primo"));
        QCOMPARE(TitoloTesto, QStringLiteral("Titolo"));
        QVERIFY(TestoModificato && TitoloModificato);
    }

    // `chiusura` picks the way out that `modo` takes. Of the modes tried, 1 is read-only, while 0
    // and 3 can be edited.
    void modo_data()
    {
        QTest::addColumn<short>("tipoLock");
        QTest::addColumn<QString>("chiusura");
        QTest::addColumn<bool>("modificabile");
        QTest::newRow("sola lettura, Chiudi") << short(1) << QStringLiteral("Chiudi") << false;
        QTest::newRow("sola lettura, casella di chiusura") << short(1) << QStringLiteral("X") << false;
        QTest::newRow("sola lettura, Esc poi casella") << short(1) << QStringLiteral("Esc") << false;
        QTest::newRow("0 modificabile") << short(0) << QStringLiteral("X") << true;
        QTest::newRow("3 modificabile") << short(3) << QStringLiteral("Chiudi") << true;
    }

    // Read-only disables "&Salva" and "&Controlla", lets the boxes be typed
    // in and hands nothing back however it is closed.
    void modo()
    {
        QFETCH(short, tipoLock);
        QFETCH(QString, chiusura);
        QFETCH(bool, modificabile);
        Apri(QStringLiteral("Dato"), QStringLiteral("Titolo"), tipoLock, [&](fmTxtL& d) {
            QCOMPARE(d.Command1->isEnabled(), modificabile);
            QCOMPARE(d.Command2->isEnabled(), modificabile);
            QVERIFY(d.Command4->isEnabled());
            QTest::keyClicks(d.Text1, QStringLiteral("x"));
            QTest::keyClicks(d.Text2, QStringLiteral("y"));
            // While the dialog is shown the flags go up in read-only mode too; it is the closing
            // that takes them back, as the checks after Apri show.
            QVERIFY(TestoModificato && TitoloModificato);
            if (chiusura == QLatin1String("Chiudi"))
                d.Command4->click();
            else if (chiusura == QLatin1String("X"))
                d.close();
            else {
                // Esc keeps the dialog and what was typed; the close box closes it.
                QTest::keyClick(d.Text1, Qt::Key_Escape);
                QVERIFY(d.isVisible() && d.IsLoaded());
                d.close();
            }
        });
        QCOMPARE(TestoModificato, modificabile);
        QCOMPARE(TitoloModificato, modificabile);

        // An opener that does not set the mode gets the previous one.
        Apri(QString(), QString(), -1, [&](fmTxtL& d) {
            QCOMPARE(d.TipoLock, tipoLock);
            QCOMPARE(d.Command1->isEnabled(), modificabile);
            d.Command4->click();
        });
    }

    // The bar sizes the body only, and every opening starts from the design font.
    void barraCarattere()
    {
        int progetto = 0;
        Apri(QStringLiteral("Testo"), QStringLiteral("Titolo"), 3, [&](fmTxtL& d) {
            // The design size is read here, before the bar moves, and not written as a number,
            // because the font may differ between machines.
            progetto = d.Text1->font().pointSize();
            const QFont titolo = d.Text2->font();
            d.HScroll1->setValue(14);
            QCOMPARE(d.Text1->font().pointSize(), 14);
            QCOMPARE(d.Text2->font(), titolo);
            d.HScroll1->setValue(6);
            QCOMPARE(d.Text1->font().pointSize(), 6);
            // Leaves the bar and the font away from their opening state, so that the second
            // opening proves both are reset on the shared dialog.
            d.HScroll1->setValue(16);
            QVERIFY(!TestoModificato && !TitoloModificato);
            d.Command4->click();
        });
        Apri(QString(), QString(), 3, [&](fmTxtL& d) {
            QCOMPARE(d.HScroll1->value(), 6);
            QCOMPARE(d.Text1->font().pointSize(), progetto);
            d.Command4->click();
        });
    }

    void ridimensionamento()
    {
        Apri(QString(), QString(), 3, [](fmTxtL& d) {
            d.resize(700, 600);
            // Width() and Height() are in twips and measure the outer window, borders included,
            // while resize() and width() are in pixels and leave the borders out.
            const double W = d.Width(), H = d.Height();
            QCOMPARE(d.Text1->width(), forms::TwipsToPixelsX(W - 340));
            QCOMPARE(d.Text1->height(), forms::TwipsToPixelsY(H - 1700));
            // The title width is derived from the body width already rounded to pixels, then
            // turned back into twips. Starting from W instead could differ by a pixel.
            QCOMPARE(d.Text2->width(), forms::TwipsToPixelsX(forms::PixelsToTwipsX(d.Text1->width()) - 720));
            QCOMPARE(d.Frame1->y(), forms::TwipsToPixelsY(H - 1000));
            // The bar centred on the outer width.
            const int bordi = forms::TwipsToPixelsX(W) - d.width();
            QVERIFY(qAbs(d.Frame1->x() - (d.width() - d.Frame1->geometry().right() - 1)) <= bordi + 1);

            // Too small for the boxes: the bar moves, the boxes stay, nothing is said.
            const QSize corpo = d.Text1->size();
            // At about 15 twips a pixel, 10 pixels are 150 twips, so H - 1700 falls below zero.
            // The next check reads Height() again because the window system may not grant so small
            // a size.
            d.resize(10, 10);
            QCOMPARE(d.Frame1->y(), forms::TwipsToPixelsY(d.Height() - 1000));
            QCOMPARE(d.Text1->size(), corpo);
            d.Command4->click();
        });
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for its
// slots to be found.
QTEST_MAIN(TestTxtL)
#include "test_txtl.moc"
