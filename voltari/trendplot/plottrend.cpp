// SPDX-License-Identifier: GPL-3.0-or-later
#include "plottrend.h"

#include "dispatch.h"
#include "propertybag.h"
#include "readinglog.h"
#include "trendinterface.h"
#include "trendscale.h"

#include <algorithm>

namespace {

using ComponentModel::callMethod;
using ComponentModel::putProperty;
namespace Id = TrendInterface::DispId;

// Draws a stretch of the reading log on a chart reached through dispatch calls, and works out
// which stretch to show. PlotTrend clears the chart, takes unit and scale from the last record,
// then walks the records from x = 0, joining those of the last one's kind. The unit text has to be
// written before that walk, because trendValue reads it to convert each reading.
void putScale(ComponentModel::Dispatch &chart, float top, float bottom)
{
    putProperty(chart, Id::TopY, top);
    putProperty(chart, Id::BottomY, bottom);
}

} // namespace

void PlotTrend(ComponentModel::Dispatch &chart, QString &unitText, const ReadingLog &log, int first,
               int last, std::uint32_t traceColour, const OutsideLimits &outside)
{
    callMethod(chart, Id::Cls);

    // An empty log plots as one reading of nothing: amperes, a point at 0.
    if (log.isEmpty()) {
        unitText = QStringLiteral("A");
        putScale(chart, 1000.0f, -1000.0f);
        callMethod(chart, Id::MoveTo, {0.0f, 0.0f});
        callMethod(chart, Id::DrawLine, {0.0f, 0.0f, traceColour});
        return;
    }
    // Indices outside the log are pulled into it, and `last` never falls before `first`, so at
    // least one record is visited.
    first = std::clamp(first, 0, log.count() - 1);
    last = std::clamp(last, first, log.count() - 1);

    // When the last record has no row, the unit text and the scale are left alone here.
    if (const auto row = trendRowOf(log.at(last))) {
        unitText = row->unit.toString();
        putScale(chart, float(row->scale), -float(row->scale));
    }

    // Only the last record's kind is drawn, on its axis; a record of another
    // kind leaves a gap in the trace but keeps its place on the time axis.
    const TrendKind kind = trendKindOf(log.at(last));
    bool drawing = false;
    float x = 0.0f;
    for (int i = first; i <= last; ++i, x += 1.0f) {
        const ReadingRecord &r = log.at(i);
        if (trendKindOf(r) != kind) {
            drawing = false;
            continue;
        }
        if (resetsTrendScale(r)) {
            putProperty(chart, Id::BottomY, -ResetScale);
            putProperty(chart, Id::TopY, ResetScale);
        }
        const float v = trendValue(r, unitText, OverloadPolicy::OffScale);
        // A new stretch moves to its own first point, so the DrawLine that follows has no length
        // there and no line crosses the gap.
        if (!drawing)
            callMethod(chart, Id::MoveTo, {x, v});
        drawing = true;
        const std::uint32_t colour = outside && outside(r) ? AlarmTraceColour : traceColour;
        callMethod(chart, Id::DrawLine, {x, v, colour});
    }
    callMethod(chart, Id::DisplayTime, {log.at(first).time, log.at(last).time});
}

ComponentModel::PropertyBag trendChartDesign()
{
    using namespace TrendInterface;
    return {
        {Key::TopY, 1000},
        {Key::BottomY, -1000},
        {Key::TrendBackColor, 0x404040},
        {Key::FrameBackColor, qint32(0x8000000F)},
        {Key::GridRows, 12},
        {Key::GridColor, 0x808080},
        {Key::LineWidth, QVariant::fromValue(qint16(1))},
    };
}

TrendWindow newestWindow(int lastIndex)
{
    // Index 99 still gives 0 to 99, which is 100 records; index 100 starts at 100 - 98 = 2 and
    // gives 2 to 100, which is 99.
    if (lastIndex <= TrendWindowSize)
        return {0, lastIndex, false, 0};
    const int start = lastIndex - (TrendWindowSize - 1);
    return {start, lastIndex, true, start};
}
