// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// A span of whole seconds as minutes and two-digit seconds ("4:50", "0:07");
/// negative spans read "0:00". What is left of a ban, on the console and in the client.
QString formatMinutesSeconds(qint64 seconds);
