// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printheading.h"

#include <QColor>
#include <QString>

namespace ComponentModel {
class Dispatch;
}
class PrinterComponent;
class ReadingLog;

// The trend page's layout, in the plot's own units (R = the chart's Rightx,
// T = its TopY): the sheet runs from -0.15 R to 1.05 R and from 1.4 T down
// to -1.6 T, so the plot, 0 to R and -T to T, has one size on paper
// whatever the scale.
namespace TrendPage {
inline constexpr int GridRows = 12;
inline constexpr int GridColumns = 10;
inline constexpr int BorderWidth = 25; // device pixels
inline const QColor GridColour {128, 128, 128};
} // namespace TrendPage

// Prints one trend page of records first to last: the grid, the curve of
// the values limited to the scale, the heading, five scale labels and the
// times of the first and last record. The scale and unit come from
// `chart` and `unitText`, the print dialog's hidden chart and unit box, as
// PlotTrend left them for this page; the page writes the scale and unit of
// its last record back to them. It neither starts a new page nor ends the
// document; a step that fails is skipped.
void PrintTrendPage(PrinterComponent &printer, ComponentModel::Dispatch &chart, QString &unitText,
                    const ReadingLog &log, const PrintHeading &heading, int first, int last);

// The 12 x 10 grid over the plot: solid borders 25 pixels wide, dotted
// inner lines. The printer's line width and style are kept.
void PrintTrendGrid(PrinterComponent &printer, ComponentModel::Dispatch &chart);
