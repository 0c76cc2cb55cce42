// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

/// Windows-1252, the code page of the wire and of every file the programs write.
/// Every byte decodes to one character (the five bytes the code page leaves
/// undefined map to the C1 controls U+0081, U+008D, U+008F, U+0090, U+009D), and
/// every such character encodes back to its byte. A character outside the code page,
/// astral ones included, encodes as one "?".
namespace Cp1252 {
QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);
/// The byte (0..255) for one UTF-16 unit, or -1 when the code page lacks it.
int byteFor(char16_t character);
}
