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
void insert(QTextCursor &cursor, QByteArrayView rtf);
/// The same for RTF held as text (as it arrives on the wire): encoded in
/// Windows-1252 first.
void insert(QTextCursor &cursor, const QString &rtf);

/// True when the text starts (after blanks) with "{\rtf".
bool isRtf(QByteArrayView text);

}
