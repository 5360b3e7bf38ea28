// Data-file maintenance: "Nuovo", "Compatta e ripristina", "Back up",
// "Recupera" and the file services under them, on real files in a
// temporary program folder.
#include "core/MDIVesk.h"
#include "core/manutenzione.h"
#include "core/modLorvane.h"
#include "support/ScriptedUi.h"
#include "support/adofixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace modLorvane;

namespace {

const QString InUso = QStringLiteral("è attualmente in uso");
const QString Sovrascrivere =
    QStringLiteral("un file con questo nome è già presente, si desidera sovrascriverlo?");

QString lines(const QStringList& l) { return forms::Lines(l); }

void scrivi(const QString& percorso, const QByteArray& dati)
{
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dati);
}

} // namespace

class TestManutenzione : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> cartella; // the program folder
    std::unique_ptr<QTemporaryDir> altrove;  // any other folder
    QString modello;

    QString qui(const QString& nome) const { return QDir(cartella->path()).filePath(nome); }
    QString fuori(const QString& nome) const { return QDir(altrove->path()).filePath(nome); }
    QString cestino(const QString& nome) const { return QDir(CartellaCestino()).filePath(nome); }

    // A data file made from the template, with one archive named `nome`.
    QString fileDati(const QString& percorso, const QString& nome)
    {
        if (QFile::exists(percorso))
            QFile::remove(percorso);
        if (!QFile::copy(modello, percorso))
            return QString();
        adofixture::Esegui(percorso, PasswordDatabase(),
                           QStringLiteral("INSERT INTO Archivi (Codice, Nome) VALUES ('A1', ?)"), {nome});
        return percorso;
    }

    // The archive's name, read with the password given ("" for none).
    static QString archivio(const QString& percorso, const QString& password)
    {
        return adofixture::Leggi(percorso, password, QStringLiteral("SELECT Nome FROM Archivi WHERE Codice = ?"),
                                 {QStringLiteral("A1")})
            .toString();
    }

    // Temporary files left in a folder.
    static QStringList temporanei(const QString& dir)
    {
        return QDir(dir).entryList({QStringLiteral("*.tmp"), QStringLiteral("*-journal")},
                                   QDir::Files | QDir::Hidden);
    }

    // The file opens without a password (the program's reader falls back to none).
    static bool senzaPassword(const QString& percorso)
    {
        try {
            adofixture::Leggi(percorso, QString(), QStringLiteral("SELECT count(*) FROM sqlite_master"));
            return true;
        } catch (...) {
            return false;
        }
    }

    static void nessunErrore(const ScriptedUi& ui)
    {
        QVERIFY2(ui.failures().isEmpty(), qPrintable(ui.failures().join('\n')));
        QVERIFY2(ui.unused().isEmpty(), qPrintable(ui.unused().join('\n')));
    }

private slots:
    void initTestCase()
    {
        CaricaImpostazioni(QStringLiteral(LORVANE_BIN_DIR));
        modello = QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod");
        QVERIFY(QFile::exists(modello));
    }

    void init()
    {
        cartella = std::make_unique<QTemporaryDir>();
        altrove = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::copy(modello, qui(QStringLiteral("lorvane.mod"))));
        ImpostaCartellaProgramma(cartella->path());
        // The desktop's trash of this test.
        qputenv("XDG_DATA_HOME", QFile::encodeName(qui(QStringLiteral("dati-utente"))));
        InizializzaStato();
    }

    void cleanup()
    {
        InizializzaStato(); // closes every connection
        ImpostaCartellaProgramma(QString());
    }

    // ---- File services ----

    void nomeFile_data()
    {
        QTest::addColumn<QString>("percorso");
        QTest::addColumn<QString>("nome");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("plain") << "dati.arq" << "dati.arq";
        QTest::newRow("slashes") << "/home/anna/dati.arq" << "dati.arq";
        QTest::newRow("backslashes") << "C:\\Lorvane\\dati.arq" << "dati.arq";
        QTest::newRow("both") << "C:\\Lorvane/sub\\dati.arq" << "dati.arq";
        QTest::newRow("folder") << "/home/anna/" << "";
    }

    void nomeFile()
    {
        QFETCH(QString, percorso);
        QFETCH(QString, nome);
        QCOMPARE(NomeFile(percorso), nome);
    }

    void nomeRinominato()
    {
        QCOMPARE(NomeRinominato({}), QString());
        QCOMPARE(NomeRinominato({{"/c/a.arq", "/c/a (2).arq"}, {"/c/b.arq", "/c/b (2).arq"}}),
                 QStringLiteral("/c/b (2).arq"));
    }

    void operazioneFile_data()
    {
        QTest::addColumn<QString>("operazione");
        QTest::addColumn<bool>("nessunaConferma");
        QTest::addColumn<bool>("rinomina");
        QTest::addColumn<bool>("occupata");  // a file already at the destination
        QTest::addColumn<int>("risposta");   // to the shell's question, 0 for none
        QTest::addColumn<int>("esito");
        QTest::addColumn<bool>("sorgenteResta");
        QTest::addColumn<QString>("destinazione"); // what the destination holds
        QTest::addColumn<QString>("nuovoNome");    // the mapped name, or ""

        QTest::newRow("move") << "Muovi" << false << true << false << 0 << 0 << false << "nuovo" << "";
        QTest::newRow("move, collision") << "Muovi" << false << true << true << 0 << 0 << false << "vecchio"
                                         << "dati (2).arq";
        QTest::newRow("move, collision, both flags, any case")
            << "mUOVI" << true << true << true << 0 << 0 << false << "vecchio" << "dati (2).arq";
        QTest::newRow("copy over, no confirmation") << "Copia" << true << false << true << 0 << 0 << true
                                                    << "nuovo" << "";
        QTest::newRow("copy over, answered No") << "Copia" << false << false << true << int(forms::vbNo) << 2
                                                << true << "vecchio" << "";
        QTest::newRow("copy over, answered Yes") << "Copia" << false << false << true << int(forms::vbYes) << 0
                                                 << true << "nuovo" << "";
        QTest::newRow("rename") << "Rinomina" << false << false << false << 0 << 0 << false << "nuovo" << "";
        QTest::newRow("unknown operation") << "Sposta" << false << false << false << 0 << 1 << true << "" << "";
    }

    void operazioneFile()
    {
        QFETCH(QString, operazione);
        QFETCH(bool, nessunaConferma);
        QFETCH(bool, rinomina);
        QFETCH(bool, occupata);
        QFETCH(int, risposta);
        QFETCH(int, esito);
        QFETCH(bool, sorgenteResta);
        QFETCH(QString, destinazione);
        QFETCH(QString, nuovoNome);

        ScriptedUi ui;
        const QString sorgente = qui(QStringLiteral("dati.arq"));
        const QString dest = fuori(QStringLiteral("dati.arq"));
        scrivi(sorgente, "nuovo");
        if (occupata)
            scrivi(dest, "vecchio");
        if (risposta)
            ui.expectMessage(risposta, dest);

        const EsitoFile r = OperazioneFile(operazione, sorgente, dest, nessunaConferma, rinomina);
        QCOMPARE(int(r.Esito), esito);
        QCOMPARE(r.Errore.isEmpty(), esito != 1);
        QCOMPARE(QFile::exists(sorgente), sorgenteResta);
        if (!destinazione.isEmpty())
            QCOMPARE(adofixture::Contenuto(dest), destinazione.toUtf8());
        else
            QVERIFY(!QFile::exists(dest));
        QCOMPARE(r.NuovoNome, nuovoNome.isEmpty() ? QString() : fuori(nuovoNome));
        if (!nuovoNome.isEmpty())
            QCOMPARE(adofixture::Contenuto(r.NuovoNome), QByteArray("nuovo"));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        nessunErrore(ui);
    }

    void operazioneFileSenzaSorgente()
    {
        ScriptedUi ui;
        const QString mancante = qui(QStringLiteral("mancante.arq"));
        const EsitoFile r = OperazioneFile(QStringLiteral("Muovi"), mancante, fuori(QStringLiteral("x.arq")), false, true);
        QCOMPARE(int(r.Esito), 1);
        QVERIFY2(r.Errore.contains(mancante), qPrintable(r.Errore));
        QCOMPARE(r.NuovoNome, QString());
        nessunErrore(ui);
    }

    void cancellaNelCestinoDelDesktop()
    {
        ScriptedUi ui;
        const QString file = qui(QStringLiteral("vecchio.arq"));
        scrivi(file, "dati");
        const EsitoFile r = OperazioneFile(QStringLiteral("Cancella"), file, QString(), false, false);
        QCOMPARE(int(r.Esito), 0);
        QVERIFY(!QFile::exists(file));
        const QString cestinoDesktop = qui(QStringLiteral("dati-utente/Trash"));
        QCOMPARE(adofixture::Contenuto(cestinoDesktop + QStringLiteral("/files/vecchio.arq")), QByteArray("dati"));
        QVERIFY(QFile::exists(cestinoDesktop + QStringLiteral("/info/vecchio.arq.trashinfo")));
        nessunErrore(ui);
    }

    // ---- The frame around the items ----

    void dialoghiDelMenu_data()
    {
        QTest::addColumn<int>("voce");
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("salva");
        QTest::newRow("Nuovo") << 2 << "Crea un nuovo file (nome senza estensione)" << 17412 << true;
        QTest::newRow("Compatta") << 3 << "Compatta/ripara un file" << 21508 << false;
        QTest::newRow("Back up") << 4 << "Back-up" << 21508 << false;
        QTest::newRow("Recupera") << 5 << "Recupera" << 21508 << false;
    }

    // Each item's dialog; a cancelled one stops the item.
    void dialoghiDelMenu()
    {
        QFETCH(int, voce);
        QFETCH(QString, titolo);
        QFETCH(int, flag);
        QFETCH(bool, salva);
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        ui.expectFile(QString());
        frame.SubFileItem_Click(static_cast<short>(voce));
        QCOMPARE(ui.fileDialogs().size(), 1);
        const ScriptedUi::FileDialog& d = ui.fileDialogs().first();
        QCOMPARE(d.settings.DialogTitle, titolo);
        QCOMPARE(d.settings.Flags, flag);
        QCOMPARE(d.save, salva);
        QCOMPARE(d.settings.InitDir, cartella->path());
        QCOMPARE(d.settings.Filter, QStringLiteral("File Lorvane (*.arq)|*.arq"));
        QCOMPARE(frame.CommonDialog1.FileName, QString());
        QVERIFY(ui.messages().isEmpty());
        nessunErrore(ui);
    }

    void nuovoSenzaModelloNonMostraIlDialogo()
    {
        QVERIFY(QFile::remove(qui(QStringLiteral("lorvane.mod"))));
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        ui.expectMessage(forms::vbOK);
        frame.SubFileItem_Click(2);
        QVERIFY(ui.fileDialogs().isEmpty());
        QCOMPARE(ui.messages(), QStringList{lines({"Il file lorvane.mod non esiste nella catella", cartella->path()})});
        QCOMPARE(ui.shown().first().style, int(forms::vbOKOnly));
        nessunErrore(ui);
    }

    // An early stop keeps the chosen name in the dialog, a normal end clears it.
    void nomeDelDialogo()
    {
        ScriptedUi ui;
        MDIVesk frame;
        frame.MDIForm_Load();
        const QString copia = fileDati(fuori(QStringLiteral("copia.arq")), QStringLiteral("Copia"));
        fileDati(qui(QStringLiteral("copia.arq")), QStringLiteral("Attuale"));
        ui.expectFile(copia);
        ui.expectMessage(forms::vbNo, Sovrascrivere);
        ui.expectMessage(forms::vbOK, QStringLiteral("Recupero annullato"));
        frame.SubFileItem_Click(5);
        QCOMPARE(frame.CommonDialog1.FileName, copia);
        ui.expectFile(copia);
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK, QStringLiteral("Recupero riuscito"));
        frame.SubFileItem_Click(5);
        QCOMPARE(frame.CommonDialog1.FileName, QString());
        QCOMPARE(archivio(qui(QStringLiteral("copia.arq")), PasswordDatabase()), QStringLiteral("Copia"));
        nessunErrore(ui);
    }

    // ---- Nuovo ----

    void nuovoSuNomeLibero()
    {
        ScriptedUi ui;
        const QString nuovo = qui(QStringLiteral("nuovo.arq"));
        QCOMPARE(NuovoArchivio(nuovo), FineVoce::ApriArchivio);
        QCOMPARE(PercorsoArchivio, nuovo);
        QCOMPARE(adofixture::Contenuto(nuovo), adofixture::Contenuto(modello));
        QVERIFY(ui.messages().isEmpty());
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    void nuovoSuFileAperto_data()
    {
        QTest::addColumn<bool>("cestinoOccupato");
        QTest::addColumn<QString>("nomeNelCestino");
        QTest::newRow("free name in Cestino") << false << "dati.arq";
        QTest::newRow("name taken in Cestino") << true << "dati (2).arq";
    }

    void nuovoSuFileAperto()
    {
        QFETCH(bool, cestinoOccupato);
        QFETCH(QString, nomeNelCestino);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Vecchio"));
        if (cestinoOccupato) {
            QVERIFY(QDir().mkpath(CartellaCestino()));
            scrivi(cestino(QStringLiteral("dati.arq")), "occupato");
        }
        ApriDatabase(dati);
        const int slot = IndiceConnessione;

        ScriptedUi ui;
        ui.expectMessage(forms::vbYes);
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbYes, InUso);
        ui.expectMessage(forms::vbOK);
        QCOMPARE(NuovoArchivio(dati), FineVoce::ApriArchivio);

        const QStringList attesi{
            QStringLiteral("Il file esiste, cancellare il vecchio file?"),
            lines({"Attenzione! Il vecchio file", dati, "sarà spostato nella cartella 'Cestino'"}),
            ui.messages().value(2),
            lines({"Il file", dati, "è stato rinominato", cestino(nomeNelCestino)}),
        };
        QCOMPARE(ui.messages(), attesi);
        QCOMPARE(ui.shown()[0].style, int(forms::vbYesNo | forms::vbQuestion));
        QCOMPARE(ui.shown()[1].style, int(forms::vbRetryCancel | forms::vbCritical | forms::vbDefaultButton2));
        QCOMPARE(Connessioni[static_cast<size_t>(slot)]->State(), int(ado::adStateClosed));
        QCOMPARE(archivio(cestino(nomeNelCestino), PasswordDatabase()), QStringLiteral("Vecchio"));
        QCOMPARE(adofixture::Contenuto(dati), adofixture::Contenuto(modello));
        if (cestinoOccupato)
            QCOMPARE(adofixture::Contenuto(cestino(QStringLiteral("dati.arq"))), QByteArray("occupato"));
        nessunErrore(ui);
    }

    void nuovoInterrotto_data()
    {
        QTest::addColumn<QList<int>>("risposte");
        QTest::addColumn<QString>("ultimoMessaggio");
        QTest::newRow("No to the question") << QList<int>{forms::vbNo} << "Il file esiste, cancellare il vecchio file?";
        QTest::newRow("Cancel to the warning") << QList<int>{forms::vbYes, forms::vbCancel} << "sarà spostato";
        QTest::newRow("No to closing the file") << QList<int>{forms::vbYes, forms::vbRetry, forms::vbNo, forms::vbOK}
                                                << "Errore nella chiusura del database";
    }

    void nuovoInterrotto()
    {
        QFETCH(QList<int>, risposte);
        QFETCH(QString, ultimoMessaggio);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Vecchio"));
        ApriDatabase(dati);
        PercorsoArchivio.clear();

        ScriptedUi ui;
        for (int r : risposte)
            ui.expectMessage(r);
        QCOMPARE(NuovoArchivio(dati), FineVoce::Interrotta);
        QCOMPARE(PercorsoArchivio, dati);
        QVERIFY(ui.messages().last().contains(ultimoMessaggio));
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Vecchio"));
        QVERIFY(!QFile::exists(cestino(QStringLiteral("dati.arq"))));
        QCOMPARE(ConnessioneCorrente().State(), int(ado::adStateOpen));
        nessunErrore(ui);
    }

    void nuovoSpostamentoFallito()
    {
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Vecchio"));
        scrivi(CartellaCestino(), "un file dove va la cartella");

        ScriptedUi ui;
        ui.expectMessage(forms::vbYes);
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbOK);
        QCOMPARE(NuovoArchivio(dati), FineVoce::Conclusa);
        const QStringList righe = ui.messages().last().split(QStringLiteral("\r\n"));
        QCOMPARE(righe.first(), QStringLiteral("Trasferimeto fallito del file") + dati);
        QCOMPARE(righe.size(), 2); // and the reason
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Vecchio"));
        nessunErrore(ui);
    }

    // ---- Compatta e ripristina ----

    void compatta()
    {
        const QString dati = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Storico"));
        ApriDatabase(dati);
        ScriptedUi ui;
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbYes, InUso);
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK);
        QCOMPARE(CompattaArchivio(dati), FineVoce::Conclusa);
        QCOMPARE(ui.messages().last(), QStringLiteral("Compressione/riparazione riuscita"));
        // The compacted file keeps the password; the original waits in "Cestino".
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Storico"));
        QVERIFY(!senzaPassword(dati));
        QCOMPARE(archivio(cestino(QStringLiteral("dati.arq")), PasswordDatabase()), QStringLiteral("Storico"));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        // The program opens it again with its usual connection string.
        ApriDatabase(dati);
        QCOMPARE(ConnessioneCorrente().State(), int(ado::adStateOpen));
        nessunErrore(ui);
    }

    void compattaFileDanneggiatoLoRimetteAPosto()
    {
        const QString rotto = fuori(QStringLiteral("rotto.arq"));
        const QByteArray byte = QByteArray("SQLite format 3").append(8192, 'x');
        scrivi(rotto, byte);
        ScriptedUi ui;
        ui.expectMessage(forms::vbRetry);
        ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK);
        QCOMPARE(CompattaArchivio(rotto), FineVoce::Conclusa);
        const QString ultimo = ui.messages().last();
        QVERIFY2(ultimo.startsWith(lines({"Compressione/riparazione non riuscita del file", rotto})), qPrintable(ultimo));
        QVERIFY2(ultimo.endsWith(QStringLiteral("Il file originale è stato rimesso al suo posto.")), qPrintable(ultimo));
        QVERIFY(!ultimo.contains(QStringLiteral(".tmp")));
        QCOMPARE(adofixture::Contenuto(rotto), byte);
        QVERIFY(!QFile::exists(cestino(QStringLiteral("rotto.arq"))));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        nessunErrore(ui);
    }

    void compattaAnnullato()
    {
        const QString dati = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Storico"));
        const QByteArray prima = adofixture::Contenuto(dati);
        ScriptedUi ui;
        ui.expectMessage(forms::vbCancel);
        QCOMPARE(CompattaArchivio(dati), FineVoce::Interrotta);
        QCOMPARE(adofixture::Contenuto(dati), prima);
        QVERIFY(!QDir(CartellaCestino()).exists());
        nessunErrore(ui);
    }

    // ---- Back up ----

    void backUp_data()
    {
        QTest::addColumn<bool>("copiaEsistente");
        QTest::addColumn<int>("risposta"); // to the overwrite question
        QTest::addColumn<QString>("copiaDopo");
        QTest::addColumn<QString>("ultimoMessaggio");
        QTest::newRow("new copy") << false << 0 << "Nuovo" << "Back-up riuscito";
        QTest::newRow("over a copy, Yes") << true << int(forms::vbYes) << "Nuovo" << "Back-up riuscito";
        QTest::newRow("over a copy, No") << true << int(forms::vbNo) << "Vecchio" << "Back-up annullato";
    }

    void backUp()
    {
        QFETCH(bool, copiaEsistente);
        QFETCH(int, risposta);
        QFETCH(QString, copiaDopo);
        QFETCH(QString, ultimoMessaggio);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Nuovo"));
        const QString copia = fuori(QStringLiteral("dati.arq"));
        if (copiaEsistente)
            fileDati(copia, QStringLiteral("Vecchio"));
        ApriDatabase(dati);

        ScriptedUi ui;
        ui.expectMessage(forms::vbYes, InUso); // closed before the folder is chosen
        ui.expectFolder(altrove->path());
        if (risposta)
            ui.expectMessage(risposta, Sovrascrivere);
        ui.expectMessage(forms::vbOK, ultimoMessaggio);
        QCOMPARE(BackUpArchivio(dati), risposta == forms::vbNo ? FineVoce::Interrotta : FineVoce::Conclusa);
        QCOMPARE(ui.folderTitles(), QStringList{QStringLiteral("Selezionare dove salvare l'archivio")});
        QCOMPARE(ui.messages().last(), ultimoMessaggio);
        if (risposta)
            QCOMPARE(ui.shown()[1].style, int(forms::vbYesNo));
        QCOMPARE(archivio(copia, copiaDopo == QLatin1String("Nuovo") ? QString() : PasswordDatabase()), copiaDopo);
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Nuovo"));
        QVERIFY(temporanei(altrove->path()).isEmpty());
        QCOMPARE(ConnessioneCorrente().State(), int(ado::adStateClosed)); // not reopened
        nessunErrore(ui);
    }

    void backUpNonRiuscitoLasciaLaCopiaVecchia()
    {
        const QString rotto = qui(QStringLiteral("dati.arq"));
        scrivi(rotto, QByteArray(4096, 'z'));
        const QString copia = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Vecchio"));
        const QByteArray prima = adofixture::Contenuto(copia);
        ScriptedUi ui;
        ui.expectFolder(altrove->path() + QLatin1Char('/'));
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        ui.expectMessage(forms::vbOK);
        QCOMPARE(BackUpArchivio(rotto), FineVoce::Conclusa);
        QVERIFY(ui.messages().last().startsWith(lines({"Back-up non riuscito del file", rotto})));
        QCOMPARE(adofixture::Contenuto(copia), prima);
        QVERIFY(temporanei(altrove->path()).isEmpty());
        nessunErrore(ui);
    }

    void backUpCartellaAnnullata()
    {
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Nuovo"));
        ScriptedUi ui;
        ui.expectFolder(QString());
        QCOMPARE(BackUpArchivio(dati), FineVoce::Interrotta);
        QVERIFY(QDir(altrove->path()).isEmpty());
        QVERIFY(ui.messages().isEmpty());
        nessunErrore(ui);
    }

    void backUpSulFileStessoRifiuta_data()
    {
        QTest::addColumn<QString>("come"); // how the file's own folder is picked
        QTest::newRow("the folder") << "";
        QTest::newRow("with a final slash") << "/";
        QTest::newRow("through a symbolic link") << "link";
    }

    // The passwordless copy would replace the data file: nothing is asked or
    // written, and the file still opens with the password.
    void backUpSulFileStessoRifiuta()
    {
        QFETCH(QString, come);
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Attuale"));
        const QByteArray prima = adofixture::Contenuto(dati);
        QString scelta = cartella->path() + (come == QLatin1String("/") ? come : QString());
        if (come == QLatin1String("link")) {
            scelta = fuori(QStringLiteral("collegamento"));
            QVERIFY(QFile::link(cartella->path(), scelta));
        }
        ApriDatabase(dati);

        ScriptedUi ui;
        ui.expectMessage(forms::vbYes, InUso);
        ui.expectFolder(scelta);
        ui.expectMessage(forms::vbOK, QStringLiteral("non può sostituire"));
        QCOMPARE(BackUpArchivio(dati), FineVoce::Interrotta);
        QCOMPARE(ui.messages().last(), lines({"Il back-up non può sostituire il file stesso:", dati,
                                              "scegliere un'altra cartella."}));
        QCOMPARE(ui.shown().last().style, int(forms::vbOKOnly));
        QCOMPARE(adofixture::Contenuto(dati), prima);
        QCOMPARE(archivio(dati, PasswordDatabase()), QStringLiteral("Attuale"));
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    // ---- Recupera ----

    void recupera_data()
    {
        QTest::addColumn<bool>("destinazioneEsistente");
        QTest::addColumn<int>("risposta");
        QTest::addColumn<QString>("dopo");
        QTest::addColumn<QString>("ultimoMessaggio");
        QTest::newRow("over the file, Yes") << true << int(forms::vbYes) << "Copia" << "Recupero riuscito";
        QTest::newRow("over the file, No") << true << int(forms::vbNo) << "Attuale" << "Recupero annullato";
        QTest::newRow("no file of that name") << false << 0 << "Copia" << "Recupero riuscito";
    }

    void recupera()
    {
        QFETCH(bool, destinazioneEsistente);
        QFETCH(int, risposta);
        QFETCH(QString, dopo);
        QFETCH(QString, ultimoMessaggio);
        const QString copia = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Copia"));
        const QString destinazione = qui(QStringLiteral("dati.arq"));
        if (destinazioneEsistente)
            fileDati(destinazione, QStringLiteral("Attuale"));
        ScriptedUi ui;
        if (risposta)
            ui.expectMessage(risposta, Sovrascrivere);
        if (risposta == forms::vbYes)
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK, ultimoMessaggio);
        QCOMPARE(RecuperaArchivio(copia), risposta == forms::vbNo ? FineVoce::Interrotta : FineVoce::Conclusa);
        QCOMPARE(ui.messages().last(), ultimoMessaggio);
        QCOMPARE(archivio(destinazione, PasswordDatabase()), dopo);
        // Put in place as a data file, with the password; the replaced file is kept.
        QVERIFY(!senzaPassword(destinazione));
        if (risposta == forms::vbYes)
            QCOMPARE(archivio(cestino(QStringLiteral("dati.arq")), PasswordDatabase()), QStringLiteral("Attuale"));
        QVERIFY(temporanei(cartella->path()).isEmpty());
        nessunErrore(ui);
    }

    void recuperaSuFileAperto_data()
    {
        QTest::addColumn<int>("chiudere");
        QTest::addColumn<QString>("dopo");
        QTest::newRow("closed first") << int(forms::vbYes) << "Copia";
        QTest::newRow("not closed") << int(forms::vbNo) << "Attuale";
    }

    void recuperaSuFileAperto()
    {
        QFETCH(int, chiudere);
        QFETCH(QString, dopo);
        const QString copia = fileDati(fuori(QStringLiteral("dati.arq")), QStringLiteral("Copia"));
        const QString destinazione = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Attuale"));
        ApriDatabase(destinazione);
        ScriptedUi ui;
        ui.expectMessage(forms::vbYes, Sovrascrivere);
        ui.expectMessage(chiudere, destinazione + QStringLiteral("\r\n") + InUso);
        if (chiudere == forms::vbYes)
            ui.expectMessage(forms::vbOK, QStringLiteral("è stato rinominato"));
        ui.expectMessage(forms::vbOK);
        RecuperaArchivio(copia);
        QCOMPARE(ui.messages().last(), chiudere == forms::vbYes ? QStringLiteral("Recupero riuscito")
                                                                : QStringLiteral("Errore nella chiusura del database"));
        QCOMPARE(ConnessioneCorrente().State(), chiudere == forms::vbYes ? int(ado::adStateClosed)
                                                                         : int(ado::adStateOpen));
        QCOMPARE(archivio(destinazione, PasswordDatabase()), dopo);
        nessunErrore(ui);
    }

    void recuperaDallaCartellaDelProgrammaRifiuta()
    {
        const QString dati = fileDati(qui(QStringLiteral("dati.arq")), QStringLiteral("Attuale"));
        const QByteArray prima = adofixture::Contenuto(dati);
        ScriptedUi ui;
        ui.expectMessage(forms::vbOK, QStringLiteral("cartella del programma"));
        QCOMPARE(RecuperaArchivio(dati), FineVoce::Interrotta);
        QCOMPARE(adofixture::Contenuto(dati), prima);
        nessunErrore(ui);
    }
};

QTEST_MAIN(TestManutenzione)
#include "test_manutenzione.moc"
