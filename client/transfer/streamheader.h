// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

/// The head of the file data stream: "<begin size=" + the size in decimal digits +
/// ";" + the file name + ">" in Windows-1252, then the file's bytes unchanged with no
/// further framing. Nothing flows back.
namespace StreamHeader {

inline constexpr QByteArrayView Start = "<begin size=";
/// A header longer than this is not one: the parser gives up instead of collecting
/// a stranger's bytes without bound.
constexpr qsizetype MaxLength = 4096;
/// What an unusable name becomes.
inline constexpr QStringView FallbackName = u"Datei";

/// A ">" in the name (a legal file name character here) becomes "_", as the
/// header ends at the first ">".
QByteArray build(qint64 size, const QString &fileName);

/// The name a receiver may write to: the last path component ("/" or "\") of the
/// header's name; empty, ".", "..", or a name with control characters gives "Datei".
QString safeFileName(const QString &headerName);

/// Collects the stream's first bytes until the header is complete.
class Parser
{
public:
    enum class Status { NeedMore, Complete, Invalid };

    /// Takes the next bytes. After Complete, data() holds the file bytes that came in
    /// the same reads; bytes given after that are not looked at.
    Status feed(QByteArrayView bytes);

    Status status() const { return m_status; }
    qint64 size() const { return m_size; }
    /// The name as the header carries it, not yet made safe.
    QString name() const { return m_name; }
    QByteArray data() const { return m_data; }

private:
    Status parse();

    Status m_status = Status::NeedMore;
    QByteArray m_buffer;
    QByteArray m_data;
    qint64 m_size = -1;
    QString m_name;
};

}
