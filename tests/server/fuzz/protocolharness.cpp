// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/server/fuzz/protocolharness.h"

#include "server/connectionslots.h"
#include "server/eventlog.h"
#include "server/router.h"
#include "server/servercore.h"
#include "server/userfile.h"
#include "server/userregistry.h"
#include "server/voicechat.h"
#include "shared/clscrc.h"
#include "shared/receivebuffer.h"
#include "shared/wire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int SlotCount = 4;

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "protocol fuzz: %s %s\n", what, qPrintable(detail.left(300)));
    std::abort();
}

// The folder with user.txt, made once per process. Legacy entries keep the
// checks cheap; the passwords are long enough that the fuzzer never guesses one,
// so no input pays for an Argon2id digest.
const QString &userFolder()
{
    static QTemporaryDir folder;
    static const bool written = [] {
        QVector<UserFileEntry> entries;
        const char *names[] = {"Anna", "Bernd", "Carla", "Dora"};
        for (int i = 0; i < 4; ++i) {
            const QString name = QString::fromLatin1(names[i]);
            const QString password = QStringLiteral("nie-zu-raten-%1-7f3a9c").arg(i);
            entries.append({name, QString::number(*clsCRC::passwordDigest(password, name)),
                            i == 0 ? QStringLiteral("true") : QStringLiteral("false")});
        }
        return folder.isValid() && UserFile::write(folder.path(), entries);
    }();
    if (!written)
        fail("cannot write user.txt");
    static const QString path = folder.path();
    return path;
}

// A voice host that runs and grants, so "askvoice" and "kickvoice" take their
// full paths.
class FakeVoice : public VoiceChat
{
public:
    bool startVoiceHost(const QString &) override { return true; }
    void stopVoiceHost() override {}
    bool isRunning() const override { return true; }
    void dropVoiceClient(qint32) override {}
    std::optional<PlayerTraffic> playerTraffic(qint32) const override { return std::nullopt; }
    bool hasPlayer(const QString &) const override { return false; }
};

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_protocol";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

void checkState(const UserRegistry &users, const EventLog &log)
{
    QSet<qint32> taken;
    for (const UserRecord &record : users.users()) {
        if (record.wscID == -1)
            continue;
        if (record.wscID < 0 || record.wscID >= SlotCount)
            fail("user on a slot that never existed:", record.name);
        if (taken.contains(record.wscID))
            fail("two users on one slot:", record.name);
        taken.insert(record.wscID);
    }
    // Client text is cut to 200 characters, each shown as at most four.
    for (const QString &line : log.lines()) {
        if (line.contains(u'\n') || line.contains(u'\r'))
            fail("log line with a line break:", line);
        if (line.size() > 1200)
            fail("log line too long:", line);
    }
}

} // namespace

void runProtocolInput(QByteArrayView data)
{
    ensureApplication();
    UserRegistry users(userFolder());
    if (!users.loadUsers())
        fail("cannot read user.txt");
    users.user(0).wscID = 1;
    users.user(1).wscID = 2;
    EventLog log;
    ConnectionSlots connections(log);
    connections.setUserLink(ServerCore::userLinkOf(users));
    FakeVoice voice;
    BanList bans(users, log, userFolder());
    Router router(users, connections, log, voice, bans);
    std::array<ReceiveBuffer, SlotCount> buffers;

    const auto waitForLogins = [&] {
        const QDeadlineTimer deadline(10000);
        while (router.loginGate().pendingLogins() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (router.loginGate().pendingLogins() > 0)
            fail("a login check was never answered");
    };

    qsizetype at = 0;
    while (at + 2 <= data.size()) {
        const uchar head = uchar(data[at]);
        const int slot = head % SlotCount;
        const qsizetype length = std::min<qsizetype>(uchar(data[at + 1]), data.size() - at - 2);
        buffers[size_t(slot)].append(data.sliced(at + 2, length));
        at += 2 + length;
        while (const auto message = buffers[size_t(slot)].takeMessage())
            router.routeMessage(SlotId{slot}, Wire::decode(*message));
        // The high bit lets the answers arrive before the next read, as they
        // often do on a real server; otherwise the messages keep piling up.
        if (head & 0x80)
            waitForLogins();
        checkState(users, log);
    }
    waitForLogins();
    checkState(users, log);
    router.checkConnections(); // no slot has a socket: everybody goes offline
    for (const UserRecord &record : users.users()) {
        if (record.wscID != -1)
            fail("still online after the check:", record.name);
    }
}
