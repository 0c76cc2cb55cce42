// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime files in data/ as they ship: sounds a player takes and that do not
// click or clip, credits that name this version, a guide that lists every code.
#include "client/smilies/smilietable.h"
#include "platform/richtext/rtfreader.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QtEndian>
#include <QtTest>

namespace {

// Checks the shipped data files by content: the WAV headers and samples at fixed offsets, the
// credits after a pass through the RTF reader, and the help text after UTF-8 decoding. The files
// come from the source tree, and one that cannot be opened reads as an empty array, so it surfaces
// as a failed check in the test that asked for it. The little-endian helpers do no bounds check,
// so a caller has to compare the size first, as sounds() does.
QByteArray readData(const QString &name)
{
    QFile file(QStringLiteral(ZW_SOURCE_DIR "/data/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

class tst_RuntimeData : public QObject
{
    Q_OBJECT
private slots:
    void sounds_data();
    void sounds();
    void creditsNameProgramVersionTeamAndLibraries();
    void helpIsGermanUtf8WithEveryCode();
};

void tst_RuntimeData::sounds_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"file_voice.wav", "nudge.wav", "online.wav", "send.wav"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_RuntimeData::sounds()
{
    QFETCH(QString, name);
    const QByteArray wav = readData(QStringLiteral("Sounds/") + name);
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // RIFF counts what follows its first 8 bytes: a file of 1044 bytes holds 1036 here and 1000 as
    // the data size at offset 40.
    QCOMPARE(le32(wav, 4), quint32(wav.size() - 8));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(le16(wav, 20), quint16(1)); // PCM
    QCOMPARE(le16(wav, 22), quint16(1)); // mono
    const quint32 rate = le32(wav, 24);
    QCOMPARE(le16(wav, 34), quint16(16));
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    const quint32 bytes = le32(wav, 40);
    QCOMPARE(bytes, quint32(wav.size() - 44));

    // Two bytes make one mono sample: 22050 data bytes at 22050 Hz are 11025 samples, or 500 ms.
    const int count = int(bytes / 2);
    const double ms = 1000.0 * count / rate;
    QVERIFY2(ms >= 150 && ms <= 800, qPrintable(QString::number(ms)));
    // The cast to qint16 restores the sign, and widening to int lets -32768 become 32768. The
    // integer limits accept peaks from 4096 to 22935.
    int peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(qint16(le16(wav, 44 + 2 * i)))));
    // Loud enough to hear, far from clipping.
    QVERIFY2(peak > 32767 / 8 && peak < 32767 * 7 / 10, qPrintable(QString::number(peak)));
    // It starts and ends near silence, so it never clicks.
    QVERIFY(std::abs(qint16(le16(wav, 44))) < 200);
    QVERIFY(std::abs(qint16(le16(wav, 44 + 2 * (count - 1)))) < 200);
}

void tst_RuntimeData::creditsNameProgramVersionTeamAndLibraries()
{
    const QByteArray rtf = readData(QStringLiteral("Credits.rtf"));
    QVERIFY(RtfReader::isRtf(rtf));
    QTextDocument doc;
    QTextCursor cursor(&doc);
    RtfReader::insert(cursor, QByteArrayView(rtf));
    const QString text = doc.toPlainText();
    for (const QString &expected :
         {QStringLiteral("Zwatter"), QStringLiteral("Version " ZW_VERSION), QStringLiteral("das Zwatter-Team"),
          QStringLiteral("Qt 6"), QStringLiteral("GNU Lesser General Public License"), QStringLiteral("QtKeychain"),
          QStringLiteral("libsodium"), QStringLiteral("ISC-Lizenz"), QStringLiteral("Opus"), QStringLiteral("speexdsp"),
          QStringLiteral("BSD-Lizenz (3 Klauseln)"), QStringLiteral("BSD-Lizenz (2 Klauseln)")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
}

void tst_RuntimeData::helpIsGermanUtf8WithEveryCode()
{
    const QByteArray bytes = readData(QStringLiteral("help.txt"));
    // The decoding happens on conversion to QString, so hasError() has an answer only after that.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString help = utf8(bytes);
    QVERIFY(!utf8.hasError());
    QVERIFY(help.contains(QStringLiteral(u"Schriftart ändern")));
    // The spaces around the code keep a longer code that contains it from passing for it.
    for (const QStringView code : SmilieTable::codes())
        QVERIFY2(help.contains(QStringLiteral("  ") + code.toString() + u' '), qPrintable(code.toString()));
    for (const char *command :
         {"\\\\kick", "\\\\ban", "\\\\makeadmin", "\\\\giveupadmin", "\\\\loginadmin", "\\\\kickvoice"})
        QVERIFY2(help.contains(QString::fromLatin1(command)), command);
}

QTEST_MAIN(tst_RuntimeData)
#include "tst_runtimedata.moc"
