// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/alerts/attention.h"

#include <QPointer>
#include <QWidget>

/// Attention on real windows: the program is active while any of its windows is
/// the active window; flashing asks the desktop to mark the main window.
class WindowAttention : public Attention
{
public:
    explicit WindowAttention(QWidget *mainWindow) : m_mainWindow(mainWindow) {}
    bool isAppActive() const override;
    void flashMainWindow() override;

private:
    QPointer<QWidget> m_mainWindow;
};
