/*
 * Builds and inspects small SQLite or SQLCipher database files through the engine's C interface,
 * independently of the ado classes under test. Each call that runs SQL opens its own connection,
 * does one job and closes it, so no handle or state is kept between calls and a read sees what
 * other connections have committed. Control goes from opening and keying, through preparing and
 * binding for single statements, to stepping and closing. An engine failure at any of the checked
 * steps becomes a std::runtime_error naming that step.
 */
#include "support/adofixture.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace adofixture {

namespace {

// NOCASE on a text column makes its comparisons and unique keys ignore the case of ASCII letters:
// 'a1' equals 'A1'. The two Famiglie link tables have no key, while OperatoriContesti refuses a
// repeated pair. "E-mail" needs its quotes because of the hyphen.
const char* const Schema = R"(
CREATE TABLE Archivi (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Nome TEXT COLLATE NOCASE, Abbreviazione TEXT COLLATE NOCASE,
  Gruppo TEXT COLLATE NOCASE, Modifica DATETIME);
CREATE TABLE Registri (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Archivio TEXT COLLATE NOCASE, Tipo INTEGER, Titolo TEXT COLLATE NOCASE,
  DataIniziale DATETIME, Modifica DATETIME);
CREATE TABLE Voci (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Registro TEXT COLLATE NOCASE, CodiceVoce TEXT COLLATE NOCASE,
  PaginaIniziale INTEGER, Data DATETIME, Modifica DATETIME);
CREATE TABLE Individui (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Voce TEXT COLLATE NOCASE, Ruolo INTEGER, Nome TEXT COLLATE NOCASE,
  Cognome TEXT COLLATE NOCASE, "Età" TEXT COLLATE NOCASE,
  Creazione DATETIME DEFAULT ('2001-02-03 04:05:06'), Modifica DATETIME);
CREATE TABLE Famiglie (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Voce TEXT COLLATE NOCASE, Ruolo INTEGER, Modifica DATETIME);
CREATE TABLE FamiglieConiugi (CodiceFamiglia TEXT COLLATE NOCASE,
  CodiceIndividuo TEXT COLLATE NOCASE);
CREATE TABLE FamiglieGenitori (CodiceFamiglia TEXT COLLATE NOCASE,
  CodiceIndividuo TEXT COLLATE NOCASE);
CREATE TABLE Eventi (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  IdProprietario TEXT COLLATE NOCASE, Tipo INTEGER, Data DATETIME,
  Ora DATETIME, Luogo TEXT COLLATE NOCASE, Modifica DATETIME);
CREATE TABLE Binari (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  IdProprietario TEXT COLLATE NOCASE, Tipo INTEGER, Nome TEXT COLLATE NOCASE,
  Campolungo BLOB);
CREATE TABLE Luoghi (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  IdProprietario TEXT COLLATE NOCASE, "Città" TEXT COLLATE NOCASE,
  Modifica DATETIME);
CREATE TABLE Comunicazioni (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  IdProprietario TEXT COLLATE NOCASE, "E-mail" TEXT COLLATE NOCASE,
  Modifica DATETIME);
CREATE TABLE Operatori (Codice TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Nome TEXT COLLATE NOCASE, Cognome TEXT COLLATE NOCASE,
  Password TEXT COLLATE NOCASE, Tipo INTEGER, Modifica DATETIME);
CREATE TABLE OperatoriContesti (CodiceOperatore TEXT COLLATE NOCASE,
  CodiceContesto TEXT COLLATE NOCASE, UNIQUE (CodiceOperatore, CodiceContesto));
CREATE TABLE Traduzioni (Codice INTEGER PRIMARY KEY, Tipo INTEGER,
  L1 TEXT COLLATE NOCASE);
CREATE INDEX Binari_IdProprietario ON Binari (IdProprietario);
)";

[[noreturn]] void fallito(sqlite3* db, const char* cosa)
{
    // The engine's text is copied into the string at once, because sqlite3_errmsg's buffer may
    // change with the next call on the connection. The handle is null when the engine could not
    // allocate one.
    const std::string m = std::string(cosa) + ": " + (db ? sqlite3_errmsg(db) : "?");
    throw std::runtime_error(m);
}

// Opens and keys a connection that the caller must close. Without `crea` a missing file is an
// error instead of a new empty database.
sqlite3* apri(const QString& path, const QString& password, bool crea)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (crea ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK)
        fallito(db, "open");
    // A statement that meets another connection's lock retries for up to 5,000 ms before it
    // reports the file as busy.
    sqlite3_busy_timeout(db, 5000);
    const QByteArray key = password.toUtf8();
    if (!key.isEmpty()) {
        // The key must be given before the first read. sqlite3_key does not test it: a wrong
        // password shows up only when a page is read, which is why the query below serves as the
        // probe for the page size.
        sqlite3_key(db, key.constData(), int(key.size()));
        // The files made here have the engine's pages; the template's are
        // of 4,096 bytes.
        if (!crea && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    }
    return db;
}

// Prepares `sql` on `db` and binds its parameters; `db` is closed when the
// statement does not prepare.
sqlite3_stmt* prepara(sqlite3* db, const QString& sql, const QVariantList& params)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("prepare");
    }
    // Parameters count from 1 in the engine and from 0 in the list. An invalid QVariant becomes
    // NULL, while an empty string stays an empty text.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        int rc;
        if (!v.isValid())
            rc = sqlite3_bind_null(s, i + 1);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            rc = sqlite3_bind_int64(s, i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::QByteArray) {
            // The array dies at the end of this block, before the statement is stepped, so
            // SQLITE_TRANSIENT makes the engine take its own copy.
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(s, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            // Other types go in as their text: a double 1.5 as '1.5', a bool as 'true'. The
            // column's affinity may then turn the text into a number.
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text(s, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fallito(db, "bind");
    }
    return s;
}

} // namespace

void CreaDatabase(const QString& path, const QString& password, const QString& sql)
{
    sqlite3* db = apri(path, password, true);
    char* err = nullptr;
    // sqlite3_exec runs every statement in the text, which lets one call create the whole schema.
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("schema");
    }
    sqlite3_close(db);
}

void CreaFileDati(const QString& path, const QString& password)
{
    CreaDatabase(path, password, QString::fromUtf8(Schema));
}

void Esegui(const QString& path, const QString& password, const QString& sql,
            const QVariantList& params)
{
    sqlite3* db = apri(path, password, false);
    sqlite3_stmt* s = prepara(db, sql, params);
    int rc;
    // Rows that the statement returns are stepped over and dropped.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    // The statement is finalized first, since sqlite3_close refuses a connection that still has
    // one. The result in `rc` is judged after both are released.
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("step");
}

QVariant Leggi(const QString& path, const QString& password, const QString& sql,
               const QVariantList& params)
{
    sqlite3* db = apri(path, password, false);
    sqlite3_stmt* s = prepara(db, sql, params);
    // Stays invalid both for a NULL and for a query without rows.
    QVariant v;
    if (sqlite3_step(s) == SQLITE_ROW) {
        switch (sqlite3_column_type(s, 0)) {
        case SQLITE_INTEGER:
            v = qint64(sqlite3_column_int64(s, 0));
            break;
        case SQLITE_FLOAT:
            v = sqlite3_column_double(s, 0);
            break;
        case SQLITE_TEXT:
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            break;
        case SQLITE_BLOB:
            // The engine owns the column's memory until the statement is finalized, so the bytes
            // are copied here.
            v = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                           sqlite3_column_bytes(s, 0));
            break;
        default:
            break;
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

QString Stringa(const QString& path, const QString& password)
{
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") + path
        + QStringLiteral(";Jet OLEDB:Database Password=") + password + QStringLiteral(";");
}

QByteArray Contenuto(const QString& path)
{
    // A missing file, a folder and an unreadable file give an empty array too, the same as an
    // empty file.
    if (!QFileInfo(path).isFile())
        return {}; // a pipe would wait for a writer
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace adofixture
