#pragma once
// The entry editor: an entry of a register with its volume, first page,
// number and date, with the persons and families transcribed from it, its
// attachments, transcribers and contact persons.
#include "editors/common/SchedaRecord.h"

class fmVoce : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString VoceLocale MEMBER VoceLocale)
    Q_PROPERTY(int VoceLocaleTipo MEMBER VoceLocaleTipo)
    Q_PROPERTY(QString RegistroLocale MEMBER RegistroLocale)

public:
    explicit fmVoce(QWidget* parent = nullptr);

    // Code of the entry shown; empty for a new entry.
    QString VoceLocale;
    // The type of the entry's register (tipi::TipiRegistro): chooses the kinds offered.
    int VoceLocaleTipo = 0;
    // The register a new entry is written into.
    QString RegistroLocale;

    QString& Chiave() override { return VoceLocale; }

    static const Modello& Disegno();

protected:
    int BitClasse() const override;
    bool ControllaDettagli() override;
    void CompletaNuovaRiga(ado::Recordset& riga) override;
    Esito NuovoProprio(int tipo, const VoceCollegamento& scelta) override;
    Esito ApriProprio(int tipo, const VoceCollegamento& voce) override;

private:
    // The person or family editor on this entry, with the item's code
    // (empty for a new record); then the list reload.
    void ApriPersona(const QString& codice, const QString& ruolo, const QString& testo);
    void ApriFamiglia(const QString& codice, int tipo);
};
