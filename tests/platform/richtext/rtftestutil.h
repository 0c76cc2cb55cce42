// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers the rich-text tests share: reading RTF into a fresh document, finding
// a piece of text and its format, listing images, making real PNG, JPEG and BMP data.

#include "platform/richtext/rtfreader.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <memory>
#include <vector>

namespace RtfTest {

inline std::unique_ptr<QTextDocument> read(const QByteArray &rtf)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    RtfReader::insert(cursor, QByteArrayView(rtf));
    return document;
}

/// The document's text with paragraphs joined by "\n" and line breaks as "\v".
inline QString text(const QTextDocument &document)
{
    QString all;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b != document.begin())
            all += u'\n';
        QString line = b.text();
        line.replace(QChar::LineSeparator, u'\v');
        all += line;
    }
    return all;
}

/// The character format in the middle of the first occurrence of `needle`; invalid
/// when it does not occur.
inline QTextCharFormat formatOf(QTextDocument &document, const QString &needle)
{
    const QTextCursor found = document.find(needle, 0, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return QTextCharFormat();
    QTextCursor c(&document);
    c.setPosition(found.selectionStart() + int(needle.size() / 2) + 1);
    return c.charFormat();
}

inline std::vector<QTextImageFormat> images(const QTextDocument &document)
{
    std::vector<QTextImageFormat> found;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                for (int i = 0; i < it.fragment().length(); ++i)
                    found.push_back(f.toImageFormat());
            }
        }
    }
    return found;
}

inline QImage resourceImage(const QTextDocument &document, const QTextImageFormat &format)
{
    return qvariant_cast<QImage>(document.resource(QTextDocument::ImageResource, QUrl(format.name())));
}

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline QByteArray png(int width, int height, QColor colour = Qt::red)
{
    return encoded(filled(width, height, colour), "PNG");
}

/// A picture group of the given kind (e.g. "\\pngblip\\picw8\\pich6") around `data` in hex.
inline QByteArray pict(const QByteArray &words, const QByteArray &data)
{
    return "{\\pict" + words + ' ' + data.toHex() + '}';
}

/// A complete document in the rich-edit form around `body`.
inline QByteArray document(const QByteArray &body)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset0 "
           "Tahoma;}}\r\n"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 "
           + body + "\\par\r\n}\r\n";
}

}
