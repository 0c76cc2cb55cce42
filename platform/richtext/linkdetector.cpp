#include "platform/richtext/linkdetector.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

namespace LinkDetector {

bool isWebAddress(const QString &url)
{
    const QString lower = url.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
        || lower.startsWith(QLatin1String("ftp://")) || lower.startsWith(QLatin1String("mailto:"));
}

void markLinks(QTextDocument *document, int from)
{
    if (!document)
        return;
    static const QRegularExpression address(
        QStringLiteral("(?:https?://|ftp://|mailto:|www\\.)[^\\s<>\"]+"),
        QRegularExpression::CaseInsensitiveOption);
    QTextCursor cursor(document);
    const QString text = document->toPlainText();
    auto it = address.globalMatch(text, qMax(0, from));
    while (it.hasNext()) {
        const auto m = it.next();
        QString href = m.captured();
        if (href.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            href.prepend(QLatin1String("http://"));
        cursor.setPosition(int(m.capturedStart()));
        cursor.setPosition(int(m.capturedEnd()), QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(href);
        cursor.mergeCharFormat(f);
    }
}

} // namespace LinkDetector
