// SPDX-License-Identifier: GPL-3.0-or-later
// Printing speed: 1,000 list report pages to PDF (target 10 s) and 100
// trend pages to PDF (target 3 s), the trend pages with the print dialog's
// hidden chart (the control library, as the window prints) and with the
// stand-in the command line uses. Runs offscreen.
//
//   bench_printing [LIST_PAGES [TREND_PAGES]]     default: 1000 100

#include "benchrecords.h"
#include "control.h"
#include "controlhost.h"
#include "loggridmodel.h"
#include "pagerange.h"
#include "panelstate.h"
#include "pdfprinter.h"
#include "plottrend.h"
#include "printcommands.h"
#include "printpages.h"
#include "propertybag.h"
#include "readinglog.h"
#include "trendinterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace {

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Prints every page of the form and says how long it took.
bool timeAllPages(const char *what, PrintForm form, const PrintSource &source, const QString &pdf,
                  const TrendScaleHolder *trend, double target)
{
    PrintJob job;
    job.form = form;
    job.pages = allPages(pageCount(source.log.count(), perPage(form)));
    QElapsedTimer timer;
    timer.start();
    PdfPrinter printer(pdf);
    const PrintOutcome outcome = printPages(printer, job, source, trend);
    const double s = seconds(timer);
    if (!outcome.delivered(job)) {
        std::fprintf(stderr, "%s: %s\n", what, qPrintable(outcome.error));
        return false;
    }
    std::printf("%-38s %5lld pages  %7.3f s  (target %.0f s)  %6.1f ms/page  %7.1f KiB\n", what,
                static_cast<long long>(job.pages.size()), s, target,
                1000 * s / double(job.pages.size()), double(QFileInfo(pdf).size()) / 1024);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList args = app.arguments().mid(1);
    const int listPages = args.size() > 0 ? args[0].toInt() : 1000;
    const int trendPages = args.size() > 1 ? args[1].toInt() : 100;
    QTemporaryDir dir;
    bool ok = true;

    // The last page of each form is full, so the counts come out exactly.
    {
        ReadingLog log;
        log.replace(benchLog(std::size_t(listPages * ListRowsPerPage - 1)));
        LogGridModel grid;
        PanelState panel;
        grid.AddGridRows(panel, log.records());
        const PrintSource source {
            log, grid, {QStringLiteral("/logs/bench.MAS"), QDate(2024, 1, 2)}};
        ok &= timeAllPages("list report", PrintForm::List, source,
                           dir.filePath(QStringLiteral("list.pdf")), nullptr, 10);
    }
    {
        ReadingLog log;
        log.replace(benchLog(std::size_t(trendPages * TrendRecordsPerPage - 1)));
        LogGridModel grid;
        const PrintSource source {
            log, grid, {QStringLiteral("/logs/bench.MAS"), QDate(2024, 1, 2)}};

        ComponentModel::ControlHost host;
        QWidget form;
        // Owned by the form, as the dialog owns its hidden chart.
        ComponentModel::Control *chart = host.createControl(TrendInterface::Clsid, &form);
        if (chart) {
            chart->loadProperties(trendChartDesign());
            QString unit = QStringLiteral("V");
            const TrendScaleHolder hidden {*chart, unit};
            ok &= timeAllPages("trend graph, hidden chart", PrintForm::Trend, source,
                               dir.filePath(QStringLiteral("trend.pdf")), &hidden, 3);
        } else {
            std::fprintf(stderr, "no chart control: %s\n", qPrintable(host.errorString()));
            ok = false;
        }
        ok &= timeAllPages("trend graph, stand-in (command line)", PrintForm::Trend, source,
                           dir.filePath(QStringLiteral("trend-cli.pdf")), nullptr, 3);
    }
    return ok ? 0 : 1;
}
