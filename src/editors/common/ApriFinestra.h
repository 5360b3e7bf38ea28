#pragma once
// The opening protocol of the editors, the one routine that every opener
// (the browser, the log-in dialog, the linked-records panels) calls:
//   1. a new instance of the editor is pushed on Finestre;
//   2. its public variables are set, in the order given;
//   3. optionally its Label2 (caption and tag) is set, which loads it;
//   4. optionally its caption is set, which loads it if 3 did not;
//   5. it is shown modally (loaded first if 3 and 4 did not);
//   6. the instance is released;
//   7. the opener reloads its list or refreshes its table.
//
//   ApriFinestra({.NomeForm = "fmArchivio",
//                 .Variabili = {{"Percorso", p}, {"ArchivioLocale", c},
//                               {"ConOperatore", o}, {"TipoLock", 3}},
//                 .Caption = QStringLiteral("Archivio")});
#include "editors/common/SchedaRecord.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace modLorvane {

// The caption and the tag of an editor's Label2.
struct Etichetta {
    QString Caption;
    QString Tag;
};

struct Apertura {
    QString NomeForm;
    // Public variables by name, set in this order.
    QList<QPair<QByteArray, QVariant>> Variabili;
    std::optional<Etichetta> Label2 = {};
    std::optional<QString> Caption = {};
    // Runs on the loaded editor just before it is shown.
    std::function<void(SchedaRecord&)> Prepara = {};
    // Runs on the editor once it has closed, before it is released.
    std::function<void(SchedaRecord&)> Chiusa = {};
    // The opener's reload or refresh, once the editor is released.
    std::function<void()> Dopo = {};
};

// Opens an editor by the protocol. A name that no editor has is a fault of
// the opener: raises std::logic_error and opens nothing.
void ApriFinestra(const Apertura& apertura);

// A new instance of the editor named, or null when the program has none.
using FabbricaScheda = std::function<std::unique_ptr<SchedaRecord>()>;
std::unique_ptr<SchedaRecord> CreaScheda(const QString& nomeForm);
// Makes the editor of that name come from this factory (an empty factory
// restores the program's own); for editors added at run time and tests.
void RegistraScheda(const QString& nomeForm, FabbricaScheda fabbrica);
// The program's own editors by form name, null for a name that is none of
// them. The editors' registry above this layer (editors/schede.cpp) gives it
// once, before main runs.
using ElencoSchede = std::unique_ptr<SchedaRecord> (*)(const QString& nomeForm);
void ImpostaSchedeProprie(ElencoSchede elenco);

// Sets a public variable by its name; raises std::logic_error when the
// editor has no variable of that name or the value does not fit it.
void ImpostaVariabile(SchedaRecord& scheda, const QByteArray& nome, const QVariant& valore);

} // namespace modLorvane
