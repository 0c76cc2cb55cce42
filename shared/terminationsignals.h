// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGTERM and SIGINT into a queued Qt signal, so the program can run its
/// orderly end on the event loop (a desktop log-out or Ctrl+C loses nothing).
/// One instance per program; the handlers are installed by the constructor.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void onNotified();

    QSocketNotifier *m_notifier = nullptr;
};
