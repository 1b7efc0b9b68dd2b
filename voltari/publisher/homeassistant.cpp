// SPDX-License-Identifier: GPL-3.0-or-later
#include "homeassistant.h"

#include "publishtopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A unit in ids and topics: ASCII letters and digits only.
QString unitId(const QString &unit)
{
    if (unit == u"Ω")
        return QStringLiteral("ohm");
    if (unit == u"%")
        return QStringLiteral("percent");
    QString id;
    for (const QChar c : unit.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            id += c;
    }
    return id;
}

// How a kind shows on a dashboard. Home Assistant's voltage, current and
// frequency classes take V, A and Hz as they are; resistance, capacitance
// and duty cycle have no class, so their units are chosen for reading:
// kiloohms for resistance (continuity stays in ohms, the one range it has),
// microfarads for capacitance. The precision shown is a usual range's
// step; a scaled value is rounded to the finest range's.
struct Look
{
    const char16_t *func; // null: any function
    const char16_t *siUnit;
    const char16_t *unit;
    const char16_t *deviceClass;
    int exponent;
    int precision;
    int decimals; // the meter's finest step in the unit shown
};
constexpr Look looks[] = {
    {nullptr, u"V", u"V", u"voltage", 0, 3, 4},
    {nullptr, u"A", u"A", u"current", 0, 3, 3},
    {u"Con", u"Ω", u"Ω", u"", 0, 1, 1},
    {nullptr, u"Ω", u"kΩ", u"", 3, 3, 4}, // 0.1 Ω
    {nullptr, u"F", u"µF", u"", -6, 3, 6}, // 1 pF
    {nullptr, u"Hz", u"Hz", u"frequency", 0, 2, 2},
    {nullptr, u"%", u"%", u"", 0, 1, 1},
};

const Look *lookOf(const QString &func, const QString &siUnit)
{
    for (const Look &look : looks) {
        if (siUnit == QStringView(look.siUnit) && (!look.func || func == QStringView(look.func)))
            return &look;
    }
    return nullptr;
}

// The meter as Home Assistant's device: every sensor of it names the same.
QJsonObject device(const QString &meterName)
{
    return {
        {QLatin1String("identifiers"), QJsonArray {QStringLiteral("voltari_") + meterName}},
        {QLatin1String("name"), meterName},
        {QLatin1String("manufacturer"), QStringLiteral("Voltari")},
        {QLatin1String("model"), QStringLiteral("Serial digital multimeter")},
        {QLatin1String("sw_version"), QStringLiteral(VOLTARI_VERSION)},
    };
}

} // namespace

namespace HomeAssistant {

std::optional<Sensor> sensorFor(const QString &func, const QString &siUnit)
{
    const QString funcId = unitId(func);
    const QString unit = unitId(siUnit);
    if (funcId.isEmpty() || unit.isEmpty())
        return std::nullopt;
    Sensor sensor {funcId + u'_' + unit, func + u' ' + siUnit, siUnit, {}, 0, -1, 0};
    if (const Look *look = lookOf(func, siUnit)) {
        sensor.unit = QString::fromUtf16(look->unit);
        sensor.deviceClass = QString::fromUtf16(look->deviceClass);
        sensor.exponent = look->exponent;
        sensor.precision = look->precision;
        sensor.decimals = look->decimals;
    }
    return sensor;
}

QString valueTemplate(const Sensor &sensor)
{
    if (sensor.exponent == 0)
        return QStringLiteral("{{ value_json.mainValue }}");
    const QString factor = sensor.exponent < 0
        ? QStringLiteral("* 1") + QString(-sensor.exponent, u'0')
        : QStringLiteral("/ 1") + QString(sensor.exponent, u'0');
    return QStringLiteral("{{ (value_json.mainValue %1) | round(%2) if value_json.mainValue is "
                          "number else None }}")
        .arg(factor)
        .arg(sensor.decimals);
}

QString configTopic(const QString &meterName, const Sensor &sensor)
{
    return QStringLiteral("%1/sensor/%2/%3/config")
        .arg(QLatin1String(DiscoveryPrefix), meterName, sensor.kindId);
}

QString alarmConfigTopic(const QString &meterName)
{
    return QStringLiteral("%1/binary_sensor/%2/alarm/config")
        .arg(QLatin1String(DiscoveryPrefix), meterName);
}

QByteArray alarmConfig(const QString &meterName, const PublishTopics &topics)
{
    const QString deviceId = QStringLiteral("voltari_") + meterName;
    const QJsonObject object {
        {QLatin1String("name"), QStringLiteral("Limit alarm")},
        {QLatin1String("unique_id"), deviceId + QStringLiteral("_alarm")},
        {QLatin1String("state_topic"), topics.alarm()},
        {QLatin1String("value_template"), QStringLiteral("{{ value_json.state }}")},
        {QLatin1String("payload_on"), QStringLiteral("outside")},
        {QLatin1String("payload_off"), QStringLiteral("inside")},
        {QLatin1String("json_attributes_topic"), topics.alarm()},
        {QLatin1String("device_class"), QStringLiteral("problem")},
        {QLatin1String("availability_topic"), topics.status()},
        {QLatin1String("payload_available"), QLatin1String(PublishTopics::Online)},
        {QLatin1String("payload_not_available"), QLatin1String(PublishTopics::Offline)},
        {QLatin1String("device"), device(meterName)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray config(const QString &meterName, const PublishTopics &topics, const Sensor &sensor)
{
    const QString deviceId = QStringLiteral("voltari_") + meterName;
    const QString stateTopic = topics.kindState(sensor.kindId);
    QJsonObject object {
        {QLatin1String("name"), sensor.name},
        {QLatin1String("unique_id"), deviceId + u'_' + sensor.kindId},
        {QLatin1String("state_topic"), stateTopic},
        // A reading without a number (an overload) renders None: unknown.
        {QLatin1String("value_template"), valueTemplate(sensor)},
        {QLatin1String("json_attributes_topic"), stateTopic},
        {QLatin1String("unit_of_measurement"), sensor.unit},
        {QLatin1String("state_class"), QStringLiteral("measurement")},
        {QLatin1String("availability_topic"), topics.status()},
        {QLatin1String("payload_available"), QLatin1String(PublishTopics::Online)},
        {QLatin1String("payload_not_available"), QLatin1String(PublishTopics::Offline)},
        {QLatin1String("device"), device(meterName)},
    };
    if (!sensor.deviceClass.isEmpty())
        object.insert(QLatin1String("device_class"), sensor.deviceClass);
    if (sensor.precision >= 0)
        object.insert(QLatin1String("suggested_display_precision"), sensor.precision);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace HomeAssistant
