#pragma once
// Record codes, operator links and the deletion of a record with every row
// that depends on it.
#include "platform/ado.h"

#include <QString>
#include <QStringList>

namespace modLorvane {

// The next record code of a table ("Archivi", "Registri", "Voci",
// "Individui", "Famiglie", "Eventi", "Luoghi", "Comunicazioni", "Operatori",
// "Binari"): its first letter and one more than the largest number in use,
// or the letter and "1" for an empty table. Found through the table's index
// on the number of its codes (for Binari, the table NumeriBinari that its
// triggers keep; a file without it is scanned), never by reading the table.
QString NuovoCodice(const QString& tabella);

// Links the operator to a saved record, unless the operator is empty
// (nobody logged in) or the link exists already.
void CollegaOperatore(ado::Connection& connessione, const QString& operatore,
                      const QString& contesto);

// The message that EliminaRecord shows before it deletes a transcriber: it
// never does.
QString MessaggioTrascrittore();

// Asks for confirmation and deletes the record with that code together with
// every row left without its owner, as one unit on the current connection:
// an engine error rolls the whole deletion back and is raised as
// platform::Error. A transcriber is refused before anything is asked.
// Returns those of the codes `seguiti` (the records of the open editors)
// that the deletion removed, none when it was refused or cancelled.
QStringList EliminaRecord(const QString& codice, const QStringList& seguiti = {});

} // namespace modLorvane
