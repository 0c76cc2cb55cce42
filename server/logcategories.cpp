// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/logcategories.h"

// Debug messages are off unless a rule turns them on.
Q_LOGGING_CATEGORY(lcServerRouter, "zw.server.router", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerLogin, "zw.server.login", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerSlots, "zw.server.slots", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerVoice, "zw.server.voice", QtInfoMsg)
