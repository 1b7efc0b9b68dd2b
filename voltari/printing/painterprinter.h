// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printercomponent.h"

#include <QFont>
#include <QPageLayout>
#include <QPainter>

class QPagedPaintDevice;
struct Picture;

// The printer component on a QPainter over a paged device: a printer or a
// PDF file. One painter session is one job; lines are drawn in device
// pixels as the user scale maps them.
class PainterPrinter : public PrinterComponent
{
public:
    PainterPrinter();
    // A job left open is released with what it holds.
    ~PainterPrinter() override;

    // A job of one sheet holding the picture as large as it fits, the sheet
    // turned to landscape when the picture fits larger so. Refused while
    // another job is open.
    bool printPicture(const Picture &picture, QString *error);

protected:
    // The device for a new job, laid out for its first sheet; null with an
    // error when it cannot be had.
    virtual QPagedPaintDevice *openDevice(QString *error) = 0;
    // Called once the painter has released the device at the end of a job.
    virtual bool closeDevice(QString *error);
    // The page layout sheets start from, before the page attribute.
    virtual QPageLayout pageLayout() const = 0;
    virtual int deviceResolution() const = 0;

    bool beginJob(int pageAttribute, QString *error) override;
    bool beginNextSheet(int pageAttribute, QString *error) override;
    bool finishJob(QString *error) override;
    QSizeF printableSize(int pageAttribute) const override;
    double resolution() const override;
    double lineSpacing() const override;
    bool drawLine(const LineMark &mark, QString *error) override;
    bool drawText(const TextMark &mark, QString *error) override;

    static QPageLayout::Orientation orientationOf(int pageAttribute);

private:
    void startSheet();
    void fontChanged();

    QPainter m_painter;
    QPagedPaintDevice *m_device = nullptr;
    QSizeF m_sheetSize;
    // The printer's current font, used by every text: Arial (or a font with
    // its metrics) at 10 points.
    QFont m_font;
    double m_ascent = 0;
    double m_lineSpacing = 0;
};
