// SPDX-License-Identifier: GPL-3.0-or-later
// Limits typed as the History chart shows values: with or without unit and
// prefix, in the locale's numbers, and what is refused.

#include "limittext.h"
#include "measurementkind.h"

#include <QLocale>
#include <QTest>

#include <cmath>

namespace {

// The locales are named explicitly and passed to each call, so the results don't depend on the
// system's or the default locale.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

} // namespace

// Checks how typed limits become values in SI units, singly, as a low and high pair, and as lists
// that apply by unit. The tables pass a chart prefix as a power of ten, which counts only when the
// text names neither a prefix nor a unit. Refusals are checked as closely as successes: the
// message must fit and no limit may be left behind. Further tests tie the parsed value to the
// grid's reading and to the text shown in the field.
class TestLimitText : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void limitMeetsTheGridsValue();
    void bothLimits_data();
    void bothLimits();
    void shownInTheChartsUnit_data();
    void shownInTheChartsUnit();
    void levels_data();
    void levels();
    void unitLimits();
};

// Each row gives the typed text, the kind's unit, the chart's prefix and the locale, then the
// value expected in the unit without a prefix.
void TestLimitText::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit"); // the kind's SI unit
    QTest::addColumn<int>("shown"); // the chart's prefix, as a power of ten
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value"); // NaN: no limit

    // The column holds a plain double, so NaN stands for a successful entry that sets no limit.
    const double none = std::nan("");
    QTest::newRow("empty: no limit") << ""
                                     << "F" << -3 << english << none;
    QTest::newRow("blank: no limit") << "   "
                                     << "F" << -3 << english << none;
    // A bare number takes the chart's prefix: 3.5 with -3 is 3.5 × 10^-3 = 0.0035.
    QTest::newRow("as the mF axis shows it") << "3.5"
                                             << "F" << -3 << english << 0.0035;
    QTest::newRow("with prefix and unit") << "3.5 mF"
                                          << "F" << -3 << english << 0.0035;
    // The typed prefix applies even though the chart shows none, so the result is the same as on
    // the mF axis.
    QTest::newRow("without a space") << "3.5mF"
                                     << "F" << 0 << english << 0.0035;
    // Naming the unit without a prefix switches the chart's prefix off: the result is 3.5, not
    // 0.0035.
    QTest::newRow("the unit alone is no prefix") << "3.5 F"
                                                 << "F" << -3 << english << 3.5;
    // A prefix without a unit is enough, since the kind supplies the unit: 0.2 × 1000 = 200.
    QTest::newRow("a prefix alone") << "0.2k"
                                    << "Ω" << 0 << english << 200.0;
    QTest::newRow("kΩ") << "0.2 kΩ"
                        << "Ω" << 0 << english << 200.0;
    QTest::newRow("ohm spelt out") << "0.2 kohm"
                                   << "Ω" << 0 << english << 200.0;
    // Case matters for the prefix, as M is 10^6 and m is 10^-3. The chart's own 3 is ignored
    // because the text brings a prefix.
    QTest::newRow("mega, not milli") << "1.5 MΩ"
                                     << "Ω" << 3 << english << 1.5e6;
    QTest::newRow("amperes on an A axis") << "500 A"
                                          << "A" << 0 << english << 500.0;
    QTest::newRow("amperes on an mA axis") << "500 A"
                                           << "A" << -3 << english << 500.0;
    QTest::newRow("a number on an mA axis") << "500"
                                            << "A" << -3 << english << 0.5;
    QTest::newRow("µ") << "12 µV"
                       << "V" << 0 << english << 12e-6;
    // The micro sign and the Greek letter mu are different characters that look alike, so both
    // spellings need a row.
    QTest::newRow("Greek mu") << "12 \u03bcV"
                              << "V" << 0 << english << 12e-6;
    QTest::newRow("u for micro") << "12 uV"
                                 << "V" << 0 << english << 12e-6;
    QTest::newRow("u alone") << "12u"
                             << "V" << 0 << english << 12e-6;
    // Case is ignored for the unit, unlike for the prefix: mv is read as mV.
    QTest::newRow("unit in small letters") << "-1.25 mv"
                                           << "V" << 0 << english << -0.00125;
    // The escape takes exactly four hex digits, so this is U+2212 followed by 1.25. The
    // typographic minus must work like the ASCII hyphen, and the chart's -3 then gives -0.00125.
    QTest::newRow("minus sign") << "\u22121.25"
                                << "V" << -3 << english << -0.00125;
    QTest::newRow("plus") << "+2"
                          << "V" << 0 << english << 2.0;
    QTest::newRow("exponent") << "2.5e3 Hz"
                              << "Hz" << 0 << english << 2500.0;
    QTest::newRow("no digits before the point") << ".5"
                                                << "V" << 0 << english << 0.5;
    QTest::newRow("German decimal comma") << "1,5 kHz"
                                          << "Hz" << 0 << german << 1500.0;
    QTest::newRow("German, chart's prefix") << "3,5"
                                            << "F" << -3 << german << 0.0035;
    // Percent is treated as a unit, not as a factor: 50 % stays 50 rather than becoming 0.5.
    QTest::newRow("percent") << "50 %"
                             << "%" << 0 << english << 50.0;
    QTest::newRow("a kind without a unit") << "2"
                                           << "" << 0 << english << 2.0;
}

void TestLimitText::accepted()
{
    QFETCH(QString, text);
    QFETCH(QString, unit);
    QFETCH(int, shown);
    QFETCH(QLocale, locale);
    QFETCH(double, value);

    const LimitEntry entry = LimitText::parse(text, unit, shown, locale);
    QVERIFY2(entry.ok, qPrintable(entry.error));
    QVERIFY(entry.error.isEmpty());
    // An empty entry is valid but has no value, so ok and has_value() have to be checked
    // separately.
    QCOMPARE(entry.value.has_value(), !std::isnan(value));
    // The very double: a limit equal to a reading is not crossed by it.
    if (entry.value)
        QVERIFY2(*entry.value == value, qPrintable(QString::number(*entry.value, 'g', 17)));
}

// Two kinds of message are expected. A recognised unit of another quantity is named without its
// prefix, as in V for mV; other unreadable text is reported against the chart's unit with its
// prefix, such as mF.
void TestLimitText::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("error");

    QTest::newRow("volts on a farad axis")
        << "3.5 mV"
        << "F" << -3 << english << "\"3.5 mV\" is in V, not in F.";
    QTest::newRow("amperes on a volt axis")
        << "500 mA"
        << "V" << 0 << english << "\"500 mA\" is in A, not in V.";
    QTest::newRow("hertz on an ohm axis") << "2 kHz"
                                          << "Ω" << 3 << english << "\"2 kHz\" is in Hz, not in Ω.";
    QTest::newRow("letters") << "abc"
                             << "F" << -3 << english << "\"abc\" is not a value in mF.";
    QTest::newRow("a word after the number")
        << "3.5 volts"
        << "V" << 0 << english << "\"3.5 volts\" is not a value in V.";
    // The text starts with a valid entry, so accepting 3.5 mF and ignoring the rest would be
    // wrong: the whole text has to match.
    QTest::newRow("two units") << "3.5 mF F"
                               << "F" << -3 << english << "\"3.5 mF F\" is not a value in mF.";
    // The comma groups digits in this locale. It must not be skipped, or 3,5 would silently become
    // 35.
    QTest::newRow("a comma in English") << "3,5"
                                        << "F" << -3 << english << "\"3,5\" is not a value in mF.";
    // The point is the German group separator, so this is the mirror case of the English comma.
    QTest::newRow("a point in German") << "3.5"
                                       << "F" << -3 << german << "\"3.5\" is not a value in mF.";
    QTest::newRow("a point alone") << "."
                                   << "V" << 0 << english << "\".\" is not a value in V.";
    // The largest double is about 1.8e308; an overflow is refused rather than turned into an
    // infinite limit.
    QTest::newRow("beyond any double") << "1e999"
                                       << "V" << 0 << english << "\"1e999\" is not a value in V.";
    // Without a unit there is nothing to name after "a value in", so the message has its own
    // wording.
    QTest::newRow("not a number, no unit") << "high"
                                           << "" << 0 << english << "\"high\" is not a number.";
}

void TestLimitText::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, unit);
    QFETCH(int, shown);
    QFETCH(QLocale, locale);
    QFETCH(QString, error);

    const LimitEntry entry = LimitText::parse(text, unit, shown, locale);
    QVERIFY(!entry.ok);
    QVERIFY(!entry.value);
    QCOMPARE(entry.error, error);
}

void TestLimitText::limitMeetsTheGridsValue()
{
    // A limit typed as the chart shows it is the value the grid's text
    // stands for, so a reading at the limit is inside it.
    const LimitEntry limit = LimitText::parse(u"3.418", u"F", -3, english);
    // The grid reaches the value through the unit text mF, the limit through the chart's -3. Both
    // have to scale 3.418 to the identical double, because the comparison below is exact and a
    // difference in the last bit could put the reading outside.
    const GridValue reading = Measurement::valueOf(u"3.418", u"mF", english);
    QVERIFY(limit.value);
    QCOMPARE(reading.state, GridValue::Value);
    QVERIFY(*limit.value == reading.value);
    QVERIFY(!(Limits {std::nullopt, limit.value}.outside(reading)));
}

void TestLimitText::bothLimits_data()
{
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    QTest::newRow("both") << "1"
                          << "3.5" << true << "";
    // Equal limits are allowed. The bare 3.5 takes the chart's mF, so both sides are 0.0035.
    QTest::newRow("equal") << "3.5"
                           << "3.5 mF" << true << "";
    QTest::newRow("low only") << "1"
                              << "" << true << "";
    QTest::newRow("neither") << ""
                             << "" << true << "";
    QTest::newRow("low above high")
        << "5"
        << "3.5" << false << "The low limit, 5 mF, is above the high limit, 3.5 mF.";
    // The comparison has to use scaled values: 0.2 F is 200 mF and 900 uF is 0.9 mF, although 0.2
    // is the smaller number as typed. The message picks a prefix for each value instead of keeping
    // the typed one.
    QTest::newRow("low above high, in other prefixes")
        << "0.2 F"
        << "900 uF" << false << "The low limit, 200 mF, is above the high limit, 900 µF.";
    QTest::newRow("the low one refused") << "x"
                                         << "3.5" << false << "\"x\" is not a value in mF.";
    // A valid low limit doesn't rescue the pair; the error is the one parse would give for the
    // high text alone.
    QTest::newRow("the high one refused") << "1"
                                          << "3 V" << false << "\"3 V\" is in V, not in F.";
}

void TestLimitText::bothLimits()
{
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    const LimitsEntry entry = LimitText::parseLimits(low, high, u"F", -3, english);
    QCOMPARE(entry.ok, ok);
    QCOMPARE(entry.error, error);
    if (ok) {
        // An empty field means no limit on that side, so presence is checked for each side on its
        // own.
        QCOMPARE(entry.limits.low.has_value(), !low.isEmpty());
        QCOMPARE(entry.limits.high.has_value(), !high.isEmpty());
    } else {
        // After a refusal neither limit is set, even when one of the texts was valid, so a caller
        // can't pick up half a pair.
        QVERIFY(!entry.limits.isSet());
    }
}

void TestLimitText::shownInTheChartsUnit_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("mF") << 0.0035 << -3 << english << "3.5";
    QTest::newRow("kΩ") << 200.0 << 3 << english << "0.2";
    // The digits come without group separators and without an exponent, even for a seven-digit
    // value.
    QTest::newRow("no prefix, no grouping") << 1234567.0 << 0 << english << "1234567";
    QTest::newRow("German") << 0.0035 << -3 << german << "3,5";
    QTest::newRow("negative µV") << -12e-6 << -6 << english << "-12";
}

// The round trip uses the same prefix and locale both ways. The unit V passed to parse is
// arbitrary, as the text holds only a number: 200 shown with prefix 3 is 0.2, which reads back as
// 200.
void TestLimitText::shownInTheChartsUnit()
{
    QFETCH(double, value);
    QFETCH(int, shown);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);

    QCOMPARE(LimitText::text(value, shown, locale), text);
    // What the field shows reads back as the same limit.
    QCOMPARE(*LimitText::parse(text, u"V", shown, locale).value, value);
}

// A level has no chart to supply a unit or a prefix, so the text has to name its unit. The 0.0 in
// the refused rows is a filler that is not compared.
void TestLimitText::levels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("unit"); // empty: refused
    QTest::addColumn<double>("value");

    QTest::newRow("volts") << "3.0V" << english << "V" << 3.0;
    QTest::newRow("millivolts, spaced") << "500 mV" << english << "V" << 0.5;
    QTest::newRow("lower case") << "500mv" << english << "V" << 0.5;
    QTest::newRow("amperes") << "2.5A" << english << "A" << 2.5;
    QTest::newRow("kilohms spelt out") << "10kohm" << english << "Ω" << 10000.0;
    QTest::newRow("microfarads") << "22uF" << english << "F" << 22e-6;
    QTest::newRow("hertz") << "50Hz" << english << "Hz" << 50.0;
    QTest::newRow("negative") << "-1.5V" << english << "V" << -1.5;
    QTest::newRow("German decimal comma") << "3,5V" << german << "V" << 3.5;
    QTest::newRow("no unit") << "3.0" << english << "" << 0.0;
    // LimitText::parse accepts a lone prefix because it is told the unit; here k leaves the
    // quantity open, so the text is refused.
    QTest::newRow("a prefix is no unit") << "3k" << english << "" << 0.0;
    QTest::newRow("unknown unit") << "3.0W" << english << "" << 0.0;
    QTest::newRow("no number") << "V" << english << "" << 0.0;
    QTest::newRow("empty") << "" << english << "" << 0.0;
}

void TestLimitText::levels()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(QString, unit);
    QFETCH(double, value);

    const LimitText::Level level = LimitText::parseLevel(text, locale);
    QCOMPARE(level.ok, !unit.isEmpty());
    // Refused rows end here, since unit and value are only meaningful when ok is true.
    if (unit.isEmpty()) {
        QVERIFY(level.error.contains(text.trimmed()));
        return;
    }
    QCOMPARE(level.unit, unit);
    QCOMPARE(level.value, value);
}

void TestLimitText::unitLimits()
{
    KindLimits limits;
    QString error;
    // The lists hold low and high limits in that order, and entries are paired by unit rather than
    // by position: 2.9V joins 3.6 V, while 20mA has no low partner.
    QVERIFY(LimitText::parseUnitLimits({"2.9V"}, {"3.6 V", "20mA"}, english, &limits, &error));
    QCOMPARE(limits.limitsOf({"DC", "V"}), (Limits {2.9, 3.6}));
    // A limit given for V covers both DC V and AC V, since only the unit was typed.
    QCOMPARE(limits.limitsOf({"AC", "V"}), (Limits {2.9, 3.6}));
    // 20 mA is stored as 0.02 A, and the low side stays open.
    QCOMPARE(limits.limitsOf({"DC", "A"}), (Limits {std::nullopt, 0.02}));
    QVERIFY(!limits.limitsOf({"Res", "Ω"}).isSet());
    // A kind's own limits come before its unit's.
    limits.setLimits("AC V", {1.0, 2.0});
    // Only AC V was given limits of its own, and they replace both of its unit's limits.
    QCOMPARE(limits.limitsOf({"AC", "V"}), (Limits {1.0, 2.0}));

    // The same object goes through the three failing calls, so the final isEmpty() shows that none
    // of them left a limit behind.
    KindLimits refused;
    QVERIFY(!LimitText::parseUnitLimits({"3V"}, {"2V"}, english, &refused, &error));
    QVERIFY(error.contains("above the high limit"));
    // A second high limit for the same unit is an error; neither the first nor the last one wins.
    QVERIFY(!LimitText::parseUnitLimits({}, {"2V", "3V"}, english, &refused, &error));
    QVERIFY(error.contains("More than one high limit"));
    // Without a unit there is no telling which kinds the limit is for, so a bare 3 is refused.
    QVERIFY(!LimitText::parseUnitLimits({"3"}, {}, english, &refused, &error));
    QVERIFY(refused.isEmpty());
}

QTEST_GUILESS_MAIN(TestLimitText)
#include "tst_limittext.moc"
