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

// Home Assistant accepts these units for these device classes; resistance,
// capacitance and duty cycle have none, so those sensors go without.
QString deviceClassOf(const QString &unit)
{
    if (unit == u"V")
        return QStringLiteral("voltage");
    if (unit == u"A")
        return QStringLiteral("current");
    if (unit == u"Hz")
        return QStringLiteral("frequency");
    return {};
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
    return Sensor {funcId + u'_' + unit, func + u' ' + siUnit, siUnit, deviceClassOf(siUnit)};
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
        {QLatin1String("value_template"), QStringLiteral("{{ value_json.mainValue }}")},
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
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace HomeAssistant
