// SPDX-License-Identifier: GPL-3.0-or-later
// What the collector takes from the network: the input's first line is a
// topic, the rest the message. Whatever it is, nothing crashes; a reading
// taken has a meter name that stays inside the archive's folder, agrees
// with its topic and its record, encodes and decodes to the same message,
// and makes one line of line protocol; anything turned away says why in
// printable text. The message read in place is the one the full JSON
// parser reads.

#include "influxline.h"
#include "metername.h"
#include "readingintake.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = input.indexOf('\n');
    const QString topic = QString::fromUtf8(end < 0 ? input : input.left(end));
    const QByteArray payload = end < 0 ? QByteArray() : input.mid(end + 1);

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

    const QByteArray line = InfluxLine::fromMessage(m);
    check(line.endsWith('\n') && line.count('\n') == 1, "not one line of line protocol");
    return 0;
}
