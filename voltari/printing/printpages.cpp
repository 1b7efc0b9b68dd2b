// SPDX-License-Identifier: GPL-3.0-or-later
#include "printpages.h"

#include "plottrend.h"
#include "printercomponent.h"
#include "printlistpage.h"
#include "printtrendpage.h"
#include "readinglog.h"
#include "trendscalechart.h"

#include <QLoggingCategory>

// Runs a print job as a loop over its page numbers, each cut to a span of the log and drawn as a
// list or trend page. For a trend page PlotTrend must run first, since PrintTrendPage then draws
// with the same chart and unit text. The document is ended once after the loop, unless a refused
// page abandoned the job.
Q_LOGGING_CATEGORY(lcPrinting, "voltari.printing")

PrintOutcome printPages(PrinterComponent &printer, const PrintJob &job, const PrintSource &source,
                        const TrendScaleHolder *trend)
{
    TrendScaleChart standIn;
    QString standInUnit = QStringLiteral("V");
    ComponentModel::Dispatch &chart = trend ? trend->chart : standIn;
    QString &unitText = trend ? trend->unitText : standInUnit;

    PrintOutcome outcome;
    // The printer counts sheets over its whole life, so the outcome reports the difference: 3
    // before and 5 after make 2.
    const int sheetsBefore = printer.sheetCount();
    for (qsizetype n = 0; n < job.pages.size(); ++n) {
        if (n > 0 && !printer.newPage()) {
            qCWarning(lcPrinting) << "new page refused:" << printer.errorString();
            if (job.abandonOnFailure) {
                outcome.abandoned = true;
                outcome.sheets = printer.sheetCount() - sheetsBefore;
                outcome.error = printer.errorString();
                return outcome;
            }
        }
        const PageSpan span = pageSpan(job.form, job.pages[n], source.log.count());
        if (job.form == PrintForm::List) {
            PrintListPage(printer, source.grid, source.heading, span.first, span.last);
        } else {
            PlotTrend(chart, unitText, source.log, span.first, span.last, DefaultTraceColour);
            PrintTrendPage(printer, chart, unitText, source.log, source.heading, span.first,
                           span.last);
        }
    }
    outcome.ended = printer.endDocument();
    if (!outcome.ended)
        qCWarning(lcPrinting) << "document not ended:" << printer.errorString();
    outcome.sheets = printer.sheetCount() - sheetsBefore;
    // May hold text even when the document ended well, because the printer keeps its last failure,
    // such as a mark refused in mid-page.
    outcome.error = printer.errorString();
    return outcome;
}
