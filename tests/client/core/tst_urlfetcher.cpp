// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/urlfetcher.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// A one-page web server on 127.0.0.1 that answers every request with `body`.
class PageServer : public QObject
{
public:
    // With closeWithoutAnswer the server still reads the whole request but then hangs up without
    // sending a byte.
    explicit PageServer(QByteArray body, bool closeWithoutAnswer = false)
        : m_body(std::move(body)), m_closeWithoutAnswer(closeWithoutAnswer)
    {
        // Port 0 lets the system pick a free port. url() asks the server for the one it got.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request can arrive in several pieces, so they are gathered until the blank
                // line that ends the HTTP header.
                m_request += socket->readAll();
                if (!m_request.contains("\r\n\r\n"))
                    return;
                if (!m_closeWithoutAnswer) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                }
                // Closes only after the bytes still waiting to be written have gone out, so the
                // answer is not cut off.
                socket->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/server.txt").arg(m_server.serverPort()); }
    QByteArray request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_body;
    QByteArray m_request;
    bool m_closeWithoutAnswer;
};

// Fetches over real local connections. Server and fetcher share one thread, so both make progress
// only while fetch() runs the event loop.
class tst_UrlFetcher : public QObject
{
    Q_OBJECT
private slots:
    void fetchesPageText();
    void readsAtMost50000Bytes();
    void failureGivesEmptyText_data();
    void failureGivesEmptyText();

private:
    QString fetch(UrlFetcher &fetcher, const QString &url);
};

// Turns the callback into a return value. The two bracketed markers differ from any text the tests
// expect, so a callback that never comes is not mistaken for an empty page.
QString tst_UrlFetcher::fetch(UrlFetcher &fetcher, const QString &url)
{
    QString result = QStringLiteral("<no answer>");
    bool done = false;
    fetcher.fetchUrlText(url, [&](const QString &text) {
        result = text;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return QStringLiteral("<timeout>");
    return result;
}

void tst_UrlFetcher::fetchesPageText()
{
    // The blank in front and the line end are there to show that the text is passed on unchanged.
    PageServer server(" 10.0.0.5\r\n");
    UrlFetcher fetcher;
    QCOMPARE(fetch(fetcher, server.url()), QStringLiteral(" 10.0.0.5\r\n")); // nothing trimmed
    QVERIFY(server.request().contains("User-Agent: ZWT"));
    // Header names may come in any case, so the request is lowered before the search.
    QVERIFY(server.request().toLower().contains("cache-control: no-cache"));
}

void tst_UrlFetcher::readsAtMost50000Bytes()
{
    // The page is 120000 bytes long, and only the first 50000 may come back.
    PageServer server(QByteArray(120000, 'x'));
    UrlFetcher fetcher;
    QCOMPARE(fetch(fetcher, server.url()).size(), 50000);
}

void tst_UrlFetcher::failureGivesEmptyText_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("nothing listening") << 0;
    QTest::newRow("closed without answer") << 1;
    QTest::newRow("not an address") << 2;
}

void tst_UrlFetcher::failureGivesEmptyText()
{
    QFETCH(int, kind);
    UrlFetcher fetcher;
    QString url;
    // Declared outside the branches because the server has to live until the fetch below has
    // finished.
    std::unique_ptr<PageServer> server;
    if (kind == 0) {
        // Borrows a free port and gives it up at the end of this block, so nothing is listening
        // there when the fetch starts.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    } else if (kind == 1) {
        server = std::make_unique<PageServer>("", true);
        url = server->url();
    } else {
        url = QStringLiteral("http//kaputt");
    }
    // The callback must come even on failure: without it fetch() would return "<timeout>", not
    // empty text.
    QCOMPARE(fetch(fetcher, url), QString());
}

QTEST_GUILESS_MAIN(tst_UrlFetcher)
#include "tst_urlfetcher.moc"
