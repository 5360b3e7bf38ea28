#include "editors/sources/fmRegistro.h"

#include "core/modLorvane.h"
#include "core/tipi.h"
#include "editors/common/PannelloCollegamenti.h"

#include <QComboBox>

const SchedaRecord::Modello& fmRegistro::Disegno()
{
    auto casella = [](int indice, const char* campo, const char* etichetta, double top,
                      SchedaRecord::Controllo controllo = nullptr) {
        return Casella{.Indice = indice, .Campo = QString::fromLatin1(campo),
                       .Etichetta = QString::fromUtf8(etichetta), .Box = {1440, top, 3255, 285},
                       .Formato = controllo ? QStringLiteral("dd mm yyyy") : QString(),
                       .ControlloUscita = controllo};
    };
    static const Modello m{
        .NomeForm = QStringLiteral("fmRegistro"),
        .Titolo = QStringLiteral("Registro"),
        .Tabella = QStringLiteral("Registri"),
        .Chiave = "RegistroLocale",
        .Lettera = QStringLiteral("R"),
        .BitClasse = tipi::InseribileRegistro,
        .CodiceCorrente = &modLorvane::RegistroCorrente,
        // No Text1(2): the type combo stands in its place.
        .Caselle = {
            casella(0, "Titolo", "Titolo", 360),
            casella(1, "Abbreviazione", "Abbreviato", 720),
            casella(3, "EventiCitati", "Eventi citati", 1560),
            casella(4, "DataIniziale", "Data iniziale", 1920, &modLorvane::ControllaData),
            casella(5, "DataFinale", "Data finale", 2280, &modLorvane::ControllaData),
            casella(6, "Supporto", "Supporto", 2640),
            casella(7, "Classe", "Catalogazione", 3000),
            casella(8, "SottoClasse", "Sub catalogo", 3360),
        },
        .Fonti = {PannelloCollegamenti::FonteAllegati(), PannelloCollegamenti::FonteOperatori()},
        .AltezzaClient = 7290,
        .Frame2 = Rettangolo{120, 120, 4815, 3735},
        .Frame1 = {120, 3960, 4815, 2655},
        .Command1 = {1920, 6840, 1335, 375},
        .CampoProprietario = QStringLiteral("Archivio"),
        .TabellaProprietario = QStringLiteral("Archivi"),
        .MessaggioSenzaProprietario = forms::Lines({QStringLiteral("Impossibile creare un nuovo registro:"),
                                                    QStringLiteral("scegliere prima l'archivio a cui appartiene.")}),
    };
    return m;
}

fmRegistro::fmRegistro(QWidget* parent) : SchedaRecord(Disegno(), parent)
{
    // At 1125 the combo fills the gap between the boxes at 720 and 1560.
    ImageCombo2 = AggiungiScelta(2, QStringLiteral("Tipo"), {1440, 1125, 3255, 330});
    ImageCombo2->setObjectName(QStringLiteral("ImageCombo2"));
}

void fmRegistro::CaricaDettagli()
{
    CaricaTipiRegistro();
    SchedaRecord::CaricaDettagli();
    if (!IsLoaded() || RegistroLocale.isEmpty())
        return;
    const QVariant tipo = adoDettagli->Fields(QStringLiteral("Tipo")).Value();
    if (!ado::IsNull(tipo))
        MostraTipo(tipo);
    // An existing register keeps its type: the list offers no other.
    ImageCombo2->setEnabled(false);
}

void fmRegistro::CaricaTipiRegistro()
{
    // Clearing first keeps a second load from doubling the entries, and drops a type MostraTipo
    // had added.
    ImageCombo2->clear();
    adoTipi = std::make_unique<ado::Recordset>();
    // The rows of Traduzioni with Tipo 0 are the register types.
    adoTipi->Open(QStringLiteral("SELECT * FROM Traduzioni WHERE Traduzioni.Tipo = 0"), Connessione(),
                  ado::adOpenStatic, TipoLock);
    while (!adoTipi->EOF()) {
        // Lingua names the column that holds the text in the current language. The item's data is
        // "T" followed by the code, and CompletaNuovaRiga takes the letter off again.
        ImageCombo2->addItem(modLorvane::StringaNonNulla(adoTipi->Fields(modLorvane::Lingua).Value()),
                             QStringLiteral("T") + modLorvane::StringaNonNulla(adoTipi->Fields(QStringLiteral("Codice")).Value()));
        adoTipi->MoveNext();
    }
    adoTipi->Close();
    // Qt selects the first item added to an empty combo; -1 undoes that, so the user has to choose
    // a type.
    ImageCombo2->setCurrentIndex(-1);
}

void fmRegistro::MostraTipo(const QVariant& tipo)
{
    bool codice = false;
    const int numero = tipo.toInt(&codice);
    const QString chiave = QStringLiteral("T") + (codice ? QString::number(numero) : modLorvane::StringaNonNulla(tipo));
    int i = ImageCombo2->findData(chiave);
    if (i < 0) {
        // A type this program does not offer (a file written by another
        // tool): shown as it is, so the register keeps it; a text is shown
        // as stored.
        const QString testo = codice ? modLorvane::Traduci(numero) : QString();
        ImageCombo2->addItem(!testo.isEmpty() ? testo : chiave.mid(1), chiave);
        i = ImageCombo2->count() - 1;
    }
    ImageCombo2->setCurrentIndex(i);
}

bool fmRegistro::ControllaDettagli()
{
    // The type is written only into a new register, so only a new one needs it.
    const bool senzaTipo = RegistroLocale.isEmpty() && ImageCombo2->currentText().trimmed().isEmpty();
    if (Text1.value(0)->text().trimmed().isEmpty() || senzaTipo)
        return Rifiuta(QStringLiteral("Impossibile salvare un registro senza tipo e titolo"), Text1.value(0));
    return true;
}

void fmRegistro::CompletaNuovaRiga(ado::Recordset& riga)
{
    // "T12" loses its first letter and becomes 12. With no item selected the result would be 0,
    // which is why ControllaDettagli asks a new register for its type.
    riga.Fields(QStringLiteral("Tipo")) = ImageCombo2->currentData().toString().mid(1).toInt();
    riga.Fields(QStringLiteral("Archivio")) = ArchivioLocale;
}
