// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

/// The protected per-user secret store (the desktop's secret service, reached
/// through QtKeychain). Secrets go there or nowhere: without a secret service a
/// read gives the empty text and a write keeps nothing, never a plaintext copy.
///
/// Every call is asynchronous; its callback runs exactly once on the event loop,
/// at the latest after TimeoutMs (a service that does not answer counts as none).
class SecretStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 10000;

    explicit SecretStore(const QString &service, QObject *parent = nullptr);
    ~SecretStore() override;

    QString service() const { return m_service; }

    /// The stored text, or the empty text when there is none or no service answers.
    void read(const QString &key, std::function<void(const QString &)> done);
    /// As read(), but tells a failed store apart: nothing (nullopt) when no service
    /// answered or it refused (a cancelled unlock prompt), the empty text when it
    /// keeps nothing under the key.
    void readEntry(const QString &key, std::function<void(std::optional<QString>)> done);
    /// Keeps the text under the key; an empty text removes the entry. `done(false)`
    /// when no service took it.
    void write(const QString &key, const QString &text, std::function<void(bool)> done = {});
    void remove(const QString &key, std::function<void(bool)> done = {});

    /// Runs the event loop until every call has reported, at most `timeoutMs`; for
    /// the program's end, so the last write is not lost. False on time-out.
    bool waitForPending(int timeoutMs = TimeoutMs);
    int pendingCount() const { return m_pending; }

signals:
    void allFinished();

private:
    void started();
    void finished();

    QString m_service;
    int m_pending = 0;
};
