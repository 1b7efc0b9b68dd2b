// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct PublishTopics;

// Home Assistant's MQTT discovery: one sensor per kind of measurement the
// meter has sent, all under one device for the meter. Each sensor reads
// its own kind's retained topic (PREFIX/kind/KIND), so it shows only that
// kind's values, and is available while PREFIX/status says "online".
namespace HomeAssistant {

constexpr const char *DiscoveryPrefix = "homeassistant";

struct Sensor
{
    QString kindId; // "dc_v", "res_ohm": part of topics and ids
    QString name; // the kind as the History window names it: "DC V"
    QString unit; // the unit shown: the SI unit, or a prefixed one ("µF")
    QString deviceClass; // empty where Home Assistant has none for the unit
    // The shown unit's power of ten against the SI unit (µF: -6): the
    // template divides the message's SI value by it.
    int exponent = 0;
    // Decimals a dashboard shows by default, in the unit shown; -1: none
    // suggested.
    int precision = -1;
    // Decimals a scaled value is rounded to: the meter's finest step.
    int decimals = 0;
};

// The sensor of a kind (the grid's Func text and the SI unit of its
// values); none for a reading without a value or a unit (NCV).
std::optional<Sensor> sensorFor(const QString &func, const QString &siUnit);

// The template that turns a state message into the sensor's value: the
// SI value itself, or scaled into the unit shown and rounded to the
// meter's finest step there (a double's product would show as 22.479999…);
// a message without a value renders None, which Home Assistant shows as
// unknown.
QString valueTemplate(const Sensor &sensor);

// homeassistant/sensor/<meter>/<kind>/config
QString configTopic(const QString &meterName, const Sensor &sensor);
// The retained discovery document of a sensor.
QByteArray config(const QString &meterName, const PublishTopics &topics, const Sensor &sensor);

// The alarm's binary sensor (device class "problem") on PREFIX/alarm:
// homeassistant/binary_sensor/<meter>/alarm/config and its document.
QString alarmConfigTopic(const QString &meterName);
QByteArray alarmConfig(const QString &meterName, const PublishTopics &topics);

} // namespace HomeAssistant
