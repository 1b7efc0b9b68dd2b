// SPDX-License-Identifier: GPL-3.0-or-later
#include "painterprinter.h"

#include "picture.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPen>

#include <algorithm>
#include <cmath>

PainterPrinter::PainterPrinter()
    : m_font(QStringLiteral("Arial"), 10)
{
    m_font.setStyleHint(QFont::SansSerif);
}

PainterPrinter::~PainterPrinter()
{
    if (m_painter.isActive()) {
        m_painter.end();
        QString ignored;
        closeDevice(&ignored);
    }
}

bool PainterPrinter::printPicture(const Picture &picture, QString *error)
{
    if (isPrinting()) {
        *error = QStringLiteral("The printer is busy with another document.");
        return false;
    }
    const auto scale = [&picture, this](int attribute) {
        return Picture::fitScale(picture.size, printableSize(attribute));
    };
    const int attribute = scale(Landscape) > scale(Portrait) ? Landscape : Portrait;
    if (!beginJob(attribute, error))
        return false;
    picture.paintFitted(m_painter, QRectF(QPointF(0, 0), m_sheetSize));
    return finishJob(error);
}

void PainterPrinter::fontChanged()
{
    m_painter.setFont(m_font);
    const QFontMetricsF metrics(m_font, m_device);
    m_ascent = metrics.ascent();
    m_lineSpacing = metrics.lineSpacing();
}

bool PainterPrinter::closeDevice(QString *)
{
    return true;
}

QPageLayout::Orientation PainterPrinter::orientationOf(int pageAttribute)
{
    return pageAttribute == Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

void PainterPrinter::startSheet()
{
    m_sheetSize = QSizeF(m_device->width(), m_device->height());
    m_painter.setRenderHint(QPainter::Antialiasing);
    fontChanged();
}

bool PainterPrinter::beginJob(int pageAttribute, QString *error)
{
    m_device = openDevice(error);
    if (!m_device)
        return false;
    m_device->setPageOrientation(orientationOf(pageAttribute));
    if (!m_painter.begin(m_device)) {
        *error = QStringLiteral("The printer did not start the document.");
        QString ignored;
        closeDevice(&ignored);
        m_device = nullptr;
        return false;
    }
    startSheet();
    return true;
}

bool PainterPrinter::beginNextSheet(int pageAttribute, QString *error)
{
    // A layout set right before the new page applies to that page only.
    m_device->setPageOrientation(orientationOf(pageAttribute));
    if (!m_device->newPage()) {
        *error = QStringLiteral("The printer did not start a new page.");
        return false;
    }
    startSheet();
    return true;
}

bool PainterPrinter::finishJob(QString *error)
{
    const bool ended = m_painter.end();
    m_device = nullptr;
    const bool closed = closeDevice(error);
    if (!ended && closed)
        *error = QStringLiteral("The printer did not finish the document.");
    return ended && closed;
}

QSizeF PainterPrinter::printableSize(int pageAttribute) const
{
    if (m_device)
        return m_sheetSize;
    QPageLayout layout = pageLayout();
    layout.setOrientation(orientationOf(pageAttribute));
    return layout.paintRectPixels(deviceResolution()).size().toSizeF();
}

double PainterPrinter::resolution() const
{
    return deviceResolution();
}

double PainterPrinter::lineSpacing() const
{
    if (m_device)
        return m_lineSpacing;
    // No sheet yet: the font's metrics brought to the device's resolution.
    const QFontMetricsF metrics(m_font);
    return metrics.lineSpacing() * deviceResolution() / metrics.fontDpi();
}

bool PainterPrinter::drawLine(const LineMark &mark, QString *)
{
    // One pixel is the device's thinnest line (a PDF line width of 0): a
    // printer's dot, a screen's pixel when the page is viewed. A width in
    // the PDF's nominal pixels would be a 600th of an inch, pale or gone
    // wherever it is shown at less than that.
    QPen pen(mark.colour, mark.widthPixels > 1 ? mark.widthPixels : 0);
    if (mark.style == LineStyle::Dotted) {
        // Dots the eye can tell apart on paper whatever the resolution:
        // a sixth of a millimetre, twice that apart.
        const double dot = std::max(1.0, std::round(deviceResolution() / 150.0));
        pen.setDashPattern({dot, 2 * dot});
        pen.setCapStyle(Qt::FlatCap);
    } else {
        // Wide lines meet at the corners of a frame without a notch.
        pen.setCapStyle(Qt::RoundCap);
    }
    m_painter.setPen(pen);
    m_painter.drawLine(mark.deviceFrom, mark.deviceTo);
    return true;
}

bool PainterPrinter::drawText(const TextMark &mark, QString *)
{
    m_painter.setPen(Qt::black);
    m_painter.drawText(QPointF(mark.deviceAt.x(), mark.deviceAt.y() + m_ascent), mark.text);
    return true;
}
