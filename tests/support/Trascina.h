#pragma once
// A scroll bar's slider dragged with the mouse, as the user does, from
// where it is down to the bottom, pausing for the events at the bottom
// before the button is released.
#include <QCoreApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

inline void TrascinaInFondo(QScrollBar* barra)
{
    QStyleOptionSlider o;
    o.initFrom(barra);
    o.orientation = Qt::Vertical;
    o.minimum = barra->minimum();
    o.maximum = barra->maximum();
    o.sliderPosition = o.sliderValue = barra->value();
    o.pageStep = barra->pageStep();
    o.singleStep = barra->singleStep();
    o.subControls = QStyle::SC_All;
    const QPoint da =
        barra->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, barra).center();
    const QPoint fondo(da.x(), barra->height() - 1);
    QTest::mousePress(barra, Qt::LeftButton, {}, da);
    for (int y = da.y(); y < fondo.y(); y += 20)
        QTest::mouseMove(barra, QPoint(da.x(), y));
    QTest::mouseMove(barra, fondo);
    QCoreApplication::processEvents(); // the rows read meanwhile move the end away
    QTest::mouseRelease(barra, Qt::LeftButton, {}, fondo);
}
