// SPDX-License-Identifier: GPL-3.0-or-later
// Appending readings to the history, its memory per reading, and full
// redraws of the History chart: by default 10,000,000 readings of one kind
// drawn 1,920 pixels wide.
//
//   bench_history [READINGS] [WIDTH]

#include "historychart.h"
#include "readinghistory.h"
#include "readingrecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

// Processor time of this thread: the machine may be busy with other work.
double threadMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double medianMs(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long long n = argc > 1 ? std::atoll(argv[1]) : 10'000'000LL;
    const int width = argc > 2 ? std::atoi(argv[2]) : 1920;

    // A DC voltage log, three readings a second with pauses now and then,
    // stamped as the clock stamps records.
    std::vector<ReadingRecord> records(static_cast<std::size_t>(n));
    std::mt19937 random(1);
    std::uniform_int_distribution<int> count(-5999, 5999);
    std::vector<DisplayText> texts(static_cast<std::size_t>(n));
    double seconds = 36000.0;
    for (long long i = 0; i < n; ++i) {
        seconds += i % 100000 == 99999 ? 600.0 : 0.333;
        ReadingRecord &r = records[std::size_t(i)];
        r.date = 45293.0 + std::floor(seconds / 86400.0);
        r.time = (seconds - 86400.0 * std::floor(seconds / 86400.0)) / 86400.0;
        texts[std::size_t(i)] = DisplayText::number(count(random), 3);
    }

    ReadingHistory history([&records](std::int32_t i) {
        return Measurement::arrivalSeconds(records[std::size_t(i)]);
    });
    const double appendStart = threadMs();
    for (long long i = 0; i < n; ++i)
        history.append(10, texts[std::size_t(i)], Unit::V, std::int32_t(i));
    const double appendNs = (threadMs() - appendStart) * 1e6 / double(n);
    std::printf("append:  %.1f ns per reading (%lld readings)\n", appendNs, n);
    std::printf("memory:  %.2f bytes per reading beyond the log and the grid\n",
                double(history.memoryBytes()) / double(n));

    HistoryChart chart;
    chart.setHistory(&history);
    chart.setKind(0);
    chart.resize(width + 84, 600); // the plot is `width` pixels wide
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);

    const auto time = [&](auto &&run) {
        std::vector<double> ms;
        for (int i = 0; i < 15; ++i) {
            const double before = threadMs();
            run();
            ms.push_back(threadMs() - before);
        }
        return medianMs(ms);
    };
    const auto view = chart.view();
    const double columnsMs = time([&] {
        const auto columns = history.columns(0, view.x0, view.x1, chart.plotRect().width());
        if (columns.empty())
            std::abort();
    });
    const double redrawMs = time([&] {
        QPainter p(&image);
        chart.render(&p);
    });
    // A zoomed span: a tenth of the log in the middle.
    const double tenth = (view.x1 - view.x0) / 10.0;
    chart.setView({view.x0 + 4.5 * tenth, view.x0 + 5.5 * tenth, view.y0, view.y1});
    const double zoomedMs = time([&] {
        QPainter p(&image);
        chart.render(&p);
    });
    // The frame alone: axes, grid and labels without a trace.
    HistoryChart empty;
    empty.resize(chart.size());
    empty.setView(view);
    const double frameMs = time([&] {
        QPainter p(&image);
        empty.render(&p);
    });
    std::printf("frame:   %.2f ms (axes and labels, no trace)\n", frameMs);
    std::printf("columns: %.2f ms for %d pixels (median of 15, processor time)\n", columnsMs,
                chart.plotRect().width());
    std::printf(
        "redraw:  %.2f ms whole log, %.2f ms a tenth of it (median of 15, processor time)\n",
        redrawMs, zoomedMs);
    return 0;
}
