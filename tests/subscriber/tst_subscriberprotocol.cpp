// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttsubscriber.h"
#include "scriptedbroker.h"

#include <QSignalSpy>
#include <QTest>

// MqttSubscriber against a broker that accepts the connection and then
// breaks the protocol: each break ends the connection in words that name
// it, and the pause before the next attempt grows, as the broker that
// accepted is no better than one that refused. A subscription the broker
// never confirms ends the connection too.
class TestSubscriberProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the function of the same name with _data first, then runs the test once for
    // each row it made.
    void breakEndsConnectionAndPauseGrows_data();
    void breakEndsConnectionAndPauseGrows();
    void unconfirmedSubscriptionEndsConnection();

private:
    static MqttSubscriber::Options options(const ScriptedBroker &broker);
};

namespace {

// Packets are written as readable hex with text appended as it is: hex("30 03 0001") + "t" is a
// PUBLISH with remaining length 3, made of a two-byte topic length of 1 and the topic "t".
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text); // spaces are skipped
}

} // namespace

// Shared by both tests. QVERIFY returns without a value and so cannot stand in a function that
// returns Options; an address that does not parse is only warned about here.
MqttSubscriber::Options TestSubscriberProtocol::options(const ScriptedBroker &broker)
{
    MqttSubscriber::Options o;
    QString error;
    if (!BrokerAddress::parse(broker.url(), o.address, error))
        qWarning() << error;
    o.clientId = QStringLiteral("tst-protocol");
    // The row with the kept session depends on this: a session kept by the broker is only a break
    // when a clean one was asked for.
    o.cleanSession = true;
    o.keepAliveSeconds = 600; // no PINGREQ, so no PINGRESP is owed
    // Small enough for the growth and its upper limit to show within four failures: 20, 40, 80,
    // and then 80 again instead of 160.
    o.firstRetryMs = 20;
    o.maxRetryMs = 80;
    return o;
}

// Each row is a script for the broker and the words the failure must contain. An empty `connack`
// or `bad` adds nothing to what the broker says, so a row can break the protocol in the CONNACK
// itself, in its place, or after the subscription.
void TestSubscriberProtocol::breakEndsConnectionAndPauseGrows_data()
{
    QTest::addColumn<QByteArray>("connack"); // the answer to CONNECT
    QTest::addColumn<int>("suback"); // -1: SUBSCRIBE is not waited for
    QTest::addColumn<QByteArray>("bad"); // sent after that
    QTest::addColumn<bool>("flood"); // `bad` again and again
    QTest::addColumn<QString>("says");

    const QByteArray accepted = hex("20 02 00 00");
    QTest::newRow("second CONNACK") << accepted << -1 << accepted << false << "a second CONNACK";
    QTest::newRow("packet type 0") << accepted << -1 << hex("00 00") << false << "type 0";
    // 0x36 is 0011 0110: type 3, PUBLISH, with both QoS bits set, which MQTT forbids. The length
    // is right (2 + 1 + 2 = 5), so the QoS is the only thing wrong.
    QTest::newRow("message at QoS 3")
        << accepted << 1 << hex("36 05 0001") + "t" + "xy" << false << "QoS 3";
    // 0x80 is the SUBACK return code for failure. As it is not negative, the script still waits
    // for the SUBSCRIBE before answering.
    QTest::newRow("refused subscription")
        << accepted << 0x80 << QByteArray() << false << "refused the subscription";
    // Only the lowest bit of the flags byte, session present, may be set in a CONNACK; 02 sets a
    // reserved one, while the return code 00 still accepts.
    QTest::newRow("reserved CONNACK flags")
        << hex("20 02 02 00") << -1 << QByteArray() << false << "CONNACK with reserved flags";
    // Flags 01 say that a session is present, with return code 00.
    QTest::newRow("kept session for a clean one")
        << hex("20 02 01 00") << -1 << QByteArray() << false
        << "a kept session, though a clean one was asked for";
    QTest::newRow("message before CONNACK")
        << QByteArray() << -1 << hex("30 03 0001") + "t" << false << "a PUBLISH before CONNACK";
    // The keep-alive of 600 seconds is far longer than the test may run, so no PINGRESP can be a
    // late answer to a real PINGREQ.
    QTest::newRow("flood of PINGRESP")
        << accepted << 1 << hex("d0 00") << true << "a PINGRESP, though no PINGREQ was sent";
    QTest::newRow("PUBACK") << accepted << 1 << hex("40 02 0001") << false
                            << "a PUBACK for packet 1, though nothing was published";
    QTest::newRow("PUBREC") << accepted << 1 << hex("50 02 0002") << false
                            << "a PUBREC for packet 2";
    // MQTT requires the flags 0010 in a PUBREL, hence 62 and not 60: the packet is well formed,
    // and only its coming is wrong.
    QTest::newRow("PUBREL") << accepted << 1 << hex("62 02 0003") << false
                            << "a PUBREL for packet 3";
    QTest::newRow("PUBCOMP") << accepted << 1 << hex("70 02 0004") << false
                             << "a PUBCOMP for packet 4";
    QTest::newRow("UNSUBACK") << accepted << 1 << hex("b0 02 0005") << false
                              << "an UNSUBACK for packet 5, though nothing was unsubscribed";
    // This follows the genuine SUBACK. The packet id 0x4242 is 66 * 256 + 66 = 16962, far from the
    // ids a client that subscribes once per connection is likely to use.
    QTest::newRow("SUBACK not asked for") << accepted << 1 << hex("90 03 4242 01") << false
                                          << "a SUBACK for packet 16962, which was not";
    QTest::newRow("PINGREQ from the broker")
        << accepted << -1 << hex("c0 00") << false << "broke the MQTT protocol: a PINGREQ";
}

// Checks the words of each failure, not just the first, so every attempt has to run into the same
// break. The pauses are taken from the same signals.
void TestSubscriberProtocol::breakEndsConnectionAndPauseGrows()
{
    QFETCH(QByteArray, connack);
    QFETCH(int, suback);
    QFETCH(QByteArray, bad);
    QFETCH(bool, flood);
    QFETCH(QString, says);

    ScriptedBroker broker;
    // Packet type 1 is CONNECT, and type 8 below is SUBSCRIBE.
    broker.expect(1).send(connack);
    // With -1 the bad packet follows the CONNACK directly, whether or not the client's SUBSCRIBE
    // has arrived.
    if (suback >= 0)
        broker.expect(8).suback(suback);
    if (flood)
        broker.flood(bad, 64 << 20);
    else if (!bad.isEmpty())
        broker.send(bad);
    QVERIFY(broker.start());

    MqttSubscriber subscriber(options(broker));
    connect(&subscriber, &MqttSubscriber::connected, &subscriber,
            [&] { subscriber.subscribe(QStringLiteral("lab/#"), 1); });
    // Set up before start(), so that the first failure, and with it the first pause, is counted.
    QSignalSpy failed(&subscriber, &MqttSubscriber::connectionFailed);
    subscriber.start();
    // At least four, not exactly: retries go on while the event loop runs, so a further one may
    // come in before the condition is looked at again.
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 4, 20000);
    subscriber.stop();

    QList<int> pauses;
    for (const QList<QVariant> &f : failed) {
        const QString text = f.at(0).toString();
        QVERIFY2(text.contains(QStringLiteral("the broker at 127.0.0.1:%1").arg(broker.port())),
                 qPrintable(text));
        QVERIFY2(text.contains(says), qPrintable(text));
        // The signal's second argument is the pause before the next attempt, in milliseconds.
        pauses << f.at(1).toInt();
    }
    // Doubling up to the longest: the connection was up, but not healthy.
    QCOMPARE(pauses.first(4), QList<int>({20, 40, 80, 80}));
}

void TestSubscriberProtocol::unconfirmedSubscriptionEndsConnection()
{
    ScriptedBroker broker;
    // The CONNECT is accepted, so the client does report connected; only the answer to its
    // SUBSCRIBE stays out.
    broker.accept().expect(8); // and no SUBACK
    QVERIFY(broker.start());

    MqttSubscriber::Options o = options(broker);
    o.subscribeTimeoutMs = 1000;
    MqttSubscriber subscriber(o);
    connect(&subscriber, &MqttSubscriber::connected, &subscriber,
            [&] { subscriber.subscribe(QStringLiteral("lab/#"), 1); });
    // Connected after the lambda above, and slots run in the order they were connected: when this
    // spy has its signal, subscribe() has already been called.
    QSignalSpy connected(&subscriber, &MqttSubscriber::connected);
    QSignalSpy failed(&subscriber, &MqttSubscriber::connectionFailed);
    subscriber.start();
    QVERIFY(connected.wait(10000));
    // wait() only counts signals that come while it waits. The timeout of a second keeps the
    // failure from coming before this line is reached.
    QVERIFY(failed.wait(10000));
    // Compared whole, with 1000 ms given as "1 second" in the singular.
    QCOMPARE(failed.first().at(0).toString(),
             QStringLiteral("the broker at 127.0.0.1:%1 did not confirm the subscription within "
                            "1 second")
                 .arg(broker.port()));
    QCOMPARE(subscriber.state(), MqttSubscriber::State::WaitingToRetry);
    // And it tries again.
    QTRY_COMPARE_WITH_TIMEOUT(broker.connections(), 2, 10000);
}

QTEST_GUILESS_MAIN(TestSubscriberProtocol)
#include "tst_subscriberprotocol.moc"
