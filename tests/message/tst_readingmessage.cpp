// SPDX-License-Identifier: GPL-3.0-or-later
#include "daycount.h"
#include "flatjson.h"
#include "measurementkind.h"
#include "panelstate.h"
#include "readingmessage.h"
#include "shownreading.h"
#include "showreading.h"
#include "testrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include <cstring>

// The JSON of one reading: what the publisher writes, and the checks a
// collector relies on when it reads messages from the network.
class TestReadingMessage : public QObject
{
    Q_OBJECT

private slots:
    void oneFormWhateverTheLocale_data();
    void oneFormWhateverTheLocale();
    void sameBytesAsFromTheGridTexts_data();
    void sameBytesAsFromTheGridTexts();
    void roundTrips_data();
    void roundTrips();
    void timeHasOffsetAndMilliseconds_data();
    void timeHasOffsetAndMilliseconds();
    void refusesMalformed_data();
    void refusesMalformed();
    void readInPlaceAsTheFullParserReads_data();
    void readInPlaceAsTheFullParserReads();
    void takesWhatTheRecordShows_data();
    void takesWhatTheRecordShows();
    void refusesWhatTheRecordDoesNotShow_data();
    void refusesWhatTheRecordDoesNotShow();
    void takesNoTextsTheRecordCannotVouchFor_data();
    void takesNoTextsTheRecordCannotVouchFor();

private:
    static ReadingMessage sample();
    static QJsonObject sampleObject();
};

namespace {

const QUuid session = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));

// 17 December 2026, 10:15:30.123 local time.
QDateTime arrivalAt(int offsetSeconds)
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30, 123), Qt::OffsetFromUTC, offsetSeconds);
}

ShownReading readingOf(const ReadingRecord &payloadOnly, const QDateTime &arrival)
{
    const ReadingRecord record = ReadingRecord::fromPayload(payloadOnly.payload.data(), arrival);
    PanelState panel;
    ShowReading(panel, record);
    return ShownReading::of(panel, record, arrival);
}

// The message a publisher sends for `payloadOnly`, its panel showing
// `before` first when there is one.
ReadingMessage published(const ReadingRecord &payloadOnly,
                         std::optional<ReadingRecord> before = std::nullopt)
{
    const QDateTime arrival = arrivalAt(3600);
    const ReadingRecord record = ReadingRecord::fromPayload(payloadOnly.payload.data(), arrival);
    PanelState panel;
    if (before)
        ShowReading(panel, *before);
    ShowReading(panel, record);
    return ReadingMessage::fromShown(QStringLiteral("bench3-COM1"), session, 17,
                                     ShownReading::of(panel, record, arrival));
}

std::optional<double> valueOf(const GridValue &value)
{
    return value.hasValue() ? std::optional<double>(value.value) : std::nullopt;
}

// The message as publishers made it before: from the texts the log grid
// lists, in `locale`, with their numbers parsed back. Peers know this
// message; the form made from the decoded displays must be byte for byte
// the same in the C locale.
ReadingMessage fromGridTexts(const PanelState &panel, const ReadingRecord &record,
                             const QDateTime &arrival, const QLocale &locale)
{
    const QString func = functionName(record.functionCode());
    const QString main = panel.mainText.trimmedText(locale);
    const QString mainUnit = unitText(panel.mainUnit);
    const QString sub = panel.subText.trimmedText(locale);
    const QString subUnit = unitText(panel.subUnit);
    ReadingMessage m;
    m.meter = QStringLiteral("bench3-COM1");
    m.session = session;
    m.seq = 17;
    m.time = QDateTime(DayCount::toDate(record.date), DayCount::toTime(record.time),
                       Qt::OffsetFromUTC, arrival.offsetFromUtc());
    m.func = func;
    m.main = main;
    m.mainUnit = mainUnit;
    m.sub = sub;
    m.subUnit = subUnit;
    m.mainValue = valueOf(Measurement::valueOf(main, mainUnit, locale));
    m.mainSiUnit = Measurement::kindOf(func, mainUnit).unit;
    m.subValue = valueOf(Measurement::valueOf(sub, subUnit, locale));
    m.subSiUnit = Measurement::kindOf(func, subUnit).unit;
    m.overload = Measurement::valueOf(main, mainUnit, locale).state == GridValue::Overload;
    m.record = record;
    return m;
}

// The program's default locale for as long as it lives.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_before); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    QLocale m_before;
};

} // namespace

ReadingMessage TestReadingMessage::sample()
{
    // DC V, range 1: 4.101 V.
    return ReadingMessage::fromShown(QStringLiteral("bench3-COM1"), session, 17,
                                     readingOf(TestRecords::make(10, 1, 0, 4101), arrivalAt(3600)));
}

QJsonObject TestReadingMessage::sampleObject()
{
    return QJsonDocument::fromJson(sample().encode()).object();
}

void TestReadingMessage::oneFormWhateverTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    // Texts and values alike are in the message's own form: a comma the
    // grid writes never reaches the network.
    QTest::newRow("C") << "C";
    QTest::newRow("German") << "de_DE";
    QTest::newRow("Arabic") << "ar_EG";
}

void TestReadingMessage::oneFormWhateverTheLocale()
{
    QFETCH(QString, locale);
    const DefaultLocale inLocale {QLocale(locale)};
    const ReadingMessage m
        = ReadingMessage::fromShown(QStringLiteral("m"), session, 1,
                                    readingOf(TestRecords::make(10, 1, 0, 4101), arrivalAt(0)));
    QCOMPARE(m.func, QStringLiteral("DC"));
    QCOMPARE(m.main, QStringLiteral("4.101"));
    QCOMPARE(m.mainUnit, QStringLiteral("V"));
    QVERIFY(m.mainValue.has_value());
    QCOMPARE(*m.mainValue, 4.101);
    QCOMPARE(m.mainSiUnit, QStringLiteral("V"));
    QVERIFY(!m.overload);
    // The message holds the record itself, stamp and all.
    const QJsonObject object = QJsonDocument::fromJson(m.encode()).object();
    QCOMPARE(object.value("main").toString(), m.main);
    QCOMPARE(object.value("mainValue").toDouble(), 4.101);
    QCOMPARE(object.value("subValue").type(), QJsonValue::Null);
}

void TestReadingMessage::sameBytesAsFromTheGridTexts_data()
{
    QTest::addColumn<int>("function");
    // Every function code the meter sends, and one past them.
    for (int function = 0; function <= 12; ++function) {
        const QString name = functionName(std::uint8_t(function));
        QTest::addRow("%d %s", function,
                      qPrintable(name.isEmpty() ? QStringLiteral("(none)") : name))
            << function;
    }
}

void TestReadingMessage::sameBytesAsFromTheGridTexts()
{
    QFETCH(int, function);
    const QDateTime arrival = arrivalAt(3600);
    const QLocale c = QLocale::c();
    // Plain counts, a negative one, limits and overloads of every row, the
    // ends of the meter's 16 bits; each range code with a row and one
    // without; a fresh panel and one that showed AC V with its frequency,
    // whose texts stay where a record has no row.
    const int mainCounts[] = {0, 4101, -12, 599, 600, 6001, 32767, -32768};
    const int subCounts[] = {5000, -32768};
    const std::optional<ReadingRecord> befores[]
        = {std::nullopt, TestRecords::make(2, 3, 3, 2301, 5000)};
    int compared = 0;
    for (int mainRange = 0; mainRange <= 8; ++mainRange) {
        for (int subRange = 0; subRange <= 7; ++subRange) {
            for (const int mainCount : mainCounts) {
                for (const int subCount : subCounts) {
                    const ReadingRecord payload
                        = TestRecords::make(std::uint8_t(function), std::uint8_t(mainRange),
                                            std::uint8_t(subRange), mainCount, subCount);
                    const ReadingRecord record
                        = ReadingRecord::fromPayload(payload.payload.data(), arrival);
                    for (const auto &before : befores) {
                        PanelState panel;
                        if (before)
                            ShowReading(panel, *before);
                        ShowReading(panel, record);
                        const QByteArray expected
                            = fromGridTexts(panel, record, arrival, c).encode();
                        const ShownReading shown = ShownReading::of(panel, record, arrival);
                        const auto now = [&] {
                            return ReadingMessage::fromShown(QStringLiteral("bench3-COM1"), session,
                                                             17, shown)
                                .encode();
                        };
                        QCOMPARE(now(), expected);
                        // A comma the program's locale writes changes nothing.
                        const DefaultLocale german {QLocale(QLocale::German, QLocale::Germany)};
                        QCOMPARE(now(), expected);
                        ++compared;
                    }
                }
            }
        }
    }
    QCOMPARE(compared, 9 * 8 * 8 * 2 * 2);
}

void TestReadingMessage::roundTrips_data()
{
    QTest::addColumn<double>("value");
    // Values that need all 17 digits, tiny and huge ones: read back exactly.
    QTest::newRow("the record's own") << 4.101;
    QTest::newRow("one tenth") << 0.1;
    QTest::newRow("2.252e-05") << 2.252e-05;
    QTest::newRow("17 digits") << 0.30000000000000004;
    QTest::newRow("negative") << -123.456;
    QTest::newRow("huge") << 1.7976931348623157e308;
    QTest::newRow("smallest") << 4.9406564584124654e-324;
}

void TestReadingMessage::roundTrips()
{
    QFETCH(double, value);
    // Whatever the program's locale, numbers are written the same way.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    ReadingMessage m = sample();
    m.mainValue = value;
    const QByteArray json = m.encode();
    QLocale::setDefault(before);
    QVERIFY(!json.contains(' '));
    // Both readers get the very same double back.
    FlatJson flat;
    QVERIFY(flat.parse(json));
    const double inPlace = flat.value(QLatin1StringView("mainValue")).number;
    QVERIFY(std::memcmp(&inPlace, &value, sizeof value) == 0);
    const double parsed = QJsonDocument::fromJson(json).object().value("mainValue").toDouble();
    QVERIFY(std::memcmp(&parsed, &value, sizeof value) == 0);

    ReadingMessage back;
    QString error;
    if (value != *sample().mainValue) {
        // Read exactly, and so told apart from the record's value.
        QVERIFY(!ReadingMessage::decode(json, back, error));
        QVERIFY2(error.startsWith(u"\"mainValue\" is "), qPrintable(error));
        return;
    }
    QVERIFY2(ReadingMessage::decode(json, back, error), qPrintable(error));
    QCOMPARE(back, m);
    QCOMPARE(ReadingMessage::formatTime(back.time), ReadingMessage::formatTime(m.time));
    QVERIFY(std::memcmp(&back.record, &m.record, sizeof m.record) == 0);
}

void TestReadingMessage::timeHasOffsetAndMilliseconds_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    QTest::newRow("CET") << 3600 << "2026-12-17T10:15:30.123+01:00";
    QTest::newRow("UTC") << 0 << "2026-12-17T10:15:30.123+00:00";
    QTest::newRow("Newfoundland") << -(3 * 3600 + 1800) << "2026-12-17T10:15:30.123-03:30";
}

void TestReadingMessage::timeHasOffsetAndMilliseconds()
{
    QFETCH(int, offset);
    const ReadingMessage m = ReadingMessage::fromShown(
        QStringLiteral("m"), session, 1,
        readingOf(TestRecords::make(10, 1, 0, 4101), arrivalAt(offset)));
    QTEST(ReadingMessage::formatTime(m.time), "text");
    QFETCH(QString, text);
    QCOMPARE(QJsonDocument::fromJson(m.encode()).object().value("time").toString(), text);
    const QDateTime parsed = ReadingMessage::parseTime(text);
    QCOMPARE(parsed.offsetFromUtc(), offset);
    QCOMPARE(parsed.time(), QTime(10, 15, 30, 123));
}

void TestReadingMessage::refusesMalformed_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("says");

    auto with = [](const char *key, const QJsonValue &value) {
        QJsonObject o = sampleObject();
        if (value.isUndefined())
            o.remove(QLatin1String(key));
        else
            o.insert(QLatin1String(key), value);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    auto recordWith = [](auto change) {
        ReadingRecord r = sample().record;
        change(r);
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(&r), sizeof r).toBase64());
    };

    QTest::newRow("not JSON") << QByteArray("{\"v\":1,") << "not JSON";
    QTest::newRow("empty") << QByteArray() << "not JSON";
    QTest::newRow("array") << QByteArray("[1,2]") << "not a JSON object";
    QTest::newRow("version 2") << with("v", 2) << "version 2 is not 1";
    QTest::newRow("version as text") << with("v", "1") << "version \"1\" is not 1";
    QTest::newRow("no version") << with("v", QJsonValue::Undefined) << "\"v\" is missing";
    QTest::newRow("no meter") << with("meter", QJsonValue::Undefined) << "\"meter\" is missing";
    QTest::newRow("meter ../x") << with("meter", "../x") << "\"meter\"";
    QTest::newRow("meter a number") << with("meter", 3) << "\"meter\" is not a string";
    QTest::newRow("session not a UUID") << with("session", "abc") << "\"session\" is not a UUID";
    QTest::newRow("session in braces")
        << with("session", "{0f8fad5b-d9cb-469f-a165-70867728950e}") << "\"session\"";
    QTest::newRow("seq 0") << with("seq", 0) << "\"seq\" is not a whole number";
    QTest::newRow("seq 1.5") << with("seq", 1.5) << "\"seq\" is not a whole number";
    QTest::newRow("seq text") << with("seq", "17") << "\"seq\" is not a whole number";
    QTest::newRow("time without offset")
        << with("time", "2026-12-17T10:15:30.123") << "\"time\" is not a time";
    QTest::newRow("time without ms")
        << with("time", "2026-12-17T10:15:30+01:00") << "\"time\" is not a time";
    QTest::newRow("time 25 o'clock")
        << with("time", "2026-12-17T25:15:30.123+01:00") << "\"time\" is not a time";
    QTest::newRow("main a number") << with("main", 4.101) << "\"main\" is not a string";
    QTest::newRow("mainValue text")
        << with("mainValue", "4.101") << "\"mainValue\" is not a number";
    QTest::newRow("no subValue") << with("subValue", QJsonValue::Undefined)
                                 << "\"subValue\" is missing";
    QTest::newRow("overload 0") << with("overload", 0) << "\"overload\" is not true or false";
    QTest::newRow("record 23 bytes")
        << with("record", QByteArray(23, 'x').toBase64().data()) << "not 24 bytes";
    QTest::newRow("record 25 bytes")
        << with("record", QByteArray(25, 'x').toBase64().data()) << "not 24 bytes";
    QTest::newRow("record not base64") << with("record", QString(32, u'!')) << "not 24 bytes";
    QTest::newRow("record of another function")
        << with("record", recordWith([](ReadingRecord &r) { r.payload[0] = 4; }))
        << "the record's function";
    QTest::newRow("record of another time")
        << with("record", recordWith([](ReadingRecord &r) { r.time += 1.0 / 86400.0; }))
        << "the record's stamp";
    QTest::newRow("record of another day")
        << with("record", recordWith([](ReadingRecord &r) { r.date -= 1; }))
        << "the record's stamp";
}

void TestReadingMessage::refusesMalformed()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, says);
    ReadingMessage m;
    QString error;
    QVERIFY(!ReadingMessage::decode(json, m, error));
    QVERIFY2(error.contains(says), qPrintable(error));
}

void TestReadingMessage::readInPlaceAsTheFullParserReads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("inPlace"); // read without the full parser
    const QByteArray published = sample().encode();
    auto replaced = [&](const char *from, const QByteArray &to) {
        QByteArray json = published;
        if (!json.contains(from))
            qFatal("the sample has no %s", from);
        return json.replace(from, to);
    };
    ReadingMessage celsius = sample();
    celsius.mainUnit = QStringLiteral("\u00b0C");
    celsius.subUnit = QStringLiteral("\u03a9");
    QTest::newRow("as published") << published << true;
    QTest::newRow("units beyond ASCII") << celsius.encode() << true;
    QTest::newRow("escapes") << replaced("\"mainUnit\":\"V\"",
                                         R"("mainUnit":"a\"b\\c\/d\n\u00e9\u0000")")
                             << true;
    QTest::newRow("spaces around")
        << " \r\n\t" + QByteArray(published).replace(",", " ,\n ") + "\n " << true;
    QTest::newRow("-0") << replaced("\"mainValue\":4.101", "\"mainValue\":-0") << true;
    QTest::newRow("exponent") << replaced("\"mainValue\":4.101", "\"mainValue\":4101E-3") << true;
    QTest::newRow("seq 17.0") << replaced("\"seq\":17", "\"seq\":17.0") << true;
    QTest::newRow("seq past 2^53") << replaced("\"seq\":17", "\"seq\":9007199254740993") << true;
    QTest::newRow("seq past int64")
        << replaced("\"seq\":17", "\"seq\":92233720368547758070") << true;
    QTest::newRow("leading zero") << replaced("\"seq\":17", "\"seq\":017") << false;
    QTest::newRow("out of range") << replaced("\"mainValue\":4.101", "\"mainValue\":1e999")
                                  << false;
    QTest::newRow("surrogate pair")
        << replaced("\"mainUnit\":\"V\"", R"("mainUnit":"\ud83d\ude00")") << false;
    QTest::newRow("lone surrogate")
        << replaced("\"mainUnit\":\"V\"", R"("mainUnit":"\ud83d")") << false;
    QTest::newRow("bad UTF-8") << replaced("\"mainUnit\":\"V\"", "\"mainUnit\":\"\xff\"") << false;
    QTest::newRow("overlong UTF-8")
        << replaced("\"mainUnit\":\"V\"", "\"mainUnit\":\"\xc0\xaf\"") << false;
    QTest::newRow("raw tab") << replaced("\"mainUnit\":\"V\"", "\"mainUnit\":\"a\tb\"") << false;
    QTest::newRow("duplicate") << QByteArray(published).insert(1, "\"main\":\"9\",") << false;
    QTest::newRow("nested extra") << QByteArray(published).insert(1, "\"x\":{\"a\":[1]},") << false;
    QTest::newRow("escaped key") << replaced("\"main\":", "\"ma\\u0069n\":") << false;
    QTest::newRow("v as text") << replaced("\"v\":1", "\"v\":\"1\"") << true;
    QTest::newRow("trailing") << published + "x" << false;
    QTest::newRow("two objects") << published + published << false;
    QTest::newRow("empty") << QByteArray("{}") << true;
    QTest::newRow("array") << QByteArray("[]") << false;
}

void TestReadingMessage::readInPlaceAsTheFullParserReads()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, inPlace);
    FlatJson flat;
    QCOMPARE(flat.parse(json), inPlace);
    ReadingMessage fast;
    ReadingMessage full;
    QString fastError;
    QString fullError;
    const bool fastOk = ReadingMessage::decode(json, fast, fastError);
    QCOMPARE(fastOk, ReadingMessage::decodeDocument(json, full, fullError));
    QCOMPARE(fastError, fullError);
    if (fastOk) {
        QCOMPARE(fast, full);
        QVERIFY(std::memcmp(&*fast.mainValue, &*full.mainValue, sizeof(double)) == 0);
    }
}

void TestReadingMessage::takesWhatTheRecordShows_data()
{
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("main"); // as a publisher's grid in that locale wrote it
    const struct
    {
        const char *name;
        ReadingRecord record;
        const char *main; // a number with '.'
    } readings[] = {
        {"DC V", TestRecords::make(10, 1, 0, 4101), "4.101"},
        {"negative mV", TestRecords::make(10, 0, 0, -12), "-1.2"},
        {"kilohms", TestRecords::make(4, 1, 0, 4483), "4.483"},
        {"overload", TestRecords::make(10, 1, 0, 6001), nullptr},
        {"NCV", TestRecords::make(7, 0, 0, 0), nullptr},
        {"AC V with frequency", TestRecords::make(2, 3, 3, 2301, 5000), "230.1"},
        {"frequency with duty cycle", TestRecords::make(6, 0, 2, 4999, 500), "4.999"},
        {"whole amperes", TestRecords::make(0, 1, 0, 12), "12"},
    };
    // Publishers before this one wrote the separator of their grid's
    // locale: a point, a comma, the Arabic one. Readers still take them.
    for (const char *locale : {"C", "de_DE", "ar_EG"}) {
        for (const auto &r : readings) {
            const QString point = QLocale(QLatin1String(locale)).decimalPoint();
            QTest::addRow("%s, %s", r.name, locale)
                << r.record << QString::fromLatin1(locale)
                << (r.main ? QString::fromLatin1(r.main).replace(u'.', point)
                           : published(r.record).main);
        }
    }
}

void TestReadingMessage::takesWhatTheRecordShows()
{
    QFETCH(ReadingRecord, record);
    QFETCH(QString, locale);
    const QDateTime arrival = arrivalAt(3600);
    const ReadingRecord stamped = ReadingRecord::fromPayload(record.payload.data(), arrival);
    PanelState panel;
    ShowReading(panel, stamped);
    const ReadingMessage sent = fromGridTexts(panel, stamped, arrival, QLocale(locale));
    QTEST(sent.main, "main");
    ReadingMessage m;
    QString error;
    QVERIFY2(ReadingMessage::decode(sent.encode(), m, error), qPrintable(error));
    QCOMPARE(m, sent);
}

void TestReadingMessage::refusesWhatTheRecordDoesNotShow_data()
{
    QTest::addColumn<ReadingMessage>("message");
    QTest::addColumn<QString>("says");
    // Resistance, range 1: 4.483 kΩ.
    const ReadingMessage ohms = published(TestRecords::make(4, 1, 0, 4483));
    const auto with = [&](auto change) {
        ReadingMessage m = ohms;
        change(m);
        return m;
    };
    QTest::newRow("another number")
        << with([](ReadingMessage &m) { m.main = QStringLiteral("999.9"); })
        << "the record's main display shows \"4.483 k\u03a9\", not \"999.9 k\u03a9\"";
    QTest::newRow("the digits cut short")
        << with([](ReadingMessage &m) { m.main = QStringLiteral("4.48"); }) << "main display";
    QTest::newRow("a separator no locale writes")
        << with([](ReadingMessage &m) { m.main = QStringLiteral("4;483"); }) << "main display";
    QTest::newRow("a separator and more")
        << with([](ReadingMessage &m) { m.main = QStringLiteral("4. 483"); }) << "main display";
    QTest::newRow("no separator") << with([](ReadingMessage &m) {
        m.main = QStringLiteral("4483");
    }) << "main display";
    QTest::newRow("another unit") << with([](ReadingMessage &m) {
        m.mainUnit = QStringLiteral("V");
    }) << "main display";
    QTest::newRow("another value") << with([](ReadingMessage &m) { m.mainValue = 1e300; })
                                   << "\"mainValue\" is 1e+300, the record's 4483";
    QTest::newRow("no value") << with([](ReadingMessage &m) { m.mainValue.reset(); })
                              << "\"mainValue\" is null, the record's 4483";
    QTest::newRow("another SI unit")
        << with([](ReadingMessage &m) { m.mainSiUnit = QStringLiteral("V,evil=1"); })
        << "\"mainSiUnit\" is \"V,evil=1\"";
    QTest::newRow("an overload") << with([](ReadingMessage &m) { m.overload = true; })
                                 << "\"overload\" is true, the record's false";
    QTest::newRow("a secondary text")
        << with([](ReadingMessage &m) { m.sub = QStringLiteral("50.00"); })
        << "the record's sub display shows \"--- ---\"";
    QTest::newRow("a secondary value")
        << with([](ReadingMessage &m) { m.subValue = 50; }) << "\"subValue\" is 50";
    QTest::newRow("a secondary SI unit")
        << with([](ReadingMessage &m) { m.subSiUnit = QStringLiteral("Hz"); }) << "\"subSiUnit\"";

    const ReadingMessage over = published(TestRecords::make(10, 1, 0, 6001));
    ReadingMessage notOver = over;
    notOver.overload = false;
    QTest::newRow("an overload denied") << notOver << "\"overload\" is false, the record's true";
    ReadingMessage overValue = over;
    overValue.mainValue = 6.001;
    QTest::newRow("an overload's value")
        << overValue << "\"mainValue\" is 6.001, the record's null";
}

void TestReadingMessage::refusesWhatTheRecordDoesNotShow()
{
    QFETCH(ReadingMessage, message);
    QFETCH(QString, says);
    ReadingMessage m;
    QString error;
    QVERIFY(!ReadingMessage::decode(message.encode(), m, error));
    QVERIFY2(error.contains(says), qPrintable(error));
}

void TestReadingMessage::takesNoTextsTheRecordCannotVouchFor_data()
{
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("mainUnit");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("subUnit");
    // The publisher's panel showed AC 230.1 V at 50.00 Hz before each.
    QTest::newRow("DC V, range code without a row") << TestRecords::make(10, 9, 0, 4101) << "--.---"
                                                    << "V"
                                                    << "---"
                                                    << "---";
    QTest::newRow("AC A, range code without a row: the unit is A")
        << TestRecords::make(0, 7, 0, 4101) << "--.---"
        << "A"
        << "0.00"
        << "Hz";
    QTest::newRow("AC V, secondary range code without a row")
        << TestRecords::make(2, 3, 9, 2301, 5000) << "230.1"
        << "V"
        << "--.---"
        << "kHz";
    QTest::newRow("function code above 11") << TestRecords::make(12, 1, 0, 4101) << "--.---"
                                            << "V"
                                            << "--.---"
                                            << "kHz";
}

void TestReadingMessage::takesNoTextsTheRecordCannotVouchFor()
{
    QFETCH(ReadingRecord, record);
    const ReadingMessage sent = published(record, TestRecords::make(2, 3, 3, 2301, 5000));
    QCOMPARE(sent.main, QStringLiteral("230.1")); // the previous reading's
    // Whatever a message claims where the record says nothing is not taken.
    QFETCH(QString, main);
    QFETCH(QString, sub);
    ReadingMessage forged = sent;
    if (main == u"--.---") {
        forged.main = QStringLiteral("999.9");
        forged.mainValue = 1e300;
        forged.mainSiUnit = QStringLiteral("V,evil=1");
        forged.overload = true;
    }
    if (sub == u"--.---") {
        forged.sub = QStringLiteral("1");
        forged.subValue = 7;
    }
    for (const ReadingMessage &message : {sent, forged}) {
        ReadingMessage m;
        QString error;
        // The record is the reading: it is taken, with what it shows.
        QVERIFY2(ReadingMessage::decode(message.encode(), m, error), qPrintable(error));
        QCOMPARE(m.record, sent.record);
        QTEST(m.main, "main");
        QTEST(m.mainUnit, "mainUnit");
        QTEST(m.sub, "sub");
        QTEST(m.subUnit, "subUnit");
        if (m.main == u"--.---") {
            QCOMPARE(m.mainValue, std::nullopt);
            QCOMPARE(m.mainSiUnit, m.mainUnit == u"A" ? QStringLiteral("A") : QStringLiteral("V"));
            QVERIFY(!m.overload);
        }
        if (m.sub == u"--.---")
            QCOMPARE(m.subValue, std::nullopt);
        // What was taken reads back the same.
        ReadingMessage again;
        QVERIFY2(ReadingMessage::decode(m.encode(), again, error), qPrintable(error));
        QCOMPARE(again, m);
    }
}

QTEST_GUILESS_MAIN(TestReadingMessage)
#include "tst_readingmessage.moc"
