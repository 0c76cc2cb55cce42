// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class QTextCursor;

/// Reads RTF (as rich-edit controls, word processors and other clients write it) and
/// inserts it as formatted text at a cursor. The input comes from other people over
/// the network: the reader never crashes, never hangs and never allocates without
/// bound; truncated input renders what came before it. Text that is not RTF is
/// inserted as plain text with the cursor's format.
namespace RtfReader {

/// Inserts the document at the cursor, which ends up after the inserted text.
/// Formatting the RTF leaves unsaid is the cursor's. Limits: groups nest 200 deep and
/// documents 16 deep (deeper ones are not shown); 1024 fonts and colours per table;
/// 16 MB of data per picture; a picture over 4096 pixels a side, or past 64 MB of
/// decoded pictures in one insert, shows the placeholder; shown at most 2048 pixels a
/// side. Pictures keep their PNG or JPEG bytes for the writer.
void insert(QTextCursor &cursor, QByteArrayView rtf);
/// The same for RTF held as text (as it arrives on the wire): encoded in
/// Windows-1252 first.
void insert(QTextCursor &cursor, const QString &rtf);

/// True when the text starts (after blanks) with "{\rtf".
bool isRtf(QByteArrayView text);

}
