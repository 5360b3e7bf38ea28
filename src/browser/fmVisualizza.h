#pragma once
// The scope dialog of the "&Tabelle" menu: the current context, or all
// entries, all registers or all archives, and the person summary.
#include "platform/forms.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <array>

class fmVisualizza : public forms::Form {
    Q_OBJECT
public:
    explicit fmVisualizza(QWidget* parent = nullptr);
    QString FormName() const override { return QStringLiteral("fmVisualizza"); }

    // Frame1(0) "Archivio", (1) "Registro", (2) "Voce", (3) "Dettagli".
    std::array<QGroupBox*, 4> Frame1{};
    // Pairs per frame: (0, 1) archive, (2, 3) register, (4, 5) entry,
    // (6, 7) details; the second of each pair widens the scope.
    std::array<QRadioButton*, 8> Option1{};
    QPushButton* Command1 = nullptr;

    void Option1_Click(int Index);
    void Command1_Click();

    // Places the "OK" button (top in twips).
    void setOkTop(double twips);

protected:
    void Form_Load() override;
};
