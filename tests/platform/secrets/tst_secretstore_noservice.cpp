// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/secretstore.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

// No secret service at all: the bus address leads nowhere. The password is then
// not remembered, and no copy of it lands in any file.
class tst_SecretStoreNoService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void writeKeepsNothingAnywhere();

private:
    QTemporaryDir m_home;
};

void tst_SecretStoreNoService::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Before the first bus connection is made, so every backend finds no service.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + m_home.filePath("no-bus").toLocal8Bit());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toLocal8Bit());
    qunsetenv("DISPLAY"); // no bus may be started for an X session either
}

void tst_SecretStoreNoService::writeKeepsNothingAnywhere()
{
    const QString secret = QStringLiteral("nirgendwo-gespeichert-4711");
    SecretStore store(QStringLiteral("Zwatter"));
    bool writeDone = false;
    bool writeOk = true;
    store.write(QStringLiteral("Pass"), secret, [&](bool ok) {
        writeOk = ok;
        writeDone = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(writeDone, SecretStore::TimeoutMs + 2000);
    QVERIFY(!writeOk);

    QString read = QStringLiteral("<no answer>");
    store.read(QStringLiteral("Pass"), [&](const QString &text) { read = text; });
    QTRY_VERIFY_WITH_TIMEOUT(read != QStringLiteral("<no answer>"), SecretStore::TimeoutMs + 2000);
    QCOMPARE(read, QString());

    QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
    }
}

QTEST_GUILESS_MAIN(tst_SecretStoreNoService)
#include "tst_secretstore_noservice.moc"
