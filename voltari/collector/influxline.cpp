// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxline.h"

#include "measurementkind.h"
#include "readingmessage.h"

#include <QLocale>

#include <cstring>

namespace {

// Turns one reading into one line of InfluxDB's line protocol. fromMessage() puts the line
// together and sends tag values through escapeKey(), which shares escaped() with
// escapeMeasurement(); they differ only in the characters they escape.
QByteArray escaped(QStringView text, const char *special)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 4);
    // Going byte by byte is fine in UTF-8: the special characters are ASCII and never occur inside
    // a longer sequence.
    for (const char c : utf8) {
        if (c == '\n' || c == '\r') {
            out += ' ';
            continue;
        }
        if (std::strchr(special, c))
            out += '\\';
        out += c;
    }
    // A trailing backslash would escape the separator after it.
    if (out.endsWith('\\') && !out.endsWith("\\\\"))
        out += '\\';
    return out;
}

} // namespace

namespace InfluxLine {

QByteArray escapeMeasurement(QStringView text)
{
    return escaped(text, ", ");
}

QByteArray escapeKey(QStringView text)
{
    return escaped(text, ",= ");
}

QByteArray floatValue(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray fromMessage(const ReadingMessage &m)
{
    QByteArray line;
    line.reserve(128);
    static const QByteArray measurement = escapeMeasurement(QString::fromLatin1(Measurement));
    line += measurement;
    // Tags in key order, as InfluxDB sorts them itself.
    const QString kind = MeasurementKind {m.func, m.mainSiUnit}.name();
    if (!kind.isEmpty())
        line += ",kind=" + escapeKey(kind);
    line += ",meter=" + escapeKey(m.meter);
    line += ' ';
    // The comma can be written here because overload always follows; it also gives the line the
    // one field it needs when there is no value.
    if (m.mainValue)
        line += "value=" + floatValue(*m.mainValue) + ',';
    line += m.overload ? "overload=true" : "overload=false";
    line += ' ';
    // Milliseconds to nanoseconds: 1765966530123 becomes 1765966530123000000. The product fits 64
    // bits until the year 2262.
    line += QByteArray::number(m.time.toMSecsSinceEpoch() * 1'000'000);
    line += '\n';
    return line;
}

} // namespace InfluxLine
