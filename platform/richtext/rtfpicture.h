// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

/// Picture helpers of the RTF reader and writer.
namespace RtfPicture {

/// Largest picture side (pixels) that is decoded; larger pictures show the placeholder.
constexpr int MaxDecodedSide = 4096;
/// Largest side (pixels) a picture is shown at, whatever its RTF asks for.
constexpr int MaxShownSide = 2048;

/// Resource name of the neutral placeholder shown for pictures we cannot show.
QString placeholderName();
/// The small grey picture behind placeholderName(); shown scaled to the goal size.
QImage placeholderImage();

/// Decodes PNG or JPEG data ("png" or "jpeg") within the size limits above and at most
/// `maxBytes` of pixel memory; a null image when the data is broken or too large.
QImage decode(const QByteArray &data, const char *format, qint64 maxBytes);

/// A Windows device-independent bitmap (as \dibitmap holds it) as a BMP file.
QByteArray bmpFromDib(const QByteArray &dib);

}
