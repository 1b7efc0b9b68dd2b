// SPDX-License-Identifier: GPL-3.0-or-later
#include "variantconvert.h"

#include "daycount.h"

#include <QDateTime>
#include <QLocale>

#include <cfloat>
#include <cmath>
#include <limits>

namespace ComponentModel {

namespace {

// Converts loosely typed values to the fixed types of the component model, reporting failure as a
// status code. Most conversions pass through numberOf, which reduces a value to a double;
// integerOf adds rounding and a range check for toLong, toShort and toColor. Text is tried as a
// number first and, for toDate alone, then as a date. The public conversions leave the output
// untouched when they fail.
bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isFloating(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

double dayCountOf(const QDate &date, const QTime &time)
{
    // 29 December 1899, 06:00 is -1 and 0.25, giving -1.25. Plain addition would give -0.75, which
    // reads back as 30 December, 18:00.
    const double whole = DayCount::fromDate(date);
    const double fraction = time.isValid() ? DayCount::fromTime(time) : 0.0;
    // Before the epoch the fraction still runs forward from midnight, so it
    // moves the count away from zero.
    return whole < 0 ? whole - fraction : whole + fraction;
}

std::optional<double> parseNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The default locale goes first because it decides what a comma or point means; the C locale
    // only gets text that the first refuses.
    double v = QLocale().toDouble(trimmed, &ok);
    if (ok)
        return v;
    v = QLocale::c().toDouble(trimmed, &ok);
    if (ok)
        return v;
    return std::nullopt;
}

std::optional<double> parseDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QLocale locale;
    const QStringList timeFormats {
        DayCount::timeFormat(locale), locale.timeFormat(QLocale::ShortFormat),
        locale.timeFormat(QLocale::LongFormat), QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    const QStringList dateFormats {
        DayCount::dateFormat(locale), locale.dateFormat(QLocale::ShortFormat),
        locale.dateFormat(QLocale::LongFormat), QStringLiteral("yyyy-MM-dd")};
    // The first format that fits the whole text wins, so the order of the lists decides ambiguous
    // input. A time alone becomes a bare fraction: "14:30" gives about 0.604, with no day added.
    for (const QString &f : timeFormats) {
        const QTime t = locale.toTime(trimmed, f);
        if (t.isValid())
            return DayCount::fromTime(t);
    }
    for (const QString &f : dateFormats) {
        const QDate d = locale.toDate(trimmed, f);
        if (d.isValid())
            return DayCount::fromDate(d);
    }
    // Every date format is paired with every time format, with one space between them.
    for (const QString &df : dateFormats) {
        for (const QString &tf : timeFormats) {
            const QDateTime dt = locale.toDateTime(trimmed, df + u' ' + tf);
            if (dt.isValid())
                return dayCountOf(dt.date(), dt.time());
        }
    }
    const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
    if (iso.isValid())
        return dayCountOf(iso.date(), iso.time());
    return std::nullopt;
}

// The value as a double, without the range checks of the narrower types.
HResult numberOf(const QVariant &value, double *out, bool datesInText)
{
    const int type = value.metaType().id();
    // An unset value counts as zero and succeeds, so callers cannot tell it from a real 0.
    if (!value.isValid() || value.isNull()) {
        *out = 0.0;
        return S_OK;
    }
    // True is -1, the component model's convention, so toLong gives -1 and toColor gives
    // 0xFFFFFFFF for it.
    if (type == QMetaType::Bool) {
        *out = value.toBool() ? -1.0 : 0.0;
        return S_OK;
    }
    // Unsigned types must be caught before the general integer case, where a 64-bit value above
    // the signed maximum would turn negative.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong || type == QMetaType::UInt
        || type == QMetaType::UShort || type == QMetaType::UChar) {
        *out = double(value.toULongLong());
        return S_OK;
    }
    if (isIntegral(type)) {
        *out = double(value.toLongLong());
        return S_OK;
    }
    if (isFloating(type)) {
        *out = value.toDouble();
        return S_OK;
    }
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        *out = dayCountOf(dt.date(), dt.time());
        return S_OK;
    }
    if (type == QMetaType::QDate) {
        *out = DayCount::fromDate(value.toDate());
        return S_OK;
    }
    if (type == QMetaType::QTime) {
        *out = DayCount::fromTime(value.toTime());
        return S_OK;
    }
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        const QString text = value.toString();
        // A number wins over a date even when dates are allowed: "2" means day 2, 1 January 1900.
        if (const auto n = parseNumber(text)) {
            *out = *n;
            return S_OK;
        }
        if (datesInText) {
            if (const auto d = parseDate(text)) {
                *out = *d;
                return S_OK;
            }
        }
        return DISP_E_TYPEMISMATCH;
    }
    return DISP_E_TYPEMISMATCH;
}

// Rounded to an integer within [low, high], halves to even.
HResult integerOf(const QVariant &value, qint64 low, qint64 high, qint64 *out)
{
    const int type = value.metaType().id();
    // Wide integers are compared as integers, since a double holds them exactly only up to 2^53.
    if (type == QMetaType::LongLong || type == QMetaType::Long || type == QMetaType::Int) {
        const qint64 v = value.toLongLong();
        if (v < low || v > high)
            return DISP_E_OVERFLOW;
        *out = v;
        return S_OK;
    }
    if (type == QMetaType::ULongLong || type == QMetaType::ULong || type == QMetaType::UInt) {
        const quint64 v = value.toULongLong();
        // The lower bound needs no check: each caller passes a negative low, and an unsigned value
        // cannot be below it.
        if (v > quint64(high))
            return DISP_E_OVERFLOW;
        *out = qint64(v);
        return S_OK;
    }
    double d = 0.0;
    if (const HResult hr = numberOf(value, &d, false); !succeeded(hr))
        return hr;
    // Rounding comes before the range check, so for toShort -32768.5 becomes -32768 and fits,
    // while 32767.5 becomes 32768 and overflows. Halves go to the even neighbour: 2.5 gives 2, 3.5
    // gives 4.
    const double r = std::nearbyint(d);
    // Written as a negated test so that NaN, for which both comparisons are false, is refused
    // before the cast.
    if (!(r >= double(low) && r <= double(high)))
        return DISP_E_OVERFLOW;
    *out = qint64(r);
    return S_OK;
}

} // namespace

std::optional<qint32> roundToLong(double value)
{
    // nearbyint follows the default rounding mode, round-half-to-even.
    const double r = std::nearbyint(value);
    // NaN and the infinities also end here and give an empty result.
    if (!(r >= double(std::numeric_limits<qint32>::min())
          && r <= double(std::numeric_limits<qint32>::max())))
        return std::nullopt;
    return qint32(r);
}

HResult toDouble(const QVariant &value, double *out)
{
    return numberOf(value, out, false);
}

HResult toSingle(const QVariant &value, float *out)
{
    double d = 0.0;
    if (const HResult hr = numberOf(value, &d, false); !succeeded(hr))
        return hr;
    // Only finite values can overflow; infinities and NaN carry over to float as they are.
    if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX))
        return DISP_E_OVERFLOW;
    *out = float(d);
    return S_OK;
}

HResult toLong(const QVariant &value, qint32 *out)
{
    qint64 v = 0;
    const HResult hr = integerOf(value, std::numeric_limits<qint32>::min(),
                                 std::numeric_limits<qint32>::max(), &v);
    if (succeeded(hr))
        *out = qint32(v);
    return hr;
}

HResult toShort(const QVariant &value, qint16 *out)
{
    qint64 v = 0;
    const HResult hr = integerOf(value, std::numeric_limits<qint16>::min(),
                                 std::numeric_limits<qint16>::max(), &v);
    if (succeeded(hr))
        *out = qint16(v);
    return hr;
}

HResult toColor(const QVariant &value, quint32 *out)
{
    qint64 v = 0;
    // The range joins the signed and unsigned 32-bit ranges, so a colour may arrive either way: -1
    // and 4294967295 both give 0xFFFFFFFF.
    const HResult hr = integerOf(value, std::numeric_limits<qint32>::min(),
                                 std::numeric_limits<quint32>::max(), &v);
    if (succeeded(hr))
        *out = quint32(v);
    return hr;
}

HResult toDate(const QVariant &value, double *out)
{
    // The count is not checked against the calendar's range, so 1e9 succeeds here although
    // DayCount::toDate gives an invalid date for it.
    return numberOf(value, out, true);
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    const int ta = a.metaType().id();
    const int tb = b.metaType().id();
    const bool numericA = isIntegral(ta) || isFloating(ta) || ta == QMetaType::Bool;
    const bool numericB = isIntegral(tb) || isFloating(tb) || tb == QMetaType::Bool;
    if (numericA && numericB) {
        double x = 0.0;
        double y = 0.0;
        // The status can be ignored because numberOf succeeds for all types admitted above. True
        // equals -1 here, not 1, and NaN equals nothing, itself included.
        numberOf(a, &x, false);
        numberOf(b, &y, false);
        return x == y;
    }
    // Anything else must match in type as well: the text "5" differs from the number 5, and a
    // QDate from its day count.
    return ta == tb && a == b;
}

} // namespace ComponentModel
