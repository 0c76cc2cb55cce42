// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shared/colourvalue.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QColorDialog;
class QFileDialog;
class QFontDialog;
class QObject;
class QWidget;

/// The system's colour, font, file-open and folder dialogs as the client uses them:
/// modal to their owner, centred over it, opened without waiting for them (no nested
/// event loop): each call returns the open dialog at once and gives what the user
/// chose, cancelled or not, to a callback. A dialog that cannot open behaves as
/// cancelled.
namespace Dialogs {

/// Colours here are 32-bit values with red in the low byte, then green, then blue.
struct ColourChoice
{
    quint32 colour = 0;
    bool cancelled = true;
};

struct FontChoice
{
    QString faceName;      ///< at most 31 characters
    qint16 pointSize = 10; ///< whole points
    quint32 colour = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeThru = false;
    bool cancelled = false; ///< returned only
};

struct OpenFileResult
{
    int fileCount = 0;
    QStringList fileNames; ///< without their folder
    QString folder;        ///< with a trailing separator when one file was chosen
    bool cancelled = true;
};

/// The colour dialog, opened without waiting for it: `chosen` gets the choice once
/// the user is done. Its sixteen custom colours start as red, green and blue 254 and
/// keep the user's changes for the rest of the run. The dialog goes when `context`
/// (if given) goes, and `chosen` is then never called. Returns the open dialog,
/// which deletes itself when it closes.
QColorDialog *showColorDialog(QWidget *owner, quint32 initialColour, QObject *context,
                              std::function<void(const ColourChoice &choice)> chosen);
/// The font dialog, opened without waiting for it and preset with `initial`:
/// `chosen` gets the user's font (with `initial`'s colour), or `initial` marked
/// cancelled. `context` and the returned dialog as for the colour dialog.
QFontDialog *showFontDialog(QWidget *owner, const FontChoice &initial, QObject *context,
                            std::function<void(const FontChoice &choice)> chosen);
/// The file-open dialog, opened without waiting for it: the file chosen last time
/// is offered again, and `chosen` gets the result once the user is done (the
/// selection buffer already updated). The dialog goes when `context` (if given)
/// goes, and `chosen` is then never called. Returns the open dialog, which deletes
/// itself when it closes.
QFileDialog *openFileDialog(QWidget *owner, QObject *context, std::function<void(const OpenFileResult &result)> chosen);
/// What the last file dialog left: the full path when one file was chosen, the
/// folder when several were.
QString selectionBuffer();
/// The folder browser, opened without waiting for it (no nested event loop): the
/// call returns at once, and `chosen` gets the folder, or an empty text when
/// cancelled, once the user is done. An empty title gives defaultFolderTitle(). The
/// browser goes when `context` goes, and `chosen` is then never called. Returns the
/// open browser, which deletes itself when it closes.
QFileDialog *browseForFolder(QWidget *owner, const QString &title, QObject *context,
                             std::function<void(const QString &folder)> chosen);

QString defaultFolderTitle();

// The rules the dialogs apply, on their own so they can be checked.
/// Sizes in tenths of a point to whole points, halves to the even neighbour
/// (105 gives 10, 115 gives 12).
int pointSizeFromTenths(int tenths);
/// The font the dialog opens with. Bold opens as the bold weight (700): Qt's dialog
/// shows a medium weight (500) as regular, and OK would then drop the bold.
QFont fontForDialog(const FontChoice &choice);
/// What a font the user confirmed means: bold is any weight above normal (400).
FontChoice choiceFromFont(const QFont &font, quint32 colour);
using ::colourFromValue;
using ::colourValue;
/// Places the dialog's centre on the owner's centre, without resizing it.
void centreOver(QWidget *dialog, const QWidget *owner);
/// Sets the sixteen custom colours to their start value once per run.
void ensureCustomColoursInitialised();

}
