// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the meters on the network, against a Mosquitto started
// here on 127.0.0.1 on a free port (stopped by its process id):
//
//   bench_network [--meters N] [--seconds S] [--backlog B] [--probe-batch MS]
//                 [--no-overview] [--no-backlog]
//                                     default: 100 meters, 30 s, 100,000 readings
//
// 1. Overview: File > Meters on the Network... open while N meters publish
//    at the line rate (13.3 readings a second each, QoS 1, one connection
//    each, from a process of this program's own: `bench_network
//    --publishers URL N SECONDS`). For S seconds, the window's CPU time
//    (all its threads) against the wall clock; target: at most 5% of one
//    core. Then for S seconds more, how late the readings are: a probe
//    subscribed as the overview is (QoS 0, voltari/+/reading) but taking
//    each message in at once (--probe-batch MS: after MS, as a collector
//    does) notes when each reading arrives against the time its publisher
//    stamped in it, and the overview shows it with its next dataChanged
//    after that; target: 95% within 50 ms.
// 2. Backlog: a followed meter whose persistent session the broker holds
//    (registered under the window's own client id, then left) while B
//    readings are published to it at QoS 1; then Start. How fast the log
//    takes them (target: 20,000 a second) and the longest the window's
//    event loop is kept from a 10 ms timer (target: at most 50 ms).
//
// Run it pinned, e.g. `taskset -c 8-11 bench_network`: the broker and the
// publishers inherit the cores.

#include "benchwindow.h"
#include "brokeraddress.h"
#include "mainwindow.h"
#include "metersession.h"
#include "mosquittobroker.h"
#include "mqttclient.h"
#include "mqttsubscriber.h"
#include "networkmeterlist.h"
#include "networkmetersdialog.h"
#include "panelstate.h"
#include "publishingsession.h"
#include "readingmessage.h"
#include "shownreading.h"
#include "showreading.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double LineRate = 1200.0 / 10 / 9; // frames a second: 10 bits a byte, 9 bytes a frame

// The meters of bench_collect: name, session, sequence, one connection each.
struct Meter
{
    QString name;
    QString topic;
    QUuid session = QUuid::createUuid();
    qint64 seq = 0;
    std::unique_ptr<MqttClient> client;
};

// The next reading of `m`, stamped `time`, as record --publish sends it.
QByteArray next(PanelState &panel, Meter &m, const QDateTime &time)
{
    ReadingRecord payload;
    payload.payload = {10, 1, 0, std::uint8_t(m.seq % 200), 0x0E, 0, 0, 2};
    const ReadingRecord record = ReadingRecord::fromPayload(payload.payload.data(), time);
    ShowReading(panel, record);
    return ReadingMessage::fromShown(m.name, m.session, ++m.seq,
                                     ShownReading::of(panel, record, time))
        .encode();
}

BrokerConnection connectionTo(const QString &url)
{
    BrokerConnection connection;
    QString error;
    BrokerAddress::parse(url, connection.address, error);
    return connection;
}

// Connects `meters` clients to `url`; false when not all did in 20 s.
bool connectMeters(std::vector<Meter> &meters, const QString &url, qint64 *acknowledged)
{
    int connected = 0;
    for (Meter &m : meters) {
        MqttClient::Options options;
        static_cast<BrokerConnection &>(options) = connectionTo(url);
        options.clientId = QStringLiteral("bench-") + m.name;
        options.maxInflight = 100;
        m.client = std::make_unique<MqttClient>(options);
        QObject::connect(m.client.get(), &MqttClient::connected, m.client.get(),
                         [&connected] { ++connected; });
        if (acknowledged)
            QObject::connect(m.client.get(), &MqttClient::published, m.client.get(),
                             [acknowledged] { ++*acknowledged; });
        m.client->start();
    }
    QElapsedTimer clock;
    clock.start();
    while (connected < int(meters.size()) && clock.elapsed() < 20000)
        BenchWindow::settle(20);
    return connected == int(meters.size());
}

// `bench_network --publishers URL N SECONDS`: N meters at the line rate,
// each reading stamped with the time it is published, spread over each
// 10 ms tick as bench_collect spreads them.
int publishers(const QString &url, int count, double seconds)
{
    std::vector<Meter> meters(std::size_t(std::max(count, 1)));
    for (std::size_t i = 0; i < meters.size(); ++i) {
        meters[i].name = QStringLiteral("bench%1-COM1").arg(i + 1, 3, 10, QLatin1Char('0'));
        meters[i].topic = QStringLiteral("voltari/%1/reading").arg(meters[i].name);
    }
    if (!connectMeters(meters, url, nullptr)) {
        std::fprintf(stderr, "bench_network --publishers: not every meter connected\n");
        return 1;
    }
    PanelState panel;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> sent(meters.size(), 0);
    const int ticks = int(seconds * 100);
    for (int tick = 1; tick <= ticks; ++tick) {
        for (std::size_t i = 0; i < meters.size(); ++i) {
            const auto due
                = qint64(LineRate * (tick / 100.0 + double(i) / double(meters.size()) / 100.0));
            for (; sent[i] < due; ++sent[i])
                meters[i].client->publish(meters[i].topic,
                                          next(panel, meters[i], QDateTime::currentDateTime()), 1,
                                          false);
        }
        const qint64 wait = qint64(tick) * 10 - clock.elapsed();
        if (wait > 0)
            BenchWindow::settle(int(wait));
        else
            QCoreApplication::processEvents();
    }
    for (Meter &m : meters)
        m.client->stop();
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

bool overview(int meterCount, double seconds, int probeBatchMs)
{
    MosquittoBroker broker;
    QString error;
    if (!broker.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    BenchWindow::MeterWindow opened;
    if (!opened.open(QStringLiteral("/nonexistent/voltari-bench"), 0))
        return false;
    MainWindow &window = opened.window();
    PublishPreferences preferences;
    preferences.address = broker.url();
    window.publishing().apply(preferences, std::nullopt);
    window.NetworkMeters_Click();
    NetworkMetersDialog *dialog = window.networkMeters();
    if (!dialog) {
        std::fprintf(stderr, "no overview\n");
        return false;
    }
    NetworkMeterList &list = dialog->list();

    const double warmUp = 5;
    QProcess publishing;
    publishing.setProcessChannelMode(QProcess::ForwardedChannels);
    publishing.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--publishers"), broker.url(), QString::number(meterCount),
                      QString::number(warmUp + 2 * seconds + 20)});
    QElapsedTimer clock;
    clock.start();
    while (list.rowCount() < meterCount && clock.elapsed() < 30000)
        BenchWindow::settle(50);
    if (list.rowCount() < meterCount) {
        std::fprintf(stderr, "the overview lists %d meters of %d\n", list.rowCount(), meterCount);
        return false;
    }
    BenchWindow::settle(int(warmUp * 1000));

    std::printf("1. overview open, %d meters x %.1f readings/s\n", meterCount, LineRate);
    const BenchWindow::CpuTime before = BenchWindow::cpuTime();
    clock.restart();
    BenchWindow::settle(int(seconds * 1000));
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = BenchWindow::cpuTime().total() - before.total();
    double rates = 0;
    for (int row = 0; row < list.rowCount(); ++row)
        rates += list.rate(row);
    std::printf("   window CPU: %.2f s in %.1f s = %.2f %% of one core (target <= 5 %%); "
                "listed %.0f readings/s\n",
                cpu, wall, 100.0 * cpu / wall, rates);
    std::fflush(stdout);

    // How late: arrival at a subscriber like the overview's, and the
    // overview's refresh that shows it.
    MqttSubscriber::Options options;
    static_cast<BrokerConnection &>(options) = connectionTo(broker.url());
    options.batchMs = probeBatchMs;
    MqttSubscriber probe(options);
    std::vector<double> arrival;
    std::vector<double> shown;
    std::vector<qint64> pending; // publication times of readings arrived, not yet refreshed
    bool measuring = false;
    QObject::connect(&probe, &MqttSubscriber::connected, &probe,
                     [&probe] { probe.subscribe(QStringLiteral("voltari/+/reading"), 0); });
    QObject::connect(&probe, &MqttSubscriber::messageReceived, &probe,
                     [&](const QString &, const QByteArray &payload) {
                         const qint64 now = QDateTime::currentMSecsSinceEpoch();
                         ReadingMessage message;
                         QString why;
                         if (!measuring || !ReadingMessage::decode(payload, message, why))
                             return;
                         const qint64 published = message.time.toMSecsSinceEpoch();
                         arrival.push_back(double(now - published));
                         pending.push_back(published);
                     });
    QObject::connect(&list, &NetworkMeterList::dataChanged, &probe,
                     [&](const QModelIndex &topLeft) {
                         if (topLeft.column() != 0)
                             return; // every row's age and rate
                         const qint64 now = QDateTime::currentMSecsSinceEpoch();
                         for (const qint64 published : pending)
                             shown.push_back(double(now - published));
                         pending.clear();
                     });
    probe.start();
    BenchWindow::settle(2000);
    measuring = true;
    BenchWindow::settle(int(seconds * 1000));
    measuring = false;
    probe.stop();
    std::printf(
        "   latency, published to arrived: p5 %.0f ms, p50 %.0f ms, p95 %.0f ms, max %.0f ms "
        "(%zu readings)\n",
        percentile(arrival, 0.05), percentile(arrival, 0.5), percentile(arrival, 0.95),
        percentile(arrival, 1.0), arrival.size());
    std::printf("   latency, published to shown:   p50 %.0f ms, p95 %.0f ms, max %.0f ms "
                "(target p95 <= 50 ms; rows redrawn within %d ms)\n",
                percentile(shown, 0.5), percentile(shown, 0.95), percentile(shown, 1.0),
                NetworkMeterList::ShowMs);
    std::fflush(stdout);
    publishing.terminate();
    publishing.waitForFinished(10000);
    return true;
}

bool backlog(qint64 count)
{
    MosquittoBroker broker;
    QString error;
    if (!broker.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    BenchWindow::MeterWindow opened;
    if (!opened.open(QStringLiteral("/nonexistent/voltari-bench"), 0))
        return false;
    MainWindow &window = opened.window();
    const QString name = QStringLiteral("bench-backlog");
    const BrokerConnection connection = connectionTo(broker.url());
    MeterSession *meter = window.followMeter(name, connection);

    // Once started, the broker's log names the follower's client id; a
    // session under that id is the one the follower takes up again.
    window.Start_Click();
    QElapsedTimer clock;
    clock.start();
    while (meter->state() != MeterSession::State::Following && clock.elapsed() < 20000)
        BenchWindow::settle(20);
    window.Stop_Click();
    BenchWindow::settle(500);
    const QRegularExpression id(QStringLiteral("as (voltari-window-%1-[0-9a-f]+)").arg(name));
    const QRegularExpressionMatch found = id.match(QString::fromUtf8(broker.log()));
    if (!found.hasMatch()) {
        std::fprintf(stderr, "the follower's client id is not in the broker's log\n");
        return false;
    }
    {
        MqttSubscriber::Options options;
        static_cast<BrokerConnection &>(options) = connection;
        options.clientId = found.captured(1);
        options.cleanSession = false;
        MqttSubscriber session(options);
        int confirmed = 0;
        QObject::connect(&session, &MqttSubscriber::connected, &session, [&] {
            session.subscribe(QStringLiteral("voltari/%1/reading").arg(name), 1);
            session.subscribe(QStringLiteral("voltari/%1/status").arg(name), 1);
        });
        QObject::connect(&session, &MqttSubscriber::subscribed, &session, [&] { ++confirmed; });
        session.start();
        clock.restart();
        while (confirmed < 2 && clock.elapsed() < 20000)
            BenchWindow::settle(20);
        session.stop();
        BenchWindow::settle(300);
        if (confirmed < 2) {
            std::fprintf(stderr, "the follower's session was not registered\n");
            return false;
        }
    }

    std::printf("2. backlog: %lld readings queued for a followed meter, then Start\n",
                static_cast<long long>(count));
    std::fflush(stdout);
    std::vector<Meter> meters(1);
    meters[0].name = name;
    meters[0].topic = QStringLiteral("voltari/%1/reading").arg(name);
    qint64 acknowledged = 0;
    if (!connectMeters(meters, broker.url(), &acknowledged))
        return false;
    PanelState panel;
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (qint64 n = 0; n < count; ++n) {
        meters[0].client->publish(meters[0].topic, next(panel, meters[0], start.addMSecs(n * 75)),
                                  1, false);
        if (n % 2000 == 0)
            QCoreApplication::processEvents();
    }
    clock.restart();
    while (acknowledged < count && clock.elapsed() < 120000)
        BenchWindow::settle(20);
    meters[0].client->stop();
    BenchWindow::settle(300);

    // The event loop's stalls: a 10 ms timer's lateness.
    QElapsedTimer ticks;
    qint64 last = -1;
    qint64 longest = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        const qint64 now = ticks.nsecsElapsed();
        if (last >= 0)
            longest = std::max(longest, now - last - 10'000'000);
        last = now;
    });
    const LogSession &log = meter->log();
    qint64 firstNs = -1;
    qint64 lastNs = -1;
    QObject::connect(&log, &LogSession::readingAdded, &timer, [&] {
        lastNs = ticks.nsecsElapsed();
        if (firstNs < 0)
            firstNs = lastNs;
    });
    const int before = log.log().count();
    const BenchWindow::CpuTime cpuBefore = BenchWindow::cpuTime();
    ticks.start();
    timer.start(10);
    window.Start_Click();
    while (log.log().count() - before < count && ticks.elapsed() < 120000)
        BenchWindow::settle(20);
    timer.stop();
    const double cpu = BenchWindow::cpuTime().total() - cpuBefore.total();
    const qint64 taken = log.log().count() - before;
    window.Stop_Click();
    const double drain = double(lastNs - firstNs) / 1e9;
    std::printf("   %lld readings taken: the first %.2f s after Start, all %.2f s after Start\n",
                static_cast<long long>(taken), double(firstNs) / 1e9, double(lastNs) / 1e9);
    std::printf("   %.0f readings/s from the first reading, %.0f/s from Start "
                "(target >= 20,000/s); window CPU %.2f s, %.1f us per reading\n",
                double(taken) / std::max(drain, 1e-9), double(taken) * 1e9 / double(lastNs), cpu,
                cpu * 1e6 / double(std::max<qint64>(taken, 1)));
    std::printf("   longest stall of the event loop: %.1f ms (target <= 50 ms)\n",
                double(longest) / 1e6);
    std::fflush(stdout);
    return taken == count;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && QByteArrayView(argv[1]) == "--publishers") {
        QCoreApplication app(argc, argv);
        return publishers(QString::fromLocal8Bit(argv[2]), QByteArrayView(argv[3]).toInt(),
                          QByteArrayView(argv[4]).toDouble());
    }
    BenchWindow::Application app(argc, argv);
    // No keyring answers here: the benchmark never touches the user's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/voltari-bench-bus");
    QStringList args = app.arguments().mid(1);
    const bool noOverview = args.removeAll(QStringLiteral("--no-overview")) > 0;
    const bool noBacklog = args.removeAll(QStringLiteral("--no-backlog")) > 0;
    const int meters
        = BenchWindow::takeOption(args, QStringLiteral("--meters"), QStringLiteral("100")).toInt();
    const double seconds
        = BenchWindow::takeOption(args, QStringLiteral("--seconds"), QStringLiteral("30"))
              .toDouble();
    const qint64 count
        = BenchWindow::takeOption(args, QStringLiteral("--backlog"), QStringLiteral("100000"))
              .toLongLong();
    const int probeBatchMs
        = BenchWindow::takeOption(args, QStringLiteral("--probe-batch"), QStringLiteral("0"))
              .toInt();
    if (!args.isEmpty() || meters < 1 || seconds <= 0 || count < 1) {
        std::fprintf(stderr,
                     "usage: bench_network [--meters N] [--seconds S] [--backlog B] "
                     "[--probe-batch MS] [--no-overview] [--no-backlog]\n");
        return 2;
    }
    if (!noOverview && !overview(meters, seconds, probeBatchMs))
        return 1;
    if (!noBacklog && !backlog(count))
        return 1;
    return 0;
}
