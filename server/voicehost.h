#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

/// The voice session the server hosts, as the rest of the server sees it.
class VoiceHost
{
public:
    struct PlayerTraffic
    {
        qint64 bytesSent = 0;
        qint64 bytesReceived = 0;
    };

    virtual ~VoiceHost() = default;

    virtual void startVoiceHost(const QString &playerName) = 0;
    virtual void stopVoiceHost() = 0;
    /// Removes the player from the session; failures are ignored.
    virtual void dropVoiceClient(qint32 playerId) = 0;
    /// Traffic with a connected player so far, or nullopt when the host cannot say.
    virtual std::optional<PlayerTraffic> playerTraffic(qint32 playerId) const = 0;
};

/// A host without a session: the server runs and logs as usual, nobody can join.
class NullVoiceHost : public VoiceHost
{
public:
    void startVoiceHost(const QString &) override {}
    void stopVoiceHost() override {}
    void dropVoiceClient(qint32) override {}
    std::optional<PlayerTraffic> playerTraffic(qint32) const override { return std::nullopt; }
};
