// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

/// Runs `act` on the next modal dialog as soon as it is open, so a test can drive a
/// dialog that a call under test opens with exec(). Gives up after five seconds.
inline void whenOpen(std::function<void(QDialog *)> act)
{
    auto *poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            poll->deleteLater();
            act(dialog);
        } else if (++*tries > 500) {
            poll->deleteLater();
        }
    });
    poll->start(10);
}
