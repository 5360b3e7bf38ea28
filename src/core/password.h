#pragma once
// Transcribers' passwords: stored as a salted hash (Argon2id), compared
// without regard to letter case.
#include <QString>
#include <QStringList>

namespace ado {
class Connection;
}

namespace modLorvane {

// The hash to store for a password: its letter case folded, then hashed
// with crypto_pwhash_str (interactive limits). Raises platform::Error when
// the library cannot start or the hash cannot be made.
QString ImprontaPassword(const QString& password);

// Whether a stored password is such a hash (not a password stored as typed).
bool EImpronta(const QString& memorizzata);

// True when the password, its letter case folded, matches the stored hash.
// A stored value that is not a hash (another tool stored passwords as typed)
// matches when it equals the password, letter case aside; Null and empty
// match nothing.
bool PasswordCorrisponde(const QString& password, const QString& impronta);

// Replaces the password stored as typed of each of these operators by the
// hash of the password, where it matches; a hash is left as it is. All or
// none: raises platform::Error, with nothing changed, when a write fails.
void SostituisciPasswordInChiaro(ado::Connection& connessione, const QStringList& codici,
                                 const QString& password);

// The codes, in the engine's row order, of the Operatori rows whose Nome is
// the name ignoring letter case (Unicode case folding, no trimming) and
// whose stored hash matches the password. Raises platform::Error when the
// engine fails.
QStringList OperatoriConCredenziali(ado::Connection& connessione, const QString& nome,
                                    const QString& password);

} // namespace modLorvane
