#include "browser/query.h"

#include "core/tipi.h"

#include <QStringList>

namespace browser {

namespace {

// An entry belongs to the register named by Voci.Registro, a register to the
// archive named by Registri.Archivio.
const QString Catena = QStringLiteral(
    "(Archivi INNER JOIN Registri ON Archivi.Codice = Registri.Archivio) "
    "INNER JOIN Voci ON Registri.Codice = Voci.Registro");

// The restriction of a scope on the chain, with its parameters.
struct Restrizione {
    QString condizione;
    QVariantList parametri;
};

Restrizione restrizione(unsigned char s, const QString& a, const QString& r, const QString& v)
{
    switch (s) {
    case 0:
        return {QStringLiteral("Archivi.Codice = ? AND Registri.Codice = ? AND Voci.Codice = ?"),
                {a, r, v}};
    case 4:
        return {QStringLiteral("Archivi.Codice = ? AND Registri.Codice = ?"), {a, r}};
    default:
        return {QStringLiteral("Archivi.Codice = ?"), {a}};
    }
}

// Events of persons and of families, each once: the families' part leaves
// out the events the persons' part gives, so that the rows are those of
// the union without duplicates and come as they are read.
Istruzione listaEventi(const Restrizione& r)
{
    const QString persone = QStringLiteral("(%1) INNER JOIN Individui ON Voci.Codice = Individui.Voce").arg(Catena);
    const QString famiglie = QStringLiteral("(%1) INNER JOIN Famiglie ON Voci.Codice = Famiglie.Voce").arg(Catena);
    const QString sql = QStringLiteral(
        "SELECT Eventi.* FROM (%1) INNER JOIN Eventi ON Individui.Codice = Eventi.IdProprietario WHERE %3 "
        "UNION ALL "
        "SELECT Eventi.* FROM (%2) INNER JOIN Eventi ON Famiglie.Codice = Eventi.IdProprietario WHERE %3 "
        "AND NOT EXISTS (SELECT 1 FROM %1 WHERE Individui.Codice = Eventi.IdProprietario AND %3)")
        .arg(persone, famiglie, r.condizione);
    return {sql, r.parametri + r.parametri + r.parametri, {}};
}

// Attachments of the records of the chain: code, kind, owner and name, never
// the content. The archive's own come only at archive scope, the register's
// from register scope up. Each part leaves out the attachments an earlier
// part gives, so that every attachment comes once, as it is read.
Istruzione listaAllegati(unsigned char s, const Restrizione& r)
{
    // The owners of each part and the column of their code.
    struct Proprietari {
        QString origine, codice;
    };
    QList<Proprietari> parti;
    if (s == 6)
        parti << Proprietari{QStringLiteral("Archivi"), QStringLiteral("Archivi.Codice")};
    if (s == 4 || s == 6)
        parti << Proprietari{QStringLiteral("Archivi INNER JOIN Registri ON Archivi.Codice = Registri.Archivio"),
                             QStringLiteral("Registri.Codice")};
    const QString persone = QStringLiteral("(%1) INNER JOIN Individui ON Voci.Codice = Individui.Voce").arg(Catena);
    const QString famiglie = QStringLiteral("(%1) INNER JOIN Famiglie ON Voci.Codice = Famiglie.Voce").arg(Catena);
    parti << Proprietari{Catena, QStringLiteral("Voci.Codice")}
          << Proprietari{persone, QStringLiteral("Individui.Codice")}
          << Proprietari{famiglie, QStringLiteral("Famiglie.Codice")}
          << Proprietari{QStringLiteral("(%1) INNER JOIN Eventi ON Individui.Codice = Eventi.IdProprietario").arg(persone),
                         QStringLiteral("Eventi.Codice")}
          << Proprietari{QStringLiteral("(%1) INNER JOIN Eventi ON Famiglie.Codice = Eventi.IdProprietario").arg(famiglie),
                         QStringLiteral("Eventi.Codice")};
    Istruzione i;
    QStringList rami;
    for (int p = 0; p < parti.size(); ++p) {
        // The names are given so that a sort by column can name them: in a
        // union of joins the bare names would belong to several tables.
        QString ramo = QStringLiteral("SELECT Binari.Codice AS Codice, Binari.tipo AS tipo, "
                                      "Binari.idProprietario AS idProprietario, Binari.nome AS nome "
                                      "FROM (%1) INNER JOIN Binari ON %2 = Binari.IdProprietario WHERE %3")
                           .arg(parti.at(p).origine, parti.at(p).codice, r.condizione);
        i.Parametri += r.parametri;
        for (int q = 0; q < p; ++q) {
            ramo += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 WHERE %2 = Binari.IdProprietario AND %3)")
                        .arg(parti.at(q).origine, parti.at(q).codice, r.condizione);
            i.Parametri += r.parametri;
        }
        rami << ramo;
    }
    i.Testo = rami.join(QStringLiteral(" UNION ALL "));
    return i;
}

// The rows of a table that hangs on entries (persons, families) over the
// chain.
QString sulleVoci(const QString& tabella, const QString& condizione)
{
    return QStringLiteral("SELECT %1.* FROM (%2) INNER JOIN %1 ON Voci.Codice = %1.Voce WHERE %3")
        .arg(tabella, Catena, condizione);
}

} // namespace

QString SQLDettagli(const QString& lingua, const QString& condizione)
{
    // One row per person as the chain yields them, nothing grouped, so that
    // the first rows come before the last person of the scope is read. Each
    // place and date is the greatest among the person's events of its type,
    // looked up through the index on the owner and type of Eventi. The
    // role, the entry, the register and the archive are each found by their
    // key, so a person is listed at most once. Texts compare ignoring case,
    // as everywhere in the data file.
    auto massimo = [](int tipo, const char* colonna, const char* nome) {
        return QStringLiteral("(SELECT Max(Eventi.%2 COLLATE NOCASE) FROM Eventi "
                              "WHERE Eventi.IdProprietario = Individui.Codice AND Eventi.Tipo = %1) AS %3")
            .arg(tipo)
            .arg(QLatin1String(colonna), QLatin1String(nome));
    };
    const QStringList colonne = {
        QStringLiteral("Individui.Codice"),
        QStringLiteral("Individui.Nome AS [Individui.Nome]"),
        QStringLiteral("Individui.Soprannome"),
        QStringLiteral("Individui.Cognome"),
        QStringLiteral("Individui.Detto"),
        QStringLiteral("Individui.Sesso"),
        QStringLiteral("Traduzioni.[%1]").arg(lingua),
        QStringLiteral("Individui.Precisazione"),
        QStringLiteral("Individui.Voce"),
        QStringLiteral("Individui.Legittimo"),
        QStringLiteral("Individui.[Età]"),
        QStringLiteral("Individui.Vivente"),
        QStringLiteral("Individui.Creazione"),
        massimo(tipi::EventoNascita, "Luogo", "LuogoNascita"),
        massimo(tipi::EventoNascita, "Data", "DataNascita"),
        massimo(tipi::EventoBattesimo, "Luogo", "LuogoBattesimo"),
        massimo(tipi::EventoBattesimo, "Data", "DataBattesimo"),
        massimo(tipi::EventoMorte, "Luogo", "LuogoMorte"),
        massimo(tipi::EventoMorte, "Data", "DataMorte"),
        massimo(tipi::EventoSepoltura, "Luogo", "LuogoSepoltura"),
        massimo(tipi::EventoSepoltura, "Data", "DataSepoltura"),
        QStringLiteral("Archivi.Nome AS [Archivi.Nome]"),
        QStringLiteral("Registri.Titolo"),
        QStringLiteral("Voci.Codice AS CodiceVoce"),
    };
    QString sql = QStringLiteral("SELECT ") + colonne.join(QStringLiteral(", "))
        + QStringLiteral(
              " FROM (((Individui INNER JOIN Traduzioni ON Individui.Ruolo = Traduzioni.Codice) "
              "INNER JOIN Voci ON Individui.Voce = Voci.Codice) "
              "INNER JOIN Registri ON Voci.Registro = Registri.Codice) "
              "INNER JOIN Archivi ON Registri.Archivio = Archivi.Codice");
    if (!condizione.isEmpty())
        sql += QStringLiteral(" WHERE ") + condizione;
    return sql;
}

Istruzione CostruisciSQL(const QString& tipoTabella, unsigned char& ordinamento,
                         const QString& archivio, const QString& registro,
                         const QString& voce, const QString& lingua)
{
    bool dettagli = false;
    if (ordinamento > 7) {
        ordinamento = static_cast<unsigned char>(ordinamento - Dettagli);
        dettagli = true;
    }
    // The scope dialog sets the wider bits with the narrower ones, so the
    // scope is 0, 4, 6 or 7; anything else counts as the nearest narrower one.
    unsigned char s = ordinamento & 7;
    if (s & TuttiArchivi)
        s = 7;
    else if (s & TuttiRegistri)
        s = 6;
    else if (s & TutteVoci)
        s = 4;

    const QString& a = archivio;
    const QString& r = registro;
    const QString& v = voce;

    // A table read whole or through one index is read in rowid order; the
    // chain from an archive down is read register by register, entry by
    // entry, each in rowid order.
    const QStringList riga = {QStringLiteral("rowid")};
    auto catena = [](const QString& tabella) {
        return QStringList{QStringLiteral("Registri.rowid"), QStringLiteral("Voci.rowid"),
                           tabella + QStringLiteral(".rowid")};
    };

    if (tipoTabella == QLatin1String("Archivi"))
        return {QStringLiteral("SELECT * from Archivi"), {}, riga};

    if (tipoTabella == QLatin1String("Registri")) {
        if (s == 7)
            return {QStringLiteral("SELECT * from Registri"), {}, riga};
        return {QStringLiteral("SELECT * from Registri WHERE Archivio = ?"), {a}, riga};
    }

    if (tipoTabella == QLatin1String("Voci")) {
        if (s == 7)
            return {QStringLiteral("SELECT * from Voci"), {}, riga};
        if (s == 6)
            return {QStringLiteral("SELECT Voci.* FROM %1 WHERE Archivi.Codice = ?").arg(Catena), {a},
                    {QStringLiteral("Registri.rowid"), QStringLiteral("Voci.rowid")}};
        return {QStringLiteral("SELECT * from Voci WHERE Registro = ?"), {r}, riga};
    }

    if (tipoTabella == QLatin1String("Individui") && dettagli) {
        const QStringList persona = {QStringLiteral("Individui.rowid")};
        switch (s) {
        case 0:
            return {SQLDettagli(lingua, QStringLiteral("Individui.Voce = ?")), {v}, persona};
        case 4:
            return {SQLDettagli(lingua, QStringLiteral("Archivi.Codice = ? AND Voci.Registro = ?")), {a, r},
                    catena(QStringLiteral("Individui"))};
        case 6:
            return {SQLDettagli(lingua, QStringLiteral("Archivi.Codice = ?")), {a}, catena(QStringLiteral("Individui"))};
        default:
            return {SQLDettagli(lingua), {}, persona};
        }
    }

    if (tipoTabella == QLatin1String("Individui") || tipoTabella == QLatin1String("Famiglie")) {
        switch (s) {
        case 0:
            return {QStringLiteral("SELECT * from %1 WHERE Voce = ?").arg(tipoTabella), {v}, riga};
        case 4:
            return {sulleVoci(tipoTabella, QStringLiteral("Archivi.Codice = ? AND Voci.Registro = ?")), {a, r},
                    catena(tipoTabella)};
        case 6:
            return {sulleVoci(tipoTabella, QStringLiteral("Archivi.Codice = ?")), {a}, catena(tipoTabella)};
        default:
            return {QStringLiteral("SELECT * from %1").arg(tipoTabella), {}, riga};
        }
    }

    if (tipoTabella == QLatin1String("Eventi")) {
        if (s == 7)
            return {QStringLiteral("SELECT * from Eventi"), {}, riga};
        return listaEventi(restrizione(s, a, r, v));
    }

    if (tipoTabella == QLatin1String("Binari")) {
        if (s == 7)
            return {QStringLiteral("SELECT * from Binari"), {}, riga};
        return listaAllegati(s, restrizione(s, a, r, v));
    }

    return {};
}

} // namespace browser
