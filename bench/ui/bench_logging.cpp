// SPDX-License-Identifier: GPL-3.0-or-later
// What logging costs while it runs: the window with a meter sending at the
// line rate (1200 baud, 13.3 frames a second), for a while, and the CPU time
// the window's process spends per second of wall time. Target: 2% of one
// core; publishing on costs at most 0.5 percentage point more. Runs
// offscreen unless a platform is named, e.g. under Xvfb:
//
//   xvfb-run -a bench_logging 60 -platform xcb
//
//   bench_logging [SECONDS] [--in-process] [--preload N] [--warm-up S] [--paints] [--publish]
//                 [--meters N] [--follow] [--conditions] [--limits]
//                 default: 60 s, 300 readings, 10 s, 1 meter
//
// The meter is `voltari-cli simulate` beside this program (paced), or with
// --in-process a simulator on this program's own event loop (its CPU time
// is then counted too). --preload opens a log of N readings first, so the
// grid scrolls and the chart's window moves with every reading from the
// start. The first S seconds of readings are not measured: the window
// settles, the caches fill. --paints counts the paint events each widget
// gets per reading, and compares the screen with a fresh paint at the end.
// --publish turns Run > Publish Readings on, to a Mosquitto broker the
// benchmark starts on 127.0.0.1 on a free port and stops by its process id;
// the publisher's thread counts with the window's process. --meters N logs
// N meters at once, each on a pseudo-terminal of its own (COM1 to COMn),
// started by Start All; the window shows the first. The measurement follows
// the first meter's readings; each meter's count is reported. Target: N
// meters cost at most N times one. --follow has `voltari-cli record
// --publish` take the simulated meter and publish it to such a broker, and
// the window follow it from there (File > Meters on the Network...'s
// Follow) rather than read its port; record's CPU time is its own, as the
// simulator's is. Target: a followed meter costs no more than one on a port.
// --conditions arms Run > Conditions... on each meter before Start: a start
// on a level with a pre-trigger, met by the first reading, then a stop
// level and a time of day that are never met, so every reading is weighed
// against a level and logged. Target: at most 0.2 percentage point more.
// --limits gives every meter limits on each kind the simulator walks
// through, crossed as its values swing, so the limit watch judges every
// reading. Target: at most 0.2 percentage point more.

#include "benchwindow.h"
#include "mainwindow.h"
#include "metersession.h"
#include "publishingsession.h"

#ifdef VOLTARI_BENCH_BROKER
#include "brokeraddress.h"
#include "metersession.h"
#include "mosquittobroker.h"
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPaintEvent>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// The CPU seconds this process's threads named `name` have used, as the
// kernel counts them (/proc/self/task/*/stat): publishing's own thread.
double threadCpu(const QByteArray &name)
{
    const double tick = double(::sysconf(_SC_CLK_TCK));
    double seconds = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // Fields after the name in parentheses: state is the 3rd, utime
        // the 14th, stime the 15th.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return seconds;
}

// Counts paint events and painted pixels per widget while it is on.
class PaintCounter : public QObject
{
public:
    struct Count
    {
        int events = 0;
        qint64 pixels = 0;
    };
    bool on = false;
    QHash<QString, Count> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (on && event->type() == QEvent::Paint) {
            QString name = QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty())
                name += u' ' + watched->objectName();
            else if (watched->parent() && !watched->parent()->objectName().isEmpty())
                name += QStringLiteral(" in ") + watched->parent()->objectName();
            Count &c = counts[name];
            ++c.events;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                c.pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    BenchWindow::Application app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool inProcess = args.removeAll(QStringLiteral("--in-process")) > 0;
    const bool paints = args.removeAll(QStringLiteral("--paints")) > 0;
    const bool publish = args.removeAll(QStringLiteral("--publish")) > 0;
    const bool follow = args.removeAll(QStringLiteral("--follow")) > 0;
    const bool conditioned = args.removeAll(QStringLiteral("--conditions")) > 0;
    const bool limits = args.removeAll(QStringLiteral("--limits")) > 0;
    const int preload
        = BenchWindow::takeOption(args, QStringLiteral("--preload"), QStringLiteral("300")).toInt();
    const double warmUp
        = BenchWindow::takeOption(args, QStringLiteral("--warm-up"), QStringLiteral("10"))
              .toDouble();
    const int meterCount
        = BenchWindow::takeOption(args, QStringLiteral("--meters"), QStringLiteral("1")).toInt();
    const double seconds = args.isEmpty() ? 60.0 : args.first().toDouble();
    if (seconds <= 0 || preload < 0 || warmUp < 0 || meterCount < 1
        || (follow && (publish || meterCount > 1 || conditioned))) {
        std::fprintf(stderr,
                     "usage: bench_logging [SECONDS] [--in-process] [--preload N] "
                     "[--warm-up S] [--paints] [--publish | --follow] [--meters N] "
                     "[--conditions] [--limits]\n");
        return 2;
    }
#ifndef VOLTARI_BENCH_BROKER
    if (publish || follow) {
        std::fprintf(stderr,
                     "--publish and --follow need the tests' broker support: build with the "
                     "tests\n");
        return 2;
    }
#endif
    // Quiet until the window has opened the port, then frames at the line
    // rate for as long as the benchmark runs.
    const QString scenario = QStringLiteral("silence:2000,frames");

    std::vector<std::unique_ptr<BenchWindow::Meter>> meters;
    QStringList ports;
    for (int i = 0; i < meterCount; ++i) {
        meters.push_back(std::make_unique<BenchWindow::Meter>());
        if (!meters.back()->start(scenario, false, 0, inProcess))
            return 1;
        ports << meters.back()->port();
    }
    BenchWindow::MeterWindow opened;
    if (!opened.open(ports, preload))
        return 1;
    MainWindow &window = opened.window();
    if (limits) {
        // Around the middle of each of the simulator's swings.
        KindLimits given;
        const std::pair<const char16_t *, double> highs[]
            = {{u"DC V", 3.3},    {u"AC V", 230.0}, {u"Res Ω", 4700.0}, {u"Cap F", 22e-6},
               {u"Freq Hz", 1e4}, {u"DC A", 0.0},   {u"Con Ω", 120.0},  {u"Diode V", 0.65}};
        for (const auto &[kind, high] : highs)
            given.setLimits(QString::fromUtf16(kind), {std::nullopt, high});
        for (const auto &m : window.meters())
            m->alarm().setLimits(given);
    }
    const auto counts = [&window] {
        std::vector<int> c;
        for (const auto &m : window.meters())
            c.push_back(m->log().log().count());
        return c;
    };
    QProcess record; // --follow: voltari-cli record, publishing the meter
#ifdef VOLTARI_BENCH_BROKER
    QTemporaryDir brokerFolder;
    MosquittoBroker broker(brokerFolder.path());
    if (publish || follow) {
        QString error;
        if (!broker.start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    if (follow) {
        // The meter's port is record's; the window's first meter stays idle.
        const QString name = QStringLiteral("bench-follow");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   brokerFolder.filePath(QStringLiteral("record")));
        record.setProcessEnvironment(env);
        record.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        record.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltari-cli"),
                     {QStringLiteral("record"), QStringLiteral("--port"), ports.first(),
                      QStringLiteral("--publish"), broker.url(), QStringLiteral("--name"), name,
                      brokerFolder.filePath(QStringLiteral("published.mas"))});
        if (!record.waitForStarted()) {
            std::fprintf(stderr, "cannot start voltari-cli record\n");
            return 1;
        }
        BrokerConnection connection;
        QString error;
        BrokerAddress::parse(broker.url(), connection.address, error);
        if (!window.followMeter(name, connection)) {
            std::fprintf(stderr, "cannot follow %s\n", qPrintable(name));
            return 1;
        }
        BenchWindow::settle(300);
    }
    if (publish) {
        for (std::size_t i = 0; i < window.meters().size(); ++i) {
            PublishingSession &publishing = window.meters()[i]->publishing();
            PublishPreferences preferences;
            preferences.address = broker.url();
            preferences.meterName = i == 0 ? QStringLiteral("bench-logging")
                                           : QStringLiteral("bench-logging-%1").arg(i + 1);
            publishing.apply(preferences, std::nullopt);
            PublishPreferences::Problem problem;
            if (!publishing.setOn(true, &problem)) {
                std::fprintf(stderr, "cannot publish: %s\n", qPrintable(problem.message));
                return 1;
            }
        }
    }
#endif

    // The measurement starts with the first reading after the warm-up and
    // ends with the first reading after the measured time, so both ends sit
    // at the same point of a reading's work.
    PaintCounter counter;
    if (paints)
        app.installEventFilter(&counter);
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 firstNs = -1;
    qint64 startNs = -1;
    qint64 endNs = -1;
    std::vector<int> startCounts;
    std::vector<int> endCounts;
    BenchWindow::CpuTime cpuStart;
    BenchWindow::CpuTime cpuEnd;
    double publisherStart = 0;
    double publisherEnd = 0;
    const auto measure = [&] {
        const qint64 now = clock.nsecsElapsed();
        if (firstNs < 0)
            firstNs = now;
        if (startNs < 0 && now - firstNs >= qint64(warmUp * 1e9)) {
            cpuStart = BenchWindow::cpuTime();
            publisherStart = threadCpu("publisher");
            startNs = now;
            startCounts = counts();
            counter.on = true;
        } else if (startNs >= 0 && now - startNs >= qint64(seconds * 1e9)) {
            cpuEnd = BenchWindow::cpuTime();
            publisherEnd = threadCpu("publisher");
            endNs = now;
            endCounts = counts();
            counter.on = false;
            loop.quit();
        }
    };
    // A followed meter has no frames: its readings are its log's.
    if (follow)
        QObject::connect(&window.meters().back()->log(), &LogSession::readingAdded, &loop, measure);
    else
        QObject::connect(&window.meters().front()->acquisition(),
                         &AcquisitionController::frameReceived, &loop, measure);
    // Given up when no reading comes for a few seconds.
    const BenchWindow::StallWatchdog watchdog(loop, window, 5000);

    if (conditioned) {
        RunConditions c;
        QString error;
        c.startLevel = LevelCondition::parse(LevelCondition::Direction::Rises, u"0V", 0,
                                             QLocale::c(), &error);
        c.preMs = 10'000;
        c.stopLevel = LevelCondition::parse(LevelCondition::Direction::Falls, u"-100V", 5000,
                                            QLocale::c(), &error);
        c.stopAt = QTime::currentTime().addSecs(-60);
        for (const auto &meter : window.meters())
            meter->setConditions(c);
    }
    clock.start();
    if (meterCount > 1)
        window.StartAll_Click();
    else
        window.Start_Click();
    loop.exec();
    if (meterCount > 1)
        window.StopAll_Click();
    else
        window.Stop_Click();
    if (follow) {
        record.terminate();
        record.waitForFinished(10000);
    }
    for (const auto &meter : meters)
        meter->stop();
    // What the screen shows, once the last reading is painted, against a
    // fresh paint of the whole window.
    bool screenMatches = false;
    if (paints) {
        BenchWindow::settle(500);
        const QImage screen
            = window.screen()
                  ->grabWindow(window.winId(), 0, 0, window.width(), window.height())
                  .toImage()
                  .convertToFormat(QImage::Format_RGB32);
        screenMatches = screen == window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::printf("platform:            %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("meter:               %s\n",
                inProcess ? "simulator in this process (counted)"
                    : follow
                    ? "voltari-cli simulate, recorded and published by voltari-cli record, "
                      "followed from a local mosquitto"
                    : "voltari-cli simulate");
    std::printf("readings before:     %d, warm-up %.0f s\n", preload, warmUp);
    std::printf("conditions:          %s\n",
                conditioned ? "a start and a stop level, a pre-trigger and a stop time" : "none");
    std::printf("publishing:          %s\n",
                publish ? qPrintable(QStringLiteral("on, to a local mosquitto (%1)")
                                         .arg(window.publishing().status().text()))
                        : "off");
    if (endNs < 0) {
        std::printf("incomplete: %d readings logged, none for 5 s\n",
                    window.meters().front()->log().log().count() - preload);
        return 1;
    }
    const double wall = double(endNs - startNs) / 1e9;
    const int readings = endCounts.front() - startCounts.front();
    int allReadings = 0;
    for (std::size_t i = 0; i < endCounts.size(); ++i)
        allReadings += endCounts[i] - startCounts[i];
    const double user = cpuEnd.user - cpuStart.user;
    const double system = cpuEnd.system - cpuStart.system;
    const double cpu = user + system;
    if (meterCount > 1) {
        std::printf("meters:              %d, started by Start All, the first shown\n", meterCount);
        for (std::size_t i = 0; i < endCounts.size(); ++i)
            std::printf("  meter %zu (COM%zu):     %d readings (%.2f a second)\n", i + 1, i + 1,
                        endCounts[i] - startCounts[i], (endCounts[i] - startCounts[i]) / wall);
    }
    std::printf("measured:            %.1f s, %d readings (%.2f a second)\n", wall, allReadings,
                allReadings / wall);
    std::printf("window process CPU:  %.3f s (user %.3f, system %.3f)\n", cpu, user, system);
    std::printf("share of one core:   %.2f %%\n", 100.0 * cpu / wall);
    std::printf("per reading:         %.2f ms\n", allReadings > 0 ? 1e3 * cpu / allReadings : 0.0);
    if (publish)
        std::printf("of which publishing's thread: %.3f s, %.2f %% of one core\n",
                    publisherEnd - publisherStart, 100.0 * (publisherEnd - publisherStart) / wall);
    if (meterCount > 1)
        std::printf("target:              %d times one meter's share (2 %% of one core each)\n",
                    meterCount);
    else
        std::printf("target:              2 %% of one core\n");
    if (paints) {
        std::printf("screen as a fresh paint: %s\n", screenMatches ? "yes" : "NO");
        std::printf("paints per reading (events, pixels):\n");
        QList<std::pair<QString, PaintCounter::Count>> rows;
        for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it)
            rows.append({it.key(), it.value()});
        std::sort(rows.begin(), rows.end(),
                  [](const auto &a, const auto &b) { return a.second.pixels > b.second.pixels; });
        for (const auto &[name, c] : rows)
            std::printf("  %6.2f %9.0f  %s\n", double(c.events) / std::max(readings, 1),
                        double(c.pixels) / std::max(readings, 1), qPrintable(name));
    }
    return 0;
}
