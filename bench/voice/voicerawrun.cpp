// SPDX-License-Identifier: GPL-3.0-or-later
// A raw run against the real ZWT9Server: two users log in on the chat port, ask for
// voice, join the voice room with the grant token, say hello and talk (50 voice
// datagrams/s of 80 bytes each). After `leaveAfter` seconds Bernd leaves the room;
// after `seconds` the tool ends. Prints what it sees; for looking at the server window.
//
//   bench_voicerawrun users <folder>                      writes user.txt (Anna a1, Bernd b2)
//   bench_voicerawrun run <chat port> <voice port> <seconds> <leaveAfter>
#include "platform/voice/net/voicepeer.h"
#include "server/passworddigest.h"
#include "server/userfile.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Drives one scripted user entirely from signals, with no waiting calls, so two of them can share
// one event loop. Each answer triggers the next step: the chat connection sends the login, its
// acceptance asks for voice, the granted token opens the voice connection, and a message from
// there starts the timer that sends frames. Counters for frames sent and heard are kept for the
// closing summary. The handlers are connected in the constructor before the chat connection is
// begun, and main must run the event loop for anything to happen.
class RawUser : public QObject
{
public:
    RawUser(const QString &name, const QString &password, quint16 chatPort, quint16 voicePort)
        : m_name(name), m_voicePort(voicePort)
    {
        connect(&m_chat, &QTcpSocket::connected, this,
                [this, password] { send(QStringLiteral("login|") + m_name + u'|' + password); });
        connect(&m_chat, &QTcpSocket::readyRead, this, [this] { onChat(); });
        connect(&m_peer, &VoicePeer::connectFinished, this, [this](bool ok, const QString &why) {
            std::printf("%s: voice join %s %s (player %u, admitted %d)\n", qPrintable(m_name), ok ? "ok" : "failed",
                        qPrintable(why), m_peer.ownId(), int(m_peer.isAdmitted()));
            if (ok)
                m_peer.sendAppMessage(0, 1); // VoiceHello
        });
        connect(&m_peer, &VoicePeer::messageReceived, this, [this](quint32 from, qint32 message) {
            std::printf("%s: message %d from %u\n", qPrintable(m_name), message, from);
            if (message == 2) // VoiceGranted
                m_talk.start(20);
        });
        connect(&m_peer, &VoicePeer::voiceReceived, this, [this] { ++m_heard; });
        // The sequence number is raised before use, so the first frame is number 1 and m_sequence
        // also equals the number of frames sent.
        connect(&m_talk, &QTimer::timeout, this,
                [this] { m_peer.sendVoice(++m_sequence, false, QByteArray(80, 'v')); });
        m_chat.connectToHost(QHostAddress::LocalHost, chatPort);
    }

    // Ends only the voice side. The chat connection stays open, and the counters are kept, so
    // summary() still works afterwards.
    void leaveVoice()
    {
        m_talk.stop();
        m_peer.disconnectFromHost();
        std::printf("%s: left the voice room after %u frames sent, %lld heard\n", qPrintable(m_name), m_sequence,
                    m_heard);
    }
    QString summary() const
    {
        return QStringLiteral("%1: %2 frames sent, %3 heard, UDP %4")
            .arg(m_name)
            .arg(m_sequence)
            .arg(m_heard)
            .arg(m_peer.usesUdp());
    }

private:
    void send(const QString &message) { m_chat.write(message.toLatin1() + "|||"); }
    void onChat()
    {
        m_buffer += m_chat.readAll();
        // TCP may deliver half a message or several at once. From "login|accept|||askv" the first
        // message is handled, and "askv" stays in the buffer until the rest arrives.
        for (qsizetype end; (end = m_buffer.indexOf("|||")) >= 0;) {
            const QString message = QString::fromLatin1(m_buffer.left(end));
            m_buffer.remove(0, end + 3);
            std::printf("%s <- %s\n", qPrintable(m_name), qPrintable(message));
            if (message == QLatin1String("login|accept"))
                send(QStringLiteral("askvoice"));
            else if (message.startsWith(QLatin1String("askvoice|true|")))
                m_peer.connectToHost(QHostAddress::LocalHost, m_voicePort, m_name, message.mid(14));
        }
        // Keeps the output current when it goes to a pipe or a file, where it would otherwise be
        // held back in blocks.
        std::fflush(stdout);
    }

    QString m_name;
    quint16 m_voicePort;
    QTcpSocket m_chat;
    QByteArray m_buffer;
    VoicePeer m_peer;
    QTimer m_talk;
    quint32 m_sequence = 0;
    qint64 m_heard = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("users")) {
        QVector<UserFileEntry> entries;
        entries.append({QStringLiteral("Anna"), PasswordDigest::create(QStringLiteral("a1")).value_or(QString()),
                        QStringLiteral("true")});
        entries.append({QStringLiteral("Bernd"), PasswordDigest::create(QStringLiteral("b2")).value_or(QString()),
                        QStringLiteral("false")});
        return UserFile::write(args.at(2), entries) ? 0 : 1;
    }
    if (args.size() != 6 || args.at(1) != QLatin1String("run")) {
        std::fprintf(stderr,
                     "usage: bench_voicerawrun users <folder> | run <chat port> <voice port> <seconds> <leaveAfter>\n");
        return 2;
    }
    const quint16 chatPort = quint16(args.at(2).toUInt());
    const quint16 voicePort = quint16(args.at(3).toUInt());
    // Both users live on main's stack until exec returns, so the timers below can refer to them.
    RawUser anna(QStringLiteral("Anna"), QStringLiteral("a1"), chatPort, voicePort);
    RawUser bernd(QStringLiteral("Bernd"), QStringLiteral("b2"), chatPort, voicePort);
    // Argument 5 is the time at which Bernd leaves and argument 4 the total, both in seconds and
    // both counted from here, not from the logins.
    QTimer::singleShot(args.at(5).toInt() * 1000, &app, [&] { bernd.leaveVoice(); });
    QTimer::singleShot(args.at(4).toInt() * 1000, &app, [&] {
        std::printf("%s\n%s\n", qPrintable(anna.summary()), qPrintable(bernd.summary()));
        app.quit();
    });
    return app.exec();
}
