// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/clscrc.h"

#include "shared/cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace {

// Computes table-driven checksums, one byte per step, with both tables built at compile time.
// Every input path ends in addBytes, which advances only the register of the selected algorithm.
// The calculate members clear both registers before the data, the add members go on from what is
// there. Selecting an algorithm clears too, so it has to come before the data.
constexpr std::array<quint32, 256> makeCrc32Table()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<quint16, 256> makeCrc16Table()
{
    std::array<quint16, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 value = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
        // Bits shifted beyond bit 15 pile up in the 32-bit value; the cast drops them.
        table[i] = quint16(value);
    }
    return table;
}

constexpr auto Crc32Table = makeCrc32Table();
constexpr auto Crc16Table = makeCrc16Table();

} // namespace

clsCRC::clsCRC() = default;

std::optional<qint32> clsCRC::addBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (m_algorithm == Crc32) {
        quint32 crc = m_register32;
        for (const char c : bytes)
            crc = (crc >> 8) ^ Crc32Table[(crc ^ quint8(c)) & 0xFF];
        m_register32 = crc;
    } else {
        quint16 crc = m_register16;
        for (const char c : bytes)
            crc = quint16(crc << 8) ^ Crc16Table[((crc >> 8) ^ quint8(c)) & 0xFF];
        m_register16 = crc;
    }
    return value();
}

std::optional<qint32> clsCRC::addString(const QString &text)
{
    return addBytes(Cp1252::encode(text));
}

void clsCRC::setAlgorithm(int algorithm)
{
    m_algorithm = algorithm == Crc16 ? Crc16 : Crc32;
    clear();
}

std::optional<qint32> clsCRC::calculateBytes(QByteArrayView bytes)
{
    clear();
    return addBytes(bytes);
}

std::optional<qint32> clsCRC::calculateString(const QString &text)
{
    return calculateBytes(Cp1252::encode(text));
}

std::optional<qint32> clsCRC::calculateFile(const QString &fileName)
{
    // A missing file also has size 0, so it leaves here together with an empty one.
    if (QFileInfo(fileName).size() == 0)
        return std::nullopt;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return calculateBytes(file.readAll());
}

void clsCRC::clear()
{
    m_register16 = 0;
    m_register32 = 0xFFFFFFFFu;
}

qint32 clsCRC::value() const
{
    // The CRC-32 register is inverted only on reading, so addBytes can continue after a value was
    // taken. A cleared register reads as 0 under either algorithm.
    return m_algorithm == Crc32 ? qint32(~m_register32) : qint32(m_register16);
}

// Under CRC-32, value() returns the complement of what is loaded here: setValue(0) reads back as
// -1.
void clsCRC::setValue(qint32 value)
{
    if (m_algorithm == Crc32)
        m_register32 = quint32(value);
    else
        m_register16 = quint16(value);
}

std::optional<qint32> clsCRC::passwordDigest(const QString &password, const QString &name)
{
    // A temporary object keeps the digest on the default CRC-32 with a fresh register.
    return clsCRC().calculateString(password + name);
}
