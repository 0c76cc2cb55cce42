// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

/// The credits the about box scrolls: the program, its version, the team and the
/// libraries with their licences, as one centred RTF document.
namespace Credits {

/// Width of the about box's text area, in pixels; the document is laid out for it.
constexpr int Width = 225;

/// Builds the document into `doc` (for measuring and previews).
void build(QTextDocument &doc, const QString &version);
QByteArray rtf(const QString &version);

}
