// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/cp1252.h"

#include <array>

namespace {

// 0x80..0x9F; the other bytes are their own Unicode code points.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

namespace Cp1252 {

QString decode(QByteArrayView bytes)
{
    // Each byte gives exactly one UTF-16 unit, so the length is known and the loop fills every
    // position.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the table range.
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte <= 0x9F ? HighControls[byte - 0x80] : char16_t(byte));
    }
    return text;
}

int byteFor(char16_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return character;
    // Code points 0x80..0x9F are valid only if the table holds them: U+0081 is found at index 1
    // and gives 0x81, U+0085 is not found and gives -1.
    for (int i = 0; i < int(HighControls.size()); ++i) {
        if (HighControls[i] == character)
            return 0x80 + i;
    }
    return -1;
}

QByteArray encode(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes.append(char(c));
            continue;
        }
        // A surrogate pair is one character outside the code page: one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        // After a skipped pair, c is still the high surrogate, which byteFor rejects; a lone
        // surrogate ends as "?" the same way.
        const int byte = byteFor(c);
        bytes.append(byte < 0 ? '?' : char(byte));
    }
    return bytes;
}

} // namespace Cp1252
