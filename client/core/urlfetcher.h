// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

/// Fetches the text of one web page (the server address a login may name): no
/// proxy, never from a cache, at most MaxBytes bytes, nothing trimmed. Any failure
/// gives the empty text. Asynchronous: the answer comes through the callback.
class UrlFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxBytes = 50000;
    static constexpr int TimeoutMs = 15000;

    explicit UrlFetcher(QObject *parent = nullptr);

    /// `done` runs exactly once, on the event loop, with the page's text.
    void fetchUrlText(const QString &url, std::function<void(const QString &)> done);

private:
    QNetworkAccessManager *m_manager;
};
