#include "app/fmLogin.h"

#include "core/modLorvane.h"
#include "core/password.h"
#include "core/tipi.h"
#include "platform/error.h"
#include "editors/common/ApriFinestra.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace modLorvane;

QPointer<fmLogin> fmLogin::istanza_;

namespace {

// Position and size of a control in twips.
void posiziona(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(forms::TwipsToPixelsX(left), forms::TwipsToPixelsY(top),
                   forms::TwipsToPixelsX(width), forms::TwipsToPixelsY(height));
}

// Empty, or nothing but blanks.
bool vuoto(const QString& testo)
{
    for (QChar ch : testo)
        if (ch != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace

fmLogin::fmLogin(QWidget* parent) : forms::Form(parent)
{
    Label1 = new QLabel(QStringLiteral(
        "Definendo una password ed i dati di un utente, questi saranno collegati ad ogni nuova "
        "voce creata, con il ruolo di trascrittore. Senza inserire la password i dati non "
        "faranno riferimento ad alcun utente. Per definire una password selezionare 'Nuova', "
        "sarà aperta la finestra per l'inserimento dei dati. Inserire come 'Nome utente', in "
        "questa finestra, il solo nome registrato e non il cognome."), this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // It reaches the right edge of the window: the text keeps the margin it
    // has on the left.
    Label1->setContentsMargins(0, 0, forms::TwipsToPixelsX(120), 0);
    posiziona(Label1, 120, 120, 6225, 1440);

    txtUserName = new QLineEdit(this);
    posiziona(txtUserName, 2610, 2055, 2325, 345);
    txtPassword = new QLineEdit(this);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    posiziona(txtPassword, 2610, 2445, 2325, 345);

    lblLabels[0] = new QLabel(QStringLiteral("&Nome utente:"), this);
    lblLabels[0]->setBuddy(txtUserName);
    posiziona(lblLabels[0], 1425, 2070, 1080, 270);
    lblLabels[1] = new QLabel(QStringLiteral("&Password:"), this);
    lblLabels[1]->setBuddy(txtPassword);
    posiziona(lblLabels[1], 1425, 2460, 1080, 270);
    // A caption wider than its place in the font in use grows to the left,
    // into the free space, and both stay aligned.
    int larghezza = lblLabels[0]->width();
    for (QLabel* l : lblLabels)
        larghezza = qMax(larghezza, l->sizeHint().width());
    const int destra = lblLabels[0]->geometry().right();
    for (QLabel* l : lblLabels)
        l->setGeometry(destra + 1 - larghezza, l->y(), larghezza, l->height());

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setDefault(true);
    posiziona(cmdOK, 480, 3120, 1140, 390);
    cmdCancel = new QPushButton(QStringLiteral("&Annulla"), this);
    posiziona(cmdCancel, 1920, 3120, 1140, 390);
    cmdNuova = new QPushButton(QStringLiteral("&Nuova"), this);
    posiziona(cmdNuova, 3360, 3120, 1140, 390);
    cmdModifica = new QPushButton(QStringLiteral("&Modifica"), this);
    posiziona(cmdModifica, 4800, 3120, 1140, 390);

    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdNuova);
    setTabOrder(cmdNuova, cmdModifica);

    connect(cmdOK, &QPushButton::clicked, this, forms::Handler([this](bool) { cmdOK_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this,
            forms::Handler([this](bool) { cmdCancel_Click(); }));
    connect(cmdNuova, &QPushButton::clicked, this,
            forms::Handler([this](bool) { cmdNuova_Click(); }));
    connect(cmdModifica, &QPushButton::clicked, this,
            forms::Handler([this](bool) { cmdModifica_Click(); }));
}

fmLogin& fmLogin::Istanza()
{
    // A form whose showing has ended is not used again.
    if (istanza_ && istanza_->caricata_ && !istanza_->IsLoaded())
        delete istanza_.data();
    if (!istanza_)
        istanza_ = new fmLogin(FinestraPrincipale());
    return *istanza_;
}

void fmLogin::Form_Load()
{
    caricata_ = true;
    setCaption(QStringLiteral("Accesso"));
    setToolWindowBorder();
    setClientSizeTwips(6345, 3645);
    CenterOnScreen();
    txtUserName->setFocus();
    OperatoreCorrente.clear();
}

void fmLogin::Form_Unload()
{
    // Every way of closing but a successful "OK" leaves nobody logged in.
    if (!accesso_)
        OperatoreCorrente.clear();
    txtPassword->clear();
}

void fmLogin::keyPressEvent(QKeyEvent* event)
{
    // Esc answers "Annulla".
    if (event->matches(QKeySequence::Cancel)) {
        cmdCancel->click();
        return;
    }
    forms::Form::keyPressEvent(event);
}

void fmLogin::cmdCancel_Click()
{
    OperatoreCorrente.clear();
    Unload();
}

void fmLogin::cmdModifica_Click()
{
    if (VerificaAccesso(2))
        ApriOperatore(tipi::ApreTrascrittoreProprio);
}

void fmLogin::cmdNuova_Click()
{
    ApriOperatore(tipi::ApreNuovoTrascrittore);
}

void fmLogin::cmdOK_Click()
{
    if (VerificaAccesso(0))
        Unload();
}

bool fmLogin::VerificaAccesso(unsigned char modo)
{
    const QString nome = txtUserName->text();
    const QString password = txtPassword->text();

    if (vuoto(password) || vuoto(nome)) {
        forms::MsgBox(QStringLiteral("Inserire il nome e la password"));
        return false;
    }

    // The transcribers of that name, ignoring letter case, and password; the
    // first one logs in.
    const QStringList codici = OperatoriConCredenziali(ConnessioneCorrente(), nome, password);
    if (!codici.isEmpty()) {
        if (modo == 0) {
            // The hash replaces the password stored as typed of every operator
            // that matched; a file that cannot take the write now keeps them
            // until a later log-in.
            try {
                SostituisciPasswordInChiaro(ConnessioneCorrente(), codici, password);
            } catch (const platform::Error&) {
            }
            OperatoreCorrente = codici.first();
            accesso_ = true;
        } else
            CodiceDaModificare = codici.first();
        return true;
    }

    forms::MsgBox(QStringLiteral("Password inesistente"));
    txtPassword->setFocus();
    forms::SelectAllText(txtPassword);
    if (modo == 0)
        OperatoreCorrente.clear();
    return false;
}

void fmLogin::ApriOperatore(int tipoOperatore)
{
    // The dialog stays open under the editor: the user logs in afterwards.
    Apertura a;
    a.NomeForm = QStringLiteral("fmOperatore");
    a.Variabili.append({"TipoOperatore", tipoOperatore});
    if (tipoOperatore == tipi::ApreTrascrittoreProprio)
        a.Variabili.append({"OperatoreLocale", CodiceDaModificare});
    a.Variabili.append({"Percorso", PercorsoArchivio});
    a.Variabili.append({"TipoLock", short(3)});
    ApriFinestra(a);
}
