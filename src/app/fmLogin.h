#pragma once
// The log-in dialog: a transcriber's name and password make that transcriber
// the current operator; the dialog may be dismissed, and then nobody is
// logged in.
#include "platform/forms.h"

#include <QPointer>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class fmLogin : public forms::Form {
    Q_OBJECT
public:
    explicit fmLogin(QWidget* parent = nullptr);
    QString FormName() const override { return QStringLiteral("fmLogin"); }

    // The one shared instance; once a showing has ended, the next call gives
    // a newly loaded form (both boxes empty).
    static fmLogin& Istanza();

    QLabel* Label1 = nullptr;
    std::array<QLabel*, 2> lblLabels{};
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdNuova = nullptr;
    QPushButton* cmdModifica = nullptr;

    void cmdCancel_Click();
    void cmdModifica_Click();
    void cmdNuova_Click();
    void cmdOK_Click();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Mode 0 logs in, mode 2 finds the operator that "&Modifica" opens.
    bool VerificaAccesso(unsigned char modo);
    // Opens the operator editor: 0 a new transcriber, 1 the one just found.
    void ApriOperatore(int tipoOperatore);

    QString CodiceDaModificare;
    bool caricata_ = false;
    bool accesso_ = false; // a successful "OK" logged somebody in

    static QPointer<fmLogin> istanza_;
};
