// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/dialogs.h"

#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace Dialogs {

namespace {

// Set on the first call of ensureCustomColoursInitialised and not cleared here, so custom colours
// the user mixes later in the run are not overwritten when the dialog opens again.
bool s_customColoursSet = false;
// Written by openFileResult when a choice is accepted: the full path after one file, the folder
// without a trailing slash after several. A cancelled dialog leaves it as it was.
QString s_selection;

/// Moves the dialog over its owner the first time it is shown, as the system's own
/// dialogs would be placed by the program.
class CentreOnShow : public QObject
{
public:
    // The dialog is the filter's parent, so the filter is deleted with it.
    CentreOnShow(QWidget *dialog, const QWidget *owner) : QObject(dialog), m_owner(owner) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The owner may have been destroyed between installing the filter and the show; the dialog
        // then stays where it is. Removing the filter afterwards lets a later show keep the
        // position the user moved it to.
        if (event->type() == QEvent::Show && m_owner) {
            centreOver(static_cast<QWidget *>(watched), m_owner);
            watched->removeEventFilter(this);
        }
        // False passes the event on, so the dialog still handles its own show.
        return false;
    }

private:
    QPointer<const QWidget> m_owner;
};

// Has to run before open(), because the filter acts on the show event.
void centreWhenShown(QWidget *dialog, const QWidget *owner)
{
    if (owner)
        dialog->installEventFilter(new CentreOnShow(dialog, owner));
}

/// The dialog goes when the object its answer is for goes.
void closeWith(QWidget *dialog, QObject *context)
{
    // The finished handlers use the same context as receiver, so once it is gone their callback no
    // longer runs. Without a context the dialog lives until it is closed or its owner goes.
    if (context)
        QObject::connect(context, &QObject::destroyed, dialog, &QObject::deleteLater);
}

} // namespace

QString defaultFolderTitle()
{
    return QStringLiteral("Wählen Sie einen Ordner aus");
}

void centreOver(QWidget *dialog, const QWidget *owner)
{
    if (!dialog || !owner)
        return;
    const QRect ownerFrame = owner->frameGeometry();
    const QRect dialogFrame = dialog->frameGeometry();
    // Dividing by 2.0 keeps half pixels until the final rounding: an owner at 100, 800 wide, and a
    // dialog 301 wide give 100 + 400 - 150.5 = 349.5, so 350.
    const int left = int(std::lround(ownerFrame.left() + ownerFrame.width() / 2.0 - dialogFrame.width() / 2.0));
    const int top = int(std::lround(ownerFrame.top() + ownerFrame.height() / 2.0 - dialogFrame.height() / 2.0));
    dialog->move(left, top);
}

void ensureCustomColoursInitialised()
{
    if (s_customColoursSet)
        return;
    s_customColoursSet = true;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor(254, 254, 254));
}

QColorDialog *showColorDialog(QWidget *owner, quint32 initialColour, QObject *context,
                              std::function<void(const ColourChoice &)> chosen)
{
    ensureCustomColoursInitialised();
    // Qt's own dialog, so the custom colours stay this program's for the run.
    auto *dialog = new QColorDialog(colourFromValue(initialColour), owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    centreWhenShown(dialog, owner);
    closeWith(dialog, context);
    // The dialog stands in as receiver when there is no context. Reading it in the handler works
    // because delete-on-close defers the deletion to the event loop.
    QObject::connect(dialog, &QDialog::finished, context ? context : dialog,
                     [dialog, chosen = std::move(chosen)](int code) {
                         ColourChoice choice;
                         if (code == QDialog::Accepted) {
                             choice.colour = colourValue(dialog->selectedColor());
                             choice.cancelled = false;
                         }
                         // Called after a rejected dialog too, then with ColourChoice's default
                         // values.
                         chosen(choice);
                     });
    // open() returns at once and the answer comes through the callback. The dialog deletes itself
    // on closing, so a caller must not keep the returned pointer unguarded.
    dialog->open();
    return dialog;
}

// Rounds to whole points, with an exact half going to the even neighbour: 85 gives 8, 95 gives 10,
// 86 gives 9.
int pointSizeFromTenths(int tenths)
{
    const int whole = tenths / 10;
    const int rest = tenths % 10;
    if (rest > 5 || (rest == 5 && whole % 2 != 0))
        return whole + 1;
    return whole;
}

QFont fontForDialog(const FontChoice &choice)
{
    QFont font(choice.faceName.left(31));
    // QFont needs a point size above zero, so zero or a negative value becomes 1.
    font.setPointSize(qMax<int>(1, choice.pointSize));
    font.setWeight(choice.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(choice.italic);
    font.setUnderline(choice.underline);
    font.setStrikeOut(choice.strikeThru);
    return font;
}

FontChoice choiceFromFont(const QFont &font, quint32 colour)
{
    FontChoice choice;
    choice.faceName = font.family().left(31);
    // Rounding to whole tenths first removes floating-point noise, so 8.5 arrives as exactly 85
    // and the half rule applies.
    choice.pointSize = qint16(pointSizeFromTenths(int(std::lround(font.pointSizeF() * 10))));
    choice.colour = colour;
    // Weights between normal and bold, such as medium, count as bold too, and fontForDialog turns
    // them into full bold next time.
    choice.bold = font.weight() > QFont::Normal;
    choice.italic = font.italic();
    choice.underline = font.underline();
    choice.strikeThru = font.strikeOut();
    choice.cancelled = false;
    return choice;
}

QFontDialog *showFontDialog(QWidget *owner, const FontChoice &initial, QObject *context,
                            std::function<void(const FontChoice &)> chosen)
{
    auto *dialog = new QFontDialog(fontForDialog(initial), owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFontDialog::DontUseNativeDialog);
    centreWhenShown(dialog, owner);
    closeWith(dialog, context);
    // The initial choice is captured by copy, since the caller's reference may be gone when the
    // dialog closes. Cancelling hands it back unchanged except for the cancelled flag.
    QObject::connect(dialog, &QDialog::finished, context ? context : dialog,
                     [dialog, initial, chosen = std::move(chosen)](int code) {
                         if (code != QDialog::Accepted) {
                             FontChoice cancelled = initial;
                             cancelled.cancelled = true;
                             chosen(cancelled);
                             return;
                         }
                         // Qt's font dialog has no colour of its own; the given one comes back.
                         chosen(choiceFromFont(dialog->selectedFont(), initial.colour));
                     });
    dialog->open();
    return dialog;
}

namespace {

OpenFileResult openFileResult(const QFileDialog &dialog, int code)
{
    OpenFileResult result;
    const QStringList files = dialog.selectedFiles();
    if (code != QDialog::Accepted || files.isEmpty())
        return result;
    const QFileInfo first(files.first());
    result.cancelled = false;
    result.fileCount = int(files.size());
    for (const QString &file : files)
        result.fileNames << QFileInfo(file).fileName();
    // One file, /tmp/a.txt, gives the folder "/tmp/" and remembers the full path; several files
    // from /tmp give "/tmp" without the slash and remember only that folder. Callers joining
    // folder and name must tell the two cases apart.
    if (files.size() == 1) {
        result.folder = first.absolutePath() + u'/';
        s_selection = first.absoluteFilePath();
    } else {
        result.folder = first.absolutePath();
        s_selection = result.folder;
    }
    return result;
}

} // namespace

QFileDialog *openFileDialog(QWidget *owner, QObject *context, std::function<void(const OpenFileResult &)> chosen)
{
    auto *dialog = new QFileDialog(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // A chosen link keeps its own path instead of its target's.
    dialog->setOption(QFileDialog::DontResolveSymlinks);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The file chosen last time is offered again.
    if (!s_selection.isEmpty())
        dialog->selectFile(s_selection);
    centreWhenShown(dialog, owner);
    closeWith(dialog, context);
    QObject::connect(dialog, &QDialog::finished, context ? context : dialog,
                     [dialog, chosen = std::move(chosen)](int code) { chosen(openFileResult(*dialog, code)); });
    dialog->open();
    return dialog;
}

QString selectionBuffer()
{
    return s_selection;
}

namespace {

void setUpFolderBrowser(QFileDialog &dialog, const QString &title)
{
    dialog.setWindowTitle(title.isEmpty() ? defaultFolderTitle() : title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
}

// An empty string stands for a cancelled dialog.
QString chosenFolder(const QFileDialog &dialog, int result)
{
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

// Returns while the dialog is still open; the callback later receives the chosen path, or an empty
// string after cancelling.
QFileDialog *browseForFolder(QWidget *owner, const QString &title, QObject *context,
                             std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(owner);
    setUpFolderBrowser(*dialog, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    closeWith(dialog, context);
    QObject::connect(dialog, &QDialog::finished, context,
                     [dialog, chosen = std::move(chosen)](int result) { chosen(chosenFolder(*dialog, result)); });
    dialog->open();
    return dialog;
}

}
