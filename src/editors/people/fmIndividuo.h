#pragma once
// The person editor: a person named in an entry, with the role, six name
// and detail fields and the groups sex, legitimacy and living, with the
// person's families, events, attachments and contact persons.
#include "editors/common/SchedaRecord.h"

#include <QMap>
#include <array>

class QRadioButton;

class fmIndividuo : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString IndividuoLocale MEMBER IndividuoLocale)
    Q_PROPERTY(QString NomeIndividuoLocale MEMBER NomeIndividuoLocale)
    Q_PROPERTY(QString VoceLocale MEMBER VoceLocale)

public:
    explicit fmIndividuo(QWidget* parent = nullptr);

    // Code of the person shown; empty for a new person.
    QString IndividuoLocale;
    // The stored Nome, for the captions of the families opened from here.
    QString NomeIndividuoLocale;
    // The entry the person belongs to.
    QString VoceLocale;

    QString& Chiave() override { return IndividuoLocale; }

    // The groups Sesso (0), Legittimo (1), Vivente (2), and their buttons
    // Option1(3 * group + 0..2): "?", then the two values.
    QMap<int, QGroupBox*> Frame3;
    QMap<int, QRadioButton*> Option1;

    static const Modello& Disegno();

protected:
    void CaricaDettagli() override;
    bool ControllaDettagli() override;
    void CompletaNuovaRiga(ado::Recordset& riga) override;
    void ScriviCampi(ado::Recordset& riga) override;
    void DopoSalvataggio() override;
    bool ControllaNuovo(int tipo) override;
    Esito NuovoProprio(int tipo, const VoceCollegamento& scelta) override;
    Esito ApriProprio(int tipo, const VoceCollegamento& voce) override;

private:
    // The button selected in a group.
    int Scelto(int gruppo) const;
    // Selects the buttons from the stored values and remembers them.
    void LeggiGruppi(bool bloccaSesso);

    // Per group: the button shown for the stored value, and whether that
    // value is one the buttons stand for (Null or one of the two).
    std::array<int, 3> letto_{0, 0, 0};
    std::array<bool, 3> noto_{true, true, true};
};
