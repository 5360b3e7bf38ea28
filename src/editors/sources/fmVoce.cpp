/*
 * Gives the SchedaRecord base what is particular to one row of Voci: a fixed model of layout and
 * queries, the check on the boxes, the owner of a new row and the opening of linked persons and
 * families. The box indexes set in the model are the keys by which ControllaDettagli reads Text1.
 * NuovoProprio and ApriProprio sort an item by category and pass it to ApriPersona or
 * ApriFamiglia, which hand this entry's code to the other editor with a callback that reloads the
 * links. RegistroLocale must be set before a new row is completed.
 */
#include "editors/sources/fmVoce.h"

#include "core/modLorvane.h"
#include "core/tipi.h"
#include "editors/common/ApriFinestra.h"
#include "editors/common/PannelloCollegamenti.h"

const SchedaRecord::Modello& fmVoce::Disegno()
{
    // Built once, at the first call, and shared by every instance, so nothing that depends on one
    // entry can go in it. The boxes read as left, top, width, height: Volume ends at 720 + 735 =
    // 1455, short of the next label at 1560, and both lines end at 4695 (3600 + 1095 and 960 +
    // 3735).
    static const Modello m{
        .NomeForm = QStringLiteral("fmVoce"),
        .Titolo = QStringLiteral("Voce"),
        .Tabella = QStringLiteral("Voci"),
        .Chiave = "VoceLocale",
        .Lettera = QStringLiteral("V"),
        .CodiceCorrente = &modLorvane::VoceCorrente,
        // Three boxes on the first line, the date on the second.
        .Caselle = {
            {.Indice = 0, .Campo = QStringLiteral("Volume"), .Etichetta = QStringLiteral("Volume"),
             .Box = {720, 360, 735, 285}, .EtichettaLeft = 120},
            {.Indice = 1, .Campo = QStringLiteral("PaginaIniziale"), .Etichetta = QStringLiteral("Pagina"),
             .Box = {2160, 360, 735, 285}, .EtichettaLeft = 1560, .ControlloUscita = &modLorvane::ControllaPagina},
            {.Indice = 2, .Campo = QStringLiteral("CodiceVoce"), .Etichetta = QStringLiteral("Codice"),
             .Box = {3600, 360, 1095, 285}, .EtichettaLeft = 3000},
            {.Indice = 3, .Campo = QStringLiteral("Data"), .Etichetta = QStringLiteral("Data"),
             .Box = {960, 840, 3735, 285}, .EtichettaLeft = 120, .Formato = QStringLiteral("d MMM yyyy"),
             .ControlloUscita = &modLorvane::ControllaData},
        },
        .Fonti = {
            PannelloCollegamenti::FonteAllegati(),
            {QStringLiteral("SELECT Traduzioni.{Lingua}, Individui.Codice, Individui.Ruolo "
                            "FROM Individui INNER JOIN Traduzioni ON Individui.Ruolo = Traduzioni.Codice "
                            "WHERE Individui.Voce = ?")},
            {QStringLiteral("SELECT Traduzioni.{Lingua}, Famiglie.Codice, Famiglie.Ruolo "
                            "FROM Famiglie INNER JOIN Traduzioni ON Famiglie.Ruolo = Traduzioni.Codice "
                            "WHERE Famiglie.Voce = ?")},
            PannelloCollegamenti::FonteOperatori(),
        },
        .AltezzaClient = 4935,
        .Frame2 = Rettangolo{120, 120, 4815, 1335},
        .Frame1 = {120, 1560, 4815, 2655},
        .Command1 = {1920, 4440, 1335, 375},
        .CampoProprietario = QStringLiteral("Registro"),
        .TabellaProprietario = QStringLiteral("Registri"),
        .MessaggioSenzaProprietario = forms::Lines({QStringLiteral("Impossibile creare una nuova voce:"),
                                                    QStringLiteral("scegliere prima il registro a cui appartiene.")}),
    };
    return m;
}

// Disegno is static, so it can be called here before any member of this object exists.
fmVoce::fmVoce(QWidget* parent) : SchedaRecord(Disegno(), parent) {}

int fmVoce::BitClasse() const
{
    switch (VoceLocaleTipo) {
    case tipi::RegistroBattesimi: return tipi::InseribileVoceBattesimo;
    case tipi::RegistroMatrimoni: return tipi::InseribileVoceMatrimonio;
    case tipi::RegistroMorti: return tipi::InseribileVoceMorte;
    default: return 0; // no kinds
    }
}

bool fmVoce::ControllaDettagli()
{
    // A date alone is no entry.
    bool dettaglio = false;
    // Indexes 0, 1 and 2 are volume, page and code in Disegno; 3, the date, is left out. Spaces
    // alone count as empty, so a volume of "  " with a date is refused, while a code of "12" alone
    // passes this test.
    for (int i : {0, 1, 2})
        dettaglio = dettaglio || !Text1.value(i)->text().trimmed().isEmpty();
    if (!dettaglio)
        return Rifiuta(QStringLiteral("Impossibile salvare una voce senza almeno un dettaglio"), Text1.value(0));
    // "Salva" pressed without leaving the page box: the same check as on leaving it.
    if (!modLorvane::PaginaValida(Text1.value(1)->text()))
        return Rifiuta(modLorvane::MessaggioPaginaNonValida(), Text1.value(1));
    return true;
}

void fmVoce::CompletaNuovaRiga(ado::Recordset& riga)
{
    // Ties the new row to its register, in the column Disegno names as CampoProprietario.
    riga.Fields(QStringLiteral("Registro")) = RegistroLocale;
}

SchedaRecord::Esito fmVoce::NuovoProprio(int tipo, const VoceCollegamento& scelta)
{
    // The empty code marks a new record, and the chosen type itself becomes the person's role, as
    // text.
    if (tipi::CategoriaPersona(tipo))
        ApriPersona({}, QString::number(tipo), scelta.Text);
    else if (tipi::CategoriaFamiglia(tipo))
        ApriFamiglia({}, tipo);
    else
        return Esito::NonGestito;
    return Esito::Fermo; // the opening reloads the list
}

SchedaRecord::Esito fmVoce::ApriProprio(int tipo, const VoceCollegamento& voce)
{
    // Unlike a new person, an existing one takes its role from the item's Tag, not from the type.
    if (tipi::CategoriaPersona(tipo))
        ApriPersona(voce.Key, voce.Tag, voce.Text);
    else if (tipi::CategoriaFamiglia(tipo))
        ApriFamiglia(voce.Key, tipo);
    else
        return Esito::NonGestito;
    return Esito::Fermo;
}

void fmVoce::ApriPersona(const QString& codice, const QString& ruolo, const QString& testo)
{
    modLorvane::Apertura a;
    a.NomeForm = QStringLiteral("fmIndividuo");
    a.Variabili.append({"Percorso", Percorso});
    // Left out altogether for a new person, whereas ApriFamiglia passes an empty code.
    if (!codice.isEmpty())
        a.Variabili.append({"IndividuoLocale", codice});
    a.Variabili.append({"VoceLocale", VoceLocale});
    a.Variabili.append({"ConOperatore", ConOperatore});
    a.Variabili.append({"TipoLock", TipoLock});
    a.Label2 = modLorvane::Etichetta{testo, ruolo};
    a.Caption = testo;
    // The callback works on this form, which must still exist when it runs.
    a.Dopo = [this] { CaricaCollegamenti(); };
    modLorvane::ApriFinestra(a);
}

void fmVoce::ApriFamiglia(const QString& codice, int tipo)
{
    modLorvane::Apertura a;
    a.NomeForm = QStringLiteral("fmFamiglia");
    // A new family is given its empty code first.
    if (codice.isEmpty())
        a.Variabili = {{"FamigliaLocale", QString()}, {"VoceLocale", VoceLocale}, {"Percorso", Percorso}};
    else
        a.Variabili = {{"Percorso", Percorso}, {"VoceLocale", VoceLocale}, {"FamigliaLocale", codice}};
    // These appends must follow the assignments above, which replace the whole list.
    a.Variabili.append({"TipoFamigliaLocale", tipo});
    a.Variabili.append({"ConOperatore", ConOperatore});
    a.Variabili.append({"TipoLock", TipoLock});
    a.Dopo = [this] { CaricaCollegamenti(); };
    modLorvane::ApriFinestra(a);
}
