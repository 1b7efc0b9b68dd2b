// SPDX-License-Identifier: GPL-3.0-or-later
// Frames a second through the whole window path, offscreen: a meter
// sending as fast as the line takes on a pseudo-terminal, then the serial
// component, the acquisition, and the window's decoder, grid and chart.
// Every frame must be logged, byte for byte. Target: 2,000 frames a second.
//
//   bench_frames [FRAMES] [--in-process] [--preload N] [--chunk N | --piece N]
//                [--meters N] [--rate F]                    default: 200000, 1 meter
//
// The meter is `voltari-cli simulate --fast` beside this program, or with
// --in-process a simulator on this program's own event loop. --preload
// opens a log of N readings first, so the frames join a long log. --chunk
// has the meter write in pieces of N bytes, as a USB adapter hands them
// over; how the pieces arrive is reported as the reads the port took (a
// reader that falls behind reads several pieces at once). --piece N makes
// every read exactly N bytes: this program feeds the terminal itself and
// writes the next piece once the window has read the last one.
//
// --meters N has N meters send FRAMES each, every one on a pseudo-terminal
// of its own (COM1 to COMn), started by Start All; the window shows the
// first. Each meter's frames are checked and reported on their own. --rate
// F paces each meter at F frames a second (the line at F * 90 baud) rather
// than as fast as the window takes them, so a meter that falls behind shows
// as a lower rate than asked for, or as frames lost.

#include "benchwindow.h"
#include "mainwindow.h"
#include "pseudoterminal.h"
#include "serialcomponent.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

int main(int argc, char *argv[])
{
    BenchWindow::Application app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool inProcess = args.removeAll(QStringLiteral("--in-process")) > 0;
    const auto takeNumber = [&](const QString &option) {
        return BenchWindow::takeOption(args, option, QStringLiteral("0")).toInt();
    };
    const int preload = takeNumber(QStringLiteral("--preload"));
    const int chunk = takeNumber(QStringLiteral("--chunk"));
    const int piece = takeNumber(QStringLiteral("--piece"));
    const int rate = takeNumber(QStringLiteral("--rate"));
    const int meterCount
        = BenchWindow::takeOption(args, QStringLiteral("--meters"), QStringLiteral("1")).toInt();
    const int frames = args.isEmpty() ? 200'000 : args.first().toInt();
    if (frames <= 0 || chunk < 0 || piece < 0 || rate < 0 || meterCount < 1
        || (piece > 0 && (meterCount > 1 || rate > 0))) {
        std::fprintf(stderr,
                     "usage: bench_frames [FRAMES] [--in-process] [--preload N] "
                     "[--chunk N | --piece N] [--meters N] [--rate F]\n"
                     "       (--piece with one meter, unpaced)\n");
        return 2;
    }
    // A frame is 9 bytes, 10 bits each on the line.
    const int baud = rate * 90;
    // Quiet until the window has opened the port (what is sent before is
    // not meant to arrive), the frames, then quiet until the benchmark is
    // done with the meter.
    const QString scenario = QStringLiteral("silence:2000,frames:%1,silence:600000").arg(frames);

    std::vector<std::unique_ptr<BenchWindow::Meter>> meters;
    QStringList ports;
    PseudoTerminal line;
    QByteArray stream;
    if (piece > 0) {
        if (!line.open()) {
            std::fprintf(stderr, "cannot open a terminal: %s\n", qPrintable(line.errorString()));
            return 1;
        }
        for (int i = 0; i < frames; ++i)
            stream += MeterScript::frame(std::uint64_t(i));
        ports << line.portPath();
    } else {
        for (int i = 0; i < meterCount; ++i) {
            meters.push_back(std::make_unique<BenchWindow::Meter>());
            if (!meters.back()->start(scenario, rate == 0, chunk, inProcess, baud))
                return 1;
            ports << meters.back()->port();
        }
    }
    BenchWindow::MeterWindow opened;
    if (!opened.open(ports, preload))
        return 1;
    MainWindow &window = opened.window();
    // The preloaded log is the first meter's.
    const auto before = [&](std::size_t m) { return m == 0 ? preload : 0; };

    // Done when the chart has been plotted with the first meter's last frame
    // in its log and every other meter has logged its last frame; given up
    // when the logs stop growing.
    QEventLoop loop;
    QElapsedTimer clock;
    const std::size_t n = window.meters().size();
    std::vector<qint64> firstNs(n, -1);
    std::vector<qint64> lastNs(n, -1);
    std::vector<qint64> reads(n, 0);
    const auto done = [&] {
        if (std::all_of(lastNs.begin(), lastNs.end(), [](qint64 ns) { return ns > 0; }))
            loop.quit();
    };
    for (std::size_t m = 0; m < n; ++m) {
        MeterSession &meter = *window.meters()[m];
        QObject::connect(&meter.link(), &SerialLink::received, &loop, [&reads, m] { ++reads[m]; });
        QObject::connect(&meter.acquisition(), &AcquisitionController::frameReceived, &loop,
                         [&, m] {
                             const qint64 now = clock.nsecsElapsed();
                             if (firstNs[m] < 0)
                                 firstNs[m] = now;
                             // The meter's own connection has logged the frame by now.
                             if (m > 0 && lastNs[m] < 0
                                 && window.meters()[m]->log().log().count() >= before(m) + frames) {
                                 lastNs[m] = now;
                                 done();
                             }
                         });
    }
    QObject::connect(&window, &MainWindow::plotted, &loop, [&] {
        if (lastNs[0] < 0 && window.meters().front()->log().log().count() >= preload + frames) {
            lastNs[0] = clock.nsecsElapsed();
            done();
        }
    });
    const BenchWindow::StallWatchdog watchdog(loop, window, 3000);

    const double cpuBefore = BenchWindow::cpuTime().total();
    clock.start();
    if (meterCount > 1)
        window.StartAll_Click();
    else
        window.Start_Click();
    qsizetype sent = 0;
    auto sendPiece = [&] {
        if (sent < stream.size())
            sent += std::max<qint64>(0,
                                     line.write(stream.constData() + sent,
                                                std::min<qint64>(piece, stream.size() - sent)));
    };
    if (piece > 0) {
        // The next piece goes once the window has read the last, so the port
        // must wake for each piece, not only once a frame can be complete.
        if (auto *comm = qobject_cast<SerialComponent *>(&window.serial()))
            comm->setWakeEveryByte(true);
        QObject::connect(&window.serial(), &SerialComponent::received, &loop, sendPiece);
        sendPiece();
    }
    loop.exec();
    const qint64 endNs = clock.nsecsElapsed();
    const double cpu = BenchWindow::cpuTime().total() - cpuBefore;
    if (meterCount > 1)
        window.StopAll_Click();
    else
        window.Stop_Click();
    for (const auto &meter : meters)
        meter->stop();

    // Which frame each logged reading is: the next one expected, or, after
    // a loss, the next one that matches.
    struct Check
    {
        int logged = 0;
        int wrong = 0;
        int gaps = 0;
        bool complete = false;
    };
    const auto check = [&](std::size_t m) {
        const LogSession &session = window.meters()[m]->log();
        const int preloaded = before(m);
        Check c;
        c.logged = session.log().count() - preloaded;
        std::uint64_t next = 0;
        for (int i = 0; i < c.logged; ++i) {
            const auto &payload = session.log().at(preloaded + i).payload;
            const QByteArray got(reinterpret_cast<const char *>(payload.data()), 8);
            std::uint64_t k = next;
            while (k < std::uint64_t(frames) && MeterScript::frame(k).mid(1) != got)
                ++k;
            if (k == std::uint64_t(frames)) {
                ++c.wrong;
                continue;
            }
            if (k != next) {
                ++c.gaps;
                if (c.gaps <= 5)
                    std::printf("%sreading %d is frame %llu: frames %llu to %llu lost\n",
                                n > 1 ? qPrintable(QStringLiteral("meter %1: ").arg(m + 1)) : "", i,
                                static_cast<unsigned long long>(k),
                                static_cast<unsigned long long>(next),
                                static_cast<unsigned long long>(k - 1));
            }
            next = k + 1;
        }
        c.complete = lastNs[m] > 0 && c.logged == frames && c.wrong == 0
            && session.grid().readingRowCount() == preloaded + frames;
        return c;
    };
    std::vector<Check> checks;
    for (std::size_t m = 0; m < n; ++m)
        checks.push_back(check(m));
    const bool complete
        = std::all_of(checks.begin(), checks.end(), [](const Check &c) { return c.complete; });
    const qint64 allReads = std::accumulate(reads.begin(), reads.end(), qint64(0));
    int allLogged = 0;
    for (const Check &c : checks)
        allLogged += c.logged;

    const QString simulator = rate > 0
        ? QStringLiteral("voltari-cli simulate --baud %1 (%2 frames/s)").arg(baud).arg(rate)
        : QStringLiteral("voltari-cli simulate --fast");
    const QString inProcessText = rate > 0
        ? QStringLiteral("simulator in this process, %1 frames/s").arg(rate)
        : QStringLiteral("simulator in this process");
    std::printf("meter:               %s\n",
                piece > 0       ? "pieces written by this program, one a read"
                    : inProcess ? qPrintable(inProcessText)
                                : qPrintable(simulator));
    std::printf("pieces written:      %s\n",
                chunk + piece > 0 ? qPrintable(QStringLiteral("%1 bytes").arg(chunk + piece))
                                  : "as large as fit");
    std::printf("reads by the port:   %lld, %.1f bytes each on average\n",
                static_cast<long long>(allReads),
                allReads > 0 ? 9.0 * allLogged / double(allReads) : 0.0);
    std::printf("readings before:     %d\n", preload);
    if (n > 1) {
        std::printf("meters:              %zu, started by Start All, the first shown\n", n);
        for (std::size_t m = 0; m < n; ++m) {
            const Check &c = checks[m];
            const qint64 said = meters.empty() ? -1 : meters[m]->framesSent();
            std::printf("  meter %zu (COM%zu):     sent %s, logged %d (%d not as sent, %d gaps, "
                        "%d missing)",
                        m + 1, m + 1,
                        said >= 0 ? qPrintable(QString::number(said))
                                  : qPrintable(QString::number(frames)),
                        c.logged, c.wrong, c.gaps, frames - c.logged);
            if (c.complete)
                std::printf(", %.0f frames/s\n",
                            (frames - 1) / (double(lastNs[m] - firstNs[m]) / 1e9));
            else
                std::printf(", incomplete\n");
        }
    }
    std::printf("frames sent:         %lld\n", static_cast<long long>(qint64(frames) * qint64(n)));
    std::printf("frames logged:       %d (%d not as sent, %d gaps, %d missing)\n", allLogged,
                std::accumulate(checks.begin(), checks.end(), 0,
                                [](int sum, const Check &c) { return sum + c.wrong; }),
                std::accumulate(checks.begin(), checks.end(), 0,
                                [](int sum, const Check &c) { return sum + c.gaps; }),
                int(frames * int(n)) - allLogged);
    if (complete) {
        const qint64 firstAll = *std::min_element(firstNs.begin(), firstNs.end());
        const qint64 lastAll = *std::max_element(lastNs.begin(), lastNs.end());
        const double seconds = double(lastAll - firstAll) / 1e9;
        const double total = double(frames) * double(n);
        std::printf("sustained:           %.0f frames/s (%.2f s from first to last frame)\n",
                    (total - 1) / seconds, seconds);
        std::printf("window process CPU:  %.2f s, %.1f us per frame\n", cpu, cpu * 1e6 / total);
    } else {
        std::printf("incomplete after %.1f s\n", endNs / 1e9);
    }
    if (n > 1)
        std::printf("target:              2000 frames/s a meter, none lost by any\n");
    else
        std::printf("target:              2000 frames/s, none lost\n");
    return complete ? 0 : 1;
}
