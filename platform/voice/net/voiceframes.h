// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Control frames of the voice session (TCP): u16 type, u32 payload length, both
// big-endian, then the payload. Strings are UTF-8 behind a u16 length; the 4-byte
// application message is a little-endian 32-bit integer; every other integer is
// big-endian. A payload over 64 KiB is a protocol error, seen as soon as its header is.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

enum class VoiceFrameType : quint16 {
    Join = 1,
    Welcome = 2,
    PlayerAdd = 3,
    PlayerDel = 4,
    AppMsg = 5,
    Ping = 6,
    Pong = 7,
    UdpTunnel = 8,
    Refused = 9,
};

namespace VoiceFrames {
constexpr qsizetype HeaderSize = 6;
constexpr qsizetype MaxPayload = 64 * 1024;

struct Join
{
    QString name;
    QString grantToken;
};
struct Welcome
{
    quint32 ownId = 0;
    quint32 hostId = 0;
    quint64 udpToken = 0;
};
struct PlayerAdd
{
    quint32 id = 0;
    quint32 flags = 0;
    QString name;
};
struct PlayerDel
{
    quint32 id = 0;
    quint32 reason = 0;
};
struct AppMsg
{
    quint32 from = 0;
    quint32 to = 0;
    qint32 message = 0;
};

/// A whole frame: header and payload.
QByteArray frame(VoiceFrameType type, QByteArrayView payload);
QByteArray join(const Join &j);
QByteArray welcome(const Welcome &w);
QByteArray playerAdd(const PlayerAdd &p);
QByteArray playerDel(const PlayerDel &p);
QByteArray appMsg(const AppMsg &m);
QByteArray ping(VoiceFrameType pingOrPong, quint64 timestamp);
QByteArray refused(const QString &reason);

/// Payload parsers: nullopt unless the payload has exactly the fields of its type.
std::optional<Join> parseJoin(QByteArrayView payload);
std::optional<Welcome> parseWelcome(QByteArrayView payload);
std::optional<PlayerAdd> parsePlayerAdd(QByteArrayView payload);
std::optional<PlayerDel> parsePlayerDel(QByteArrayView payload);
std::optional<AppMsg> parseAppMsg(QByteArrayView payload);
std::optional<quint64> parsePing(QByteArrayView payload);
std::optional<QString> parseRefused(QByteArrayView payload);
}

/// Cuts frames out of a TCP byte stream. Bounded: it holds at most one frame and the
/// bytes of one read beyond it, and after an oversized header it stays failed.
class VoiceFrameReader
{
public:
    struct Frame
    {
        quint16 type = 0; ///< raw, so that unknown types can be told apart and ignored
        QByteArray payload;
    };

    void append(QByteArrayView bytes);
    /// The next complete frame, or nullopt when more bytes are needed or it failed.
    std::optional<Frame> takeFrame();
    /// A header announced a payload over 64 KiB; the connection must close.
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_failed = false;
};
