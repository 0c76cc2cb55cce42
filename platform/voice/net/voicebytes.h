// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <optional>

/// Big-endian reading and writing for the voice wire formats. The reader never reads
/// past its end: a short read marks it failed and every later read gives 0.
class VoiceByteReader
{
public:
    explicit VoiceByteReader(QByteArrayView data) : m_data(data) {}

    quint8 u8() { return take(1) ? quint8(m_data[m_pos - 1]) : 0; }
    quint16 u16() { return take(2) ? qFromBigEndian<quint16>(m_data.data() + m_pos - 2) : 0; }
    quint32 u32() { return take(4) ? qFromBigEndian<quint32>(m_data.data() + m_pos - 4) : 0; }
    quint64 u64() { return take(8) ? qFromBigEndian<quint64>(m_data.data() + m_pos - 8) : 0; }
    qint32 i32le() { return take(4) ? qFromLittleEndian<qint32>(m_data.data() + m_pos - 4) : 0; }
    /// u16 length, then that many bytes of UTF-8.
    QString string()
    {
        const quint16 length = u16();
        return take(length) ? QString::fromUtf8(m_data.sliced(m_pos - length, length)) : QString();
    }
    QByteArrayView rest()
    {
        const QByteArrayView r = m_ok ? m_data.sliced(m_pos) : QByteArrayView();
        m_pos = m_data.size();
        return r;
    }

    bool ok() const { return m_ok; }
    /// Every byte read and nothing left over.
    bool done() const { return m_ok && m_pos == m_data.size(); }

private:
    bool take(qsizetype n)
    {
        if (!m_ok || m_data.size() - m_pos < n) {
            m_ok = false;
            return false;
        }
        m_pos += n;
        return true;
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

class VoiceByteWriter
{
public:
    VoiceByteWriter &u8(quint8 v)
    {
        m_data.append(char(v));
        return *this;
    }
    VoiceByteWriter &u16(quint16 v) { return put(qToBigEndian(v)); }
    VoiceByteWriter &u32(quint32 v) { return put(qToBigEndian(v)); }
    VoiceByteWriter &u64(quint64 v) { return put(qToBigEndian(v)); }
    VoiceByteWriter &i32le(qint32 v) { return put(qToLittleEndian(v)); }
    /// Longer strings are cut at 65535 bytes (never inside a character).
    VoiceByteWriter &string(const QString &s)
    {
        QByteArray utf8 = s.toUtf8();
        if (utf8.size() > 0xFFFF) {
            qsizetype cut = 0xFFFF;
            while (cut > 0 && (quint8(utf8[cut]) & 0xC0) == 0x80)
                --cut;
            utf8.truncate(cut);
        }
        u16(quint16(utf8.size()));
        m_data.append(utf8);
        return *this;
    }
    VoiceByteWriter &bytes(QByteArrayView b)
    {
        m_data.append(b);
        return *this;
    }

    QByteArray take() { return std::move(m_data); }

private:
    template <typename T> VoiceByteWriter &put(T v)
    {
        m_data.append(reinterpret_cast<const char *>(&v), sizeof v);
        return *this;
    }

    QByteArray m_data;
};
