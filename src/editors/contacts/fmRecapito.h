#pragma once
// The contact-data editor: telephone, mobile, fax, e-mail, web page and two
// free fields of an archive or an operator, with their attachments and
// operators. Nothing sends mail or opens the page: they are plain text.
#include "editors/common/SchedaRecord.h"

class fmRecapito : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString VoceLocale MEMBER VoceLocale)
    Q_PROPERTY(QString RecapitoLocale MEMBER RecapitoLocale)

public:
    explicit fmRecapito(QWidget* parent = nullptr);

    // The owner, an archive or an operator; new contact data take it.
    QString VoceLocale;
    // Code of the contact data shown; empty for new ones.
    QString RecapitoLocale;

    QString& Chiave() override { return RecapitoLocale; }

    static const Modello& Disegno();

protected:
    void CompletaNuovaRiga(ado::Recordset& riga) override;
    bool ControllaDettagli() override;
};
