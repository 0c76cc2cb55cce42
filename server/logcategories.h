// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// What the server drops without a log line, for a developer to see why: every
// category is off by default; QT_LOGGING_RULES="zw.server.*.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcServerRouter)
Q_DECLARE_LOGGING_CATEGORY(lcServerLogin)
Q_DECLARE_LOGGING_CATEGORY(lcServerSlots)
Q_DECLARE_LOGGING_CATEGORY(lcServerVoice)
