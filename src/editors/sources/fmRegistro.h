#pragma once
// The register editor: a register of an archive with its type, title,
// abbreviation, cited events, first and last dates, medium and catalogue
// classes, with its attachments, transcribers and contact persons.
#include "editors/common/SchedaRecord.h"

class QComboBox;

class fmRegistro : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString RegistroLocale MEMBER RegistroLocale)
    Q_PROPERTY(QString ArchivioLocale MEMBER ArchivioLocale)

public:
    explicit fmRegistro(QWidget* parent = nullptr);

    // Code of the register shown; empty for a new register.
    QString RegistroLocale;
    // The archive a new register belongs to.
    QString ArchivioLocale;

    QString& Chiave() override { return RegistroLocale; }

    // The register types: Key "T" and the code, Text its text.
    QComboBox* ImageCombo2 = nullptr;
    std::unique_ptr<ado::Recordset> adoTipi; // read at load, then closed

    static const Modello& Disegno();

protected:
    void CaricaDettagli() override;
    // Opening it or coming back to it leaves the editors where they are.
    void Form_Activate() override {}
    bool ControllaDettagli() override;
    void CompletaNuovaRiga(ado::Recordset& riga) override;

private:
    void CaricaTipiRegistro();
    void MostraTipo(const QVariant& tipo);
};
