// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/serveraddress.h"

#include "client/core/clienthelpers.h"

#include <QHostAddress>
#include <QUrl>

#include <algorithm>

namespace {

bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<quint16> portOf(const QString &text)
{
    // Digits only: "+81" and " 81" are no ports.
    if (!allDigits(text) || text.size() > 5)
        return std::nullopt;
    const uint port = text.toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

std::optional<QString> ipv6Of(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return address.toString();
}

bool isLabel(const QString &label)
{
    if (label.isEmpty() || label.size() > ServerAddress::MaxLabelLength)
        return false;
    if (label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    for (QChar c : label) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<ServerAddress> hostOf(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return ServerAddress{ServerAddress::Kind::LocalHost, QStringLiteral("localhost"), 0};
    const QStringList parts = host.split(u'.');
    // Four numbers are an IPv4 address or nothing: "10.0.0.256" is no host name.
    if (std::all_of(parts.begin(), parts.end(), allDigits)) {
        if (!ClientHelpers::isValidServerAddress(host))
            return std::nullopt;
        quint32 value = 0;
        for (const QString &part : parts)
            value = value << 8 | part.toUInt();
        return ServerAddress{ServerAddress::Kind::IPv4, QHostAddress(value).toString(), 0};
    }
    if (host.size() > ServerAddress::MaxNameLength * 4)
        return std::nullopt; // not worth converting
    // Letters beyond ASCII are an international name; DNS knows only its ACE form.
    const QString ace = QString::fromLatin1(QUrl::toAce(host)).toLower();
    if (ace.isEmpty() || ace.size() > ServerAddress::MaxNameLength)
        return std::nullopt;
    const QStringList labels = ace.split(u'.');
    if (!std::all_of(labels.begin(), labels.end(), isLabel))
        return std::nullopt;
    return ServerAddress{ServerAddress::Kind::HostName, ace, 0};
}

} // namespace

std::optional<ServerAddress> ServerAddress::parse(const QString &text)
{
    const QString field = text.trimmed();
    if (field.isEmpty())
        return std::nullopt;
    if (field.startsWith(u'[')) {
        const qsizetype close = field.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const auto host = ipv6Of(field.mid(1, close - 1));
        if (!host)
            return std::nullopt;
        const QString rest = field.mid(close + 1);
        if (rest.isEmpty())
            return ServerAddress{Kind::IPv6, *host, 0};
        if (!rest.startsWith(u':'))
            return std::nullopt;
        const auto port = portOf(rest.mid(1));
        if (!port)
            return std::nullopt;
        return ServerAddress{Kind::IPv6, *host, *port};
    }
    const qsizetype colons = field.count(u':');
    if (colons >= 2) {
        const auto host = ipv6Of(field);
        if (!host)
            return std::nullopt;
        return ServerAddress{Kind::IPv6, *host, 0};
    }
    QString host = field;
    quint16 port = 0;
    if (colons == 1) {
        const qsizetype colon = field.indexOf(u':');
        const auto given = portOf(field.mid(colon + 1));
        if (!given)
            return std::nullopt;
        host = field.left(colon);
        port = *given;
    }
    auto address = hostOf(host);
    if (address)
        address->port = port;
    return address;
}

QString ServerAddress::joined(const QString &host, quint16 port, quint16 defaultPort)
{
    if (port == 0 || port == defaultPort)
        return host;
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}
