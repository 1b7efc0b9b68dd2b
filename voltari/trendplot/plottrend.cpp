#include "plottrend.h"

#include "dispatch.h"
#include "readinglog.h"
#include "trendinterface.h"

#include <array>
#include <optional>

namespace {

using ComponentModel::callMethod;
using ComponentModel::putProperty;
namespace Id = TrendInterface::DispId;

// How a record plots: its unit, the scale it selects when it is the last
// of the window, and the divisor and limit of its value (0: none).
struct TrendRange
{
    const char16_t *unit;
    int scale;
    int divisor;
    int limit;
};

constexpr TrendRange current0 {u"A", 1000, 10, 600};
constexpr TrendRange current1 {u"A", 1000, 1, 1000};
constexpr TrendRange currentOther {u"A", 1000, 0, 0};
constexpr TrendRange currentOne {u"A", 1000, 100, 60};
constexpr std::array voltage {
    TrendRange {u"mV", 600, 10, 600}, TrendRange {u"V", 6, 1000, 6},
    TrendRange {u"V", 60, 100, 60},   TrendRange {u"V", 600, 10, 600},
    TrendRange {u"V", 1000, 1, 1000},
};
constexpr TrendRange continuity {u"Ω", 600, 10, 600};
constexpr std::array resistance {
    TrendRange {u"Ω", 600, 10, 600}, TrendRange {u"kΩ", 6, 1000, 6},
    TrendRange {u"kΩ", 60, 100, 60}, TrendRange {u"kΩ", 600, 10, 600},
    TrendRange {u"MΩ", 6, 1000, 6},  TrendRange {u"MΩ", 60, 100, 60},
};
constexpr std::array capacitance {
    TrendRange {u"nF", 6, 1000, 6},   TrendRange {u"nF", 60, 100, 60},
    TrendRange {u"nF", 600, 10, 600}, TrendRange {u"uF", 6, 1000, 6},
    TrendRange {u"uF", 60, 100, 60},  TrendRange {u"uF", 600, 10, 600},
    TrendRange {u"mF", 6, 1000, 6},   TrendRange {u"mF", 60, 100, 60},
};
constexpr std::array frequency {
    TrendRange {u"Hz", 60, 100, 60},   TrendRange {u"Hz", 600, 10, 600},
    TrendRange {u"kHz", 6, 1000, 6},   TrendRange {u"kHz", 60, 100, 60},
    TrendRange {u"kHz", 600, 10, 600}, TrendRange {u"MHz", 6, 1000, 6},
    TrendRange {u"MHz", 60, 100, 60},
};
constexpr TrendRange nonContact {u" ", 1000, 0, 0};
constexpr TrendRange diode {u"V", 6, 1000, 6};

template<std::size_t N>
const TrendRange *pick(const std::array<TrendRange, N> &rows, std::uint8_t range)
{
    return range < N ? &rows[range] : nullptr;
}

// The record's row: by function code and range code (the secondary range
// code for frequency). None for unknown functions and ranges.
const TrendRange *rowOf(const ReadingRecord &r)
{
    switch (r.functionCode()) {
    case 0:
    case 8:
        return r.mainRange() == 0 ? &current0 : r.mainRange() == 1 ? &current1 : &currentOther;
    case 1:
    case 9:
        return &currentOne;
    case 2:
    case 10:
        return pick(voltage, r.mainRange());
    case 3:
        return &continuity;
    case 4:
        return pick(resistance, r.mainRange());
    case 5:
        return pick(capacitance, r.mainRange());
    case 6:
        return pick(frequency, r.secondaryRange());
    case 7:
        return &nonContact;
    case 11:
        return &diode;
    default:
        return nullptr;
    }
}

// The factor that brings a value in `from` to the unit the box shows; only
// within one quantity, and resistance only for the resistance function
// (continuity is never converted).
std::optional<double> conversion(QStringView from, const QString &box, std::uint8_t function)
{
    struct Unit
    {
        const char16_t *name;
        int quantity;
        double scale;
    };
    static constexpr Unit units[] = {
        {u"mV", 1, 1e-3}, {u"V", 1, 1},     {u"Ω", 2, 1},     {u"kΩ", 2, 1e3},
        {u"MΩ", 2, 1e6},  {u"nF", 3, 1e-9}, {u"uF", 3, 1e-6}, {u"mF", 3, 1e-3},
        {u"Hz", 4, 1},    {u"kHz", 4, 1e3}, {u"MHz", 4, 1e6},
    };
    const Unit *a = nullptr, *b = nullptr;
    for (const Unit &u : units) {
        if (from == QStringView(u.name))
            a = &u;
        if (box == QStringView(u.name))
            b = &u;
    }
    if (!a || !b || a == b || a->quantity != b->quantity)
        return std::nullopt;
    if (a->quantity == 2 && function != 4)
        return std::nullopt;
    return a->scale / b->scale;
}

void putScale(ComponentModel::Dispatch &chart, float top, float bottom)
{
    putProperty(chart, Id::TopY, top);
    putProperty(chart, Id::BottomY, bottom);
}

} // namespace

void PlotTrend(ComponentModel::Dispatch &chart, QString &unitText, const ReadingLog &log, int first,
               int last, std::uint32_t traceColour)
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
    first = std::clamp(first, 0, log.count() - 1);
    last = std::clamp(last, first, log.count() - 1);

    if (const TrendRange *row = rowOf(log.at(last))) {
        unitText = QString::fromUtf16(row->unit);
        putScale(chart, float(row->scale), -float(row->scale));
    }

    float x = 0.0f;
    for (int i = first; i <= last; ++i) {
        const ReadingRecord &r = log.at(i);
        float v = float(r.mainCount());
        // A current reading of the one-range function resets the scale for
        // the rest of this plot.
        if (r.functionCode() == 1) {
            putProperty(chart, Id::BottomY, -1000.0f);
            putProperty(chart, Id::TopY, 1000.0f);
        }
        if (const TrendRange *row = rowOf(r)) {
            if (row->divisor != 0) {
                v = v / float(row->divisor);
                if (v > float(row->limit))
                    v = OffScaleValue;
            }
            if (const auto factor = conversion(QStringView(row->unit), unitText, r.functionCode()))
                v = float(double(v) * *factor);
        }
        if (i == first)
            callMethod(chart, Id::MoveTo, {x, v});
        callMethod(chart, Id::DrawLine, {x, v, traceColour});
        x += 1.0f;
    }
    callMethod(chart, Id::DisplayTime, {log.at(first).time, log.at(last).time});
}

TrendWindow newestWindow(int lastIndex)
{
    if (lastIndex < 100)
        return {0, lastIndex, false, 0};
    return {lastIndex - 98, lastIndex, true, lastIndex - 98};
}
