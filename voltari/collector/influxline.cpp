// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxline.h"

#include "readingmessage.h"
#include "recordreading.h"

#include <QDateTime>
#include <QLocale>

#include <cstring>

namespace {

// Turns a reading into one line of text for InfluxDB, or into nothing when the record or its time
// cannot be expressed. fromMessage() checks both first, then appends measurement, tags, fields and
// timestamp in that order. The escape functions share one helper that works on UTF-8 bytes, which
// is sound because the special characters are ASCII and never occur inside a multibyte sequence.
QByteArray escaped(QStringView text, const char *special)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 4);
    for (char c : utf8) {
        if (c == '\n' || c == '\r')
            c = ' ';
        // strchr() also finds the terminating null, so a null byte would otherwise get a
        // backslash.
        if (c != '\0' && std::strchr(special, c))
            out += '\\';
        out += c;
    }
    // Only backslashes from the text itself can be last here, since an added one is followed by
    // the character it escapes.
    while (out.endsWith('\\'))
        out.chop(1);
    return out;
}

} // namespace

namespace InfluxLine {

bool holdsTime(const QDateTime &time)
{
    if (!time.isValid())
        return false;
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms >= FirstMs && ms <= LastMs;
}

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
    const RecordReading reading = RecordReading::of(m.record);
    if (!reading.mainKnown || !holdsTime(m.time))
        return {};
    QByteArray line;
    line.reserve(128);
    static const QByteArray measurement = escapeMeasurement(QString::fromLatin1(Measurement));
    line += measurement;
    // Tags in key order, as InfluxDB sorts them itself.
    if (const QByteArray kind = escapeKey(reading.kind().name()); !kind.isEmpty())
        line += ",kind=" + kind;
    line += ",meter=" + escapeKey(m.meter);
    line += ' ';
    const GridValue value = reading.mainValue();
    // An overload field follows in either case, so the line has a field even without a value.
    if (value.hasValue())
        line += "value=" + floatValue(value.value) + ',';
    line += value.state == GridValue::Overload ? "overload=true" : "overload=false";
    line += ' ';
    // Cannot overflow after holdsTime(): LastMs times 1,000,000 is 9223372036854000000, just below
    // the 64-bit maximum.
    line += QByteArray::number(m.time.toMSecsSinceEpoch() * 1'000'000);
    line += '\n';
    return line;
}

} // namespace InfluxLine
