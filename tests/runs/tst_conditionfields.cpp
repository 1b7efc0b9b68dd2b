// SPDX-License-Identifier: GPL-3.0-or-later
#include "conditionfields.h"
#include "rungate.h"

#include <QLocale>
#include <QTest>

// The Conditions dialog's fields read into run conditions, and the fields
// made from those conditions read back into the same ones: a dialog opened
// again shows what it was given.
Q_DECLARE_METATYPE(ConditionFields)

class TestConditionFields : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
};

void TestConditionFields::roundTrip_data()
{
    QTest::addColumn<ConditionFields>("fields");
    QTest::addColumn<QString>("status"); // what an armed run says first

    // Fields left at their defaults are valid and give a run with no conditions, so there is
    // nothing to say.
    ConditionFields none;
    QTest::newRow("nothing") << none << "";
    ConditionFields cutOff;
    cutOff.start = ConditionFields::Start::Above;
    // Typed without a space, while the status writes "3.5 V": the text is parsed and formatted
    // anew, not echoed.
    cutOff.startLevel = QStringLiteral("3.5V");
    cutOff.startHoldS = 2;
    cutOff.preS = 30;
    cutOff.stop = ConditionFields::Stop::Below;
    cutOff.stopLevel = QStringLiteral("3.0 V");
    cutOff.stopHoldS = 5;
    cutOff.every = QStringLiteral("1 min");
    cutOff.keep = RunConditions::Keep::Mean;
    QTest::newRow("a battery's cut-off") << cutOff << "Waiting: V rises above 3.5 V for 2 s";
    ConditionFields timed;
    timed.start = ConditionFields::Start::AtTime;
    timed.startAt = QTime(22, 0);
    timed.stop = ConditionFields::Stop::AfterDuration;
    timed.duration = QStringLiteral("90min");
    QTest::newRow("a time and a duration") << timed << "Waiting for 22:00";
    ConditionFields counted;
    // With no start condition there is nothing to wait for, so the status names the stop instead.
    counted.stop = ConditionFields::Stop::AfterCount;
    counted.count = 500;
    QTest::newRow("a count") << counted << "Until 500 readings";
}

void TestConditionFields::roundTrip()
{
    QFETCH(ConditionFields, fields);
    // Fixed, so that "3.5" is read with a decimal point on any machine.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    RunConditions conditions;
    QString error;
    QVERIFY2(fields.read(locale, &conditions, &error), qPrintable(error));
    RunGate gate(conditions);
    // Armed at a fixed noon, so the 22:00 start is still ahead and the text does not depend on
    // when the test runs.
    gate.arm(QDateTime(QDate(2027, 1, 4), QTime(12, 0)));
    QTEST(gate.statusText(), "status");

    RunConditions again;
    // The way back: fields are made from the conditions and read again. The texts may differ from
    // those typed, so the conditions are compared, not the fields.
    QVERIFY2(ConditionFields::of(conditions).read(locale, &again, &error), qPrintable(error));
    QCOMPARE(again.everyMs, conditions.everyMs);
    QCOMPARE(again.stopAfterMs, conditions.stopAfterMs);
    QCOMPARE(again.stopCount, conditions.stopCount);
    QCOMPARE(again.preMs, conditions.preMs);
    QCOMPARE(again.startAt, conditions.startAt);
    // Compares only whether a stop level is set.
    QCOMPARE(bool(again.stopLevel), bool(conditions.stopLevel));
    RunGate gateAgain(again);
    gateAgain.arm(QDateTime(QDate(2027, 1, 4), QTime(12, 0)));
    // The start level and its hold are compared through this text, such as "V rises above 3.5 V
    // for 2 s".
    QCOMPARE(gateAgain.statusText(), gate.statusText());
}

QTEST_GUILESS_MAIN(TestConditionFields)
#include "tst_conditionfields.moc"
