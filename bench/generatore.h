#pragma once
// Large data files for the benchmarks: a copy of the template filled through
// the data engine with archives, registers, entries, persons with their
// events, families with their members, attachments, operators with their
// addresses and contact data, and the operator links that saving makes.
#include <QString>
#include <QStringList>
#include <functional>

namespace generatore {

struct Dimensioni {
    long archivi = 1000;
    long registri = 10000;
    long voci = 100000;
    long individui = 1000000;
    int eventiPerIndividuo = 4;
    // Families of each entry, alternately a spouses' family (two spouses)
    // and a parents' family (two parents and a child).
    int famigliePerVoce = 2;
    int eventiPerFamiglia = 1;
    long binari = 100000;
    int byteBinario = 200; // length of each attachment's text
    int trascrittori = 10;
    // Every record linked to a transcriber, as the editors' save does.
    bool collegamenti = true;
    // Events per hundred persons, spread evenly over the persons and over
    // the event types in turn; when 0, eventiPerIndividuo holds.
    int eventiPerCento = 0;
    // Only archives, registers and entries linked to a transcriber, not the
    // persons, families and events (a file kept by few operators).
    bool pochiCollegamenti = false;
};

// A diocese's file: archives of about 1,000 entries in registers of 100,
// ten persons to an entry with 0.8 events each, one attachment every ten
// entries, operator links only on archives, registers and entries. The
// number of entries is `voci`.
Dimensioni Realistiche(long voci);

// Reads "--archivi N", "--registri N", "--voci N", "--individui N",
// "--eventi N" (per person), "--famiglie N" (per entry), "--binari N",
// "--byte-binario N" (bytes of each attachment), "--senza-collegamenti" from
// the arguments; the rest is left in `resto`. "--realistico N" starts from
// Realistiche(N) in place of the defaults, "--eventi-per-cento N" and
// "--pochi-collegamenti" set those fields.
Dimensioni DaArgomenti(const QStringList& argomenti, QStringList* resto = nullptr);
QString Descrizione(const Dimensioni& d);

// Writes a new data file at `percorso` (which must not exist) from the
// template lorvane.mod of the program folder, whose settings must have been
// read (modLorvane::CaricaImpostazioni). Rows go in with prepared, bound
// inserts, in transactions of many rows each. `avanzamento` hears of each
// stage. Raises platform::Error.
void Genera(const QString& percorso, const QString& cartellaProgramma, const Dimensioni& d,
            const std::function<void(const QString&)>& avanzamento = {});

// The code of the n-th row (1-based) of a table, as the generator numbers them.
inline QString Codice(char lettera, long n) { return QLatin1Char(lettera) + QString::number(n); }

} // namespace generatore
