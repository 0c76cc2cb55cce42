// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richtext/rtfpicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

namespace RtfPicture {

// Prepares picture data for display: decode() turns picture bytes into an image of checked size,
// bmpFromDib() gives a bare bitmap the file header it needs to be decoded as a BMP, and the
// placeholder stands in where there is no image to show.
QString placeholderName()
{
    return QStringLiteral("zwrtf-placeholder:picture");
}

QImage placeholderImage()
{
    static const QImage image = [] {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(QColor(0xe0, 0xe0, 0xe0));
        QPainter painter(&img);
        painter.setPen(QColor(0xa0, 0xa0, 0xa0));
        // A one-pixel pen reaches one pixel past the given size, so 15 puts the border on pixels 0
        // and 15 of 16.
        painter.drawRect(0, 0, 15, 15);
        return img;
    }();
    return image;
}

QImage decode(const QByteArray &data, const char *format, qint64 maxBytes)
{
    if (data.isEmpty() || maxBytes <= 0)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    // The size comes from the picture's header, so an oversized one is turned down before its
    // pixels take memory.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxDecodedSide || size.height() > MaxDecodedSide)
        return {};
    // Four bytes a pixel is the most any format we decode into takes.
    if (qint64(size.width()) * size.height() * 4 > maxBytes)
        return {};
    // Qt counts this limit in megabytes and takes 0 as no limit, so the value is rounded up: 64
    // MiB gives 65, a few bytes give 1.
    reader.setAllocationLimit(int(qMax<qint64>(1, maxBytes / (1024 * 1024) + 1)));
    QImage image = reader.read();
    if (image.isNull() || image.width() > MaxDecodedSide || image.height() > MaxDecodedSide)
        return {};
    return image;
}

QByteArray bmpFromDib(const QByteArray &dib)
{
    // A DIB is a BMP file without its 14-byte file header; the pixel data starts after
    // the info header and the colour table.
    if (dib.size() < 16)
        return {};
    const auto *p = reinterpret_cast<const uchar *>(dib.constData());
    const quint32 headerSize = qFromLittleEndian<quint32>(p);
    if (headerSize < 12 || headerSize > quint32(dib.size()))
        return {};
    quint32 colours = 0;
    if (headerSize >= 40) {
        const quint16 bits = qFromLittleEndian<quint16>(p + 14);
        colours = qFromLittleEndian<quint32>(p + 32);
        if (colours == 0 && bits <= 8)
            colours = 1u << bits;
        if (colours > 256)
            return {};
        const quint32 compression = qFromLittleEndian<quint32>(p + 16);
        if (compression == 3 && headerSize == 40)
            colours = 3; // the three bit masks of BI_BITFIELDS
    }
    // With a 40-byte header, 8 bits a pixel and a colour count of 0, the table has 256 entries of
    // 4 bytes, so the pixels start at 14 + 40 + 1024 = 1078.
    const quint32 offset = 14 + headerSize + colours * 4;
    QByteArray bmp(14, '\0');
    auto *h = reinterpret_cast<uchar *>(bmp.data());
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(quint32(14 + dib.size()), h + 2);
    qToLittleEndian<quint32>(offset, h + 10);
    bmp += dib;
    return bmp;
}

}
