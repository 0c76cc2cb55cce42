// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/wire.h"

#include "shared/cp1252.h"

namespace Wire {

// Turns field lists into wire bytes and back, keeping empty fields: "a||b" splits into "a", "" and
// "b", an empty message into one empty field.
QStringList split(const QString &message)
{
    return message.split(Separator, Qt::KeepEmptyParts);
}

QString join(const QStringList &fields)
{
    return fields.join(Separator);
}

QByteArray frame(const QString &message)
{
    QByteArray bytes = Cp1252::encode(message);
    bytes.append(Terminator);
    return bytes;
}

QString decode(QByteArrayView message)
{
    return Cp1252::decode(message);
}

} // namespace Wire
