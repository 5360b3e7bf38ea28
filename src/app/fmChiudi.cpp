/*
 * Stores the index of the pressed button in the shared modLorvane::SceltaChiusura, or 2 (cancel)
 * when the dialog is closed without a button.
 */
#include "app/fmChiudi.h"

#include "core/modLorvane.h"

fmChiudi::fmChiudi(QWidget* parent) : forms::Form(parent)
{
    // A caption's position here is the answer itself: 0 closes, 1 backs up first, 2 cancels.
    // Form_QueryUnload relies on 2 staying the cancel.
    const char* testi[] = {"&Chiudi", "&Back-up", "&Annulla chiudi"};
    const int alto[] = {120, 600, 1080};
    for (int i = 0; i < 3; ++i) {
        Command1[i] = new QPushButton(QString::fromUtf8(testi[i]), this);
        Command1[i]->setGeometry(forms::TwipsToPixelsX(240), forms::TwipsToPixelsY(alto[i]),
                                 forms::TwipsToPixelsX(1815), forms::TwipsToPixelsY(375));
        connect(Command1[i], &QPushButton::clicked, this,
                forms::Handler([this, i](bool) { Command1_Click(i); }));
    }
}

void fmChiudi::Form_Load()
{
    setCaption(QStringLiteral("Chiudi Lorvane"));
    setToolWindowBorder();
    setClientSizeTwips(2235, 1680);
    CenterOnScreen();
    risposto_ = false;
}

void fmChiudi::Command1_Click(int Index)
{
    modLorvane::SceltaChiusura = static_cast<short>(Index);
    // Set before Unload, or Form_QueryUnload would overwrite the choice with 2.
    risposto_ = true;
    Unload();
}

bool fmChiudi::Form_QueryUnload()
{
    // Closed without a button: the close is cancelled.
    if (!risposto_)
        modLorvane::SceltaChiusura = 2;
    return true;
}
