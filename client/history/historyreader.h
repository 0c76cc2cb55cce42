// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/history/emoticoncodes.h"
#include "client/history/historyrtftext.h"

#include <QList>
#include <QString>

class QTextBlock;
class QTextDocument;

/// One line of a day's history as the search sees it.
struct HistoryLine
{
    int block = 0;  ///< its paragraph's number in the day's document
    QString sender; ///< who wrote it; empty for a notice
    QString time;   ///< "14:05" or "14:05:09" when the line starts with a time, else empty
    QString text;   ///< plain text, emoticons as their codes, the leading time left out

    bool operator==(const HistoryLine &o) const
    {
        return block == o.block && sender == o.sender && time == o.time && text == o.text;
    }
};

/// Reads the lines of a transcript document (the open transcript, or a history file
/// read with the RTF reader) as the transcript wrote them: a grey header
/// "<sender>[ (Administrator)][ (private Nachricht)] sagt:" names the sender of the
/// lines below it; a grey, bold and italic line is a notice. Headers and empty lines
/// are not lines of their own. The reader remembers the last sender, so a document
/// that grows can be read on from where it stopped.
class HistoryReader
{
public:
    /// A history file is read whole into memory; larger ones are skipped.
    static constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;

    /// How readFile() reads a file: the text pass over its bytes (with the RTF reader
    /// for what the pass gives up on), or always through the RTF reader's document.
    enum class Method { TextPass, Document };

    explicit HistoryReader(const EmoticonCodes &codes) : m_codes(codes) {}

    /// The lines of the paragraphs from `firstBlock` to the document's end; the
    /// empty paragraph a transcript always ends with is no line.
    QList<HistoryLine> read(const QTextDocument &document, int firstBlock = 0);
    /// The document's paragraphs from `firstBlock` on, as the text pass reads them
    /// from a file.
    QList<HistoryParagraph> paragraphs(const QTextDocument &document, int firstBlock = 0) const;
    /// Forgets the sender (a new document starts).
    void reset() { m_sender.clear(); }

    /// A history file's lines, or false with a German reason: a file that cannot be
    /// read, is no RTF or is larger than MaxFileBytes.
    bool readFile(const QString &path, QList<HistoryLine> *lines, QString *error, Method method = Method::TextPass);
    /// Whether the last readFile() read its file with the text pass alone.
    bool readByTextPass() const { return m_readByTextPass; }

private:
    QString blockText(const QTextBlock &block) const;
    QList<HistoryLine> linesOf(const QList<HistoryParagraph> &paragraphs);
    void take(const HistoryParagraph &paragraph, QList<HistoryLine> *lines);

    const EmoticonCodes &m_codes;
    QString m_sender;
    bool m_readByTextPass = false;
    HistoryRtfText::PictureCache m_pictures;
};
