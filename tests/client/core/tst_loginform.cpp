#include "client/core/loginform.h"

#include <QHostAddress>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// The login dialog's rules without the dialog: what "Verbinden" submits, the web page
// lookup, and what is remembered where.
class tst_LoginForm : public QObject
{
    Q_OBJECT
private slots:
    void submitsTheTypedLogin_data();
    void submitsTheTypedLogin();
    void pageAnswerAfterCancelSubmitsNothing();
    void typedPasswordWinsOverTheLateStoredOne();
    void remembersNameServerAndFlag();

private:
    QTemporaryDir m_folder;
};

void tst_LoginForm::submitsTheTypedLogin_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("submitted");
    QTest::newRow("address, encrypted") << QStringLiteral("10.0.0.5") << true << true;
    QTest::newRow("address, plain") << QStringLiteral("127.0.0.1") << false << true;
    QTest::newRow("host name") << QStringLiteral("server1") << true << false;
    QTest::newRow("empty") << QString() << true << false;
}

void tst_LoginForm::submitsTheTypedLogin()
{
    QFETCH(QString, server);
    QFETCH(bool, encrypted);
    QFETCH(bool, submitted);
    LoginForm form;
    QSignalSpy spy(&form, &LoginForm::submitted);
    form.setName(QStringLiteral(" Anna "));
    form.setPassword(QStringLiteral("geh|eim"));
    form.setServer(server);
    form.setEncrypted(encrypted);
    form.submit();
    QCOMPARE(spy.size(), submitted ? 1 : 0);
    if (!submitted)
        return;
    const auto request = spy.at(0).at(0).value<LoginRequest>();
    QCOMPARE(request.name, QStringLiteral(" Anna ")); // as typed
    QCOMPARE(request.password, QStringLiteral("geh|eim"));
    QCOMPARE(request.serverAddress, server);
    QCOMPARE(request.encrypted, encrypted);
}

void tst_LoginForm::pageAnswerAfterCancelSubmitsNothing()
{
    // A web server that answers only when told to, each page with its own address.
    QTcpServer web;
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    QList<QPointer<QTcpSocket>> clients;
    connect(&web, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *client = web.nextPendingConnection())
            clients << client;
    });
    auto answer = [](QTcpSocket *client, const QByteArray &address) {
        client->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(address.size())
                      + "\r\nConnection: close\r\n\r\n" + address);
        client->disconnectFromHost();
    };
    const QString page = QStringLiteral("http://127.0.0.1:%1/address.txt").arg(web.serverPort());
    LoginForm form;
    QSignalSpy spy(&form, &LoginForm::submitted);
    form.setServer(page);
    form.submit();
    QVERIFY(form.isFetching());
    form.submit(); // a second "Verbinden" while fetching starts nothing
    QTRY_COMPARE(clients.size(), 1);
    form.cancelLookup();
    QVERIFY(!form.isFetching());

    // A new lookup; the cancelled one is answered first and must not submit.
    form.submit();
    QTRY_COMPARE(clients.size(), 2);
    answer(clients.at(0), "10.0.0.5");
    QTRY_VERIFY(!clients.at(0) || clients.at(0)->state() == QAbstractSocket::UnconnectedState);
    answer(clients.at(1), "10.0.0.6");
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<LoginRequest>().serverAddress, QStringLiteral("10.0.0.6"));
    QVERIFY(!form.isFetching());
}

void tst_LoginForm::typedPasswordWinsOverTheLateStoredOne()
{
    std::function<void(const QString &)> answer;
    LoginForm form;
    form.setPasswordStore([&answer](std::function<void(const QString &)> done) { answer = std::move(done); }, {});
    QSettings settings(m_folder.filePath(QStringLiteral("a.ini")), QSettings::IniFormat);
    form.loadRemembered(settings);
    QVERIFY(answer);
    form.setPassword(QStringLiteral("getippt"));
    QSignalSpy changed(&form, &LoginForm::fieldsChanged);
    answer(QStringLiteral("alt"));
    QCOMPARE(form.password(), QStringLiteral("getippt"));
    QCOMPARE(changed.size(), 0);

    LoginForm untouched;
    untouched.setPasswordStore([&answer](std::function<void(const QString &)> done) { answer = std::move(done); }, {});
    untouched.loadRemembered(settings);
    QSignalSpy shown(&untouched, &LoginForm::fieldsChanged);
    answer(QStringLiteral("alt"));
    QCOMPARE(untouched.password(), QStringLiteral("alt"));
    QCOMPARE(shown.size(), 1);
}

void tst_LoginForm::remembersNameServerAndFlag()
{
    QSettings settings(m_folder.filePath(QStringLiteral("b.ini")), QSettings::IniFormat);
    QString written;
    {
        LoginForm form;
        form.setPasswordStore({}, [&written](const QString &password) { written = password; });
        form.setName(QStringLiteral("Anna-Lena"));
        form.setPassword(QStringLiteral("geheim"));
        form.setServer(QStringLiteral("LOCALHOST"));
        form.setEncrypted(false);
        form.storeRemembered(settings);
    }
    QCOMPARE(settings.value(QStringLiteral("UserData/Name")).toString(), QStringLiteral("Naan-Yran"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(), QStringLiteral("YBPNYUBFG"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Encrypted")).toBool(), false);
    QVERIFY(!settings.contains(QStringLiteral("UserData/Pass")));
    QCOMPARE(written, QStringLiteral("geheim"));
    LoginForm again;
    QSignalSpy shown(&again, &LoginForm::fieldsChanged);
    again.loadRemembered(settings);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(again.name(), QStringLiteral("Anna-Lena"));
    QCOMPARE(again.server(), QStringLiteral("LOCALHOST"));
    QVERIFY(!again.encrypted());
    QCOMPARE(again.password(), QString()); // no password store: nothing read
    // Shown again after a login, the form forgets the password typed before.
    again.setPassword(QStringLiteral("getippt"));
    again.loadRemembered(settings);
    QCOMPARE(again.password(), QString());
}

QTEST_GUILESS_MAIN(tst_LoginForm)
#include "tst_loginform.moc"
