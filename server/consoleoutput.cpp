// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/consoleoutput.h"

#include <QByteArray>

// The break is appended before the write, so text and newline reach the stream in one call.
void ConsoleOutput::printLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
