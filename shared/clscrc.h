// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

/// CRC checksums over bytes, texts (as Windows-1252 bytes) and whole files.
///
/// Algorithm 1 (the default) is CRC-32/ISO-HDLC, the CRC of Ethernet, zlib and PNG;
/// algorithm 0 is CRC-16/XMODEM. Results are signed 32-bit: a CRC-32 is its final
/// value read as signed (about half are negative), a CRC-16 lies in 0..65535.
///
/// Running the CRC over no bytes at all has no result: those members return nullopt
/// and leave the registers untouched, so a caller can tell and refuse the input.
class clsCRC
{
public:
    static constexpr int Crc16 = 0;
    static constexpr int Crc32 = 1;

    clsCRC();

    /// Continues from the current register; nullopt for no bytes.
    std::optional<qint32> addBytes(QByteArrayView bytes);
    std::optional<qint32> addString(const QString &text);

    int algorithm() const { return m_algorithm; }
    /// Selects Crc16 or Crc32 (other values select Crc32) and clears the registers.
    void setAlgorithm(int algorithm);

    /// Start from cleared registers; nullopt for no bytes.
    std::optional<qint32> calculateBytes(QByteArrayView bytes);
    std::optional<qint32> calculateString(const QString &text);
    /// The CRC of the file's whole content; nullopt for an empty, missing or
    /// unreadable file.
    std::optional<qint32> calculateFile(const QString &fileName);

    void clear();

    qint32 value() const;
    /// Loads the running register directly (for CRC-32 the value before the final
    /// inversion).
    void setValue(qint32 value);

    /// The legacy password digest: CRC-32 of the password immediately followed by
    /// the user name; nullopt when both are empty.
    static std::optional<qint32> passwordDigest(const QString &password, const QString &name);

private:
    int m_algorithm = Crc32;
    quint16 m_register16 = 0;
    quint32 m_register32 = 0xFFFFFFFFu;
};
