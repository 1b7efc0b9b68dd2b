// SPDX-License-Identifier: GPL-3.0-or-later
#include "trendtesthost.h"

#include "plottrend.h"

#include "trendinterface.h"

#include <QKeyEvent>
#include <QLabel>

using namespace ComponentModel;

std::unique_ptr<TrendTestHost> TrendTestHost::create(QString *error, QSize chartSize)
{
    // The constructor is private, so std::make_unique cannot be used. The window is owned from
    // here on and goes away on the failure path below.
    std::unique_ptr<TrendTestHost> host(new TrendTestHost);
    // Leaves a margin of 10 pixels on each side of the chart, which is placed at (10, 10).
    host->resize(chartSize + QSize(20, 20));
    host->m_control = host->m_host.createControl(TrendInterface::ProgId, host.get());
    if (!host->m_control) {
        *error = host->m_host.errorString();
        return nullptr;
    }
    // The sink is attached after creation, so the events list starts with what the control raises
    // from here on.
    host->m_control->setEventSink(host.get());
    host->m_control->widget()->setGeometry(QRect(QPoint(10, 10), chartSize));
    return host;
}

TrendTestHost::~TrendTestHost()
{
    // Before the control host goes, so that it sees the control go.
    if (m_control)
        delete m_control->widget();
}

QWidget *TrendTestHost::chart() const
{
    return m_control->widget();
}

QWidget *TrendTestHost::part(const QString &name) const
{
    return chart()->findChild<QWidget *>(name);
}

QString TrendTestHost::labelText(const QString &name) const
{
    const auto *label = chart()->findChild<QLabel *>(name);
    // A missing label gives a text with its name, such as "<no L01_0>", so the comparison that
    // fails tells which part was absent.
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

HResult TrendTestHost::put(DispId property, const QVariant &value)
{
    return putProperty(*m_control, property, value);
}

QVariant TrendTestHost::get(DispId property)
{
    QVariant value;
    const HResult hr = getProperty(*m_control, property, &value);
    // A failed get becomes an invalid QVariant, which converts to 0; the status itself is not
    // passed on.
    return succeeded(hr) ? value : QVariant();
}

HResult TrendTestHost::call(DispId method, QVariantList args, QVariant *result)
{
    return callMethod(*m_control, method, args, result);
}

void TrendTestHost::load(const PropertyBag &bag)
{
    m_control->loadProperties(bag);
}

QImage TrendTestHost::plotImage() const
{
    // Renders the widget afresh instead of reading the screen. RGB32 gives the 32-bit pixels that
    // colorCounts needs.
    return part(QStringLiteral("P02"))->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

PropertyBag TrendTestHost::mainWindowDesign()
{
    return trendChartDesign();
}

HResult TrendTestHost::invokeEvent(DispId event, QVariantList &args)
{
    // Recorded before the handler runs, so events raised by calls inside the handler come after
    // this one in the list.
    events.append(event);
    if (handler)
        handler(event, args);
    return S_OK;
}

void TrendTestHost::keyPressEvent(QKeyEvent *event)
{
    keysReceived.append(event->text());
}

QList<int> colorCounts(const QImage &image, QRgb color, Qt::Orientation orientation)
{
    const bool rows = orientation == Qt::Horizontal;
    QList<int> counts(rows ? image.height() : image.width(), 0);
    for (int y = 0; y < image.height(); ++y) {
        // The cast holds for 32-bit formats only.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The top byte is masked off, as it carries no colour.
            if ((line[x] & 0xFFFFFF) == (color & 0xFFFFFF))
                ++counts[rows ? y : x];
        }
    }
    return counts;
}

QList<int> linePositions(const QImage &image, QRgb color, Qt::Orientation orientation)
{
    const QList<int> counts = colorCounts(image, color, orientation);
    const int length = orientation == Qt::Horizontal ? image.width() : image.height();
    QList<int> positions;
    bool inLine = false;
    for (int i = 0; i < counts.size(); ++i) {
        // A quarter is low enough for dotted and dashed lines: in an image 438 wide, 110 pixels
        // make a line.
        const bool lineHere = counts[i] * 4 >= length;
        if (lineHere && !inLine)
            positions.append(i);
        // Neighbouring rows count as one line, so a line on rows 5 and 6 is reported once, as 5.
        inLine = lineHere;
    }
    return positions;
}

int countColor(const QImage &image, QRgb color)
{
    int n = 0;
    for (int c : colorCounts(image, color, Qt::Horizontal))
        n += c;
    return n;
}
