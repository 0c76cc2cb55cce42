// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/clientlogging.h"

// Defines the four logging categories, with warnings as the lowest level that is enabled by
// default.
Q_LOGGING_CATEGORY(lcSession, "zw.client.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDispatcher, "zw.client.dispatcher", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTransfer, "zw.client.transfer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVoice, "zw.client.voice", QtWarningMsg)
