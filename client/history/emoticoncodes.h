// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QTextImageFormat;

/// Which emoticon a picture in the history is: the transcript shows every emoticon
/// code as its picture and the history keeps the picture's bytes unchanged, so the
/// bytes lead back to the code. Filled by the program from its emoticon table.
class EmoticonCodes
{
public:
    /// The picture document that replaces `code` (an emoticon file's RTF). A document
    /// without a PNG or JPEG picture adds nothing; a picture already known keeps its
    /// first code (the table's order decides, as in replacing).
    void add(const QString &code, const QString &pictureRtf);

    /// The code of the picture shown by `image` (one the RTF reader made), or an
    /// empty text for any other picture.
    QString codeFor(const QTextImageFormat &image) const;
    /// The code of the picture with these PNG or JPEG bytes, or an empty text.
    QString codeForPicture(const QByteArray &bytes) const;

    bool isEmpty() const { return m_codes.isEmpty(); }
    /// A fingerprint of the whole table: an index made with other codes is made again.
    QByteArray fingerprint() const;

private:
    QHash<QByteArray, QString> m_codes; // SHA-1 of the picture bytes → code
};
