// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/programfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

// Fills a test's temporary folder with the source tree's data files, keeping their subfolders, and
// stops at the first file that cannot be copied.
TestProgramFolder::TestProgramFolder() = default;

bool TestProgramFolder::copyData() const
{
    const QString source = QStringLiteral(ZW_SOURCE_DIR "/data");
    QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = m_dir.filePath(QDir(source).relativeFilePath(from));
        // QFile::copy() does not create missing folders, so the target's parent must exist first.
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(from, to))
            return false;
    }
    return true;
}
