// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdfprinter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>

// Supplies the device PainterPrinter paints on: each job opens the target file, sets a QPdfWriter
// on it and hands that to the base, which calls closeDevice once its painter has ended. The
// destructor ends an open job itself, because the file and writer are gone by the time the base
// destructor runs.
PdfPrinter::PdfPrinter(const QString &fileName, const QPageLayout &layout)
    : m_fileName(fileName)
    , m_layout(layout)
{
}

PdfPrinter::~PdfPrinter()
{
    // The painter in the base still holds the writer: release it first.
    if (isPrinting())
        endDocument();
}

QPageLayout PdfPrinter::defaultLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(Margin, Margin, Margin, Margin), QPageLayout::Millimeter);
}

QString PdfPrinter::deviceName() const
{
    return QStringLiteral("PDF file %1").arg(QFileInfo(m_fileName).fileName());
}

QPagedPaintDevice *PdfPrinter::openDevice(QString *error)
{
    m_file.setFileName(m_fileName);
    // Where no file can be put beside it (a device), written in place.
    m_file.setDirectWriteFallback(true);
    if (!m_file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(m_fileName, m_file.errorString());
        return nullptr;
    }
    m_writer = std::make_unique<QPdfWriter>(&m_file);
    m_writer->setResolution(Resolution);
    m_writer->setPageLayout(m_layout);
    m_writer->setCreator(QCoreApplication::applicationName());
    m_writer->setTitle(QFileInfo(m_fileName).completeBaseName());
    return m_writer.get();
}

bool PdfPrinter::closeDevice(QString *error)
{
    m_writer.reset();
    // A full disk may show only as the last bytes go: committed or not at
    // all, nothing half written is left in the file's place.
    if (m_file.commit())
        return true;
    *error = QStringLiteral("%1 could not be written: %2").arg(m_fileName, m_file.errorString());
    return false;
}
