// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <variant>

// A page-oriented drawing surface on one printer: a user scale over the
// printable area, a print position, line width and style, lines and text,
// new pages and the end of a document. The page routines draw only through
// it; a device below (a QPainter on a printer or a PDF file, or a recorder
// in tests) puts the marks on paper. Every operation answers whether it
// worked; errorString() says why the last one did not.
class PrinterComponent
{
public:
    enum class LineStyle { Solid = 0, Dotted = 2 };
    // The page attribute a trend page sets: landscape sheets.
    static constexpr int Portrait = 1;
    static constexpr int Landscape = 2;

    // What a print operation puts on the line: a text as it stands, a number
    // in the general format (a leading space for a non-negative one) or a
    // date in the short date format.
    using PrintItem = std::variant<QString, double, QDate>;

    virtual ~PrinterComponent() = default;

    // The name of the printer, as the print dialog shows it.
    virtual QString deviceName() const = 0;

    // The user scale: the printable area maps to left..left + width and
    // top..top + height. A negative height makes y grow upwards. It stays
    // until changed, also across new pages. Until it is set the scale is
    // twips from the top left corner of the printable area.
    bool setScale(QPointF topLeft, QPointF bottomRight);
    double scaleLeft() const;
    double scaleTop() const;
    double scaleWidth() const;
    double scaleHeight() const;
    bool setScaleLeft(double left);
    bool setScaleTop(double top);
    bool setScaleWidth(double width);
    bool setScaleHeight(double height);

    // Width in device pixels and style of the lines drawn afterwards.
    int lineWidth() const { return m_lineWidth; }
    bool setLineWidth(int pixels);
    LineStyle lineStyle() const { return m_lineStyle; }
    bool setLineStyle(int style);

    // A line between two points in user units, black unless a colour is
    // given. The print position moves to its end.
    bool line(QPointF from, QPointF to, const QColor &colour = Qt::black);
    // A line from the print position to `to`, which becomes the print position.
    bool lineTo(QPointF to);

    // Where the next text starts with its top left corner, in user units.
    double currentX() const { return m_position.x(); }
    double currentY() const { return m_position.y(); }
    void setCurrentX(double x) { m_position.setX(x); }
    void setCurrentY(double y) { m_position.setY(y); }

    // Prints the items one after the other from the print position, then
    // moves the print position to the left edge, one text line lower.
    bool print(const QList<PrintItem> &items);
    // The text an item prints as.
    static QString itemText(const PrintItem &item);

    // The sheets begun after this take the attribute (Portrait or
    // Landscape). The first sheet of a job begins with its first mark, so
    // an attribute set before it applies to it.
    int pageAttribute() const { return m_pageAttribute; }
    bool setPageAttribute(int value);

    // Finishes the current sheet; later output goes on a new one.
    bool newPage();
    // The sheets since the last end of the document form one job, which is
    // released; the first output afterwards starts a new job. Without any
    // output there is no job and nothing to release.
    bool endDocument();

    // Whether a job has been started and not yet released.
    bool isPrinting() const { return m_jobOpen; }
    // Sheets begun since the component was made.
    int sheetCount() const { return m_sheetCount; }
    QString errorString() const { return m_error; }

protected:
    // One line or text as it goes to the device: user units and device
    // pixels of the printable area of the sheet being drawn.
    struct LineMark
    {
        QPointF from;
        QPointF to;
        QPointF deviceFrom;
        QPointF deviceTo;
        QColor colour;
        int widthPixels = 1;
        LineStyle style = LineStyle::Solid;
    };
    struct TextMark
    {
        QPointF at;
        QPointF deviceAt;
        QString text;
    };

    // The device below. Each returns false with an error text on failure.
    virtual bool beginJob(int pageAttribute, QString *error) = 0;
    // Finishes the sheet being drawn and begins the next.
    virtual bool beginNextSheet(int pageAttribute, QString *error) = 0;
    virtual bool finishJob(QString *error) = 0;
    // The printable area in device pixels: of the sheet being drawn, or
    // before a job, of a sheet with that page attribute.
    virtual QSizeF printableSize(int pageAttribute) const = 0;
    virtual double resolution() const = 0; // device pixels per inch
    // The height of one text line of the current font, in device pixels.
    virtual double lineSpacing() const = 0;
    virtual bool drawLine(const LineMark &mark, QString *error) = 0;
    virtual bool drawText(const TextMark &mark, QString *error) = 0;

    bool fail(const QString &error);

private:
    struct Scale
    {
        double left;
        double top;
        double width;
        double height;
    };

    // Begins the job, and with it its first sheet, when a mark needs one.
    bool ensureSheet();
    Scale scale() const;
    QPointF toDevice(QPointF user) const;

    bool m_scaleSet = false;
    Scale m_scale {0, 0, 1, 1};
    QPointF m_position;
    int m_lineWidth = 1;
    LineStyle m_lineStyle = LineStyle::Solid;
    int m_pageAttribute = Portrait;
    bool m_jobOpen = false;
    int m_sheetCount = 0;
    QString m_error;
};
