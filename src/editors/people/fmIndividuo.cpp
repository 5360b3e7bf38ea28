#include "editors/people/fmIndividuo.h"

#include "editors/people/fmEvento.h"

#include "core/modLorvane.h"
#include "core/tipi.h"
#include "editors/common/ApriFinestra.h"
#include "editors/common/PannelloCollegamenti.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// The field of each group and the values its second and third buttons stand for.
struct Gruppo {
    const char* campo;
    const char* caption;
    // The first value belongs to button 1 and the second to button 2; button 0, "?", stands for
    // Null.
    const char* valori[2];
};
// The order fixes the group numbers used in Frame3, Option1, letto_ and noto_. Sesso must stay
// first: its lock, the check before a new family and the family editor's use of buttons 1 and 2
// rely on it being group 0.
constexpr Gruppo kGruppi[3] = {
    {"Sesso", "Sesso", {"M", "F"}},
    {"Legittimo", "Legittimo", {"S", "N"}},
    {"Vivente", "Vivente", {"S", "N"}},
};

} // namespace

const SchedaRecord::Modello& fmIndividuo::Disegno()
{
    auto casella = [](int i, const char* campo, double top) {
        return Casella{.Indice = i, .Campo = QString::fromUtf8(campo), .Etichetta = QString::fromUtf8(campo),
                       .Box = {i == 0 ? 1275.0 : 1260.0, top, 3735, 285},
                       .EtichettaLeft = i == 0 ? 240.0 : 225.0};
    };
    static const Modello m{
        .NomeForm = QStringLiteral("fmIndividuo"),
        .Titolo = QStringLiteral("Individuo"),
        .Tabella = QStringLiteral("Individui"),
        .Chiave = "IndividuoLocale",
        .Lettera = QStringLiteral("I"),
        .BitClasse = tipi::InseribileIndividuo,
        .CodiceCorrente = &modLorvane::IndividuoCorrente,
        .Caselle = {casella(0, "Precisazione", 600), casella(1, "Nome", 960), casella(2, "Soprannome", 1320),
                    casella(3, "Cognome", 1680), casella(4, "Detto", 2040), casella(5, "Età", 2400)},
        .Fonti = {
            PannelloCollegamenti::FonteAllegati(),
            {.Sql = QStringLiteral("SELECT FamiglieConiugi.CodiceFamiglia FROM Individui INNER JOIN FamiglieConiugi "
                                   "ON Individui.Codice = FamiglieConiugi.CodiceIndividuo WHERE Individui.Codice = ?"),
             .ColonnaChiave = 0, .TestoFisso = QStringLiteral("Famiglia Coniuge"),
             .TagFisso = QString::number(tipi::FamigliaConiuge)},
            {.Sql = QStringLiteral("SELECT FamiglieGenitori.CodiceFamiglia FROM Individui INNER JOIN FamiglieGenitori "
                                   "ON Individui.Codice = FamiglieGenitori.CodiceIndividuo WHERE Individui.Codice = ?"),
             .ColonnaChiave = 0, .TestoFisso = QStringLiteral("Famiglia Genitori"),
             .TagFisso = QString::number(tipi::FamigliaGenitori)},
            fmEvento::FonteEventi(),
            // The role, shown on the role line.
            {.Sql = QStringLiteral("SELECT Traduzioni.{Lingua}, Individui.Ruolo FROM Individui "
                                   "INNER JOIN Traduzioni ON Individui.Ruolo = Traduzioni.Codice "
                                   "WHERE Individui.Codice = ?"),
             .Riga = [](SchedaRecord& s, ado::Recordset& rs) {
                 s.Label2->setText(modLorvane::StringaNonNulla(rs.Fields(0).Value()));
                 s.Label2->Tag = modLorvane::StringaNonNulla(rs.Fields(1).Value());
             }},
            PannelloCollegamenti::FonteOperatori(),
        },
        .LarghezzaClient = 5400,
        .AltezzaClient = 7155,
        .Frame2 = Rettangolo{120, 120, 5175, 3495},
        .Frame1 = {300, 3720, 4815, 2655},
        .Command1 = {2040, 6600, 1335, 375},
    };
    return m;
}

fmIndividuo::fmIndividuo(QWidget* parent) : SchedaRecord(Disegno(), parent)
{
    auto* ruolo = new QLabel(QStringLiteral("Ruolo"), Frame2);
    ruolo->setObjectName(QStringLiteral("LabelRuolo"));
    Piazza(ruolo, {225, 240, 975, 285});
    Label2 = new EtichettaTipo(Frame2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Piazza(Label2, {1260, 240, 3735, 285});

    static const double sinistre[3] = {120, 1800, 3465};
    static const double bottoni[3] = {120, 600, 1080};
    // The tab order is a chain built pair by pair, from the last text box through the nine buttons
    // to the panel's list.
    QWidget* precedente = Text1.value(5);
    for (int g = 0; g < 3; ++g) {
        auto* frame = new QGroupBox(QString::fromLatin1(kGruppi[g].caption), Frame2);
        frame->setObjectName(QStringLiteral("Frame3_%1").arg(g));
        Piazza(frame, {sinistre[g], 2760, 1600, 615});
        Frame3.insert(g, frame);
        for (int b = 0; b < 3; ++b) {
            const QString testo = b == 0 ? QStringLiteral("?") : QString::fromLatin1(kGruppi[g].valori[b - 1]);
            auto* o = new QRadioButton(testo, frame);
            o->setObjectName(QStringLiteral("Option1_%1").arg(3 * g + b));
            o->setAccessibleName(QStringLiteral("%1 %2").arg(frame->title(), testo));
            Piazza(o, {bottoni[b], 240, 495, 255});
            // The key is 3 * g + b, so the N of Vivente is 3 * 2 + 2 = 8.
            Option1.insert(3 * g + b, o);
            setTabOrder(precedente, o);
            precedente = o;
        }
        // Each group starts on "?". Buttons exclude one another only within their own frame, so
        // the three choices are independent.
        Option1.value(3 * g)->setChecked(true);
    }
    setTabOrder(precedente, Frame1->ListView1);
}

int fmIndividuo::Scelto(int gruppo) const
{
    for (int b = 0; b < 3; ++b)
        if (Option1.value(3 * gruppo + b)->isChecked())
            return b;
    return 0;
}

void fmIndividuo::LeggiGruppi(bool bloccaSesso)
{
    for (int g = 0; g < 3; ++g) {
        const QVariant v = adoDettagli->Fields(QString::fromLatin1(kGruppi[g].campo)).Value();
        const QString testo = modLorvane::StringaNonNulla(v);
        // Stays 0 both for Null and for a value neither button stands for; noto_ tells the two
        // apart. With "X" stored, letto_ is 0 and noto_ false; with Null they are 0 and true.
        int b = 0;
        if (testo == QLatin1String(kGruppi[g].valori[0]))
            b = 1;
        else if (testo == QLatin1String(kGruppi[g].valori[1]))
            b = 2;
        Option1.value(3 * g + b)->setChecked(true);
        letto_[size_t(g)] = b;
        noto_[size_t(g)] = b != 0 || ado::IsNull(v);
        // On loading, a sex already stored is locked, while one still unknown can be chosen.
        if (g == 0 && b != 0 && bloccaSesso)
            Frame3.value(0)->setEnabled(false);
    }
}

void fmIndividuo::CaricaDettagli()
{
    SchedaRecord::CaricaDettagli();
    // A new person has no row yet, so the groups stay on "?" and VoceLocale keeps what the opener
    // gave.
    if (!IsLoaded() || IndividuoLocale.isEmpty() || !adoDettagli || adoDettagli->EOF())
        return;
    VoceLocale = modLorvane::StringaNonNulla(adoDettagli->Fields(QStringLiteral("Voce")).Value());
    NomeIndividuoLocale = modLorvane::StringaNonNulla(adoDettagli->Fields(QStringLiteral("Nome")).Value());
    LeggiGruppi(true);
}

bool fmIndividuo::ControllaDettagli()
{
    for (forms::TextBox* box : std::as_const(Text1))
        if (!box->text().trimmed().isEmpty())
            return true;
    return Rifiuta(QStringLiteral("Impossibile salvare un individuo senza un dettaglio del nome"), Text1.value(1));
}

void fmIndividuo::CompletaNuovaRiga(ado::Recordset& riga)
{
    riga.Fields(QStringLiteral("Voce")) = VoceLocale;
    // No role given: none stored.
    riga.Fields(QStringLiteral("Ruolo")) = Label2->Codice();
}

void fmIndividuo::ScriviCampi(ado::Recordset& riga)
{
    for (int g = 0; g < 3; ++g) {
        // With "X" stored the group shows "?". Left alone, b and letto_ are both 0 and the column
        // is skipped; with M chosen, 1 differs from 0 and "M" is written. For a new person noto_
        // starts true in each group, so the three columns are written.
        const int b = Scelto(g);
        // A stored value the buttons do not stand for stays, unless the user chose another.
        if (!noto_[size_t(g)] && b == letto_[size_t(g)])
            continue;
        // Button b takes valori[b - 1], so button 2 of Sesso writes "F".
        riga.Fields(QString::fromLatin1(kGruppi[g].campo))
            = b == 0 ? ado::Null() : QVariant(QString::fromLatin1(kGruppi[g].valori[b - 1]));
    }
}

// Reads the groups again from the saved row, so that a second save compares the buttons with what
// is stored now and families opened later carry the new name in their captions.
void fmIndividuo::DopoSalvataggio()
{
    NomeIndividuoLocale = modLorvane::StringaNonNulla(adoDettagli->Fields(QStringLiteral("Nome")).Value());
    // The sex chosen here stays changeable until the editor closes.
    LeggiGruppi(false);
}

bool fmIndividuo::ControllaNuovo(int tipo)
{
    if (tipo == tipi::FamigliaConiuge && Option1.value(0)->isChecked()) {
        forms::MsgBox(QStringLiteral("Per creare una famiglia come coniuge è necessario definire il sesso"));
        return false;
    }
    return true;
}

SchedaRecord::Esito fmIndividuo::NuovoProprio(int tipo, const VoceCollegamento& scelta)
{
    modLorvane::Apertura a;
    if (tipi::CategoriaFamiglia(tipo)) {
        a.NomeForm = QStringLiteral("fmFamiglia");
        a.Variabili = {{"Percorso", Percorso}, {"TipoFamigliaLocale", tipo}, {"VoceLocale", VoceLocale},
                       {"IndividuoLocale", IndividuoLocale}, {"ConOperatore", ConOperatore}, {"TipoLock", TipoLock}};
        a.Caption = scelta.Text + QLatin1Char(' ') + NomeIndividuoLocale;
    } else if (tipi::EventoPersona(tipo)) {
        a.NomeForm = QStringLiteral("fmEvento");
        a.Variabili = {{"Percorso", Percorso}, {"VoceLocale", IndividuoLocale},
                       {"EventoLocaleTipo", QString::number(tipo)}, {"ConOperatore", ConOperatore},
                       {"TipoLock", TipoLock}};
        a.Label2 = modLorvane::Etichetta{scelta.Text, QString::number(tipo)};
    } else {
        return Esito::NonGestito;
    }
    ApriDalPannello(a);
    return Esito::Fermo;
}

SchedaRecord::Esito fmIndividuo::ApriProprio(int tipo, const VoceCollegamento& voce)
{
    modLorvane::Apertura a;
    if (tipi::CategoriaFamiglia(tipo)) {
        if (modLorvane::FinestraGiaAperta(QStringLiteral("fmFamiglia"), voce.Key))
            return Esito::Fermo;
        a.NomeForm = QStringLiteral("fmFamiglia");
        a.Variabili = {{"FamigliaLocale", voce.Key}, {"Percorso", Percorso}, {"IndividuoLocale", IndividuoLocale},
                       {"TipoFamigliaLocale", tipo}, {"ConOperatore", ConOperatore}, {"TipoLock", TipoLock}};
        a.Caption = voce.Text + QLatin1Char(' ') + NomeIndividuoLocale;
    } else if (tipi::EventoPersona(tipo)) {
        a.NomeForm = QStringLiteral("fmEvento");
        a.Variabili = {{"Percorso", Percorso}, {"VoceLocale", IndividuoLocale}, {"EventoLocale", voce.Key},
                       {"EventoLocaleTipo", voce.Tag}, {"ConOperatore", ConOperatore}, {"TipoLock", TipoLock}};
        a.Label2 = modLorvane::Etichetta{voce.Text, voce.Tag};
    } else {
        return Esito::NonGestito;
    }
    ApriDalPannello(a);
    return Esito::Fermo;
}
