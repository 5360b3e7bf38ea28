/*
 * Copies a template data file into a temporary folder, opens it through the program's own global
 * state and gives tests short ways to fill and query it. The constructor stores a platform::Error
 * as text instead of throwing it, so a test checks valido() before it touches the database. Reads
 * funnel through valore(), which conta() uses and on which righeTotali() and esiste() rest;
 * inserts go through esegui(). Connections and state are shared by the whole process, so two such
 * objects alive together would disturb each other: the first one destroyed closes the other's
 * connection.
 */
#include "support/fixture.h"

#include "core/codici.h"
#include "core/modLorvane.h"
#include "core/password.h"

#include <QDir>
#include <QFile>
#include <QStringList>

FileDiProva::FileDiProva(const QString& nome)
{
    const QString modello = QStringLiteral(LORVANE_BIN_DIR "/lorvane.mod");
    percorso_ = QDir(cartella_.path()).filePath(nome);
    if (!cartella_.isValid()) {
        errore_ = QStringLiteral("no temporary folder");
        return;
    }
    if (!QFile::copy(modello, percorso_)) {
        errore_ = QStringLiteral("cannot copy %1").arg(modello);
        return;
    }
    // QFile::copy carries the template's permissions over, so a read-only template would give a
    // data file that no test could write to.
    QFile::setPermissions(percorso_, QFile::ReadOwner | QFile::WriteOwner);
    // PercorsoArchivio is set last, so it names the copy only once the open has succeeded.
    try {
        modLorvane::CaricaImpostazioni(QStringLiteral(LORVANE_BIN_DIR));
        modLorvane::InizializzaStato();
        modLorvane::ApriDatabase(percorso_);
        modLorvane::PercorsoArchivio = percorso_;
    } catch (const platform::Error& e) {
        errore_ = e.message();
    }
}

FileDiProva::~FileDiProva()
{
    // This runs before the members are destroyed, so the file is closed by the time cartella_
    // removes its folder; Windows refuses to delete an open file. Empty slots and connections not
    // open are passed over.
    for (auto& c : modLorvane::Connessioni)
        if (c && c->State() == ado::adStateOpen)
            c->Close();
    modLorvane::InizializzaStato();
}

ado::Connection& FileDiProva::connessione()
{
    // Looked up on each call and not kept, so the helpers follow the program if a test makes it
    // change its current connection.
    return modLorvane::ConnessioneCorrente();
}

long FileDiProva::esegui(const QString& sql, const QVariantList& parametri)
{
    return connessione().Execute(sql, parametri);
}

QVariant FileDiProva::valore(const QString& sql, const QVariantList& parametri)
{
    ado::Recordset rs;
    rs.Open(sql, connessione(), ado::adOpenStatic, ado::adLockReadOnly, parametri);
    return rs.EOF() ? QVariant() : rs.Fields(0).Value();
}

long FileDiProva::conta(const QString& tabella, const QString& condizione,
                        const QVariantList& parametri)
{
    // Only the values are bound; table and condition become part of the SQL text. conta("Voci",
    // "Codice = ?", {"V1"}) runs SELECT count(*) FROM [Voci] WHERE Codice = ?.
    QString sql = QStringLiteral("SELECT count(*) FROM [%1]").arg(tabella);
    if (!condizione.isEmpty())
        sql += QStringLiteral(" WHERE ") + condizione;
    return valore(sql, parametri).toLongLong();
}

long FileDiProva::righeTotali()
{
    long n = 0;
    // A fixed list: a table added to the data file is not counted until it is named here.
    for (const char* t : {"Archivi", "Registri", "Voci", "Individui", "Famiglie", "FamiglieConiugi",
                          "FamiglieGenitori", "Eventi", "Binari", "Luoghi", "Comunicazioni",
                          "Operatori", "OperatoriContesti"})
        n += conta(QLatin1String(t));
    return n;
}

QString FileDiProva::aggiungi(const QString& tabella, const QVariantMap& campi)
{
    QVariantMap riga = campi;
    if (!riga.contains(QStringLiteral("Codice")))
        riga.insert(QStringLiteral("Codice"), modLorvane::NuovoCodice(tabella));
    QStringList colonne, segni;
    QVariantList valori;
    // One pass fills the three lists, so column, placeholder and value stay in step. The map is
    // sorted by key: with only Nome given, the statement reads ([Codice],[Nome]) VALUES (?,?).
    for (auto it = riga.cbegin(); it != riga.cend(); ++it) {
        colonne << QStringLiteral("[%1]").arg(it.key());
        segni << QStringLiteral("?");
        valori << it.value();
    }
    esegui(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
               .arg(tabella, colonne.join(QLatin1Char(',')), segni.join(QLatin1Char(','))),
           valori);
    return riga.value(QStringLiteral("Codice")).toString();
}

QString FileDiProva::aggiungiTrascrittore(const QString& nome, const QString& password)
{
    return aggiungi(QStringLiteral("Operatori"),
                    {{QStringLiteral("Nome"), nome},
                     {QStringLiteral("Password"), modLorvane::ImprontaPassword(password)},
                     {QStringLiteral("Tipo"), 42}});
}

void FileDiProva::aggiungiConiuge(const QString& famiglia, const QString& individuo)
{
    esegui(QStringLiteral("INSERT INTO FamiglieConiugi (CodiceFamiglia, CodiceIndividuo) VALUES (?, ?)"),
           {famiglia, individuo});
}

void FileDiProva::aggiungiFiglio(const QString& famiglia, const QString& individuo)
{
    esegui(QStringLiteral("INSERT INTO FamiglieGenitori (CodiceFamiglia, CodiceIndividuo) VALUES (?, ?)"),
           {famiglia, individuo});
}

void FileDiProva::collega(const QString& operatore, const QString& contesto)
{
    modLorvane::CollegaOperatore(connessione(), operatore, contesto);
}

bool FileDiProva::esiste(const QString& riga)
{
    const QStringList parti = riga.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Three words name a link row: "FC F1 I1" looks in FamiglieConiugi for family F1 and person
    // I1.
    if (parti.size() == 3) {
        const QString& tipo = parti.at(0);
        const char* tabella = tipo == QLatin1String("FC")   ? "FamiglieConiugi"
                              : tipo == QLatin1String("FG") ? "FamiglieGenitori"
                                                            : "OperatoriContesti";
        const char* colonne = tipo == QLatin1String("OC")
                                  ? "CodiceOperatore = ? AND CodiceContesto = ?"
                                  : "CodiceFamiglia = ? AND CodiceIndividuo = ?";
        return conta(QLatin1String(tabella), QLatin1String(colonne), {parti.at(1), parti.at(2)}) > 0;
    }
    static const QMap<QChar, QString> tabelle = {
        {QLatin1Char('A'), QStringLiteral("Archivi")},   {QLatin1Char('R'), QStringLiteral("Registri")},
        {QLatin1Char('V'), QStringLiteral("Voci")},      {QLatin1Char('I'), QStringLiteral("Individui")},
        {QLatin1Char('F'), QStringLiteral("Famiglie")},  {QLatin1Char('E'), QStringLiteral("Eventi")},
        {QLatin1Char('B'), QStringLiteral("Binari")},    {QLatin1Char('L'), QStringLiteral("Luoghi")},
        {QLatin1Char('C'), QStringLiteral("Comunicazioni")},
        {QLatin1Char('O'), QStringLiteral("Operatori")}};
    // at(0) below needs at least one character.
    if (riga.isEmpty())
        return false;
    // The letter picks the table in either case, but the code is compared as given. An unknown
    // letter gives an empty table name, and the answer is false without a query.
    const QString tabella = tabelle.value(riga.at(0).toUpper());
    return !tabella.isEmpty() && conta(tabella, QStringLiteral("Codice = ?"), {riga}) > 0;
}
