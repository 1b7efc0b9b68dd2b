// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printpages.h"

#include <QPrinter>

#include <functional>
#include <memory>

class PainterPrinter;
class Prompter;
struct Picture;
class QWidget;

namespace ComponentModel {
class Control;
class ControlHost;
} // namespace ComponentModel

// The current printer and what prints on it: the printer choice, the name
// shown for it, running a job, and the hidden trend chart a graph's scale
// is kept on. With no printer installed the current printer is a PDF file,
// asked for when a job starts. The print dialog and the print commands
// both print through it.
class PrintService
{
public:
    // Shows the printer selection for `printer`; true when the user chose.
    using PrinterSelection = std::function<bool(QPrinter &printer, QWidget *parent)>;

    PrintService(Prompter &prompter, ComponentModel::ControlHost &host);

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
    // when the printer is one. Pages keep the orientation chosen for the
    // printer unless a page sets its own.
    Result run(const PrintJob &job, const PrintSource &source, const TrendScaleHolder *trend);
    // Prints a picture on one sheet of the current printer, the same way.
    Result printPicture(const Picture &picture, const QString &logFileName);

    // A hidden trend chart for printing, or null when the control library
    // cannot be had (printing then keeps the scale without it).
    ComponentModel::Control *createHiddenChart(QWidget *parent);

    Prompter &prompter() { return m_prompter; }
    static QString title();

private:
    // The printer a job goes to; for a PDF file, the file chosen (null when
    // the choice was cancelled).
    std::unique_ptr<PainterPrinter> openPrinter(const QString &logFileName, QString *fileName);
    // Tells the user where the pages of a file went, or why none came out.
    void report(bool delivered, const QString &fileName, const QString &error);

    Prompter &m_prompter;
    ComponentModel::ControlHost &m_host;
    QPrinter m_printer;
    PrinterSelection m_selection;
};
