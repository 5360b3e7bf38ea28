/*
 * Gives the shared editor template the values and the two steps that make it edit a row of Luoghi:
 * the owner's code goes into a new row, and "Nuovo" is stopped while all seven boxes are blank.
 */
#include "editors/contacts/fmLuogo.h"

#include "core/tipi.h"
#include "editors/common/PannelloCollegamenti.h"
#include "editors/contacts/caselle.h"

const SchedaRecord::Modello& fmLuogo::Disegno()
{
    // Built once, at the first call, and kept until the program ends: SchedaRecord stores only a
    // reference to it, which would dangle if this were an ordinary local.
    static const Modello m{
        .NomeForm = QStringLiteral("fmLuogo"),
        .Titolo = QStringLiteral("Luogo"),
        .Tabella = QStringLiteral("Luoghi"),
        .Chiave = "LuogoLocale",
        .Lettera = QStringLiteral("L"),
        .BitClasse = tipi::InseribileLuogoRecapito,
        .Caselle = {
            CasellaInColonna(0, QStringLiteral("Indirizzo1"), QStringLiteral("Indirizzo linea 1")),
            CasellaInColonna(1, QStringLiteral("Indirizzo2"), QStringLiteral("Indirizzo linea 2")),
            CasellaInColonna(2, QStringLiteral("Indirizzo3"), QStringLiteral("Indirizzo linea 3")),
            CasellaInColonna(3, QStringLiteral("Città"), QStringLiteral("Città")),
            CasellaInColonna(4, QStringLiteral("Stato"), QStringLiteral("Stato")),
            CasellaInColonna(5, QStringLiteral("Nazione"), QStringLiteral("Nazione")),
            CasellaInColonna(6, QStringLiteral("CodicePostale"), QStringLiteral("Codice postale")),
        },
        .Fonti = {PannelloCollegamenti::FonteAllegati(), PannelloCollegamenti::FonteOperatori()},
        .AltezzaClient = 6645,
        .Frame2 = Rettangolo{120, 120, 4815, 3015},
        .Frame1 = {120, 3240, 4815, 2655},
        .Command1 = {1920, 6120, 1335, 375},
    };
    return m;
}

fmLuogo::fmLuogo(QWidget* parent) : SchedaRecord(Disegno(), parent) {}

void fmLuogo::CompletaNuovaRiga(ado::Recordset& riga)
{
    // This step runs for a new row only, so VoceLocale must hold the owner's code by then.
    riga.Fields(QStringLiteral("IdProprietario")) = VoceLocale;
}

// An address with nothing in it gets nothing linked to it; its save never refuses.
bool fmLuogo::ControllaNuovo(int tipo)
{
    Q_UNUSED(tipo);
    // Boxes holding nothing but spaces count as blank, and the text on screen is tested, not the
    // stored row.
    if (!CaselleVuote())
        return true;
    forms::MsgBox(QStringLiteral("Inserire almeno una voce"));
    return false;
}
