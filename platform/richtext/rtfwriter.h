#pragma once

#include <QByteArray>

class QTextDocument;
class QTextDocumentFragment;

/// Writes RTF in the form a rich-edit control writes it: 7-bit text, a font table, a
/// colour table with its empty first entry, runs with \f \fs \cf \b \i \ul \strike,
/// \par per paragraph, pictures as \pngblip. Characters outside Windows-1252 are
/// written as \uN with a "?" fallback, so any Unicode text survives.
namespace RtfWriter {

QByteArray write(const QTextDocument &document);
QByteArray write(const QTextDocumentFragment &fragment);

}
