// SPDX-License-Identifier: GPL-3.0-or-later
// Print Setup offscreen: printer, paper and orientation, confirmed with OK;
// nothing in it prints.

#include "printsetupdialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Operates the dialog's widgets from code and checks what reaches the QPrinter passed to it. The
// printer changes when OK is clicked and stays as it was on Cancel, so choices must wait in the
// widgets until then. Each test starts from a new A4 portrait printer in PDF format, built by
// init().
class TestPrintSetupDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void offersPrinterPaperAndOrientation();
    void okSetsThePrinter_data();
    void okSetsThePrinter();
    void cancelLeavesThePrinter();
    void paperKeptWhenThePrinterChanges();

private:
    static QStringList buttonTexts(const PrintSetupDialog &dialog);

    std::unique_ptr<QPrinter> m_printer;
    // The dialog receives these names as a list, so the tests do not depend on the printers of the
    // machine.
    const QStringList m_printers {QStringLiteral("Office"), QStringLiteral("Lab")};
};

// Qt Test calls init() before each test function and each data row, so settings made by one test
// cannot reach the next.
void TestPrintSetupDialog::init()
{
    m_printer = std::make_unique<QPrinter>();
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName({});
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(QPageLayout::Portrait);
}

QStringList TestPrintSetupDialog::buttonTexts(const PrintSetupDialog &dialog)
{
    QStringList texts;
    // The ampersand marks a keyboard shortcut and may be present or not, so it is removed before
    // comparing.
    for (QAbstractButton *button : dialog.buttons()->buttons())
        texts << button->text().remove(u'&');
    // The order of dialog buttons differs between platforms; sorting makes the result comparable.
    texts.sort();
    return texts;
}

void TestPrintSetupDialog::offersPrinterPaperAndOrientation()
{
    PrintSetupDialog dialog(*m_printer, m_printers);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Print Setup"));
    // A set-up confirmed with OK, not a print dialog whose button prints.
    QCOMPARE(buttonTexts(dialog), QStringList({"Cancel", "OK"}));
    // The two names passed in, plus the PDF file entry after them.
    QCOMPARE(dialog.printerBox()->count(), 3);
    QCOMPARE(dialog.printerBox()->itemText(0), QStringLiteral("Office"));
    QCOMPARE(dialog.printerBox()->currentText(), QStringLiteral("PDF file"));
    QCOMPARE(dialog.paperBox()->currentData().toInt(), int(QPageSize::A4));
    // findData returns -1 when no entry matches.
    QVERIFY(dialog.paperBox()->findData(int(QPageSize::Letter)) >= 0);
    QVERIFY(dialog.portrait()->isChecked());
    QVERIFY(!dialog.landscape()->isChecked());
}

// The first row changes both paper and orientation from the A4 portrait start; the second changes
// the paper alone.
void TestPrintSetupDialog::okSetsThePrinter_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("Letter, landscape") << int(QPageSize::Letter) << true;
    QTest::newRow("A3, portrait") << int(QPageSize::A3) << false;
}

void TestPrintSetupDialog::okSetsThePrinter()
{
    QFETCH(int, paper);
    QFETCH(bool, landscape);
    // Leaves a file name from an earlier job, so that the check for an empty name at the end
    // proves OK cleared it.
    m_printer->setOutputFileName(QStringLiteral("/tmp/earlier.pdf"));
    PrintSetupDialog dialog(*m_printer, m_printers);
    dialog.show();
    dialog.paperBox()->setCurrentIndex(dialog.paperBox()->findData(paper));
    (landscape ? dialog.landscape() : dialog.portrait())->click();
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(int(m_printer->pageLayout().pageSize().id()), paper);
    QCOMPARE(m_printer->pageLayout().orientation(),
             landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A PDF file is asked for when a job starts.
    QCOMPARE(m_printer->outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(m_printer->outputFileName(), QString());
}

void TestPrintSetupDialog::cancelLeavesThePrinter()
{
    PrintSetupDialog dialog(*m_printer, m_printers);
    dialog.show();
    dialog.paperBox()->setCurrentIndex(dialog.paperBox()->findData(int(QPageSize::Letter)));
    dialog.landscape()->click();
    dialog.buttons()->button(QDialogButtonBox::Cancel)->click();

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // A4 and portrait are the values from init(), not the Letter and landscape picked above.
    QCOMPARE(m_printer->pageLayout().pageSize().id(), QPageSize::A4);
    QCOMPARE(m_printer->pageLayout().orientation(), QPageLayout::Portrait);
}

void TestPrintSetupDialog::paperKeptWhenThePrinterChanges()
{
    PrintSetupDialog dialog(*m_printer, m_printers);
    // Legal differs from the starting A4, so falling back to the printer's own paper would show.
    dialog.paperBox()->setCurrentIndex(dialog.paperBox()->findData(int(QPageSize::Legal)));
    // These printers are not installed here: they take the common paper.
    dialog.printerBox()->setCurrentIndex(1);
    QCOMPARE(dialog.paperBox()->currentData().toInt(), int(QPageSize::Legal));
    // Index 2 is the PDF file entry, so the paper must survive both kinds of change.
    dialog.printerBox()->setCurrentIndex(2);
    QCOMPARE(dialog.paperBox()->currentData().toInt(), int(QPageSize::Legal));
}

// Widgets need a QApplication, which the guiless main would not create.
QTEST_MAIN(TestPrintSetupDialog)
#include "tst_printsetupdialog.moc"
