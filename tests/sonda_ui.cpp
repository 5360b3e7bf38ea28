// Not a test of the program: each function leaves one step of a ScriptedUi
// unused (or one failure unchecked), so that test_forms can see the seam
// fail it. "tuttoUsato" uses every step and passes.
#include "platform/forms.h"
#include "support/ScriptedUi.h"

#include <QtTest>

class SondaUi : public QObject {
    Q_OBJECT

private slots:
    void rispostaInutilizzata()
    {
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, QStringLiteral("Attenzione"));
    }
    void driverInutilizzato()
    {
        ScriptedUi ui;
        ui.expectModal(QStringLiteral("fmIndividuo"), [](forms::Form& f) { f.Unload(); });
    }
    void fileInutilizzato()
    {
        ScriptedUi ui;
        ui.expectFile(QStringLiteral("/tmp/x.txt"));
    }
    void cartellaInutilizzata()
    {
        ScriptedUi ui;
        ui.expectFolder(QStringLiteral("/tmp"));
    }
    void shellInutilizzata()
    {
        ScriptedUi ui;
        ui.expectShellResult(false);
    }
    void messaggioInatteso()
    {
        ScriptedUi ui;
        forms::MsgBox(QStringLiteral("Sorpresa"));
    }
    void tuttoUsato()
    {
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, QStringLiteral("Attenzione"));
        ui.expectShellResult(true);
        forms::MsgBox(QStringLiteral("Attenzione"));
        QVERIFY(forms::ShellOpen(QStringLiteral("x")));
    }
};

QTEST_MAIN(SondaUi)
#include "sonda_ui.moc"
