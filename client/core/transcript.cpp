// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/transcript.h"

#include "client/core/clienthelpers.h"
#include "platform/richtext/linkdetector.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"
#include "shared/files.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>

// Fills a QTextDocument with chat lines and moves its content to and from RTF files.
// showChatMessage() and appendNotice() both go through appendTranscriptLine(), which inserts at
// the end, has the links marked and emits changed(). loadHistory() replaces the content and
// saveHistory() writes all of it; the daily variants add only the path and the on/off switch. The
// document is not owned and is used from the constructor on, so it has to exist first and stay
// alive while this object is in use. Clicked links take a separate static path that does not touch
// the document.
Transcript::Transcript(QTextDocument *document, QObject *parent) : QObject(parent), m_document(document)
{
    m_document->setDefaultFont(QFont(QStringLiteral("Arial"), 9));
    // Nothing is ever taken back from the transcript: an undo history would only
    // grow with every line.
    m_document->setUndoRedoEnabled(false);
}

void Transcript::appendTranscriptLine(const QString &text, const QColor &colour, bool bold, bool italic)
{
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    // Taken before anything is inserted, because the cursor moves along with the new text and
    // markLinks() needs the place where that text begins.
    const int start = cursor.position();
    // One change for the layout to follow, not one per inserted piece: a long
    // transcript is laid out again from each change on.
    cursor.beginEditBlock();
    // Starting from the format in force keeps the font family and size; only the properties set
    // below are replaced.
    QTextCharFormat format = cursor.charFormat();
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    format.setForeground(colour);
    // The cursor takes over the format of the text before it. Without clearing the anchor, a line
    // that follows a link would become part of that link.
    format.setAnchor(false);
    format.setAnchorHref(QString());
    cursor.setCharFormat(format);
    if (RtfReader::isRtf(text.left(64).toLatin1())) {
        RtfReader::insert(cursor, text);
        // The inserted RTF brings its own formats, so the line's format is set again before the
        // new block is opened with it.
        cursor.setCharFormat(format);
    } else {
        QString plain = text;
        // With the carriage returns gone only line feeds break the line: "a\r\nb" becomes "a\nb",
        // which insertText() turns into two paragraphs.
        plain.remove(u'\r');
        cursor.insertText(plain, format);
    }
    cursor.insertBlock();
    LinkDetector::markLinks(m_document, start);
    cursor.endEditBlock();
    emit changed();
}

void Transcript::showChatMessage(const QString &sender, const QString &body, bool isPrivate, bool senderIsAdmin)
{
    const QString shownBody = m_smilieReplacer ? m_smilieReplacer(body) : body;
    QString header = sender;
    if (senderIsAdmin)
        header += QStringLiteral(" (Administrator)");
    if (isPrivate)
        header += QStringLiteral(" (private Nachricht)");
    header += QStringLiteral(" sagt:");
    appendTranscriptLine(header, grey(), false, isPrivate);
    appendTranscriptLine(shownBody, Qt::black, false, isPrivate);
    // Emitted last, so whoever listens finds the header and the body already in the document. By
    // then changed() has been emitted twice, once for each line.
    emit chatMessageShown(sender, isPrivate, body);
}

void Transcript::appendNotice(const QString &text)
{
    appendTranscriptLine(text, grey(), true, true);
}

bool Transcript::loadHistory(const QString &filePath)
{
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray rtf = file.readAll();
    m_document->clear();
    QTextCursor cursor(m_document);
    RtfReader::insert(cursor, QByteArrayView(rtf));
    LinkDetector::markLinks(m_document, 0);
    emit changed();
    return true;
}

bool Transcript::saveHistory(const QString &filePath) const
{
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    // Written aside and renamed, so a failing write never destroys the day's file.
    QSaveFile file(filePath);
    // Private conversations: for the user only.
    if (!file.open(QIODevice::WriteOnly) || !makeOwnerOnly(file))
        return false;
    // The result of write() need not be tested: QSaveFile remembers a failed write, and commit()
    // then returns false and leaves the old file in place.
    file.write(RtfWriter::write(*m_document));
    return file.commit();
}

QString Transcript::historyFilePath(const QString &programFolder, const QString &dateFileName)
{
    return programFolder + QStringLiteral("/history/") + dateFileName + QStringLiteral(".rtf");
}

bool Transcript::loadDailyHistory(const QString &programFolder, bool saveHistory, const QDate &date)
{
    return saveHistory && loadHistory(historyFilePath(programFolder, ClientHelpers::dateFileName(date)));
}

bool Transcript::saveDailyHistory(const QString &programFolder, bool saveHistory, const QDate &date) const
{
    // The bool parameter hides the method of the same name, hence this->. With the switch off, &&
    // stops before the path is built or a folder is created.
    return saveHistory && this->saveHistory(historyFilePath(programFolder, ClientHelpers::dateFileName(date)));
}

QUrl Transcript::linkToOpen(const QString &href)
{
    QString text = href.left(MaxLinkLength).trimmed();
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text.prepend(QLatin1String("http://"));
    if (!LinkDetector::isWebAddress(text))
        return QUrl();
    const QUrl url(text, QUrl::TolerantMode);
    // The scheme is checked again on the parsed form, so no trick in the text can
    // turn it into something else.
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https")
                     || scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto");
    return url.isValid() && web ? url : QUrl();
}

bool Transcript::openLink(const QString &href)
{
    const QUrl url = linkToOpen(href);
    // A refused link arrives here as an empty QUrl, which is not valid, so the desktop is not
    // asked at all.
    return url.isValid() && QDesktopServices::openUrl(url);
}
