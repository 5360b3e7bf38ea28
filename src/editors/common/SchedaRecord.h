#pragma once
// The editor template: a modal window on one row of one record table, whose
// fields are edited in text boxes bound to the row, with the panel of the
// records linked to it and a "Salva" button that stores the row and closes
// the window.
//
// A member gives only its values (a Modello) and overrides the steps in
// which it differs; everything else is done here and in the panel.
#include "platform/ado.h"
#include "platform/binding.h"
#include "platform/forms.h"

#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QPushButton;
class PannelloCollegamenti;
namespace modLorvane { struct Apertura; }

// An item of the list of linked records (Key the linked record's code, Text
// the kind's text, Tag the kind code) or of the kinds combo (Key "K" and the
// code, Text the code's text, Tag the code's class bits).
struct VoceCollegamento {
    QString Key;
    QString Text;
    QString Tag;
};

// A label with a tag: the role or event type line (Label2) of some members.
class EtichettaTipo : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QString Tag;
    // The code the tag holds, or Null when it holds none.
    QVariant Codice() const
    {
        bool numero = false;
        const int codice = Tag.trimmed().toInt(&numero);
        return numero ? QVariant(codice) : QVariant();
    }
};

class SchedaRecord : public forms::Form {
    Q_OBJECT
    Q_PROPERTY(QString Percorso MEMBER Percorso)
    Q_PROPERTY(QString ConOperatore MEMBER ConOperatore)
    Q_PROPERTY(short TipoLock MEMBER TipoLock)

public:
    // A rectangle in twips.
    struct Rettangolo {
        double Left = 0, Top = 0, Width = 0, Height = 0;
    };
    // The check that runs when the focus leaves a box.
    using Controllo = void (*)(const QString& testo, QLineEdit* box);

    // One box Text1(Indice) of "Dettagli" with its label Label1(Indice).
    struct Casella {
        int Indice = 0;
        QString Campo = {};     // the field of the member's table
        QString Etichetta = {}; // the label's caption
        Rettangolo Box = {};    // inside Frame2
        double EtichettaLeft = 240;
        QString Formato = {};  // display format
        Controllo ControlloUscita = nullptr;
    };

    // One source of the list of linked records. Every "?" of the statement
    // takes the record's code; "{Lingua}" stands for the language column.
    struct Fonte {
        QString Sql = {};
        int ColonnaTesto = 0;
        int ColonnaChiave = 1;
        int ColonnaTag = 2;
        QString TestoFisso = {}; // in place of the text column
        QString TagFisso = {};   // in place of the tag column
        // A source of its own: called for each row in place of adding an item.
        std::function<void(SchedaRecord&, ado::Recordset&)> Riga = {};
    };

    // The values of a member.
    struct Modello {
        QString NomeForm = {};     // "fmArchivio"
        QString Titolo = {};       // design caption
        QString Tabella = {};      // "Archivi"
        QByteArray Chiave = {};    // name of the key variable
        QString Lettera = {};      // code letter
        int BitClasse = 0;         // class bit of the kinds offered; 0 offers none
        QString* CodiceCorrente = nullptr; // the module's current-code variable
        QList<Casella> Caselle = {};
        QList<Fonte> Fonti = {};   // in the member's order
        bool CedeDopoPulizia = true; // yields to the message loop after clearing the list
        bool LuoghiERecapiti = false; // the panel handles addresses and contact data
        double LarghezzaClient = 5055;
        double AltezzaClient = 5100;
        std::optional<Rettangolo> Frame2 = Rettangolo{120, 120, 4815, 1455};
        Rettangolo Frame1{120, 1680, 4815, 2655};
        Rettangolo Command1{1800, 4560, 1335, 375};
        QString CaptionCommand1 = QStringLiteral("Salva");
        // What the editor says when a deletion removed its record while it
        // was open; empty: the template's words.
        QString MessaggioRimosso = {};
        // A new row's owner: its field, the table that must hold that code
        // when the row is written, and what the refusal says otherwise.
        QString CampoProprietario = {};
        QString TabellaProprietario = {};
        QString MessaggioSenzaProprietario = {};
    };

    explicit SchedaRecord(const Modello& modello, QWidget* parent = nullptr);
    ~SchedaRecord() override;

    QString FormName() const override { return modello_.NomeForm; }
    const Modello& Descrizione() const { return modello_; }

    // Public variables every member has; the key variable and the member's
    // own are declared by the member as properties of the same names.
    QString Percorso;
    QString ConOperatore;
    short TipoLock = 3;

    // The key variable: the code of the record shown, empty for a new one.
    virtual QString& Chiave() = 0;

    // Controls.
    QGroupBox* Frame2 = nullptr;
    QMap<int, forms::TextBox*> Text1;
    QMap<int, QLabel*> Label1;
    PannelloCollegamenti* Frame1 = nullptr;
    QPushButton* Command1 = nullptr;
    EtichettaTipo* Label2 = nullptr; // members with a role or type line create it

    // Recordsets: the record shown; the attachment row a command works on;
    // the kinds offered; the scratch recordset of the list reload.
    std::unique_ptr<ado::Recordset> adoDettagli;
    std::unique_ptr<ado::Recordset> adoOggetti;
    std::unique_ptr<ado::Recordset> adoInseribili;
    std::unique_ptr<ado::Recordset> adoInseriti;

    // Event handlers.
    virtual void Command1_Click();
    void Command3_Click(int Index);
    void Text1_LostFocus(int Index);

    // The save routine: stores the row, or shows the member's refusal and
    // sets SalvataggioFallito.
    void SalvaRecord();
    // The list reload.
    void CaricaCollegamenti();

    // A deletion removed these records: every open editor on one of them
    // takes note, says so and closes when it is next in charge.
    static void RecordEliminati(const QStringList& codici);
    // The codes of the records of the open editors.
    static QStringList RecordAperti();

protected:
    friend class PannelloCollegamenti;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;

    // What the panel's commands answer when a member handles a kind itself.
    enum class Esito {
        NonGestito, // not the member's: the shared categories follow
        Ricarica,   // done: reload the list
        Fermo       // stopped: no reload
    };

    // ---- Steps a member may replace ----
    // Opens adoDettagli on the record (or a new row) and binds the boxes.
    virtual void CaricaDettagli();
    // The class bit of the kinds offered (the member's by default).
    virtual int BitClasse() const { return modello_.BitClasse; }
    // Whether a kind of the class bit is put into the combo.
    virtual bool TipoOfferto(int codice) { Q_UNUSED(codice); return true; }
    // The member's checks of the save: return Rifiuta(...) to refuse.
    virtual bool ControllaDettagli() { return true; }
    // The fields a new row receives besides its code (owner, type).
    virtual void CompletaNuovaRiga(ado::Recordset& riga) { Q_UNUSED(riga); }
    // The fields every save writes besides the boxes.
    virtual void ScriviCampi(ado::Recordset& riga) { Q_UNUSED(riga); }
    // After a successful save.
    virtual void DopoSalvataggio() {}
    // The member's checks of "Nuovo" before the record is saved.
    virtual bool ControllaNuovo(int tipo) { Q_UNUSED(tipo); return true; }
    // Before "Nuovo" links a record: a record never saved is saved first.
    // False stops the command.
    virtual bool PreparaNuovo();
    // The member's own kinds of "Nuovo" and "Apri".
    virtual Esito NuovoProprio(int tipo, const VoceCollegamento& scelta)
    {
        Q_UNUSED(tipo); Q_UNUSED(scelta);
        return Esito::NonGestito;
    }
    virtual Esito ApriProprio(int tipo, const VoceCollegamento& voce)
    {
        Q_UNUSED(tipo); Q_UNUSED(voce);
        return Esito::NonGestito;
    }

    // ---- Services for members ----
    ado::Connection& Connessione() const;
    // Opens an editor from this one; when it has closed, `poi` runs and the
    // list is reloaded, unless a deletion meanwhile removed this editor's
    // record: it then says so and closes.
    void ApriDalPannello(modLorvane::Apertura a, const std::function<void()>& poi = {});
    // False, after saying so and closing the editor, when a deletion
    // removed the record shown.
    bool RecordPresente();
    // Shows the refusal of a save and names the box that gets the focus
    // (none: the first box); returns false.
    bool Rifiuta(const QString& messaggio, QWidget* casella = nullptr);

public:
    // The factor by which the designs in twips are drawn, so that captions
    // in the font in use fit where the design's font fitted (at least 1).
    static double Scala();
    // Puts a control at a rectangle in twips of its parent, drawn to scale.
    static void Piazza(QWidget* controllo, const Rettangolo& r);

protected:
    // A box Text1(c.Indice) with its label Label1(c.Indice) in that frame;
    // only the boxes of the Modello are bound.
    forms::TextBox* CreaCasella(QWidget* riquadro, const Casella& c);
    // Whether every box of the Modello is blank once trimmed (the boxes, not the row).
    bool CaselleVuote() const;
    // A pick list in "Dettagli" in the place of the box Text1(indice), with
    // its label Label1(indice); it takes its turn in the tab order there.
    // The member fills it and reads it: it is bound to no field.
    QComboBox* AggiungiScelta(int indice, const QString& etichetta, const Rettangolo& box,
                              double etichettaLeft = 240);
    // Opens adoDettagli on the statement of the key (Null key: no row).
    void ApriDettagli(const QVariant& chiave);
    // Binds every box to adoDettagli and limits it to 60 characters.
    void LegaCaselle();
    // The key names no row: says so and closes without writing.
    void RecordMancante();

private:
    // The label Label1(indice) left of a control placed at `box`, naming it.
    void AggiungiEtichetta(QWidget* riquadro, int indice, const QString& testo, const Rettangolo& box,
                           double left, QWidget* compagno);
    // Runs the save routine; after a refusal (the member's check, a box whose
    // text cannot be stored, a failure of the engine) the flag is cleared, the
    // focus goes to the box the refusal named, and false is returned.
    bool Salvato();
    // After a refusal: the box named, the box that could not be stored, or
    // the first box.
    void FuocoDopoRifiuto();
    // Drops what a refused save assigned to the row, so that the next save
    // compares the boxes with what is stored.
    void AnnullaTentativo();
    // Whether the new row's owner is in the data file; else says so.
    bool ProprietarioPresente(ado::Recordset& riga);
    void Disegna();
    void CaricaTipi();
    void RipristinaNuovaRiga();

    const Modello& modello_;
    forms::DataBinding binding_;
    QPointer<QWidget> casellaRifiutata_;
    bool rimosso_ = false; // a deletion removed the record shown
};
