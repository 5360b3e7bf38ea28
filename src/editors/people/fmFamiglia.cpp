#include "editors/people/fmFamiglia.h"

#include "core/codici.h"
#include "core/modLorvane.h"
#include "core/tipi.h"
#include "editors/common/ApriFinestra.h"
#include "editors/common/PannelloCollegamenti.h"
#include "editors/people/fmEvento.h"
#include "editors/people/fmIndividuo.h"

#include <QGroupBox>
#include <QRadioButton>

const SchedaRecord::Modello& fmFamiglia::Disegno()
{
    static const Modello m{
        .NomeForm = QStringLiteral("fmFamiglia"),
        .Titolo = QStringLiteral("Famiglia"),
        .Tabella = QStringLiteral("Famiglie"),
        .Chiave = "FamigliaLocale",
        .Lettera = QStringLiteral("F"),
        .BitClasse = tipi::InseribileFamiglia,
        .Fonti = {
            PannelloCollegamenti::FonteAllegati(),
            // Spouses and parents; children are never listed.
            {.Sql = QStringLiteral("SELECT FamiglieConiugi.CodiceIndividuo, Traduzioni.{Lingua}, Individui.Ruolo "
                                   "FROM (FamiglieConiugi INNER JOIN Individui "
                                   "ON Individui.Codice = FamiglieConiugi.CodiceIndividuo) "
                                   "INNER JOIN Traduzioni ON Individui.Ruolo = Traduzioni.Codice "
                                   "WHERE FamiglieConiugi.CodiceFamiglia = ?"),
             .ColonnaTesto = 1, .ColonnaChiave = 0, .ColonnaTag = 2},
            fmEvento::FonteEventi(),
            PannelloCollegamenti::FonteOperatori(),
        },
        .AltezzaClient = 3510,
        .Frame2 = std::nullopt,
        .Frame1 = {120, 120, 4815, 2655},
        .Command1 = {1800, 3000, 1335, 375},
        .CaptionCommand1 = QStringLiteral("Chiudi"),
        .MessaggioRimosso = QStringLiteral("Questa famiglia non ha più componenti ed è stata eliminata."),
    };
    return m;
}

fmFamiglia::fmFamiglia(QWidget* parent) : SchedaRecord(Disegno(), parent) {}

void fmFamiglia::Command1_Click()
{
    Unload();
}

void fmFamiglia::CaricaDettagli()
{
    SchedaRecord::CaricaDettagli();
    if (!IsLoaded() || FamigliaLocale.isEmpty() || !adoDettagli || adoDettagli->EOF())
        return;
    // fmIndividuo opens an existing family without passing VoceLocale, so it has to come from the
    // row; persons opened from here receive it.
    VoceLocale = modLorvane::StringaNonNulla(adoDettagli->Fields(QStringLiteral("Voce")).Value());
}

bool fmFamiglia::TipoInseribile(int tipo) const
{
    if (tipo == tipi::ConiugeMaschio || tipo == tipi::ConiugeFemmina) {
        if (TipoFamigliaLocale != tipi::FamigliaConiuge)
            return false;
        const auto& f = modLorvane::Finestre;
        // The editor just below this one, the top of the stack.
        auto* sotto = f.size() >= 2 ? dynamic_cast<fmIndividuo*>(f[f.size() - 2].Modulo) : nullptr;
        if (!sotto)
            return true;
        return sotto->Option1.value(1)->isChecked() ? tipo == tipi::ConiugeFemmina : tipo == tipi::ConiugeMaschio;
    }
    if (tipo == tipi::GenitoreMaschio || tipo == tipi::GenitoreFemmina)
        return TipoFamigliaLocale == tipi::FamigliaGenitori;
    return true;
}

bool fmFamiglia::ConiugeGiaInserito(int tipo)
{
    // A declarant is never one too many.
    if (tipo == tipi::RuoloDichiarante || !tipi::CategoriaPersona(tipo))
        return false;
    bool rifiuto = false;
    bool conRuolo = false;
    const int n = Frame1->NumeroCollegamenti();
    for (int i = 0; i < n && !rifiuto; ++i) {
        const int t = Frame1->Collegamento(i).Tag.toInt();
        if (tipi::CategoriaConiuge(t) && t == tipo)
            rifiuto = true;
        else if (tipi::RuoloDellaVoce(t))
            conRuolo = true;
    }
    if (!rifiuto && conRuolo)
        for (int i = 0; i < n && !rifiuto; ++i)
            rifiuto = tipi::CategoriaConiuge(Frame1->Collegamento(i).Tag.toInt());
    if (rifiuto)
        forms::MsgBox(QStringLiteral("Questo tipo di coniuge è già stato inserito"));
    return rifiuto;
}

bool fmFamiglia::HaComponenti()
{
    // An unsaved family counts its opener, whom PreparaNuovo will insert as the first member.
    if (FamigliaLocale.isEmpty())
        return !IndividuoLocale.isEmpty();
    ado::Recordset rs;
    // FamiglieGenitori holds the children, so a family known only by a child counts too. One row
    // is enough for the answer; the code is bound twice, once for each half of the union.
    rs.Open(QStringLiteral("SELECT 1 FROM FamiglieConiugi WHERE CodiceFamiglia = ? "
                           "UNION ALL SELECT 1 FROM FamiglieGenitori WHERE CodiceFamiglia = ? LIMIT 1"),
            Connessione(), ado::adOpenStatic, ado::adLockReadOnly, {FamigliaLocale, FamigliaLocale});
    return !rs.EOF();
}

bool fmFamiglia::ControllaNuovo(int tipo)
{
    if (Frame1->NumeroCollegamenti() > 0 && ConiugeGiaInserito(tipo))
        return false;
    // A family without members is removed by the next deletion's clean-up,
    // with whatever was given to it.
    if (!tipi::CategoriaConiuge(tipo) && !HaComponenti()) {
        forms::MsgBox(QStringLiteral("Inserire prima un coniuge o un genitore della famiglia."));
        return false;
    }
    return true;
}

bool fmFamiglia::PreparaNuovo()
{
    if (!FamigliaLocale.isEmpty())
        return true;
    ado::Connection& c = Connessione();
    QString codice;
    {
        ado::Transaction unita(c);
        codice = modLorvane::NuovoCodice(QStringLiteral("Famiglie"));
        c.Execute(QStringLiteral("INSERT INTO Famiglie (Voce, Codice, Ruolo, Modifica) VALUES (?, ?, ?, ?)"),
                  {VoceLocale, codice, TipoFamigliaLocale, modLorvane::Adesso()});
        modLorvane::CollegaOperatore(c, ConOperatore, codice);
        if (!IndividuoLocale.isEmpty()) {
            if (TipoFamigliaLocale == tipi::FamigliaConiuge)
                InserisciConiugi(IndividuoLocale, codice);
            else
                InserisciGenitori(IndividuoLocale, codice);
        }
        unita.Commit();
    }
    FamigliaLocale = codice;
    ApriDettagli(codice);
    return true;
}

namespace {

// Adds the membership unless the pair is there already.
void inserisciMembro(ado::Connection& c, const char* tabella, const QString& individuo, const QString& famiglia)
{
    c.Execute(QStringLiteral("INSERT INTO %1 (CodiceIndividuo, CodiceFamiglia) SELECT ?, ? "
                             "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE CodiceIndividuo = ? AND CodiceFamiglia = ?)")
                  .arg(QLatin1String(tabella)),
              {individuo, famiglia, individuo, famiglia});
}

} // namespace

void fmFamiglia::InserisciConiugi(const QString& individuo, const QString& famiglia)
{
    inserisciMembro(Connessione(), "FamiglieConiugi", individuo, famiglia);
}

void fmFamiglia::InserisciGenitori(const QString& individuo, const QString& famiglia)
{
    inserisciMembro(Connessione(), "FamiglieGenitori", individuo, famiglia);
}

SchedaRecord::Esito fmFamiglia::NuovoProprio(int tipo, const VoceCollegamento& scelta)
{
    modLorvane::Apertura a;
    std::function<void()> poi;
    if (tipi::CategoriaPersona(tipo)) {
        a.NomeForm = QStringLiteral("fmIndividuo");
        a.Variabili = {{"Percorso", Percorso}, {"VoceLocale", VoceLocale}, {"ConOperatore", ConOperatore},
                       {"TipoLock", TipoLock}};
        a.Label2 = modLorvane::Etichetta{scelta.Text, QString::number(tipo)};
        if (tipi::CategoriaConiuge(tipo)) {
            const bool maschio = tipi::Maschio(tipo);
            a.Prepara = [maschio](SchedaRecord& s) {
                auto& p = static_cast<fmIndividuo&>(s);
                p.Frame3.value(0)->setEnabled(false);
                p.Option1.value(maschio ? 1 : 2)->setChecked(true);
            };
            modLorvane::IndividuoCorrente.clear();
            // The person that editor itself saved, not whoever was saved
            // last in an editor opened from it.
            auto salvato = std::make_shared<QString>();
            a.Chiusa = [this, salvato](SchedaRecord& s) {
                *salvato = static_cast<fmIndividuo&>(s).IndividuoLocale;
                modLorvane::IndividuoCorrente = IndividuoLocale;
            };
            poi = [this, salvato] {
                if (!salvato->isEmpty())
                    InserisciConiugi(*salvato, FamigliaLocale);
            };
        }
    } else if (tipi::EventoFamiglia(tipo)) {
        a.NomeForm = QStringLiteral("fmEvento");
        a.Variabili = {{"Percorso", Percorso}, {"EventoLocaleTipo", QString::number(tipo)},
                       {"VoceLocale", FamigliaLocale}, {"ConOperatore", ConOperatore}, {"TipoLock", TipoLock}};
        a.Label2 = modLorvane::Etichetta{scelta.Text, QString::number(tipo)};
        a.Caption = QStringLiteral("Evento di ") + Caption();
    } else {
        return Esito::NonGestito;
    }
    ApriDalPannello(a, poi);
    return Esito::Fermo;
}

SchedaRecord::Esito fmFamiglia::ApriProprio(int tipo, const VoceCollegamento& voce)
{
    modLorvane::Apertura a;
    if (tipi::CategoriaPersona(tipo)) {
        if (modLorvane::FinestraGiaAperta(QStringLiteral("fmIndividuo"), voce.Key))
            return Esito::Fermo;
        a.NomeForm = QStringLiteral("fmIndividuo");
        a.Variabili = {{"Percorso", Percorso}, {"IndividuoLocale", voce.Key}, {"VoceLocale", VoceLocale},
                       {"ConOperatore", ConOperatore}, {"TipoLock", TipoLock}};
        const QString testo = voce.Text;
        a.Prepara = [testo](SchedaRecord& s) { s.Label2->setText(testo); };
    } else if (tipi::EventoFamiglia(tipo)) {
        a.NomeForm = QStringLiteral("fmEvento");
        a.Variabili = {{"Percorso", Percorso}, {"EventoLocale", voce.Key}, {"VoceLocale", FamigliaLocale},
                       {"ConOperatore", ConOperatore}, {"TipoLock", TipoLock}};
        a.Label2 = modLorvane::Etichetta{voce.Text, voce.Tag};
        a.Caption = voce.Text;
    } else {
        return Esito::NonGestito;
    }
    ApriDalPannello(a);
    return Esito::Fermo;
}
