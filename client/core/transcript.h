// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QTextDocument;

/// The chat transcript's content: every chat message, private message and notice
/// appended as new lines at its end, and the daily history file. Works on the
/// document of the transcript view; the view only shows it (and scrolls to the end
/// on changed()).
class Transcript : public QObject
{
    Q_OBJECT
public:
    /// The colour of headers and notices: red, green and blue 84.
    static QColor grey() { return QColor(84, 84, 84); }

    explicit Transcript(QTextDocument *document, QObject *parent = nullptr);

    QTextDocument *document() const { return m_document; }

    /// Appends the text and a line break at the end. An RTF document is inserted as
    /// formatted text with its own fonts and colours; plain text takes the colour,
    /// bold and italic given and the font in force at the end.
    void appendTranscriptLine(const QString &text, const QColor &colour, bool bold, bool italic);

    /// A received chat message: a grey header "<sender>[ (Administrator)][ (private
    /// Nachricht)] sagt:", then the body, both italic when private.
    void showChatMessage(const QString &sender, const QString &body, bool isPrivate, bool senderIsAdmin);

    /// An administrator notice: grey, bold and italic, no alert.
    void appendNotice(const QString &text);

    /// Replaces the (empty) content with the RTF file; false when there is none or it
    /// cannot be read (the content then stays as it was).
    bool loadHistory(const QString &filePath);
    /// Writes the whole content as RTF, creating the folder; false on any failure.
    bool saveHistory(const QString &filePath) const;
    /// <folder>/history/<DateFileName>.rtf
    static QString historyFilePath(const QString &programFolder, const QString &dateFileName);

    /// The day's history at start and at the end; with "SaveHistory" off nothing is
    /// read or written. Failures are silent: false.
    bool loadDailyHistory(const QString &programFolder, bool saveHistory, const QDate &date = QDate::currentDate());
    bool saveDailyHistory(const QString &programFolder, bool saveHistory,
                          const QDate &date = QDate::currentDate()) const;

    /// The longest link text a click hands on; the rest is cut off.
    static constexpr int MaxLinkLength = 1024;
    /// What a click on the link opens: web addresses only (http, https, ftp, mailto;
    /// www. addresses as http). Anything else (file:, other schemes that could start
    /// a program) gives an empty address and nothing opens.
    static QUrl linkToOpen(const QString &href);
    /// Hands a web address to the desktop's default program; false when the link is
    /// not one (nothing happens then) or the desktop reports a failure.
    static bool openLink(const QString &href);

    /// Turns smilie codes in a body into pictures before it is shown.
    void setSmilieReplacer(std::function<QString(const QString &)> replacer) { m_smilieReplacer = std::move(replacer); }

signals:
    /// The content changed: the view must show its end.
    void changed();
    /// A chat message was shown (the hook for sound, window flashing and the desktop
    /// notification); `body` as it arrived, before the emoticons.
    void chatMessageShown(const QString &sender, bool isPrivate, const QString &body);

private:
    QTextDocument *m_document;
    std::function<QString(const QString &)> m_smilieReplacer;
};
