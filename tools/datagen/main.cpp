// SPDX-License-Identifier: GPL-3.0-or-later
// zwdatagen: draws the 39 emoticons and synthesises the four alert sounds, writing
// them where the build picks them up, writes the credits, and a contact sheet of all pictures to look at.
//   zwdatagen <repository folder>
#include "client/smilies/smilietable.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"
#include "tools/datagen/credits.h"
#include "tools/datagen/painting.h"
#include "tools/datagen/sounds.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int Side = 25;

QImage render(int index, QImage::Format format, const QColor &background, int side = Side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    Art::draw(p, index, QRectF(0, 0, side, side));
    p.end();
    return image.convertToFormat(format);
}

// The panel's picture: 24-bit colour on the panel's white; `scale` 2 for screens at
// twice the resolution (the "@2x" file beside it).
QImage panelPicture(int index, int scale = 1)
{
    return render(index, QImage::Format_RGB888, Qt::white, Side * scale);
}

// The transcript's picture: transparent around the drawing, so it sits on any line.
QImage transcriptPicture(int index)
{
    return render(index, QImage::Format_ARGB32, Qt::transparent);
}

QByteArray pictureDocument(const QImage &image)
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Arial"), 10)); // the file does not depend on the machine
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("smilie")), image);
    QTextImageFormat format;
    format.setName(QStringLiteral("smilie"));
    format.setWidth(Side);
    format.setHeight(Side);
    QTextCursor(&doc).insertImage(format);
    return RtfWriter::write(doc);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Every picture at its real size and enlarged four times pixel for pixel, with its
// code; below, the panel as the window shows it and a message as the transcript does.
QImage contactSheet(const QString &programFolder)
{
    constexpr int Cell = 116;
    constexpr int Columns = 8;
    const int rows = (SmilieTable::Count + Columns - 1) / Columns;
    QImage sheet(Columns * Cell + 16, rows * (Cell + 24) + 190, QImage::Format_RGB32);
    sheet.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&sheet);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    for (int i = 0; i < SmilieTable::Count; ++i) {
        const QPoint at(8 + (i % Columns) * Cell, 8 + (i / Columns) * (Cell + 24));
        p.fillRect(QRect(at, QSize(Cell - 8, Cell + 16)), Qt::white);
        p.setPen(Qt::black);
        p.drawText(QRect(at.x() + 4, at.y() + 2, Cell - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(i) + QStringLiteral("  ") + SmilieTable::codes()[size_t(i)].toString());
        const QImage picture = panelPicture(i);
        p.drawImage(at + QPoint(Cell - 8 - Side - 4, 2), picture);
        p.drawImage(at + QPoint(4, 24),
                    picture.scaled(Side * 4, Side * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    const int below = 8 + rows * (Cell + 24);

    // The panel: white 265×172, pictures on a 32-pixel grid, the "<" button last.
    const QRect panel(8, below, 265, 172);
    p.fillRect(panel, Qt::white);
    p.setPen(QColor(0xa0, 0xa0, 0xa0));
    p.drawRect(panel.adjusted(0, 0, -1, -1));
    for (int i = 0; i < SmilieTable::Count; ++i)
        p.drawImage(panel.topLeft() + QPoint(8 + 32 * (i % 8), 8 + 32 * (i / 8)), panelPicture(i));
    p.drawRect(QRect(panel.topLeft() + QPoint(232, 137), QSize(25, 24)).adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawText(QRect(panel.topLeft() + QPoint(232, 137), QSize(25, 24)), Qt::AlignCenter, QStringLiteral("<"));

    // A message as the transcript shows it, through the program's own replacement.
    SmilieTable table;
    table.loadSmilieTable(programFolder);
    QTextDocument message;
    message.setDefaultFont(QFont(QStringLiteral("Verdana"), 10));
    message.setTextWidth(Columns * Cell - 300);
    QTextDocument typed;
    typed.setDefaultFont(message.defaultFont());
    QTextCursor(&typed).insertText(QStringLiteral("Hallo :) na, alles klar? (L) Ich hab ein Schaf (SH) gesehen "
                                                  "und eine Schnecke (SN) :D Gute Nacht (S) (*) bis morgen (O) ;)"));
    QTextCursor cursor(&message);
    RtfReader::insert(cursor, table.replaceSmilieCodes(QString::fromLatin1(RtfWriter::write(typed))));
    p.translate(panel.right() + 24, below);
    p.fillRect(QRectF(QPointF(0, 0), message.size()), Qt::white);
    message.drawContents(&p);
    p.end();
    return sheet;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zwdatagen <repository folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (int i = 0; i < SmilieTable::Count; ++i) {
        ok = writeFile(SmilieTable::picturePath(root.filePath(QStringLiteral("data")), i),
                       pictureDocument(transcriptPicture(i)))
             && ok;
        const QString panel = root.filePath(QStringLiteral("client/smilies/ui/pictures/smilie%1.png").arg(i));
        QDir().mkpath(QFileInfo(panel).path());
        ok = panelPicture(i).save(panel, "PNG") && ok;
        ok = panelPicture(i, 2).save(QString(panel).replace(QLatin1String(".png"), QLatin1String("@2x.png")), "PNG")
             && ok;
    }
    for (const Sounds::Sound &sound : Sounds::all())
        ok =
            writeFile(root.filePath(QStringLiteral("data/Sounds/") + sound.fileName), Sounds::wav(sound.samples)) && ok;
    ok = writeFile(root.filePath(QStringLiteral("data/Credits.rtf")), Credits::rtf(QStringLiteral(ZW_VERSION))) && ok;
    {
        // The credits should outlast the box's 1250 pixels of scrolling.
        QTextDocument doc;
        Credits::build(doc, QStringLiteral(ZW_VERSION));
        std::printf("credits: %.0f pixels high\n", doc.size().height());
    }
    ok = contactSheet(root.filePath(QStringLiteral("data")))
             .save(root.filePath(QStringLiteral("tools/datagen/contact-sheet.png")), "PNG")
         && ok;
    return ok ? 0 : 1;
}
