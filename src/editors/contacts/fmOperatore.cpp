/*
 * Edits a row of Operatori in one of several modes chosen by TipoOperatore, which must be set
 * before CaricaDettagli runs. CaricaDettagli reads it to pick the layout, the way the row is
 * opened and the starting value of ControllaPassword. On a save, ControllaDettagli, ScriviCampi
 * and DopoSalvataggio all go by that flag, so the password is checked, written and announced
 * together or not at all. The two password boxes are outside the Modello, so their text reaches
 * the row only through ScriviCampi.
 */
#include "editors/contacts/fmOperatore.h"

#include "core/codici.h"
#include "core/modLorvane.h"
#include "core/password.h"
#include "editors/common/PannelloCollegamenti.h"

#include <QGroupBox>
#include <QPushButton>

namespace {

// The same value as the top of Frame3, so the window ends where that frame would begin. The save
// button ends at 4200 + 375 = 4575, which leaves 105 twips below it.
constexpr double kSenzaPassword = 4680; // client height without the frame "Password"

} // namespace

const SchedaRecord::Modello& fmOperatore::Disegno()
{
    // The client height of 5865 includes the password frame, which ends at 4680 + 1095 = 5775. The
    // designators have to stay in the order in which Modello declares its fields.
    static const Modello m{
        .NomeForm = QStringLiteral("fmOperatore"),
        .Titolo = QStringLiteral("Operatore"),
        .Tabella = QStringLiteral("Operatori"),
        .Chiave = "OperatoreLocale",
        .Lettera = QStringLiteral("O"),
        .BitClasse = tipi::InseribileOperatore,
        .Caselle = {
            {.Indice = 0, .Campo = QStringLiteral("Nome"), .Etichetta = QStringLiteral("Nome"),
             .Box = {1200, 240, 3500, 315}, .EtichettaLeft = 120},
            {.Indice = 1, .Campo = QStringLiteral("Cognome"), .Etichetta = QStringLiteral("Cognome"),
             .Box = {1200, 600, 3500, 315}, .EtichettaLeft = 120},
        },
        .Fonti = {PannelloCollegamenti::FonteAllegati(), PannelloCollegamenti::FonteLuoghi(),
                  PannelloCollegamenti::FonteRecapiti(), PannelloCollegamenti::FonteOperatori()},
        .CedeDopoPulizia = false,
        .LuoghiERecapiti = true,
        .AltezzaClient = 5865,
        .Frame2 = Rettangolo{120, 120, 4815, 1095},
        .Frame1 = {120, 1320, 4815, 2655},
        .Command1 = {1800, 4200, 1335, 375},
    };
    return m;
}

fmOperatore::fmOperatore(QWidget* parent) : SchedaRecord(Disegno(), parent)
{
    Frame3 = new QGroupBox(QStringLiteral("Password"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Piazza(Frame3, {120, 4680, 4815, 1095});
    // Carries the tab order from one pass to the next: the save button, then box 2, then box 3.
    QWidget* precedente = Command1;
    // Indexes 2 and 3 continue those of the Modello's boxes, since Text1 and Label1 are keyed by
    // index. Campo stays empty because these boxes are bound to no field.
    for (const Casella& c : {Casella{.Indice = 2, .Etichetta = QStringLiteral("Inserisci"),
                                     .Box = {1200, 240, 3500, 315}, .EtichettaLeft = 120},
                             Casella{.Indice = 3, .Etichetta = QStringLiteral("Conferma"),
                                     .Box = {1200, 600, 3500, 315}, .EtichettaLeft = 120}}) {
        forms::TextBox* box = CreaCasella(Frame3, c);
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
        setTabOrder(precedente, box);
        precedente = box;
    }
    connect(Text1.value(2), &QLineEdit::textChanged, this, [this] { Text1_Change(2); });
}

// A change of the text in box 2, typed or set by code, makes the password rules apply to the next
// save. Box 3 is not connected: a confirmation alone does not switch them on.
void fmOperatore::Text1_Change(int Index)
{
    if (Index == 2)
        ControllaPassword = true;
}

void fmOperatore::CaricaDettagli()
{
    switch (TipoOperatore) {
    case tipi::ApreNuovoTrascrittore:
    case tipi::ApreTrascrittoreProprio:
        SchedaRecord::CaricaDettagli();
        ControllaPassword = true;
        // The template closes the editor when the key names no row, so the caption is set only on
        // a form that is still loaded.
        if (IsLoaded())
            setCaption(QStringLiteral("Trascrittore"));
        break;
    case tipi::OperatoreContatto:
    case tipi::OperatoreTrascrittore: {
        Frame3->hide();
        // Both sizes are multiplied by Scala(), as the controls are drawn to that scale; plain
        // twips would cut them off when the factor is above 1.
        setClientSizeTwips(Descrizione().LarghezzaClient * Scala(), kSenzaPassword * Scala());
        const bool contatto = TipoOperatore == tipi::OperatoreContatto;
        if (!contatto)
            forms::MsgBox(forms::Lines({QStringLiteral("I dati del trascrittore non"),
                                        QStringLiteral("possono essere modificati")}));
        // An empty code is passed as Null, which matches no row, so the recordset opens at EOF.
        ApriDettagli(OperatoreLocale.isEmpty() ? ado::Null() : QVariant(OperatoreLocale));
        if (contatto && adoDettagli->EOF()) {
            // A contact person that is not there (or not yet) begins anew:
            // nothing may be linked to a code that names no row.
            OperatoreLocale.clear();
            // 1 is ADO's read-only lock, under which no row can be added. Otherwise the row is
            // added before LegaCaselle, so that the boxes are bound to it.
            if (TipoLock != 1)
                adoDettagli->AddNew();
            LegaCaselle();
            // With no code there are no linked records to list, so the panel's StatoPulsanti is
            // called in place of CaricaCollegamenti.
            Frame1->StatoPulsanti();
        } else {
            LegaCaselle();
            CaricaCollegamenti();
        }
        // Boxes 2 and 3 are hidden and empty in these modes; with the flag on, each save would be
        // refused for a missing password.
        ControllaPassword = false;
        setCaption(contatto ? QStringLiteral("Contatto") : QStringLiteral("Trascrittore"));
        break;
    }
    default:
        break;
    }
}

void fmOperatore::Form_Unload()
{
    // A closed editor shows no typed password.
    Text1.value(2)->clear();
    Text1.value(3)->clear();
    SchedaRecord::Form_Unload();
}

bool fmOperatore::ControllaDettagli()
{
    const QString nome = Text1.value(0)->text();
    const QString password = Text1.value(2)->text();
    const QString conferma = Text1.value(3)->text();
    if (nome.trimmed().isEmpty())
        return Rifiuta(QStringLiteral("Impossibile salvare i dati senza inserire il nome"), Text1.value(0));
    // The first rule broken decides the message and the box that gets the focus. A contact person
    // normally skips this block and needs only a name.
    if (ControllaPassword) {
        if (password.trimmed().isEmpty())
            return Rifiuta(QStringLiteral("Impossibile salvare i dati senza password"), Text1.value(2));
        if (conferma.trimmed().isEmpty())
            return Rifiuta(QStringLiteral("Impossibile salvare i dati senza confermare la password"), Text1.value(3));
        if (password != conferma)
            return Rifiuta(QStringLiteral("La password non è uguale alla conferma"), Text1.value(3));
        // Counts whole characters rather than UTF-16 units: two emoji outside the basic plane have
        // a size() of 4 but count as 2 here, and are refused.
        if (password.toUcs4().size() < 4)
            return Rifiuta(QStringLiteral("La password deve avere una lunghezza minima di 4 caratteri"), Text1.value(2));
        if (password.contains(QLatin1Char(' ')))
            return Rifiuta(QStringLiteral("Non è permesso inserire spazi nella password"), Text1.value(2));
    }
    // The operator's own code is passed over, so saving again with an unchanged name and password
    // is not refused. Contact persons are exempt from the comparison.
    if (TipoOperatore != tipi::OperatoreContatto) {
        // No two operators share name and password: every row of that name
        // is looked at, not only the first.
        const QStringList codici = modLorvane::OperatoriConCredenziali(Connessione(), nome, password);
        for (const QString& codice : codici)
            if (codice != OperatoreLocale)
                return Rifiuta(QStringLiteral("La password è già in uso"), Text1.value(2));
    }
    return true;
}

// Both opening kinds of a transcriber are stored as OperatoreTrascrittore, so the row never holds
// the kind the editor was opened with. With the flag off the Password field is not touched. The
// link takes the code from the row, which must therefore have one by now: OperatoreLocale can
// still be empty for a new contact person.
void fmOperatore::ScriviCampi(ado::Recordset& riga)
{
    const bool contatto = TipoOperatore == tipi::OperatoreContatto;
    riga.Fields(QStringLiteral("Tipo")) = contatto ? tipi::OperatoreContatto : tipi::OperatoreTrascrittore;
    if (ControllaPassword)
        riga.Fields(QStringLiteral("Password")) = modLorvane::ImprontaPassword(Text1.value(2)->text());
    // A contact person is linked to the record it belongs to; the template
    // then links the transcriber to it.
    if (contatto && !VoceLocale.isEmpty())
        modLorvane::CollegaOperatore(Connessione(),
                                     modLorvane::StringaNonNulla(riga.Fields(QStringLiteral("Codice")).Value()),
                                     VoceLocale);
}

void fmOperatore::DopoSalvataggio()
{
    if (ControllaPassword)
        forms::MsgBox(forms::Lines({QStringLiteral("I dati sono stati registrati"),
                                    QStringLiteral("Annotare nome e password")}));
}

SchedaRecord::Esito fmOperatore::NuovoProprio(int tipo, const VoceCollegamento& scelta)
{
    if (tipo != tipi::OperatoreTrascrittore)
        return Esito::NonGestito;
    // A transcriber is never made here: the editor opens read-only on nothing.
    Frame1->ApriScheda(QStringLiteral("fmOperatore"), {}, {}, tipi::OperatoreTrascrittore, 1, scelta.Text);
    // Nothing was linked, so the list needs no reload.
    return Esito::Fermo;
}
