// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/emoticoncodes.h"

#include "platform/richtext/richtextproperties.h"
#include "platform/richtext/rtfreader.h"

#include <QCryptographicHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <algorithm>

namespace {

// Maps the pictures of emoticons back to their codes. add() reads a picture document, takes the
// original bytes the reader left on the image format and stores the code under their hash; the
// lookups hash a picture's bytes the same way. Pictures therefore match by exact bytes, not by how
// they look.
QByteArray pictureBytes(const QTextFormat &format)
{
    QByteArray bytes = format.property(RichTextProperty::OriginalPng).toByteArray();
    if (bytes.isEmpty())
        bytes = format.property(RichTextProperty::OriginalJpeg).toByteArray();
    return bytes;
}

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

void EmoticonCodes::add(const QString &code, const QString &pictureRtf)
{
    if (code.isEmpty() || pictureRtf.isEmpty())
        return;
    QTextDocument document;
    QTextCursor cursor(&document);
    RtfReader::insert(cursor, pictureRtf);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Fragments without a picture have neither property and give empty bytes, so the
            // search goes on to the next one.
            const QByteArray bytes = pictureBytes(it.fragment().charFormat());
            if (!bytes.isEmpty()) {
                const QByteArray key = digest(bytes);
                if (!m_codes.contains(key))
                    m_codes.insert(key, code);
                // The first picture settles it, also when its bytes were known already; later
                // pictures in the document are not looked at.
                return;
            }
        }
    }
}

QString EmoticonCodes::codeFor(const QTextImageFormat &image) const
{
    const QByteArray bytes = pictureBytes(image);
    return codeForPicture(bytes);
}

QString EmoticonCodes::codeForPicture(const QByteArray &bytes) const
{
    return bytes.isEmpty() || m_codes.isEmpty() ? QString() : m_codes.value(digest(bytes));
}

QByteArray EmoticonCodes::fingerprint() const
{
    QList<QByteArray> rows;
    // A QHash has no fixed order, so the rows are sorted before hashing; otherwise the same table
    // could give another fingerprint in the next run.
    for (auto it = m_codes.cbegin(); it != m_codes.cend(); ++it)
        rows << it.key().toHex() + '=' + it.value().toUtf8();
    std::sort(rows.begin(), rows.end());
    return QCryptographicHash::hash(rows.join('\n'), QCryptographicHash::Sha1).toHex();
}
