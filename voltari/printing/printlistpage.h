// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printheading.h"

class LogGridModel;
class PrinterComponent;

// The list report's page coordinates: millimetres on A4 portrait.
namespace ListPage {
inline constexpr double ScaleRight = 210;
inline constexpr double ScaleBottom = 297;
inline constexpr double HeadingX = 20;
inline constexpr double FileNameY = 20;
inline constexpr double PrintDateY = 25;
inline constexpr double TitlesY = 30;
inline constexpr double FirstRowY = 35;
inline constexpr double RowStep = 5;
inline constexpr double RuleLeft = 20;
inline constexpr double RuleRightFraction = 0.92; // of the scale width
inline constexpr int RuleWidth = 20; // device pixels
inline constexpr double ColumnX[] = {25, 45, 65, 95, 115, 145, 175};
inline constexpr const char *Titles[]
    = {"Func", "MainDisp", "Unit", "SubDisp", "Unit", "Time", "Date"};
} // namespace ListPage

// Prints one page of the list report: the heading, the rule, the column
// titles and grid rows first + 1 to last + 1 as the grid shows them. It
// neither starts a new page nor ends the document; a step the printer
// refuses is skipped.
void PrintListPage(PrinterComponent &printer, const LogGridModel &grid, const PrintHeading &heading,
                   int first, int last);
