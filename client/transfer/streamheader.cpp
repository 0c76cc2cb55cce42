// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/streamheader.h"

#include "client/core/clienthelpers.h"
#include "shared/cp1252.h"

#include <limits>

namespace StreamHeader {

QByteArray build(qint64 size, const QString &fileName)
{
    // The receiver ends the header at the first ">": one inside the name would turn
    // the rest of the name into file data.
    QString name = fileName;
    name.replace(u'>', u'_');
    return Start.toByteArray() + QByteArray::number(size) + ';' + Cp1252::encode(name) + '>';
}

QString safeFileName(const QString &headerName)
{
    const QString name = ClientHelpers::fileNamePart(headerName);
    if (name.isEmpty() || name == u"." || name == u"..")
        return FallbackName.toString();
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return FallbackName.toString();
    }
    return name;
}

namespace {

// A plain decimal number that fits in 64 bits; -1 for anything else (signs, blanks,
// an empty text, overflow).
qint64 plainDecimal(QByteArrayView digits)
{
    if (digits.isEmpty())
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        const int digit = c - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

}

Parser::Status Parser::feed(QByteArrayView bytes)
{
    if (m_status != Status::NeedMore)
        return m_status;
    m_buffer.append(bytes);
    m_status = parse();
    return m_status;
}

Parser::Status Parser::parse()
{
    // Until the start is complete, the bytes must at least begin like it: a header
    // split into single bytes is still a header, anything else never becomes one.
    const qsizetype known = std::min(m_buffer.size(), Start.size());
    if (QByteArrayView(m_buffer).first(known) != Start.first(known))
        return Status::Invalid;
    const qsizetype close = m_buffer.indexOf('>', Start.size());
    if (close < 0)
        return m_buffer.size() > MaxLength ? Status::Invalid : Status::NeedMore;
    if (close > MaxLength)
        return Status::Invalid;

    const QByteArrayView text = QByteArrayView(m_buffer).sliced(Start.size(), close - Start.size());
    const qsizetype semicolon = text.indexOf(';');
    if (semicolon < 0)
        return Status::Invalid;
    m_size = plainDecimal(text.first(semicolon));
    if (m_size < 0)
        return Status::Invalid;
    m_name = Cp1252::decode(text.sliced(semicolon + 1));
    m_data = m_buffer.mid(close + 1);
    m_buffer.clear();
    return Status::Complete;
}

}
