#pragma once
// Small data files for the engine tests, written with raw SQLCipher calls:
// the fourteen tables of a data file with the columns the tests use.
#include <QString>
#include <QVariantList>

namespace adofixture {

// Creates a data file at `path`, encrypted with `password` (none when empty).
void CreaFileDati(const QString& path, const QString& password);

// Creates a plain database holding only `sql`'s objects.
void CreaDatabase(const QString& path, const QString& password, const QString& sql);

// Runs statements on the file through a connection of its own.
void Esegui(const QString& path, const QString& password, const QString& sql,
            const QVariantList& params = {});

// One value read through a connection of its own (Null as an invalid QVariant).
QVariant Leggi(const QString& path, const QString& password, const QString& sql,
               const QVariantList& params = {});

// The connection string the program uses for a data file.
QString Stringa(const QString& path, const QString& password);

// The file's bytes, for checks that a failed open changed nothing.
QByteArray Contenuto(const QString& path);

} // namespace adofixture
