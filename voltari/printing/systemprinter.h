// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "painterprinter.h"

class QPrinter;

// The printer component on a system printer chosen through QPrintDialog.
// The printer's own margins bound the printable area.
class SystemPrinter : public PainterPrinter
{
public:
    explicit SystemPrinter(QPrinter &printer);
    ~SystemPrinter() override;

    QString deviceName() const override;

protected:
    QPagedPaintDevice *openDevice(QString *error) override;
    QPageLayout pageLayout() const override;
    int deviceResolution() const override;

private:
    QPrinter &m_printer;
};
