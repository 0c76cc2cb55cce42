// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

class EmoticonCodes;

/// One paragraph of a history file, as far as the search needs it.
struct HistoryParagraph
{
    int block = 0;     ///< its number in the document the RTF reader would make
    QString text;      ///< its characters, each picture as its emoticon code (or nothing)
    bool grey = false; ///< the format of its first character (of the paragraph when empty)
    bool bold = false;
    bool italic = false;

    bool operator==(const HistoryParagraph &o) const
    {
        return block == o.block && text == o.text && grey == o.grey && bold == o.bold && italic == o.italic;
    }
};

/// Reads the paragraphs of an RTF file straight from its bytes, without building a
/// document: the first index build reads years of history, and the document, with its
/// formats, blocks and pictures, costs far more than the text. It reads what the RTF
/// reader reads (groups, skipped destinations, \'xx, \uN with its fallback, \ucN,
/// pictures, hidden text) and gives the same paragraphs; what it does not model
/// (other code pages, nested documents, tables, \bin, very deep groups) makes it give
/// up, and the caller reads the file with the RTF reader instead.
namespace HistoryRtfText {

/// The codes of pictures already read, by the hex text of their group: the writer
/// writes an emoticon's picture the same each time, in every file, so most pictures
/// need no decoding and no hashing. For one EmoticonCodes table only.
class PictureCache
{
public:
    const QString *find(QByteArrayView hex) const;
    void insert(QByteArrayView hex, const QString &code);

private:
    QHash<QByteArray, QString> m_codes;
    qsizetype m_bytes = 0;
};

/// The paragraphs of `rtf`, or false when only the RTF reader can read it; `cache`
/// (may be null) is used and filled.
bool paragraphs(QByteArrayView rtf, const EmoticonCodes &codes, QList<HistoryParagraph> *out,
                PictureCache *cache = nullptr);

}
