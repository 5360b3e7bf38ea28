#pragma once
// Helpers for the tests of the person, family and event editors: opening
// one by the protocol, and driving the next one an editor opens.
#include "editors/common/ApriFinestra.h"
#include "editors/common/PannelloCollegamenti.h"
#include "editors/people/fmEvento.h"
#include "editors/people/fmFamiglia.h"
#include "editors/people/fmIndividuo.h"
#include "support/ScriptedUi.h"

#include <QList>
#include <QRadioButton>
#include <functional>
#include <optional>

// The next editor of class F that is shown: `dentro` runs while it is shown,
// and the editor is then closed (without saving) unless `dentro` closed it.
template <class F>
void Attendi(ScriptedUi& ui, const std::function<void(F&)>& dentro = {})
{
    ui.expectModal(F::Disegno().NomeForm, [dentro](forms::Form& f) {
        auto& s = static_cast<F&>(f);
        if (dentro)
            dentro(s);
        if (s.IsLoaded())
            s.Unload();
    });
}

// Opens an editor of class F with these variables (after Percorso, before
// ConOperatore and TipoLock 3) and runs `dentro` while it is shown.
template <class F>
void Apri(ScriptedUi& ui, const QString& percorso, const QList<QPair<QByteArray, QVariant>>& variabili,
          const std::function<void(F&)>& dentro, const std::optional<modLorvane::Etichetta>& label2 = {},
          const std::optional<QString>& caption = {}, short tipoLock = 3, const QString& operatore = {})
{
    Attendi<F>(ui, dentro);
    modLorvane::Apertura a;
    a.NomeForm = F::Disegno().NomeForm;
    a.Variabili.append({"Percorso", percorso});
    a.Variabili.append(variabili);
    a.Variabili.append({"ConOperatore", operatore});
    a.Variabili.append({"TipoLock", tipoLock});
    a.Label2 = label2;
    a.Caption = caption;
    modLorvane::ApriFinestra(a);
}

// The kind codes offered in an editor's pick list.
inline QList<int> CodiciOfferti(const SchedaRecord& s)
{
    QList<int> codici;
    for (int i = 0; i < s.Frame1->NumeroTipi(); ++i)
        codici << PannelloCollegamenti::CodiceTipo(s.Frame1->Tipo(i));
    return codici;
}

// The list as "Key:Text:Tag" items.
inline QStringList Elenco(const SchedaRecord& s)
{
    QStringList t;
    for (int i = 0; i < s.Frame1->NumeroCollegamenti(); ++i) {
        const VoceCollegamento v = s.Frame1->Collegamento(i);
        t << v.Key + ":" + v.Text + ":" + v.Tag;
    }
    return t;
}

// Selects the list item whose Key is `codice`; false when there is none.
inline bool ScegliElemento(SchedaRecord& s, const QString& codice)
{
    for (int i = 0; i < s.Frame1->NumeroCollegamenti(); ++i)
        if (s.Frame1->Collegamento(i).Key == codice) {
            s.Frame1->ScegliCollegamento(i);
            return true;
        }
    return false;
}

// Chooses the kind and presses "Nuovo"; false when the kind is not offered.
inline bool PremiNuovo(SchedaRecord& s, int tipo)
{
    if (!s.Frame1->ScegliTipo(tipo))
        return false;
    s.Command3_Click(0);
    return true;
}

// Selects the item and presses "Elimina" (1) or "Apri" (2); false when the
// list has no such item.
inline bool PremiSu(SchedaRecord& s, const QString& codice, int pulsante)
{
    if (!ScegliElemento(s, codice))
        return false;
    s.Command3_Click(pulsante);
    return true;
}
