/*
 * Asks how far a table window should reach and leaves the answer as a bit mask in
 * modLorvane::AmbitoVisualizza. Form_Load sets the mask to 0, Option1_Click keeps the choices
 * consistent while they change, and Command1_Click packs them into the mask and unloads the
 * dialog. Closing it without "OK" therefore leaves 0, the same as the narrowest choice.
 */
#include "browser/fmVisualizza.h"

#include "core/modLorvane.h"

namespace {

QRect twips(double left, double top, double width, double height)
{
    return QRect(forms::TwipsToPixelsX(left), forms::TwipsToPixelsY(top),
                 forms::TwipsToPixelsX(width), forms::TwipsToPixelsY(height));
}

} // namespace

fmVisualizza::fmVisualizza(QWidget* parent) : forms::Form(parent)
{
    setToolWindowBorder();
    setClientSizeTwips(2865, 3585);

    struct Cornice {
        int indice;
        const char* titolo;
        int alto;
        const char* primo;
        const char* secondo;
    };
    const Cornice cornici[] = {
        {3, "Dettagli", 120, "No", "Si"},
        {0, "Archivio", 840, "Corrente", "Tutti"},
        {1, "Registro", 1560, "Corrente", "Tutti"},
        {2, "Voce", 2280, "Corrente", "Tutte"},
    };
    for (const Cornice& c : cornici) {
        auto* frame = new QGroupBox(QString::fromUtf8(c.titolo), this);
        frame->setGeometry(twips(120, c.alto, 2655, 615));
        Frame1[static_cast<size_t>(c.indice)] = frame;
        // Option1(2i) and Option1(2i + 1) in Frame1(i); "Dettagli" holds 6 and 7.
        const int primo = 2 * c.indice;
        Option1[static_cast<size_t>(primo)] = new QRadioButton(QString::fromUtf8(c.primo), frame);
        Option1[static_cast<size_t>(primo + 1)] = new QRadioButton(QString::fromUtf8(c.secondo), frame);
        Option1[static_cast<size_t>(primo)]->setGeometry(twips(240, 240, 1095, 255));
        Option1[static_cast<size_t>(primo + 1)]->setGeometry(twips(1440, 240, 1095, 255));
        Option1[static_cast<size_t>(primo)]->setChecked(true);
    }
    // Connected only after the defaults are checked, so Option1_Click does not run while some
    // buttons are still missing.
    for (int i = 0; i < 8; ++i)
        connect(Option1[static_cast<size_t>(i)], &QRadioButton::toggled, this,
                forms::Handler([this, i](bool selezionato) {
                    // A change in a pair signals twice, once for each button; only the one
                    // switched on counts.
                    if (selezionato)
                        Option1_Click(i);
                }));

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setGeometry(twips(840, 3120, 1215, 375));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, forms::Handler([this](bool) { Command1_Click(); }));
}

void fmVisualizza::Form_Load()
{
    modLorvane::AmbitoVisualizza = 0;
    // The design allows 240 twips for the caption; a caption of 345 makes the dialog 105 taller.
    setHeight(Height() + modLorvane::AltezzaTitolo(4) - 240);
}

void fmVisualizza::setOkTop(double twips)
{
    Command1->move(Command1->x(), forms::TwipsToPixelsY(twips));
}

// "Tutti" archives implies "Tutti" registers, which implies "Tutte" entries.
void fmVisualizza::Option1_Click(int)
{
    // Archives come before registers, because the check made here decides the test below. Going
    // back to "Corrente" frees the next frame but leaves its choice at "Tutti".
    if (Option1[1]->isChecked()) {
        Frame1[1]->setEnabled(false);
        Option1[3]->setChecked(true);
    } else {
        Frame1[1]->setEnabled(true);
    }
    if (Option1[3]->isChecked()) {
        Frame1[2]->setEnabled(false);
        Option1[5]->setChecked(true);
    } else {
        Frame1[2]->setEnabled(true);
    }
}

void fmVisualizza::Command1_Click()
{
    // All registers with details gives 2 + 4 + 8 = 14; all archives without them gives 1 + 2 + 4 =
    // 7.
    modLorvane::AmbitoVisualizza = static_cast<unsigned char>(
        1 * Option1[1]->isChecked() + 2 * Option1[3]->isChecked()
        + 4 * Option1[5]->isChecked() + 8 * Option1[7]->isChecked());
    Unload();
}
