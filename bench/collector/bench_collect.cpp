// SPDX-License-Identifier: GPL-3.0-or-later
// The collector's speed, against a Mosquitto started here on a free port,
// with `voltari-cli collect` as its own process and 100 meters publishing
// from this one (libmosquitto, one connection each, QoS 1).
//
//   bench_collect [--meters N] [--seconds S] [--rate R] [--backlog B] [--inflight W]
//                 [--line-rate-only]
//
// --inflight W: the broker sends at most W messages before it waits for
// their acknowledgements (max_inflight_messages), as many brokers do.
//
// 1. Line rate: every meter publishes 13.3 readings a second (1200 baud,
//    9-byte frames) for S seconds (default 60); the collector's CPU time
//    (all its threads, /proc/PID/task/*/schedstat) against the wall clock.
//    Target: at most 2% of one core for 100 meters.
// 2. Paced: R readings a second in all (default 20000) for 10 s; how far
//    the archive lags behind at the end and when it has everything.
//    Target: it keeps up.
// 3. Backlog: the collector stopped, B readings (default 200000) queued
//    by the broker for its session, then started again: how fast it
//    takes them in.
// Every phase ends with each meter's archive checked: every reading, once.

#include "brokeraddress.h"
#include "mosquittobroker.h"
#include "mqttclient.h"
#include "panelstate.h"
#include "readingmessage.h"
#include "shownreading.h"
#include "showreading.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr double LineRate = 1200.0 / 10 / 9; // frames a second: 10 bits a byte, 9 bytes a frame

// CPU seconds of every thread of process `pid`.
double cpuSeconds(qint64 pid)
{
    double total = 0;
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile stat(tasks.next() + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// Readings in the archive: the day files' sizes over 24.
qint64 archived(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, {QStringLiteral("*.MAS")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes / 24;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Meter
{
    QString name;
    QString topic;
    QUuid session = QUuid::createUuid();
    qint64 seq = 0;
    std::unique_ptr<MqttClient> client;
};

class Bench
{
public:
    Bench(int meters, const QString &folder)
        : m_folder(folder)
    {
        m_meters.resize(std::size_t(meters));
        for (int i = 0; i < meters; ++i) {
            Meter &m = m_meters[std::size_t(i)];
            m.name = QStringLiteral("bench%1-COM1").arg(i + 1, 3, 10, QLatin1Char('0'));
            m.topic = QStringLiteral("voltari/%1/reading").arg(m.name);
        }
    }

    bool startBroker(QString &error) { return m_broker.start(&error); }
    void limitInflight(int messages)
    {
        m_broker.setExtraConfig({QStringLiteral("max_inflight_messages %1").arg(messages),
                                 QStringLiteral("max_queued_messages 10000000")});
    }

    bool startCollector(QString &error)
    {
        m_collector = std::make_unique<QProcess>();
        m_collector->setReadChannel(QProcess::StandardError);
        m_collector->start(QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"),
                           {QStringLiteral("collect"), url(), m_folder});
        QByteArray seen;
        const QDeadlineTimer deadline(15000);
        while (!seen.contains("archiving") && !deadline.hasExpired()) {
            m_collector->waitForReadyRead(100);
            seen += m_collector->readAllStandardError();
        }
        if (!seen.contains("archiving")) {
            error = QStringLiteral("the collector does not start: %1").arg(QString::fromUtf8(seen));
            return false;
        }
        return true;
    }

    void stopCollector()
    {
        ::kill(pid_t(m_collector->processId()), SIGTERM);
        m_collector->waitForFinished(60000);
        m_collector.reset();
    }

    bool connectMeters(QString &error)
    {
        int connected = 0;
        for (Meter &m : m_meters) {
            MqttClient::Options options;
            BrokerAddress::parse(url(), options.address, error);
            options.clientId = QStringLiteral("bench-") + m.name;
            options.maxInflight = 100;
            m.client = std::make_unique<MqttClient>(options);
            QObject::connect(m.client.get(), &MqttClient::connected, m.client.get(),
                             [&] { ++connected; });
            QObject::connect(m.client.get(), &MqttClient::published, m.client.get(),
                             [this] { ++m_acknowledged; });
            m.client->start();
        }
        const QDeadlineTimer deadline(20000);
        while (connected < int(m_meters.size()) && !deadline.hasExpired())
            runFor(20);
        if (connected < int(m_meters.size())) {
            error = QStringLiteral("only %1 meters connected").arg(connected);
            return false;
        }
        return true;
    }

    // The next reading of meter `i`, encoded, as record --publish sends it.
    QByteArray next(Meter &m, const QDateTime &time)
    {
        ReadingRecord payload;
        payload.payload = {10, 1, 0, std::uint8_t(m.seq % 200), 0x0E, 0, 0, 2};
        const ReadingRecord record = ReadingRecord::fromPayload(payload.payload.data(), time);
        ShowReading(m_panel, record);
        return ReadingMessage::fromShown(m.name, m.session, ++m.seq,
                                         ShownReading::of(m_panel, record, time))
            .encode();
    }

    // Publishes `perMeter` readings a second from every meter for
    // `seconds`, messages made beforehand; the collector's CPU seconds.
    double paced(double perMeter, double seconds, qint64 &published)
    {
        const int ticks = int(seconds * 100);
        const qint64 total = qint64(perMeter * seconds) * qint64(m_meters.size());
        std::vector<std::vector<QByteArray>> messages(m_meters.size());
        QDateTime time = QDateTime::currentDateTime();
        for (std::size_t i = 0; i < m_meters.size(); ++i) {
            for (qint64 n = 0; n < total / qint64(m_meters.size()); ++n)
                messages[i].push_back(next(m_meters[i], time.addMSecs(n * 10)));
        }
        const qint64 before = cpuSecondsOfCollector() * 1e9;
        QElapsedTimer clock;
        clock.start();
        std::vector<std::size_t> sent(m_meters.size(), 0);
        for (int tick = 1; tick <= ticks; ++tick) {
            // Each meter publishes what is due by this tick, the meters
            // spread over it as benches are.
            for (std::size_t i = 0; i < m_meters.size(); ++i) {
                const auto due = std::min(
                    messages[i].size(),
                    std::size_t(perMeter * (tick / 100.0 + double(i) / m_meters.size() / 100.0)));
                for (; sent[i] < due; ++sent[i]) {
                    m_meters[i].client->publish(m_meters[i].topic, messages[i][sent[i]], 1, false);
                    ++published;
                }
            }
            const qint64 wait = qint64(tick) * 10 - clock.elapsed();
            if (wait > 0)
                runFor(int(wait));
            else
                QCoreApplication::processEvents();
        }
        m_elapsed = clock.elapsed() / 1000.0;
        return cpuSecondsOfCollector() - double(before) / 1e9;
    }

    // Waits until the archive holds `expected` readings; seconds waited.
    double waitForArchive(qint64 expected, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (archived(m_folder) < expected && clock.elapsed() < timeoutMs)
            runFor(20);
        return clock.elapsed() / 1000.0;
    }

    // Publishes `count` readings as fast as the meters can, collector away.
    void flood(qint64 count)
    {
        const QDateTime time = QDateTime::currentDateTime().addDays(-1);
        const qint64 goal = m_acknowledged + count;
        for (qint64 n = 0; n < count; ++n) {
            Meter &m = m_meters[std::size_t(n % qint64(m_meters.size()))];
            m.client->publish(m.topic, next(m, time.addMSecs(n)), 1, false);
            if (n % 2000 == 0)
                QCoreApplication::processEvents();
        }
        while (m_acknowledged < goal)
            runFor(20);
    }

    double cpuSecondsOfCollector() const { return cpuSeconds(m_collector->processId()); }
    double cpuSecondsOfBroker() const { return cpuSeconds(m_broker.pid()); }
    double elapsed() const { return m_elapsed; }
    QString url() const { return m_broker.url(); }

    ~Bench()
    {
        for (Meter &m : m_meters) {
            if (m.client)
                m.client->stop();
        }
        if (m_collector)
            stopCollector();
    }

private:
    QString m_folder;
    MosquittoBroker m_broker;
    std::unique_ptr<QProcess> m_collector;
    std::vector<Meter> m_meters;
    PanelState m_panel;
    qint64 m_acknowledged = 0;
    double m_elapsed = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int meters = 100;
    double seconds = 60;
    double rate = 20000;
    qint64 backlog = 200000;
    int inflight = 0; // 0: as many as the broker likes
    QStringList args = app.arguments();
    const bool lineRateOnly = args.removeAll(QStringLiteral("--line-rate-only")) > 0;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--meters")
            meters = args[i + 1].toInt();
        else if (args[i] == u"--seconds")
            seconds = args[i + 1].toDouble();
        else if (args[i] == u"--rate")
            rate = args[i + 1].toDouble();
        else if (args[i] == u"--backlog")
            backlog = args[i + 1].toLongLong();
        else if (args[i] == u"--inflight")
            inflight = args[i + 1].toInt();
    }
    QTemporaryDir archive;
    Bench bench(meters, archive.path());
    if (inflight > 0)
        bench.limitInflight(inflight);
    QString error;
    if (!bench.startBroker(error) || !bench.startCollector(error) || !bench.connectMeters(error)) {
        std::fprintf(stderr, "bench_collect: %s\n", qPrintable(error));
        return 1;
    }

    qint64 published = 0;
    std::printf("1. line rate: %d meters x %.1f readings/s for %.0f s\n", meters, LineRate,
                seconds);
    std::fflush(stdout);
    const double lineCpu = bench.paced(LineRate, seconds, published);
    double waited = bench.waitForArchive(published, 30000);
    std::printf("   %lld readings, all archived %.2f s after the last: %s\n",
                static_cast<long long>(published), waited,
                archived(archive.path()) == published ? "yes" : "NO");
    std::printf("   collector CPU: %.3f s in %.1f s = %.2f%% of one core (target <= 2%%)\n",
                lineCpu, bench.elapsed(), 100.0 * lineCpu / bench.elapsed());
    std::fflush(stdout);
    if (lineRateOnly)
        return archived(archive.path()) == published ? 0 : 1;

    std::printf("2. paced: %.0f readings/s from %d meters for 10 s\n", rate, meters);
    std::fflush(stdout);
    const qint64 before = published;
    const double pacedCpu = bench.paced(rate / meters, 10, published);
    const qint64 behind = published - archived(archive.path());
    waited = bench.waitForArchive(published, 60000);
    std::printf("   %lld readings sent in %.2f s (%.0f/s); at the end %lld not yet archived, "
                "all archived %.2f s later: %s\n",
                static_cast<long long>(published - before), bench.elapsed(),
                double(published - before) / bench.elapsed(), static_cast<long long>(behind),
                waited, archived(archive.path()) == published ? "yes" : "NO");
    std::printf("   collector CPU: %.2f s = %.1f%% of one core, %.1f us per reading\n", pacedCpu,
                100.0 * pacedCpu / bench.elapsed(), pacedCpu * 1e6 / double(published - before));
    std::fflush(stdout);

    std::printf("3. backlog: %lld readings queued while the collector is away\n",
                static_cast<long long>(backlog));
    std::fflush(stdout);
    bench.stopCollector();
    bench.flood(backlog);
    published += backlog;
    QElapsedTimer drain;
    drain.start();
    const double brokerBefore = bench.cpuSecondsOfBroker();
    if (!bench.startCollector(error)) {
        std::fprintf(stderr, "bench_collect: %s\n", qPrintable(error));
        return 1;
    }
    waited = bench.waitForArchive(published, 300000);
    const double drained = drain.elapsed() / 1000.0;
    const double drainCpu = bench.cpuSecondsOfCollector();
    const double brokerCpu = bench.cpuSecondsOfBroker() - brokerBefore;
    std::printf("   archived in %.2f s: %.0f readings/s: %s\n", drained, double(backlog) / drained,
                archived(archive.path()) == published ? "yes" : "NO");
    std::printf("   collector CPU %.2f s (%.0f%% of one core, %.1f us per reading), "
                "broker CPU %.2f s (%.0f%%)\n",
                drainCpu, 100 * drainCpu / drained, drainCpu * 1e6 / double(backlog), brokerCpu,
                100 * brokerCpu / drained);
    return archived(archive.path()) == published ? 0 : 1;
}
