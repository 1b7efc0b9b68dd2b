// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerconnection.h"
#include "mosquittobroker.h"
#include "mqttclient.h"
#include "mqttsubscriber.h"
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// TLS to a real Mosquitto: both clients (MqttClient over libmosquitto,
// MqttSubscriber over BrokerSocket) put each failure in the same, specific
// words, and a CA file that cannot work is refused before connecting.
class TestBrokerTls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bothClientsSayTheSame_data();
    void bothClientsSayTheSame();
    void unusableCaFileIsRefused_data();
    void unusableCaFileIsRefused();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    TestCertificates m_certificates;
};

void TestBrokerTls::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_certificates.make(m_dir->filePath(QStringLiteral("tls"))));
    m_broker = std::make_unique<MosquittoBroker>(m_dir->filePath(QStringLiteral("broker")));
}

void TestBrokerTls::cleanup()
{
    m_broker.reset();
    m_dir.reset();
}

void TestBrokerTls::bothClientsSayTheSame_data()
{
    QTest::addColumn<QString>("server"); // valid, expired, plain
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("ca"); // ca, other
    QTest::addColumn<QString>("says"); // empty: it connects
    QTest::newRow("right CA") << "valid"
                              << "127.0.0.1"
                              << "ca" << QString();
    QTest::newRow("wrong CA") << "valid"
                              << "127.0.0.1"
                              << "other"
                              << "the broker's certificate is not signed by the CA in";
    QTest::newRow("certificate for another host")
        << "valid"
        << "localhost"
        << "ca"
        << "the broker's certificate is not for host localhost";
    QTest::newRow("expired certificate") << "expired"
                                         << "127.0.0.1"
                                         << "ca"
                                         << "the broker's certificate has expired";
    QTest::newRow("plain port") << "plain"
                                << "127.0.0.1"
                                << "ca"
                                << "the broker does not speak TLS on port";
}

void TestBrokerTls::bothClientsSayTheSame()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QFETCH(QString, ca);
    QFETCH(QString, says);
    if (server == u"valid")
        m_broker->setExtraConfig(m_certificates.serverConfig);
    else if (server == u"expired")
        m_broker->setExtraConfig(m_certificates.expiredServerConfig);
    QString error;
    QVERIFY2(m_broker->start(&error), qPrintable(error));

    BrokerConnection connection;
    QVERIFY2(BrokerAddress::parse(QStringLiteral("mqtts://%1:%2").arg(host).arg(m_broker->port()),
                                  connection.address, error),
             qPrintable(error));
    connection.caFile = ca == u"ca" ? m_certificates.caFile : m_certificates.otherCaFile;
    connection.firstRetryMs = 50;
    connection.maxRetryMs = 400;
    QVERIFY2(connection.check(error), qPrintable(error));

    MqttClient::Options clientOptions;
    static_cast<BrokerConnection &>(clientOptions) = connection;
    clientOptions.clientId = QStringLiteral("tst-publisher");
    MqttClient client(clientOptions);
    MqttSubscriber::Options subscriberOptions;
    static_cast<BrokerConnection &>(subscriberOptions) = connection;
    subscriberOptions.clientId = QStringLiteral("tst-subscriber");
    MqttSubscriber subscriber(subscriberOptions);

    QSignalSpy clientConnected(&client, &MqttClient::connected);
    QSignalSpy clientFailed(&client, &MqttClient::connectionFailed);
    QSignalSpy subscriberConnected(&subscriber, &MqttSubscriber::connected);
    QSignalSpy subscriberFailed(&subscriber, &MqttSubscriber::connectionFailed);
    client.start();
    subscriber.start();
    if (says.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!clientConnected.isEmpty() && !subscriberConnected.isEmpty(),
                                 15000);
        QCOMPARE(clientFailed.size(), 0);
        QCOMPARE(subscriberFailed.size(), 0);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!clientFailed.isEmpty() && !subscriberFailed.isEmpty(), 15000);
    const QString clientSays = clientFailed.first().first().toString();
    const QString subscriberSays = subscriberFailed.first().first().toString();
    QVERIFY2(clientSays.contains(says), qPrintable(clientSays));
    QCOMPARE(subscriberSays, clientSays);
    QCOMPARE(clientConnected.size(), 0);
    QCOMPARE(subscriberConnected.size(), 0);
}

void TestBrokerTls::unusableCaFileIsRefused_data()
{
    QTest::addColumn<QString>("file"); // in the test's folder; "ca": the test CA
    QTest::addColumn<QByteArray>("content"); // written unless empty
    QTest::addColumn<QString>("says"); // empty: usable
    QTest::newRow("the CA") << "ca" << QByteArray() << QString();
    QTest::newRow("text") << "notes.pem" << QByteArray("not a certificate\n")
                          << "holds no certificate";
    QTest::newRow("a key, no certificate")
        << "key.pem" << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")
        << "holds no certificate";
    QTest::newRow("a broken certificate")
        << "broken.pem"
        << QByteArray("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")
        << "holds no certificate";
    QTest::newRow("missing") << "none.pem" << QByteArray() << "cannot read the CA file";
    QTest::newRow("a folder") << "." << QByteArray() << "cannot read the CA file";
}

void TestBrokerTls::unusableCaFileIsRefused()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    const QString path = file == u"ca" ? m_certificates.caFile : m_dir->filePath(file);
    if (!content.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    BrokerConnection connection;
    QString error;
    QVERIFY(BrokerAddress::parse(QStringLiteral("mqtts://127.0.0.1"), connection.address, error));
    connection.caFile = path;
    const bool usable = connection.check(error);
    QCOMPARE(usable, says.isEmpty());
    if (!usable) {
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY2(!error.contains(u"error:"), qPrintable(error)); // no raw OpenSSL text
    }
}

QTEST_GUILESS_MAIN(TestBrokerTls)
#include "tst_brokertls.moc"
