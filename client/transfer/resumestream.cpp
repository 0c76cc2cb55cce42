// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/resumestream.h"

#include <QCryptographicHash>
#include <QFile>

namespace ResumeStream {

// For 400 this gives "<resume at=400>". peek() takes 0 as Invalid, so a whole file has to go out
// without a prefix.
QByteArray prefix(qint64 at)
{
    return Start.toByteArray() + QByteArray::number(at) + '>';
}

Peek peek(QByteArrayView head)
{
    Peek result;
    // Compares only what has arrived: "<re" still fits and needs more, while "<be" differs at the
    // second byte and is Plain.
    const qsizetype common = std::min(head.size(), Start.size());
    if (head.first(common) != Start.first(common)) {
        result.status = Peek::Status::Plain;
        return result;
    }
    if (head.size() <= Start.size())
        return result;
    const qsizetype close = head.indexOf('>');
    if (close < 0) {
        // Start has 11 bytes, so with 19 digits the ">" must be byte 31 at the latest.
        if (head.size() >= MaxLength)
            result.status = Peek::Status::Invalid;
        return result;
    }
    bool ok = false;
    const QByteArrayView digits = head.sliced(Start.size(), close - Start.size());
    result.at = digits.toLongLong(&ok);
    // toLongLong() alone would accept a sign, as in "+5"; a number too large for 64 bits is caught
    // by ok.
    const bool allDigits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    result.status = ok && allDigits && result.at > 0 ? Peek::Status::Resume : Peek::Status::Invalid;
    result.length = close + 1;
    return result;
}

std::optional<QByteArray> sha256(const QString &path, qint64 length)
{
    QFile file(path);
    if (length < 0 || !file.open(QIODevice::ReadOnly) || file.size() < length)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = length;
    QByteArray piece;
    while (left > 0) {
        piece = file.read(std::min<qint64>(left, 1024 * 1024));
        // The file may shrink or fail while being read; without this exit the loop would never
        // end.
        if (piece.isEmpty())
            return std::nullopt;
        hash.addData(piece);
        left -= piece.size();
    }
    return hash.result();
}

} // namespace ResumeStream
