#pragma once
// The event editor: an event of a person or of a family, its value, cause,
// place, address, date and time, with its attachments and contact persons.
// The opener gives the type on Label2 and the owner in VoceLocale.
#include "editors/common/SchedaRecord.h"

class fmEvento : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString EventoLocale MEMBER EventoLocale)
    Q_PROPERTY(QString EventoLocaleTipo MEMBER EventoLocaleTipo)
    Q_PROPERTY(QString VoceLocale MEMBER VoceLocale)

public:
    explicit fmEvento(QWidget* parent = nullptr);

    // Code of the event shown; empty for a new event.
    QString EventoLocale;
    // The type as the opener knows it; the type stored comes from Label2.
    QString EventoLocaleTipo;
    // The owner of a new event: a person or a family.
    QString VoceLocale;

    QString& Chiave() override { return EventoLocale; }

    static const Modello& Disegno();
    // The list source of the events a person or family owns.
    static Fonte FonteEventi();

protected:
    void CompletaNuovaRiga(ado::Recordset& riga) override;
};
