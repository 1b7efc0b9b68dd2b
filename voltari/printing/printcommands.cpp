// SPDX-License-Identifier: GPL-3.0-or-later
#include "printcommands.h"

#include "control.h"
#include "dispatch.h"
#include "frmprint.h"
#include "prompter.h"
#include "readinglog.h"
#include "trendinterface.h"

#include <QCoreApplication>
#include <QDate>
#include <QWidget>

// Runs the print commands on one shared PrintService, either through the print dialog or directly.
// Print opens at most one dialog, which then runs its own job; PrintList and PrintGraph check that
// the log has readings and print every page of one form without asking for confirmation. The
// dialog borrows the service, log and grid, so they must outlive it.
PrintCommands::PrintCommands(Prompter &prompter, ComponentModel::ControlHost &host, QWidget *parent)
    : m_service(prompter, host)
    , m_parent(parent)
{
}

PrintCommands::~PrintCommands()
{
    // Deleted here rather than left to the parent widget, because the dialog holds a reference to
    // m_service.
    delete m_dialog;
}

frmPrint *PrintCommands::dialog() const
{
    return m_dialog;
}

void PrintCommands::Print(const ReadingLog &log, const LogGridModel &grid,
                          const QString &logFileName)
{
    if (m_dialog) {
        // The open dialog keeps the log, grid and file name it was created with; the arguments of
        // this call are not used.
        m_dialog->show();
        m_dialog->raise();
        return;
    }
    m_dialog = new frmPrint(m_service, log, grid, logFileName, m_parent);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Modality only takes effect if set before the window is shown. show() returns at once, so the
    // dialog outlives this call.
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->show();
}

void PrintCommands::PrintSetup()
{
    m_service.selectPrinter(m_parent);
}

bool PrintCommands::hasData(const ReadingLog &log)
{
    if (!log.isEmpty())
        return true;
    m_service.prompter().message(PrintService::title(),
                                 QCoreApplication::translate("PrintCommands", "No data to print"),
                                 Prompter::Icon::Warning, Prompter::Buttons::Ok);
    return false;
}

void PrintCommands::printAll(PrintForm form, const ReadingLog &log, const LogGridModel &grid,
                             const QString &logFileName)
{
    PrintJob job;
    job.form = form;
    job.pages = allPages(pageCount(log.count(), perPage(form)));
    job.abandonOnFailure = true;
    const PrintSource source {log, grid, {logFileName, QDate::currentDate()}};
    if (form == PrintForm::List) {
        m_service.run(job, source, nullptr);
        return;
    }
    // The graph's scale is kept on a hidden chart, as the dialog keeps it.
    std::unique_ptr<QWidget> chartWidget;
    ComponentModel::Control *chart = m_service.createHiddenChart(m_parent);
    if (chart) {
        // Owning the widget here removes the chart when the function ends; otherwise it would stay
        // behind as a hidden child of the parent.
        chartWidget.reset(chart->widget());
        ComponentModel::callMethod(*chart, TrendInterface::DispId::Cls);
    }
    // The same starting unit as the dialog's unit box.
    QString unitText = QStringLiteral("V");
    if (chart) {
        const TrendScaleHolder trend {*chart, unitText};
        m_service.run(job, source, &trend);
    } else {
        m_service.run(job, source, nullptr);
    }
}

void PrintCommands::PrintList(const ReadingLog &log, const LogGridModel &grid,
                              const QString &logFileName)
{
    if (hasData(log))
        printAll(PrintForm::List, log, grid, logFileName);
}

void PrintCommands::PrintGraph(const ReadingLog &log, const LogGridModel &grid,
                               const QString &logFileName)
{
    if (hasData(log))
        printAll(PrintForm::Trend, log, grid, logFileName);
}
