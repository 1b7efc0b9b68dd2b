// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPageSize>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QPrinter;
class QRadioButton;

// Print Setup: the printer (or a PDF file), the paper and the orientation
// later print jobs use, confirmed with OK. Nothing is printed from here.
class PrintSetupDialog : public QDialog
{
    Q_OBJECT

public:
    // Offers `printerNames` (the system's printers unless a test gives
    // others) and a PDF file; starts from what `printer` is set to.
    PrintSetupDialog(QPrinter &printer, const QStringList &printerNames, QWidget *parent = nullptr);

    // OK: the choice goes to the printer.
    void accept() override;

    QComboBox *printerBox() const { return m_printers; }
    QComboBox *paperBox() const { return m_paper; }
    QRadioButton *portrait() const { return m_portrait; }
    QRadioButton *landscape() const { return m_landscape; }
    QDialogButtonBox *buttons() const { return m_buttons; }

    // The text of the PDF file's entry among the printers.
    static QString pdfFileText();

private:
    bool pdfChosen() const;
    // The paper sizes the chosen printer takes, keeping `keep` chosen.
    void listPaper(QPageSize::PageSizeId keep);

    QPrinter &m_printer;
    QComboBox *m_printers;
    QComboBox *m_paper;
    QRadioButton *m_portrait;
    QRadioButton *m_landscape;
    QDialogButtonBox *m_buttons;
};
