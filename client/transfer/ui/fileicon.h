// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

/// GetFileTypeIcon: the desktop's icon for the kind of file the name says (by the
/// text after its last ".", or the whole name when it has none), from the MIME
/// database and the icon theme; a generic file icon when the theme has none.
QIcon fileTypeIcon(const QString &fileName);
