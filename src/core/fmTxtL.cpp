/*
 * Runs one reused dialog that edits a long text and its title, exchanged through the modLorvane
 * globals TestoLungo and TitoloTesto. Form_Load restores the layout, fills both boxes from the
 * globals and then clears the two modified flags, which later edits set through the change
 * handlers. Only Command1_Click copies the boxes back, so closing alone hands over no text.
 * TipoLock must be set before the load: the value 1 disables saving and checking there and clears
 * the flags again at unload.
 */
#include "core/fmTxtL.h"

#include "core/modLorvane.h"
#include "core/ortografia.h"

#include <QApplication>
#include <algorithm>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

namespace {

// Places a control by its design rectangle in twips.
void Posiziona(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(forms::TwipsToPixelsX(left), forms::TwipsToPixelsY(top),
                   forms::TwipsToPixelsX(width), forms::TwipsToPixelsY(height));
}

} // namespace

fmTxtL::fmTxtL(QWidget* parent) : forms::Form(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));

    Label2 = new QLabel(QStringLiteral("Titolo"), this);
    Text2 = new QLineEdit(this);
    // The limit holds for typed, pasted and loaded titles alike.
    Text2->setMaxLength(60);
    Label2->setBuddy(Text2);
    Text1 = new QPlainTextEdit(this);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the text box for the next control, so it types no tab character.
    Text1->setTabChangesFocus(true);
    Text1->setAccessibleName(QStringLiteral("Testo"));

    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::StyledPanel);
    Command1 = new QPushButton(QStringLiteral("&Salva"), Frame1);
    Command2 = new QPushButton(QStringLiteral("&Controlla"), Frame1);
    Label1[0] = new QLabel(QStringLiteral("Contesto"), Frame1);
    Label1[1] = new QLabel(Frame1);
    HScroll1 = new QScrollBar(Qt::Horizontal, Frame1);
    HScroll1->setFocusPolicy(Qt::StrongFocus);
    HScroll1->setAccessibleName(QStringLiteral("Dimensione del carattere"));
    Command4 = new QPushButton(QStringLiteral("&Chiudi"), Frame1);
    for (QPushButton* b : {Command1, Command2, Command4})
        b->setAutoDefault(false);

    setTabOrder(Text2, Text1);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, HScroll1);
    setTabOrder(HScroll1, Command4);

    connect(Command1, &QPushButton::clicked, this, forms::Handler([this] { Command1_Click(); }));
    connect(Command2, &QPushButton::clicked, this, forms::Handler([this] { Command2_Click(); }));
    connect(Command4, &QPushButton::clicked, this, forms::Handler([this] { Command4_Click(); }));
    connect(HScroll1, &QScrollBar::valueChanged, this, forms::Handler([this](int) { HScroll1_Change(); }));
    connect(Text1, &QPlainTextEdit::textChanged, this, forms::Handler([this] { Text1_Change(); }));
    connect(Text2, &QLineEdit::textChanged, this, forms::Handler([this](const QString&) { Text2_Change(); }));
}

// Every load starts from the design.
void fmTxtL::Disegno()
{
    setEnabled(true);
    // Every opening starts from the design, also after a use that ended maximised.
    setWindowState(Qt::WindowNoState);
    setClientSizeTwips(7755, 7305);
    CenterOnScreen();

    Posiziona(Text2, 840, 200, 6855, 285);
    Label2->adjustSize();
    Label2->move(forms::TwipsToPixelsX(240), forms::TwipsToPixelsY(240));
    Posiziona(Text1, 120, 600, 7575, 6015);
    Text1->setFont(QFont());
    Posiziona(Frame1, 120, 6720, 7575, 495);
    Posiziona(Command1, 120, 120, 1215, 255);
    Posiziona(Command2, 1560, 120, 1215, 255);
    Posiziona(Label1[0], 3000, 120, 630, 195);
    // Wide enough for its caption in the font in use.
    Label1[0]->resize(std::max(Label1[0]->width(), Label1[0]->sizeHint().width()), Label1[0]->height());
    Posiziona(Label1[1], 3840, 120, 1095, 255);
    Posiziona(HScroll1, 5160, 120, 855, 255);
    Posiziona(Command4, 6240, 120, 1215, 255);

    // Without the blocker, setting the range and value would run HScroll1_Change and replace the
    // default font just given to Text1. The box keeps that font until the bar is moved.
    const QSignalBlocker blocco(HScroll1);
    HScroll1->setRange(6, 20);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(2);
    HScroll1->setValue(6);

    // The same dialog may last have been loaded with TipoLock 1, which left both buttons disabled.
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    Text2->setFocus();
}

void fmTxtL::Form_Load()
{
    Disegno();
    Text1->setPlainText(modLorvane::TestoLungo);
    Text2->setText(modLorvane::TitoloTesto);
    // Filling the boxes is not an edit.
    modLorvane::TestoModificato = false;
    // Both flags are cleared after the boxes are filled, because setPlainText and setText run the
    // change handlers, which set them.
    modLorvane::TitoloModificato = false;
    if (TipoLock == 1) {
        Command1->setEnabled(false);
        Command2->setEnabled(false);
    }
}

// "&Chiudi" and the close box: a read-only dialog hands nothing back.
void fmTxtL::Form_Unload()
{
    if (TipoLock == 1) {
        modLorvane::TestoModificato = false;
        modLorvane::TitoloModificato = false;
    }
}

void fmTxtL::Command1_Click()
{
    // The modified flags stay as they are: they record that a box was edited, not that it was
    // saved.
    modLorvane::TestoLungo = Text1->toPlainText();
    modLorvane::TitoloTesto = Text2->text();
}

void fmTxtL::Command2_Click()
{
    QWidget* frame = modLorvane::FinestraPrincipale();
    // The state is kept without its active bit, so that it can be put back later. A maximised
    // frame becomes maximised and minimised during the check, then maximised again.
    const Qt::WindowStates stato = frame ? frame->windowState() & ~Qt::WindowActive : Qt::WindowNoState;
    try {
        // No input reaches the dialog while the check works on its text box.
        setEnabled(false);
        if (frame)
            frame->setWindowState(stato | Qt::WindowMinimized);
        modLorvane::ControlloOrtografico(*Text1);
    } catch (const std::exception&) {
    }
    // Reached after a std::exception too, since the handler above swallows it; otherwise the frame
    // would stay minimised and the dialog disabled.
    if (frame)
        frame->setWindowState(stato);
    setEnabled(true);
    raise();
    activateWindow();
}

void fmTxtL::Command4_Click()
{
    Unload();
}

void fmTxtL::resizeEvent(QResizeEvent* event)
{
    forms::Form::resizeEvent(event);
    // A minimised size must not drive the layout.
    if (IsLoaded() && !isMinimized())
        Form_Resize();
}

// Keeps the bar centred at the bottom and the boxes filling the rest; a
// window too small for a step leaves that step and the later ones undone.
void fmTxtL::Form_Resize()
{
    const double W = Width();
    const double H = Height();
    // The bar keeps its width and is moved before any size test. With W = 7995 and a bar of 7575,
    // its left edge is at 210.
    Frame1->move(forms::TwipsToPixelsX((W - forms::PixelsToTwipsX(Frame1->width())) / 2),
                 forms::TwipsToPixelsY(H - 1000));
    const double larghezza = W - 340;
    if (larghezza < 0)
        return;
    Text1->resize(forms::TwipsToPixelsX(larghezza), Text1->height());
    // 720 is the title's left edge, 840, less the text's, 120, so both boxes end at the same right
    // edge. With W = 7995 the text is 7655 wide and the title 6935, both ending at 7775.
    const double titolo = forms::PixelsToTwipsX(Text1->width()) - 720;
    if (titolo < 0)
        return;
    Text2->resize(forms::TwipsToPixelsX(titolo), Text2->height());
    // The text starts at 600, so it ends 100 twips above the bar. With H = 8000 it is 6300 high
    // and ends at 6900, and the bar starts at 7000.
    const double altezza = H - 1700;
    if (altezza < 0)
        return;
    Text1->resize(Text1->width(), forms::TwipsToPixelsY(altezza));
}

void fmTxtL::HScroll1_Change()
{
    QFont f = Text1->font();
    f.setPointSize(HScroll1->value());
    Text1->setFont(f);
}

void fmTxtL::Text1_Change()
{
    modLorvane::TestoModificato = true;
}

void fmTxtL::Text2_Change()
{
    modLorvane::TitoloModificato = true;
}

namespace modLorvane {

fmTxtL& TxtL()
{
    // The pointer turns null by itself if the dialog is deleted, and the next call then creates a
    // new one.
    static QPointer<fmTxtL> dialogo;
    if (!dialogo) {
        dialogo = new fmTxtL;
        // Goes with the program, not with any window.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialogo, [] { delete dialogo; });
    }
    return *dialogo;
}

} // namespace modLorvane
