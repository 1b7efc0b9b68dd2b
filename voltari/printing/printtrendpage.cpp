// SPDX-License-Identifier: GPL-3.0-or-later
#include "printtrendpage.h"

#include "daycount.h"
#include "dispatch.h"
#include "printercomponent.h"
#include "readinglog.h"
#include "trendinterface.h"
#include "trendscale.h"

#include <algorithm>
#include <optional>

namespace {

namespace Id = TrendInterface::DispId;
using Style = PrinterComponent::LineStyle;

// A property of the chart as a number, or nothing when the chart refuses.
std::optional<double> chartValue(ComponentModel::Dispatch &chart, ComponentModel::DispId member)
{
    QVariant value;
    // Both a failed property call and a value that does not convert to a number count as a
    // refusal. Callers then skip the step that needs the value instead of working with 0.
    if (!ComponentModel::succeeded(ComponentModel::getProperty(chart, member, &value)))
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// Changes the printer's width and style and leaves them so; PrintTrendGrid() saves both beforehand
// and puts them back.
void setGridLineStyle(PrinterComponent &printer, bool border)
{
    if (border) {
        printer.setLineStyle(int(Style::Solid));
        printer.setLineWidth(TrendPage::BorderWidth);
    } else {
        printer.setLineWidth(1);
        printer.setLineStyle(int(Style::Dotted));
    }
}

// Both coordinates are set each time because print() moves the position to the left edge, one line
// lower.
void printAt(PrinterComponent &printer, double x, double y,
             const QList<PrinterComponent::PrintItem> &items)
{
    printer.setCurrentX(x);
    printer.setCurrentY(y);
    printer.print(items);
}

} // namespace

// Takes the plot as symmetric about zero and so reads TopY but not BottomY. It must run before
// PrintTrendPage() writes a new TopY, so that the grid fits the page scale made from the old one.
void PrintTrendGrid(PrinterComponent &printer, ComponentModel::Dispatch &chart)
{
    using namespace TrendPage;
    const std::optional<double> r = chartValue(chart, Id::Rightx);
    const std::optional<double> t = chartValue(chart, Id::TopY);
    const int style = int(printer.lineStyle());
    const int width = printer.lineWidth();
    if (r && t) {
        const double right = *r;
        const double top = *t;
        // Both ends are included, giving one line more than there are rows. With top = 2 and four
        // rows, y would run 2, 1, 0, -1, -2, the first and last drawn as border.
        for (int row = 0; row <= GridRows; ++row) {
            setGridLineStyle(printer, row == 0 || row == GridRows);
            const double y = top + (-2 * top / GridRows) * row;
            printer.line({0, y}, {right, y}, GridColour);
        }
        for (int column = 0; column <= GridColumns; ++column) {
            setGridLineStyle(printer, column == 0 || column == GridColumns);
            const double x = right / GridColumns * column;
            printer.line({x, top}, {x, -top}, GridColour);
        }
    }
    // Restored even when the chart refused a value and no grid was drawn.
    printer.setLineWidth(width);
    printer.setLineStyle(style);
}

// Expects PlotTrend to have run on the chart. It also changes what it is given: `unitText` and the
// chart's TopY and BottomY keep the values set here after the page is done.
void PrintTrendPage(PrinterComponent &printer, ComponentModel::Dispatch &chart, QString &unitText,
                    const ReadingLog &log, const PrintHeading &heading, int first, int last)
{
    using ComponentModel::putProperty;
    // Has to come before the first mark, since a sheet takes the attribute in force when it
    // begins.
    printer.setPageAttribute(PrinterComponent::Landscape);

    // The page scale, from the plot's width and height as PlotTrend left them.
    if (const auto r = chartValue(chart, Id::Rightx))
        printer.setScaleWidth(*r);
    if (const auto t = chartValue(chart, Id::TopY)) {
        // The negative height makes y grow upwards. With Rightx = 100 and TopY = 2 the height is
        // -4 and the top 2 + 0.8 = 2.8.
        printer.setScaleHeight(-2 * *t);
        printer.setScaleTop(*t - 0.2 * printer.scaleHeight());
    }
    // The margins are fractions of the bare plot, so left and top are set before width and height
    // grow. In the example left is -15, width 120 and height -6: the page spans x -15 to 105 and y
    // 2.8 to -3.2 around a plot of 0 to 100 and 2 to -2.
    printer.setScaleLeft(-0.15 * printer.scaleWidth());
    printer.setScaleWidth(1.2 * printer.scaleWidth());
    printer.setScaleHeight(1.5 * printer.scaleHeight());

    PrintTrendGrid(printer, chart);

    // Set after the grid, which has just restored the earlier width; a fraction is cut off.
    if (const auto lineWidth = chartValue(chart, Id::LineWidth))
        printer.setLineWidth(int(*lineWidth));

    // The unit and scale of the page's last record.
    if (log.contains(last)) {
        // The unit must be in place before the curve, because trendValue() computes with it. If
        // `last` lies beyond the log, unit and scale stay as they were.
        if (const auto row = trendRowOf(log.at(last))) {
            unitText = row->unit.toString();
            putProperty(chart, Id::TopY, float(row->scale));
            putProperty(chart, Id::BottomY, -float(row->scale));
        }
    }

    // The curve: the values as PlotTrend computes them, except that an
    // overload keeps its value; anything beyond the scale lies on the border.
    // Only the last record's kind is drawn, as on the screen: another kind
    // breaks the curve.
    float x = 0;
    // For an empty log this is -1, so there is no kind to match and no record to draw.
    const int lastRecord = std::min(last, log.count() - 1);
    const bool hasKind = log.contains(lastRecord);
    const TrendKind kind = hasKind ? trendKindOf(log.at(lastRecord)) : TrendKind {};
    bool drawing = false;
    // x advances for skipped records too, so a record's place depends only on its index: with
    // first = 10, record 12 lies at x = 2 whether or not record 11 was drawn.
    for (int i = first; i <= lastRecord; ++i, x += 1) {
        if (!log.contains(i))
            continue;
        const ReadingRecord &record = log.at(i);
        if (!hasKind || trendKindOf(record) != kind) {
            drawing = false;
            continue;
        }
        // A reset changes the limits for this record and those after it, and also the labels
        // printed below.
        if (resetsTrendScale(record)) {
            putProperty(chart, Id::BottomY, -ResetScale);
            putProperty(chart, Id::TopY, ResetScale);
        }
        float v = trendValue(record, unitText, OverloadPolicy::KeepValue);
        // The limits are read again for each record because a reset may have moved them. With TopY
        // = 2 a value of 2.7 is drawn at 2; a limit the chart refuses is not applied.
        if (const auto top = chartValue(chart, Id::TopY); top && *top < v)
            v = float(*top);
        if (const auto bottom = chartValue(chart, Id::BottomY); bottom && *bottom > v)
            v = float(*bottom);
        // The first record of a run only places the print position; later ones draw to it. For
        // kinds A, A, B, A one line joins the first two, and the last A starts a new run.
        if (!drawing) {
            printer.setCurrentX(x);
            printer.setCurrentY(v);
        } else {
            printer.lineTo({x, v});
        }
        drawing = true;
    }

    // Read afresh, since the scale may have changed since the grid was drawn. Width and height are
    // those of the whole page, margins included.
    const std::optional<double> top = chartValue(chart, Id::TopY);
    const std::optional<double> bottom = chartValue(chart, Id::BottomY);
    const std::optional<double> right = chartValue(chart, Id::Rightx);
    const double w = printer.scaleWidth();
    const double h = printer.scaleHeight();

    // The heading above the plot; its second line starts at the left edge.
    if (top) {
        // The height is negative, so subtracting a part of it moves up: with top = 2 and h = -6
        // the line starts at 2.4.
        printAt(printer, 0, *top - h / 15, {QStringLiteral("File Name: ") + heading.logFileName});
        printer.print({QStringLiteral("Print Date: "), heading.printDate});
    }

    if (top && bottom) {
        const double t = *top;
        const double d = t - *bottom;
        // Labels stand left of the plot at each quarter, the unit only beside the top one. For 2
        // to -2 they read 2, 1, 0, -1, -2; the last is placed at 0.98 of the way down, just above
        // the bottom border.
        printAt(printer, -w / 15, t, {t, unitText});
        printAt(printer, -w / 15, t - d / 4, {t - d * 0.25});
        printAt(printer, -w / 15, t - d / 2, {t - d * 0.5});
        printAt(printer, -w / 15, t - 3 * d / 4, {t - d * 0.75});
        printAt(printer, -w / 15, t - 0.98 * d, {*bottom});
    }

    // The times of the first and the last record, under the plot's corners.
    const auto timeOf = [&log](int i) {
        // Reads the log without a check, so both uses test contains() first.
        return DayCount::toTime(log.at(i).time).toString(QStringLiteral("HH:mm:ss"));
    };
    // With top = 2 and h = -6 this is y = -2.08, just below the plot's bottom at -2.
    if (top && log.contains(first))
        printAt(printer, -w / 30, *top + h * 0.68, {timeOf(first)});
    if (top && right && log.contains(last))
        printAt(printer, 0.95 * *right, *top + h * 0.68, {timeOf(last)});
}
