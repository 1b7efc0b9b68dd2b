// SPDX-License-Identifier: GPL-3.0-or-later
#include "systemprinter.h"

#include <QPrinter>

// Lends a QPrinter to the painting base class, which gets the device, layout and resolution
// through the overrides; the printer is held by reference and must outlive this object.
SystemPrinter::SystemPrinter(QPrinter &printer)
    : m_printer(printer)
{
}

SystemPrinter::~SystemPrinter()
{
    // Release a job left open while the printer is still there.
    if (isPrinting())
        endDocument();
}

QString SystemPrinter::deviceName() const
{
    return m_printer.printerName();
}

QPagedPaintDevice *SystemPrinter::openDevice(QString *error)
{
    // On failure the reason goes to `error`, which must not be null, and the null return reports
    // it.
    if (!m_printer.isValid()) {
        *error = QStringLiteral("The printer %1 is not available.").arg(m_printer.printerName());
        return nullptr;
    }
    m_printer.setFullPage(false);
    return &m_printer;
}

QPageLayout SystemPrinter::pageLayout() const
{
    return m_printer.pageLayout();
}

int SystemPrinter::deviceResolution() const
{
    return m_printer.resolution();
}
