#pragma once

#include "printpages.h"

#include <QPointer>
#include <QPrinter>

#include <functional>
#include <memory>

class LogGridModel;
class Prompter;
class QWidget;
class ReadingLog;
class frmPrint;

namespace ComponentModel {
class Control;
class ControlHost;
class PropertyBag;
} // namespace ComponentModel

// The main window's print commands (Print, Print Setup, Print List, Print
// Graph) and the current printer they share with the print dialog. With no
// printer installed the current printer is a PDF file, asked for when a
// printout starts. Messages go through the window's prompter.
class PrintCommands
{
public:
    // Shows the printer selection for `printer`; true when the user chose.
    using PrinterSelection = std::function<bool(QPrinter &printer, QWidget *parent)>;

    PrintCommands(Prompter &prompter, ComponentModel::ControlHost &host, QWidget *parent);
    ~PrintCommands();

    // Print: shows the print dialog (modal, without waiting for it). The log
    // and grid must outlive the dialog; the main window's do.
    void Print(const ReadingLog &log, const LogGridModel &grid, const QString &logFileName);
    // Print Setup: the printer selection.
    void PrintSetup();
    // Print List and Print Graph: every page of the list report or of the
    // trend graph, without the dialog; "No data to print" for an empty log.
    void PrintList(const ReadingLog &log, const LogGridModel &grid, const QString &logFileName);
    void PrintGraph(const ReadingLog &log, const LogGridModel &grid, const QString &logFileName);

    // The print dialog while it is loaded.
    frmPrint *dialog() const;

    // The current printer and the name the dialog shows for it.
    QPrinter &printer() { return m_printer; }
    QString deviceName() const;
    bool selectPrinter(QWidget *parent);
    void setPrinterSelection(PrinterSelection selection) { m_selection = std::move(selection); }

    enum class Result {
        Printed, // the pages reached the printer, or there were none to print
        Cancelled, // the user cancelled the PDF file choice: nothing printed
        Failed, // the printer failed; the user has been told
        Abandoned, // the printer refused a page: stopped, the user told
    };
    // Prints a job on the current printer, asking for the PDF file first
    // when the printer is one. Dialog and commands print through here.
    Result run(const PrintJob &job, const PrintSource &source, const TrendScaleHolder *trend);

    // A hidden trend chart for printing, or null when the control library
    // cannot be had (printing then keeps the scale without it).
    ComponentModel::Control *createHiddenChart(QWidget *parent);

    Prompter &prompter() { return m_prompter; }
    static QString title();

private:
    bool hasData(const ReadingLog &log);
    void printAll(PrintForm form, const ReadingLog &log, const LogGridModel &grid,
                  const QString &logFileName);

    Prompter &m_prompter;
    ComponentModel::ControlHost &m_host;
    QWidget *m_parent;
    QPrinter m_printer;
    PrinterSelection m_selection;
    QPointer<frmPrint> m_dialog;
};
