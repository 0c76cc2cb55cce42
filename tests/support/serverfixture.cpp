// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "server/passworddigest.h"
#include "server/userfile.h"
#include "shared/clscrc.h"
#include "shared/wire.h"

#include <QRegularExpression>
#include <QtTest>

// Runs a server core inside the test and moves it by hand: a sent message is handled when
// waitRouted() calls receiveTick(), and the handler set here counts it, records it and passes it
// to the router. deliver() and login() rest on that count, while sync() covers the way back to the
// clients. The user file is written before the core is built, and an empty user list writes none.
// The core is given the prompt and the recording voice host, which are declared before it and so
// outlive it; the tables go before the core.
ServerFixture::ServerFixture(const QList<TestUser> &users, bool legacyDigests, VoiceRoom voice)
{
    if (!users.isEmpty())
        writeUsers(m_folder.path(), users, legacyDigests);
    m_core = std::make_unique<ServerCore>(m_folder.path(), 0, m_prompt, voice == VoiceRoom::Real ? nullptr : &m_voice);
    m_tables = std::make_unique<ConsoleTables>(*m_core);
    m_core->setVoicePort(0);
    m_core->setTimerIntervals(0, 0, 0, 0);
    m_core->connections().setMessageHandler([this](SlotId slot, const QString &message) {
        ++m_routed;
        m_routedMessages << message;
        m_core->router().routeMessage(slot, message);
    });
}

ServerFixture::~ServerFixture() = default;

bool ServerFixture::writeUsers(const QString &folder, const QList<TestUser> &users, bool legacyDigests)
{
    QVector<UserFileEntry> entries;
    for (const TestUser &user : users) {
        QString digest;
        // The legacy digest depends on the name as well as the password, so such a line fits only
        // that user.
        if (legacyDigests)
            digest = QString::number(*clsCRC::passwordDigest(user.password, user.name));
        else
            digest = PasswordDigest::create(user.password).value_or(QString());
        entries.append({user.name, digest, user.admin ? QStringLiteral("true") : QStringLiteral("false")});
    }
    return UserFile::write(folder, entries);
}

bool ServerFixture::start()
{
    // The program's own start-up: it listens after one turn of the event loop.
    QSignalSpy started(m_core.get(), &ServerCore::startedUp);
    // Both spies exist before startUp(), so a signal sent during the call is not missed. An early
    // ended() stops the wait and gives false without using up the 5 seconds.
    QSignalSpy ended(m_core.get(), &ServerCore::ended);
    m_core->startUp();
    return QTest::qWaitFor([&] { return !started.isEmpty() || !ended.isEmpty(); }, 5000) && started.size() == 1;
}

std::unique_ptr<TestClient> ServerFixture::connectClient(const QHostAddress &from)
{
    auto client = std::make_unique<TestClient>();
    // Read before connecting: the system can complete a TCP connection before the server has taken
    // it, so only a grown slot count shows the acceptance.
    const qint32 before = m_core->connections().slotCount();
    if (!client->connectTo(port(), from))
        return nullptr;
    if (!QTest::qWaitFor([&] { return m_core->connections().slotCount() > before; }, 5000))
        return nullptr;
    return client;
}

bool ServerFixture::deliver(TestClient &client, const QString &message)
{
    // Read before sending. With 4 messages routed so far it waits for the fifth, whichever client
    // that one comes from.
    const int before = m_routed;
    client.send(message);
    return waitRouted(before + 1);
}

bool ServerFixture::waitRouted(int total, int timeoutMs)
{
    // Ticks the receive timer by hand until the server has routed that many
    // messages since start and no login is being checked, then lets the answers
    // leave.
    return QTest::qWaitFor(
        [&] {
            // A login counts as routed while its password check may still be running, hence the
            // second condition.
            m_core->receiveTick();
            return m_routed >= total && m_core->router().loginGate().pendingLogins() == 0;
        },
        timeoutMs);
}

std::unique_ptr<TestClient> ServerFixture::login(const QString &name, const QString &password)
{
    auto client = connectClient();
    if (!client)
        return nullptr;
    if (!deliver(*client, Wire::join({QStringLiteral("login"), name, password})))
        return nullptr;
    if (!client->waitForMessages(1) || client->messages().value(0) != QLatin1String("login|accept"))
        return nullptr;
    // The roster follows at once: one line per user online, the new one included.
    int online = 0;
    // A wscID of -1 marks a user who is offline. With three online, the new one included, the wait
    // is for 1 + 3 = 4 messages; take() then empties the list for the test.
    for (const UserRecord &record : m_core->users().users())
        online += record.wscID != -1 ? 1 : 0;
    client->waitForMessages(1 + online);
    client->take();
    return client;
}

bool ServerFixture::sync(const QList<TestClient *> &clients)
{
    // Shared by all fixtures of the process, so a marker left from an earlier call cannot satisfy
    // a later one.
    static int counter = 0;
    const QString marker = QStringLiteral("zwsync|") + QString::number(++counter);
    // Slot by slot: a broadcast would miss connections that have not logged in.
    ConnectionSlots &connections = m_core->connections();
    for (qint32 slot = 0; slot <= connections.slotCount(); ++slot)
        connections.sendToSlot(slot, marker);
    bool all = true;
    for (TestClient *client : clients) {
        // The wait stands left of && so that each client is still waited for after another has
        // failed.
        all = client->waitFor(marker) && all;
        client->discard(marker);
    }
    return all;
}

QStringList ServerFixture::newLogLines()
{
    const QStringList &lines = m_core->log().lines();
    QStringList fresh = lines.mid(m_logSeen);
    // With 5 lines seen and 8 present, the last 3 are returned and the next call starts at 8.
    m_logSeen = int(lines.size());
    for (QString &line : fresh)
        line = strip(line);
    return fresh;
}

QString ServerFixture::strip(const QString &line)
{
    // Keeps the first word in the brackets: "[Server 12:30:05] Anna" becomes "[Server] Anna". A
    // line without such a head stays as it is.
    static const QRegularExpression head(QStringLiteral("^\\[(\\w+) [^\\]]*\\] "));
    QString stripped = line;
    return stripped.replace(head, QStringLiteral("[\\1] "));
}
