// SPDX-License-Identifier: GPL-3.0-or-later
#include "printlistpage.h"

#include "loggridmodel.h"
#include "printercomponent.h"

#include <algorithm>
#include <iterator>

// Lays out one list page at fixed coordinates: the scale and rule, then the heading, column titles
// and grid cells. Each text gets its own position first, because print() moves to the left edge
// one line lower. Results of the printer calls are not checked, so a refused mark does not stop
// the rest.
void PrintListPage(PrinterComponent &printer, const LogGridModel &grid, const PrintHeading &heading,
                   int first, int last)
{
    using namespace ListPage;
    printer.setLineWidth(RuleWidth);
    printer.setScale({0, 0}, {ScaleRight, ScaleBottom});
    printer.line({RuleLeft, FirstRowY}, {RuleRightFraction * printer.scaleWidth(), FirstRowY});
    printer.setLineWidth(1);

    printer.setCurrentX(HeadingX);
    printer.setCurrentY(FileNameY);
    printer.print({QStringLiteral("File Name: ") + heading.logFileName});
    printer.setCurrentX(HeadingX);
    printer.setCurrentY(PrintDateY);
    printer.print({QStringLiteral("Print Date: "), heading.printDate});

    for (std::size_t c = 0; c < std::size(Titles); ++c) {
        printer.setCurrentX(ColumnX[c]);
        printer.setCurrentY(TitlesY);
        printer.print({QString::fromLatin1(Titles[c])});
    }

    // Rows past the grid's last would print nothing: no need to count them.
    last = std::min(last, grid.gridRowCount() - 2);
    double y = FirstRowY;
    // y advances in the loop header, so a skipped row still takes its 5 mm: with first = 10, grid
    // row 12 lands at y = 40.
    for (int i = first; i <= last; ++i, y += RowStep) {
        const int gridRow = i + 1;
        // A row the grid does not have prints as nothing.
        if (gridRow < 1 || gridRow >= grid.gridRowCount())
            continue;
        for (int c = 0; c < LogGridModel::ColumnCount; ++c) {
            printer.setCurrentX(ColumnX[c]);
            printer.setCurrentY(y);
            printer.print({grid.cellText(gridRow, c)});
        }
    }
}
