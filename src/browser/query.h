#pragma once
// The statements of the browser window: what a window on a table lists
// within its scope, and the person summary.
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace browser {

// Bits of a window's scope mask (Ordinamento).
enum Ambito : unsigned char {
    TuttiArchivi = 1,
    TuttiRegistri = 2,
    TutteVoci = 4,
    Dettagli = 8, // the person summary in place of the plain person rows
};

// A statement with its positional parameters; the text has no closing ";"
// and no ORDER BY.
struct Istruzione {
    QString Testo;
    QVariantList Parametri;
    // The terms that make the order of the rows total, in the order the
    // engine reads them (so that adding them sorts nothing), the last one
    // unique per row: the grid resumes after a row by them. Empty for a
    // statement the grid steps again.
    QStringList Chiave;
};

// The person summary: one row per person with its fields, its role's text in
// the language column, the place and date of birth, baptism, death and
// burial (each the greatest among the person's events of that type, taken
// separately) and its entry's archive name, register title and code. A
// person whose role has no code-table row or whose entry has no chain up to
// an archive is left out. `condizione` is a restriction on the person, its
// entry, register or archive, with "?" parameters; empty for all persons.
QString SQLDettagli(const QString& lingua, const QString& condizione = {});

// The statement of a window on `tipoTabella` within the scope `ordinamento`
// and the context codes. When `ordinamento` carries the summary bit, the bit
// is removed (the caller keeps the reduced value) and a window on
// "Individui" gets the person summary.
Istruzione CostruisciSQL(const QString& tipoTabella, unsigned char& ordinamento,
                         const QString& archivio, const QString& registro,
                         const QString& voce, const QString& lingua);

} // namespace browser
