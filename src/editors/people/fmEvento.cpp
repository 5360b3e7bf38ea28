/*
 * Gives the shared editor template the values of an event's row in Eventi, adds a line that shows
 * the event's type, stores type and owner in a new row, and supplies the source that lists the
 * events of an owner.
 */
#include "editors/people/fmEvento.h"

#include "core/modLorvane.h"
#include "core/tipi.h"
#include "editors/common/PannelloCollegamenti.h"

#include <QGroupBox>

const SchedaRecord::Modello& fmEvento::Disegno()
{
    // Uses one name as both field and caption. Rows are 360 twips apart from 600, which leaves the
    // top of the frame to the type line: box 5 starts at 600 + 360 * 5 = 2400 and ends at 2685,
    // inside the 2775 of Frame2.
    auto casella = [](int i, const char* campo, const QString& formato = {},
                      Controllo controllo = nullptr) {
        return Casella{.Indice = i, .Campo = QString::fromLatin1(campo), .Etichetta = QString::fromLatin1(campo),
                       .Box = {1200, 600 + 360.0 * i, 3495, 285}, .Formato = formato,
                       .ControlloUscita = controllo};
    };
    static const Modello m{
        .NomeForm = QStringLiteral("fmEvento"),
        .Titolo = QStringLiteral("Evento"),
        .Tabella = QStringLiteral("Eventi"),
        .Chiave = "EventoLocale",
        .Lettera = QStringLiteral("E"),
        .BitClasse = tipi::InseribileEvento,
        .Caselle = {casella(0, "Valore"), casella(1, "Causa"), casella(2, "Luogo"), casella(3, "Indirizzo"),
                    casella(4, "Data", QStringLiteral("dd mm yyyy"), &modLorvane::ControllaData),
                    casella(5, "Ora", QStringLiteral("dddd, d mmm yyyy, h:m:s"))},
        .Fonti = {PannelloCollegamenti::FonteAllegati(), PannelloCollegamenti::FonteOperatori()},
        .LarghezzaClient = 5055,
        .AltezzaClient = 6390,
        .Frame2 = Rettangolo{120, 120, 4815, 2775},
        .Frame1 = {120, 3000, 4815, 2655},
        .Command1 = {1800, 5880, 1335, 375},
    };
    return m;
}

fmEvento::fmEvento(QWidget* parent) : SchedaRecord(Disegno(), parent)
{
    auto* tipo = new QLabel(QStringLiteral("Tipo"), Frame2);
    tipo->setObjectName(QStringLiteral("LabelTipo"));
    Piazza(tipo, {240, 240, 900, 285});
    // The template leaves Label2 null, so it is created here, before CompletaNuovaRiga reads its
    // tag.
    Label2 = new EtichettaTipo(Frame2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Piazza(Label2, {1200, 240, 3495, 285});
}

// The columns follow the defaults of Fonte: 0 the type's text, 1 the event's code, 2 the type as
// tag. Changing their order means setting the column numbers too. The inner join leaves out an
// event whose type has no row in Traduzioni.
SchedaRecord::Fonte fmEvento::FonteEventi()
{
    return {QStringLiteral("SELECT Traduzioni.{Lingua}, Eventi.Codice, Eventi.Tipo FROM Eventi "
                           "INNER JOIN Traduzioni ON Eventi.Tipo = Traduzioni.Codice "
                           "WHERE Eventi.IdProprietario = ?")};
}

void fmEvento::CompletaNuovaRiga(ado::Recordset& riga)
{
    // The type comes from the label's tag, not its caption: a tag of " 12 " gives 12, and one that
    // is not a number gives Null.
    riga.Fields(QStringLiteral("Tipo")) = Label2->Codice();
    riga.Fields(QStringLiteral("IdProprietario")) = VoceLocale;
}
