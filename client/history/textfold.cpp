// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/textfold.h"

#include <array>
#include <memory>

namespace TextFold {

namespace {

// Folds one unit to one unit: marks are taken off first, then case. Ǘ decomposes to Ü, then to U,
// and folds to u.
char16_t foldOne(char16_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c;
    // Half of a pair means nothing alone; both halves pass unchanged, so the pair stays intact.
    if (QChar::isSurrogate(c))
        return c;
    // Letters whose plain form is not a decomposition of theirs.
    switch (c) {
    case u'ø':
    case u'Ø':
        return u'o';
    case u'ł':
    case u'Ł':
        return u'l';
    case u'đ':
    case u'Đ':
        return u'd';
    case u'ħ':
    case u'Ħ':
        return u'h';
    case u'ı':
        return u'i';
    default:
        break;
    }
    char16_t plain = c;
    // A decomposed letter starts with its base letter; decompositions nest (ǘ → ü → u).
    for (int depth = 0; depth < 4; ++depth) {
        const QChar ch(plain);
        // Compatibility forms such as the ligature ﬁ are not taken apart, as they are not a letter
        // with marks.
        if (ch.decompositionTag() != QChar::Canonical)
            break;
        const QString parts = ch.decomposition();
        if (parts.isEmpty() || parts.at(0).isSurrogate())
            break;
        plain = parts.at(0).unicode();
    }
    const char32_t folded = QChar::toCaseFolded(char32_t(plain));
    // A result above 0xFFFF would need two units and shift the positions after it, so the unfolded
    // letter is kept.
    return folded <= 0xFFFF ? char16_t(folded) : plain;
}

using Table = std::array<char16_t, 0x10000>;

const Table &table()
{
    // Built once, read-only afterwards, so every thread may use it.
    static const std::unique_ptr<const Table> folded = [] {
        // 65536 entries of two bytes, 128 KiB, on the heap rather than the stack. fold() then
        // costs one lookup per unit.
        auto t = std::make_unique<Table>();
        for (int c = 0; c < 0x10000; ++c)
            (*t)[size_t(c)] = foldOne(char16_t(c));
        return std::unique_ptr<const Table>(std::move(t));
    }();
    return *folded;
}

} // namespace

QString fold(QStringView text)
{
    const Table &t = table();
    QString result(text.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(t[text[i].unicode()]);
    return result;
}

QList<qsizetype> findAll(QStringView foldedHaystack, QStringView foldedNeedle)
{
    QList<qsizetype> found;
    if (foldedNeedle.isEmpty())
        return found;
    qsizetype from = 0;
    while ((from = foldedHaystack.indexOf(foldedNeedle, from)) >= 0) {
        found << from;
        // Stepping over the whole match keeps matches apart: "aa" in "aaaa" is found at 0 and 2.
        // An empty needle would not advance, hence the early return.
        from += foldedNeedle.size();
    }
    return found;
}

}
