// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QTextDocument;

/// Web-address detection for the transcript: http://, https://, ftp://, mailto: and
/// www. addresses become links (anchor href set, www. addresses as http://www.…);
/// nothing else becomes clickable.
namespace LinkDetector {

/// Marks the addresses in the document from character position `from` to its end.
void markLinks(QTextDocument *document, int from = 0);

/// True for the addresses a click may open: the schemes above only.
bool isWebAddress(const QString &url);

}
