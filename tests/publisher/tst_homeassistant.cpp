// SPDX-License-Identifier: GPL-3.0-or-later
#include "homeassistant.h"
#include "publishtopics.h"
#include "readingmessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

// Home Assistant's discovery per kind, and the value a dashboard gets from
// a state message through the sensor's template.
class TestHomeAssistant : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with sensorPerKind() through the _data suffix and runs the test once
    // per row, so the two names must change together.
    void sensorPerKind_data();
    void sensorPerKind();
    void kindsWithoutValueHaveNoSensor();
};

namespace {

// Marks a row whose message carries no main value. NaN compares unequal even to itself, so the
// test has to detect it with std::isnan.
constexpr double Null = std::numeric_limits<double>::quiet_NaN();

// What Jinja prints for a number, as Python's str() does.
QString pythonText(double value)
{
    // FloatingPointShortest gives the fewest digits that read back as the same double, so 0.1234
    // stays "0.1234" without binary noise.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number needs the suffix a Python float shows: 2200 becomes "2200.0". Text with an
    // exponent is left as it is.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// The template's arithmetic on `message`'s mainValue: the two forms the
// discovery writes, evaluated as Jinja would. Empty for any other form.
QString render(const QString &valueTemplate, const QJsonObject &message)
{
    const QJsonValue value = message.value(QLatin1String("mainValue"));
    if (valueTemplate == u"{{ value_json.mainValue }}")
        return value.isNull() ? QStringLiteral("None") : pythonText(value.toDouble());
    // Captures the operator, a power of ten and the number of decimals. The anchors reject a
    // template with anything before or after this form.
    static const QRegularExpression scaled(
        QStringLiteral(R"(^\{\{ \(value_json\.mainValue ([*/]) (10*)\) \| round\((\d+)\) if )"
                       R"(value_json\.mainValue is number else None \}\}$)"));
    const QRegularExpressionMatch m = scaled.match(valueTemplate);
    // The null string returned here differs from every row's expected text, so an unknown template
    // form fails the comparison.
    if (!m.hasMatch())
        return {};
    // Follows the template's "is number else None" branch: a null mainValue is never scaled.
    if (!value.isDouble())
        return QStringLiteral("None");
    const double factor = m.captured(2).toDouble();
    // For example, 1234.5 with "/" and 1000 gives 1.2345. Scaling can leave a binary remainder,
    // which the rounding below removes before the text is made.
    const double product
        = m.captured(1) == u"*" ? value.toDouble() * factor : value.toDouble() / factor;
    // round(n): the nearest double to the product rounded to n decimals.
    return pythonText(QString::number(product, 'f', m.captured(3).toInt()).toDouble());
}

} // namespace

// Values are streamed in the order the columns are added, and their types must match. Qt Test
// stores a streamed string literal as a QString.
void TestHomeAssistant::sensorPerKind_data()
{
    QTest::addColumn<QString>("func");
    QTest::addColumn<QString>("siUnit");
    QTest::addColumn<QString>("unit"); // unit_of_measurement
    QTest::addColumn<QString>("deviceClass"); // empty: none
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("value"); // the message's SI value; NaN: null
    QTest::addColumn<QString>("shown"); // the state the template renders

    QTest::newRow("DC volts") << "DC"
                              << "V"
                              << "V"
                              << "voltage" << 3 << 4.2 << "4.2";
    // The precision is only a display hint: the state keeps all four decimals although it is 3.
    QTest::newRow("AC millivolts") << "AC"
                                   << "V"
                                   << "V"
                                   << "voltage" << 3 << 0.1234 << "0.1234";
    QTest::newRow("diode") << "Diode"
                           << "V"
                           << "V"
                           << "voltage" << 3 << 0.512 << "0.512";
    QTest::newRow("DC amperes") << "DC"
                                << "A"
                                << "A"
                                << "current" << 3 << -0.035 << "-0.035";
    // Ohms from this function stay unscaled, while the same SI unit under "Res" is reported in kΩ.
    QTest::newRow("continuity in ohms") << "Con"
                                        << "Ω"
                                        << "Ω"
                                        << "" << 1 << 12.3 << "12.3";
    QTest::newRow("ohms in kiloohms") << "Res"
                                      << "Ω"
                                      << "kΩ"
                                      << "" << 3 << 1234.5 << "1.2345";
    QTest::newRow("megaohms in kiloohms") << "Res"
                                          << "Ω"
                                          << "kΩ"
                                          << "" << 3 << 2.2e6 << "2200.0";
    QTest::newRow("microfarads") << "Cap"
                                 << "F"
                                 << "µF"
                                 << "" << 3 << 2.248e-05 << "22.48";
    // 2.248e-09 F is 0.002248 µF, so this row passes only if the template rounds to at least six
    // decimals.
    QTest::newRow("nanofarads in microfarads") << "Cap"
                                               << "F"
                                               << "µF"
                                               << "" << 3 << 2.248e-09 << "0.002248";
    QTest::newRow("capacitance overloaded") << "Cap"
                                            << "F"
                                            << "µF"
                                            << "" << 3 << Null << "None";
    QTest::newRow("hertz") << "Freq"
                           << "Hz"
                           << "Hz"
                           << "frequency" << 2 << 50.01 << "50.01";
    // Shares its function with the hertz row, so the unit has to take part in choosing the sensor.
    QTest::newRow("duty cycle") << "Freq"
                                << "%"
                                << "%"
                                << "" << 1 << 25.5 << "25.5";
    QTest::newRow("volts overloaded") << "DC"
                                      << "V"
                                      << "V"
                                      << "voltage" << 3 << Null << "None";
}

void TestHomeAssistant::sensorPerKind()
{
    QFETCH(QString, func);
    QFETCH(QString, siUnit);
    QFETCH(QString, unit);
    QFETCH(QString, deviceClass);
    QFETCH(int, precision);
    QFETCH(double, value);
    QFETCH(QString, shown);

    const auto sensor = HomeAssistant::sensorFor(func, siUnit);
    // QVERIFY leaves the function on failure, so the sensor is dereferenced below only when there
    // is one.
    QVERIFY(sensor);
    const PublishTopics topics {QStringLiteral("voltari/bench3")};
    const QJsonObject config
        = QJsonDocument::fromJson(HomeAssistant::config(QStringLiteral("bench3"), topics, *sensor))
              .object();
    // The name carries the SI unit even where the reported unit is scaled, as in "Res Ω" reported
    // in kΩ.
    QCOMPARE(config.value(u"name").toString(), func + u' ' + siUnit);
    QCOMPARE(config.value(u"state_topic").toString(), topics.kindState(sensor->kindId));
    QCOMPARE(config.value(u"unit_of_measurement").toString(), unit);
    QCOMPARE(config.value(u"device_class").toString(), deviceClass);
    // A missing key also reads as an empty string, so the comparison above can't tell it from an
    // empty device class. This one requires the key to be absent.
    QCOMPARE(config.contains(u"device_class"), !deviceClass.isEmpty());
    // The default of -1 makes a missing or non-numeric precision fail, as no row expects it.
    QCOMPARE(config.value(u"suggested_display_precision").toInt(-1), precision);
    QCOMPARE(config.value(u"state_class").toString(), QStringLiteral("measurement"));

    // The state topic's message, as the publisher encodes it.
    ReadingMessage message;
    message.func = func;
    message.mainSiUnit = siUnit;
    // For NaN the field stays unset, which has to reach the template as null to render "None".
    if (!std::isnan(value))
        message.mainValue = value;
    const QJsonObject state = QJsonDocument::fromJson(message.encode()).object();
    QCOMPARE(render(config.value(u"value_template").toString(), state), shown);
}

void TestHomeAssistant::kindsWithoutValueHaveNoSensor()
{
    // Neither a function without a unit nor a unit without a function may yield a sensor.
    QVERIFY(!HomeAssistant::sensorFor(QStringLiteral("NCV"), QString()));
    QVERIFY(!HomeAssistant::sensorFor(QString(), QStringLiteral("V")));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestHomeAssistant)
#include "tst_homeassistant.moc"
