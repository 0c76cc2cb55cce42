#include "client/core/fastreplace.h"

#include <cstring>

QString FastReplace::replace(const QString &text, const QString &find, const QString &replacement,
                             int start, int maxCount, Qt::CaseSensitivity mode)
{
    if (find.isEmpty() || text.isEmpty())
        return text;
    const qsizetype from = std::max(0, start - 1);
    if (from >= text.size())
        return text;

    m_hits.clear();
    const QStringView haystack(text);
    for (qsizetype at = haystack.indexOf(find, from, mode); at >= 0;
         at = haystack.indexOf(find, at + find.size(), mode)) {
        if (maxCount >= 0 && m_hits.size() >= maxCount)
            break;
        m_hits.append(at);
    }
    if (m_hits.isEmpty())
        return text;

    const qsizetype length = text.size() + m_hits.size() * (replacement.size() - find.size());
    if (m_work.size() < length)
        m_work.resize(length);
    QChar *out = m_work.data();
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
    return QString(m_work.constData(), length);
}

QString fastReplace(const QString &text, const QString &find, const QString &replacement,
                    int start, int maxCount, Qt::CaseSensitivity mode)
{
    static FastReplace instance;
    return instance.replace(text, find, replacement, start, maxCount, mode);
}
