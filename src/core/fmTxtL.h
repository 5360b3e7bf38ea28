#pragma once
// The long-text dialog: a title, a body with its own font size, "&Salva",
// "&Controlla" (the spell check) and "&Chiudi". Text and title come from and
// go back to the text exchange of the code module.
#include "platform/forms.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;
class QScrollBar;

class fmTxtL : public forms::Form {
public:
    explicit fmTxtL(QWidget* parent = nullptr);

    QString FormName() const override { return QStringLiteral("fmTxtL"); }

    // 1 read-only; anything else editable. Kept from one use to the next.
    short TipoLock = 0;

    QLabel* Label2;
    QLineEdit* Text2;
    QPlainTextEdit* Text1;
    QFrame* Frame1;
    QPushButton* Command1;
    QPushButton* Command2;
    QLabel* Label1[2];
    QScrollBar* HScroll1;
    QPushButton* Command4;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Disegno();
    void Command1_Click();
    void Command2_Click();
    void Command4_Click();
    void Form_Resize();
    void HScroll1_Change();
    void Text1_Change();
    void Text2_Change();
};

namespace modLorvane {
// The one long-text dialog of the program, made on first use.
fmTxtL& TxtL();
} // namespace modLorvane
