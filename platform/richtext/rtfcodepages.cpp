// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richtext/rtfcodepages.h"

#include "shared/cp1252.h"

#include <QString>
#include <QStringDecoder>

namespace RtfCodepages {

// Turns the charset and code page numbers found in RTF into the means to decode text. A font's
// charset gives a code page through forCharset(), and codecName() names the Qt decoder for it.
// SingleByteTables builds 256-entry tables with those decoders; pages for which isMultiByte() is
// true cannot be read byte by byte, so a caller must gather their bytes first.
int forCharset(int charset)
{
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0; // ANSI, default, symbol: the document's code page
    }
}

const char *codecName(int codepage)
{
    switch (codepage) {
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 874:
        return "windows-874";
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 10000:
        return "macintosh";
    default:
        return nullptr;
    }
}

bool isMultiByte(int codepage)
{
    return codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950;
}

// Filled on the first call and kept in a function static, so the reference stays valid for the
// rest of the program.
const ByteTable &cp1252()
{
    static const ByteTable table = [] {
        ByteTable t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = Cp1252::decode(QByteArray(1, char(b))).at(0).unicode();
        return t;
    }();
    return table;
}

const ByteTable *SingleByteTables::table(int codepage)
{
    // 0 is what forCharset() gives for the document's page, and codecName() has no name for 1252,
    // so both take the shared table and never enter m_tables.
    if (codepage == 1252 || codepage == 0)
        return &cp1252();
    auto it = m_tables.find(codepage);
    if (it != m_tables.end())
        return it->second.get();
    std::unique_ptr<ByteTable> table;
    if (const char *name = codecName(codepage)) {
        QStringDecoder decoder(name);
        if (decoder.isValid()) {
            table = std::make_unique<ByteTable>();
            for (int b = 0; b < 256; ++b) {
                const char byte = char(b);
                // An entry holds one UTF-16 unit, so a byte that decodes to none or to several
                // becomes U+FFFD.
                const QString s = decoder.decode(QByteArrayView(&byte, 1));
                (*table)[size_t(b)] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
                // Drops a byte the decoder may still hold as the start of a character, so it
                // cannot change the next entry.
                decoder.resetState();
            }
        }
    }
    const ByteTable *result = table ? table.get() : &cp1252();
    m_tables.emplace(codepage, std::move(table));
    return result;
}

}
