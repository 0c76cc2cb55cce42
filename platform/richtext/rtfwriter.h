// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

class QTextDocument;
class QTextDocumentFragment;

/// Writes RTF in the form a rich-edit control writes it: 7-bit text, a font table, a
/// colour table with its empty first entry, runs with \f \fs \cf \b \i \ul \strike,
/// \par per paragraph, pictures as \pngblip. Characters outside Windows-1252 are
/// written as \uN with a "?" fallback, so any Unicode text survives.
namespace RtfWriter {

/// Runs say only what changed since the run before, in the rich-edit manner: what the
/// first run leaves unsaid (bold, italic, underline, strike off, colour "auto") takes
/// the reader's cursor format. Pictures read from RTF go out with their original PNG or
/// JPEG bytes (\pngblip or \jpegblip); others are encoded as PNG from the document's
/// image resource.
QByteArray write(const QTextDocument &document);
/// A fragment carries no image resources: only its pictures read from RTF are written.
QByteArray write(const QTextDocumentFragment &fragment);

}
