// SPDX-License-Identifier: GPL-3.0-or-later
#include "printservice.h"

#include "control.h"
#include "controlhost.h"
#include "dialogfolder.h"
#include "pdfprinter.h"
#include "plottrend.h"
#include "printsetupdialog.h"
#include "prompter.h"
#include "propertybag.h"
#include "systemprinter.h"
#include "trendinterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPrinterInfo>
#include <QWidget>

namespace {

// The selection used until setPrinterSelection() puts another in its place. The dialog works on
// the printer it is handed, so true means that printer now carries the choice.
bool showPrintSetup(QPrinter &printer, QWidget *parent)
{
    PrintSetupDialog dialog(printer, QPrinterInfo::availablePrinterNames(), parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

PrintService::PrintService(Prompter &prompter, ComponentModel::ControlHost &host)
    : m_prompter(prompter)
    , m_host(host)
    , m_printer(QPrinter::HighResolution)
    , m_selection(showPrintSetup)
{
}

QString PrintService::title()
{
    return QCoreApplication::applicationName();
}

// Three cases: a real printer shows its own name, a PDF printer without a file yet shows the same
// text as its entry in the setup dialog, and one with a file shows that file's name without its
// folder.
QString PrintService::deviceName() const
{
    if (m_printer.outputFormat() != QPrinter::PdfFormat)
        return m_printer.printerName();
    if (m_printer.outputFileName().isEmpty())
        return PrintSetupDialog::pdfFileText();
    return QCoreApplication::translate("PrintService", "PDF file %1")
        .arg(QFileInfo(m_printer.outputFileName()).fileName());
}

// The selection is tested before the call because calling an empty std::function throws; without
// one the answer is false, as for a cancel.
bool PrintService::selectPrinter(QWidget *parent)
{
    // Cancelling leaves the printer as it was; nothing to report.
    return m_selection && m_selection(m_printer, parent);
}

ComponentModel::Control *PrintService::createHiddenChart(QWidget *parent)
{
    ComponentModel::Control *chart = m_host.createControl(TrendInterface::Clsid, parent);
    if (!chart) {
        // The page scale does not need the control's drawing: printing goes
        // on with a stand-in that keeps the scale by the same rules.
        qCWarning(lcPrinting) << "no chart control for printing:" << m_host.errorString();
        return nullptr;
    }
    chart->widget()->hide();
    // The control is created from its class id and parent alone, so its design properties are
    // loaded before the caller gets it.
    chart->loadProperties(trendChartDesign());
    return chart;
}

// Null means just one thing, that the user cancelled the file choice; run() and printPicture()
// turn it into Cancelled. `fileName` stays empty for a real printer, and report() relies on that
// to tell paper from a file.
std::unique_ptr<PainterPrinter> PrintService::openPrinter(const QString &logFileName,
                                                          QString *fileName)
{
    fileName->clear();
    if (m_printer.outputFormat() != QPrinter::PdfFormat) {
        m_printer.setDocName(QFileInfo(logFileName).fileName());
        return std::make_unique<SystemPrinter>(m_printer);
    }
    *fileName = m_printer.outputFileName();
    // A file name already set on the printer is used without asking. A name chosen here goes to
    // `fileName` and is not stored in m_printer, so the next job asks again.
    if (fileName->isEmpty()) {
        // Beside the log's file, named after it; an untitled log's pages
        // go where its file would.
        Prompter::FileRequest ask;
        ask.mode = Prompter::FileRequest::Save;
        ask.title = QCoreApplication::translate("PrintService", "Print to PDF file");
        ask.directory = DialogFolder::forLog(logFileName, DialogFolder::documents());
        ask.fileName = QFileInfo(logFileName).completeBaseName() + QStringLiteral(".pdf");
        ask.filters = {QStringLiteral("PDF (*.pdf)")};
        ask.defaultSuffix = QStringLiteral("pdf");
        ask.confirmOverwrite = true;
        const std::optional<QString> chosen = m_prompter.fileName(ask);
        if (!chosen)
            return nullptr;
        *fileName = *chosen;
    }
    // The PDF gets its own printer object, so the paper size and orientation picked in Print Setup
    // have to be carried over; the layout otherwise starts from the PDF default.
    QPageLayout layout = PdfPrinter::defaultLayout();
    layout.setPageSize(m_printer.pageLayout().pageSize());
    layout.setOrientation(m_printer.pageLayout().orientation());
    return std::make_unique<PdfPrinter>(*fileName, layout);
}

// The one place where both kinds of job report their end. Success on a real printer is silent, and
// `error` is read only when nothing was delivered.
void PrintService::report(bool delivered, const QString &fileName, const QString &error)
{
    if (delivered) {
        // A file has no paper tray to look in: say where the pages went.
        if (!fileName.isEmpty()) {
            m_prompter.message(
                title(),
                QCoreApplication::translate("PrintService", "The pages were written to %1.")
                    .arg(QDir::toNativeSeparators(fileName)),
                Prompter::Icon::Information, Prompter::Buttons::Ok);
        }
        return;
    }
    m_prompter.message(
        title(),
        QCoreApplication::translate("PrintService", "The pages could not be printed.\n\n%1")
            .arg(error),
        Prompter::Icon::Warning, Prompter::Buttons::Ok);
}

PrintService::Result PrintService::run(const PrintJob &job, const PrintSource &source,
                                       const TrendScaleHolder *trend)
{
    // Nothing to print: no job, no file to ask for.
    if (job.pages.isEmpty())
        return Result::Printed;

    // The log name from the heading also names the print job or suggests the PDF file. It is
    // filled in by openPrinter() and needed again for the report.
    QString fileName;
    const std::unique_ptr<PainterPrinter> printer
        = openPrinter(source.heading.logFileName, &fileName);
    if (!printer)
        return Result::Cancelled;
    // The orientation chosen for the printer holds for pages that set none.
    printer->setPageAttribute(m_printer.pageLayout().orientation() == QPageLayout::Landscape
                                  ? PrinterComponent::Landscape
                                  : PrinterComponent::Portrait);
    // Nothing has been drawn yet, so the orientation set just above still reaches the first sheet,
    // which begins with its first mark. A trend page sets landscape itself and overrides it.
    const PrintOutcome outcome = printPages(*printer, job, source, trend);
    const bool delivered = outcome.delivered(job);
    report(delivered, fileName, outcome.error);
    if (delivered)
        return Result::Printed;
    // Abandoned means the job stopped at a refused page. Failed covers the rest, such as a
    // document that was not ended, or one that was ended with 0 sheets begun.
    return outcome.abandoned ? Result::Abandoned : Result::Failed;
}

// Takes the same way as run() through openPrinter() and report(), but with a single sheet there
// are no later pages to give up, so Abandoned is not returned.
PrintService::Result PrintService::printPicture(const Picture &picture, const QString &logFileName)
{
    QString fileName;
    const std::unique_ptr<PainterPrinter> printer = openPrinter(logFileName, &fileName);
    if (!printer)
        return Result::Cancelled;
    QString error;
    const bool delivered = printer->printPicture(picture, &error);
    report(delivered, fileName, error);
    return delivered ? Result::Printed : Result::Failed;
}
