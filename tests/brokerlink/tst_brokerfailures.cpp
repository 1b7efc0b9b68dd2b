// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerfailures.h"
#include "mqttclient.h"
#include "mqttsubscriber.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Both clients, the publisher's (MqttClient over libmosquitto) and the
// subscriber (MqttSubscriber over BrokerSocket), against every broker of
// the one table of failures: each says the failure in BrokerMessages'
// words, the same again as it goes on trying, and never the password; a
// broker set up to take them is connected to.
class TestBrokerFailures : public QObject
{
    Q_OBJECT

private slots:
    void bothClientsSayTheSame_data() { BrokerFailures::addRows(); }
    void bothClientsSayTheSame();
};

void TestBrokerFailures::bothClientsSayTheSame()
{
    QFETCH(int, failure);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BrokerFailures failures(dir.path());
    BrokerConnection connection;
    QString error;
    QVERIFY2(failures.setUp(failure, connection, error), qPrintable(error));
    const QString says = failures.expected(connection);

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
    QTRY_VERIFY_WITH_TIMEOUT(clientFailed.size() >= 2 && subscriberFailed.size() >= 2, 15000);
    for (const QSignalSpy *failed : {&clientFailed, &subscriberFailed}) {
        for (int attempt = 0; attempt < 2; ++attempt)
            QCOMPARE(failed->at(attempt).first().toString(), says);
    }
    QVERIFY(connection.password.isEmpty()
            || !says.contains(QString::fromUtf8(connection.password)));
    QCOMPARE(clientConnected.size(), 0);
    QCOMPARE(subscriberConnected.size(), 0);
}

QTEST_GUILESS_MAIN(TestBrokerFailures)
#include "tst_brokerfailures.moc"
