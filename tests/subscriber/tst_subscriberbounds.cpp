// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttsubscriber.h"
#include "scriptedbroker.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

// MqttSubscriber's memory and its stop against a broker that floods it:
// a message far over the limit is dropped as it comes; a broker that never
// reads the acknowledgements it is owed stops being read, and loses the
// connection when it goes on so; a stop, as a signal delivers it through
// the event loop, acts within one batch however fast the broker sends.
// What is buffered is measured by the subscriber's own account, sampled as
// messages come.
class TestSubscriberBounds : public QObject
{
    Q_OBJECT

private slots:
    void giantMessageIsDroppedAsItComes();
    void brokerThatNeverReadsIsNotRead();
    void stopActsWithinOneBatch();

private:
    static MqttSubscriber::Options options(const ScriptedBroker &broker);
};

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text); // spaces are skipped
}

// The remaining length as MQTT writes it.
QByteArray length(qint64 n)
{
    QByteArray out;
    do {
        char byte = char(n % 128);
        n /= 128;
        if (n > 0)
            byte = char(byte | 0x80);
        out.append(byte);
    } while (n > 0);
    return out;
}

struct Peak
{
    MqttSubscriber::Buffered most;

    void sample(const MqttSubscriber &subscriber)
    {
        const MqttSubscriber::Buffered now = subscriber.buffered();
        most.in = std::max(most.in, now.in);
        most.inCapacity = std::max(most.inCapacity, now.inCapacity);
        most.out = std::max(most.out, now.out);
    }
};

} // namespace

MqttSubscriber::Options TestSubscriberBounds::options(const ScriptedBroker &broker)
{
    MqttSubscriber::Options o;
    QString error;
    if (!BrokerAddress::parse(broker.url(), o.address, error))
        qWarning() << error;
    o.clientId = QStringLiteral("tst-bounds");
    o.keepAliveSeconds = 600;
    o.firstRetryMs = 5000; // one connection per test
    return o;
}

void TestSubscriberBounds::giantMessageIsDroppedAsItComes()
{
    const qint64 payload = 64 << 20;
    const QByteArray variable = hex("0007") + "lab/big" + hex("0042");
    ScriptedBroker broker;
    broker.accept()
        .expect(8)
        .suback(1)
        .send(hex("32") + length(variable.size() + payload) + variable)
        .flood("p", payload)
        .send(hex("30 0c 0009") + "lab/after" + "end");
    QVERIFY(broker.start());

    MqttSubscriber::Options o = options(broker);
    o.maxPayload = 1 << 20;
    MqttSubscriber subscriber(o);
    connect(&subscriber, &MqttSubscriber::connected, &subscriber,
            [&] { subscriber.subscribe(QStringLiteral("lab/#"), 1); });
    QSignalSpy tooLarge(&subscriber, &MqttSubscriber::messageTooLarge);
    QSignalSpy messages(&subscriber, &MqttSubscriber::messageReceived);
    QSignalSpy failed(&subscriber, &MqttSubscriber::connectionFailed);
    Peak peak;
    connect(&subscriber, &MqttSubscriber::messageTooLarge, this, [&] { peak.sample(subscriber); });
    connect(&subscriber, &MqttSubscriber::messageReceived, this, [&] { peak.sample(subscriber); });
    subscriber.start();
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 60000);
    QCOMPARE(messages.first().at(0).toString(), QStringLiteral("lab/after"));
    QCOMPARE(tooLarge.size(), 1);
    QCOMPARE(tooLarge.first().at(1).toLongLong(), payload);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    // Each read is cut up at once: what waits is a read's worth, and the
    // buffer holds no more than a few.
    QVERIFY2(peak.most.in <= MqttSubscriber::ReadChunk, qPrintable(QString::number(peak.most.in)));
    QVERIFY2(peak.most.inCapacity <= 4 * MqttSubscriber::ReadChunk,
             qPrintable(QString::number(peak.most.inCapacity)));
    // Acknowledged as it was dropped.
    QTRY_COMPARE_WITH_TIMEOUT(broker.received(4), 1, 10000);
}

void TestSubscriberBounds::brokerThatNeverReadsIsNotRead()
{
    // QoS 1 messages without payload: each owes a PUBACK of about its own
    // size.
    ScriptedBroker broker;
    broker.accept().expect(8).suback(1).stopReading().flood(hex("32 05 0001") + "t" + hex("0007"),
                                                            64 << 20);
    QVERIFY(broker.start());

    MqttSubscriber::Options o = options(broker);
    o.stalledMs = 1000;
    MqttSubscriber subscriber(o);
    connect(&subscriber, &MqttSubscriber::connected, &subscriber,
            [&] { subscriber.subscribe(QStringLiteral("lab/#"), 1); });
    QSignalSpy failed(&subscriber, &MqttSubscriber::connectionFailed);
    qint64 messages = 0;
    Peak peak;
    connect(&subscriber, &MqttSubscriber::messageReceived, this, [&] {
        ++messages;
        peak.sample(subscriber);
    });
    subscriber.start();

    // Seen from the event loop, more owed than the bound means it is no
    // longer reading.
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.buffered().out > MqttSubscriber::OutBytes, 30000);
    const qint64 held = messages;
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().at(0).toString(),
             QStringLiteral("the broker at 127.0.0.1:%1 took none of the acknowledgements owed to "
                            "it for 1 second")
                 .arg(broker.port()));
    QCOMPARE(messages, held);
    // A read's messages beyond the bound at most.
    QVERIFY2(peak.most.out <= MqttSubscriber::OutBytes + MqttSubscriber::ReadChunk,
             qPrintable(QString::number(peak.most.out)));
    QCOMPARE(subscriber.buffered().out, 0);
}

void TestSubscriberBounds::stopActsWithinOneBatch()
{
    // The smallest messages there are, for as many as a batch can hold.
    const QByteArray message = hex("30 03 0001") + "t";
    ScriptedBroker broker;
    broker.accept().expect(8).suback(1).flood(message, 64 << 20);
    QVERIFY(broker.start());

    // A signal comes as the collector's does: a byte on a socket pair that
    // the event loop watches.
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    MqttSubscriber subscriber(options(broker));
    QSocketNotifier signalled(pair[1], QSocketNotifier::Read);
    connect(&signalled, &QSocketNotifier::activated, &subscriber, [&] {
        signalled.setEnabled(false);
        subscriber.stop();
    });
    connect(&subscriber, &MqttSubscriber::connected, &subscriber,
            [&] { subscriber.subscribe(QStringLiteral("lab/#"), 1); });
    // Raised well into the flood, once the broker is in full swing.
    constexpr qint64 raisedAt = 1'000'000;
    qint64 messages = 0;
    connect(&subscriber, &MqttSubscriber::messageReceived, this, [&] {
        if (++messages == raisedAt)
            QCOMPARE(::write(pair[0], "s", 1), 1);
    });
    subscriber.start();
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.state(), MqttSubscriber::State::Idle, 60000);
    ::close(pair[0]);
    ::close(pair[1]);
    QVERIFY(messages >= raisedAt);
    const qint64 perBatch
        = (MqttSubscriber::BatchBytes + MqttSubscriber::ReadChunk) / message.size() + 1;
    QVERIFY2(messages - raisedAt <= perBatch,
             qPrintable(QStringLiteral("%1 messages after the signal").arg(messages - raisedAt)));
    // It said goodbye and closed. The DISCONNECT itself may not reach the
    // script: closing with the flood unread in its socket resets the
    // connection, and the broker's side then drops what it had not read.
    QVERIFY(broker.received(14) <= 1);
    QTRY_COMPARE(broker.disconnections(), 1);
}

QTEST_GUILESS_MAIN(TestSubscriberBounds)
#include "tst_subscriberbounds.moc"
