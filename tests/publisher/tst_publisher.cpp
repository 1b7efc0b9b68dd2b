// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokermessages.h"
#include "mosquittobroker.h"
#include "mqttsubscriber.h"
#include "publisher.h"
#include "readingmessage.h"
#include "testmessages.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

// The Publisher in this process against a real Mosquitto, read back by the
// subscriber: every reading arrives once and in order, the status goes
// from connecting to connected to off, and a stop says "offline" and
// leaves it retained; a broker that goes away and comes back loses
// nothing, whether the same publisher waits for it or the readings wait in
// the outbox for the next one.
class TestPublisher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyReadingArrivesOnceInOrder();
    void brokerAwayLosesNothing_data();
    void brokerAwayLosesNothing();

private:
    // Names the temporary directory's outbox each time, so two publishers made in one test share
    // the same outbox. The broker object must exist first, because the address comes from its URL.
    PublishSettings settings() const;
    // A subscriber to the meter's topics with a session the broker keeps,
    // connected and subscribed; its messages go to m_received.
    bool startReader(const QString &clientId = QStringLiteral("tst-reader"));
    // Hands `count` readings to `publisher`, numbered from `first`.
    static void publish(Publisher &publisher, int first, int count);
    // False when the stop takes longer than 15 s. The wait counts only signals that come during
    // it, so it relies on stopped() arriving after stop() has returned.
    static bool waitUntilStopped(Publisher &publisher);
    // The readings received, each (session, seq) once, in the order each
    // first came.
    QList<QPair<QUuid, qint64>> readings() const;
    // Payloads whose topic is exactly the bench meter's `subtopic`, in order of arrival and with
    // repeats kept, unlike readings().
    QByteArrayList received(const QString &subtopic) const;
    // Runs of the same state become one entry: Connecting, Connected, Connected, Off gives three.
    // A state that comes back later is listed again.
    static QList<PublisherStatus::Connection> connections(const QSignalSpy &statuses);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::unique_ptr<MqttSubscriber> m_reader;
    QList<QPair<QString, QByteArray>> m_received;
};

void TestPublisher::initTestCase()
{
    // The grid's texts and the publisher's reading of them.
    QLocale::setDefault(QLocale::c());
}

void TestPublisher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only made here, not started: each test starts it, since one has to make it persistent before
    // that.
    m_broker = std::make_unique<MosquittoBroker>(m_dir->filePath(QStringLiteral("broker")));
    m_received.clear();
}

void TestPublisher::cleanup()
{
    // The reader goes while its broker still exists, and the directory goes last because the
    // broker's folder lies inside it.
    m_reader.reset();
    m_broker.reset();
    m_dir.reset();
}

PublishSettings TestPublisher::settings() const
{
    PublishSettings s;
    QString error;
    // A function that returns a value cannot use QVERIFY, so a bad address ends the whole run.
    if (!BrokerAddress::parse(m_broker->url(), s.address, error))
        qFatal("%s", qPrintable(error));
    s.meterName = QStringLiteral("bench");
    s.outboxFolder = m_dir->filePath(QStringLiteral("outbox"));
    return s;
}

bool TestPublisher::startReader(const QString &clientId)
{
    MqttSubscriber::Options o;
    QString error;
    if (!BrokerAddress::parse(m_broker->url(), o.address, error))
        return false;
    o.clientId = clientId;
    // With this and the QoS 1 subscription below, the broker queues messages for the reader while
    // it is disconnected.
    o.cleanSession = false;
    // Short retries bring the reader back soon after a broker restart, well inside the tests'
    // timeouts.
    o.firstRetryMs = 50;
    o.maxRetryMs = 400;
    m_reader = std::make_unique<MqttSubscriber>(o);
    MqttSubscriber *reader = m_reader.get();
    // A session the broker still holds keeps its subscription. Subscribing again on such a
    // reconnect would make the broker send the retained messages once more, and they would show up
    // as extra entries in m_received.
    connect(reader, &MqttSubscriber::connected, reader, [reader](bool sessionPresent) {
        if (!sessionPresent)
            reader->subscribe(QStringLiteral("voltari/bench/#"), 1);
    });
    connect(reader, &MqttSubscriber::messageReceived, this,
            [this](const QString &topic, const QByteArray &payload) {
                m_received.append({topic, payload});
            });
    // Set up before start() so that no acknowledgement can be missed. The handler above subscribes
    // only when the broker has no session for the client id, so each call needs an id new to the
    // broker.
    QSignalSpy subscribed(reader, &MqttSubscriber::subscribed);
    reader->start();
    return subscribed.wait(15000);
}

void TestPublisher::publish(Publisher &publisher, int first, int count)
{
    // The time and value are derived from `i`, and readings() rebuilds the same record from the
    // sequence number. So `i` must equal the number the publisher will give: 1 for the first
    // reading of a new publisher, 51 after it has had 50.
    for (int i = first; i < first + count; ++i)
        publisher.publish(TestMessages::shownReading(TestMessages::timeAt(i * 100), 1000 + i));
}

bool TestPublisher::waitUntilStopped(Publisher &publisher)
{
    QSignalSpy stopped(&publisher, &Publisher::stopped);
    publisher.stop();
    return stopped.wait(15000);
}

QList<QPair<QUuid, qint64>> TestPublisher::readings() const
{
    QList<QPair<QUuid, qint64>> seen;
    for (const QByteArray &payload : received(QStringLiteral("reading"))) {
        ReadingMessage m;
        QString error;
        if (!ReadingMessage::decode(payload, m, error)) {
            qWarning() << error;
            // An empty list makes the caller's size check fail, as this function cannot fail the
            // test itself.
            return {};
        }
        // The record is the one handed over as reading `seq`.
        const ReadingRecord sent
            = TestMessages::shownReading(TestMessages::timeAt(m.seq * 100), 1000 + int(m.seq))
                  .record;
        // Compares the whole record byte for byte, so a change in any field is caught.
        if (std::memcmp(&m.record, &sent, sizeof sent) != 0) {
            qWarning() << "reading" << m.seq << "carries another record";
            return {};
        }
        // QoS 1 delivers at least once, so a reading may come again after a lost connection.
        // Repeats are dropped here, and the first arrival sets the order.
        if (!seen.contains(qMakePair(m.session, m.seq)))
            seen.append({m.session, m.seq});
    }
    return seen;
}

QByteArrayList TestPublisher::received(const QString &subtopic) const
{
    QByteArrayList payloads;
    for (const auto &[topic, payload] : m_received) {
        if (topic == QStringLiteral("voltari/bench/") + subtopic)
            payloads.append(payload);
    }
    return payloads;
}

QList<PublisherStatus::Connection> TestPublisher::connections(const QSignalSpy &statuses)
{
    QList<PublisherStatus::Connection> seen;
    for (const QList<QVariant> &args : statuses) {
        const auto connection = args.first().value<PublisherStatus>().connection;
        if (seen.isEmpty() || seen.last() != connection)
            seen.append(connection);
    }
    return seen;
}

namespace {

// Both ends are included: 101 to 120 gives 20 entries.
QList<QPair<QUuid, qint64>> numbered(const QUuid &session, qint64 first, qint64 last)
{
    QList<QPair<QUuid, qint64>> list;
    for (qint64 seq = first; seq <= last; ++seq)
        list.append({session, seq});
    return list;
}

} // namespace

void TestPublisher::everyReadingArrivesOnceInOrder()
{
    QVERIFY(m_broker->start());
    // Subscribed before the publisher starts, so the reader sees its "online" and its first
    // reading live.
    QVERIFY(startReader());
    Publisher publisher(settings());
    QSignalSpy statuses(&publisher, &Publisher::statusChanged);
    QString error;
    QVERIFY2(publisher.start(error), qPrintable(error));
    constexpr int Count = 300;
    publish(publisher, 1, Count);
    // Counts raw messages, repeats included. With 300 messages here and 300 distinct readings
    // below, none can have come twice.
    QTRY_COMPARE_WITH_TIMEOUT(received(QStringLiteral("reading")).size(), Count, 20000);
    // Each once: nothing comes again after the last.
    const QList<QPair<QUuid, qint64>> got = readings();
    QCOMPARE(got.size(), Count);
    // The test does not know the session id beforehand, so it takes it from the first reading and
    // expects all the others to share it.
    QCOMPARE(got, numbered(got.first().first, 1, Count));
    QCOMPARE(received(QStringLiteral("status")), QByteArrayList {"online"});

    QSignalSpy stopped(&publisher, &Publisher::stopped);
    publisher.stop();
    QVERIFY(stopped.wait(15000));
    const auto last = stopped.first().first().value<PublisherStatus>();
    QCOMPARE(last.connection, PublisherStatus::Connection::Off);
    // Nothing is left in the outbox: the stop came after all readings were delivered.
    QCOMPARE(last.waiting, 0u);
    QCOMPARE(connections(statuses),
             (QList {PublisherStatus::Connection::Connecting,
                     PublisherStatus::Connection::Connected, PublisherStatus::Connection::Off}));
    // The goodbye reaches the reader through the broker, so it may come later than the publisher's
    // own stopped() and is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(received(QStringLiteral("status")),
                              (QByteArrayList {"online", "offline"}), 10000);
    QCOMPARE(received(QStringLiteral("reading")).size(), Count);

    // The goodbye and the latest reading are retained: a reader that
    // comes now has both.
    m_reader.reset();
    // Cleared only once the old reader is gone, so what follows can only come from the new one.
    m_received.clear();
    // The new client id has no session at the broker, so this reader subscribes and is sent the
    // retained messages.
    QVERIFY(startReader(QStringLiteral("tst-late-reader")));
    QTRY_COMPARE_WITH_TIMEOUT(received(QStringLiteral("status")), QByteArrayList {"offline"},
                              10000);
    QTRY_COMPARE_WITH_TIMEOUT(received(QStringLiteral("state")).size(), 1, 10000);
    ReadingMessage latest;
    QVERIFY2(ReadingMessage::decode(received(QStringLiteral("state")).first(), latest, error),
             qPrintable(error));
    QCOMPARE(latest.seq, Count);
}

void TestPublisher::brokerAwayLosesNothing_data()
{
    QTest::addColumn<bool>("nextPublisher");
    QTest::newRow("the same publisher waits") << false;
    QTest::newRow("the next publisher sends what waits") << true;
}

void TestPublisher::brokerAwayLosesNothing()
{
    QFETCH(bool, nextPublisher);
    // It keeps the reader's session and what it holds for it across the
    // restart.
    m_broker->setPersistent(true);
    QVERIFY(m_broker->start());
    QVERIFY(startReader());
    auto publisher = std::make_unique<Publisher>(settings());
    QSignalSpy statuses(publisher.get(), &Publisher::statusChanged);
    QString error;
    QVERIFY2(publisher->start(error), qPrintable(error));
    publish(*publisher, 1, 50);
    QTRY_COMPARE_WITH_TIMEOUT(readings().size(), 50, 20000);
    const QUuid session = readings().first().first;

    m_broker->stop();
    // The next readings are handed over only after the publisher has noticed the loss, so they
    // must go through the outbox.
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().connection, PublisherStatus::Connection::Failing,
                              15000);
    QCOMPARE(publisher->status().lastError,
             BrokerMessages::lost(settings().address)
                 + QStringLiteral("; readings wait in the outbox until it is back"));
    publish(*publisher, 51, 50);
    // Exactly the 50 handed over since the broker stopped. Any of the first 50 still waiting would
    // make it more.
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().waiting, 50u, 10000);

    if (nextPublisher) {
        // A stop must also finish with no broker to talk to, and report the 50 readings it leaves
        // behind.
        QSignalSpy stopped(publisher.get(), &Publisher::stopped);
        publisher->stop();
        QVERIFY(stopped.wait(15000));
        QCOMPARE(stopped.first().first().value<PublisherStatus>().waiting, 50u);
        // The new publisher is constructed before the assignment destroys the old one, which has
        // already stopped using the outbox. `statuses` watched the old one, so the sequence of
        // states is checked only in the other branch.
        publisher = std::make_unique<Publisher>(settings());
        QSignalSpy notes(publisher.get(), &Publisher::note);
        QVERIFY2(publisher->start(error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty(), 10000);
        QVERIFY2(notes.first().first().toString().startsWith(
                     u"50 readings from an earlier run wait in "),
                 qPrintable(notes.first().first().toString()));
        QTRY_COMPARE_WITH_TIMEOUT(publisher->status().waiting, 50u, 10000);
    } else {
        // Repeated failed attempts stay one Failing entry, with no return to Connecting between
        // them.
        QCOMPARE(
            connections(statuses),
            (QList {PublisherStatus::Connection::Connecting, PublisherStatus::Connection::Connected,
                    PublisherStatus::Connection::Failing}));
    }

    // The publisher and the reader keep the address they were given, so the broker has to come
    // back at the same one.
    QVERIFY(m_broker->start());
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().connection,
                              PublisherStatus::Connection::Connected, 15000);
    QVERIFY(publisher->status().lastError.isEmpty());
    // What waited goes out first, before what comes now: the next
    // publisher's readings are a session of their own, numbered from 1.
    publish(*publisher, nextPublisher ? 1 : 101, 20);
    // 50 from before the outage, 50 from during it and 20 from after it. Counted without repeats,
    // as the reconnect may bring some.
    QTRY_COMPARE_WITH_TIMEOUT(readings().size(), 120, 20000);
    const QList<QPair<QUuid, qint64>> got = readings();
    // The first 100 belong to the first session even when the next publisher sent 51 to 100:
    // waiting readings keep their session and number.
    QCOMPARE(got.first(100), numbered(session, 1, 100));
    const QUuid after = got.at(100).first;
    QCOMPARE(after == session, !nextPublisher);
    QCOMPARE(got.sliced(100), nextPublisher ? numbered(after, 1, 20) : numbered(session, 101, 120));
    // The reader may have the last reading before the publisher has its acknowledgement, so the
    // count is given time to fall.
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().waiting, 0u, 10000);
    QVERIFY(waitUntilStopped(*publisher));
}

QTEST_GUILESS_MAIN(TestPublisher)
#include "tst_publisher.moc"
