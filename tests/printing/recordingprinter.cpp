// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordingprinter.h"

#include <QStringList>

// Records sheets, marks and finished jobs in lists instead of printing them, so a test can compare
// exact positions and sheet numbers. Each mark is stamped with the length of the sheet list at
// that moment, so sheets count from 1 and run on across jobs. The finders then filter the marks by
// that number, in drawing order.
bool RecordingPrinter::beginJob(int pageAttribute, QString *)
{
    sheets << pageAttribute;
    return true;
}

bool RecordingPrinter::beginNextSheet(int pageAttribute, QString *error)
{
    // A refused sheet is not added to the list, so a retry begins the same number.
    if (refuseSheet == sheets.size() + 1) {
        refuseSheet = 0; // once: the next try goes through
        *error = QStringLiteral("out of paper");
        return false;
    }
    sheets << pageAttribute;
    return true;
}

bool RecordingPrinter::finishJob(QString *)
{
    ++jobs;
    return true;
}

QSizeF RecordingPrinter::printableSize(int pageAttribute) const
{
    // A sheet keeps the layout it began with.
    if (isPrinting() && !sheets.isEmpty())
        pageAttribute = sheets.back();
    // A4 in pixels at 600 per inch: 210 mm / 25.4 * 600 is about 4960.
    return pageAttribute == Landscape ? QSizeF(7016, 4960) : QSizeF(4960, 7016);
}

bool RecordingPrinter::drawLine(const LineMark &mark, QString *)
{
    lines << Line {mark.from,   mark.to,          mark.deviceFrom, mark.deviceTo,
                   mark.colour, mark.widthPixels, mark.style,      int(sheets.size())};
    return true;
}

bool RecordingPrinter::drawText(const TextMark &mark, QString *)
{
    texts << Text {mark.at, mark.text, int(sheets.size())};
    return true;
}

QList<RecordingPrinter::Text> RecordingPrinter::textsOn(int sheet) const
{
    QList<Text> out;
    for (const Text &t : texts)
        if (t.sheet == sheet)
            out << t;
    return out;
}

QList<RecordingPrinter::Line> RecordingPrinter::linesOn(int sheet) const
{
    QList<Line> out;
    for (const Line &l : lines)
        if (l.sheet == sheet)
            out << l;
    return out;
}

QStringList RecordingPrinter::textStrings(int sheet) const
{
    QStringList out;
    for (const Text &t : textsOn(sheet))
        out << t.text;
    return out;
}

const RecordingPrinter::Text *RecordingPrinter::findText(const QString &text, int sheet) const
{
    // Sheet 0 searches every sheet. The result points into the list, so later text can invalidate
    // it.
    for (const Text &t : texts)
        if (t.text == text && (sheet == 0 || t.sheet == sheet))
            return &t;
    return nullptr;
}
