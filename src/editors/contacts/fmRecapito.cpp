/*
 * Gives the shared editor template the values and the two steps that make it edit a row of
 * Comunicazioni: a new row takes its owner's code, and a save with all seven boxes blank is
 * refused.
 */
#include "editors/contacts/fmRecapito.h"

#include "core/tipi.h"
#include "editors/common/PannelloCollegamenti.h"
#include "editors/contacts/caselle.h"

const SchedaRecord::Modello& fmRecapito::Disegno()
{
    // CasellaInColonna puts box 6 at 360 + 360 * 6 = 2520, so it ends at 2805, within the 2895
    // twips of Frame2. One more box would need a taller frame, with Frame1, the button and the
    // client height moved to match.
    static const Modello m{
        .NomeForm = QStringLiteral("fmRecapito"),
        .Titolo = QStringLiteral("Recapito"),
        .Tabella = QStringLiteral("Comunicazioni"),
        .Chiave = "RecapitoLocale",
        .Lettera = QStringLiteral("C"),
        .BitClasse = tipi::InseribileLuogoRecapito,
        .Caselle = {
            CasellaInColonna(0, QStringLiteral("Telefono"), QStringLiteral("Telefono")),
            CasellaInColonna(1, QStringLiteral("Cellulare"), QStringLiteral("Cellulare")),
            CasellaInColonna(2, QStringLiteral("Fax"), QStringLiteral("Fax")),
            CasellaInColonna(3, QStringLiteral("E-mail"), QStringLiteral("E-mail")),
            CasellaInColonna(4, QStringLiteral("PaginaWeb"), QStringLiteral("Pagina Web")),
            CasellaInColonna(5, QStringLiteral("Altro1"), QStringLiteral("Altro")),
            CasellaInColonna(6, QStringLiteral("Altro2"), QStringLiteral("Altro")),
        },
        .Fonti = {PannelloCollegamenti::FonteAllegati(), PannelloCollegamenti::FonteOperatori()},
        .AltezzaClient = 6480,
        .Frame2 = Rettangolo{120, 120, 4815, 2895},
        .Frame1 = {120, 3120, 4815, 2655},
        .Command1 = {1920, 6000, 1335, 375},
    };
    return m;
}

fmRecapito::fmRecapito(QWidget* parent) : SchedaRecord(Disegno(), parent) {}

void fmRecapito::CompletaNuovaRiga(ado::Recordset& riga)
{
    // VoceLocale must be set before a new row is completed, as nothing else here supplies the
    // owner.
    riga.Fields(QStringLiteral("IdProprietario")) = VoceLocale;
}

bool fmRecapito::ControllaDettagli()
{
    // One box with text other than spaces is enough, whichever it is.
    if (!CaselleVuote())
        return true;
    // No box is named, so the focus goes to the first one.
    return Rifiuta(QStringLiteral("Inserire almeno una voce"));
}
