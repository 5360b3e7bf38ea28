/*
 * Runs an editor window for one database record, laid out from a Modello that gives the boxes,
 * positions, table and messages. Construction draws the controls, then Form_Load opens the row
 * into adoDettagli, binds the boxes to it and fills the panel's list and its pick list of kinds.
 * Saving goes from Command1_Click or PreparaNuovo through Salvato to SalvaRecord, and a refusal
 * travels back in modLorvane::SalvataggioFallito, which Salvato reads and resets. binding_ is
 * given the raw pointer of adoDettagli, so replacing that recordset calls for LegaCaselle
 * afterwards. Open editors find one another through modLorvane::Finestre, whose first entry this
 * code leaves alone.
 */
#include "editors/common/SchedaRecord.h"

#include "core/codici.h"
#include "core/modLorvane.h"
#include "editors/common/ApriFinestra.h"
#include "editors/common/PannelloCollegamenti.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace {

// Every text box of an editor takes at most this many characters.
constexpr int kLunghezzaMassima = 60;

// Watches the focus leaving the boxes of one editor.
class UscitaCasella : public QObject {
public:
    UscitaCasella(SchedaRecord& scheda, int indice, QObject* parent)
        : QObject(parent), scheda_(scheda), indice_(indice) {}

protected:
    // A filter sees the event before the box does. Handing it on to the base class lets the box
    // still do its own focus-out work after the check has run.
    bool eventFilter(QObject* oggetto, QEvent* evento) override
    {
        if (evento->type() == QEvent::FocusOut) {
            const Qt::FocusReason motivo = static_cast<QFocusEvent*>(evento)->reason();
            // A message box or a menu taking the focus is not the user leaving the box.
            if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
                forms::Guarded([this] { scheda_.Text1_LostFocus(indice_); });
        }
        return QObject::eventFilter(oggetto, evento);
    }

private:
    SchedaRecord& scheda_;
    int indice_;
};

} // namespace

SchedaRecord::SchedaRecord(const Modello& modello, QWidget* parent)
    : forms::Form(parent), modello_(modello)
{
    Disegna();
}

SchedaRecord::~SchedaRecord()
{
    // An editor destroyed without unloading leaves no trace on the stack.
    auto& f = modLorvane::Finestre;
    // The search starts at the second entry, so the first one survives even here; with an empty
    // stack the offset is 0, because begin() + 1 would be past the end.
    f.erase(std::remove_if(f.begin() + (f.empty() ? 0 : 1), f.end(),
                           [this](const modLorvane::Finestra& e) { return e.Modulo == this; }),
            f.end());
}

double SchedaRecord::Scala()
{
    // Computed once, at the first call: a later change of the application font does not alter the
    // scale, so all editors of a run share the same one.
    static const double scala = [] {
        // The designs were made for a font in which this caption took 52
        // pixels and a line 13, at 96 dots per inch.
        const QFontMetricsF fm(QApplication::font());
        const double pixelDelDisegno = 15.0 / forms::TwipsPerPixelX(); // 1 at 96 dpi
        const double larghezza = fm.horizontalAdvance(QStringLiteral("Abbreviato")) / (52.0 * pixelDelDisegno);
        const double altezza = fm.height() / (13.0 * pixelDelDisegno);
        // The larger ratio wins, never below 1, rounded to steps of 0.05. At 96 dpi, a caption 60
        // pixels wide and a line of 13 give 1.154 and 1.0; 1.154 * 20 = 23.08 rounds to 23, so the
        // scale is 1.15.
        return std::round(std::max({1.0, larghezza, altezza}) * 20.0) / 20.0;
    }();
    return scala;
}

// Takes design twips and applies the scale before converting to pixels. Callers pass unscaled
// rectangles; one already scaled would be enlarged twice.
void SchedaRecord::Piazza(QWidget* controllo, const Rettangolo& r)
{
    const double s = Scala();
    controllo->setGeometry(forms::TwipsToPixelsX(r.Left * s), forms::TwipsToPixelsY(r.Top * s),
                           forms::TwipsToPixelsX(r.Width * s), forms::TwipsToPixelsY(r.Height * s));
}

void SchedaRecord::Disegna()
{
    setObjectName(modello_.NomeForm);
    setCaption(modello_.Titolo);
    setModal(true);
    setClientSizeTwips(modello_.LarghezzaClient * Scala(), modello_.AltezzaClient * Scala());
    setToolWindowBorder();

    QWidget* precedente = nullptr;
    // Chains each control to the one passed before it, so the order of the calls below is the Tab
    // order: boxes as listed in the model, list, pick list, the three panel buttons, then
    // Command1.
    auto inOrdine = [&precedente](QWidget* w) {
        if (precedente)
            setTabOrder(precedente, w);
        precedente = w;
    };

    // Boxes are created only inside this frame. A model without Frame2 must therefore list no
    // Caselle, since LegaCaselle and CaselleVuote expect to find a box for each one.
    if (modello_.Frame2) {
        Frame2 = new QGroupBox(QStringLiteral("Dettagli"), this);
        Frame2->setObjectName(QStringLiteral("Frame2"));
        Piazza(Frame2, *modello_.Frame2);
        for (const Casella& c : modello_.Caselle)
            inOrdine(CreaCasella(Frame2, c));
    }

    Frame1 = new PannelloCollegamenti(*this, this);
    Piazza(Frame1, modello_.Frame1);
    inOrdine(Frame1->ListView1);
    inOrdine(Frame1->ImageCombo1);
    for (int i : {0, 1, 2})
        inOrdine(Frame1->Command3[size_t(i)]);

    Command1 = new QPushButton(modello_.CaptionCommand1, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Otherwise Enter pressed in a text box could trigger this button, as a dialog does with its
    // auto-default buttons.
    Command1->setAutoDefault(false);
    Piazza(Command1, modello_.Command1);
    inOrdine(Command1);
    connect(Command1, &QPushButton::clicked, this, forms::Handler([this] { Command1_Click(); }));
}

forms::TextBox* SchedaRecord::CreaCasella(QWidget* riquadro, const Casella& c)
{
    auto* box = new forms::TextBox(riquadro);
    box->setObjectName(QStringLiteral("Text1_%1").arg(c.Indice));
    box->setMaxLength(kLunghezzaMassima);
    box->Caption = c.Etichetta;
    box->DataFormat = c.Formato;
    Piazza(box, c.Box);
    AggiungiEtichetta(riquadro, c.Indice, c.Etichetta, c.Box, c.EtichettaLeft, box);
    // The box is the filter's parent, so both are destroyed together and the filter needs no other
    // owner.
    box->installEventFilter(new UscitaCasella(*this, c.Indice, box));
    Text1.insert(c.Indice, box);
    return box;
}

void SchedaRecord::AggiungiEtichetta(QWidget* riquadro, int indice, const QString& testo,
                                     const Rettangolo& box, double left, QWidget* compagno)
{
    auto* label = new QLabel(testo, riquadro);
    label->setObjectName(QStringLiteral("Label1_%1").arg(indice));
    label->setBuddy(compagno);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label runs from `left` to 60 twips before the box. With left 120 and a box at 1500 the
    // width is 1500 - 120 - 60 = 1320.
    Piazza(label, {left, box.Top, box.Left - left - 60, box.Height});
    Label1.insert(indice, label);
}

// Text made only of spaces counts as empty, and a model with no boxes gives true.
bool SchedaRecord::CaselleVuote() const
{
    return std::all_of(modello_.Caselle.cbegin(), modello_.Caselle.cend(), [this](const Casella& c) {
        return Text1.value(c.Indice)->text().trimmed().isEmpty();
    });
}

// The index shares one numbering with the text boxes, which decides the place in the Tab order.
// With boxes 0, 1 and 3 and a combo of index 2, lowerBound finds box 3 and the one before it is
// box 1, so Tab goes 1, combo, 3.
QComboBox* SchedaRecord::AggiungiScelta(int indice, const QString& etichetta, const Rettangolo& r,
                                        double etichettaLeft)
{
    auto* combo = new QComboBox(Frame2);
    combo->setObjectName(QStringLiteral("ImageCombo_%1").arg(indice));
    combo->setEditable(false); // typed text is no choice
    combo->setAccessibleName(QString(etichetta).remove(QLatin1Char('&')));
    Piazza(combo, r);
    AggiungiEtichetta(Frame2, indice, etichetta, r, etichettaLeft, combo);
    // After the box of the next lower index, before the next higher one.
    const auto dopo = Text1.lowerBound(indice);
    if (dopo != Text1.cbegin())
        setTabOrder(std::prev(dopo).value(), combo);
    if (dopo != Text1.cend())
        setTabOrder(combo, dopo.value());
    return combo;
}

ado::Connection& SchedaRecord::Connessione() const
{
    return modLorvane::ConnessioneCorrente();
}

// ---- Load, activation, unload ----

void SchedaRecord::Form_Load()
{
    // The model names the key variable as text, so a wrong name would compile. It is looked up
    // here among the properties of the actual editor class, before any row is opened.
    if (metaObject()->indexOfProperty(modello_.Chiave.constData()) < 0)
        throw std::logic_error(QStringLiteral("%1 non dichiara la variabile %2")
                                   .arg(modello_.NomeForm, QString::fromLatin1(modello_.Chiave))
                                   .toStdString());
    // The client area is set from the design, so a real caption needs no
    // correction of the height.
    CaricaDettagli();
    if (!IsLoaded())
        return; // closed by its own load
    CaricaTipi();
}

// Replaces the recordset, so the boxes must be bound again with LegaCaselle before they are used.
// A key that matches nothing leaves EOF true, which CaricaDettagli tests.
void SchedaRecord::ApriDettagli(const QVariant& chiave)
{
    adoDettagli = std::make_unique<ado::Recordset>();
    // A Null key matches no row: the statement then only gives a new row its table.
    adoDettagli->Open(QStringLiteral("SELECT * FROM [%1] WHERE Codice = ?").arg(modello_.Tabella),
                      Connessione(), ado::adOpenStatic, TipoLock, {chiave});
    // Read to its end (one row at most), so that no statement of the editor
    // stays open on the connection.
    adoDettagli->MoveLast();
}

void SchedaRecord::LegaCaselle()
{
    binding_.Clear();
    for (const Casella& c : modello_.Caselle) {
        forms::TextBox* box = Text1.value(c.Indice);
        binding_.Bind(box, adoDettagli.get(), c.Campo);
        // Set again after Bind, so that the editor's own limit is the one in force whatever length
        // the binding leaves on the box.
        box->setMaxLength(kLunghezzaMassima);
    }
}

// With a key the row must exist, or the editor closes. Without one a new row is started, except
// when TipoLock is 1 (read-only): then no row exists at all and SalvaRecord returns without doing
// anything.
void SchedaRecord::CaricaDettagli()
{
    const QString chiave = Chiave();
    if (!chiave.isEmpty()) {
        ApriDettagli(chiave);
        if (adoDettagli->EOF()) {
            RecordMancante();
            return;
        }
        LegaCaselle();
        CaricaCollegamenti();
    } else {
        ApriDettagli(ado::Null());
        if (TipoLock != 1)
            adoDettagli->AddNew();
        LegaCaselle();
        // A record without a key has no links to load yet, so only the buttons are brought up to
        // date.
        Frame1->StatoPulsanti();
    }
}

// On false the window has already been told to unload, so the caller must stop at once and not
// touch the recordsets.
bool SchedaRecord::RecordPresente()
{
    if (!rimosso_)
        return true;
    forms::MsgBox(modello_.MessaggioRimosso.isEmpty()
                      ? forms::Lines({QStringLiteral("Il record %1 è stato eliminato.").arg(Chiave()),
                                      QStringLiteral("La finestra viene chiusa.")})
                      : modello_.MessaggioRimosso);
    Unload();
    return false;
}

// Only marks the editors concerned; each one tells the user and closes when its own RecordPresente
// is next called. New records are passed over because their key is still empty, and codes are
// compared without regard to case.
void SchedaRecord::RecordEliminati(const QStringList& codici)
{
    for (size_t i = 1; i < modLorvane::Finestre.size(); ++i)
        if (auto* s = dynamic_cast<SchedaRecord*>(modLorvane::Finestre[i].Modulo);
            s && !s->Chiave().isEmpty() && codici.contains(s->Chiave(), Qt::CaseInsensitive))
            s->rimosso_ = true;
}

QStringList SchedaRecord::RecordAperti()
{
    QStringList codici;
    for (size_t i = 1; i < modLorvane::Finestre.size(); ++i)
        if (auto* s = dynamic_cast<SchedaRecord*>(modLorvane::Finestre[i].Modulo); s && !s->Chiave().isEmpty())
            codici << s->Chiave();
    return codici;
}

// Any Dopo already in `a` is replaced, so work to be done after closing must be passed as `poi`.
// It runs before the reload, so links it stores appear in the list, and is skipped together with
// the reload when this record was deleted meanwhile.
void SchedaRecord::ApriDalPannello(modLorvane::Apertura a, const std::function<void()>& poi)
{
    a.Dopo = [this, poi] {
        if (!RecordPresente())
            return;
        if (poi)
            poi();
        CaricaCollegamenti();
    };
    modLorvane::ApriFinestra(a);
}

void SchedaRecord::RecordMancante()
{
    forms::MsgBox(forms::Lines({QStringLiteral("Il record %1 non si trova nel file di dati.").arg(Chiave()),
                                QStringLiteral("La finestra viene chiusa senza salvare nulla.")}));
    Unload();
}

void SchedaRecord::CaricaTipi()
{
    QComboBox* combo = Frame1->ImageCombo1;
    combo->clear();
    const int bit = BitClasse();
    if (bit > 0) {
        adoInseribili = std::make_unique<ado::Recordset>();
        // Tipo is a sum of bits and BitClasse must be a single one: dividing by it and taking the
        // remainder by 2 tests that bit. With Tipo 6, bit 2 gives 6 / 2 = 3, odd, so the kind is
        // offered; bit 1 gives 6, even, so it is not.
        adoInseribili->Open(QStringLiteral("SELECT * FROM Traduzioni WHERE (Tipo / ?) % 2 = 1 "
                                           "ORDER BY [%1]").arg(modLorvane::Lingua),
                            Connessione(), ado::adOpenStatic, TipoLock, {bit});
        while (!adoInseribili->EOF()) {
            const QVariant codice = adoInseribili->Fields(QStringLiteral("Codice")).Value();
            if (TipoOfferto(codice.toInt()))
                Frame1->AggiungiTipo({QStringLiteral("K") + modLorvane::StringaNonNulla(codice),
                                      modLorvane::StringaNonNulla(adoInseribili->Fields(modLorvane::Lingua).Value()),
                                      modLorvane::StringaNonNulla(adoInseribili->Fields(QStringLiteral("Tipo")).Value())});
            adoInseribili->MoveNext();
        }
    }
    // A combo box selects its first item by itself when filled; this leaves no kind chosen until
    // the user picks one.
    combo->setCurrentIndex(-1);
}

void SchedaRecord::Form_Activate()
{
    modLorvane::DisponiFinestre();
}

void SchedaRecord::Form_Unload()
{
    auto& f = modLorvane::Finestre;
    // Goes from the top of the stack down to index 1: with three entries it looks at 2, then 1. An
    // empty stack fails the test at once.
    for (size_t i = f.size(); i-- > 1;)
        if (f[i].Modulo == this) {
            f.erase(f.begin() + long(i));
            break;
        }
    // The flag is shared by all editors, so a refusal left here would be taken for one of the next
    // editor's.
    modLorvane::SalvataggioFallito = false;
    // Must come before the resets below, because the binding refers to the recordset that
    // adoDettagli owns.
    binding_.Clear();
    adoInseriti.reset();
    adoInseribili.reset();
    adoOggetti.reset();
    adoDettagli.reset();
}

// ---- "Salva" and the save routine ----

void SchedaRecord::Command1_Click()
{
    // A refused save keeps the editor open with what was typed.
    if (TipoLock != 1 && !Salvato())
        return;
    Unload();
}

// Turns both kinds of failure, the shared flag and a platform::Error, into one false result. The
// flag is consumed here, so the next attempt starts clear; other exceptions pass through to the
// caller.
bool SchedaRecord::Salvato()
{
    casellaRifiutata_ = nullptr;
    try {
        SalvaRecord();
    } catch (const platform::Error& e) {
        // Nothing was stored: the same as a refusal.
        forms::ShowError(e);
        modLorvane::SalvataggioFallito = true;
        // A box already named by Rifiuta takes precedence over the one the binding reports.
        if (!casellaRifiutata_)
            casellaRifiutata_ = binding_.RefusedBox();
    }
    if (!modLorvane::SalvataggioFallito)
        return true;
    modLorvane::SalvataggioFallito = false;
    FuocoDopoRifiuto();
    return false;
}

// The constant false lets a check end with `return Rifiuta(...)`. It does not set
// SalvataggioFallito: SalvaRecord does that when ControllaDettagli returns false.
bool SchedaRecord::Rifiuta(const QString& messaggio, QWidget* casella)
{
    forms::MsgBox(messaggio);
    casellaRifiutata_ = casella;
    return false;
}

// Falls back to the first usable box in model order when the refused one is missing, disabled or
// hidden. If none is usable the focus stays where it is.
void SchedaRecord::FuocoDopoRifiuto()
{
    auto libera = [this](QWidget* w) { return w && w->isEnabled() && w->isVisibleTo(this); };
    QWidget* scelta = casellaRifiutata_;
    if (!libera(scelta)) {
        scelta = nullptr;
        for (const Casella& c : modello_.Caselle)
            if (forms::TextBox* box = Text1.value(c.Indice); libera(box)) {
                scelta = box;
                break;
            }
    }
    casellaRifiutata_ = nullptr;
    if (scelta)
        scelta->setFocus(Qt::OtherFocusReason);
}

void SchedaRecord::AnnullaTentativo()
{
    if (!adoDettagli || adoDettagli->State() != ado::adStateOpen)
        return;
    if (adoDettagli->IsNewRow()) {
        adoDettagli->CancelUpdate();
        // Cancelling discards the new row itself, so another is started at once; the editor would
        // otherwise have no row for the next attempt to save.
        adoDettagli->AddNew();
    } else if (adoDettagli->EditPending()) {
        adoDettagli->CancelUpdate();
    }
}

// Tables without an owner field always pass. Where there is one, an empty owner and an owner whose
// row no longer exists both count as absent.
bool SchedaRecord::ProprietarioPresente(ado::Recordset& riga)
{
    if (modello_.CampoProprietario.isEmpty())
        return true;
    const QVariant proprietario = riga.Fields(modello_.CampoProprietario).Value();
    if (modLorvane::StringaNonNulla(proprietario).isEmpty())
        return false;
    ado::Recordset rs;
    rs.Open(QStringLiteral("SELECT Codice FROM [%1] WHERE Codice = ?").arg(modello_.TabellaProprietario),
            Connessione(), ado::adOpenStatic, ado::adLockReadOnly, {proprietario});
    return !rs.EOF();
}

void SchedaRecord::SalvaRecord()
{
    // Nothing to save, as in a read-only editor without a key. The flag is left alone, so this
    // does not count as a refusal.
    if (!adoDettagli || adoDettagli->State() != ado::adStateOpen
        || (!adoDettagli->IsNewRow() && adoDettagli->EOF()))
        return;
    ado::Recordset& riga = *adoDettagli;
    // A box whose text does not fit its field raises here, before anything is assigned.
    binding_.Commit();
    // Blank text is stored as Null, not as an empty string or spaces. Only text and byte values
    // are touched; numbers and dates keep their value.
    for (const Casella& c : modello_.Caselle) {
        ado::Field campo = riga.Fields(c.Campo);
        const QVariant v = campo.Value();
        if (!ado::IsNull(v) && (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
            && campo.Text().trimmed().isEmpty())
            campo = ado::Null();
    }
    modLorvane::SalvataggioFallito = false;
    if (!ControllaDettagli()) {
        AnnullaTentativo();
        modLorvane::SalvataggioFallito = true;
        return;
    }

    ado::Connection& c = Connessione();
    // A row has no code until its first save, so a Null code marks an insert. It must be read
    // before the code is assigned below.
    const bool nuova = ado::IsNull(riga.Fields(QStringLiteral("Codice")).Value());
    QString codice;
    bool senzaProprietario = false;
    try {
        ado::Transaction unita(c);
        if (nuova) {
            riga.Fields(QStringLiteral("Codice")) = modLorvane::NuovoCodice(modello_.Tabella);
            // Comes before the owner check, which reads the owner from the row as completed here.
            CompletaNuovaRiga(riga);
            // Looked up in the transaction that writes the row.
            senzaProprietario = !ProprietarioPresente(riga);
        }
        if (!senzaProprietario) {
            ScriviCampi(riga);
            riga.Fields(QStringLiteral("Modifica")) = modLorvane::Adesso();
            riga.Update();
            codice = modLorvane::StringaNonNulla(riga.Fields(QStringLiteral("Codice")).Value());
            modLorvane::CollegaOperatore(c, ConOperatore, codice);
            // Reached only when the row and the operator link have both been written, so neither
            // is stored without the other.
            unita.Commit();
        }
    } catch (...) {
        // Nothing was stored: the editor goes on with what was typed.
        if (nuova)
            forms::Guarded([this] { RipristinaNuovaRiga(); });
        else if (riga.State() == ado::adStateOpen && riga.EditPending())
            forms::Guarded([&riga] { riga.CancelUpdate(); });
        throw;
    }
    // Handled after the block, so the transaction is no longer open while the message waits for
    // the user. AnnullaTentativo also drops the code just assigned, so the next attempt is again
    // an insert.
    if (senzaProprietario) {
        AnnullaTentativo();
        Rifiuta(modello_.MessaggioSenzaProprietario);
        modLorvane::SalvataggioFallito = true;
        return;
    }
    // Set only after the commit: until then an empty key tells PreparaNuovo and the panel that the
    // record is not stored.
    Chiave() = codice;
    if (modello_.CodiceCorrente)
        *modello_.CodiceCorrente = codice;
    binding_.Refresh();
    DopoSalvataggio();
}

// The texts are copied first, because binding the boxes to the fresh, empty row would lose what
// the user typed. The fresh row has a Null code, so the next save takes a new one.
void SchedaRecord::RipristinaNuovaRiga()
{
    QMap<int, QString> testi;
    for (auto it = Text1.cbegin(); it != Text1.cend(); ++it)
        testi.insert(it.key(), it.value()->text());
    ApriDettagli(ado::Null());
    adoDettagli->AddNew();
    LegaCaselle();
    for (auto it = testi.cbegin(); it != testi.cend(); ++it)
        Text1.value(it.key())->setText(it.value());
}

// ---- The panel ----

void SchedaRecord::Command3_Click(int Index)
{
    Frame1->Command3_Click(Index);
}

void SchedaRecord::CaricaCollegamenti()
{
    Frame1->CaricaCollegamenti();
}

// A link needs the code of a stored record, so a new one is saved first. False means that save was
// refused and the user has already been told.
bool SchedaRecord::PreparaNuovo()
{
    if (!Chiave().isEmpty() || TipoLock == 1)
        return true;
    return Salvato();
}

// Reached from UscitaCasella. The check receives the box besides its text, so it can act on the
// control itself; boxes without a check are left alone.
void SchedaRecord::Text1_LostFocus(int Index)
{
    for (const Casella& c : modello_.Caselle)
        if (c.Indice == Index && c.ControlloUscita) {
            forms::TextBox* box = Text1.value(Index);
            c.ControlloUscita(box->text(), box);
        }
}
