// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/fastreplace.h"

#include <cstring>

namespace {

// How common a character is in message bodies: RTF control words, hex picture data
// and text are full of digits, letters, blanks and braces; other punctuation is rare.
int commonness(QChar c)
{
    if (c.isDigit() || c == u' ' || c == u'\\' || c == u'{' || c == u'}')
        return 3;
    if (c.isLower())
        return 2;
    if (c.isLetter())
        return 1;
    return 0;
}

// Exact search: the needle's rarest character is found with Qt's vectorised
// single-character search, the whole needle then compared in place. Over a 200 KB
// body (pictures' hex data included) this is many times faster than a general
// substring search for the short codes the callers pass.
qsizetype findExact(QStringView haystack, QStringView needle, qsizetype from)
{
    qsizetype anchor = 0;
    for (qsizetype i = 1; i < needle.size(); ++i) {
        if (commonness(needle[i]) < commonness(needle[anchor]))
            anchor = i;
    }
    const QChar key = needle[anchor];
    const qsizetype last = haystack.size() - needle.size();
    const size_t bytes = size_t(needle.size()) * sizeof(QChar);
    while (from <= last) {
        const qsizetype hit = haystack.indexOf(key, from + anchor);
        if (hit < 0 || hit - anchor > last)
            return -1;
        const qsizetype at = hit - anchor;
        if (std::memcmp(haystack.data() + at, needle.data(), bytes) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

qsizetype find(QStringView haystack, QStringView needle, qsizetype from, Qt::CaseSensitivity mode)
{
    return mode == Qt::CaseSensitive ? findExact(haystack, needle, from) : haystack.indexOf(needle, from, mode);
}

}

QString FastReplace::replace(const QString &text, const QString &find, const QString &replacement, int start,
                             int maxCount, Qt::CaseSensitivity mode)
{
    if (find.isEmpty() || text.isEmpty())
        return text;
    const qsizetype from = std::max(0, start - 1);
    if (from >= text.size())
        return text;

    m_hits.clear();
    const QStringView haystack(text);
    for (qsizetype at = ::find(haystack, find, from, mode); at >= 0;
         at = ::find(haystack, find, at + find.size(), mode)) {
        if (maxCount >= 0 && m_hits.size() >= maxCount)
            break;
        m_hits.append(at);
    }
    if (m_hits.isEmpty())
        return text;

    const qsizetype length = text.size() + m_hits.size() * (replacement.size() - find.size());
    QString &work = m_work[m_next];
    m_next = 1 - m_next;
    if (!work.isDetached()) {
        // Shared with an earlier result: writing it would change that result.
        const qsizetype room = std::max(length, work.capacity());
        work = QString();
        work.reserve(room);
    }
    // Capacity is kept when the size goes down, so the buffer only grows.
    work.resize(length);
    QChar *out = work.data();
    const QChar *in = text.constData();
    const auto copy = [](QChar *to, const QChar *source, qsizetype count) {
        std::memcpy(static_cast<void *>(to), source, size_t(count) * sizeof(QChar));
    };

    if (replacement.size() == find.size()) {
        // Same length: the text in place, each occurrence overwritten.
        copy(out, in, text.size());
        for (const qsizetype at : std::as_const(m_hits))
            copy(out + at, replacement.constData(), replacement.size());
    } else {
        // The pieces between the occurrences and the replacements, one after the other.
        qsizetype read = 0;
        qsizetype write = 0;
        for (const qsizetype at : std::as_const(m_hits)) {
            copy(out + write, in + read, at - read);
            write += at - read;
            copy(out + write, replacement.constData(), replacement.size());
            write += replacement.size();
            read = at + find.size();
        }
        copy(out + write, in + read, text.size() - read);
    }
    // A short result in a large buffer gets storage of its own, so a result the
    // caller keeps never holds on to a buffer many times its size.
    if (work.capacity() > 4 * length + 64)
        return QString(work.constData(), length);
    return work;
}

QString fastReplace(const QString &text, const QString &find, const QString &replacement, int start, int maxCount,
                    Qt::CaseSensitivity mode)
{
    static FastReplace instance;
    return instance.replace(text, find, replacement, start, maxCount, mode);
}
