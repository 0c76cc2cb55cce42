// SPDX-License-Identifier: GPL-3.0-or-later
// Which folder the server works in when --folder names none.
#include "server/serverfolder.h"

#include <QtTest>

// Runs ServerFolder::choose once per data row, each row pairing an explicit folder and three facts
// about the process with the path expected back. The per-user folder comes from a callback that
// only records its call and returns a fixed path, so the test sees both the choice and whether the
// callback ran.
class tst_ServerFolder : public QObject
{
    Q_OBJECT
private slots:
    void choose_data();
    void choose();
};

void tst_ServerFolder::choose_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("portable");
    QTest::addColumn<bool>("rootOrServiceUser");
    QTest::addColumn<bool>("serviceInstalled");
    QTest::addColumn<QString>("folder");

    const QString own = QStringLiteral("/home/anna/.local/share/ZWT9Server");
    QTest::newRow("--folder wins over everything") << "/srv/chat" << true << true << true << "/srv/chat";
    // Differs from the next row only in portable, so this pair shows that flag outranking the
    // service folder.
    QTest::newRow("build tree, even for root") << QString() << true << true << true << "/opt/zw/bin";
    QTest::newRow("root with the service") << QString() << false << true << true << "/var/lib/zwt9server";
    // Root alone is not enough, and the next row shows the same for the installed service alone:
    // /var/lib/zwt9server needs both.
    QTest::newRow("root without the service") << QString() << false << true << false << own;
    QTest::newRow("ordinary user beside the service") << QString() << false << false << true << own;
    QTest::newRow("ordinary user, installed copy") << QString() << false << false << false << own;
}

void tst_ServerFolder::choose()
{
    QFETCH(QString, given);
    QFETCH(bool, portable);
    QFETCH(bool, rootOrServiceUser);
    QFETCH(bool, serviceInstalled);
    QFETCH(QString, folder);
    ServerFolder::Situation situation;
    situation.portable = portable;
    situation.rootOrServiceUser = rootOrServiceUser;
    situation.serviceInstalled = serviceInstalled;
    bool ownMade = false;
    // These paths must match the literals in choose_data(); the service row also pins the value of
    // ServiceFolder.
    const QString chosen = ServerFolder::choose(given, situation, QStringLiteral("/opt/zw/bin"),
                                                QLatin1String(ServerFolder::ServiceFolder), [&] {
                                                    ownMade = true;
                                                    return QStringLiteral("/home/anna/.local/share/ZWT9Server");
                                                });
    QCOMPARE(chosen, folder);
    // The own folder is made only when it is the one chosen.
    QCOMPARE(ownMade, folder.startsWith(QLatin1String("/home/")));
}

QTEST_GUILESS_MAIN(tst_ServerFolder)
#include "tst_serverfolder.moc"
