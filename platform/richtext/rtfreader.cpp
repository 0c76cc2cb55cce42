#include "platform/richtext/rtfreader.h"

#include "shared/cp1252.h"

#include <QTextCursor>
#include <QTextCharFormat>

namespace RtfReader {

bool isRtf(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return text.sliced(i).startsWith("{\\rtf");
}

void insert(QTextCursor &cursor, const QString &rtf)
{
    const QByteArray bytes = Cp1252::encode(rtf);
    insert(cursor, QByteArrayView(bytes));
}

namespace {
struct State {
    bool skip = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int fontSize = 0; // half points, 0 = cursor's
};
}

void insert(QTextCursor &cursor, QByteArrayView rtf)
{
    if (!isRtf(rtf)) {
        cursor.insertText(Cp1252::decode(rtf));
        return;
    }
    const QTextCharFormat base = cursor.charFormat();
    QList<State> stack{State{}};
    QString pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        const State &s = stack.last();
        QTextCharFormat f = base;
        if (s.bold) f.setFontWeight(QFont::Bold);
        if (s.italic) f.setFontItalic(true);
        if (s.underline) f.setFontUnderline(true);
        if (s.strike) f.setFontStrikeOut(true);
        if (s.fontSize > 0) f.setFontPointSize(s.fontSize / 2.0);
        cursor.insertText(pending, f);
        pending.clear();
    };
    bool firstParagraph = true;
    (void)firstParagraph;
    qsizetype i = 0;
    const qsizetype n = rtf.size();
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            flush();
            if (stack.size() < 200)
                stack.append(stack.last());
            else
                stack.append(State{true});
            ++i;
        } else if (c == '}') {
            flush();
            if (stack.size() > 1)
                stack.removeLast();
            ++i;
        } else if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char d = rtf[i];
            if (!((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z'))) {
                ++i;
                if (stack.last().skip)
                    continue;
                if (d == '\\' || d == '{' || d == '}')
                    pending += QLatin1Char(d);
                else if (d == '~')
                    pending += QChar(0xA0);
                else if (d == '\'' && i + 1 < n) {
                    bool ok = false;
                    const int b = QByteArray(rtf.data() + i, 2).toInt(&ok, 16);
                    i += 2;
                    if (ok)
                        pending += Cp1252::decode(QByteArray(1, char(b)));
                } else if (d == '*')
                    stack.last().skip = true;
                continue;
            }
            const qsizetype start = i;
            while (i < n && ((rtf[i] >= 'a' && rtf[i] <= 'z') || (rtf[i] >= 'A' && rtf[i] <= 'Z')) && i - start < 32)
                ++i;
            const QByteArray word(rtf.data() + start, i - start);
            bool hasParam = false;
            int param = 0;
            const qsizetype pstart = i;
            if (i < n && (rtf[i] == '-' || (rtf[i] >= '0' && rtf[i] <= '9'))) {
                ++i;
                while (i < n && rtf[i] >= '0' && rtf[i] <= '9' && i - pstart < 10)
                    ++i;
                param = QByteArray(rtf.data() + pstart, i - pstart).toInt();
                hasParam = true;
            }
            if (i < n && rtf[i] == ' ')
                ++i;
            State &s = stack.last();
            if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info"
                || word == "pict" || word == "header" || word == "footer") {
                flush();
                s.skip = true;
                continue;
            }
            if (s.skip)
                continue;
            const bool on = !hasParam || param != 0;
            if (word == "par" || word == "line") {
                flush();
                if (word == "par")
                    cursor.insertBlock();
                else
                    pending += QChar(QChar::LineSeparator);
            } else if (word == "tab") {
                pending += QLatin1Char('\t');
            } else {
                flush();
                if (word == "b") s.bold = on;
                else if (word == "i") s.italic = on;
                else if (word == "ul") s.underline = on;
                else if (word == "ulnone") s.underline = false;
                else if (word == "strike") s.strike = on;
                else if (word == "fs" && hasParam) s.fontSize = qBound(0, param, 3276);
                else if (word == "plain") { const bool skip = s.skip; s = State{}; s.skip = skip; }
            }
        } else {
            ++i;
            if (c == '\r' || c == '\n' || stack.last().skip)
                continue;
            pending += Cp1252::decode(QByteArray(1, c));
        }
    }
    flush();
}

} // namespace RtfReader
