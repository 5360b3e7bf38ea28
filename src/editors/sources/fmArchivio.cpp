#include "editors/sources/fmArchivio.h"

#include "core/modLorvane.h"
#include "core/tipi.h"
#include "editors/common/PannelloCollegamenti.h"

const SchedaRecord::Modello& fmArchivio::Disegno()
{
    static const Modello m{
        .NomeForm = QStringLiteral("fmArchivio"),
        .Titolo = QStringLiteral("Archivio"),
        .Tabella = QStringLiteral("Archivi"),
        .Chiave = "ArchivioLocale",
        .Lettera = QStringLiteral("A"),
        .BitClasse = tipi::InseribileArchivio,
        .CodiceCorrente = &modLorvane::ArchivioCorrente,
        .Caselle = {
            {.Indice = 0, .Campo = QStringLiteral("Nome"), .Etichetta = QStringLiteral("Nome"),
             .Box = {1200, 240, 3495, 285}},
            {.Indice = 1, .Campo = QStringLiteral("Abbreviazione"), .Etichetta = QStringLiteral("Abbreviato"),
             .Box = {1200, 600, 3495, 285}},
            {.Indice = 2, .Campo = QStringLiteral("Gruppo"), .Etichetta = QStringLiteral("Gruppo"),
             .Box = {1200, 960, 3495, 285}},
        },
        .Fonti = {PannelloCollegamenti::FonteAllegati(), PannelloCollegamenti::FonteOperatori(),
                  PannelloCollegamenti::FonteLuoghi(), PannelloCollegamenti::FonteRecapiti()},
        .CedeDopoPulizia = false,
        .LuoghiERecapiti = true,
    };
    return m;
}

fmArchivio::fmArchivio(QWidget* parent) : SchedaRecord(Disegno(), parent) {}

bool fmArchivio::ControllaDettagli()
{
    if (Text1.value(0)->text().trimmed().isEmpty())
        return Rifiuta(QStringLiteral("Impossibile salvare un archivio senza nome"), Text1.value(0));
    return true;
}
