// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokeraddress.h"
#include "metername.h"
#include "publishtopics.h"

#include <QTest>

// Broker addresses, meter names and topic prefixes as a user types them.
class TestBrokerAddress : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void refuses_data();
    void refuses();
    void meterNames_data();
    void meterNames();
    void defaultMeterName_data();
    void defaultMeterName();
    void prefixes_data();
    void prefixes();
};

void TestBrokerAddress::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("plain") << "mqtt://broker" << false << ""
                           << "broker" << 1883;
    QTest::newRow("tls default port") << "mqtts://broker.lab" << true << ""
                                      << "broker.lab" << 8883;
    QTest::newRow("user and port") << "mqtt://anna@10.0.0.5:1884" << false << "anna"
                                   << "10.0.0.5" << 1884;
    QTest::newRow("scheme in capitals") << "MQTTS://bench@Broker:9000/" << true << "bench"
                                        << "broker" << 9000;
    QTest::newRow("IPv6") << "mqtt://[::1]:1999" << false << ""
                          << "::1" << 1999;
    QTest::newRow("blanks around") << "  mqtt://b  " << false << ""
                                   << "b" << 1883;
    // Without a scheme, plain MQTT.
    QTest::newRow("bare host") << "broker.lan" << false << ""
                               << "broker.lan" << 1883;
    QTest::newRow("bare host and port") << " 192.168.1.10:1884 " << false << ""
                                        << "192.168.1.10" << 1884;
    QTest::newRow("bare user") << "anna@broker.lan" << false << "anna"
                               << "broker.lan" << 1883;
    QTest::newRow("bare IPv6") << "[::1]:1999" << false << ""
                               << "::1" << 1999;
}

void TestBrokerAddress::parses()
{
    QFETCH(QString, text);
    BrokerAddress address;
    QString error;
    QVERIFY2(BrokerAddress::parse(text, address, error), qPrintable(error));
    QTEST(address.tls, "tls");
    QTEST(address.user, "user");
    QTEST(address.host, "host");
    QTEST(int(address.port), "port");
}

void TestBrokerAddress::refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");
    QTest::newRow("blank inside") << "broker lab:1883"
                                  << "not a broker address";
    QTest::newRow("bare password") << "anna:secret@broker"
                                   << "must not hold a password";
    QTest::newRow("bare empty user") << "@broker"
                                     << "empty user name";
    QTest::newRow("bare port only") << ":1883"
                                    << "names no host";
    QTest::newRow("bare path") << "broker/topic"
                               << "more than USER@HOST:PORT";
    QTest::newRow("http") << "http://broker"
                          << "mqtt:// or mqtts://";
    QTest::newRow("password") << "mqtt://anna:secret@broker"
                              << "must not hold a password";
    QTest::newRow("empty password") << "mqtt://anna:@broker"
                                    << "must not hold a password";
    QTest::newRow("no host") << "mqtt://:1883"
                             << "names no host";
    QTest::newRow("path") << "mqtt://broker/topic"
                          << "more than USER@HOST:PORT";
    QTest::newRow("query") << "mqtt://broker?x=1"
                           << "more than USER@HOST:PORT";
    QTest::newRow("port 0") << "mqtt://broker:0"
                            << "from 1 to 65535";
    QTest::newRow("port too big") << "mqtt://broker:70000"
                                  << "";
    QTest::newRow("empty user") << "mqtt://@broker"
                                << "empty user name";
    QTest::newRow("empty") << ""
                           << "not a broker address";
}

void TestBrokerAddress::refuses()
{
    QFETCH(QString, text);
    QFETCH(QString, says);
    BrokerAddress address;
    QString error;
    QVERIFY(!BrokerAddress::parse(text, address, error));
    QVERIFY2(error.contains(says), qPrintable(error));
    // A refused password never comes back in the message.
    QVERIFY(!error.contains(u"secret"));
}

void TestBrokerAddress::meterNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("says"); // empty: allowed
    QTest::newRow("default form") << "bench3-COM1"
                                  << "";
    QTest::newRow("underscore") << "lab_2"
                                << "";
    QTest::newRow("64 characters") << QString(64, u'a') << "";
    QTest::newRow("65 characters") << QString(65, u'a') << "at most 64";
    QTest::newRow("empty") << ""
                           << "empty";
    QTest::newRow("slash") << "a/b"
                           << "\"/\"";
    QTest::newRow("parent") << ".."
                            << "\".\"";
    QTest::newRow("wildcard") << "m+"
                              << "\"+\"";
    QTest::newRow("blank") << "bench 3"
                           << "\" \"";
    QTest::newRow("non-ASCII letter") << "Mäander"
                                      << "\"ä\"";
    // It would read as an option to a command given the folder named after it.
    QTest::newRow("leading dash") << "-rf"
                                  << "must start with a letter or a digit";
    QTest::newRow("leading underscore") << "_lab"
                                        << "must start with a letter or a digit";
    QTest::newRow("leading digit") << "3bench"
                                   << "";
}

void TestBrokerAddress::meterNames()
{
    QFETCH(QString, name);
    QFETCH(QString, says);
    const QString error = MeterName::check(name);
    if (says.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else {
        QVERIFY2(error.contains(says), qPrintable(error));
    }
}

void TestBrokerAddress::defaultMeterName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("name");
    QTest::newRow("short host") << "bench3"
                                << "" << 1 << "bench3-COM1";
    QTest::newRow("qualified host") << "bench3.lab.example"
                                    << "" << 12 << "bench3-COM12";
    QTest::newRow("odd characters") << "Büro PC"
                                    << "" << 2 << "B-ro-PC-COM2";
    QTest::newRow("no host") << ""
                             << "" << 3 << "voltari-COM3";
    QTest::newRow("host starting with a dash") << "-bench"
                                               << "" << 4 << "bench-COM4";
    QTest::newRow("host starting with odd characters") << "Über"
                                                       << "" << 5 << "ber-COM5";
    QTest::newRow("host of odd characters only") << "__"
                                                 << "" << 6 << "voltari-COM6";
    QTest::newRow("long host") << QString(80, u'h') << "" << 16 << QString(58, u'h') + "-COM16";
    // An adapter's own id stands for the port, whatever its COM number.
    QTest::newRow("serial number") << "bench3"
                                   << "A50285BI" << 7 << "bench3-A50285BI";
    QTest::newRow("by-id name") << "bench3"
                                << "FTDI_FT232R_USB_UART_A50285BI" << 2
                                << "bench3-FTDI_FT232R_USB_UART_A50285BI";
    QTest::newRow("odd characters in the id") << "bench3"
                                              << "0001:ab/c" << 1 << "bench3-0001-ab-c";
    QTest::newRow("long id keeps its end")
        << "bench3" << QString(70, u'x') + "SN42" << 1 << "bench3-" + QString(53, u'x') + "SN42";
    QTest::newRow("long host and id") << QString(40, u'h') << QString(50, u'x') + "SN42" << 1
                                      << QString(24, u'h') + "-" + QString(35, u'x') + "SN42";
}

void TestBrokerAddress::defaultMeterName()
{
    QFETCH(QString, host);
    QFETCH(QString, adapter);
    QFETCH(int, com);
    const QString name = MeterName::defaultName(host, adapter, com);
    QTEST(name, "name");
    QVERIFY(MeterName::isValid(name));
}

void TestBrokerAddress::prefixes_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("default") << "voltari/bench3-COM1" << true;
    QTest::newRow("deeper") << "site/lab/bench" << true;
    QTest::newRow("plus") << "voltari/+" << false;
    QTest::newRow("hash") << "voltari/#" << false;
    QTest::newRow("trailing slash") << "voltari/" << false;
    QTest::newRow("leading slash") << "/voltari" << false;
    QTest::newRow("empty") << "" << false;
}

void TestBrokerAddress::prefixes()
{
    QFETCH(QString, prefix);
    QTEST(PublishTopics::checkPrefix(prefix).isEmpty(), "allowed");
}

QTEST_GUILESS_MAIN(TestBrokerAddress)
#include "tst_brokeraddress.moc"
