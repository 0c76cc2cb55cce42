// SPDX-License-Identifier: GPL-3.0-or-later
// The Opus wrappers: bit rate across the quality range, a lost frame rebuilt from the
// next packet's FEC (better than concealment), and frames of a foreign length refused.
#include "platform/voice/audio/opusdecoder.h"
#include "platform/voice/audio/opusencoder.h"
#include "platform/voice/audio/voicepacket.h"
#include "tests/support/tonesignal.h"

#include <QtTest>
#include <vector>

namespace {
constexpr int N = VoiceAudioFormat::FrameSamples;
} // namespace

class tst_OpusCodec : public QObject
{
    Q_OBJECT
private slots:
    void bitrateAcrossQuality_data();
    void bitrateAcrossQuality();
    void roundTripKeepsTheTone();
    void fecRecoversOneLostFrame();
    void expectedLossHeldInRange();
    void foreignFrameLengthIsSilence();
};

void tst_OpusCodec::bitrateAcrossQuality_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("bitrate");
    QTest::newRow("1") << 1 << 16000;
    QTest::newRow("40") << 40 << 19949;
    QTest::newRow("80 (default)") << 80 << 24000;
    QTest::newRow("90") << 90 << 28000;
    QTest::newRow("100") << 100 << 32000;
}

void tst_OpusCodec::bitrateAcrossQuality()
{
    QFETCH(int, quality);
    QFETCH(int, bitrate);
    QCOMPARE(OpusVoiceEncoder::bitrateForQuality(quality), bitrate);

    // What comes out stays near the target (VBR may exceed it a little).
    OpusVoiceEncoder encoder(quality);
    QVERIFY(encoder.isValid());
    qint64 bytes = 0;
    const int frames = 100;
    for (int f = 0; f < frames; ++f) {
        const auto in = ToneSignal::sine(440, 0.3, long(f) * N, N);
        const QByteArray packet = encoder.encode(in.data());
        QVERIFY(!packet.isEmpty());
        QVERIFY(packet.size() <= OpusVoiceEncoder::MaxPayloadBytes);
        bytes += packet.size();
    }
    const double bitsPerSecond = bytes * 8.0 / (frames * 0.02);
    QVERIFY2(bitsPerSecond < bitrate * 1.15, qPrintable(QString::number(bitsPerSecond)));
    QVERIFY2(bitsPerSecond > bitrate * 0.3, qPrintable(QString::number(bitsPerSecond)));
}

void tst_OpusCodec::roundTripKeepsTheTone()
{
    OpusVoiceEncoder encoder;
    OpusVoiceDecoder decoder;
    std::vector<qint16> out(N);
    for (int f = 0; f < 20; ++f) {
        const auto in = ToneSignal::sine(1000, 0.25, long(f) * N, N);
        QVERIFY(decoder.decode(encoder.encode(in.data()), out.data()));
    }
    QCOMPARE(ToneSignal::dominantHz(out.data(), N, 200, 4000), 1000.0);
    const double level = ToneSignal::rmsDbfs(out.data(), N);
    const double expected = 20 * std::log10(0.25 / std::sqrt(2.0));
    QVERIFY2(std::abs(level - expected) < 1.0, qPrintable(QString::number(level)));
}

void tst_OpusCodec::fecRecoversOneLostFrame()
{
    // A quiet 300 Hz hum, then a loud 1 kHz tone starting just before frame `lost`
    // (allowing for the codec delay): concealment can only continue the hum, the
    // FEC in the next packet knows the tone.
    const int frames = 30;
    const int lost = 20;
    const long change = long(lost) * N - 400;
    std::vector<QByteArray> packets;
    OpusVoiceEncoder encoder;
    encoder.setExpectedLoss(10);
    for (int f = 0; f < frames; ++f) {
        std::vector<qint16> in(N);
        for (int i = 0; i < N; ++i) {
            const long t = long(f) * N + i;
            const auto s = t < change ? ToneSignal::sine(300, 0.01, t, 1) : ToneSignal::sine(1000, 0.3, t, 1);
            in[i] = s[0];
        }
        packets.push_back(encoder.encode(in.data()));
    }

    auto decodeWith = [&](int mode) { // 0 lossless, 1 FEC, 2 concealment
        OpusVoiceDecoder decoder;
        std::vector<qint16> frame(N);
        std::vector<qint16> atLost;
        for (int f = 0; f < frames; ++f) {
            if (f == lost && mode == 1)
                decoder.decodeFec(packets[f + 1], frame.data());
            else if (f == lost && mode == 2)
                decoder.conceal(frame.data());
            else
                decoder.decode(packets[f], frame.data());
            if (f == lost)
                atLost = frame;
        }
        return atLost;
    };
    const auto reference = decodeWith(0);
    const auto fec = decodeWith(1);
    const auto concealed = decodeWith(2);
    // The last 800 samples of the lost frame lie wholly in the tone.
    auto toneOf = [](const std::vector<qint16> &f) { return ToneSignal::toneAmplitude(f.data() + N - 800, 800, 1000); };
    auto errorTo = [&](const std::vector<qint16> &f) {
        double e = 0;
        for (int i = N - 800; i < N; ++i)
            e += double(f[i] - reference[i]) * (f[i] - reference[i]);
        return e;
    };
    const QByteArray why = QByteArray("tone: reference ") + QByteArray::number(toneOf(reference)) + " fec "
                           + QByteArray::number(toneOf(fec)) + " concealed " + QByteArray::number(toneOf(concealed))
                           + "; error: fec " + QByteArray::number(errorTo(fec)) + " concealed "
                           + QByteArray::number(errorTo(concealed));
    QVERIFY2(toneOf(reference) > 0.15, why);
    QVERIFY2(toneOf(fec) > 0.8 * toneOf(reference), why);
    // Rebuilt, not guessed: far closer to the frame that was lost than concealment.
    QVERIFY2(errorTo(fec) < 0.5 * errorTo(concealed), why);
}

void tst_OpusCodec::expectedLossHeldInRange()
{
    OpusVoiceEncoder encoder;
    QCOMPARE(encoder.expectedLoss(), 5);
    encoder.setExpectedLoss(0);
    QCOMPARE(encoder.expectedLoss(), 5);
    encoder.setExpectedLoss(12);
    QCOMPARE(encoder.expectedLoss(), 12);
    encoder.setExpectedLoss(60);
    QCOMPARE(encoder.expectedLoss(), 25);
}

void tst_OpusCodec::foreignFrameLengthIsSilence()
{
    OpusVoiceDecoder decoder;
    std::vector<qint16> frame(N, 1234);
    // TOC 0x18: one 60 ms SILK frame, longer than our 20 ms.
    QVERIFY(!decoder.decode(QByteArray("\x18\x00\x00", 3), frame.data()));
    QCOMPARE(*std::max_element(frame.begin(), frame.end()), qint16(0));
    QCOMPARE(*std::min_element(frame.begin(), frame.end()), qint16(0));
    // The decoder goes on with a proper frame afterwards.
    OpusVoiceEncoder encoder;
    const auto in = ToneSignal::sine(1000, 0.25, 0, N);
    QVERIFY(decoder.decode(encoder.encode(in.data()), frame.data()));
}

QTEST_GUILESS_MAIN(tst_OpusCodec)
#include "tst_opuscodec.moc"
