#include "core/password.h"

#include "platform/error.h"

#include <QByteArray>
#include <sodium.h>

namespace modLorvane {

namespace {

void avviaSodium()
{
    static const bool pronto = sodium_init() >= 0;
    if (!pronto)
        throw platform::Error(platform::Error::Kind::Other,
                              QStringLiteral("Impossibile avviare la libreria crittografica: "
                                             "le password non possono essere verificate."));
}

// The bytes that are hashed: the folded password in UTF-8. The folded copy
// is wiped at once; the caller wipes the bytes.
QByteArray testoDaCifrare(const QString& password)
{
    QString piegata = password.toCaseFolded();
    QByteArray byte = piegata.toUtf8();
    CancellaTesto(piegata);
    return byte;
}

void cancella(QByteArray& byte)
{
    if (!byte.isEmpty())
        sodium_memzero(byte.data(), static_cast<size_t>(byte.size()));
    byte.clear();
}

} // namespace

void CancellaTesto(QString& testo)
{
    if (!testo.isEmpty())
        sodium_memzero(testo.data(), static_cast<size_t>(testo.size()) * sizeof(QChar));
    testo.clear();
}

QString ImprontaPassword(const QString& password)
{
    avviaSodium();
    QByteArray byte = testoDaCifrare(password);
    char impronta[crypto_pwhash_STRBYTES];
    const int esito = crypto_pwhash_str(impronta, byte.constData(),
                                        static_cast<unsigned long long>(byte.size()),
                                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE);
    cancella(byte);
    if (esito != 0)
        throw platform::Error(platform::Error::Kind::Other,
                              QStringLiteral("Memoria insufficiente per registrare la password."));
    return QString::fromLatin1(impronta);
}

bool PasswordCorrisponde(const QString& password, const QString& impronta)
{
    if (impronta.isEmpty())
        return false;
    avviaSodium();
    const QByteArray hash = impronta.toLatin1(); // NUL-terminated
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray byte = testoDaCifrare(password);
    const bool uguale = crypto_pwhash_str_verify(hash.constData(), byte.constData(),
                                                 static_cast<unsigned long long>(byte.size())) == 0;
    cancella(byte);
    return uguale;
}

} // namespace modLorvane
