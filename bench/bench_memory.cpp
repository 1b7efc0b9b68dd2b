// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of a million readings: the reading log plus the grid model, in heap
// bytes in use beyond the empty log and model.

#include "benchrecords.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"
#include "showreading.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

static std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

static long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

int main()
{
    constexpr std::size_t n = 1'000'000;
    const auto source = benchLog(n);

    ReadingLog log;
    LogGridModel grid;
    PanelState panel;
    const std::size_t heapBefore = heapInUse();
    const long rssBefore = residentKiB();

    // As acquisition builds them: one reading at a time.
    for (const ReadingRecord &r : source) {
        const int i = log.append(r);
        ShowReading(panel, log.at(i));
        grid.AddGridRow(panel, log.at(i));
    }

    const std::size_t heap = heapInUse() - heapBefore;
    const long rss = residentKiB() - rssBefore;
    std::printf("readings:            %zu\n", n);
    std::printf("heap beyond empty:   %.1f MB (%.1f bytes per reading)\n", double(heap) / 1e6,
                double(heap) / double(n));
    std::printf("resident beyond:     %.1f MB\n", double(rss) * 1024 / 1e6);
    std::printf("target:              64 bytes per reading\n");
    return grid.readingRowCount() == int(n) ? 0 : 1;
}
