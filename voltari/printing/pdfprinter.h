// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "painterprinter.h"

#include <QSaveFile>

#include <memory>

class QPdfWriter;

// The printer component writing a PDF file: what the program prints to
// when there is no printer, and what the command line prints with. Each job
// writes the file anew.
class PdfPrinter : public PainterPrinter
{
public:
    // Device pixels per inch, as a laser printer has them: line widths given
    // in pixels come out as they would on one.
    static constexpr int Resolution = 600;

    explicit PdfPrinter(const QString &fileName, const QPageLayout &layout = defaultLayout());
    ~PdfPrinter() override;

    // Millimetres left blank around the sheet, as a printer leaves its
    // edges: pages whose text starts at the printable area's left edge (the
    // trend page's print date) keep clear of the paper's.
    static constexpr double Margin = 10.0;

    // A4 portrait with those margins.
    static QPageLayout defaultLayout();

    QString deviceName() const override;

protected:
    QPagedPaintDevice *openDevice(QString *error) override;
    bool closeDevice(QString *error) override;
    QPageLayout pageLayout() const override { return m_layout; }
    int deviceResolution() const override { return Resolution; }

private:
    QString m_fileName;
    QPageLayout m_layout;
    QSaveFile m_file; // the file before stays until the new one is whole
    std::unique_ptr<QPdfWriter> m_writer;
};
