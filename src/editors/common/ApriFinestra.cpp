/*
 * Creates editors by form name and takes each through its life, from the push on Finestre to its
 * release. ApriFinestra gets the instance from CreaScheda, which tries the factories registered at
 * run time before the program's own list, and sets its variables as Qt properties. Finestre holds
 * bare pointers, so an editor's entry is removed before the instance is destroyed, on the normal
 * path and after an exception.
 */
#include "editors/common/ApriFinestra.h"

#include "core/modLorvane.h"

#include <QMap>
#include <QMetaProperty>
#include <algorithm>
#include <stdexcept>

namespace modLorvane {

namespace {

QMap<QString, FabbricaScheda>& registrate()
{
    // Built at the first call, so a factory can be registered before main runs, whatever the order
    // of the static objects.
    static QMap<QString, FabbricaScheda> fabbriche;
    return fabbriche;
}

// The program's own editors, given by the layer above them.
ElencoSchede proprie = nullptr;

void togliDaFinestre(const SchedaRecord* scheda)
{
    // Runs from the top down to 1 and so spares the placeholder: with three elements it looks at
    // 2, then 1.
    for (size_t i = Finestre.size(); i-- > 1;)
        if (Finestre[i].Modulo == scheda) {
            Finestre.erase(Finestre.begin() + long(i));
            return;
        }
}

} // namespace

std::unique_ptr<SchedaRecord> CreaScheda(const QString& nomeForm)
{
    const auto it = registrate().constFind(nomeForm);
    if (it != registrate().constEnd())
        return (*it)();
    return proprie ? proprie(nomeForm) : nullptr;
}

void ImpostaSchedeProprie(ElencoSchede elenco) { proprie = elenco; }

void RegistraScheda(const QString& nomeForm, FabbricaScheda fabbrica)
{
    if (fabbrica)
        registrate().insert(nomeForm, std::move(fabbrica));
    else
        registrate().remove(nomeForm);
}

void ImpostaVariabile(SchedaRecord& scheda, const QByteArray& nome, const QVariant& valore)
{
    const QMetaObject* mo = scheda.metaObject();
    const int indice = mo->indexOfProperty(nome.constData());
    if (indice < 0)
        throw std::logic_error(QStringLiteral("%1 non ha la variabile %2")
                                   .arg(scheda.FormName(), QString::fromLatin1(nome))
                                   .toStdString());
    // write converts the value where it can and returns false where it cannot.
    if (!mo->property(indice).write(&scheda, valore))
        throw std::logic_error(QStringLiteral("il valore dato alla variabile %1 di %2 non è del tipo giusto")
                                   .arg(QString::fromLatin1(nome), scheda.FormName())
                                   .toStdString());
}

void ApriFinestra(const Apertura& a)
{
    std::unique_ptr<SchedaRecord> scheda = CreaScheda(a.NomeForm);
    if (!scheda)
        throw std::logic_error(QStringLiteral("nessuna scheda si chiama %1").arg(a.NomeForm).toStdString());
    SchedaRecord* f = scheda.get();
    Finestre.push_back(Finestra{f});
    try {
        for (const auto& [nome, valore] : a.Variabili)
            ImpostaVariabile(*f, nome, valore);
        // The load reads the variables: it runs only now, at the first access
        // to Label2 or the caption, or else when the editor is shown.
        const bool caricaPrima = a.Label2 || a.Caption || a.Prepara;
        if (caricaPrima)
            f->Load();
        // A load that found nothing to show has closed the editor already.
        if (!caricaPrima || f->IsLoaded()) {
            if (a.Label2) {
                if (!f->Label2)
                    throw std::logic_error(QStringLiteral("%1 non ha Label2").arg(f->FormName()).toStdString());
                f->Label2->setText(a.Label2->Caption);
                f->Label2->Tag = a.Label2->Tag;
            }
            if (a.Caption)
                f->setCaption(*a.Caption);
            if (a.Prepara)
                a.Prepara(*f);
            f->ShowModal();
        }
        // Runs also for an editor that closed itself during its load and was not shown.
        if (a.Chiusa)
            a.Chiusa(*f);
    } catch (...) {
        if (f->IsLoaded())
            forms::Guarded([f] { f->Unload(); });
        togliDaFinestre(f);
        throw;
    }
    togliDaFinestre(f);
    // Released before Dopo, so the reload finds the editor gone; after an exception Dopo does not
    // run.
    scheda.reset();
    if (a.Dopo)
        a.Dopo();
}

} // namespace modLorvane
