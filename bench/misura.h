#pragma once
// What the benchmarks share: their common options, the large data file
// generated when it is missing, and the measures themselves.
#include "generatore.h"

#include "platform/forms.h"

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

// Shows nothing: every warning answered "Riprova" (go on), every other
// question "Sì", the folder picker answered with `cartella`; the texts shown
// are kept.
class Risposte : public forms::Ui {
public:
    QString cartella;
    QStringList messaggi;
    int messageBox(const QString& testo, int stile, const QString&) override
    {
        messaggi << testo;
        return (stile & 7) == forms::vbRetryCancel ? forms::vbRetry : forms::vbYes;
    }
    bool fileDialog(forms::CommonDialog&, bool) override { return false; }
    QString browseForFolder(const QString&) override { return cartella; }
    bool shellOpen(const QString&) override { return false; }
    void showHelp(const QString&, const QString&) override {}
    int execModal(forms::Form&, const std::function<void()>&) override { return 0; }
    void doEvents() override {}
};

// Reads the generator's sizes, "--file F" and "--programma P".
Opzioni DaArgomenti(const QStringList& argomenti);

// Writes the data file when it does not exist, telling each stage on `out`.
void GeneraSeManca(QTextStream& out, const QString& file, const QString& programma,
                   const generatore::Dimensioni& d);

// Runs a benchmark's body; an error is printed on `out` and gives 1, else 0.
int Esegui(QTextStream& out, const std::function<void()>& corpo);

double Mediana(std::vector<double> v);

// Copies a file (replacing the destination, owner read-write) and writes the
// copy to the disk before anything is timed on it; false on failure.
bool CopiaSuDisco(const QString& da, const QString& a);

// A data file through the bare engine, as the program opens it: with the
// key, its schema read, in the page size it has (1,024 bytes, else 4,096),
// or without key when it has none.
// Raises std::runtime_error.
sqlite3* ApriNudo(const QString& percorso, int flags);

// The statements `lavoro` runs on the connection `db` (not those of
// triggers), as the engine expanded them with their parameters.
QStringList Istruzioni(sqlite3* db, const std::function<void()>& lavoro);

// A line of /proc/self/status ("VmRSS:", "VmHWM:"), in KB; 0 when unknown.
long StatoKb(const char* voce);

} // namespace misura
