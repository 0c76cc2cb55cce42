// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// What the client drops on purpose (unknown words, answers nobody waits for, a send
// without a connection) leaves a debug line here. Off by default; switch one on with
// QT_LOGGING_RULES="zw.client.dispatcher.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSession)    // zw.client.session
Q_DECLARE_LOGGING_CATEGORY(lcDispatcher) // zw.client.dispatcher
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)   // zw.client.transfer
Q_DECLARE_LOGGING_CATEGORY(lcVoice)      // zw.client.voice
