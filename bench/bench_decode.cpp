// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding plus listing of a million readings, as an opened log or a long
// acquisition does it: ShowReading then AddGridRow for each record.

#include "benchrecords.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "showreading.h"

#include <benchmark/benchmark.h>

static void BM_DecodeAndList(benchmark::State &state)
{
    const auto log = benchLog(std::size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<LogGridModel>();
        PanelState panel;
        state.ResumeTiming();
        for (const ReadingRecord &r : log) {
            ShowReading(panel, r);
            grid->AddGridRow(panel, r);
        }
        benchmark::DoNotOptimize(grid->gridRowCount());
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeAndList)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

static void BM_DecodeOnly(benchmark::State &state)
{
    const auto log = benchLog(std::size_t(state.range(0)));
    PanelState panel;
    for (auto _ : state) {
        for (const ReadingRecord &r : log)
            ShowReading(panel, r);
        benchmark::DoNotOptimize(panel);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeOnly)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// What showing the grid costs per cell, for the rows a view asks for.
static void BM_CellTexts(benchmark::State &state)
{
    const auto log = benchLog(100'000);
    LogGridModel grid;
    PanelState panel;
    for (const ReadingRecord &r : log) {
        ShowReading(panel, r);
        grid.AddGridRow(panel, r);
    }
    int row = 1;
    for (auto _ : state) {
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            benchmark::DoNotOptimize(grid.cellText(row, c));
        row = row % 100'000 + 1;
    }
    state.SetItemsProcessed(state.iterations() * LogGridModel::ColumnCount);
}
BENCHMARK(BM_CellTexts);

BENCHMARK_MAIN();
