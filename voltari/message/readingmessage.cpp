// SPDX-License-Identifier: GPL-3.0-or-later
#include "readingmessage.h"

#include "daycount.h"
#include "flatjson.h"
#include "measurementkind.h"
#include "metername.h"
#include "recordreading.h"
#include "shownreading.h"
#include "showreading.h"
#include "textbuffer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <cstring>

namespace {

// The largest sequence number a JSON reader keeps exactly as a double.
constexpr double maxSeq = 9007199254740992.0; // 2^53

QJsonValue number(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

int digits(QStringView text, qsizetype at, qsizetype count, bool &ok)
{
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// The decimal separators of every locale: a publisher's grid writes its
// numbers with its own.
const QStringList &decimalPoints()
{
    static const QStringList points = [] {
        QStringList list;
        for (const QLocale &locale : QLocale::matchingLocales(
                 QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            if (const QString point = locale.decimalPoint(); !list.contains(point))
                list += point;
        }
        return list;
    }();
    return points;
}

// A display's text as the grid lists it, with '.' for the separator: the
// C locale's, written without a QLocale shared between threads.
QString plainText(DisplayText text)
{
    static thread_local TextBuffer buffer;
    buffer.clear();
    text.appendTrimmedText(buffer, u".");
    return buffer.toString();
}

// Whether `shown` is the display's text as a grid in some locale writes it:
// only the decimal separator may differ. On every message: no allocation.
bool showsText(QStringView shown, DisplayText text)
{
    static thread_local TextBuffer buffer;
    buffer.clear();
    text.appendTrimmedText(buffer, u".");
    const QStringView plain = buffer.view();
    const int decimals = text.isNumber() ? text.kind() - DisplayText::Number0 : 0;
    if (decimals == 0)
        return shown == plain;
    const QStringView whole = plain.chopped(decimals + 1);
    const QStringView fraction = plain.right(decimals);
    return shown.size() > whole.size() + fraction.size() && shown.startsWith(whole)
        && shown.endsWith(fraction)
        && decimalPoints().contains(
            shown.sliced(whole.size(), shown.size() - whole.size() - fraction.size()));
}

std::optional<double> valueOf(const GridValue &value)
{
    return value.hasValue() ? std::optional<double>(value.value) : std::nullopt;
}

QStringView siUnitOf(Unit unit)
{
    return QStringView(Measurement::scaleOf(unit).siUnit);
}

QString numberText(const std::optional<double> &value)
{
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest)
                 : QStringLiteral("null");
}

// One display of a message against the record: its text, unit, SI value
// and SI unit.
struct Display
{
    const char *name; // "main", "sub"
    QString &text;
    QString &unit;
    std::optional<double> &value;
    QString &siUnit;
};

QString checkDisplay(const Display &d, bool known, DisplayText text, Unit unit)
{
    const QStringView unitName = unitTextView(unit);
    if (!known) {
        // The publisher's grid shows the previous reading's texts here,
        // which the record cannot vouch for: a reader takes what a panel
        // without an earlier reading shows.
        d.text = plainText(text);
        d.unit = unitName.toString();
        d.value.reset();
        d.siUnit = siUnitOf(unit).toString();
        return {};
    }
    const QLatin1String name(d.name);
    if (!showsText(d.text, text) || d.unit != unitName)
        return QStringLiteral("the record's %1 display shows \"%2 %3\", not \"%4 %5\"")
            .arg(name, plainText(text), unitName.toString(), d.text, d.unit);
    if (const std::optional<double> value = valueOf(Measurement::valueOf(text, unit));
        d.value != value)
        return QStringLiteral("\"%1Value\" is %2, the record's %3")
            .arg(name, numberText(d.value), numberText(value));
    if (const QStringView si = siUnitOf(unit); d.siUnit != si)
        return QStringLiteral("\"%1SiUnit\" is \"%2\", the record's \"%3\"")
            .arg(name, d.siUnit, si);
    return {};
}

// The texts and values a reader uses must be the record's: the record is
// what it keeps.
QString checkAgainstRecord(ReadingMessage &m)
{
    const RecordReading r = RecordReading::of(m.record);
    if (QString error = checkDisplay({"main", m.main, m.mainUnit, m.mainValue, m.mainSiUnit},
                                     r.mainKnown, r.main, r.mainUnit);
        !error.isEmpty())
        return error;
    const bool overload = r.mainKnown && r.mainValue().state == GridValue::Overload;
    if (r.mainKnown && m.overload != overload)
        return QStringLiteral("\"overload\" is %1, the record's %2")
            .arg(m.overload ? u"true" : u"false", overload ? u"true" : u"false");
    m.overload = overload;
    return checkDisplay({"sub", m.sub, m.subUnit, m.subValue, m.subSiUnit}, r.subKnown, r.sub,
                        r.subUnit);
}

// A member of a message as the checks see it, whichever parser read it.
struct Member
{
    enum Kind { Missing, String, Number, Bool, Null, Other };
    Kind kind = Missing;
    QString text;
    double number = 0;
    bool boolean = false;
};

// The members of a document a full JSON parser read.
class DocumentMembers
{
public:
    explicit DocumentMembers(const QJsonObject &object)
        : m_object(object)
    {
    }

    Member member(const char *key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        switch (v.type()) {
        case QJsonValue::Undefined:
            return {};
        case QJsonValue::String:
            return {Member::String, v.toString(), 0, false};
        case QJsonValue::Double:
            return {Member::Number, {}, v.toDouble(), false};
        case QJsonValue::Bool:
            return {Member::Bool, {}, 0, v.toBool()};
        case QJsonValue::Null:
            return {Member::Null, {}, 0, false};
        default:
            return {Member::Other, {}, 0, false};
        }
    }
    // The member as JSON, for a message that quotes it.
    QString json(const char *key) const
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray {m_object.value(QLatin1String(key))})
                                     .toJson(QJsonDocument::Compact)
                                     .chopped(1)
                                     .mid(1));
    }

private:
    const QJsonObject &m_object;
};

// The members FlatJson read in place.
class FlatMembers
{
public:
    explicit FlatMembers(const FlatJson &json)
        : m_json(json)
    {
    }

    Member member(const char *key) const
    {
        const FlatJson::Value v = m_json.value(QLatin1StringView(key));
        switch (v.kind) {
        case FlatJson::Kind::Missing:
            return {};
        case FlatJson::Kind::String:
            return {Member::String, FlatJson::text(v), 0, false};
        case FlatJson::Kind::Number:
            return {Member::Number, {}, v.number, false};
        case FlatJson::Kind::True:
        case FlatJson::Kind::False:
            return {Member::Bool, {}, 0, v.kind == FlatJson::Kind::True};
        case FlatJson::Kind::Null:
            return {Member::Null, {}, 0, false};
        }
        return {};
    }
    // Never quoted: a message FlatJson read that fails a check is read
    // again by the full parser, whose words the reason uses.
    QString json(const char *) const { return {}; }

private:
    const FlatJson &m_json;
};

// Reads a member of the given type; says what is wrong otherwise.
template<class Members>
class Fields
{
public:
    explicit Fields(const Members &members)
        : m_members(members)
    {
    }

    const QString &error() const { return m_error; }

    QString string(const char *key)
    {
        Member v = m_members.member(key);
        if (v.kind != Member::String)
            return fail(key, v, "a string"), QString();
        return std::move(v.text);
    }
    std::optional<double> numberOrNull(const char *key)
    {
        const Member v = m_members.member(key);
        if (v.kind == Member::Null)
            return std::nullopt;
        if (v.kind != Member::Number)
            return fail(key, v, "a number or null"), std::nullopt;
        return v.number;
    }
    bool boolean(const char *key)
    {
        const Member v = m_members.member(key);
        if (v.kind != Member::Bool)
            return fail(key, v, "true or false"), false;
        return v.boolean;
    }
    // A whole number from 1 on.
    qint64 counter(const char *key)
    {
        const Member v = m_members.member(key);
        const double d = v.number;
        if (v.kind != Member::Number || d < 1 || d > maxSeq || d != std::trunc(d))
            return fail(key, v, "a whole number from 1"), 0;
        return qint64(d);
    }

    void fail(const char *key, const Member &v, const char *what)
    {
        if (!m_error.isEmpty())
            return;
        m_error = v.kind != Member::Missing
            ? QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(what))
            : QStringLiteral("\"%1\" is missing").arg(QLatin1String(key));
    }
    void failWith(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
    }

private:
    const Members &m_members;
    QString m_error;
};

template<class Members>
bool readMessage(const Members &members, ReadingMessage &m, QString &error)
{
    const Member version = members.member("v");
    if (version.kind != Member::Number || version.number != ReadingMessage::Version) {
        error = version.kind == Member::Missing ? QStringLiteral("\"v\" is missing")
                                                : QStringLiteral("version %1 is not %2")
                                                      .arg(members.json("v"))
                                                      .arg(ReadingMessage::Version);
        return false;
    }

    Fields f(members);
    m.meter = f.string("meter");
    const QString session = f.string("session");
    m.seq = f.counter("seq");
    const QString time = f.string("time");
    m.func = f.string("func");
    m.main = f.string("main");
    m.mainUnit = f.string("mainUnit");
    m.sub = f.string("sub");
    m.subUnit = f.string("subUnit");
    m.mainValue = f.numberOrNull("mainValue");
    m.mainSiUnit = f.string("mainSiUnit");
    m.subValue = f.numberOrNull("subValue");
    m.subSiUnit = f.string("subSiUnit");
    m.overload = f.boolean("overload");
    const QString record = f.string("record");
    if (f.error().isEmpty()) {
        if (const QString nameError = MeterName::check(m.meter); !nameError.isEmpty())
            f.failWith(QStringLiteral("\"meter\": %1").arg(nameError));
    }
    if (f.error().isEmpty()) {
        m.session = QUuid::fromString(session);
        if (m.session.isNull() || session.size() != 36)
            f.failWith(QStringLiteral("\"session\" is not a UUID"));
    }
    if (f.error().isEmpty()) {
        m.time = ReadingMessage::parseTime(time);
        if (!m.time.isValid())
            f.failWith(QStringLiteral("\"time\" is not a time such as "
                                      "2026-12-17T10:15:30.123+01:00"));
    }
    if (f.error().isEmpty()) {
        const auto bytes = QByteArray::fromBase64Encoding(record.toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes || bytes.decoded.size() != qsizetype(sizeof(ReadingRecord))
            || record.size() != 32)
            f.failWith(QStringLiteral("\"record\" is not 24 bytes in base64"));
        else
            std::memcpy(&m.record, bytes.decoded.constData(), sizeof(ReadingRecord));
    }
    if (f.error().isEmpty()) {
        // The record is what a reader writes to its log: it must be the
        // reading this message describes.
        if (functionName(m.record.functionCode()) != m.func)
            f.failWith(QStringLiteral("the record's function is not \"%1\"").arg(m.func));
        else if (m.record.date != DayCount::fromDate(m.time.date())
                 || m.record.time != DayCount::fromTime(m.time.time()))
            f.failWith(QStringLiteral("the record's stamp is not the message's time"));
    }
    if (f.error().isEmpty())
        f.failWith(checkAgainstRecord(m));
    error = f.error();
    return error.isEmpty();
}

} // namespace

ReadingMessage ReadingMessage::fromShown(const QString &meter, const QUuid &session, qint64 seq,
                                         const ShownReading &reading)
{
    ReadingMessage m;
    m.meter = meter;
    m.session = session;
    m.seq = seq;
    m.time = QDateTime(DayCount::toDate(reading.record.date), DayCount::toTime(reading.record.time),
                       Qt::OffsetFromUTC, reading.utcOffset);
    m.func = functionName(reading.record.functionCode());
    m.main = plainText(reading.main);
    m.mainUnit = unitText(reading.mainUnit);
    m.sub = plainText(reading.sub);
    m.subUnit = unitText(reading.subUnit);
    const GridValue main = Measurement::valueOf(reading.main, reading.mainUnit);
    m.mainValue = valueOf(main);
    m.mainSiUnit = siUnitOf(reading.mainUnit).toString();
    m.subValue = valueOf(Measurement::valueOf(reading.sub, reading.subUnit));
    m.subSiUnit = siUnitOf(reading.subUnit).toString();
    m.overload = main.state == GridValue::Overload;
    m.record = reading.record;
    return m;
}

QString ReadingMessage::formatTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        + QStringLiteral("%1%2:%3")
              .arg(QChar(offset < 0 ? u'-' : u'+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime ReadingMessage::parseTime(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss.zzz+hh:mm
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd";
    if (text.size() != qsizetype(std::strlen(shape)))
        return {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char s = shape[i];
        const QChar c = text[i];
        const bool fits = s == 'd' ? (c >= u'0' && c <= u'9')
            : s == '+'             ? (c == u'+' || c == u'-')
                                   : c == QLatin1Char(s);
        if (!fits)
            return {};
    }
    bool ok = true;
    const QDate date(digits(text, 0, 4, ok), digits(text, 5, 2, ok), digits(text, 8, 2, ok));
    const QTime time(digits(text, 11, 2, ok), digits(text, 14, 2, ok), digits(text, 17, 2, ok),
                     digits(text, 20, 3, ok));
    const int hours = digits(text, 24, 2, ok);
    const int minutes = digits(text, 27, 2, ok);
    if (!ok || !date.isValid() || !time.isValid() || hours > 23 || minutes > 59)
        return {};
    const int offset = (text[23] == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

QByteArray ReadingMessage::encode() const
{
    const QByteArray recordBytes(reinterpret_cast<const char *>(&record), sizeof record);
    const QJsonObject object {
        {QLatin1String("v"), Version},
        {QLatin1String("meter"), meter},
        {QLatin1String("session"), session.toString(QUuid::WithoutBraces)},
        {QLatin1String("seq"), double(seq)},
        {QLatin1String("time"), formatTime(time)},
        {QLatin1String("func"), func},
        {QLatin1String("main"), main},
        {QLatin1String("mainUnit"), mainUnit},
        {QLatin1String("sub"), sub},
        {QLatin1String("subUnit"), subUnit},
        {QLatin1String("mainValue"), number(mainValue)},
        {QLatin1String("mainSiUnit"), mainSiUnit},
        {QLatin1String("subValue"), number(subValue)},
        {QLatin1String("subSiUnit"), subSiUnit},
        {QLatin1String("overload"), overload},
        {QLatin1String("record"), QString::fromLatin1(recordBytes.toBase64())},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool ReadingMessage::decode(QByteArrayView json, ReadingMessage &m, QString &error)
{
    // Nearly every message is read in place; the rest, and every reason
    // for turning one away, come from the full parser.
    FlatJson flat;
    QString ignored;
    if (flat.parse(json) && readMessage(FlatMembers(flat), m, ignored))
        return true;
    return decodeDocument(json, m, error);
}

bool ReadingMessage::decodeDocument(QByteArrayView json, ReadingMessage &m, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON: %1").arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    return readMessage(DocumentMembers(object), m, error);
}
