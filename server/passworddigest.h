// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

/// The password digests of user.txt's second line.
///
/// New entries hold an Argon2id string (libsodium's crypto_pwhash_str, 19 MiB and
/// two passes). A line that is a signed 32-bit decimal number is a legacy digest,
/// the CRC-32 of the password followed by the name, and still verifies, so older
/// user files keep working. Anything else never matches.
namespace PasswordDigest {

/// The Argon2id string for a new entry; nullopt when libsodium fails (out of memory).
std::optional<QString> create(const QString &password);

/// True when `password` (with the user's `name` for legacy lines) matches `stored`.
/// Both forms are compared in constant time.
bool verify(const QString &stored, const QString &password, const QString &name);

/// The legacy digest if `stored` is one: an optional "-" and decimal digits within
/// the signed 32-bit range, no leading zeros, no "+".
std::optional<qint32> legacyValue(const QString &stored);

bool isArgon2id(const QString &stored);

/// What the windows show instead of a digest, which must never be shown (a legacy
/// one is forged from it in a second): "Argon2id", "CRC-32 (veraltet)" or "ungültig".
QString methodName(const QString &stored);

} // namespace PasswordDigest
