// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

/// One run of the server's framing and router over fuzzer input, without sockets:
/// a fresh user table (Anna, an administrator, bound to slot 1, Bernd to slot 2,
/// Carla and Dora offline), the input cut into records of one slot byte (0 to 3),
/// one length byte and that many bytes for that slot's receive buffer. Every cut
/// message is routed; login checks are waited for. Aborts when the server's state
/// breaks a rule: two users on one slot, a user on a slot that never existed, a
/// log line that is not one line or is longer than client text can make it.
void runProtocolInput(QByteArrayView data);
