// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <array>

/// One emoticon: the code as typed and the whole picture document that replaces it.
struct SmilieEntry
{
    QString code;
    /// The picture file's content, unchanged; empty when the file is missing.
    QString pictureRtf;
};

/// The 39 emoticons. Codes are replaced in table order, each through the whole text
/// before the next, so where two codes overlap the lower index wins; the order is
/// part of what a message looks like.
class SmilieTable
{
public:
    static constexpr int Count = 39;

    /// The codes in table order (index = panel position = file number).
    static const std::array<QStringView, Count> &codes();
    /// <folder>/Smilies/Smilie<index>.rtf
    static QString picturePath(const QString &programFolder, int index);

    SmilieTable();

    /// Reads every picture file once (as Windows-1252 text, unchecked). A missing file
    /// leaves its picture empty, so its code later vanishes from messages.
    void loadSmilieTable(const QString &programFolder);

    /// Every code in the RTF body replaced by its picture document: case-sensitive,
    /// no word boundaries, left to right without overlaps.
    QString replaceSmilieCodes(const QString &body) const;

    const SmilieEntry &entry(int index) const { return m_rows.at(size_t(index)); }

private:
    std::array<SmilieEntry, Count> m_rows;
};
