// SPDX-License-Identifier: GPL-3.0-or-later
// Values with the SI prefix that suits them, as the History window shows them.

#include "siprefix.h"

#include <QLocale>
#include <QTest>

#include <cmath>

class TestSiPrefix : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a value in the base unit, the unit, the locale and the exact text expected.
    void valueText_data();
    void valueText();
};

void TestSiPrefix::valueText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("millifarads") << 0.003418 << "F" << english << "3.418 mF";
    // The prefix is chosen by magnitude, so the sign does not affect it.
    QTest::newRow("microvolts, negative") << -12.5e-6 << "V" << english << "-12.5 µV";
    QTest::newRow("kilohms") << 1500.0 << "Ω" << english << "1.5 kΩ";
    QTest::newRow("megahertz") << 2.5e6 << "Hz" << english << "2.5 MHz";
    QTest::newRow("volts") << 230.4 << "V" << english << "230.4 V";
    QTest::newRow("zero") << 0.0 << "V" << english << "0 V";
    // Six significant digits, not six decimals: 3.4183333 is cut to 3.41833 after scaling.
    QTest::newRow("six digits at most") << 3.4183333333e-3 << "F" << english << "3.41833 mF";
    // The value is scaled for a percent sign as well, which leaves 4.321 and no thousands to
    // group.
    QTest::newRow("no grouping") << 4321.0 << "%" << english << "4.321 k%";
    // The locale changes the decimal sign only; number, prefix and unit stay the same.
    QTest::newRow("German") << 0.003418 << "F" << QLocale(QLocale::German, QLocale::Germany)
                            << "3,418 mF";
    // NaN gives an empty text, without even the unit.
    QTest::newRow("no value") << std::nan("") << "V" << english << "";
}

void TestSiPrefix::valueText()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QCOMPARE(SiPrefix::valueText(value, unit, locale), text);
}

QTEST_GUILESS_MAIN(TestSiPrefix)
#include "tst_siprefix.moc"
