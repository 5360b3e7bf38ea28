#pragma once
// The close dialog: close, back up first, or cancel the close.
#include "platform/forms.h"

#include <QPushButton>
#include <array>

class fmChiudi : public forms::Form {
    Q_OBJECT
public:
    explicit fmChiudi(QWidget* parent = nullptr);
    QString FormName() const override { return QStringLiteral("fmChiudi"); }

    std::array<QPushButton*, 3> Command1{};

    void Command1_Click(int Index);

protected:
    void Form_Load() override;
    bool Form_QueryUnload() override;

private:
    bool risposto_ = false;
};
