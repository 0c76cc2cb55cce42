// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/urlfetcher.h"

#include "shared/cp1252.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

// Fetches one web page and hands its text to a callback. fetchUrlText() starts a request on the
// shared network manager and returns; two handlers on the reply collect bytes until the limit is
// reached or the reply ends. Both go through one closure, which lets the first outcome win, drops
// the reply and calls back.
UrlFetcher::UrlFetcher(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

void UrlFetcher::fetchUrlText(const QString &url, std::function<void(const QString &)> done)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty()) {
        // Even a refused address is answered from the event loop, so the caller never sees its
        // callback run inside this call.
        QTimer::singleShot(0, this, [done] { done(QString()); });
        return;
    }
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZWT"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(TimeoutMs);

    QNetworkReply *reply = m_manager->get(request);
    auto body = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    auto finish = [reply, body, finished, done](bool ok) {
        if (*finished)
            return;
        *finished = true;
        // Disconnected before abort(), which itself emits finished() and would run the handler
        // below again.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
        done(ok ? Cp1252::decode(*body) : QString());
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, finish] {
        // Reads no more than the room left: with 49000 bytes held, 1000 of a 4000 byte chunk are
        // taken.
        body->append(reply->read(MaxBytes - body->size()));
        if (body->size() >= MaxBytes)
            finish(true); // the one read of at most MaxBytes is done
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, finish] {
        if (reply->error() != QNetworkReply::NoError) {
            finish(false);
            return;
        }
        body->append(reply->read(MaxBytes - body->size()));
        finish(true);
    });
}
