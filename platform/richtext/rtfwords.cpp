// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richtext/rtfwords.h"

#include <QByteArray>
#include <QHash>

namespace RtfWords {

namespace {

// Translates RTF control words into the small set of actions the reader handles, using a hash that
// is filled on first use and never changed afterwards. find() looks a name up there and hands back
// a pointer to the stored entry, or null. Many spellings share one action, so the reader needs one
// case for a whole family of words, but it cannot tell from the entry which spelling was met.
const QHash<QByteArray, WordEntry> &table()
{
    // The language runs this initialiser once, even when several threads call first. The hash is
    // const from then on, so nothing can move the entries that find() has handed out pointers to.
    static const QHash<QByteArray, WordEntry> words = [] {
        QHash<QByteArray, WordEntry> t;
        // The character stays 0 except for Word::Character entries. Inserting a name a second time
        // would replace its earlier entry, so a word belongs in one place only.
        auto add = [&t](const char *name, Word w, char16_t c = 0) { t.insert(QByteArray(name), WordEntry{w, c}); };
        add("rtf", Word::Rtf);
        add("ansi", Word::Ansi);
        add("mac", Word::Mac);
        add("pc", Word::Pc);
        add("pca", Word::Pca);
        add("ansicpg", Word::AnsiCodepage);
        add("deff", Word::DefaultFont);
        add("uc", Word::UnicodeSkip);
        add("u", Word::Unicode);
        add("fonttbl", Word::FontTable);
        add("colortbl", Word::ColourTable);
        add("pict", Word::Picture);
        // These need entries although their contents are unwanted: an unknown word is merely
        // ignored unless \* precedes it, and the text in its group would then be read like body
        // text.
        for (const char *d : {"stylesheet",   "info",      "header",
                              "headerl",      "headerr",   "headerf",
                              "footer",       "footerl",   "footerr",
                              "footerf",      "footnote",  "annotation",
                              "fldinst",      "listtable", "listoverridetable",
                              "revtbl",       "rsidtbl",   "xmlnstbl",
                              "generator",    "filetbl",   "pn",
                              "nonshppict",   "themedata", "colorschememapping",
                              "latentstyles", "datastore", "pgdsctbl",
                              "objdata",      "objclass",  "template",
                              "xe",           "tc",        "txe",
                              "userprops",    "bkmkstart", "bkmkend",
                              "background",   "shpinst",   "atnid",
                              "atnauthor",    "atnref",    "leveltext",
                              "levelnumbers", "datafield", "docvar",
                              "ftnsep",       "ftnsepc",   "ftncn",
                              "aftnsep",      "aftnsepc",  "aftncn",
                              "listpicture",  "author",    "operator",
                              "title",        "subject",   "keywords",
                              "comment",      "doccomm",   "company",
                              "buptim",       "creatim",   "revtim",
                              "printim",      "fchars",    "lchars",
                              "passwordhash", "mmathPr",   "falt",
                              "panose",       "fontemb",   "fontfile"})
            add(d, Word::SkipDestination);
        // A field shows its fldrslt while fldinst is skipped, so the reader gets the result and
        // not the instruction. In the same way shppict is shown and nonshppict skipped, which
        // keeps a picture written in both forms from appearing twice.
        for (const char *d : {"shppict", "fldrslt", "shprslt", "result", "field", "listtext", "pntext"})
            add(d, Word::ShowDestination);
        add("plain", Word::Plain);
        add("f", Word::Font);
        add("fs", Word::FontSize);
        add("cf", Word::Foreground);
        add("cb", Word::Background);
        add("highlight", Word::Background);
        add("chcbpat", Word::Background);
        add("b", Word::Bold);
        add("i", Word::Italic);
        // Every underline style becomes the plain one. Lookups match whole words, so ulnone and
        // ulc below do not clash with these.
        for (const char *u :
             {"ul", "uld", "uldb", "uldash", "uldashd", "uldashdd", "ulhair", "ulhwave", "ulldash", "ulth", "ulthd",
              "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            add(u, Word::Underline);
        add("ulnone", Word::UnderlineNone);
        add("ulc", Word::UnderlineColour);
        add("strike", Word::Strike);
        add("striked", Word::StrikeDouble);
        add("sub", Word::Sub);
        add("super", Word::Super);
        add("nosupersub", Word::NoSuperSub);
        add("up", Word::Up);
        add("dn", Word::Down);
        add("v", Word::Hidden);
        add("pard", Word::Pard);
        add("par", Word::Par);
        // Section and page breaks count as paragraph ends, which keeps the text on both sides
        // apart.
        add("sect", Word::Par);
        add("page", Word::Par);
        add("line", Word::Line);
        add("lbr", Word::Line);
        add("tab", Word::Tab);
        add("ql", Word::AlignLeft);
        add("qc", Word::AlignCenter);
        add("qr", Word::AlignRight);
        add("qj", Word::AlignJustify);
        add("cell", Word::Cell);
        add("nestcell", Word::Cell);
        add("row", Word::Row);
        add("nestrow", Word::Row);
        // The entry carries the character itself, so "emdash" gives Word::Character with 0x2014.
        // One UTF-16 unit is all it can hold.
        add("emdash", Word::Character, 0x2014);
        add("endash", Word::Character, 0x2013);
        add("emspace", Word::Character, 0x2003);
        add("enspace", Word::Character, 0x2002);
        add("qmspace", Word::Character, 0x2005);
        add("bullet", Word::Character, 0x2022);
        add("lquote", Word::Character, 0x2018);
        add("rquote", Word::Character, 0x2019);
        add("ldblquote", Word::Character, 0x201C);
        add("rdblquote", Word::Character, 0x201D);
        add("zwj", Word::Character, 0x200D);
        add("zwnj", Word::Character, 0x200C);
        add("ltrmark", Word::Character, 0x200E);
        add("rtlmark", Word::Character, 0x200F);
        add("fcharset", Word::Charset);
        add("cpg", Word::FontCodepage);
        add("red", Word::Red);
        add("green", Word::Green);
        add("blue", Word::Blue);
        add("pngblip", Word::Png);
        add("jpegblip", Word::Jpeg);
        add("emfblip", Word::Metafile);
        add("wmetafile", Word::Metafile);
        add("pmmetafile", Word::Metafile);
        add("macpict", Word::OtherPicture);
        add("wbitmap", Word::OtherPicture);
        add("dibitmap", Word::Dib);
        add("picw", Word::PicWidth);
        add("pich", Word::PicHeight);
        add("picwgoal", Word::GoalWidth);
        add("pichgoal", Word::GoalHeight);
        add("picscalex", Word::ScaleX);
        add("picscaley", Word::ScaleY);
        add("bin", Word::Binary);
        return t;
    }();
    return words;
}

} // namespace

// The match is exact and case-sensitive: "b" is found, but "B" and "b0" are not, so the caller
// must split off the parameter first.
const WordEntry *find(QByteArrayView name)
{
    // Wraps the caller's bytes without copying them. The view need not end in a null byte, and the
    // wrapper is gone once the lookup is done.
    const auto found = table().constFind(QByteArray::fromRawData(name.data(), name.size()));
    return found == table().constEnd() ? nullptr : &*found;
}

}
