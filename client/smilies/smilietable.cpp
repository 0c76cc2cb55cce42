// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/smilies/smilietable.h"

#include "client/core/clienthelpers.h"
#include "client/core/fastreplace.h"
#include "shared/files.h"

// Turns emoticon codes in a message into picture documents. The constructor copies the codes into
// m_rows, loadSmilieTable() adds the pictures, and replaceSmilieCodes() applies the rows; before
// loading, the pictures are empty and codes are simply removed.
const std::array<QStringView, SmilieTable::Count> &SmilieTable::codes()
{
    static constexpr std::array<QStringView, Count> table{
        u":)",  u":D",  u":-O",  u";)",   u"(H)", u":P",  u":S",  u":@",  u":(",   u":$",   u":I",  u":'(", u"8oI",
        u"(A)", u"+o(", u"8-I",  u"<:o)", u"I-)", u"*-)", u":-#", u":-*", u"^o)",  u"8-)",  u"(L)", u"(U)", u"(M)",
        u"(@)", u"(&)", u"(SN)", u"(SH)", u"(S)", u"(*)", u"(#)", u"(R)", u"(h-)", u"(-h)", u"(K)", u"(F)", u"(O)",
    };
    return table;
}

QString SmilieTable::picturePath(const QString &programFolder, int index)
{
    return programFolder + QStringLiteral("/Smilies/Smilie") + QString::number(index) + QStringLiteral(".rtf");
}

SmilieTable::SmilieTable()
{
    for (int i = 0; i < Count; ++i)
        m_rows[size_t(i)].code = codes()[size_t(i)].toString();
}

void SmilieTable::loadSmilieTable(const QString &programFolder)
{
    for (int i = 0; i < Count; ++i) {
        const QString path = picturePath(programFolder, i);
        // Assigning an empty string also clears a picture from an earlier load when its file has
        // gone.
        m_rows[size_t(i)].pictureRtf = fileExists(path) ? ClientHelpers::readWholeFile(path) : QString();
    }
}

QString SmilieTable::replaceSmilieCodes(const QString &body) const
{
    QString text = body;
    // In "+o(A)" the code "(A)" at index 13 is replaced before "+o(" at index 14, which then no
    // longer matches.
    for (const SmilieEntry &row : m_rows)
        text = fastReplace(text, row.code, row.pictureRtf);
    return text;
}
