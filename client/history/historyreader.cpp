// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/historyreader.h"

#include "client/core/transcript.h"
#include "platform/richtext/rtfreader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <optional>

namespace {

const QString HeaderEnd = QStringLiteral(" sagt:");
const QString AdminMark = QStringLiteral(" (Administrator)");
const QString PrivateMark = QStringLiteral(" (private Nachricht)");

bool isGrey(const QTextCharFormat &format)
{
    return format.foreground().style() != Qt::NoBrush && format.foreground().color() == Transcript::grey();
}

/// The format the paragraph starts with (a header or notice is one run).
QTextCharFormat firstFormat(const QTextBlock &block)
{
    const QTextBlock::iterator it = block.begin();
    return it.atEnd() ? block.charFormat() : it.fragment().charFormat();
}

/// The sender a header names, or nothing when the paragraph is no header.
std::optional<QString> headerSender(const QTextBlock &block, const QString &text)
{
    if (!text.endsWith(HeaderEnd) || text.size() == HeaderEnd.size())
        return std::nullopt;
    const QTextCharFormat format = firstFormat(block);
    if (!isGrey(format) || format.fontWeight() > QFont::Normal)
        return std::nullopt;
    QString sender = text.chopped(HeaderEnd.size());
    if (sender.endsWith(PrivateMark))
        sender.chop(PrivateMark.size());
    if (sender.endsWith(AdminMark))
        sender.chop(AdminMark.size());
    return sender;
}

bool isNotice(const QTextBlock &block)
{
    const QTextCharFormat format = firstFormat(block);
    return isGrey(format) && format.fontWeight() > QFont::Normal && format.fontItalic();
}

} // namespace

QString HistoryReader::blockText(const QTextBlock &block) const
{
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            // One object character per picture in the fragment.
            const QString code = m_codes.codeFor(format.toImageFormat());
            for (qsizetype i = 0; i < fragment.length(); ++i)
                text += code;
        } else {
            text += fragment.text();
        }
    }
    for (QChar &c : text) {
        if (c == QChar::LineSeparator || c == u'\t' || c == QChar::Nbsp)
            c = u' ';
    }
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

QList<HistoryLine> HistoryReader::read(const QTextDocument &document, int firstBlock)
{
    static const QRegularExpression leadingTime(QStringLiteral("^\\[?(\\d{1,2}:\\d{2}(?::\\d{2})?)\\]?\\s+"));
    QList<HistoryLine> lines;
    const QTextBlock last = document.lastBlock();
    for (QTextBlock block = document.findBlockByNumber(firstBlock); block.isValid(); block = block.next()) {
        const QString text = blockText(block);
        if (block == last && text.isEmpty())
            break;
        if (const std::optional<QString> sender = headerSender(block, text)) {
            m_sender = *sender;
            continue;
        }
        const bool notice = isNotice(block);
        if (notice)
            m_sender.clear();
        if (text.trimmed().isEmpty())
            continue;
        HistoryLine line;
        line.block = block.blockNumber();
        line.sender = notice ? QString() : m_sender;
        line.text = text.trimmed();
        const QRegularExpressionMatch time = leadingTime.match(line.text);
        if (time.hasMatch() && time.capturedLength() < line.text.size()) {
            line.time = time.captured(1);
            line.text = line.text.mid(time.capturedLength());
        }
        lines << line;
    }
    return lines;
}

bool HistoryReader::readFile(const QString &path, QList<HistoryLine> *lines, QString *error)
{
    lines->clear();
    reset();
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Die Verlaufsdatei \"%1\" kann nicht gelesen werden.").arg(name);
        return false;
    }
    if (file.size() > MaxFileBytes) {
        *error = QStringLiteral("Die Verlaufsdatei \"%1\" ist zu groß und wurde übersprungen.").arg(name);
        return false;
    }
    const QByteArray rtf = file.readAll();
    if (!RtfReader::isRtf(rtf.left(64))) {
        *error = QStringLiteral("Die Verlaufsdatei \"%1\" ist beschädigt und wurde übersprungen.").arg(name);
        return false;
    }
    QTextDocument document;
    // Nothing is ever shown: no undo steps and no layout are made.
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    RtfReader::insert(cursor, QByteArrayView(rtf));
    *lines = read(document);
    return true;
}
