// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace ComponentModel {
class Dispatch;
class PropertyBag;
} // namespace ComponentModel
class ReadingLog;
struct ReadingRecord;

// The colour of the plotted line on the main window: red 192.
inline constexpr std::uint32_t DefaultTraceColour = 192;
// Where a reading lies outside its limits: yellow, which stands out from
// the trace's red on the chart's dark ground.
inline constexpr std::uint32_t AlarmTraceColour = 0x00FFFF;

// The saved settings of the trend charts the program places: the main
// window's and the print dialog's hidden one.
ComponentModel::PropertyBag trendChartDesign();

// Draws the log's records `first` to `last` on a trend chart, one chart unit
// apart from x = 0, with the scale and unit chosen by the last record.
// `unitText` is the unit box: written with the unit chosen and read back to
// convert readings of other ranges into it. The chart is driven through its
// dispatch interface only. The line to a reading `outside` its limits is
// drawn in the alarm colour.
using OutsideLimits = std::function<bool(const ReadingRecord &)>;
void PlotTrend(ComponentModel::Dispatch &chart, QString &unitText, const ReadingLog &log, int first,
               int last, std::uint32_t traceColour = DefaultTraceColour,
               const OutsideLimits &outside = {});

// The records the main chart's window holds once the log is longer than
// that: 99, at x = 0 to 98 on a chart 100 units wide. A shorter log is
// shown whole, up to one record more. Scrolling moves a window of this size;
// showing a reading puts it in the window's middle.
inline constexpr int TrendWindowSize = 99;

// The window of records the main chart shows once record `lastIndex` is the
// newest: up to 100 records while the log is short, 99 once it is longer.
struct TrendWindow
{
    int start = 0;
    int end = 0;
    // The scroll bar's maximum and value for this window, when it moves them.
    bool movesScrollBar = false;
    int scrollMax = 0;
};
TrendWindow newestWindow(int lastIndex);

// The window the scroll bar's value `v` selects.
inline TrendWindow scrolledWindow(int v)
{
    return {v, v + TrendWindowSize - 1, false, 0};
}
