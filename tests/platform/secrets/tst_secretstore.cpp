// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/secretstore.h"

#include <QtTest>

// Runs under tests/support/run-secrets.sh: a private, unlocked gnome-keyring.
class tst_SecretStore : public QObject
{
    Q_OBJECT
private slots:
    void rememberedAcrossStores_data();
    void rememberedAcrossStores();
    void emptyTextRemovesTheEntry();
    void missingEntryReadsEmpty();
    void servicesAreSeparate();
    void waitForPendingLetsTheLastWriteLand();

private:
    static QString readBack(const QString &service, const QString &key);
    static bool writeAndWait(SecretStore &store, const QString &key, const QString &text);
};

QString tst_SecretStore::readBack(const QString &service, const QString &key)
{
    // A store of its own for each read, so the text does not come from anything the writing object
    // holds.
    SecretStore store(service);
    // Differs from an empty string, which is a valid answer for a missing entry.
    QString result = QStringLiteral("<no answer>");
    bool done = false;
    store.read(key, [&](const QString &text) {
        result = text;
        done = true;
    });
    // The extra two seconds let the store's own time limit run out first and report through the
    // callback.
    if (!QTest::qWaitFor([&] { return done; }, SecretStore::TimeoutMs + 2000))
        return QStringLiteral("<timeout>");
    return result;
}

bool tst_SecretStore::writeAndWait(SecretStore &store, const QString &key, const QString &text)
{
    bool ok = false;
    bool done = false;
    store.write(key, text, [&](bool result) {
        ok = result;
        done = true;
    });
    // True only if the callback came in time and reported success.
    return QTest::qWaitFor([&] { return done; }, SecretStore::TimeoutMs + 2000) && ok;
}

void tst_SecretStore::rememberedAcrossStores_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QStringLiteral("gehe im");
    QTest::newRow("umlauts and symbols") << QStringLiteral("Grüße|€ \"'\\");
    QTest::newRow("outside windows-1252") << QStringLiteral("пароль ☃");
}

void tst_SecretStore::rememberedAcrossStores()
{
    QFETCH(QString, password);
    SecretStore store(QStringLiteral("Zwatter"));
    QVERIFY(writeAndWait(store, QStringLiteral("Pass"), password));
    QCOMPARE(readBack(QStringLiteral("Zwatter"), QStringLiteral("Pass")), password);
}

void tst_SecretStore::emptyTextRemovesTheEntry()
{
    SecretStore store(QStringLiteral("Zwatter"));
    QVERIFY(writeAndWait(store, QStringLiteral("Pass"), QStringLiteral("alt")));
    QCOMPARE(readBack(QStringLiteral("Zwatter"), QStringLiteral("Pass")), QStringLiteral("alt"));
    // Writing an empty text is how an entry is removed.
    QVERIFY(writeAndWait(store, QStringLiteral("Pass"), QString()));
    QCOMPARE(readBack(QStringLiteral("Zwatter"), QStringLiteral("Pass")), QString());
    // Removing what is not there is no failure.
    QVERIFY(writeAndWait(store, QStringLiteral("Pass"), QString()));
}

void tst_SecretStore::missingEntryReadsEmpty()
{
    QCOMPARE(readBack(QStringLiteral("Zwatter"), QStringLiteral("NieGeschrieben")), QString());
}

void tst_SecretStore::servicesAreSeparate()
{
    SecretStore zwatter(QStringLiteral("Zwatter"));
    SecretStore other(QStringLiteral("ZwatterTestAnders"));
    // Both are written before either is read, so a shared entry would show "zwei" for both.
    QVERIFY(writeAndWait(zwatter, QStringLiteral("Pass"), QStringLiteral("eins")));
    QVERIFY(writeAndWait(other, QStringLiteral("Pass"), QStringLiteral("zwei")));
    QCOMPARE(readBack(QStringLiteral("Zwatter"), QStringLiteral("Pass")), QStringLiteral("eins"));
    QCOMPARE(readBack(QStringLiteral("ZwatterTestAnders"), QStringLiteral("Pass")), QStringLiteral("zwei"));
}

void tst_SecretStore::waitForPendingLetsTheLastWriteLand()
{
    {
        SecretStore store(QStringLiteral("Zwatter"));
        // No callback here: the pending count is the only sign that the write is under way.
        store.write(QStringLiteral("Pass"), QStringLiteral("zuletzt"));
        QCOMPARE(store.pendingCount(), 1);
        QVERIFY(store.waitForPending());
        QCOMPARE(store.pendingCount(), 0);
    }
    // The store is already destroyed at this point, so the text must have reached the keyring.
    QCOMPARE(readBack(QStringLiteral("Zwatter"), QStringLiteral("Pass")), QStringLiteral("zuletzt"));
}

// Needs an event loop for the callbacks but no display.
QTEST_GUILESS_MAIN(tst_SecretStore)
#include "tst_secretstore.moc"
