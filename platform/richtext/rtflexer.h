// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

/// The lexical pieces of RTF that the RTF reader and the history's text pass share,
/// so both split the bytes the same way.
namespace RtfLexer {

inline bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct ControlWord
{
    QByteArrayView name;
    bool hasParam = false;
    int param = 0;
};

/// The control word whose first letter is at `pos`: at most 32 letters, a number
/// (clamped to int) and the one blank that ends it; `pos` ends after them.
inline ControlWord readControlWord(QByteArrayView in, qsizetype &pos)
{
    const qsizetype n = in.size();
    const qsizetype start = pos;
    while (pos < n && isLetter(in[pos]) && pos - start < 32)
        ++pos;
    ControlWord word;
    word.name = in.sliced(start, pos - start);
    qint64 value = 0;
    bool negative = false;
    if (pos < n && in[pos] == '-' && pos + 1 < n && isDigit(in[pos + 1])) {
        negative = true;
        ++pos;
    }
    const qsizetype digits = pos;
    while (pos < n && isDigit(in[pos])) {
        if (pos - digits < 10)
            value = value * 10 + (in[pos] - '0');
        ++pos;
    }
    word.hasParam = pos > digits;
    if (pos < n && in[pos] == ' ')
        ++pos;
    word.param = int(qBound<qint64>(-2147483647, negative ? -value : value, qint64(2147483647)));
    return word;
}

/// The byte of the two hex digits of \'xx at `pos` (after them on return); -1 when
/// they are no hex digits (`pos` stays) or are cut off (`pos` at the end).
inline int readHexEscape(QByteArrayView in, qsizetype &pos)
{
    if (pos + 1 >= in.size()) {
        pos = in.size();
        return -1;
    }
    const int hi = hexValue(in[pos]);
    const int lo = hexValue(in[pos + 1]);
    if (hi < 0 || lo < 0)
        return -1;
    pos += 2;
    return hi << 4 | lo;
}

/// The character a control symbol stands for (\~ \- \_ and an escaped tab); 0 for others.
inline char16_t symbolCharacter(char c)
{
    switch (c) {
    case '~':
        return 0x00A0;
    case '-':
        return 0x00AD;
    case '_':
        return 0x2011;
    case '\t':
        return u'\t';
    default:
        return 0;
    }
}

/// Reads a picture's hex digits and the blanks between them from `pos` up to the
/// first other character. Each two digits make a byte of `data` (`nibble` keeps a
/// first digit, -1 when none); past `maxBytes` bytes `tooLarge` is set and `data`
/// emptied.
template <typename Bytes>
void readPictureHex(QByteArrayView in, qsizetype &pos, Bytes &data, int &nibble, bool &tooLarge, qsizetype maxBytes)
{
    constexpr signed char Blank = 16;
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = static_cast<signed char>(hexValue(char(c)));
        for (const char c : {'\r', '\n', ' ', '\t'})
            t[size_t(uchar(c))] = Blank;
        return t;
    }();
    const uchar *bytes = reinterpret_cast<const uchar *>(in.data());
    const qsizetype n = in.size();
    while (pos < n) {
        const int v = table[bytes[pos]];
        if (v < 0)
            break;
        ++pos;
        if (v == Blank || tooLarge)
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            if (qsizetype(data.size()) >= maxBytes) {
                tooLarge = true;
                data.clear();
                continue;
            }
            data.push_back(char(nibble << 4 | v));
            nibble = -1;
        }
    }
}

}
