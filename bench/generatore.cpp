/*
 * Builds the large data file the benchmarks work on, with sizes taken from the command line. A
 * template database is copied to a temporary name, filled inside one connection and renamed to its
 * final path only when complete. Rows go through prepared inserts that share one batch counter,
 * which commits at intervals. Every value is computed from a row's running number, so the same
 * sizes and template give the same rows. Indexes and the triggers on FamiglieVuote are dropped
 * before the filling and made again after it, in that order.
 */
#include "generatore.h"

#include "core/modLorvane.h"
#include "platform/ado.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>

namespace generatore {

namespace {

using platform::Error;

// Reads the connection's last error, so it has to be called straight after the failing call,
// before another one replaces the message.
[[noreturn]] void errore(sqlite3* db, const QString& cosa)
{
    throw Error(Error::Kind::Sql, QStringLiteral("Generazione del file di prova: %1: %2")
                                      .arg(cosa, QString::fromUtf8(sqlite3_errmsg(db))));
}

// For statements without results. The failing SQL goes into the error, and the engine's message is
// copied before it is freed.
void esegui(sqlite3* db, const QString& sql)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString testo = QString::fromUtf8(msg ? msg : "");
        sqlite3_free(msg);
        throw Error(Error::Kind::Sql, QStringLiteral("Generazione del file di prova: %1: %2").arg(sql, testo));
    }
}

// Transactions of many rows: committed every `righe` inserts.
class Lotti {
public:
    // A transaction is open from here until fine, so the inserts are not committed one by one. The
    // connection is only referenced and must outlive this object.
    Lotti(ado::Connection& c, long righe) : c_(c), righe_(righe) { c_.BeginTrans(); }
    // Reached with a transaction open only when an exception cut the filling short. Just the
    // current batch is rolled back, as earlier ones are committed. Errors are swallowed because a
    // destructor that throws during unwinding ends the program.
    ~Lotti() { if (c_.TransactionDepth() > 0) { try { c_.RollbackTrans(); } catch (...) {} } }
    void riga()
    {
        // With righe_ at 200,000, insert number 200,000 commits and opens the next transaction. A
        // total that is an exact multiple leaves an empty transaction for fine to close.
        if (++fatte_ % righe_ == 0) {
            c_.CommitTrans();
            c_.BeginTrans();
        }
    }
    // Commits the last, usually partial, batch. Without this call the destructor would roll those
    // rows back.
    void fine() { c_.CommitTrans(); }
    long fatte() const { return fatte_; }
private:
    ado::Connection& c_;
    long righe_;
    long fatte_ = 0;
};

// One prepared insert, bound and run again for every row.
class Inserimento {
public:
    Inserimento(sqlite3* db, Lotti& lotti, const char* sql) : db_(db), lotti_(lotti)
    {
        // On failure the engine leaves st_ null, so there is nothing to finalise although the
        // destructor does not run for a constructor that throws.
        if (sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr) != SQLITE_OK)
            errore(db_, QString::fromUtf8(sql));
    }
    ~Inserimento() { sqlite3_finalize(st_); }
    // A copy would finalise the same statement a second time.
    Inserimento(const Inserimento&) = delete;
    Inserimento& operator=(const Inserimento&) = delete;

    // Binds the next parameter in turn, so the order of the chained calls must follow the question
    // marks in the SQL.
    Inserimento& testo(const QString& t)
    {
        const QByteArray b = t.toUtf8();
        // SQLITE_TRANSIENT makes the engine take its own copy; b is gone when this method returns,
        // well before the statement runs.
        sqlite3_bind_text(st_, ++n_, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Inserimento& intero(qint64 v)
    {
        sqlite3_bind_int64(st_, ++n_, v);
        return *this;
    }
    Inserimento& byte(const QByteArray& b)
    {
        sqlite3_bind_blob(st_, ++n_, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Runs the row and readies the statement for the next one: parameter numbering starts again at
    // 1, and a parameter that is not bound next time is NULL instead of keeping the old value.
    void esegui()
    {
        if (sqlite3_step(st_) != SQLITE_DONE)
            errore(db_, QString::fromUtf8(sqlite3_sql(st_)));
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        n_ = 0;
        // Comes after the reset, so that a commit made here does not find this insert still in
        // progress.
        lotti_.riga();
    }

private:
    sqlite3* db_;
    Lotti& lotti_;
    sqlite3_stmt* st_ = nullptr;
    // Number of parameters bound so far for the current row; the engine counts them from 1, hence
    // the increment before each bind.
    int n_ = 0;
};

// The 0-based owner of child i of n children spread over m owners in blocks,
// and the first child of owner p.
long proprietario(long i, long n, long m) { return static_cast<long>(qint64(i) * m / n); }
// Rounds up where proprietario rounds down, so the two agree. With 10 children and 4 owners,
// proprietario gives 0,0,0,1,1,2,2,2,3,3 and this gives 0, 3, 5, 8. For p equal to m it returns n,
// which closes the last block. The 64-bit product avoids overflow where long has 32 bits.
long primoFiglio(long p, long n, long m) { return static_cast<long>((qint64(p) * n + m - 1) / m); }

// Spreads dates over 1750 to 1899 for n from 0 up. For n = 200 the year is 1750 + 50, the month 1
// + 28 % 12 = 5 and the day 1 + 66 % 28 = 11, giving 1800-05-11.
QString data(long n)
{
    const int anno = 1750 + int(n % 150);
    const int mese = 1 + int((n / 7) % 12);
    // Stopping at day 28 keeps the date valid in every month, February included.
    const int giorno = 1 + int((n / 3) % 28);
    return QStringLiteral("%1-%2-%3 00:00:00")
        .arg(anno)
        .arg(mese, 2, 10, QLatin1Char('0'))
        .arg(giorno, 2, 10, QLatin1Char('0'));
}

// Male and female names alternate, and the person's sex is chosen by the same parity. The length
// must stay even and match the modulus 16 used below, or names and sexes drift apart.
const char* const nomi[] = {"Giovanni", "Maria", "Giuseppe", "Anna", "Francesco", "Teresa",
                            "Antonio", "Caterina", "Pietro", "Lucia", "Domenico", "Angela",
                            "Luigi", "Rosa", "Carlo", "Margherita"};
// Nineteen entries, matching the modulus below. As 19 and 16 share no factor, a pairing of name
// and surname comes back only after 304 persons.
const char* const cognomi[] = {"Rossi", "Bianchi", "Ferrari", "Esposito", "Romano", "Colombo",
                               "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca",
                               "Mancini", "Costa", "Giordano", "Rizzo", "Lombardi", "Moretti"};
// The per-person count walks through all ten; the per-cent mode draws on the first six only.
const int tipiEvento[] = {20, 21, 26, 27, 22, 23, 24, 25, 28, 29};

} // namespace

// Derives the sizes from the number of entries. For 100,000 it gives 100 archives, 1,000
// registers, 1,000,000 persons with 800,000 events, 200,000 families with one event each, and
// 10,000 attachments. The lower bounds matter for small values: 50 entries still get one archive
// and one register.
Dimensioni Realistiche(long voci)
{
    Dimensioni d;
    d.voci = qMax(1L, voci);
    d.archivi = qMax(1L, d.voci / 1000);
    d.registri = qMax(d.archivi, d.voci / 100);
    d.individui = d.voci * 10;
    d.eventiPerIndividuo = 0;
    d.eventiPerCento = 80;
    d.famigliePerVoce = 2;
    d.eventiPerFamiglia = 1;
    d.binari = d.voci / 10;
    d.pochiCollegamenti = true;
    return d;
}

// Takes the options it knows and appends the others to resto, in their order, for the caller to
// read. An option that needs a value but stands last counts as unknown, and a value that is not a
// number becomes 0 before the limits at the end apply.
Dimensioni DaArgomenti(const QStringList& argomenti, QStringList* resto)
{
    Dimensioni d;
    // The realistic sizes first, so that the other options amend them.
    for (int i = 0; i + 1 < argomenti.size(); ++i)
        if (argomenti.at(i) == QLatin1String("--realistico"))
            d = Realistiche(argomenti.at(i + 1).toLong());
    // The pointers lead into the local d, so a match writes straight into the result.
    const QList<QPair<QString, long*>> lunghi = {
        {QStringLiteral("--archivi"), &d.archivi}, {QStringLiteral("--registri"), &d.registri},
        {QStringLiteral("--voci"), &d.voci},       {QStringLiteral("--individui"), &d.individui},
        {QStringLiteral("--binari"), &d.binari}};
    const QList<QPair<QString, int*>> interi = {
        {QStringLiteral("--eventi"), &d.eventiPerIndividuo},
        {QStringLiteral("--famiglie"), &d.famigliePerVoce},
        {QStringLiteral("--byte-binario"), &d.byteBinario},
        {QStringLiteral("--eventi-per-cento"), &d.eventiPerCento}};
    for (int i = 0; i < argomenti.size(); ++i) {
        // The reference keeps naming the option even after ++i has moved on to its value, so the
        // later comparisons still test the option.
        const QString& a = argomenti.at(i);
        bool usato = false;
        if (i + 1 < argomenti.size()) {
            for (const auto& [nome, campo] : lunghi)
                if (a == nome) {
                    *campo = argomenti.at(++i).toLong();
                    usato = true;
                }
            if (!usato)
                for (const auto& [nome, campo] : interi)
                    if (a == nome) {
                        *campo = argomenti.at(++i).toInt();
                        usato = true;
                    }
        }
        // Its sizes were applied in the first pass; here the value is only stepped over so that it
        // does not end up in resto.
        if (a == QLatin1String("--realistico") && i + 1 < argomenti.size()) {
            ++i;
            usato = true;
        }
        if (a == QLatin1String("--pochi-collegamenti")) {
            d.pochiCollegamenti = true;
            usato = true;
        }
        if (a == QLatin1String("--senza-collegamenti")) {
            d.collegamenti = false;
            usato = true;
        }
        if (!usato && resto)
            *resto << a;
    }
    // Each limit uses the one corrected just before, so the order counts: 50 archives, 10
    // registers and 20 entries become 50, 50 and 50. Every archive thus has a register and every
    // register an entry, and the divisions by these counts never meet zero. Persons may be zero.
    d.archivi = qMax(1L, d.archivi);
    d.registri = qMax(d.archivi, d.registri);
    d.voci = qMax(d.registri, d.voci);
    d.individui = qMax(0L, d.individui);
    return d;
}

QString Descrizione(const Dimensioni& d)
{
    // A per-cent figure above zero takes precedence over the number per person, as it does in
    // Genera.
    const QString eventi = d.eventiPerCento > 0
                               ? QStringLiteral("%1 eventi ogni cento").arg(d.eventiPerCento)
                               : QStringLiteral("%1 eventi ciascuno").arg(d.eventiPerIndividuo);
    const QString collegamenti = !d.collegamenti        ? QStringLiteral("senza")
                                 : d.pochiCollegamenti ? QStringLiteral("pochi")
                                                       : QStringLiteral("con");
    // arg fills the lowest marker still left, not the next in reading order. That is why
    // collegamenti, for %8, is passed before byteBinario, for %9, although the text shows them the
    // other way round.
    return QStringLiteral("%1 archivi, %2 registri, %3 voci, %4 individui con %5, "
                          "%6 famiglie per voce, %7 allegati di %9 byte, %8 collegamenti")
        .arg(d.archivi).arg(d.registri).arg(d.voci).arg(d.individui).arg(eventi)
        .arg(d.famigliePerVoce).arg(d.binari)
        .arg(collegamenti)
        .arg(d.byteBinario);
}

// The target must not exist yet, or this throws. On a later failure the partly filled data stays
// under the .tmp name, and the next call removes it.
void Genera(const QString& percorso, const QString& cartellaProgramma, const Dimensioni& d,
            const std::function<void(const QString&)>& avanzamento)
{
    QElapsedTimer orologio;
    orologio.start();
    // Passes on a message with the seconds elapsed so far; without a callback it does nothing.
    auto fase = [&](const QString& testo) {
        if (avanzamento)
            avanzamento(QStringLiteral("[%1 s] %2").arg(orologio.elapsed() / 1000.0, 0, 'f', 1).arg(testo));
    };

    const QString modello = QDir(cartellaProgramma).filePath(QStringLiteral("lorvane.mod"));
    const QString temporaneo = percorso + QStringLiteral(".tmp");
    // QFile::copy refuses to overwrite, so a leftover from an earlier attempt has to go first.
    QFile::remove(temporaneo);
    QDir().mkpath(QFileInfo(percorso).absolutePath());
    if (QFileInfo::exists(percorso) || !QFile::copy(modello, temporaneo))
        throw Error(Error::Kind::FileSystem,
                    QStringLiteral("Impossibile creare %1 da %2").arg(percorso, modello), percorso);
    // The copy takes over the template's permissions, and a read-only template would give a file
    // that cannot be filled.
    QFile::setPermissions(temporaneo, QFile::ReadOwner | QFile::WriteOwner);

    {
        ado::Connection c;
        c.Open(modLorvane::StringaConnessione(temporaneo));
        sqlite3* db = c.handle();
        // No waiting for the disk while filling. A power cut could corrupt the file, but only the
        // temporary one, which is made again from the template.
        esegui(db, QStringLiteral("PRAGMA synchronous = OFF"));
        // A negative value counts KiB rather than pages: 262,144 KiB is 256 MiB of cache.
        esegui(db, QStringLiteral("PRAGMA cache_size = -262144"));

        // The template's own indexes are made again once the rows are in.
        QStringList indici;
        {
            sqlite3_stmt* st = nullptr;
            // Indexes the engine makes itself for PRIMARY KEY and UNIQUE have no SQL text and
            // cannot be dropped; the condition leaves them in place.
            sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
                               -1, &st, nullptr);
            QStringList nomiIndici;
            while (sqlite3_step(st) == SQLITE_ROW) {
                nomiIndici << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                indici << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            }
            sqlite3_finalize(st);
            // Dropped only after the query is finalised, because the engine refuses to drop an
            // index while a statement is still reading. The names were collected for this.
            for (const QString& n : nomiIndici)
                esegui(db, QStringLiteral("DROP INDEX [%1]").arg(n));
        }
        // The triggers that keep FamiglieVuote look members up through the
        // indexes just dropped: they are made again, and the table filled in
        // one pass, at the end.
        QStringList triggerFamiglie;
        {
            sqlite3_stmt* st = nullptr;
            // A template without such triggers gives an empty list, and then the filling of
            // FamiglieVuote at the end is skipped as well.
            sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' "
                                   "AND sql LIKE '%FamiglieVuote%'",
                               -1, &st, nullptr);
            QStringList nomiTrigger;
            while (sqlite3_step(st) == SQLITE_ROW) {
                nomiTrigger << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                triggerFamiglie << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            }
            sqlite3_finalize(st);
            for (const QString& n : nomiTrigger)
                esegui(db, QStringLiteral("DROP TRIGGER [%1]").arg(n));
        }

        long righe = 0;
        {
            // Declared before the inserts that refer to it, so it is destroyed after them: the
            // statements are finalised before a rollback can happen.
            Lotti lotti(c, 200000);
            Inserimento archivio(db, lotti, "INSERT INTO Archivi (Codice, Nome, Abbreviazione, Modifica) VALUES (?, ?, ?, ?)");
            Inserimento registro(db, lotti,
                                 "INSERT INTO Registri (Codice, Archivio, Tipo, Titolo, DataIniziale, DataFinale, Modifica) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)");
            Inserimento voce(db, lotti,
                             "INSERT INTO Voci (Codice, Registro, CodiceVoce, PaginaIniziale, Data, Modifica) "
                             "VALUES (?, ?, ?, ?, ?, ?)");
            Inserimento individuo(db, lotti,
                                  "INSERT INTO Individui (Codice, Voce, Ruolo, Nome, Cognome, Sesso, Modifica) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)");
            Inserimento famiglia(db, lotti, "INSERT INTO Famiglie (Codice, Voce, Ruolo, Modifica) VALUES (?, ?, ?, ?)");
            Inserimento coniuge(db, lotti, "INSERT INTO FamiglieConiugi (CodiceFamiglia, CodiceIndividuo) VALUES (?, ?)");
            Inserimento figlio(db, lotti, "INSERT INTO FamiglieGenitori (CodiceFamiglia, CodiceIndividuo) VALUES (?, ?)");
            Inserimento evento(db, lotti,
                               "INSERT INTO Eventi (Codice, IdProprietario, Tipo, Data, Luogo, Modifica) "
                               "VALUES (?, ?, ?, ?, ?, ?)");
            Inserimento binario(db, lotti,
                                "INSERT INTO Binari (Codice, IdProprietario, Tipo, Nome, Campolungo) VALUES (?, ?, ?, ?, ?)");
            Inserimento operatore(db, lotti, "INSERT INTO Operatori (Codice, Nome, Cognome, Tipo, Modifica) VALUES (?, ?, ?, ?, ?)");
            Inserimento luogo(db, lotti,
                              "INSERT INTO Luoghi (Codice, IdProprietario, Indirizzo1, [Città], Nazione, Modifica) "
                              "VALUES (?, ?, ?, ?, ?, ?)");
            Inserimento recapito(db, lotti,
                                 "INSERT INTO Comunicazioni (Codice, IdProprietario, Telefono, [E-mail], Modifica) "
                                 "VALUES (?, ?, ?, ?, ?)");
            Inserimento legame(db, lotti, "INSERT INTO OperatoriContesti (CodiceOperatore, CodiceContesto) VALUES (?, ?)");

            const QString modifica = QStringLiteral("2024-05-06 10:30:00");
            // At least one transcriber, since collega takes a remainder by t.
            const int t = qMax(1, d.trascrittori);
            // Links a record to the transcribers in rotation: with t = 3, n = 7 picks number 1 + 7
            // % 3 = 2. Does nothing when links are switched off.
            auto collega = [&](long n, const QString& contesto) {
                if (d.collegamenti)
                    legame.testo(Codice('O', 1 + n % t)).testo(contesto).esegui();
            };

            fase(QStringLiteral("operatori e archivi"));
            for (int i = 1; i <= t; ++i)
                operatore.testo(Codice('O', i)).testo(QStringLiteral("Trascrittore%1").arg(i))
                    .testo(QStringLiteral("Prova")).intero(42).testo(modifica).esegui();
            // These counters run on across archives, as both the archive and its contact take a
            // number from each.
            long luoghi = 0, recapiti = 0;
            for (long a = 1; a <= d.archivi; ++a) {
                const QString ca = Codice('A', a);
                archivio.testo(ca).testo(QStringLiteral("Archivio parrocchiale %1").arg(a))
                    .testo(QStringLiteral("AP%1").arg(a)).testo(modifica).esegui();
                collega(a, ca);
                // Its contact person, and an address and contact data for both.
                const QString co = Codice('O', t + a);
                operatore.testo(co).testo(QStringLiteral("Parroco%1").arg(a)).testo(QStringLiteral("Contatto"))
                    .intero(41).testo(modifica).esegui();
                // Written directly and not through collega, so the contact stays tied to its
                // archive even when the other links are switched off.
                legame.testo(co).testo(ca).esegui();
                collega(a, co);
                for (const QString& proprietario : {ca, co}) {
                    const QString cl = Codice('L', ++luoghi);
                    luogo.testo(cl).testo(proprietario).testo(QStringLiteral("Via Roma %1").arg(a))
                        .testo(QStringLiteral("Città %1").arg(a % 300)).testo(QStringLiteral("Italia"))
                        .testo(modifica).esegui();
                    collega(a, cl);
                    const QString cc = Codice('C', ++recapiti);
                    recapito.testo(cc).testo(proprietario).testo(QStringLiteral("0123 %1").arg(a))
                        .testo(QStringLiteral("archivio%1@example.org").arg(a)).testo(modifica).esegui();
                    collega(a, cc);
                }
            }

            fase(QStringLiteral("registri"));
            for (long r = 0; r < d.registri; ++r) {
                const QString cr = Codice('R', r + 1);
                // proprietario counts from 0 and codes from 1, hence the + 1. With 1,000 registers
                // and 100 archives, r = 25 falls to owner 2, archive number 3.
                registro.testo(cr).testo(Codice('A', proprietario(r, d.registri, d.archivi) + 1))
                    .intero(9 + r % 3).testo(QStringLiteral("Registro %1").arg(r + 1))
                    .testo(data(r)).testo(data(r + 5)).testo(modifica).esegui();
                collega(r, cr);
            }

            fase(QStringLiteral("voci, individui, famiglie ed eventi"));
            long eventi = 0, famiglie = 0;
            for (long v = 0; v < d.voci; ++v) {
                const QString cv = Codice('V', v + 1);
                voce.testo(cv).testo(Codice('R', proprietario(v, d.voci, d.registri) + 1))
                    .testo(QString::number(v % 500 + 1)).intero(v % 400 + 1).testo(data(v)).testo(modifica).esegui();
                collega(v, cv);

                // The entry's persons run from primo up to but not including dopo, which is the
                // next entry's primo, so each person is written once. With 25 persons and 10
                // entries, v = 1 gets 3 and 4; with fewer persons than entries some ranges are
                // empty.
                const long primo = primoFiglio(v, d.individui, d.voci);
                const long dopo = primoFiglio(v + 1, d.individui, d.voci);
                for (long i = primo; i < dopo; ++i) {
                    const QString ci = Codice('I', i + 1);
                    individuo.testo(ci).testo(cv).intero(1 + i % 5)
                        .testo(QLatin1String(nomi[i % 16])).testo(QLatin1String(cognomi[i % 19]))
                        .testo(i % 2 ? QStringLiteral("F") : QStringLiteral("M")).testo(modifica).esegui();
                    // Few links means none for persons, families and events; archives, registers,
                    // entries, contacts, addresses and contact data keep theirs.
                    if (!d.pochiCollegamenti)
                        collega(i, ci);
                    // Per cent: the persons before this one have had
                    // i * eventiPerCento / 100 events between them.
                    const int quanti = d.eventiPerCento > 0
                                           ? int(qint64(i + 1) * d.eventiPerCento / 100
                                                 - qint64(i) * d.eventiPerCento / 100)
                                           : d.eventiPerIndividuo;
                    for (int e = 0; e < quanti; ++e) {
                        const QString ce = Codice('E', ++eventi);
                        // In the per-cent mode e is nearly always 0 and would repeat the first
                        // type, so the running event number picks it. Adding eventi / 7 shifts the
                        // cycle by one at every seventh event: number 7 gives (1 + 7) % 6 = 2,
                        // type 26.
                        const int tipo = d.eventiPerCento > 0 ? tipiEvento[(eventi / 7 + eventi) % 6]
                                                              : tipiEvento[e % 10];
                        evento.testo(ce).testo(ci).intero(tipo).testo(data(i + e))
                            .testo(QStringLiteral("Luogo %1").arg(i % 700)).testo(modifica).esegui();
                        if (!d.pochiCollegamenti)
                            collega(eventi, ce);
                    }
                }

                // Spouses' and parents' families of the entry's persons, in turn.
                const long persone = dopo - primo;
                long prossima = 0;
                // Hands out the entry's persons in order and starts over at the end: with three
                // persons from primo = 10 the numbers are 11, 12, 13, 11. A person can therefore
                // belong to more than one family.
                auto membro = [&]() { return Codice('I', primo + (prossima++ % persone) + 1); };
                // An entry without persons gets no families, which also keeps membro from taking a
                // remainder by zero.
                for (int f = 0; persone > 0 && f < d.famigliePerVoce; ++f) {
                    const QString cf = Codice('F', ++famiglie);
                    // Odd turns make a family with two spouses and a child, even turns one with
                    // the spouses only; the role and event type written below follow the same
                    // choice.
                    const bool genitori = f % 2 == 1;
                    famiglia.testo(cf).testo(cv).intero(genitori ? 35 : 8).testo(modifica).esegui();
                    if (!d.pochiCollegamenti)
                        collega(famiglie, cf);
                    coniuge.testo(cf).testo(membro()).esegui();
                    coniuge.testo(cf).testo(membro()).esegui();
                    if (genitori)
                        figlio.testo(cf).testo(membro()).esegui();
                    for (int e = 0; e < d.eventiPerFamiglia; ++e) {
                        // Persons and families draw from the same counter, so event codes stay
                        // unique within Eventi.
                        const QString ce = Codice('E', ++eventi);
                        evento.testo(ce).testo(cf).intero(genitori ? 39 : 18).testo(data(v + e))
                            .testo(QStringLiteral("Luogo %1").arg(v % 700)).testo(modifica).esegui();
                        if (!d.pochiCollegamenti)
                            collega(eventi, ce);
                    }
                }
            }

            fase(QStringLiteral("allegati"));
            // Built once and bound for every attachment; at least one byte, even if the size given
            // is zero or negative.
            const QByteArray contenuto(qMax(1, d.byteBinario), 'x');
            // Halving b lets both kinds of owner advance one by one: 0 and 1 go to the first entry
            // and first person, 2 and 3 to the second of each, wrapping round at the end. Without
            // persons all go to entries, two in a row each, and the remainder by individui is not
            // evaluated.
            for (long b = 0; b < d.binari; ++b) {
                // Entries and persons own them in turn.
                const QString proprietario = (b % 2 == 0 || d.individui == 0)
                                                 ? Codice('V', (b / 2) % d.voci + 1)
                                                 : Codice('I', (b / 2) % d.individui + 1);
                binario.testo(Codice('B', b + 1)).testo(proprietario).intero(12)
                    .testo(QStringLiteral("Nota %1").arg(b + 1)).byte(contenuto).esegui();
            }
            // Leaves no transaction open, and the end of this block finalises the inserts before
            // the indexes are built.
            lotti.fine();
            righe = lotti.fatte();
        }

        fase(QStringLiteral("%1 righe; indici").arg(righe));
        // Building an index over finished rows takes one sort, where keeping it current would cost
        // a lookup per insert. It comes before the query on empty families, whose two NOT EXISTS
        // tests can then use the indexes.
        for (const QString& sql : indici)
            esegui(db, sql);
        if (!triggerFamiglie.isEmpty()) {
            fase(QStringLiteral("famiglie vuote"));
            // The families written above all have spouses, so this lists only memberless ones that
            // came with the template.
            esegui(db, QStringLiteral(
                "INSERT INTO FamiglieVuote (Codice) SELECT Codice FROM Famiglie WHERE "
                "NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE FamiglieConiugi.CodiceFamiglia = Famiglie.Codice) "
                "AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE FamiglieGenitori.CodiceFamiglia = Famiglie.Codice)"));
            for (const QString& sql : triggerFamiglie)
                esegui(db, sql);
        }
        // Closed before the rename, so the file is complete when it takes its final name.
        c.Close();
    }
    // QFile::rename does not overwrite, so a file that appeared here since the check at the start
    // is removed first.
    QFile::remove(percorso);
    if (!QFile::rename(temporaneo, percorso))
        throw Error(Error::Kind::FileSystem, QStringLiteral("Impossibile creare %1").arg(percorso), percorso);
    fase(QStringLiteral("pronto: %1 (%2 MB)").arg(percorso).arg(QFileInfo(percorso).size() / 1048576));
}

} // namespace generatore
