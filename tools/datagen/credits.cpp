// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/datagen/credits.h"

#include "platform/richtext/rtfwriter.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace Credits {

namespace {

// Turns a fixed list of credit lines into a centred rich text document, and that into RTF. lines()
// gives the text in order, each entry tagged with a kind; build() maps the kind to size, weight
// and colour and writes one block per entry; rtf() runs build() on a document of its own and
// passes it to RtfWriter. Wording and order are thus decided in lines(), looks in build().
struct Line
{
    enum Kind { Blank, Title, Heading, Text, Small } kind;
    QString text;
};

// Spacing is made of Blank entries, not of block margins, so moving or removing a section means
// taking its blanks along. Only the version line varies: "1.2" gives "Version 1.2".
QList<Line> lines(const QString &version)
{
    QList<Line> l;
    // The box opens empty; the credits rise from its lower edge.
    for (int i = 0; i < 12; ++i)
        l << Line{Line::Blank, {}};
    l << Line{Line::Title, QStringLiteral("Zwatter")} << Line{Line::Text, QStringLiteral("Version ") + version}
      << Line{Line::Blank, {}} << Line{Line::Text, QStringLiteral(u"Der Chat für kleine Gruppen:")}
      << Line{Line::Text, QStringLiteral(u"Nachrichten, Smilies, Stupser,")}
      << Line{Line::Text, QStringLiteral(u"Dateien und Sprachchat")} << Line{Line::Blank, {}} << Line{Line::Blank, {}}
      << Line{Line::Heading, QStringLiteral("Programm")} << Line{Line::Text, QStringLiteral("das Zwatter-Team")}
      << Line{Line::Blank, {}} << Line{Line::Heading, QStringLiteral("Server")}
      << Line{Line::Text, QStringLiteral("das Zwatter-Team")} << Line{Line::Blank, {}}
      << Line{Line::Heading, QStringLiteral(u"Dateiübertragung")}
      << Line{Line::Text, QStringLiteral("das Zwatter-Team")} << Line{Line::Blank, {}}
      << Line{Line::Heading, QStringLiteral("Sprachchat")} << Line{Line::Text, QStringLiteral("das Zwatter-Team")}
      << Line{Line::Blank, {}} << Line{Line::Heading, QStringLiteral(u"Smilies und Klänge")}
      << Line{Line::Text, QStringLiteral("das Zwatter-Team")} << Line{Line::Blank, {}}
      << Line{Line::Heading, QStringLiteral("Hilfe")} << Line{Line::Text, QStringLiteral("das Zwatter-Team")}
      << Line{Line::Blank, {}} << Line{Line::Blank, {}} << Line{Line::Blank, {}}
      << Line{Line::Heading, QStringLiteral("Verwendete Bibliotheken")} << Line{Line::Blank, {}};
    // To credit another library, add a row here; the loop below takes its length from the array.
    // The strings are UTF-16 literals ended by a null, which is how QString::fromUtf16() finds
    // their end when no size is given.
    const struct
    {
        const char16_t *name, *use, *authors, *licence;
    } libraries[] = {
        {u"Qt 6", u"Fenster, Netzwerk und Klang", u"The Qt Company Ltd.",
         u"GNU Lesser General Public License, Version 3"},
        {u"QtKeychain", u"Passwort im Schlüsselbund", u"Frank Osterfeld und andere", u"BSD-Lizenz (2 Klauseln)"},
        {u"libsodium", u"Prüfsummen für Passwörter", u"Frank Denis", u"ISC-Lizenz"},
        {u"Opus", u"Sprachkodierung im Sprachchat",
         u"Xiph.Org Foundation, Skype Limited, Octasic, Jean-Marc Valin und andere", u"BSD-Lizenz (3 Klauseln)"},
        {u"speexdsp", u"Jitterpuffer und Rauschunterdrückung", u"Xiph.Org Foundation, Jean-Marc Valin und andere",
         u"BSD-Lizenz (3 Klauseln)"},
    };
    for (const auto &library : libraries) {
        // Six entries per library: name, use, authors, licence and two blanks. The five rows above
        // make 30.
        l << Line{Line::Heading, QString::fromUtf16(library.name)} << Line{Line::Small, QString::fromUtf16(library.use)}
          << Line{Line::Text, QString::fromUtf16(library.authors)}
          << Line{Line::Small, QString::fromUtf16(library.licence)} << Line{Line::Blank, {}} << Line{Line::Blank, {}};
    }
    l << Line{Line::Small, QStringLiteral(u"Die Lizenztexte liegen den Bibliotheken bei, "
                                          u"unter Debian in /usr/share/doc/<Paket>/copyright.")}
      << Line{Line::Blank, {}}
      << Line{Line::Small, QStringLiteral(u"Zwatter wird ohne jede Gewährleistung weitergegeben.")}
      << Line{Line::Blank, {}} << Line{Line::Blank, {}} << Line{Line::Blank, {}}
      << Line{Line::Heading, QStringLiteral("Danke")}
      << Line{Line::Text, QStringLiteral(u"allen, die mitchatten, testen und Fehler melden!")} << Line{Line::Blank, {}}
      << Line{Line::Blank, {}} << Line{Line::Text, QStringLiteral(u"Viel Spaß beim Zwattern!")} << Line{Line::Blank, {}}
      << Line{Line::Blank, {}} << Line{Line::Blank, {}} << Line{Line::Blank, {}}
      << Line{Line::Text, QStringLiteral(u"© 2005 das Zwatter-Team")};
    // And out again at the top before the box closes.
    for (int i = 0; i < 15; ++i)
        l << Line{Line::Blank, {}};
    return l;
}

} // namespace

// Replaces whatever the document held, so it can be called again on the same one.
void build(QTextDocument &doc, const QString &version)
{
    doc.clear();
    doc.setDefaultFont(QFont(QStringLiteral("Verdana"), 8));
    // Centring needs a width to centre in; longer lines, such as the note on the licence texts,
    // wrap at it.
    doc.setTextWidth(Width);
    QTextCursor cursor(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    bool first = true;
    for (const Line &line : lines(version)) {
        // A fresh format for each line, so the title's size and colour do not run on into the
        // lines after it. Font and size are set on the text itself and do not rest on the
        // document's default font.
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Verdana")});
        f.setFontPointSize(8);
        f.setForeground(QColor(0x20, 0x20, 0x20));
        switch (line.kind) {
        // Only what differs from the 8 point dark grey set above is changed here: the title gets
        // size, weight and colour, a heading keeps the size.
        case Line::Title:
            f.setFontPointSize(14);
            f.setFontWeight(QFont::Bold);
            f.setForeground(QColor(0x00, 0x3c, 0x9c));
            break;
        case Line::Heading:
            f.setFontWeight(QFont::Bold);
            f.setForeground(QColor(0x00, 0x3c, 0x9c));
            break;
        case Line::Small:
            f.setFontPointSize(7);
            f.setForeground(QColor(0x54, 0x54, 0x54));
            break;
        // Named instead of left to a default, so that compilers which check switches over enums
        // can warn when a new kind has no case.
        case Line::Blank:
        case Line::Text:
            break;
        }
        // A cleared document already holds one empty block. The first line goes into it; inserting
        // a block there too would leave an extra empty line at the top.
        if (first)
            cursor.setBlockFormat(centred);
        else
            cursor.insertBlock(centred);
        first = false;
        // An empty line still carries its size, so the spacing is the same everywhere.
        cursor.insertText(line.text.isEmpty() ? QStringLiteral(" ") : line.text, f);
    }
}

// The document lives only for this call; the returned bytes are all that remains of it. As in
// build(), the version is used as given, and an empty one leaves just the word "Version " on its
// line.
QByteArray rtf(const QString &version)
{
    QTextDocument doc;
    build(doc, version);
    return RtfWriter::write(doc);
}

}
