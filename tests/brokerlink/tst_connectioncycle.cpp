// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerconnection.h"
#include "connectioncycle.h"
#include "manualtimer.h"

#include <QTest>

#include <map>
#include <memory>

// The connect, retry and back-off cycle both MQTT clients share, on timers
// the test fires itself and a clock it sets: what each event makes the
// cycle ask for.
class TestConnectionCycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void events_data();
    void events();
    void tickThatEndsTheConnectionStopsIt();

private:
    // The waits that run, in a fixed order: "timeout@10000 tick@100".
    QString waits() const;

    std::unique_ptr<ConnectionCycle> m_cycle;
    std::map<ConnectionCycle::Wait, ManualTimer *> m_timers;
    qint64 m_now = 0;
    QStringList m_asked;
};

void TestConnectionCycle::init()
{
    BrokerConnection options;
    options.address.host = QStringLiteral("broker.example");
    options.connectTimeoutMs = 10000;
    options.firstRetryMs = 250;
    options.maxRetryMs = 1000;
    options.healthyMs = 10000;
    m_now = 0;
    m_asked.clear();
    m_timers.clear();
    m_cycle = std::make_unique<ConnectionCycle>(
        options,
        [this](ConnectionCycle::Wait wait) {
            auto timer = std::make_unique<ManualTimer>();
            m_timers[wait] = timer.get();
            return timer;
        },
        [this] { return m_now; });
    connect(m_cycle.get(), &ConnectionCycle::attemptDue, this, [this] { m_asked << "attempt"; });
    connect(m_cycle.get(), &ConnectionCycle::connectTimedOut, this,
            [this](const QString &error) { m_asked << "timed out: " + error; });
    connect(m_cycle.get(), &ConnectionCycle::housekeepingDue, this, [this] { m_asked << "tick"; });
}

void TestConnectionCycle::cleanup()
{
    m_cycle.reset();
    m_timers.clear();
}

QString TestConnectionCycle::waits() const
{
    static const std::pair<ConnectionCycle::Wait, const char *> names[]
        = {{ConnectionCycle::Wait::ConnectTimeout, "timeout"},
           {ConnectionCycle::Wait::Retry, "retry"},
           {ConnectionCycle::Wait::Housekeeping, "tick"}};
    QStringList running;
    for (const auto &[wait, name] : names) {
        const ManualTimer *timer = m_timers.at(wait);
        if (timer->isActive())
            running << QStringLiteral("%1@%2").arg(QLatin1String(name)).arg(timer->interval());
    }
    return running.isEmpty() ? QStringLiteral("none") : running.join(u' ');
}

void TestConnectionCycle::events_data()
{
    // What the client tells the cycle: "start", "begin" (an attempt),
    // "open" (its socket, housekeeping every 100 ms), "accept" (every
    // 1000 ms from then), "end", "stop"; "fire timeout|retry|tick" a wait
    // ending; "t=N" the clock at N ms; "?" the waits that run. What the
    // cycle asks for, the pause an end gives ("pause N") and the waits, in
    // order; and the state at the end.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<ConnectionCycle::State>("state");
    using State = ConnectionCycle::State;

    QTest::newRow("idle: nothing runs")
        << QStringList {"?"} << QStringList {"waits: none"} << State::Idle;
    QTest::newRow("a start asks for an attempt at once")
        << QStringList {"start", "?"} << QStringList {"attempt", "waits: none"} << State::Idle;
    QTest::newRow("an open socket: the timeout and the tick run")
        << QStringList {"start", "begin", "?", "open", "?"}
        << QStringList {"attempt", "waits: none", "waits: timeout@10000 tick@100"}
        << State::Connecting;
    QTest::newRow("a second start asks for nothing")
        << QStringList {"start", "begin", "open", "start"} << QStringList {"attempt"}
        << State::Connecting;
    QTest::newRow("no answer: timed out, and the next attempt after a pause")
        << QStringList {"start", "begin", "open", "fire timeout", "end", "?", "fire retry"}
        << QStringList {"attempt",
                        "timed out: no answer from the broker at broker.example:1883 within 10 "
                        "seconds",
                        "pause 250", "waits: retry@250", "attempt"}
        << State::WaitingToRetry;
    QTest::newRow("ticks while connecting, then once a second")
        << QStringList {"start", "begin", "open", "fire tick", "?", "accept", "?", "fire tick", "?"}
        << QStringList {"attempt",          "tick", "waits: timeout@10000 tick@100",
                        "waits: tick@1000", "tick", "waits: tick@1000"}
        << State::Connected;
    QTest::newRow("accepted: the timeout stops")
        << QStringList {"start", "begin", "open", "accept", "fire timeout"}
        << QStringList {"attempt"} << State::Connected;
    QTest::newRow("an end stops the timeout and the tick")
        << QStringList {"start", "begin", "open", "end", "?", "fire timeout", "fire tick"}
        << QStringList {"attempt", "pause 250", "waits: retry@250"} << State::WaitingToRetry;
    QTest::newRow("refused again and again: the pause doubles up to the longest")
        << QStringList {"start",      "begin", "end", "fire retry", "begin", "end",
                        "fire retry", "begin", "end", "fire retry", "begin", "end"}
        << QStringList {"attempt", "pause 250",  "attempt", "pause 500",
                        "attempt", "pause 1000", "attempt", "pause 1000"}
        << State::WaitingToRetry;
    QTest::newRow("accepted and broken at once: the pause still doubles")
        << QStringList {"start", "begin", "open", "accept", "end",  "fire retry",
                        "begin", "open",  "t=10", "accept", "t=20", "end"}
        << QStringList {"attempt", "pause 250", "attempt", "pause 500"} << State::WaitingToRetry;
    QTest::newRow("up long enough: the first pause again")
        << QStringList {"start", "begin", "end",    "fire retry", "begin",
                        "open",  "t=100", "accept", "t=10100",    "end"}
        << QStringList {"attempt", "pause 250", "attempt", "pause 250"} << State::WaitingToRetry;
    QTest::newRow("up just short of that: the pause goes on doubling")
        << QStringList {"start", "begin", "end",    "fire retry", "begin",
                        "open",  "t=100", "accept", "t=10099",    "end"}
        << QStringList {"attempt", "pause 250", "attempt", "pause 500"} << State::WaitingToRetry;
    QTest::newRow("a stop: nothing more is due")
        << QStringList {"start", "begin", "open", "stop", "?", "fire timeout", "fire tick"}
        << QStringList {"attempt", "waits: none"} << State::Idle;
    QTest::newRow("a stop while waiting: no attempt follows")
        << QStringList {"start", "begin", "end", "stop", "fire retry", "?"}
        << QStringList {"attempt", "pause 250", "waits: none"} << State::Idle;
    QTest::newRow("a start after a stop begins with the first pause")
        << QStringList {"start", "begin", "end",   "fire retry", "begin",
                        "end",   "stop",  "start", "begin",      "end"}
        << QStringList {"attempt", "pause 250", "attempt", "pause 500", "attempt", "pause 250"}
        << State::WaitingToRetry;
}

void TestConnectionCycle::events()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, asked);
    QFETCH(ConnectionCycle::State, state);
    using Wait = ConnectionCycle::Wait;
    const std::map<QString, Wait> fired = {{QStringLiteral("fire timeout"), Wait::ConnectTimeout},
                                           {QStringLiteral("fire retry"), Wait::Retry},
                                           {QStringLiteral("fire tick"), Wait::Housekeeping}};
    for (const QString &e : events) {
        if (e == u"start")
            m_cycle->start();
        else if (e == u"begin")
            m_cycle->attemptBegun();
        else if (e == u"open")
            m_cycle->socketOpened(100);
        else if (e == u"accept")
            m_cycle->accepted(1000);
        else if (e == u"end")
            m_asked << QStringLiteral("pause %1").arg(m_cycle->ended(QStringLiteral("a test")));
        else if (e == u"stop")
            m_cycle->stop();
        else if (e == u"?")
            m_asked << "waits: " + waits();
        else if (e.startsWith(u"t="))
            m_now = e.mid(2).toLongLong();
        else if (fired.count(e))
            m_timers.at(fired.at(e))->fire();
        else
            QFAIL(qPrintable("unknown event " + e));
    }
    QCOMPARE(m_asked, asked);
    QCOMPARE(m_cycle->state(), state);
}

void TestConnectionCycle::tickThatEndsTheConnectionStopsIt()
{
    // A client that finds the connection dead in its housekeeping ends it
    // there: the tick must not go on through the pause.
    connect(m_cycle.get(), &ConnectionCycle::housekeepingDue, this,
            [this] { m_cycle->ended(QStringLiteral("no answer to a ping")); });
    m_cycle->start();
    m_cycle->attemptBegun();
    m_cycle->socketOpened(100);
    m_cycle->accepted(1000);
    QVERIFY(m_timers.at(ConnectionCycle::Wait::Housekeeping)->fire());
    QCOMPARE(m_cycle->state(), ConnectionCycle::State::WaitingToRetry);
    QCOMPARE(waits(), QStringLiteral("retry@250"));
}

QTEST_GUILESS_MAIN(TestConnectionCycle)
#include "tst_connectioncycle.moc"
