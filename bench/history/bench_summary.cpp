// SPDX-License-Identifier: GPL-3.0-or-later
// The summary per interval of a long log: by default 10,000,000 readings,
// a direct current with overloads, pauses and a high limit, in intervals
// of a minute. Built from the grid, as voltari-cli and the window build it.
//
//   bench_summary [READINGS] [INTERVAL_MS]

#include "intervalsummary.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "readingrecord.h"

#include <QCoreApplication>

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const long long n = argc > 1 ? std::atoll(argv[1]) : 10'000'000LL;
    const long long intervalMs = argc > 2 ? std::atoll(argv[2]) : 60'000LL;

    // Three readings a second with a pause now and then, stamped in whole
    // milliseconds as the clock stamps them.
    std::vector<ReadingRecord> records(static_cast<std::size_t>(n));
    std::mt19937 random(1);
    std::uniform_int_distribution<int> count(-300, 5999);
    long long ms = 36'000'000;
    for (long long i = 0; i < n; ++i) {
        ms += i % 100000 == 99999 ? 600'000 : 333;
        ReadingRecord &r = records[std::size_t(i)];
        const int c = i % 997 == 0 ? 7000 : count(random); // an overload now and then
        r.payload = {9, 0, 0, std::uint8_t(c & 0xFF), std::uint8_t((c >> 8) & 0xFF), 0, 0, 2};
        r.date = 45293.0 + double(ms / 86'400'000);
        r.time = double(ms % 86'400'000) / 86'400'000.0;
    }
    PanelState panel;
    LogGridModel grid;
    grid.AddGridRows(panel, records);

    KindLimits limits;
    limits.setUnitLimits(QStringLiteral("A"), {0.5, 50.0});
    std::vector<double> times;
    std::size_t rows = 0;
    for (int run = 0; run < 3; ++run) {
        const double start = threadMs();
        IntervalSummary summary(intervalMs, limits);
        summary.addGridRows(grid, records);
        rows = summary.rows().size();
        times.push_back(threadMs() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("summary: %.0f ms for %lld readings in %zu rows (%.1f ns per reading, best of "
                "3)\n",
                times.front(), n, rows, times.front() * 1e6 / double(n));
    return 0;
}
