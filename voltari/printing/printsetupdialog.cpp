// SPDX-License-Identifier: GPL-3.0-or-later
#include "printsetupdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Paper offered for a PDF file, or for a printer that names none.
constexpr std::array commonPaper {
    QPageSize::A4, QPageSize::Letter, QPageSize::Legal,     QPageSize::A3,
    QPageSize::A5, QPageSize::B5,     QPageSize::Executive, QPageSize::Tabloid,
};

} // namespace

// The widgets start from the printer's present settings, and the printer itself is not changed
// before accept(), so cancelling needs no undoing. They are created without a parent; the layouts
// hand them to the dialog.
PrintSetupDialog::PrintSetupDialog(QPrinter &printer, const QStringList &printerNames,
                                   QWidget *parent)
    : QDialog(parent)
    , m_printer(printer)
    , m_printers(new QComboBox)
    , m_paper(new QComboBox)
    , m_portrait(new QRadioButton(tr("&Portrait")))
    , m_landscape(new QRadioButton(tr("&Landscape")))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel))
{
    setWindowTitle(tr("Print Setup"));
    m_printers->setObjectName(QStringLiteral("Printer"));
    m_paper->setObjectName(QStringLiteral("Paper"));
    m_printers->addItems(printerNames);
    // The PDF entry must stay last: pdfChosen() recognises it by position.
    m_printers->addItem(pdfFileText());
    const int current = printer.outputFormat() == QPrinter::NativeFormat
        ? int(printerNames.indexOf(printer.printerName()))
        : -1;
    // A printer missing from the names gives -1, as does PDF output, and both select the PDF
    // entry: with two printers that is index 2.
    m_printers->setCurrentIndex(current >= 0 ? current : m_printers->count() - 1);

    auto *orientation = new QHBoxLayout;
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    orientation->addStretch();
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    (landscape ? m_landscape : m_portrait)->setChecked(true);

    auto *form = new QFormLayout;
    form->addRow(tr("P&rinter:"), m_printers);
    form->addRow(tr("P&aper:"), m_paper);
    form->addRow(tr("Orientation:"), orientation);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    // The first fill comes before the connection, so the change handler always finds a paper list
    // to read the current size from. Later printer changes pass on the size selected at that
    // moment, read before listPaper() clears the box.
    listPaper(printer.pageLayout().pageSize().id());
    connect(m_printers, &QComboBox::currentIndexChanged, this,
            [this] { listPaper(QPageSize::PageSizeId(m_paper->currentData().toInt())); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &PrintSetupDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &PrintSetupDialog::reject);
}

QString PrintSetupDialog::pdfFileText()
{
    return tr("PDF file");
}

bool PrintSetupDialog::pdfChosen() const
{
    // Compares positions rather than texts, so a printer that happened to bear the same name would
    // not be mistaken for the PDF entry.
    return m_printers->currentIndex() == m_printers->count() - 1;
}

void PrintSetupDialog::listPaper(QPageSize::PageSizeId keep)
{
    QList<QPageSize> sizes;
    if (!pdfChosen())
        sizes = QPrinterInfo::printerInfo(m_printers->currentText()).supportedPageSizes();
    // Empty for the PDF entry, and for a printer that reports no sizes.
    if (sizes.isEmpty()) {
        for (QPageSize::PageSizeId id : commonPaper)
            sizes.append(QPageSize(id));
    }
    // Puts the wanted size first when the list lacks it, so changing printers does not lose the
    // choice. Custom is left out because its id alone carries no dimensions.
    if (keep != QPageSize::Custom
        && std::none_of(sizes.cbegin(), sizes.cend(),
                        [keep](const QPageSize &s) { return s.id() == keep; })) {
        sizes.prepend(QPageSize(keep));
    }
    m_paper->clear();
    for (const QPageSize &size : std::as_const(sizes)) {
        if (size.id() != QPageSize::Custom)
            m_paper->addItem(size.name(), int(size.id()));
    }
    // A Custom size is never listed, so findData() returns -1 for it and the first entry is
    // selected.
    const int at = m_paper->findData(int(keep));
    m_paper->setCurrentIndex(at >= 0 ? at : 0);
}

void PrintSetupDialog::accept()
{
    if (pdfChosen()) {
        // The file is asked for when a job starts.
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        // PrintService::run() asks for a file only while this name is empty; a name left here
        // would be reused without asking.
        m_printer.setOutputFileName({});
    } else {
        m_printer.setOutputFormat(QPrinter::NativeFormat);
        m_printer.setPrinterName(m_printers->currentText());
    }
    // Paper and orientation are set after the output format and printer name, so they apply to the
    // printer just chosen.
    m_printer.setPageSize(QPageSize(QPageSize::PageSizeId(m_paper->currentData().toInt())));
    m_printer.setPageOrientation(m_landscape->isChecked() ? QPageLayout::Landscape
                                                          : QPageLayout::Portrait);
    QDialog::accept();
}
