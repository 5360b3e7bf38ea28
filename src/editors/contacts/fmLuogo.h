#pragma once
// The address editor: a postal address of an archive or an operator, with
// its attachments and operators.
#include "editors/common/SchedaRecord.h"

class fmLuogo : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString LuogoLocale MEMBER LuogoLocale)
    Q_PROPERTY(QString VoceLocale MEMBER VoceLocale)

public:
    explicit fmLuogo(QWidget* parent = nullptr);

    // Code of the address shown; empty for a new address.
    QString LuogoLocale;
    // The owner, an archive or an operator; a new address takes it.
    QString VoceLocale;

    QString& Chiave() override { return LuogoLocale; }

    static const Modello& Disegno();

protected:
    void CompletaNuovaRiga(ado::Recordset& riga) override;
    bool ControllaNuovo(int tipo) override;
};
