#pragma once
// A stand-in for an editor, registered under a form name with
// modLorvane::RegistraScheda: it has every public variable the openers set,
// reads nothing from the data file, and records what it was given.
//
//   SchedaFinta::Registra({"fmOperatore", "fmLuogo"});   // until Ripristina()
//   ui.expectModal("fmOperatore", [](forms::Form& f) { f.Unload(); });
//   ... open it ...
//   const SchedaFinta::Apertura& a = SchedaFinta::aperture().last();
//   QCOMPARE(a.variabili.value("VoceLocale").toString(), QStringLiteral("A1"));
#include "editors/common/SchedaRecord.h"

#include <QStringList>
#include <QVariantMap>

class SchedaFinta : public SchedaRecord {
    Q_OBJECT
    Q_PROPERTY(QString ArchivioLocale MEMBER ArchivioLocale)
    Q_PROPERTY(QString RegistroLocale MEMBER RegistroLocale)
    Q_PROPERTY(QString VoceLocale MEMBER VoceLocale)
    Q_PROPERTY(int VoceLocaleTipo MEMBER VoceLocaleTipo)
    Q_PROPERTY(int TipoFamigliaLocale MEMBER TipoFamigliaLocale)
    Q_PROPERTY(QString IndividuoLocale MEMBER IndividuoLocale)
    Q_PROPERTY(QString FamigliaLocale MEMBER FamigliaLocale)
    Q_PROPERTY(QString EventoLocale MEMBER EventoLocale)
    Q_PROPERTY(QString EventoLocaleTipo MEMBER EventoLocaleTipo)
    Q_PROPERTY(QString OperatoreLocale MEMBER OperatoreLocale)
    Q_PROPERTY(int TipoOperatore MEMBER TipoOperatore)
    Q_PROPERTY(QString LuogoLocale MEMBER LuogoLocale)
    Q_PROPERTY(QString RecapitoLocale MEMBER RecapitoLocale)

public:
    explicit SchedaFinta(const QString& nomeForm);
    ~SchedaFinta() override;

    QString ArchivioLocale, RegistroLocale, VoceLocale, IndividuoLocale, FamigliaLocale;
    QString EventoLocale, EventoLocaleTipo, OperatoreLocale, LuogoLocale, RecapitoLocale;
    int VoceLocaleTipo = 0;
    int TipoFamigliaLocale = 0;
    int TipoOperatore = 0;

    QString& Chiave() override { return *chiave_; }

    // What one opening gave the editor, read when it was shown.
    struct Apertura {
        QString nomeForm;
        QVariantMap variabili; // every variable above, with Percorso, ConOperatore, TipoLock
        QString caption;
        QString label2Caption;
        QString label2Tag;
        bool caricataPrimaDellaVisione = false;
        int finestre = 0; // size of Finestre while shown
    };
    static QList<Apertura>& aperture();

    // Registers the stand-in under these names (and forgets earlier openings).
    static void Registra(const QStringList& nomi);
    static void Ripristina();

protected:
    void CaricaDettagli() override;
    void Form_Activate() override;

private:
    QString* chiave_ = nullptr;
    bool mostrata_ = false;
    static QStringList registrate_;
};
