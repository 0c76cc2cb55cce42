// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/server/fuzz/protocolharness.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Replays the protocol fuzzer's seeds and findings through the same harness; a
// broken rule aborts the test, a sanitizer build reports memory errors.
class tst_ProtocolCorpus : public QObject
{
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void tst_ProtocolCorpus::replay_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(ZW_SOURCE_DIR "/tests/server/fuzz/corpus"));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << corpus.filePath(file);
}

void tst_ProtocolCorpus::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    runProtocolInput(file.readAll());
}

QTEST_GUILESS_MAIN(tst_ProtocolCorpus)
#include "tst_protocolcorpus.moc"
