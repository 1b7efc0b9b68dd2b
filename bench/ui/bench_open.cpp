// SPDX-License-Identifier: GPL-3.0-or-later
// Open of a large log through the window, offscreen: the time until the
// panel, the grid and the chart show every reading, and the memory that
// takes beyond the empty program. Targets for a million readings (24 MB):
// 1 s, and 64 bytes per reading at the peak.
//
//   bench_open [READINGS [RUNS]]     default: 1000000 3

#include "benchwindow.h"
#include "displaypanel.h"
#include "mainwindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    BenchWindow::Application app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 1'000'000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.MAS"));
    if (count <= 0 || !BenchWindow::writeLog(path, count)) {
        std::fprintf(stderr, "cannot write %d readings to %s\n", count, qPrintable(path));
        return 1;
    }

    BenchWindow::SilentPrompter prompter;
    MainWindow::Options options;
    QTemporaryDir journalFolder; // unsaved readings are journalled here, not in the user's folder
    options.journalFolder = journalFolder.path();
    // Publishing's settings and outbox too: the user's may have it on.
    options.settingsFile = journalFolder.filePath(QStringLiteral("Voltari.conf"));
    options.outboxFolder = journalFolder.filePath(QStringLiteral("outbox"));
    options.prompter = &prompter;
    MainWindow window(options);
    window.show();
    BenchWindow::settle(300);

    const long rssBefore = BenchWindow::statusKiB("VmRSS");
    const bool peakReset = BenchWindow::resetPeak();
    std::printf("readings:              %d (%.1f MB file)\n", count,
                double(QFile(path).size()) / 1e6);
    std::printf("empty window resident: %.1f MB\n", double(rssBefore) / 1024);

    int status = 0;
    std::vector<double> totals;
    for (int run = 1; run <= runs; ++run) {
        if (run > 1) {
            window.New_Click();
            BenchWindow::settle(100);
        }
        QEventLoop loop;
        QObject::connect(&window, &MainWindow::replayFinished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        window.openFile(path);
        const qint64 readAndPlot = clock.nsecsElapsed();
        if ((window.session().busy() == LogSession::Busy::Replaying))
            loop.exec();
        // The pass that paints what the last slice listed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const qint64 total = clock.nsecsElapsed();
        totals.push_back(ms(total));

        const bool shown = window.session().log().count() == count
            && window.session().grid().readingRowCount() == count
            && window.session().panel().mainText.text(QLocale()).trimmed()
                == window.session().grid().cellText(count, 1).trimmed()
            && window.session().windowEnd() == count - 1
            && !window.findChild<QWidget *>(QStringLiteral("WaitText"))->isVisible();
        std::printf("run %d: %.0f ms (file read and chart %.0f ms, grid and panel %.0f ms)%s\n",
                    run, ms(total), ms(readAndPlot), ms(total - readAndPlot),
                    shown ? "" : "  NOT SHOWN IN FULL");
        if (!shown)
            status = 1;
        if (run == 1) {
            const long peak = BenchWindow::statusKiB("VmHWM");
            const long rss = BenchWindow::statusKiB("VmRSS");
            const double perReading = double(peak - rssBefore) * 1024.0 / count;
            std::printf("  peak beyond empty:   %.1f MB, %.1f bytes per reading%s\n",
                        double(peak - rssBefore) / 1024, perReading,
                        peakReset ? "" : " (peak not reset: an upper bound)");
            std::printf("  resident beyond:     %.1f MB, %.1f bytes per reading\n",
                        double(rss - rssBefore) / 1024, double(rss - rssBefore) * 1024.0 / count);
        }
    }
    std::sort(totals.begin(), totals.end());
    std::printf("best %.0f ms, median %.0f ms; targets 1000 ms and 64 bytes per reading\n",
                totals.front(), totals[totals.size() / 2]);
    return status;
}
