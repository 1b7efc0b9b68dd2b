// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printpages.h"
#include "printservice.h"

#include <QPointer>

#include <memory>

class LogGridModel;
class Prompter;
class QWidget;
class ReadingLog;
class frmPrint;

namespace ComponentModel {
class Control;
class ControlHost;
} // namespace ComponentModel

// The main window's print commands (Print, Print Setup, Print List, Print
// Graph): Print opens the print dialog; the others print through the
// print service without it. Messages go through the window's prompter.
class PrintCommands
{
public:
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
    PrintService &service() { return m_service; }

private:
    bool hasData(const ReadingLog &log);
    void printAll(PrintForm form, const ReadingLog &log, const LogGridModel &grid,
                  const QString &logFileName);

    PrintService m_service;
    QWidget *m_parent;
    QPointer<frmPrint> m_dialog;
};
