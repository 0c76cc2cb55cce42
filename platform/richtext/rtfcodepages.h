// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <map>
#include <memory>

/// The code pages of RTF text: which one a font's \fcharset or \cpg means, and the
/// byte tables that turn \'xx into characters.
namespace RtfCodepages {

using ByteTable = std::array<char16_t, 256>;

/// The code page of an \fcharset; 0 for ANSI, default and symbol (the document's).
int forCharset(int charset);
/// The decoder name of a code page we read; null for those we do not (1252 included,
/// which has its own table).
const char *codecName(int codepage);
/// The East Asian code pages, whose characters take one or two bytes.
bool isMultiByte(int codepage);
const ByteTable &cp1252();

/// Single-byte tables, each built on first use; unknown code pages read as 1252.
class SingleByteTables
{
public:
    const ByteTable *table(int codepage);

private:
    std::map<int, std::unique_ptr<ByteTable>> m_tables;
};

}
