#pragma once
// Small helpers for the tests of the editors: opening an editor by the
// opening protocol and driving the long-text dialog, through ScriptedUi.
#include "core/fmTxtL.h"
#include "editors/common/ApriFinestra.h"
#include "editors/common/PannelloCollegamenti.h"
#include "editors/sources/fmArchivio.h"
#include "support/ScriptedUi.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <optional>

// Opens the editor named in `ap` by the opening protocol and runs `dentro`
// on it while it is shown; an editor that `dentro` left open is closed by
// its close box.
template <class Scheda>
inline void ApriEditore(ScriptedUi& ui, const modLorvane::Apertura& ap,
                        const std::function<void(Scheda&)>& dentro)
{
    ui.expectModal(ap.NomeForm, [dentro](forms::Form& f) {
        auto& s = static_cast<Scheda&>(f);
        dentro(s);
        if (s.IsLoaded())
            s.close();
    });
    modLorvane::ApriFinestra(ap);
}

// Opens an archive editor as the browser does and runs `dentro` while it is
// shown; an editor that `dentro` left open is closed by its close box.
inline void ApriArchivio(ScriptedUi& ui, const QString& percorso, const QString& codice,
                         const std::function<void(fmArchivio&)>& dentro,
                         const QString& operatore = {}, short tipoLock = 3,
                         const std::optional<QString>& caption = {})
{
    modLorvane::Apertura ap;
    ap.NomeForm = QStringLiteral("fmArchivio");
    ap.Variabili = {{"Percorso", percorso}, {"ArchivioLocale", codice},
                    {"ConOperatore", operatore}, {"TipoLock", tipoLock}};
    ap.Caption = caption;
    ApriEditore(ui, ap, dentro);
}

// Opens an editor by the opening protocol with these variables and runs
// `dentro` while it is shown; an editor that `dentro` left open is closed by
// its close box.
template <class Scheda>
void ApriScheda(ScriptedUi& ui, const QString& nomeForm, const QList<QPair<QByteArray, QVariant>>& variabili,
                const std::function<void(Scheda&)>& dentro, const std::optional<QString>& caption = {})
{
    ui.expectModal(nomeForm, [dentro](forms::Form& f) {
        auto& s = static_cast<Scheda&>(f);
        dentro(s);
        if (s.IsLoaded())
            s.close();
    });
    modLorvane::Apertura ap;
    ap.NomeForm = nomeForm;
    ap.Variabili = variabili;
    ap.Caption = caption;
    modLorvane::ApriFinestra(ap);
}

// The next long-text dialog: `dentro` runs while it is shown; the dialog is
// then closed with "&Chiudi" unless `dentro` closed it.
inline void AttendiTesto(ScriptedUi& ui, const std::function<void(fmTxtL&)>& dentro)
{
    ui.expectModal(QStringLiteral("fmTxtL"), [dentro](forms::Form& f) {
        auto& d = static_cast<fmTxtL&>(f);
        dentro(d);
        if (d.IsLoaded())
            d.Command4->click();
    });
}

// Types a title and a body into the dialog and keeps them with "&Salva".
inline void ScriviTesto(fmTxtL& d, const QString& titolo, const QString& corpo)
{
    d.Text2->setText(titolo);
    d.Text1->setPlainText(corpo);
    d.Command1->click();
}

// The focus leaves the box as by the Tab key.
inline void LasciaCasella(QWidget* box)
{
    QFocusEvent uscita(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &uscita);
}

// Chooses the kind and presses a button of the panel.
inline void Premi(SchedaRecord& s, int pulsante, std::optional<int> tipo = std::nullopt)
{
    if (tipo)
        s.Frame1->ScegliTipo(*tipo);
    s.Command3_Click(pulsante);
}
