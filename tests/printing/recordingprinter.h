// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printercomponent.h"

#include <QList>

// A printer that keeps every mark in user units, with the sheet it went on.
// Sheets are A4 at 600 pixels per inch; a text line is 100 pixels high.
class RecordingPrinter : public PrinterComponent
{
public:
    static constexpr double LineSpacingPixels = 100;

    struct Line
    {
        QPointF from;
        QPointF to;
        QPointF deviceFrom; // pixels on the sheet
        QPointF deviceTo;
        QColor colour;
        int width = 0;
        LineStyle style = LineStyle::Solid;
        int sheet = 0;
    };
    struct Text
    {
        QPointF at;
        QString text;
        int sheet = 0;
    };

    QList<Line> lines;
    QList<Text> texts;
    QList<int> sheets; // the page attribute each sheet began with
    int jobs = 0; // documents ended
    // A new page the printer refuses once, by the number of the sheet it
    // would begin (from 1); 0 for none.
    int refuseSheet = 0;

    QString deviceName() const override { return QStringLiteral("Recorder"); }

    QList<Text> textsOn(int sheet) const;
    QList<Line> linesOn(int sheet) const;
    QStringList textStrings(int sheet) const;
    const Text *findText(const QString &text, int sheet = 0) const;

protected:
    bool beginJob(int pageAttribute, QString *error) override;
    bool beginNextSheet(int pageAttribute, QString *error) override;
    bool finishJob(QString *) override;
    QSizeF printableSize(int pageAttribute) const override;
    double resolution() const override { return 600; }
    double lineSpacing() const override { return LineSpacingPixels; }
    bool drawLine(const LineMark &mark, QString *) override;
    bool drawText(const TextMark &mark, QString *) override;
};
