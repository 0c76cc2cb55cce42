// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opus decoder for one remote player: normal frames, a lost frame rebuilt from the
// next packet's in-band FEC, or concealed when there is none.
#include <QByteArray>
#include <QtGlobal>
#include <memory>

struct OpusDecoder;

class OpusVoiceDecoder
{
public:
    OpusVoiceDecoder();
    ~OpusVoiceDecoder();

    bool isValid() const { return m_decoder != nullptr; }
    /// Each call writes one 20 ms frame (960 samples) and returns false on a decoder
    /// error, in which case the frame is silence.
    bool decode(const QByteArray &payload, qint16 *frame);
    /// Rebuilds the frame before `next` from the FEC data `next` carries.
    bool decodeFec(const QByteArray &next, qint16 *frame);
    /// Concealment of a frame nothing is known about.
    bool conceal(qint16 *frame);
    void reset();

private:
    bool run(const QByteArray *payload, bool fec, qint16 *frame);

    struct Deleter
    {
        void operator()(OpusDecoder *d) const;
    };
    std::unique_ptr<OpusDecoder, Deleter> m_decoder;
};
