// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pagerange.h"
#include "printheading.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcPrinting)

namespace ComponentModel {
class Dispatch;
}
class LogGridModel;
class PrinterComponent;
class ReadingLog;

// What a printout is made from: the grid for the list, the log for the
// trend graph, and the heading both print.
struct PrintSource
{
    const ReadingLog &log;
    const LogGridModel &grid;
    PrintHeading heading;
};

// The chart and unit box trend pages take their scale from: the print
// dialog's hidden `toPrintTrend` and `toPrintTrendUnit`.
struct TrendScaleHolder
{
    ComponentModel::Dispatch &chart;
    QString &unitText;
};

struct PrintJob
{
    PrintForm form = PrintForm::List;
    QList<double> pages;
    // All pages give up at a page the printer refuses; a typed range goes
    // on with the next page.
    bool abandonOnFailure = false;
};

struct PrintOutcome
{
    bool abandoned = false; // stopped at a failure, the document not ended
    bool ended = false; // the document was ended and released
    int sheets = 0; // sheets the printer began
    QString error; // the printer's last failure, if any

    // Whether the pages asked for reached the printer: some sheet came out
    // and the document was released, or there was nothing to print.
    bool delivered(const PrintJob &job) const
    {
        return job.pages.isEmpty() || (!abandoned && ended && sheets > 0);
    }
};

// Prints the job's pages in order, a new page before every page but the
// first, then ends the document. Each page's span is cut at the log's size
// when the page is printed. Trend pages run PlotTrend on the holder first;
// without one they use a stand-in that keeps the scale the same way.
PrintOutcome printPages(PrinterComponent &printer, const PrintJob &job, const PrintSource &source,
                        const TrendScaleHolder *trend = nullptr);
