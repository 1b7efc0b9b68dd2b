// SPDX-License-Identifier: GPL-3.0-or-later
// Frames a second through the whole window path, offscreen: a meter
// sending as fast as the line takes on a pseudo-terminal, then the serial
// component, the acquisition, and the window's decoder, grid and chart.
// Every frame must be logged, byte for byte. Target: 2,000 frames a second.
//
//   bench_frames [FRAMES] [--in-process] [--preload N] [--chunk N]
//                                                           default: 200000
//
// The meter is `voltari-cli simulate --fast` beside this program, or with
// --in-process a simulator on this program's own event loop. --preload
// opens a log of N readings first, so the frames join a long log. --chunk
// has the meter write in pieces of N bytes, as a USB adapter hands them
// over; how the pieces arrive is reported as the reads the port took (a
// reader that falls behind reads several pieces at once). --piece N makes
// every read exactly N bytes: this program feeds the terminal itself and
// writes the next piece once the window has read the last one.

#include "benchwindow.h"
#include "mainwindow.h"
#include "pseudoterminal.h"
#include "serialcomponent.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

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
    const int frames = args.isEmpty() ? 200'000 : args.first().toInt();
    if (frames <= 0 || chunk < 0 || piece < 0) {
        std::fprintf(stderr,
                     "usage: bench_frames [FRAMES] [--in-process] [--preload N] "
                     "[--chunk N | --piece N]\n");
        return 2;
    }
    // Quiet until the window has opened the port (what is sent before is
    // not meant to arrive), the frames, then quiet until the benchmark is
    // done with the meter.
    const QString scenario = QStringLiteral("silence:2000,frames:%1,silence:600000").arg(frames);

    BenchWindow::Meter meter;
    QString port;
    PseudoTerminal line;
    QByteArray stream;
    if (piece > 0) {
        if (!line.open()) {
            std::fprintf(stderr, "cannot open a terminal: %s\n", qPrintable(line.errorString()));
            return 1;
        }
        for (int i = 0; i < frames; ++i)
            stream += MeterScript::frame(std::uint64_t(i));
        port = line.portPath();
    } else {
        if (!meter.start(scenario, true, chunk, inProcess))
            return 1;
        port = meter.port();
    }
    BenchWindow::MeterWindow opened;
    if (!opened.open(port, preload))
        return 1;
    MainWindow &window = opened.window();

    // Done when the chart has been plotted with the last frame in the log;
    // given up when the log stops growing.
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 firstNs = -1;
    qint64 lastNs = -1;
    qint64 reads = 0;
    QObject::connect(&window.serial(), &SerialComponent::received, &loop, [&] { ++reads; });
    QObject::connect(&window.acquisition(), &AcquisitionController::frameReceived, &loop, [&] {
        if (firstNs < 0)
            firstNs = clock.nsecsElapsed();
    });
    QObject::connect(&window, &MainWindow::plotted, &loop, [&] {
        if (window.session().log().count() >= preload + frames) {
            lastNs = clock.nsecsElapsed();
            loop.quit();
        }
    });
    const BenchWindow::StallWatchdog watchdog(loop, window, 3000);

    const double cpuBefore = BenchWindow::cpuTime().total();
    clock.start();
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
    window.Stop_Click();
    meter.stop();

    // Which frame each logged reading is: the next one expected, or, after
    // a loss, the next one that matches.
    const int logged = window.session().log().count() - preload;
    int wrong = 0;
    int gaps = 0;
    std::uint64_t next = 0;
    for (int i = 0; i < logged; ++i) {
        const auto &payload = window.session().log().at(preload + i).payload;
        const QByteArray got(reinterpret_cast<const char *>(payload.data()), 8);
        std::uint64_t k = next;
        while (k < std::uint64_t(frames) && MeterScript::frame(k).mid(1) != got)
            ++k;
        if (k == std::uint64_t(frames)) {
            ++wrong;
            continue;
        }
        if (k != next) {
            ++gaps;
            if (gaps <= 5)
                std::printf("reading %d is frame %llu: frames %llu to %llu lost\n", i,
                            static_cast<unsigned long long>(k),
                            static_cast<unsigned long long>(next),
                            static_cast<unsigned long long>(k - 1));
        }
        next = k + 1;
    }
    const bool complete = lastNs > 0 && logged == frames && wrong == 0
        && window.session().grid().readingRowCount() == preload + frames;

    std::printf("meter:               %s\n",
                piece > 0       ? "pieces written by this program, one a read"
                    : inProcess ? "simulator in this process"
                                : "voltari-cli simulate --fast");
    std::printf("pieces written:      %s\n",
                chunk + piece > 0 ? qPrintable(QStringLiteral("%1 bytes").arg(chunk + piece))
                                  : "as large as fit");
    std::printf("reads by the port:   %lld, %.1f bytes each on average\n",
                static_cast<long long>(reads), reads > 0 ? 9.0 * logged / double(reads) : 0.0);
    std::printf("readings before:     %d\n", preload);
    std::printf("frames sent:         %d\n", frames);
    std::printf("frames logged:       %d (%d not as sent, %d gaps, %d missing)\n", logged, wrong,
                gaps, frames - logged);
    if (complete) {
        const double seconds = double(lastNs - firstNs) / 1e9;
        std::printf("sustained:           %.0f frames/s (%.2f s from first to last frame)\n",
                    (frames - 1) / seconds, seconds);
        std::printf("window process CPU:  %.2f s, %.1f us per frame\n", cpu, cpu * 1e6 / frames);
    } else {
        std::printf("incomplete after %.1f s\n", endNs / 1e9);
    }
    std::printf("target:              2000 frames/s, none lost\n");
    return complete ? 0 : 1;
}
