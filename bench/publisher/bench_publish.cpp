// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing to a local Mosquitto broker: how fast a full outbox drains at
// QoS 1 (readings a second until the broker has acknowledged them all and
// a subscriber has them), and the latency from a reading's arrival to a
// subscriber at the meter's line rate.
//
//   bench_publish [READINGS] [SECONDS]     defaults: 200000 readings, 10 s

#include "mosquittobroker.h"
#include "mqttclient.h"
#include "outbox.h"
#include "panelstate.h"
#include "publisher.h"
#include "readingmessage.h"
#include "shownreading.h"
#include "showreading.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Ten bits a byte on the line make 90 bits a frame, and 90 / 1200 s is 75 ms.
constexpr int LineIntervalMs = 75; // 1200 baud, 9-byte frames: 13.3 readings a second

// Builds a reading the way a received frame would become one: payload to record, record shown on a
// panel, panel to ShownReading. One timestamp serves both the record and the shown reading.
ShownReading reading(int i)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Only the low byte of i goes in, so payloads repeat every 256 readings: i = 1 and i = 257
    // give the same one.
    const std::uint8_t payload[8] {10, 1, 0, std::uint8_t(i & 0xff), 0x10, 0, 0, 2};
    const ReadingRecord record = ReadingRecord::fromPayload(payload, now);
    PanelState panel;
    ShowReading(panel, record);
    return ShownReading::of(panel, record, now);
}

MqttClient::Options subscriberOptions(const MosquittoBroker &broker)
{
    MqttClient::Options options;
    QString ignored; // the broker's own URL always parses
    BrokerAddress::parse(broker.url(), options.address, ignored);
    options.clientId = QStringLiteral("bench-subscriber");
    return options;
}

// READINGS messages waiting in the meter's outbox, as a day offline leaves it.
qint64 fillOutbox(const PublishSettings &settings, int readings)
{
    // Local to this function, so it is gone before a Publisher is started on the same folder.
    Outbox outbox;
    QString error;
    if (!outbox.open(settings.outboxFolder, settings.meterName, error))
        qFatal("%s", qPrintable(error));
    const QUuid session = QUuid::createUuid();
    // Messages are numbered from 1, while reading() gets the index from 0.
    for (int i = 0; i < readings; ++i)
        outbox.append(
            ReadingMessage::fromShown(settings.meterName, session, i + 1, reading(i)).encode(),
            error);
    outbox.sync(error);
    return QFileInfo(outbox.path()).size();
}

// CPU seconds this process has used: on a shared machine a steadier
// measure than the wall clock.
double cpuSeconds()
{
    // RUSAGE_SELF adds up all threads of this process but no child processes; user and system time
    // are both counted.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it returns the
// upper of the two middle values, and 0 for none.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // The index is size * p cut to a whole number: 134 values at 0.95 give 127.3, so index 127. At
    // p = 1.0 it would be one past the end, and the min brings it back to the largest value. The
    // empty test comes first because size() - 1 would wrap around at zero.
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int readings = args.size() > 1 ? args[1].toInt() : 200000;
    const int seconds = args.size() > 2 ? args[2].toInt() : 10;

    QTemporaryDir dir;
    // The broker's folder lies inside dir, which is declared earlier and so is removed only after
    // the broker object is destroyed.
    MosquittoBroker broker(dir.filePath(QStringLiteral("broker")));
    // The subscriber may fall behind: the broker keeps everything for it.
    broker.setExtraConfig(
        {QStringLiteral("max_queued_messages 0"), QStringLiteral("max_inflight_messages 100")});
    if (QString error; !broker.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    PublishSettings settings;
    QString ignored;
    BrokerAddress::parse(broker.url(), settings.address, ignored);
    settings.meterName = QStringLiteral("bench");
    settings.outboxFolder = dir.filePath(QStringLiteral("outbox"));
    const QString topic = settings.effectivePrefix() + QStringLiteral("/reading");

    // 1. READINGS waiting in the outbox, drained with nobody subscribed:
    // until the broker has acknowledged every one.
    qint64 outboxBytes = fillOutbox(settings, readings);
    // One clock serves all three parts. Each drain restarts it; the third part lets it run on,
    // since only differences between its readings matter there.
    QElapsedTimer clock;
    {
        Publisher alone(settings);
        // Zero also means "not drained yet", so only the first status with nothing waiting sets
        // the time. This local hides the run length of the same name.
        double seconds = 0;
        QObject::connect(&alone, &Publisher::statusChanged, &alone,
                         [&](const PublisherStatus &status) {
                             if (status.waiting == 0 && seconds == 0) {
                                 seconds = double(clock.nsecsElapsed()) / 1e9;
                                 alone.stop();
                             }
                         });
        // The loop ends on stopped, not at the moment of draining, so the publisher has finished
        // with the outbox before the next part fills it again.
        QObject::connect(&alone, &Publisher::stopped, &app, [&] { app.exit(0); });
        clock.start();
        const double cpuBefore = cpuSeconds();
        QString error;
        alone.start(error);
        app.exec();
        // Covers start to stopped, slightly more than the wall time above, which ends at the first
        // empty status.
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("drain, broker acknowledging: %d readings (%.1f MB outbox) in %.2f s: %.0f "
                    "readings/s at QoS 1; publishing's CPU %.1f us a reading (%.0f readings "
                    "per CPU second)\n",
                    readings, double(outboxBytes) / 1e6, seconds, double(readings) / seconds,
                    cpu * 1e6 / readings, readings / cpu);
    }

    // 2. The same with a subscriber: until it has every one.
    outboxBytes = fillOutbox(settings, readings);

    MqttClient subscriber(subscriberOptions(broker));
    qint64 received = 0;
    double drainSeconds = 0;
    // Stays empty until the subscription is confirmed. The chain is connected, subscribe,
    // subscribed, then publish, so no reading goes out before the subscriber can get it.
    std::unique_ptr<Publisher> publisher;
    QObject::connect(&subscriber, &MqttClient::connected, &subscriber,
                     [&] { subscriber.subscribe(topic, 1); });
    QObject::connect(&subscriber, &MqttClient::subscribed, &subscriber, [&] {
        // A repeated confirmation must neither replace the running publisher nor restart the
        // clock.
        if (publisher)
            return;
        publisher = std::make_unique<Publisher>(settings);
        clock.start();
        QString error;
        publisher->start(error);
    });
    QObject::connect(&subscriber, &MqttClient::messageReceived, &subscriber,
                     [&](const QString &, const QByteArray &) {
                         if (++received == readings) {
                             drainSeconds = double(clock.nsecsElapsed()) / 1e9;
                             app.exit(0);
                         }
                     });
    subscriber.start();
    QTimer::singleShot(600000, &app, [&] { app.exit(1); });
    app.exec();
    std::printf("drain, to a subscriber: %d readings (%.1f MB outbox) in %.2f s: %.0f "
                "readings/s\n",
                readings, double(outboxBytes) / 1e6, drainSeconds, double(readings) / drainSeconds);

    // 3. Live readings at the line rate: arrival to subscriber.
    std::vector<qint64> sentAt;
    std::vector<double> latenciesMs;
    // Removes the drain's counting handler, so that only the latency handler below sees the live
    // readings.
    QObject::disconnect(&subscriber, &MqttClient::messageReceived, nullptr, nullptr);
    QObject::connect(
        &subscriber, &MqttClient::messageReceived, &subscriber,
        [&](const QString &, const QByteArray &payload) {
            // Taken before the JSON is parsed, which keeps parsing out of the latency.
            const qint64 now = clock.nsecsElapsed();
            const qint64 seq = QJsonDocument::fromJson(payload).object().value("seq").toInteger();
            // Reading seq was sent at sentAt[seq - 1]. A message without a seq gives 0 and is
            // skipped, as is a number not sent yet.
            if (seq >= 1 && seq <= qint64(sentAt.size()))
                latenciesMs.push_back(double(now - sentAt[std::size_t(seq - 1)]) / 1e6);
        });
    // The lookup above needs this session's first reading to carry seq 1, the one timed in
    // sentAt[0].
    publisher->beginSession();
    QTimer tick;
    // Qt's default coarse timer may be off by 5 percent, nearly 4 ms of the 75.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(LineIntervalMs);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        // Stored before publishing, so the entry exists when the message comes back and the
        // latency includes building the reading.
        sentAt.push_back(clock.nsecsElapsed());
        publisher->publish(reading(int(sentAt.size())));
        // For 10 s this stops at the 134th reading (134 * 75 = 10050 ms); one more second lets the
        // last messages arrive.
        if (sentAt.size() * LineIntervalMs >= std::size_t(seconds) * 1000)
            tick.stop(), QTimer::singleShot(1000, &app, [&] { app.exit(0); });
    });
    tick.start();
    app.exec();
    std::printf("line rate: %zu readings, %zu received; arrival to subscriber: median %.2f ms, "
                "95th percentile %.2f ms, max %.2f ms\n",
                sentAt.size(), latenciesMs.size(), median(latenciesMs),
                percentile(latenciesMs, 0.95), percentile(latenciesMs, 1.0));
    publisher.reset();
    subscriber.stop();
    return 0;
}
