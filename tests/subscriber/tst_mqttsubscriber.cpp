// SPDX-License-Identifier: GPL-3.0-or-later
#include "mosquittobroker.h"
#include "mqttsubscriber.h"
#include "testcertificates.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Messages = QList<QPair<QString, QByteArray>>;

// MqttSubscriber against a real Mosquitto that the test starts, fed by an
// independent client: a kept session gets every message once and in order,
// across stops; a message is acknowledged only once its slots returned;
// oversized messages are reported and acknowledged; a broker that dies is
// connected to again; a quiet connection stays. Messages are received over
// plain TCP and over TLS. (What each failure says is in tst_brokerfailures,
// for both clients.)
class TestMqttSubscriber : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keptSessionGetsEveryMessageOnceInOrder_data();
    void keptSessionGetsEveryMessageOnceInOrder();
    void stopFromSlotLeavesMessageWithBroker();
    void oversizedMessageIsReportedAndAcknowledged();
    void connectsAgainAfterBrokerDies();
    void quietConnectionStaysUp();

private:
    // A subscriber to the broker with a session the broker keeps; it
    // subscribes to Filter at QoS 1 whenever the broker has no session.
    std::unique_ptr<MqttSubscriber> makeSubscriber(MqttSubscriber::Options options);
    MqttSubscriber::Options options(const QString &url = {}) const;
    // Starts it and waits until it is connected, and subscribed when the
    // broker had no session; false when that does not happen.
    static bool startAndWait(MqttSubscriber &subscriber, bool expectSession);
    // Stops it and waits until the broker has seen the connection end. A
    // start that came first would take the session over from a connection
    // whose last acknowledgements the broker had not read yet, and they
    // would be lost (a message may then come twice, as QoS 1 allows).
    void stopAndWait(MqttSubscriber &subscriber);
    qsizetype connectionsEnded() const;
    static Messages received(const QSignalSpy &spy, qsizetype from = 0);
    static Messages numbered(const QString &topic, int first, int last);

    static constexpr const char *Filter = "lab/#";

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
};

void TestMqttSubscriber::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_broker = std::make_unique<MosquittoBroker>(m_dir->filePath(QStringLiteral("broker")));
}

void TestMqttSubscriber::cleanup()
{
    m_broker.reset();
    m_dir.reset();
}

MqttSubscriber::Options TestMqttSubscriber::options(const QString &url) const
{
    MqttSubscriber::Options o;
    QString error;
    if (!BrokerAddress::parse(url.isEmpty() ? m_broker->url() : url, o.address, error))
        qWarning() << error;
    o.clientId = QStringLiteral("tst-subscriber");
    o.cleanSession = false;
    // Quick to come back, so that a test does not wait on the pauses.
    o.firstRetryMs = 50;
    o.maxRetryMs = 400;
    return o;
}

std::unique_ptr<MqttSubscriber> TestMqttSubscriber::makeSubscriber(MqttSubscriber::Options options)
{
    auto subscriber = std::make_unique<MqttSubscriber>(options);
    MqttSubscriber *s = subscriber.get();
    connect(s, &MqttSubscriber::connected, s, [s](bool sessionPresent) {
        if (!sessionPresent)
            s->subscribe(QString::fromLatin1(Filter), 1);
    });
    return subscriber;
}

bool TestMqttSubscriber::startAndWait(MqttSubscriber &subscriber, bool expectSession)
{
    QSignalSpy connected(&subscriber, &MqttSubscriber::connected);
    QSignalSpy subscribed(&subscriber, &MqttSubscriber::subscribed);
    subscriber.start();
    if (!connected.wait(15000)) {
        qWarning() << "not connected";
        return false;
    }
    const bool sessionPresent = connected.first().first().toBool();
    if (sessionPresent != expectSession) {
        qWarning() << "session present:" << sessionPresent << "expected:" << expectSession;
        return false;
    }
    return sessionPresent || !subscribed.isEmpty() || subscribed.wait(15000);
}

qsizetype TestMqttSubscriber::connectionsEnded() const
{
    const QByteArray log = m_broker->log();
    return log.count("Client tst-subscriber disconnected.")
        + log.count("Client tst-subscriber closed its connection.");
}

void TestMqttSubscriber::stopAndWait(MqttSubscriber &subscriber)
{
    const qsizetype ended = connectionsEnded();
    subscriber.stop();
    QTRY_COMPARE_WITH_TIMEOUT(connectionsEnded(), ended + 1, 10000);
}

Messages TestMqttSubscriber::received(const QSignalSpy &spy, qsizetype from)
{
    Messages messages;
    for (qsizetype i = from; i < spy.size(); ++i)
        messages.append({spy.at(i).at(0).toString(), spy.at(i).at(1).toByteArray()});
    return messages;
}

Messages TestMqttSubscriber::numbered(const QString &topic, int first, int last)
{
    Messages messages;
    for (int i = first; i <= last; ++i)
        messages.append({topic, QByteArray::number(i)});
    return messages;
}

void TestMqttSubscriber::keptSessionGetsEveryMessageOnceInOrder_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("mqtt") << false;
    QTest::newRow("mqtts") << true;
}

void TestMqttSubscriber::keptSessionGetsEveryMessageOnceInOrder()
{
    QFETCH(bool, tls);
    TestCertificates certificates;
    if (tls) {
        QVERIFY(certificates.make(m_dir->filePath(QStringLiteral("tls"))));
        m_broker->setExtraConfig(certificates.serverConfig);
        m_broker->setPlainListener(true);
    }
    QVERIFY(m_broker->start());
    MqttSubscriber::Options o = options(tls ? m_broker->url(QStringLiteral("mqtts")) : QString());
    o.caFile = certificates.caFile;
    o.maxPayload = 4 << 20;
    // Long batches: each has to take in all that came meanwhile, as a
    // batch left half read waits for the next. No ping comes to wake an
    // intake that stopped early.
    o.batchMs = 500;
    o.keepAliveSeconds = 600;
    auto subscriber = makeSubscriber(o);
    QSignalSpy messages(subscriber.get(), &MqttSubscriber::messageReceived);
    QSignalSpy failed(subscriber.get(), &MqttSubscriber::connectionFailed);
    QVERIFY(startAndWait(*subscriber, false));

    // Remaining lengths of one to four bytes, binary payloads, a topic
    // beyond ASCII, and hundreds of small ones that come several to a read.
    QByteArray binary(256, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i);
    QByteArray big(2'200'000, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 3);
    Messages sent {{QStringLiteral("lab/Messgerät/µV"), QByteArray("x")},
                   {QStringLiteral("lab/binary"), binary},
                   {QStringLiteral("lab/empty"), QByteArray()},
                   {QStringLiteral("lab/big"), big},
                   {QStringLiteral("lab/medium"), big.left(20'000)}};
    sent += numbered(QStringLiteral("lab/m1/reading"), 1, 300);
    QString error;
    QVERIFY2(m_broker->publish(sent, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), sent.size(), 30000);
    QCOMPARE(received(messages), sent);

    // Away and back: the broker kept the session and what came meanwhile,
    // and sends nothing again, as everything was acknowledged.
    stopAndWait(*subscriber);
    QCOMPARE(subscriber->state(), MqttSubscriber::State::Idle);
    const Messages meanwhile = numbered(QStringLiteral("lab/m1/reading"), 301, 340);
    QVERIFY2(m_broker->publish(meanwhile, &error), qPrintable(error));
    messages.clear();
    QVERIFY(startAndWait(*subscriber, true));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), meanwhile.size(), 20000);
    // Anything sent again would have come before what the session queued.
    QCOMPARE(received(messages), meanwhile);
    QCOMPARE(failed.size(), 0);
}

void TestMqttSubscriber::stopFromSlotLeavesMessageWithBroker()
{
    QVERIFY(m_broker->start());
    MqttSubscriber::Options o = options();
    // The whole backlog comes in one batch, so the stop falls among
    // messages already read.
    o.batchMs = 300;
    auto subscriber = makeSubscriber(o);
    QVERIFY(startAndWait(*subscriber, false));
    stopAndWait(*subscriber);
    const Messages sent = numbered(QStringLiteral("lab/m2/reading"), 1, 10);
    QString error;
    QVERIFY2(m_broker->publish(sent, &error), qPrintable(error));

    const int stopAt = 4;
    QSignalSpy messages(subscriber.get(), &MqttSubscriber::messageReceived);
    auto stopper = connect(subscriber.get(), &MqttSubscriber::messageReceived, this,
                           [&](const QString &, const QByteArray &payload) {
                               if (payload == QByteArray::number(stopAt))
                                   subscriber->stop();
                           });
    const qsizetype ended = connectionsEnded();
    QVERIFY(startAndWait(*subscriber, true));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), stopAt, 20000);
    QCOMPARE(subscriber->state(), MqttSubscriber::State::Idle);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsEnded(), ended + 1, 10000);
    QCOMPARE(received(messages), sent.first(stopAt));
    disconnect(stopper);

    // The one whose slot stopped was not acknowledged, nor those after it;
    // those before it were.
    messages.clear();
    QVERIFY(startAndWait(*subscriber, true));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), sent.size() - stopAt + 1, 20000);
    QCOMPARE(received(messages), sent.sliced(stopAt - 1));
}

void TestMqttSubscriber::oversizedMessageIsReportedAndAcknowledged()
{
    QVERIFY(m_broker->start());
    MqttSubscriber::Options o = options();
    o.maxPayload = 1000;
    auto subscriber = makeSubscriber(o);
    QSignalSpy messages(subscriber.get(), &MqttSubscriber::messageReceived);
    QSignalSpy tooLarge(subscriber.get(), &MqttSubscriber::messageTooLarge);
    QVERIFY(startAndWait(*subscriber, false));

    const Messages sent {{QStringLiteral("lab/m3/reading"), QByteArray(1000, 'a')},
                         {QStringLiteral("lab/m3/huge"), QByteArray(300'000, 'b')},
                         {QStringLiteral("lab/m3/reading"), QByteArray("after")}};
    QString error;
    QVERIFY2(m_broker->publish(sent, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 20000);
    QCOMPARE(received(messages), Messages({sent[0], sent[2]}));
    QCOMPARE(tooLarge.size(), 1);
    QCOMPARE(tooLarge.first().at(0).toString(), QStringLiteral("lab/m3/huge"));
    QCOMPARE(tooLarge.first().at(1).toLongLong(), 300'000);

    // It was acknowledged as it was dropped: it does not come again.
    stopAndWait(*subscriber);
    messages.clear();
    tooLarge.clear();
    QVERIFY(startAndWait(*subscriber, true));
    const Messages last {{QStringLiteral("lab/m3/reading"), QByteArray("last")}};
    QVERIFY2(m_broker->publish(last, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 20000);
    QCOMPARE(received(messages), last);
    QCOMPARE(tooLarge.size(), 0);
}

void TestMqttSubscriber::connectsAgainAfterBrokerDies()
{
    QVERIFY(m_broker->start());
    auto subscriber = makeSubscriber(options());
    QSignalSpy messages(subscriber.get(), &MqttSubscriber::messageReceived);
    QSignalSpy connected(subscriber.get(), &MqttSubscriber::connected);
    QSignalSpy subscribed(subscriber.get(), &MqttSubscriber::subscribed);
    QSignalSpy failed(subscriber.get(), &MqttSubscriber::connectionFailed);
    QVERIFY(startAndWait(*subscriber, false));
    QString error;
    QVERIFY2(m_broker->publish(numbered(QStringLiteral("lab/m5/reading"), 1, 1), &error),
             qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 20000);

    m_broker->kill();
    QVERIFY(failed.wait(15000));
    const QString lost = failed.first().first().toString();
    QVERIFY2(lost.contains(QStringLiteral("the connection to the broker at 127.0.0.1:%1 was lost")
                               .arg(m_broker->port())),
             qPrintable(lost));
    // While it is away, each attempt is refused.
    QVERIFY(failed.wait(15000));
    QVERIFY2(failed.last().first().toString().contains(u"Connection refused"),
             qPrintable(failed.last().first().toString()));

    // Back on the same port, without the session: it connects and
    // subscribes by itself.
    connected.clear();
    subscribed.clear();
    QVERIFY(m_broker->start());
    QVERIFY(connected.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(!subscribed.isEmpty(), 15000);
    const Messages after = numbered(QStringLiteral("lab/m5/reading"), 2, 20);
    QVERIFY2(m_broker->publish(after, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1 + after.size(), 20000);
    QCOMPARE(received(messages, 1), after);
    QCOMPARE(subscriber->state(), MqttSubscriber::State::Connected);
}

void TestMqttSubscriber::quietConnectionStaysUp()
{
    QVERIFY(m_broker->start());
    MqttSubscriber::Options o = options();
    // The broker drops a client that says nothing for one and a half
    // keep-alives: 3 seconds here.
    o.keepAliveSeconds = 2;
    auto subscriber = makeSubscriber(o);
    QSignalSpy messages(subscriber.get(), &MqttSubscriber::messageReceived);
    QSignalSpy connected(subscriber.get(), &MqttSubscriber::connected);
    QSignalSpy failed(subscriber.get(), &MqttSubscriber::connectionFailed);
    QVERIFY(startAndWait(*subscriber, false));

    // Time passing without traffic is what is tested: the event loop runs
    // (the subscriber's timers and pings with it) until a deadline well past
    // the broker's limit; a dropped connection ends the wait early.
    const QDeadlineTimer quiet(5000);
    QTRY_VERIFY_WITH_TIMEOUT(quiet.hasExpired() || !failed.isEmpty(), 10000);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    QCOMPARE(connected.size(), 1);
    QCOMPARE(subscriber->state(), MqttSubscriber::State::Connected);

    const Messages sent {{QStringLiteral("lab/m6/reading"), QByteArray("still here")}};
    QString error;
    QVERIFY2(m_broker->publish(sent, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 20000);
    QCOMPARE(received(messages), sent);
    QCOMPARE(connected.size(), 1);
}

QTEST_GUILESS_MAIN(TestMqttSubscriber)
#include "tst_mqttsubscriber.moc"
