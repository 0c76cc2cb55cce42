// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// The chat protocol's message form: a command word and its fields joined by "|",
/// each message followed by "|||" on the wire, text in Windows-1252. Fields are read
/// by position; a receiver ignores fields beyond those it uses.
namespace Wire {

inline constexpr QByteArrayView Terminator = "|||";
inline constexpr QChar Separator = u'|';

/// A message's fields, split at every "|" (empty fields kept); field 0 is the word.
QStringList split(const QString &message);
QString join(const QStringList &fields);

/// The bytes to send: the message in Windows-1252 followed by the terminator.
QByteArray frame(const QString &message);
/// A message cut out of a receive buffer, as text.
QString decode(QByteArrayView message);

/// Flags travel as "true" and "false"; only the exact text "true" is true.
inline QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
inline bool isTrue(QStringView field)
{
    return field == u"true";
}

/// Field `index`, or an empty text when the message has fewer fields.
inline QString field(const QStringList &fields, int index)
{
    return index < fields.size() ? fields.at(index) : QString();
}

} // namespace Wire
