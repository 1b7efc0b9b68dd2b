// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printheading.h"

#include <QDialog>

#include <memory>

class LogGridModel;
class PrintService;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ReadingLog;
class TrendScaleChart;

namespace ComponentModel {
class Control;
class Dispatch;
} // namespace ComponentModel

// The print dialog: list report or trend graph, all pages or a typed page
// range, and the printer. Its hidden trend chart and unit box hold the
// scale and unit of each trend page while it is printed. Loaded for one
// Print command: it deletes itself once it has printed or is cancelled.
class frmPrint : public QDialog
{
    Q_OBJECT

public:
    frmPrint(PrintService &service, const ReadingLog &log, const LogGridModel &grid,
             const QString &logFileName, QWidget *parent = nullptr);
    ~frmPrint() override;

    // The controls, named as the dialog's design names them.
    QLabel *defaultPrinter() const { return m_defaultPrinter; }
    QGroupBox *frame2() const { return m_frame2; }
    QRadioButton *printAll() const { return m_printAll; }
    QRadioButton *printRange() const { return m_printRange; }
    QLineEdit *pageRange() const { return m_pageRange; }
    QLabel *label1() const { return m_label1; }
    QGroupBox *frame1() const { return m_frame1; }
    QRadioButton *printList() const { return m_printList; }
    QLabel *listPages() const { return m_listPages; }
    QRadioButton *printTrend() const { return m_printTrend; }
    QLabel *trendPages() const { return m_trendPages; }
    QPushButton *printerSetup() const { return m_printerSetup; }
    QPushButton *print() const { return m_print; }
    QPushButton *cancel() const { return m_cancel; }
    // The hidden chart (the control, or its stand-in when the control
    // library is missing) and unit box.
    ComponentModel::Dispatch &toPrintTrend();
    ComponentModel::Control *toPrintTrendControl() const { return m_chart; }
    QLineEdit *toPrintTrendUnit() const { return m_unit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void PrintList_Click();
    void PrintTrend_Click();
    void PrintAll_Click();
    void PrintRange_Click();
    // Whether a key pressed in the page range box reaches it.
    bool PageRange_KeyPress(const QKeyEvent *event) const;
    void PrinterSetup_Click();
    void Cancel_Click();
    void Print_Click();
    void showPrinterName();

    PrintService &m_service;
    const ReadingLog &m_log;
    const LogGridModel &m_grid;
    PrintHeading m_heading;

    QLabel *m_defaultPrinter;
    QGroupBox *m_frame2;
    QRadioButton *m_printAll;
    QRadioButton *m_printRange;
    QLineEdit *m_pageRange;
    QLabel *m_label1;
    QGroupBox *m_frame1;
    QRadioButton *m_printList;
    QLabel *m_listPages;
    QRadioButton *m_printTrend;
    QLabel *m_trendPages;
    QPushButton *m_printerSetup;
    QPushButton *m_print;
    QPushButton *m_cancel;
    ComponentModel::Control *m_chart = nullptr;
    std::unique_ptr<TrendScaleChart> m_standIn;
    QLineEdit *m_unit;
};
