// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Days of history as the client writes them: a transcript filled through its own
// calls and saved as the day's RTF file.
#include "client/core/transcript.h"
#include "client/smilies/smilietable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTextDocument>

namespace HistoryDays {

/// A chat body as the input box sends it.
inline QString body(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0xff)
            escaped += QStringLiteral("\\'%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (c.unicode() > 0xff)
            escaped += QStringLiteral("\\u%1?").arg(int(c.unicode()));
        else
            escaped += c;
    }
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
                          "{\\colortbl ;\\red0\\green0\\blue255;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs20 ")
           + escaped + QStringLiteral("\\par}");
}

struct Message
{
    QString sender; ///< empty: a notice
    QString text;
};

/// Writes the messages as the day's file `name`.rtf in `folder` and dates it `written`
/// (when valid); the smilie table (may be null) turns codes into pictures.
inline bool writeDay(const QString &folder, const QString &name, const QList<Message> &messages,
                     const QDateTime &written = QDateTime(), const SmilieTable *smilies = nullptr)
{
    QTextDocument document;
    Transcript transcript(&document);
    if (smilies)
        transcript.setSmilieReplacer([smilies](const QString &b) { return smilies->replaceSmilieCodes(b); });
    for (const Message &m : messages) {
        if (m.sender.isEmpty())
            transcript.appendNotice(m.text);
        else
            transcript.showChatMessage(m.sender, body(m.text), false, false);
    }
    const QString path = QDir(folder).filePath(name + QStringLiteral(".rtf"));
    if (!transcript.saveHistory(path))
        return false;
    if (written.isValid()) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.setFileTime(written, QFileDevice::FileModificationTime);
    }
    return true;
}

}
