#pragma once
// The operator editor: a transcriber, who logs in with a name and a
// password, or a contact person of a record, with the operator's
// attachments, addresses, contact data and operators.
#include "editors/common/SchedaRecord.h"
#include "core/tipi.h"

class QGroupBox;

class fmOperatore : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(int TipoOperatore MEMBER TipoOperatore)
    Q_PROPERTY(QString OperatoreLocale MEMBER OperatoreLocale)
    Q_PROPERTY(QString VoceLocale MEMBER VoceLocale)

public:
    explicit fmOperatore(QWidget* parent = nullptr);

    // Opening kind (tipi.h): a new transcriber, a transcriber's own record,
    // a contact person, or a transcriber that can only be viewed.
    int TipoOperatore = tipi::ApreNuovoTrascrittore;
    // Code of the operator shown; empty for a new one.
    QString OperatoreLocale;
    // For a contact person: the record it belongs to.
    QString VoceLocale;

    // The frame of the password (Text1(2)) and its confirmation (Text1(3)),
    // shown when a transcriber is new or edits itself. Neither box is bound: they open empty.
    QGroupBox* Frame3 = nullptr;

    QString& Chiave() override { return OperatoreLocale; }
    void Text1_Change(int Index);

    static const Modello& Disegno();

protected:
    void CaricaDettagli() override;
    void Form_Unload() override;
    bool ControllaDettagli() override;
    void ScriviCampi(ado::Recordset& riga) override;
    void DopoSalvataggio() override;
    Esito NuovoProprio(int tipo, const VoceCollegamento& scelta) override;

private:
    // Whether the password rules apply and a save ends with its notice.
    bool ControllaPassword = false;
};
