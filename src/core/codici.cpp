#include "core/codici.h"

#include "core/modLorvane.h"
#include "core/tipi.h"
#include "platform/forms.h"
#include "platform/progress.h"

#include <QStringList>
#include <initializer_list>
#include <vector>

namespace modLorvane {

namespace {

using ado::Connection;

bool haTabella(Connection& c, const QString& nome)
{
    ado::Recordset rs;
    rs.Open(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
            c, ado::adOpenStatic, ado::adLockReadOnly, {nome});
    return !rs.EOF();
}

// The nine record tables: every owner column and every link names a row of
// one of them.
const char* const tabelleRecord[] = {"Archivi", "Registri", "Voci", "Individui", "Famiglie",
                                     "Eventi", "Luoghi", "Comunicazioni", "Operatori"};

const QStringList tabelleConCodice = {
    QStringLiteral("Archivi"), QStringLiteral("Registri"), QStringLiteral("Voci"),
    QStringLiteral("Individui"), QStringLiteral("Famiglie"), QStringLiteral("Eventi"),
    QStringLiteral("Luoghi"), QStringLiteral("Comunicazioni"), QStringLiteral("Operatori"),
    QStringLiteral("Binari")};

// ---- The rows removed by one deletion ----
//
// While a deletion runs, a temporary trigger on each record table writes the
// code of every row it removes into temp.Eliminati. Each clean-up then looks
// only at the rows whose owner code is in that list, through the index of
// its owner column, so that the cost follows the rows removed, not the size
// of the file. The NOT EXISTS tests keep the rule itself: a row goes only
// when none of its owner tables holds its owner. Empty families, in any
// entry, are those listed in FamiglieVuote by the template's triggers;
// contact persons without links are looked for in the whole (small) table.

const QString rimossi = QStringLiteral("(SELECT Codice FROM temp.Eliminati)");

void preparaElenco(Connection& c)
{
    c.Execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS Eliminati "
                             "(Codice TEXT COLLATE NOCASE)"));
    c.Execute(QStringLiteral("DELETE FROM temp.Eliminati"));
    for (const char* t : tabelleRecord)
        c.Execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS Eliminati_%1 AFTER DELETE ON %1 "
                                 "BEGIN INSERT INTO Eliminati (Codice) VALUES (old.Codice); END")
                      .arg(QLatin1String(t)));
}

void chiudiElenco(Connection& c)
{
    for (const char* t : tabelleRecord)
        c.Execute(QStringLiteral("DROP TRIGGER IF EXISTS temp.Eliminati_%1").arg(QLatin1String(t)));
    c.Execute(QStringLiteral("DELETE FROM temp.Eliminati"));
}

// "NOT EXISTS (...) AND NOT EXISTS (...)": the column names a row of none of
// the tables.
QString inNessuna(const QString& colonna, std::initializer_list<const char*> tabelle)
{
    QStringList prove;
    for (const char* t : tabelle)
        prove << QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 WHERE %1.Codice = %2)")
                     .arg(QLatin1String(t), colonna);
    return prove.join(QStringLiteral(" AND "));
}

QString inNessunRecord(const QString& colonna)
{
    return inNessuna(colonna, {"Archivi", "Registri", "Voci", "Individui", "Famiglie", "Eventi",
                               "Luoghi", "Comunicazioni", "Operatori"});
}

// Deletes the rows of the table whose owner column holds a removed code that
// none of the owner tables holds any more.
void orfani(Connection& c, const char* tabella, const char* colonna, const QString& condizione)
{
    const QString col = QStringLiteral("%1.%2").arg(QLatin1String(tabella), QLatin1String(colonna));
    c.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN %3 AND %4")
                  .arg(QLatin1String(tabella), col, rimossi, condizione));
}

// ---- Clean-ups, in the order a deletion runs them ----

void PulisciRegistri(Connection& c)
{
    orfani(c, "Registri", "Archivio", inNessuna(QStringLiteral("Registri.Archivio"), {"Archivi"}));
}

void PulisciVoci(Connection& c)
{
    orfani(c, "Voci", "Registro", inNessuna(QStringLiteral("Voci.Registro"), {"Registri"}));
}

void PulisciIndividui(Connection& c)
{
    orfani(c, "Individui", "Voce", inNessuna(QStringLiteral("Individui.Voce"), {"Voci"}));
}

void PulisciLegamiIndividui(Connection& c)
{
    for (const char* t : {"FamiglieConiugi", "FamiglieGenitori"})
        orfani(c, t, "CodiceIndividuo",
               inNessuna(QStringLiteral("%1.CodiceIndividuo").arg(QLatin1String(t)), {"Individui"}));
}

void PulisciFamiglie(Connection& c)
{
    orfani(c, "Famiglie", "Voce", inNessuna(QStringLiteral("Famiglie.Voce"), {"Voci"}));
}

void PulisciLegamiFamiglie(Connection& c)
{
    for (const char* t : {"FamiglieConiugi", "FamiglieGenitori"})
        orfani(c, t, "CodiceFamiglia",
               inNessuna(QStringLiteral("%1.CodiceFamiglia").arg(QLatin1String(t)), {"Famiglie"}));
    // A family without spouses, parents or children goes, in whichever entry
    // it is. The template lists the candidates in FamiglieVuote; a file
    // without that table is swept whole.
    const QString vuota = QStringLiteral(
        "NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE FamiglieConiugi.CodiceFamiglia = Famiglie.Codice) "
        "AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE FamiglieGenitori.CodiceFamiglia = Famiglie.Codice)");
    if (haTabella(c, QStringLiteral("FamiglieVuote")))
        c.Execute(QStringLiteral("DELETE FROM Famiglie WHERE Codice IN (SELECT Codice FROM FamiglieVuote) AND ")
                  + vuota);
    else
        c.Execute(QStringLiteral("DELETE FROM Famiglie WHERE ") + vuota);
}

void PulisciEventi(Connection& c)
{
    orfani(c, "Eventi", "IdProprietario",
           inNessuna(QStringLiteral("Eventi.IdProprietario"), {"Individui", "Famiglie"}));
}

// Links whose record or whose operator is gone.
void PulisciLegamiOperatori(Connection& c)
{
    orfani(c, "OperatoriContesti", "CodiceContesto",
           inNessunRecord(QStringLiteral("OperatoriContesti.CodiceContesto")));
    orfani(c, "OperatoriContesti", "CodiceOperatore",
           inNessuna(QStringLiteral("OperatoriContesti.CodiceOperatore"), {"Operatori"}));
}

void PulisciOperatori(Connection& c)
{
    PulisciLegamiOperatori(c);
    // Contact persons that no link names; transcribers always stay. The
    // operators are few: the whole table is looked at.
    c.Execute(QStringLiteral(
        "DELETE FROM Operatori WHERE Tipo = %1 AND NOT EXISTS "
        "(SELECT 1 FROM OperatoriContesti WHERE OperatoriContesti.CodiceOperatore = Operatori.Codice)")
                  .arg(tipi::OperatoreContatto));
}

void PulisciLuoghi(Connection& c)
{
    orfani(c, "Luoghi", "IdProprietario",
           inNessuna(QStringLiteral("Luoghi.IdProprietario"), {"Operatori", "Archivi"}));
}

void PulisciComunicazioni(Connection& c)
{
    orfani(c, "Comunicazioni", "IdProprietario",
           inNessuna(QStringLiteral("Comunicazioni.IdProprietario"), {"Operatori", "Archivi"}));
}

void PulisciBinari(Connection& c)
{
    orfani(c, "Binari", "IdProprietario", inNessunRecord(QStringLiteral("Binari.IdProprietario")));
}

using Pulizia = void (*)(Connection&);

// The table of a code's letter, the statement that deletes its row and the
// clean-ups that follow, in order.
struct Eliminazione {
    const char* tabella = nullptr;
    QString condizione = {};
    std::vector<Pulizia> pulizie;
};

Eliminazione eliminazione(QChar lettera)
{
    // Archives, registers and entries take everything below them.
    const std::vector<Pulizia> gerarchia = {
        PulisciRegistri, PulisciVoci, PulisciIndividui, PulisciLegamiIndividui,
        PulisciFamiglie, PulisciLegamiFamiglie, PulisciEventi, PulisciOperatori,
        PulisciLuoghi, PulisciComunicazioni, PulisciBinari};
    const std::vector<Pulizia> persona = {
        PulisciLegamiIndividui, PulisciLegamiFamiglie, PulisciEventi, PulisciOperatori,
        PulisciLuoghi, PulisciComunicazioni, PulisciBinari};
    const std::vector<Pulizia> foglia = {
        PulisciOperatori, PulisciLuoghi, PulisciComunicazioni, PulisciBinari};

    switch (lettera.toUpper().unicode()) {
    case 'A': return {"Archivi", "", gerarchia};
    case 'R': return {"Registri", "", gerarchia};
    case 'V': return {"Voci", "", gerarchia};
    case 'I': return {"Individui", "", persona};
    case 'F': return {"Famiglie", "", persona};
    case 'E': return {"Eventi", "", foglia};
    case 'L': return {"Luoghi", "", foglia};
    case 'C': return {"Comunicazioni", "", foglia};
    // Only contact persons: a transcriber is never deleted.
    case 'O':
        return {"Operatori", QStringLiteral(" AND (Tipo IS NULL OR Tipo <> %1)").arg(tipi::OperatoreTrascrittore),
                foglia};
    case 'B': return {"Binari", "", {}};
    default: return {};
    }
}

bool trascrittore(const QString& codice)
{
    ado::Recordset rs;
    rs.Open(QStringLiteral("SELECT Tipo FROM Operatori WHERE Codice = ?"), ConnessioneCorrente(),
            ado::adOpenStatic, ado::adLockReadOnly, {codice});
    return !rs.EOF() && rs.Fields(0).Value().toInt() == tipi::OperatoreTrascrittore;
}

} // namespace

QString NuovoCodice(const QString& tabella)
{
    // Only the program's own table names reach the statement.
    if (!tabelleConCodice.contains(tabella, Qt::CaseInsensitive))
        throw platform::Error(platform::Error::Kind::Other,
                              QStringLiteral("Tabella senza codici: %1").arg(tabella));
    Connection& c = ConnessioneCorrente();
    // Binari keeps the numbers of its codes in NumeriBinari (an index on the
    // number would stop attachments being written chunk by chunk); a file
    // without that table is read through the codes themselves.
    QString sql = QStringLiteral("SELECT CAST(substr(Codice, 2) AS INTEGER) AS MaxDiCodice FROM [%1] "
                                 "ORDER BY CAST(substr(Codice, 2) AS INTEGER) DESC LIMIT 1")
                      .arg(tabella);
    if (tabella.compare(QLatin1String("Binari"), Qt::CaseInsensitive) == 0
        && haTabella(c, QStringLiteral("NumeriBinari")))
        sql = QStringLiteral("SELECT Numero AS MaxDiCodice FROM NumeriBinari "
                             "ORDER BY Numero DESC LIMIT 1");
    ado::Recordset rs;
    rs.Open(sql, c, ado::adOpenStatic, ado::adLockReadOnly);
    const QString lettera = tabella.left(1);
    if (rs.EOF() || ado::IsNull(rs.Fields(QStringLiteral("MaxDiCodice")).Value()))
        return lettera + QLatin1Char('1');
    return lettera + QString::number(rs.Fields(QStringLiteral("MaxDiCodice")).Value().toLongLong() + 1);
}

void CollegaOperatore(ado::Connection& connessione, const QString& operatore,
                      const QString& contesto)
{
    if (operatore.isEmpty())
        return;
    connessione.Execute(QStringLiteral(
                            "INSERT INTO OperatoriContesti (CodiceOperatore, CodiceContesto) "
                            "SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM OperatoriContesti "
                            "WHERE CodiceOperatore = ? AND CodiceContesto = ?)"),
                        {operatore, contesto, operatore, contesto});
}

QString MessaggioTrascrittore()
{
    return forms::Lines({QStringLiteral("Un trascrittore non può essere eliminato:"),
                         QStringLiteral("i suoi dati restano collegati alle voci che ha registrato.")});
}

QStringList EliminaRecord(const QString& codice, const QStringList& seguiti)
{
    const QChar lettera = codice.isEmpty() ? QChar() : codice.at(0).toUpper();
    if (lettera == QLatin1Char('O') && trascrittore(codice)) {
        forms::MsgBox(MessaggioTrascrittore());
        return {};
    }

    const int risposta = forms::MsgBox(
        forms::Lines({QStringLiteral("Attenzione! Eliminando questa voce saranno, anche, "),
                      QStringLiteral("eliminate TUTTE le voci ad essa collegate. Procedere?"),
                      QStringLiteral("Si consiglia di annullare l'operazione e di effettuare, prima,"),
                      QStringLiteral("un back-up dell'archivio"), PercorsoArchivio}),
        forms::vbRetryCancel + forms::vbCritical + forms::vbDefaultButton2);
    if (risposta != forms::vbRetry)
        return {};

    const Eliminazione e = eliminazione(lettera);
    if (!e.tabella)
        return {};

    Connection& c = ConnessioneCorrente();
    QStringList eliminati;
    // One transaction: "Annulla" leaves the file as it was.
    const bool finita = forms::RunWithProgress(QStringLiteral("Eliminazione in corso..."), true, [&] {
        ado::Transaction unita(c);
        preparaElenco(c);
        c.Execute(QStringLiteral("DELETE FROM %1 WHERE Codice = ?%2")
                      .arg(QLatin1String(e.tabella), e.condizione),
                  {codice});
        for (Pulizia p : e.pulizie)
            p(c);
        // Links to the addresses, contact data and operators that the later
        // steps removed.
        if (!e.pulizie.empty())
            PulisciLegamiOperatori(c);
        QStringList letti;
        if (!seguiti.isEmpty()) {
            ado::Recordset elenco;
            QStringList segni;
            for (qsizetype i = 0; i < seguiti.size(); ++i)
                segni << QStringLiteral("?");
            elenco.Open(QStringLiteral("SELECT DISTINCT Codice FROM temp.Eliminati WHERE Codice IN (%1)")
                            .arg(segni.join(QStringLiteral(", "))),
                        c, ado::adOpenStatic, ado::adLockReadOnly, QVariantList(seguiti.cbegin(), seguiti.cend()));
            for (; !elenco.EOF(); elenco.MoveNext())
                letti << StringaNonNulla(elenco.Fields(0).Value());
            elenco.Close();
        }
        chiudiElenco(c);
        unita.Commit();
        eliminati = letti;
    });
    return finita ? eliminati : QStringList();
}

} // namespace modLorvane
