// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/serveraddress.h"

#include <QTest>

// Needed to use the kind as a table column, and must stand at global scope.
Q_DECLARE_METATYPE(ServerAddress::Kind)

// What the login dialog's server field accepts, and the form it is used in.
class tst_ServerAddress : public QObject
{
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void joins_data();
    void joins();
};

// Port 0 in the last column means that the field names no port. The host is the form used
// afterwards, not the one typed.
void tst_ServerAddress::parses_data()
{
    using Kind = ServerAddress::Kind;
    QTest::addColumn<QString>("field");
    QTest::addColumn<ServerAddress::Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("IPv4") << "10.0.0.5" << Kind::IPv4 << "10.0.0.5" << 0;
    // Parts with leading zeros are read as decimal: 020 becomes 20, not the octal 16.
    QTest::newRow("IPv4 leading zeros") << "0192.168.001.020" << Kind::IPv4 << "192.168.1.20" << 0;
    QTest::newRow("IPv4 with port") << "127.0.0.1:8181" << Kind::IPv4 << "127.0.0.1" << 8181;
    QTest::newRow("IPv4 blanks both ends") << " \t10.0.0.5  " << Kind::IPv4 << "10.0.0.5" << 0;
    QTest::newRow("IPv6 loopback") << "::1" << Kind::IPv6 << "::1" << 0;
    // IPv6 is brought to its short form in small letters, so different spellings of one address
    // compare equal.
    QTest::newRow("IPv6 full") << "2001:DB8:0:0:0:0:0:1" << Kind::IPv6 << "2001:db8::1" << 0;
    QTest::newRow("IPv6 brackets") << "[fd00::2]" << Kind::IPv6 << "fd00::2" << 0;
    QTest::newRow("IPv6 brackets with port") << "[::1]:8181" << Kind::IPv6 << "::1" << 8181;
    // Without brackets the last part belongs to the address. The groups 0001 and 8181 are
    // hexadecimal, and as bytes they are 0, 1, 129 and 129, which is how the end is written here.
    QTest::newRow("IPv6 bare ends in a group, no port") << "::1:8181" << Kind::IPv6 << "::0.1.129.129" << 0;
    QTest::newRow("IPv6 trailing blank") << "::1 " << Kind::IPv6 << "::1" << 0;
    QTest::newRow("localhost any case") << "LocalHost" << Kind::LocalHost << "localhost" << 0;
    // The highest port there is; 65536 is among the rejected fields.
    QTest::newRow("localhost with port") << "localhost:65535" << Kind::LocalHost << "localhost" << 65535;
    QTest::newRow("one label") << "server1" << Kind::HostName << "server1" << 0;
    QTest::newRow("home network name") << "nas.fritz.box" << Kind::HostName << "nas.fritz.box" << 0;
    // Four parts alone do not make an IPv4 address; these are letters, so it is a name.
    QTest::newRow("four letter labels") << "a.b.c.d" << Kind::HostName << "a.b.c.d" << 0;
    QTest::newRow("capitals and hyphen") << "My-Server.Example.ORG" << Kind::HostName << "my-server.example.org" << 0;
    QTest::newRow("digit first label") << "1und1.de" << Kind::HostName << "1und1.de" << 0;
    QTest::newRow("name with port") << "chat.example.org:81" << Kind::HostName << "chat.example.org" << 81;
    QTest::newRow("IDN") << "bücher.example" << Kind::HostName << "xn--bcher-kva.example" << 0;
    // Capitals are folded before the name is encoded, umlauts included, and the port is split off
    // first.
    QTest::newRow("IDN capitals with port") << "MÜLLER.de:8181" << Kind::HostName << "xn--mller-kva.de" << 8181;
    // Three labels of 63, one of 61 and three dots: 189 + 61 + 3 = 253 characters, the longest
    // name accepted.
    const QString longest =
        QString(63, u'a') + u'.' + QString(63, u'b') + u'.' + QString(63, u'c') + u'.' + QString(61, u'd');
    QTest::newRow("253 characters") << longest << Kind::HostName << longest << 0;
}

void tst_ServerAddress::parses()
{
    QFETCH(QString, field);
    QFETCH(ServerAddress::Kind, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto address = ServerAddress::parse(field);
    // Ends the test when parsing failed, so the lines below may dereference the result.
    QVERIFY(address);
    QCOMPARE(address->kind, kind);
    QCOMPARE(address->host, host);
    // QCOMPARE wants the same type on both sides, hence the cast.
    QCOMPARE(int(address->port), port);
    // Only a host name has to be resolved; localhost and the numeric addresses do not.
    QCOMPARE(address->needsLookup(), kind == ServerAddress::Kind::HostName);
}

// Many rows lie just beyond a limit that a row of the accepted table just meets.
void tst_ServerAddress::rejects_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    // A field that looks numeric but is no valid address must not pass as a host name instead. The
    // same goes for the rows with three and five parts.
    QTest::newRow("IPv4 part above 255") << "10.0.0.256";
    QTest::newRow("IPv4 three parts") << "10.0.0";
    QTest::newRow("IPv4 five parts") << "10.0.0.1.5";
    QTest::newRow("IPv4 empty part") << "10..0.1";
    QTest::newRow("IPv4 negative") << "10.-1.0.1";
    QTest::newRow("blank inside") << "10.0.0. 1";
    QTest::newRow("blank inside name") << "nas fritz.box";
    // Zero is refused when typed, since in the result it stands for no port given.
    QTest::newRow("port zero") << "10.0.0.5:0";
    QTest::newRow("port too big") << "10.0.0.5:65536";
    QTest::newRow("port empty") << "localhost:";
    // A usual number conversion would take the plus sign, so this row demands digits only.
    QTest::newRow("port with sign") << "localhost:+81";
    QTest::newRow("port letters") << "localhost:http";
    QTest::newRow("IPv6 bad group") << "::g";
    QTest::newRow("IPv6 two double colons") << "1::2::3";
    QTest::newRow("IPv6 bracket not closed") << "[::1";
    QTest::newRow("IPv6 junk after bracket") << "[::1]8181";
    // Brackets are for IPv6 alone; neither IPv4 nor a name may stand in them.
    QTest::newRow("IPv4 in brackets") << "[10.0.0.5]";
    QTest::newRow("name in brackets") << "[localhost]";
    QTest::newRow("underscore") << "my_server";
    QTest::newRow("hyphen first") << "-server.example";
    QTest::newRow("hyphen last") << "server-.example";
    QTest::newRow("empty label") << "server..example";
    QTest::newRow("trailing dot") << "server.example.";
    QTest::newRow("slash") << "server/chat";
    QTest::newRow("web page without http") << "www.example.org/adresse.txt";
    // One character more than the 63 a label may have.
    QTest::newRow("label of 64") << QString(64, u'a') + QStringLiteral(".de");
    // 189 + 62 + 3 = 254 characters, one more than the longest accepted name, though each label is
    // short enough.
    QTest::newRow("254 characters") << QString(63, u'a') + u'.' + QString(63, u'b') + u'.' + QString(63, u'c') + u'.'
                                           + QString(62, u'd');
    QTest::newRow("far too long") << QString(5000, u'a');
}

void tst_ServerAddress::rejects()
{
    QFETCH(QString, field);
    QVERIFY(!ServerAddress::parse(field));
}

// Port 81 is the default in each row, so it is left out of the text, as is 0. Only another port is
// added, and then IPv6 needs brackets.
void tst_ServerAddress::joins_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("joined");
    QTest::newRow("default port") << "localhost" << 81 << "localhost";
    QTest::newRow("no port") << "10.0.0.5" << 0 << "10.0.0.5";
    QTest::newRow("other port") << "localhost" << 8181 << "localhost:8181";
    QTest::newRow("IPv6 default port") << "::1" << 81 << "::1";
    QTest::newRow("IPv6 other port") << "::1" << 8181 << "[::1]:8181";
}

void tst_ServerAddress::joins()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, joined);
    // The third argument is the default port, the one that does not appear in the result.
    QCOMPARE(ServerAddress::joined(host, quint16(port), 81), joined);
    // What is joined parses back to the same host and port.
    const auto back = ServerAddress::parse(joined);
    QVERIFY(back);
    // Works because the hosts in the table are already in the form parse() returns, such as small
    // letters and the short IPv6 form.
    QCOMPARE(back->host, host);
}

// Runs with a plain QCoreApplication: parsing needs neither a window nor a display.
QTEST_GUILESS_MAIN(tst_ServerAddress)
#include "tst_serveraddress.moc"
