// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmtext.h"

#include "readingmessage.h"
#include "siprefix.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// QString::number ignores the locale, so the decimal separator is a point everywhere. Fifteen
// significant digits drop binary rounding noise: 0.1 + 0.2 comes out as 0.3.
QString cNumber(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

namespace AlarmText {

QByteArray eventJson(const QString &meter, const AlarmEvent &event)
{
    const bool overload = event.value.state == GridValue::Overload;
    QJsonObject o {
        {QStringLiteral("version"), Version},
        {QStringLiteral("meter"), meter},
        {QStringLiteral("kind"), event.kind.name()},
        {QStringLiteral("value"),
         event.value.hasValue() ? QJsonValue(event.value.value) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("unit"), event.kind.unit},
        {QStringLiteral("limit"), event.limitWord()},
        {QStringLiteral("limit_value"), event.limitValue},
        {QStringLiteral("state"), event.stateWord()},
        {QStringLiteral("time"), ReadingMessage::formatTime(event.time)},
    };
    // Left out rather than sent as false, so a reader must take a missing key as no overload.
    if (overload)
        o.insert(QStringLiteral("overload"), true);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray stateJson(const QString &meter, const AlarmEvent *standing)
{
    // The standing event goes out unchanged: with the one LimitWatch keeps, value and time are
    // those of the crossing, not of the latest reading.
    if (standing)
        return eventJson(meter, *standing);
    const QJsonObject o {
        {QStringLiteral("version"), Version},
        {QStringLiteral("meter"), meter},
        {QStringLiteral("state"), QStringLiteral("inside")},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void addToEnvironment(const QString &meter, const AlarmEvent &event, QProcessEnvironment &env)
{
    env.insert(QStringLiteral("VOLTARI_METER"), meter);
    env.insert(QStringLiteral("VOLTARI_KIND"), event.kind.name());
    // Set even when there is neither a value nor an overload: the empty string replaces any
    // VOLTARI_VALUE inherited from the parent's environment.
    env.insert(QStringLiteral("VOLTARI_VALUE"),
               event.value.hasValue()                         ? cNumber(event.value.value)
                   : event.value.state == GridValue::Overload ? QStringLiteral("OL")
                                                              : QString());
    env.insert(QStringLiteral("VOLTARI_UNIT"), event.kind.unit);
    env.insert(QStringLiteral("VOLTARI_LIMIT"), event.limitWord());
    // Unscaled and formatted like VOLTARI_VALUE, so a script can compare the two as numbers.
    env.insert(QStringLiteral("VOLTARI_LIMIT_VALUE"), cNumber(event.limitValue));
    env.insert(QStringLiteral("VOLTARI_STATE"), event.stateWord());
    env.insert(QStringLiteral("VOLTARI_TIME"), ReadingMessage::formatTime(event.time));
}

QString valueText(const AlarmEvent &event, const QLocale &locale)
{
    if (event.value.state == GridValue::Overload)
        return QStringLiteral("OL");
    // Dashes can reach this point on a return, since LimitWatch lets those of another kind end an
    // alarm.
    if (!event.value.hasValue())
        return QStringLiteral("---");
    return SiPrefix::valueText(event.value.value, event.kind.unit, locale);
}

QString summary(const QString &meter, const AlarmEvent &event)
{
    // On a return, event.limit still names the side that was crossed, so the below/above wording
    // has to be kept to crossings.
    if (!event.isOutside())
        return QStringLiteral("Meter %1: %2 back within its limits").arg(meter, event.kind.name());
    // One arg() call fills all the places in a single pass, so a meter name containing "%2" is
    // left as it is. Chained calls would substitute into it.
    return QStringLiteral("Meter %1: %2 %3 its %4 limit")
        .arg(meter, event.kind.name(),
             event.limit == AlarmEvent::Limit::Low ? QStringLiteral("below")
                                                   : QStringLiteral("above"),
             event.limitWord());
}

QString body(const AlarmEvent &event, const QLocale &locale)
{
    const QString limit = SiPrefix::valueText(event.limitValue, event.kind.unit, locale);
    if (!event.isOutside())
        return QStringLiteral("%1 is within the %2 limit of %3.")
            .arg(valueText(event, locale), event.limitWord(), limit);
    // An overload crossing carries Limit::High from LimitWatch, so with a limit shown as 3.6 V
    // this reads "OL is above the high limit of 3.6 V."
    return QStringLiteral("%1 is %2 the %3 limit of %4.")
        .arg(valueText(event, locale),
             event.limit == AlarmEvent::Limit::Low ? QStringLiteral("below")
                                                   : QStringLiteral("above"),
             event.limitWord(), limit);
}

} // namespace AlarmText
