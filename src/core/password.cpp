/*
 * Hashes operator passwords with libsodium, checks typed passwords against stored ones and finds
 * the operators whose name and password both match. OperatoriConCredenziali first gives the
 * connection the SQL function piega, then selects rows by folded name and passes each stored value
 * to PasswordCorrisponde. The codes it returns can go to SostituisciPasswordInChiaro, which turns
 * passwords stored as typed into hashes. Hashing and verifying both take their bytes from
 * testoDaCifrare, so the two sides fold letter case alike.
 */
#include "core/password.h"

#include "core/modLorvane.h"
#include "platform/ado.h"
#include "platform/error.h"

#include <QByteArray>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>

namespace modLorvane {

namespace {

void avviaSodium()
{
    // sodium_init returns 0 on the first start, 1 when already started and -1 on failure, so both
    // good results pass. The static keeps the first result: after a failure each later call throws
    // as well.
    static const bool pronto = sodium_init() >= 0;
    if (!pronto)
        throw platform::Error(platform::Error::Kind::Other,
                              QStringLiteral("Impossibile avviare la libreria crittografica: "
                                             "le password non possono essere verificate."));
}

// The bytes that are hashed: the folded password in UTF-8.
QByteArray testoDaCifrare(const QString& password)
{
    // Stored hashes depend on this folding: "Rosa" and "ROSA" both give the bytes of "rosa", and a
    // different folding would make existing hashes fail to match.
    return password.toCaseFolded().toUtf8();
}

// piega(x): x with its letter case folded, as UTF-8 text; Null stays Null.
// NOCASE folds A-Z only.
void piega(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The text is fetched before the byte count, because fetching it may convert the value to
    // UTF-8 and change its length.
    const unsigned char* testo = sqlite3_value_text(argv[0]);
    if (!testo) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray piegato =
        QString::fromUtf8(reinterpret_cast<const char*>(testo), sqlite3_value_bytes(argv[0]))
            .toCaseFolded()
            .toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are freed when piegato goes out of
    // scope.
    sqlite3_result_text(ctx, piegato.constData(), static_cast<int>(piegato.size()), SQLITE_TRANSIENT);
}

// Registers piega on the connection unless it is there already. A closed
// connection is left to the statement, which reports it.
void registraPiega(const ado::Connection& connessione)
{
    sqlite3* db = connessione.handle();
    if (!db)
        return;
    sqlite3_stmt* prova = nullptr;
    // Preparing compiles the statement without running it, and fails while the function is unknown
    // to this connection.
    const bool presente = sqlite3_prepare_v2(db, "SELECT piega(NULL)", -1, &prova, nullptr) == SQLITE_OK;
    sqlite3_finalize(prova);
    if (presente)
        return;
    if (sqlite3_create_function_v2(db, "piega", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, piega,
                                   nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw platform::Error(platform::Error::Kind::Sql,
                              QStringLiteral("Impossibile preparare la ricerca degli operatori: ")
                                  + QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

QStringList OperatoriConCredenziali(ado::Connection& connessione, const QString& nome,
                                    const QString& password)
{
    registraPiega(connessione);
    // Operators are few: the scan needs no index. The passwords are salted
    // hashes, checked one by one.
    QStringList codici;
    ado::Recordset righe;
    righe.Open(QStringLiteral("SELECT Codice, Password FROM Operatori WHERE piega(Nome) = piega(?)"),
               connessione, ado::adOpenStatic, ado::adLockReadOnly, {nome});
    for (; !righe.EOF(); righe.MoveNext())
        if (PasswordCorrisponde(password, StringaNonNulla(righe.Fields(QStringLiteral("Password")).Value())))
            codici << StringaNonNulla(righe.Fields(QStringLiteral("Codice")).Value());
    return codici;
}

void SostituisciPasswordInChiaro(ado::Connection& connessione, const QStringList& codici,
                                 const QString& password)
{
    ado::Transaction unita(connessione);
    for (const QString& codice : codici) {
        ado::Recordset riga;
        riga.Open(QStringLiteral("SELECT Password FROM Operatori WHERE Codice = ?"), connessione,
                  ado::adOpenStatic, ado::adLockReadOnly, {codice});
        const QString memorizzata =
            riga.EOF() ? QString() : StringaNonNulla(riga.Fields(QStringLiteral("Password")).Value());
        riga.Close();
        if (memorizzata.isEmpty() || EImpronta(memorizzata) || !PasswordCorrisponde(password, memorizzata))
            continue;
        // The old value in the condition keeps the update from overwriting a password changed
        // since it was read. The hash is made anew for each code, so equal passwords get different
        // salts.
        connessione.Execute(QStringLiteral("UPDATE Operatori SET Password = ? WHERE Codice = ? AND Password = ?"),
                            {ImprontaPassword(password), codice, memorizzata});
    }
    unita.Commit();
}

QString ImprontaPassword(const QString& password)
{
    avviaSodium();
    const QByteArray byte = testoDaCifrare(password);
    char impronta[crypto_pwhash_STRBYTES];
    const int esito = crypto_pwhash_str(impronta, byte.constData(),
                                        static_cast<unsigned long long>(byte.size()),
                                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE);
    if (esito != 0)
        throw platform::Error(platform::Error::Kind::Other,
                              QStringLiteral("Memoria insufficiente per registrare la password."));
    return QString::fromLatin1(impronta);
}

bool EImpronta(const QString& memorizzata)
{
    return memorizzata.startsWith(QLatin1String("$argon2"));
}

bool PasswordCorrisponde(const QString& password, const QString& impronta)
{
    // Tested first, or an empty typed password would equal an empty stored one in the comparison
    // below.
    if (impronta.isEmpty())
        return false;
    if (!EImpronta(impronta)) {
        // Stored as typed by another tool: compared ignoring letter case.
        return password.toCaseFolded() == impronta.toCaseFolded();
    }
    avviaSodium();
    const QByteArray hash = impronta.toLatin1(); // NUL-terminated
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray byte = testoDaCifrare(password);
    // The salt and the cost limits are read from the stored string, so a hash made under other
    // limits still verifies.
    return crypto_pwhash_str_verify(hash.constData(), byte.constData(),
                                    static_cast<unsigned long long>(byte.size())) == 0;
}

} // namespace modLorvane
