#pragma once
// The linked-records panel of every editor ("Inserisci Collegamento"): the
// list of the records linked to the editor's record, the pick list of the
// kinds of link that may be created, and the buttons "Nuovo", "Elimina" and
// "Apri", with the categories every editor shares: texts, files, operators,
// addresses and contact data.
#include "editors/common/SchedaRecord.h"

#include <QGroupBox>
#include <array>
#include <optional>

class QComboBox;
class QToolButton;
class QTreeWidget;

class PannelloCollegamenti : public QGroupBox {
    Q_OBJECT
public:
    explicit PannelloCollegamenti(SchedaRecord& scheda, QWidget* parent = nullptr);

    QTreeWidget* ListView1;
    QComboBox* ImageCombo1;
    // 0 "Nuovo", 1 "Elimina", 2 "Apri".
    std::array<QToolButton*, 3> Command3{};

    // ---- The list ----
    void Svuota();
    void AggiungiCollegamento(const VoceCollegamento& voce);
    int NumeroCollegamenti() const;
    VoceCollegamento Collegamento(int indice) const;
    std::optional<VoceCollegamento> CollegamentoScelto() const;
    void ScegliCollegamento(int indice); // -1: none

    // ---- The kinds pick list ----
    void AggiungiTipo(const VoceCollegamento& voce);
    int NumeroTipi() const;
    VoceCollegamento Tipo(int indice) const;
    std::optional<VoceCollegamento> TipoScelto() const;
    // Chooses the item of that kind code; false when there is none.
    bool ScegliTipo(int codice);
    // The kind code of a combo item: its key without the first character.
    static int CodiceTipo(const VoceCollegamento& voce);

    // The list reload: every source of the member in its order, then the
    // buttons' states.
    void CaricaCollegamenti();
    // "Elimina" and "Apri" follow the list; read-only disables "Nuovo" and
    // "Elimina".
    void StatoPulsanti();
    void Command3_Click(int Index);
    // Puts the attachment row of that code into adoOggetti; false when
    // there is none.
    bool CercaOggetto(const QString& codice);

    // ---- The shared sources ----
    static SchedaRecord::Fonte FonteAllegati();
    static SchedaRecord::Fonte FonteOperatori();
    static SchedaRecord::Fonte FonteLuoghi();
    static SchedaRecord::Fonte FonteRecapiti();

    // The operator, address or contact-data editor, then the reload.
    void ApriScheda(const QString& nomeForm, const QByteArray& chiave, const QString& codice,
                    const QVariant& tipoOperatore, short tipoLock, const QString& caption);

private:
    void Nuovo();
    void Elimina();
    void Apri();
    // A new file attachment; false when nothing was chosen (no reload).
    bool NuovoFile(int tipo);
    // An opened text; false after the refusal of an empty text (no reload).
    bool ApriTesto(const VoceCollegamento& voce);
    // After a reload, chooses again what was chosen at `posizione` before.
    void RiscegliCollegamento(const std::optional<VoceCollegamento>& scelto, int posizione);

    SchedaRecord& scheda_;
};
