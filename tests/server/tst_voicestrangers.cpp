// SPDX-License-Identifier: GPL-3.0-or-later
// Strangers on the voice port of the built ZWT9Server, where the flood was found:
// JOINs under a user's name without that user's grant bring the chat clients no
// notice and the log one line per source address and minute.
#include "shared/wire.h"
#include "tests/support/programfolder.h"
#include "tests/support/rawvoiceclient.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// A logged-in chat connection that collects everything the server sends it.
class ChatClient
{
public:
    bool login(quint16 port, const QString &name, const QString &password)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(5000))
            return false;
        m_socket.write(Wire::frame(QStringLiteral("login|") + name + u'|' + password));
        return waitFor("login|accept|||");
    }
    bool waitFor(const QByteArray &text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return (m_received += m_socket.readAll()).contains(text); }, timeoutMs);
    }
    const QByteArray &received() const { return m_received; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

} // namespace

class tst_VoiceStrangers : public QObject
{
    Q_OBJECT
private slots:
    void strangerJoinsUnderAUsersName();
};

void tst_VoiceStrangers::strangerJoinsUnderAUsersName()
{
    QVERIFY2(QFile::exists(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server")), "ZWT9Server is not built");
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QVERIFY(ServerFixture::writeUsers(
        folder.path(),
        {{QStringLiteral("Anna"), QStringLiteral("a1"), false}, {QStringLiteral("Bernd"), QStringLiteral("b2"), false}},
        true));
    const quint16 port = freePort();
    const quint16 voicePort = freePort();
    ServerProcess server(folder.path(), runtime.path());
    server.setVoicePort(voicePort);
    server.start(port);
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    ChatClient anna;
    QVERIFY(anna.login(port, QStringLiteral("Anna"), QStringLiteral("a1")));

    // Each stranger joins as Bernd with a guessed token and goes again, one after the
    // other (so the bound on waiting connections per address never applies).
    QElapsedTimer clock;
    clock.start();
    constexpr int Strangers = 1000;
    for (int i = 0; i < Strangers; ++i) {
        RawVoiceClient stranger(voicePort);
        QVERIFY(stranger.connected);
        stranger.join(QStringLiteral("Bernd"), QString::number(QRandomGenerator::global()->generate64(), 16));
        // Refused and closed; a host that kept it as a player would send WELCOME instead.
        QVERIFY(QTest::qWaitFor([&] { return !stranger.frames.empty(); }, 5000));
        QCOMPARE(VoiceFrameType(stranger.frames.front().type), VoiceFrameType::Refused);
        QCOMPARE(VoiceFrames::parseRefused(stranger.frames.front().payload),
                 QStringLiteral("Kein Zugang zum VoiceChat."));
        QVERIFY(stranger.closedByHost());
    }
    const qint64 floodMs = clock.elapsed();

    // Bernd's own login comes after them all on Anna's connection.
    ChatClient bernd;
    QVERIFY(bernd.login(port, QStringLiteral("Bernd"), QStringLiteral("b2")));
    QVERIFY(anna.waitFor("userlst|Bernd|"));
    QVERIFY(server.waitForOutput(QStringLiteral("Bernd hat sich erfolgreich angemeldet")));
    QCOMPARE(anna.received().count("voice|Bernd|disabled"), 0);
    QCOMPARE(anna.received().count("voice|"), 0);

    const QString output = server.output();
    QCOMPARE(output.count(QStringLiteral("hat den VoiceChat verlassen")), 0);
    const int refusals =
        output.count(QStringLiteral("VoiceChat: Anmeldung ohne gültigen Zugang von 127.0.0.1 abgelehnt"));
    QVERIFY(refusals >= 1);
    QVERIFY2(refusals <= 1 + floodMs / 60000,
             qPrintable(QStringLiteral("%1 lines in %2 ms").arg(refusals).arg(floodMs)));
    server.signal(SIGTERM);
    QVERIFY(server.waitForFinished());
}

QTEST_GUILESS_MAIN(tst_VoiceStrangers)
#include "tst_voicestrangers.moc"
