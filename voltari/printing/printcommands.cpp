#include "printcommands.h"

#include "control.h"
#include "controlhost.h"
#include "dispatch.h"
#include "frmprint.h"
#include "pdfprinter.h"
#include "plottrend.h"
#include "prompter.h"
#include "propertybag.h"
#include "readinglog.h"
#include "systemprinter.h"
#include "trendinterface.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPrintDialog>
#include <QWidget>

namespace {

bool showPrintDialog(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QCoreApplication::translate("PrintCommands", "Printer"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

PrintCommands::PrintCommands(Prompter &prompter, ComponentModel::ControlHost &host, QWidget *parent)
    : m_prompter(prompter)
    , m_host(host)
    , m_parent(parent)
    , m_printer(QPrinter::HighResolution)
    , m_selection(showPrintDialog)
{
}

PrintCommands::~PrintCommands()
{
    delete m_dialog;
}

frmPrint *PrintCommands::dialog() const
{
    return m_dialog;
}

QString PrintCommands::title()
{
    return QCoreApplication::applicationName();
}

QString PrintCommands::deviceName() const
{
    if (m_printer.outputFormat() != QPrinter::PdfFormat)
        return m_printer.printerName();
    if (m_printer.outputFileName().isEmpty())
        return QCoreApplication::translate("PrintCommands", "PDF file");
    return QCoreApplication::translate("PrintCommands", "PDF file %1")
        .arg(QFileInfo(m_printer.outputFileName()).fileName());
}

bool PrintCommands::selectPrinter(QWidget *parent)
{
    // Cancelling leaves the printer as it was; nothing to report.
    return m_selection && m_selection(m_printer, parent);
}

ComponentModel::Control *PrintCommands::createHiddenChart(QWidget *parent)
{
    ComponentModel::Control *chart = m_host.createControl(TrendInterface::Clsid, parent);
    if (!chart) {
        // The page scale does not need the control's drawing: printing goes
        // on with a stand-in that keeps the scale by the same rules.
        qCWarning(lcPrinting) << "no chart control for printing:" << m_host.errorString();
        return nullptr;
    }
    chart->widget()->hide();
    chart->loadProperties(trendChartDesign());
    return chart;
}

void PrintCommands::Print(const ReadingLog &log, const LogGridModel &grid,
                          const QString &logFileName)
{
    if (m_dialog) {
        m_dialog->show();
        m_dialog->raise();
        return;
    }
    m_dialog = new frmPrint(*this, log, grid, logFileName, m_parent);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->show();
}

void PrintCommands::PrintSetup()
{
    selectPrinter(m_parent);
}

bool PrintCommands::hasData(const ReadingLog &log)
{
    if (!log.isEmpty())
        return true;
    m_prompter.message(title(), QCoreApplication::translate("PrintCommands", "No data to print"),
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
        run(job, source, nullptr);
        return;
    }
    // The graph's scale is kept on a hidden chart, as the dialog keeps it.
    std::unique_ptr<QWidget> chartWidget;
    ComponentModel::Control *chart = createHiddenChart(m_parent);
    if (chart) {
        chartWidget.reset(chart->widget());
        ComponentModel::callMethod(*chart, TrendInterface::DispId::Cls);
    }
    QString unitText = QStringLiteral("V");
    if (chart) {
        const TrendScaleHolder trend {*chart, unitText};
        run(job, source, &trend);
    } else {
        run(job, source, nullptr);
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

PrintCommands::Result PrintCommands::run(const PrintJob &job, const PrintSource &source,
                                         const TrendScaleHolder *trend)
{
    // Nothing to print: no job, no file to ask for.
    if (job.pages.isEmpty())
        return Result::Printed;

    std::unique_ptr<PrinterComponent> printer;
    if (m_printer.outputFormat() == QPrinter::PdfFormat) {
        QString fileName = m_printer.outputFileName();
        if (fileName.isEmpty()) {
            const QFileInfo log(source.heading.logFileName);
            Prompter::FileRequest ask;
            ask.mode = Prompter::FileRequest::Save;
            ask.title = QCoreApplication::translate("PrintCommands", "Print to PDF file");
            ask.directory = log.absolutePath();
            ask.fileName = log.completeBaseName() + QStringLiteral(".pdf");
            ask.filters = {QStringLiteral("PDF (*.pdf)")};
            ask.defaultSuffix = QStringLiteral("pdf");
            ask.confirmOverwrite = true;
            const std::optional<QString> chosen = m_prompter.fileName(ask);
            if (!chosen)
                return Result::Cancelled;
            fileName = *chosen;
        }
        QPageLayout layout = PdfPrinter::defaultLayout();
        layout.setPageSize(m_printer.pageLayout().pageSize());
        printer = std::make_unique<PdfPrinter>(fileName, layout);
    } else {
        m_printer.setDocName(QFileInfo(source.heading.logFileName).fileName());
        printer = std::make_unique<SystemPrinter>(m_printer);
    }
    const PrintOutcome outcome = printPages(*printer, job, source, trend);
    if (outcome.delivered(job))
        return Result::Printed;
    m_prompter.message(
        title(),
        QCoreApplication::translate("PrintCommands", "The pages could not be printed.\n\n%1")
            .arg(outcome.error),
        Prompter::Icon::Warning, Prompter::Buttons::Ok);
    return outcome.abandoned ? Result::Abandoned : Result::Failed;
}
