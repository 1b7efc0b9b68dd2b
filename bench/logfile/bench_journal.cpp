// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's cost on the reception path.
//
//   bench_journal [FRAMES [ROUNDS]]     default: 200000 frames, 3 rounds
//
// 1. append(): what the thread that receives readings pays per reading
//    while the writer thread writes and syncs behind it.
// 2. Frames a second through the reception path (serial component,
//    acquisition, record, decoder and grid), journal off and on, with a
//    meter sending as fast as the line takes on a pseudo-terminal
//    (`voltari-cli simulate --fast`). Target: within 10% of off.

#include "acquisitioncontroller.h"
#include "journal.h"
#include "journalsession.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"
#include "serialcomponent.h"
#include "showreading.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// Counts the calling thread only, so the journal's writer thread does not show in the append()
// figure.
double threadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Times a burst of appends alone, then runs an event loop until the journal reports them all
// synced. The same clock runs on through both, so the second figure covers the appends as well as
// the wait.
void appendCost(const QString &folder)
{
    constexpr int readings = 2'000'000;
    Journal journal(folder, JournalBase());
    ReadingRecord record;
    record.payload = {10, 0, 3, 0xD2, 0x04, 0, 0, 2};
    record.date = 45293.0;
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = threadCpuSeconds();
    for (int i = 0; i < readings; ++i) {
        // Stamps the readings a second apart, as a fraction of a day: i = 43200 gives 0.5.
        record.time = i / 86400.0;
        journal.append(record);
    }
    const qint64 ns = clock.nsecsElapsed();
    const double cpu = threadCpuSeconds() - cpuBefore;
    qint64 durable = 0;
    QEventLoop loop;
    QObject::connect(&journal, &Journal::synced, &loop, [&](qint64 n) {
        durable = n;
        if (n == readings)
            loop.quit();
    });
    // Gives up after 60 s, so a sync that does not complete cannot hang the benchmark; durable
    // then holds the last count reported.
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
    const double total = clock.nsecsElapsed() / 1e9;
    std::printf("append():            %.1f ns per reading, %.1f ns of this thread's CPU "
                "(%d readings)\n",
                double(ns) / readings, cpu * 1e9 / readings, readings);
    std::printf("all durable after:   %.2f s (%lld of %d)\n", total,
                static_cast<long long>(durable), readings);
    journal.retire();
}

double processCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One round's figures. receive() returns the defaults when the meter does not start, and logged =
// 0 then marks the benchmark incomplete.
struct Result
{
    int logged = 0;
    double framesPerSecond = 0;
    qint64 durable = 0;
    double cpuPerFrameUs = 0; // this process, the journal's writer included
};

// Starts a simulated meter, receives its frames through the acquisition classes and measures the
// rate. Control sits in the event loop: the frame handler ends it at the last frame, the watchdog
// when frames stop coming.
Result receive(int frames, const QString &folder, bool journalOn)
{
    Result result;
    const QString scenario = QStringLiteral("silence:1500,frames:%1,silence:600000").arg(frames);
    QProcess meter;
    meter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    meter.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltari-cli"),
                {QStringLiteral("simulate"), QStringLiteral("--fast"), scenario});
    if (!meter.waitForStarted() || !meter.waitForReadyRead(5000)) {
        std::fprintf(stderr, "cannot start voltari-cli simulate\n");
        return result;
    }
    const QString port = QString::fromLocal8Bit(meter.readLine()).trimmed();

    SerialComponent comm(PortTable(QStringList {port}));
    AcquisitionController acquisition(&comm);
    acquisition.setAutoScan(false);
    acquisition.setPortNumber(1);
    ReadingLog log;
    PanelState panel;
    LogGridModel grid;
    std::unique_ptr<JournalSession> journal;
    if (journalOn)
        journal = std::make_unique<JournalSession>(folder);

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 firstNs = -1;
    qint64 lastNs = -1;
    QObject::connect(&acquisition, &AcquisitionController::frameReceived, &loop,
                     [&](const Framer::Payload &payload) {
                         // The first frame is stamped before it is handled and the last after its
                         // grid row is added, so the span includes this handler's work on every
                         // frame.
                         if (firstNs < 0)
                             firstNs = clock.nsecsElapsed();
                         const int n = log.append(ReadingRecord::fromPayload(
                             payload.data(), QDateTime::currentDateTime()));
                         if (journal)
                             journal->readingAppended(log.at(n));
                         ShowReading(panel, log.at(n));
                         grid.AddGridRow(panel, log.at(n));
                         if (log.count() == frames) {
                             lastNs = clock.nsecsElapsed();
                             loop.quit();
                         }
                     });
    if (journal)
        QObject::connect(journal.get(), &JournalSession::durable, &loop,
                         [&](qint64 n) { result.durable = n; });
    QTimer watchdog;
    // Quits when a whole 3 s period brought no new reading. Starting at -1 keeps the first tick
    // from matching a count of 0, so a silent line ends the round at the second tick, after about
    // 6 s.
    int seen = -1;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        if (log.count() == seen)
            loop.quit();
        seen = log.count();
    });
    watchdog.start(3000);
    clock.start();
    const double cpuBefore = processCpuSeconds();
    acquisition.start();
    loop.exec();
    acquisition.stop();
    meter.terminate();
    meter.waitForFinished(3000);
    result.logged = log.count();
    // Between the first and last frame lie frames - 1 intervals: 200,000 frames over 4 s give
    // 199,999 / 4, about 50,000 a second. A round cut short by the watchdog leaves lastNs at -1
    // and the rate at 0.
    if (lastNs > firstNs && firstNs >= 0)
        result.framesPerSecond = (frames - 1) / ((lastNs - firstNs) / 1e9);
    if (journal) {
        // Let the writer catch up, then see how much of it was durable.
        QSignalSpy durable(journal.get(), &JournalSession::durable);
        // Each wait runs the event loop, which lets the durable lambda above update the result.
        // Two seconds without a signal end the catching up.
        while (result.durable < result.logged && durable.wait(2000)) { }
        journal->cleanExit();
    }
    result.cpuPerFrameUs = (processCpuSeconds() - cpuBefore) * 1e6 / frames;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? QByteArray(argv[1]).toInt() : 200'000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    // toInt() gives 0 for text that is not a number, so such arguments land here as well.
    if (frames <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_journal [FRAMES [ROUNDS]]\n");
        return 2;
    }
    QTemporaryDir dir;
    appendCost(dir.path());

    // Off and on take turns, so a busy machine weighs on both alike; the
    // best round of each counts.
    Result off;
    Result on;
    bool complete = true;
    double cpuOff = 0;
    double cpuOn = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const bool journalOn : {false, true}) {
            const Result r = receive(frames, dir.path(), journalOn);
            std::printf("round %d, journal %-4s %.0f frames/s, %.2f us CPU a frame (%d logged, "
                        "%lld durable)\n",
                        round + 1, journalOn ? "on:" : "off:", r.framesPerSecond, r.cpuPerFrameUs,
                        r.logged, static_cast<long long>(r.durable));
            double &cpu = journalOn ? cpuOn : cpuOff;
            // 0 stands for no round yet; later rounds keep the smaller value: 12.5 then 11.0
            // leaves 11.0.
            cpu = cpu == 0 ? r.cpuPerFrameUs : std::min(cpu, r.cpuPerFrameUs);
            // One short round makes this false for good. Durability counts only with the journal
            // on, as the other rounds leave durable at 0.
            complete = complete && r.logged == frames && (!journalOn || r.durable == frames);
            // The fastest round is kept whole, while the least CPU is tracked apart, so the two
            // may come from different rounds.
            Result &best = journalOn ? on : off;
            if (r.framesPerSecond > best.framesPerSecond)
                best = r;
        }
    }
    std::printf("frames sent:         %d a round\n", frames);
    std::printf("journal off:         %.0f frames/s (best of %d)\n", off.framesPerSecond, rounds);
    std::printf("journal on:          %.0f frames/s (best of %d)\n", on.framesPerSecond, rounds);
    std::printf("CPU a frame:         %.2f us off, %.2f us on (least of %d)\n", cpuOff, cpuOn,
                rounds);
    if (off.framesPerSecond > 0)
        std::printf("on / off:            %.1f%%\n",
                    100.0 * on.framesPerSecond / off.framesPerSecond);
    std::printf("target:              within 10%% of off, >= 2000 frames/s\n");
    // Reports whether the frames were all logged and made durable; missing the speed target does
    // not change the exit code.
    return complete ? 0 : 1;
}
