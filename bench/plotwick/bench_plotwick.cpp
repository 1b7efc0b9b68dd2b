// SPDX-License-Identifier: GPL-3.0-or-later
// One replot of the main window's chart, as the program makes it after each
// reading: through the dispatch interface of a `Trend` loaded from the
// control folder, on a chart of the main window's size, offscreen.
#include "controlhost.h"
#include "plottrend.h"
#include "propertybag.h"
#include "trendinterface.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace ComponentModel;
namespace Id = TrendInterface::DispId;

namespace {

struct Chart
{
    ControlHost host;
    QWidget form;
    Control *control = nullptr;
    QWidget *plotArea = nullptr;
};

Chart *chart = nullptr;

void replot(Control &trend, int shift)
{
    callMethod(trend, Id::Cls);
    putProperty(trend, Id::TopY, 1000.0f);
    putProperty(trend, Id::BottomY, -1000.0f);
    float x = 0.0f;
    for (int i = 0; i < 100; ++i) {
        const float v = float(900.0 * std::sin((i + shift) / 8.0));
        if (i == 0) {
            QVariantList at {x, v};
            callMethod(trend, Id::MoveTo, at);
        }
        QVariantList to {x, v, qint32(192)};
        callMethod(trend, Id::DrawLine, to);
        x += 1.0f;
    }
    QVariantList times {45293.5, 45293.5 + 99.0 / 86400.0};
    callMethod(trend, Id::DisplayTime, times);
}

void BM_Replot(benchmark::State &state)
{
    int shift = 0;
    for (auto _ : state)
        replot(*chart->control, ++shift);
}
BENCHMARK(BM_Replot)->Unit(benchmark::kMicrosecond);

// The same with the plot area's repaint onto the window, which the event loop
// would do next.
void BM_ReplotAndShow(benchmark::State &state)
{
    int shift = 0;
    for (auto _ : state) {
        replot(*chart->control, ++shift);
        chart->plotArea->repaint();
    }
}
BENCHMARK(BM_ReplotAndShow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto state = std::make_unique<Chart>();
    state->form.resize(517, 533);
    state->control = state->host.createControl(TrendInterface::ProgId, &state->form);
    if (!state->control) {
        std::fprintf(stderr, "%s\n", qPrintable(state->host.errorString()));
        return 1;
    }
    state->control->loadProperties(trendChartDesign());
    // 7455 x 7695 twips.
    state->control->widget()->setGeometry(10, 10, 497, 513);
    state->plotArea = state->control->widget()->findChild<QWidget *>(QStringLiteral("P02"));
    state->form.show();
    QCoreApplication::processEvents();
    chart = state.get();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    chart = nullptr;
    return 0;
}
