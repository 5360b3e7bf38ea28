#pragma once
// What the benchmarks share: their common options, the large data file
// generated when it is missing, and the measures themselves.
#include "generatore.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

struct sqlite3;

namespace misura {

struct Opzioni {
    generatore::Dimensioni dimensioni;
    QString file = QStringLiteral("bench/data/grande.arq");
    QString programma; // the program folder built beside the benchmarks
    QStringList resto; // what neither the sizes nor "--file" and "--programma" read
};

// Reads the generator's sizes, "--file F" and "--programma P".
Opzioni DaArgomenti(const QStringList& argomenti);

// Writes the data file when it does not exist, telling each stage on `out`.
void GeneraSeManca(QTextStream& out, const QString& file, const QString& programma,
                   const generatore::Dimensioni& d);

double Mediana(std::vector<double> v);

// Copies a file (replacing the destination, owner read-write) and writes the
// copy to the disk before anything is timed on it; false on failure.
bool CopiaSuDisco(const QString& da, const QString& a);

// A data file through the bare engine, as the program opens it: with the
// key, its schema read, in the page size it has (1,024 bytes, else 4,096).
// Raises std::runtime_error.
sqlite3* ApriNudo(const QString& percorso, int flags);

// The statements `lavoro` runs on the connection `db` (not those of
// triggers), as the engine expanded them with their parameters.
QStringList Istruzioni(sqlite3* db, const std::function<void()>& lavoro);

// A line of /proc/self/status ("VmRSS:", "VmHWM:"), in KB; 0 when unknown.
long StatoKb(const char* voce);

} // namespace misura
