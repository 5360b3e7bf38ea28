#pragma once
// The family editor: a family of an entry with its spouses or parents, its
// events, attachments and contact persons. It has no fields of its own: a
// new family is written at the first "Nuovo" of its panel, with the person
// whose editor opened it as a member, and "Chiudi" writes nothing.
#include "editors/common/SchedaRecord.h"

class fmFamiglia : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString FamigliaLocale MEMBER FamigliaLocale)
    Q_PROPERTY(QString IndividuoLocale MEMBER IndividuoLocale)
    Q_PROPERTY(int TipoFamigliaLocale MEMBER TipoFamigliaLocale)
    Q_PROPERTY(QString VoceLocale MEMBER VoceLocale)

public:
    explicit fmFamiglia(QWidget* parent = nullptr);

    // Code of the family shown; empty for a new family.
    QString FamigliaLocale;
    // The person whose editor opened the family; empty from the entry
    // editor and the browser.
    QString IndividuoLocale;
    // tipi::FamigliaConiuge: that person is a spouse or parent;
    // tipi::FamigliaGenitori: a child; 0: none given.
    int TipoFamigliaLocale = 0;
    // The entry the family belongs to.
    QString VoceLocale;

    QString& Chiave() override { return FamigliaLocale; }

    void Command1_Click() override;

    static const Modello& Disegno();

protected:
    void CaricaDettagli() override;
    bool TipoOfferto(int codice) override { return TipoInseribile(codice); }
    bool ControllaNuovo(int tipo) override;
    bool PreparaNuovo() override;
    Esito NuovoProprio(int tipo, const VoceCollegamento& scelta) override;
    Esito ApriProprio(int tipo, const VoceCollegamento& voce) override;

private:
    bool TipoInseribile(int tipo) const;
    // Shows the refusal and returns true when that spouse or parent kind is
    // one too many.
    bool ConiugeGiaInserito(int tipo);
    // Whether the family has, or at its first "Nuovo" will have, a spouse,
    // a parent or a child.
    bool HaComponenti();
    void InserisciConiugi(const QString& individuo, const QString& famiglia);
    void InserisciGenitori(const QString& individuo, const QString& famiglia);
};
