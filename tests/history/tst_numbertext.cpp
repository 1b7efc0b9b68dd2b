// SPDX-License-Identifier: GPL-3.0-or-later
#include "numbertext.h"

#include <QTest>

#include <cmath>
#include <limits>

// Values printed for a person: no rounding noise of sums and means, the
// digits a reading has kept, plain digits in the meter's range.
class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void plain_data();
    void plain();
};

void TestNumberText::plain_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("a mean's noise") << 8.768000000000017 << QByteArray("8.768");
    QTest::newRow("a sum's noise") << 0.1 + 0.2 << QByteArray("0.3");
    QTest::newRow("counts times a step") << 1500 * 0.001 << QByteArray("1.5");
    QTest::newRow("a deviation") << std::sqrt(2'000'000.0) << QByteArray("1414.21");
    QTest::newRow("small, no exponent") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("negative") << -0.0005 << QByteArray("-0.0005");
    QTest::newRow("large, no exponent") << 59'990'000.0 << QByteArray("59990000");
    QTest::newRow("large, rounded") << 1'234'567.8 << QByteArray("1234570");
    QTest::newRow("round up") << 9.9999996 << QByteArray("10");
    QTest::newRow("tiny") << 1e-9 << QByteArray("1e-09");
    QTest::newRow("huge") << 1.23456789e20 << QByteArray("1.23457e+20");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("no value") << std::numeric_limits<double>::quiet_NaN() << QByteArray();
}

void TestNumberText::plain()
{
    QFETCH(double, value);
    QTEST(NumberText::plain(value), "text");
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
