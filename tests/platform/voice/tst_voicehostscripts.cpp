// SPDX-License-Identifier: GPL-3.0-or-later
// Replays the host fuzzer's seeds and findings (corpus-host/) against a real VoiceHost.
#include "tests/platform/voice/fuzz/voicehostscript.h"

#include <QDir>
#include <QTest>

// Feeds each corpus file to a freshly started VoiceHost and fails when play() hands back a message
// instead of null. replay_data() lists the corpus directory and makes one row per file, named
// after it, so a new file there becomes a case without a code change.
class tst_VoiceHostScripts : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void tst_VoiceHostScripts::replay_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(ZW_SOURCE_DIR "/tests/platform/voice/corpus-host"));
    for (const QString &name : corpus.entryList(QDir::Files))
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void tst_VoiceHostScripts::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    VoiceHost host;
    // Set before start(), so the check is in place before a client can connect.
    host.setAdmissionCheck(VoiceHostScript::admit);
    QVERIFY(host.start(QHostAddress::LocalHost, 0, QStringLiteral("Zwatter_VoiceServer")));
    const QByteArray script = file.readAll();
    const char *failure = VoiceHostScript::play(host, script);
    QVERIFY2(!failure, failure);
}

QTEST_GUILESS_MAIN(tst_VoiceHostScripts)
#include "tst_voicehostscripts.moc"
