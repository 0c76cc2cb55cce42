// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

/// A temporary program folder for one test: a fresh, empty, writable folder that
/// is removed with the object. Copy data into it with copyData().
class TestProgramFolder
{
public:
    TestProgramFolder();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    /// Copies the repository's data/ folder into this one.
    bool copyData() const;

private:
    QTemporaryDir m_dir;
};
