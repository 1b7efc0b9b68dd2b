// The journal's cost on the reception path.
//
//   bench_journal [FRAMES]          default: 200000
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

#include <cstdio>
#include <memory>

namespace {

void appendCost(const QString &folder)
{
    constexpr int readings = 2'000'000;
    Journal journal(folder, JournalBase());
    ReadingRecord record;
    record.payload = {10, 0, 3, 0xD2, 0x04, 0, 0, 2};
    record.date = 45293.0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < readings; ++i) {
        record.time = i / 86400.0;
        journal.append(record);
    }
    const qint64 ns = clock.nsecsElapsed();
    qint64 durable = 0;
    QEventLoop loop;
    QObject::connect(&journal, &Journal::synced, &loop, [&](qint64 n) {
        durable = n;
        if (n == readings)
            loop.quit();
    });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
    const double total = clock.nsecsElapsed() / 1e9;
    std::printf("append():            %.1f ns per reading (%d readings)\n", double(ns) / readings,
                readings);
    std::printf("all durable after:   %.2f s (%lld of %d)\n", total,
                static_cast<long long>(durable), readings);
    journal.retire();
}

struct Result
{
    int logged = 0;
    double framesPerSecond = 0;
    qint64 durable = 0;
};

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
    int seen = -1;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        if (log.count() == seen)
            loop.quit();
        seen = log.count();
    });
    watchdog.start(3000);
    clock.start();
    acquisition.start();
    loop.exec();
    acquisition.stop();
    meter.terminate();
    meter.waitForFinished(3000);
    result.logged = log.count();
    if (lastNs > firstNs && firstNs >= 0)
        result.framesPerSecond = (frames - 1) / ((lastNs - firstNs) / 1e9);
    if (journal) {
        // Let the writer catch up, then see how much of it was durable.
        QSignalSpy durable(journal.get(), &JournalSession::durable);
        while (result.durable < result.logged && durable.wait(2000)) { }
        journal->cleanExit();
    }
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? QByteArray(argv[1]).toInt() : 200'000;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: bench_journal [FRAMES]\n");
        return 2;
    }
    QTemporaryDir dir;
    appendCost(dir.path());

    const Result off = receive(frames, dir.path(), false);
    const Result on = receive(frames, dir.path(), true);
    std::printf("frames sent:         %d\n", frames);
    std::printf("journal off:         %.0f frames/s (%d logged)\n", off.framesPerSecond,
                off.logged);
    std::printf("journal on:          %.0f frames/s (%d logged, %lld durable)\n",
                on.framesPerSecond, on.logged, static_cast<long long>(on.durable));
    if (off.framesPerSecond > 0)
        std::printf("on / off:            %.1f%%\n",
                    100.0 * on.framesPerSecond / off.framesPerSecond);
    std::printf("target:              within 10%% of off, >= 2000 frames/s\n");
    return off.logged == frames && on.logged == frames && on.durable == frames ? 0 : 1;
}
