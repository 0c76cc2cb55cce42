// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voicegrant.h"

#include <QByteArray>

#include <sodium.h>

namespace VoiceGrant {

// Spells 16 random bytes as hex, two digits each; sodium_init may run again on every call.
QString newToken()
{
    if (sodium_init() < 0)
        return {};
    QByteArray bytes(16, '\0');
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

}
