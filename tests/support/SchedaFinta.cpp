/*
 * Puts recording editors in the place of real ones: Registra gives modLorvane a maker for each
 * form name, and an editor built by it notes its variables, captions and the window count in a
 * shared list when it is first activated. The list outlives the editors, so a test can read it
 * after they have closed. Names and list are static, so without Ripristina they carry over into
 * the next test.
 */
#include "support/SchedaFinta.h"

#include "core/modLorvane.h"
#include "editors/common/ApriFinestra.h"

#include <QMap>
#include <QMetaProperty>

QStringList SchedaFinta::registrate_;

namespace {

// The key variable of each editor.
QByteArray chiavePer(const QString& nomeForm)
{
    static const QMap<QString, QByteArray> chiavi = {
        {"fmArchivio", "ArchivioLocale"}, {"fmRegistro", "RegistroLocale"}, {"fmVoce", "VoceLocale"},
        {"fmIndividuo", "IndividuoLocale"}, {"fmFamiglia", "FamigliaLocale"}, {"fmEvento", "EventoLocale"},
        {"fmOperatore", "OperatoreLocale"}, {"fmLuogo", "LuogoLocale"}, {"fmRecapito", "RecapitoLocale"}};
    // A form name outside the table falls back to OperatoreLocale, so the lookup in the
    // constructor finds a member and chiave_ is not null: "fmVoce" leads to "VoceLocale" and then
    // to &VoceLocale.
    return chiavi.value(nomeForm, "OperatoreLocale");
}

const SchedaRecord::Modello& modelloPer(const QString& nomeForm)
{
    // Static, so the reference handed to the base constructor stays valid after the call.
    static QMap<QString, SchedaRecord::Modello> modelli;
    auto it = modelli.find(nomeForm);
    if (it == modelli.end()) {
        SchedaRecord::Modello m;
        m.NomeForm = nomeForm;
        m.Titolo = QStringLiteral("Finta");
        m.Chiave = chiavePer(nomeForm);
        m.Frame2.reset();
        it = modelli.insert(nomeForm, m);
    }
    return *it;
}

} // namespace

SchedaFinta::SchedaFinta(const QString& nomeForm) : SchedaRecord(modelloPer(nomeForm))
{
    const QMap<QByteArray, QString*> chiavi = {
        {"ArchivioLocale", &ArchivioLocale}, {"RegistroLocale", &RegistroLocale}, {"VoceLocale", &VoceLocale},
        {"IndividuoLocale", &IndividuoLocale}, {"FamigliaLocale", &FamigliaLocale}, {"EventoLocale", &EventoLocale},
        {"OperatoreLocale", &OperatoreLocale}, {"LuogoLocale", &LuogoLocale}, {"RecapitoLocale", &RecapitoLocale}};
    chiave_ = chiavi.value(chiavePer(nomeForm));
    Label2 = new EtichettaTipo(this);
}

SchedaFinta::~SchedaFinta() = default;

QList<SchedaFinta::Apertura>& SchedaFinta::aperture()
{
    static QList<Apertura> elenco;
    return elenco;
}

void SchedaFinta::Registra(const QStringList& nomi)
{
    Ripristina();
    for (const QString& nome : nomi)
        modLorvane::RegistraScheda(nome, [nome] { return std::make_unique<SchedaFinta>(nome); });
    registrate_ = nomi;
}

void SchedaFinta::Ripristina()
{
    for (const QString& nome : registrate_)
        modLorvane::RegistraScheda(nome, {});
    registrate_.clear();
    aperture().clear();
}

void SchedaFinta::CaricaDettagli() {}

void SchedaFinta::Form_Activate()
{
    // A window can be activated again, for instance after a dialog over it closes; only the first
    // time counts as an opening.
    if (mostrata_)
        return;
    mostrata_ = true;
    Apertura a;
    a.nomeForm = FormName();
    const QMetaObject* mo = metaObject();
    // The editors' own variables: those of the template and of this class.
    for (int i = SchedaRecord::staticMetaObject.propertyOffset(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        a.variabili.insert(QString::fromLatin1(p.name()), p.read(this));
    }
    a.caption = Caption();
    a.label2Caption = Label2->text();
    a.label2Tag = Label2->Tag;
    a.caricataPrimaDellaVisione = IsLoaded();
    a.finestre = int(modLorvane::Finestre.size());
    aperture().append(a);
}
