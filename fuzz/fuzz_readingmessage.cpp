// SPDX-License-Identifier: GPL-3.0-or-later
// What the collector takes from the network: the input's first line is a
// topic, the rest the message. Whatever it is, nothing crashes; a reading
// taken has a meter name that stays inside the archive's folder, agrees
// with its topic and its record, encodes and decodes to the same message,
// and makes one line of line protocol (none where the record's main
// display has no row) that a reader of the protocol, written here from its
// grammar, reads as exactly the tags kind and meter, the fields value (if
// any) and overload as the record shows them, and a time InfluxDB holds;
// anything turned away says why in printable text. The message read in
// place is the one the full JSON parser reads. The topic, as any text,
// also goes through the escaping of a tag value and must read back.

#include "influxline.h"
#include "metername.h"
#include "readingintake.h"
#include "recordreading.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "reading message: %s\n", what);
        std::abort();
    }
}

bool isPrintable(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

// One line of InfluxDB 1.x line protocol, read from its grammar:
//
//   measurement(,tagkey=tagvalue)* fieldkey=fieldvalue(,fieldkey=fieldvalue)* timestamp\n
//
// In names and tag values a ',', '=' or ' ' right after a backslash belongs
// to the text (and the backslash goes); any other backslash stands as it is.
// Field values here are floats and booleans.
struct Point
{
    std::string measurement;
    std::map<std::string, std::string> tags;
    std::map<std::string, std::string> fields; // as written
    std::string tagOrder; // keys as they came, separated by '|'
    long long time = 0;
};

class LineReader
{
public:
    explicit LineReader(const QByteArray &line)
        : m_text(line.constData(), std::size_t(line.size()))
    {
    }

    std::optional<Point> read()
    {
        if (m_text.empty() || m_text.back() != '\n')
            return std::nullopt;
        m_text.pop_back();
        if (m_text.find('\n') != std::string::npos || m_text.find('\r') != std::string::npos)
            return std::nullopt;
        Point p;
        if (!name(", ", p.measurement, false) || p.measurement.empty())
            return std::nullopt;
        while (peek() == ',') {
            ++m_at;
            std::string key;
            std::string value;
            if (!name(",= ", key, true) || key.empty() || peek() != '=')
                return std::nullopt;
            ++m_at;
            if (!name(", ", value, true) || value.empty() || p.tags.count(key))
                return std::nullopt;
            p.tagOrder += key + '|';
            p.tags[key] = value;
        }
        if (peek() != ' ')
            return std::nullopt;
        do {
            ++m_at;
            std::string key;
            if (!name(",= ", key, true) || key.empty() || peek() != '=')
                return std::nullopt;
            ++m_at;
            const std::size_t end = m_text.find_first_of(", ", m_at);
            if (end == std::string::npos || p.fields.count(key))
                return std::nullopt;
            p.fields[key] = m_text.substr(m_at, end - m_at);
            m_at = end;
        } while (peek() == ',');
        if (peek() != ' ')
            return std::nullopt;
        ++m_at;
        const std::string stamp = m_text.substr(m_at);
        if (!isInteger(stamp))
            return std::nullopt;
        errno = 0;
        char *end = nullptr;
        p.time = std::strtoll(stamp.c_str(), &end, 10);
        if (errno != 0 || *end != '\0')
            return std::nullopt;
        return p;
    }

    static bool isInteger(const std::string &text)
    {
        std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
        if (i == text.size())
            return false;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
        }
        return true;
    }

    // -?digits(.digits)?(e[+-]?digits)?
    static bool isFloat(const std::string &text)
    {
        std::size_t i = 0;
        const auto digits = [&] {
            const std::size_t from = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
            return i > from;
        };
        if (i < text.size() && text[i] == '-')
            ++i;
        if (!digits())
            return false;
        if (i < text.size() && text[i] == '.') {
            ++i;
            if (!digits())
                return false;
        }
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                ++i;
            if (!digits())
                return false;
        }
        return i == text.size();
    }

private:
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }

    // Reads up to an unescaped character of `ends` (or the end). Tag keys,
    // tag values and field keys escape '=' too, and a tag value may not
    // hold an unescaped one.
    bool name(const char *ends, std::string &out, bool escapesEquals)
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            const char next = m_at + 1 < m_text.size() ? m_text[m_at + 1] : '\0';
            if (c == '\\' && (next == ',' || next == ' ' || (escapesEquals && next == '='))) {
                out += next;
                m_at += 2;
                continue;
            }
            if (c != '\0' && std::strchr(ends, c))
                return true;
            if (escapesEquals && c == '=')
                return false;
            out += c;
            ++m_at;
        }
        return true;
    }

    std::string m_text;
    std::size_t m_at = 0;
};

// The escaping of tag values must give back any text, but for what a tag
// value cannot hold: line ends (spaces instead) and trailing backslashes.
void checkEscaping(const QString &text)
{
    QByteArray expected = text.toUtf8();
    expected.replace('\n', ' ').replace('\r', ' ');
    while (expected.endsWith('\\'))
        expected.chop(1);
    const QByteArray escaped = InfluxLine::escapeKey(text);
    check(escaped.isEmpty() == expected.isEmpty(), "the escaping lost a whole text");
    if (escaped.isEmpty())
        return;
    const std::optional<Point> p
        = LineReader("voltari,kind=" + escaped + ",meter=m overload=false 0\n").read();
    check(p.has_value(), "an escaped tag value breaks its line");
    check(p->tags.size() == 2 && p->tags.count("kind") && p->tags.count("meter")
              && p->tags.at("meter") == "m",
          "an escaped tag value adds or eats tags");
    check(p->tags.at("kind") == expected.toStdString(), "an escaped tag value reads back wrong");
}

void checkLine(const ReadingMessage &m)
{
    const QByteArray line = InfluxLine::fromMessage(m);
    const RecordReading reading = RecordReading::of(m.record);
    check(line.isEmpty() == !reading.mainKnown,
          "a line made where the record has no value, or none where it has");
    if (line.isEmpty())
        return;
    const std::optional<Point> p = LineReader(line).read();
    check(p.has_value(), "the line is not line protocol");
    check(p->measurement == InfluxLine::Measurement, "another measurement");
    check(p->tagOrder == "kind|meter|", "the tags are not kind and meter, in that order");
    check(p->tags.at("kind") == reading.kind().name().toStdString(),
          "the kind is not the record's");
    check(p->tags.at("meter") == m.meter.toStdString(), "the meter is not the message's");

    const GridValue value = reading.mainValue();
    check(p->fields.size() == (value.hasValue() ? 2u : 1u) && p->fields.count("overload"),
          "the fields are not value and overload");
    check(p->fields.at("overload")
              == (value.state == GridValue::Overload ? std::string("true") : "false"),
          "the overload is not the record's");
    if (value.hasValue()) {
        const std::string &text = p->fields.at("value");
        check(LineReader::isFloat(text), "the value is not a float");
        const double read = std::strtod(text.c_str(), nullptr);
        check(std::memcmp(&read, &value.value, sizeof read) == 0, "the value is not the record's");
    }
    // InfluxDB keeps the two lowest and the highest nanosecond for itself.
    check(p->time >= -9'223'372'036'854'775'806LL && p->time <= 9'223'372'036'854'775'806LL,
          "a time InfluxDB does not hold");
    check(p->time == m.time.toMSecsSinceEpoch() * 1'000'000, "the time is not the message's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = input.indexOf('\n');
    const QString topic = QString::fromUtf8(end < 0 ? input : input.left(end));
    const QByteArray payload = end < 0 ? QByteArray() : input.mid(end + 1);

    checkEscaping(topic);

    // Read in place or by the full parser, a message means the same.
    ReadingMessage fast;
    ReadingMessage full;
    QString fastError;
    QString fullError;
    const bool fastOk = ReadingMessage::decode(payload, fast, fastError);
    check(fastOk == ReadingMessage::decodeDocument(payload, full, fullError),
          "the two parsers disagree");
    check(fastError == fullError, "the two parsers give different reasons");
    check(!fastOk || fast == full, "the two parsers read different messages");

    const ReadingIntake in = ReadingIntake::take(u"voltari", topic, payload);
    check(isPrintable(in.meter), "the key is not printable");
    if (!in.ok) {
        check(!in.error.isEmpty(), "turned away without a reason");
        check(isPrintable(in.error), "the reason is not printable");
        return 0;
    }
    const ReadingMessage &m = in.message;
    check(MeterName::isValid(in.meter), "an invalid meter name was taken");
    check(!in.meter.contains(u'/') && !in.meter.startsWith(u'.'), "a name that leaves the folder");
    check(m.meter == in.meter, "the message and its topic name different meters");
    check(topic == QStringLiteral("voltari/") + in.meter + QStringLiteral("/reading"),
          "the topic is not the meter's");

    ReadingMessage again;
    QString error;
    check(ReadingMessage::decode(m.encode(), again, error), "the encoded message does not decode");
    check(again == m, "the message does not survive encoding");

    checkLine(m);
    return 0;
}
