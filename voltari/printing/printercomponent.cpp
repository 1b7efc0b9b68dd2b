// SPDX-License-Identifier: GPL-3.0-or-later
#include "printercomponent.h"

#include "daycount.h"

#include <QLocale>

#include <cmath>

namespace {

// Twips per inch: the unit of the scale before one is set.
constexpr double TwipsPerInch = 1440.0;

} // namespace

// Stores the text and returns false, so a refusing method can end in one statement. Success does
// not clear m_error, so errorString() may still hold an older failure after later calls have
// worked.
bool PrinterComponent::fail(const QString &error)
{
    m_error = error;
    return false;
}

// Until a scale is set, the twips scale is worked out afresh on each call, so it follows the page
// attribute and the device: 4800 pixels at 600 per inch give 4800 * 1440 / 600 = 11520 twips.
PrinterComponent::Scale PrinterComponent::scale() const
{
    if (m_scaleSet)
        return m_scale;
    const QSizeF size = printableSize(m_pageAttribute);
    const double perPixel = TwipsPerInch / resolution();
    return {0, 0, size.width() * perPixel, size.height() * perPixel};
}

bool PrinterComponent::setScale(QPointF topLeft, QPointF bottomRight)
{
    // The differences keep their sign. With top 100 and bottom 0 the height is -100, and
    // toDevice() puts y = 75 at (75 - 100) / -100 = 0.25 of the way down.
    const double width = bottomRight.x() - topLeft.x();
    const double height = bottomRight.y() - topLeft.y();
    // toDevice() divides by both values, so zero is refused. NaN would pass the comparison with
    // zero, hence the finite check.
    if (width == 0 || height == 0 || !std::isfinite(width) || !std::isfinite(height))
        return fail(QStringLiteral("The scale needs a width and a height."));
    m_scale = {topLeft.x(), topLeft.y(), width, height};
    m_scaleSet = true;
    return true;
}

double PrinterComponent::scaleLeft() const
{
    return scale().left;
}

double PrinterComponent::scaleTop() const
{
    return scale().top;
}

double PrinterComponent::scaleWidth() const
{
    return scale().width;
}

double PrinterComponent::scaleHeight() const
{
    return scale().height;
}

bool PrinterComponent::setScaleLeft(double left)
{
    if (!std::isfinite(left))
        return fail(QStringLiteral("The scale's left edge must be a number."));
    // Starts from the scale in effect, not from m_scale, whose initial values are only
    // placeholders. Setting one edge thus freezes the other three twips values, which no longer
    // follow the page attribute afterwards.
    m_scale = scale();
    m_scale.left = left;
    m_scaleSet = true;
    return true;
}

bool PrinterComponent::setScaleTop(double top)
{
    if (!std::isfinite(top))
        return fail(QStringLiteral("The scale's top edge must be a number."));
    m_scale = scale();
    m_scale.top = top;
    m_scaleSet = true;
    return true;
}

bool PrinterComponent::setScaleWidth(double width)
{
    // Negative widths are accepted and mirror the x axis; only values that toDevice() cannot
    // divide by are refused.
    if (width == 0 || !std::isfinite(width))
        return fail(QStringLiteral("The scale's width cannot be %1.").arg(width));
    m_scale = scale();
    m_scale.width = width;
    m_scaleSet = true;
    return true;
}

bool PrinterComponent::setScaleHeight(double height)
{
    if (height == 0 || !std::isfinite(height))
        return fail(QStringLiteral("The scale's height cannot be %1.").arg(height));
    m_scale = scale();
    m_scale.height = height;
    m_scaleSet = true;
    return true;
}

bool PrinterComponent::setLineWidth(int pixels)
{
    if (pixels < 1 || pixels > 32767)
        return fail(QStringLiteral("A line width of %1 pixels is not possible.").arg(pixels));
    m_lineWidth = pixels;
    return true;
}

bool PrinterComponent::setLineStyle(int style)
{
    if (style != int(LineStyle::Solid) && style != int(LineStyle::Dotted))
        return fail(QStringLiteral("Line style %1 is not supported.").arg(style));
    m_lineStyle = LineStyle(style);
    return true;
}

bool PrinterComponent::setPageAttribute(int value)
{
    // Only the stored value changes here; the device receives it when ensureSheet() or newPage()
    // begins a sheet.
    if (value != Portrait && value != Landscape)
        return fail(QStringLiteral("Page attribute %1 is not supported.").arg(value));
    m_pageAttribute = value;
    return true;
}

QPointF PrinterComponent::toDevice(QPointF user) const
{
    const Scale s = scale();
    const QSizeF size = printableSize(m_pageAttribute);
    return {(user.x() - s.left) / s.width * size.width(),
            (user.y() - s.top) / s.height * size.height()};
}

// m_jobOpen and the sheet count change only after the device has accepted the job, so after a
// refusal the next mark tries again and no sheet is counted.
bool PrinterComponent::ensureSheet()
{
    if (m_jobOpen)
        return true;
    QString error;
    if (!beginJob(m_pageAttribute, &error))
        return fail(error);
    m_jobOpen = true;
    ++m_sheetCount;
    return true;
}

bool PrinterComponent::line(QPointF from, QPointF to, const QColor &colour)
{
    // The job must be open before toDevice() runs, because printableSize() then answers for the
    // real sheet.
    if (!ensureSheet())
        return false;
    LineMark mark;
    mark.from = from;
    mark.to = to;
    mark.deviceFrom = toDevice(from);
    mark.deviceTo = toDevice(to);
    mark.colour = colour;
    // Dotted lines come out one pixel wide whatever the width.
    mark.style = m_lineStyle;
    mark.widthPixels = m_lineStyle == LineStyle::Dotted ? 1 : m_lineWidth;
    // Moved before drawing, so a chain of lineTo() calls continues from the right point even if
    // the device refuses this segment.
    m_position = to;
    QString error;
    return drawLine(mark, &error) || fail(error);
}

bool PrinterComponent::lineTo(QPointF to)
{
    return line(m_position, to);
}

QString PrinterComponent::itemText(const PrintItem &item)
{
    if (const QString *text = std::get_if<QString>(&item))
        return *text;
    QLocale locale;
    if (const QDate *date = std::get_if<QDate>(&item))
        return locale.toString(*date, DayCount::dateFormat(locale));
    // The general format: as many digits as a single-precision value holds,
    // no digit grouping, and room for the sign.
    double value = std::get<double>(item);
    // Negative zero compares equal to zero, so this assignment drops its sign.
    if (value == 0)
        value = 0; // no "-0"
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString digits = locale.toString(value, 'g', 7);
    // 2.5 becomes " 2.5" and -2.5 stays "-2.5". NaN fails the comparison, so it is named
    // separately to get the leading space too.
    return value >= 0 || std::isnan(value) ? QLatin1Char(' ') + digits : digits;
}

bool PrinterComponent::print(const QList<PrintItem> &items)
{
    if (!ensureSheet())
        return false;
    QString text;
    for (const PrintItem &item : items)
        text += itemText(item);
    TextMark mark;
    mark.at = m_position;
    mark.deviceAt = toDevice(m_position);
    mark.text = text;
    QString error;
    const bool drawn = drawText(mark, &error);
    const Scale s = scale();
    const QSizeF size = printableSize(m_pageAttribute);
    // Converts the line height from pixels to user units: 100 pixels on a sheet of 5940 pixels
    // scaled to 297 units move y by 5. The position moves even if drawing failed, so following
    // lines keep their places.
    m_position = {s.left, m_position.y() + lineSpacing() * s.height / size.height()};
    return drawn || fail(error);
}

bool PrinterComponent::newPage()
{
    // An empty first sheet still counts: the job begins before it moves on.
    if (!ensureSheet())
        return false;
    QString error;
    // On a refusal the job stays open, and the sheet count and print position stay as they were.
    if (!beginNextSheet(m_pageAttribute, &error))
        return fail(error);
    ++m_sheetCount;
    const Scale s = scale();
    m_position = {s.left, s.top};
    return true;
}

bool PrinterComponent::endDocument()
{
    if (!m_jobOpen)
        return true;
    // Cleared before the device finishes, so even after a failure the next mark begins a new job
    // and a repeated endDocument() has nothing to do.
    m_jobOpen = false;
    const Scale s = scale();
    m_position = {s.left, s.top};
    QString error;
    return finishJob(&error) || fail(error);
}
