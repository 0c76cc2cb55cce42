// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/passworddigest.h"

#include "shared/clscrc.h"

#include <QRegularExpression>
#include <sodium.h>

namespace PasswordDigest {

namespace {

// Creates and checks stored password digests in two forms, told apart by the stored text alone.
// verify() tries legacyValue() first and recomputes the CRC digest; otherwise it needs the
// Argon2id prefix and hands the string to libsodium. methodName() decides in the same order.
constexpr unsigned long long OpsLimit = 2;            // passes
constexpr size_t MemLimit = size_t(19) * 1024 * 1024; // bytes

bool sodiumReady()
{
    // The static runs sodium_init() once, even when worker threads arrive together; it returns 1
    // if already initialised, so only a negative value means failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<QString> create(const QString &password)
{
    if (!sodiumReady())
        return std::nullopt;
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), size_t(utf8.size()), OpsLimit, MemLimit,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return std::nullopt;
    // The string is plain ASCII and carries its own salt and limits, so nothing else has to be
    // stored.
    return QString::fromLatin1(out);
}

std::optional<qint32> legacyValue(const QString &stored)
{
    // Ten digits can exceed 32 bits: 9999999999 passes this form and is turned away by the range
    // check below.
    static const QRegularExpression form(QStringLiteral("^-?(0|[1-9][0-9]{0,9})$"));
    if (!form.match(stored).hasMatch() || stored == QLatin1String("-0"))
        return std::nullopt;
    bool ok = false;
    const qint64 value = stored.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

bool isArgon2id(const QString &stored)
{
    // Only the prefix counts here: a string damaged after it is still named Argon2id and fails
    // only in verify().
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool verify(const QString &stored, const QString &password, const QString &name)
{
    if (const auto legacy = legacyValue(stored)) {
        const auto digest = clsCRC::passwordDigest(password, name);
        if (!digest)
            return false;
        const qint32 expected = *legacy;
        const qint32 actual = *digest;
        return sodium_memcmp(&expected, &actual, sizeof expected) == 0;
    }
    if (!isArgon2id(stored) || !sodiumReady())
        return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_str_verify compares in constant time and reads the parameters
    // from the string, so stronger entries made later verify too.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size())) == 0;
}

QString methodName(const QString &stored)
{
    if (legacyValue(stored))
        return QStringLiteral("CRC-32 (veraltet)");
    if (isArgon2id(stored))
        return QStringLiteral("Argon2id");
    return QStringLiteral("ungültig");
}

} // namespace PasswordDigest
