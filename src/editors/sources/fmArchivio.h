#pragma once
// The archive editor: an archive's name, abbreviation and group, with its
// attachments, transcribers and contact persons, addresses and contact data.
#include "editors/common/SchedaRecord.h"

class fmArchivio : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString ArchivioLocale MEMBER ArchivioLocale)

public:
    explicit fmArchivio(QWidget* parent = nullptr);

    // Code of the archive shown; empty for a new archive.
    QString ArchivioLocale;

    QString& Chiave() override { return ArchivioLocale; }

    static const Modello& Disegno();

protected:
    bool ControllaDettagli() override;
};
