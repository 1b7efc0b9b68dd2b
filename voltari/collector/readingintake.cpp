// SPDX-License-Identifier: GPL-3.0-or-later
#include "readingintake.h"

#include "influxline.h"
#include "metername.h"
#include "networktext.h"

ReadingIntake ReadingIntake::take(QStringView prefix, QStringView topic, QByteArrayView payload,
                                  qint64 payloadSize)
{
    ReadingIntake in;
    // PREFIX/<meter>/reading: the broker sends only what the subscription
    // matches, but the topic is read as if it could be anything.
    static constexpr QStringView suffix = u"/reading";
    QStringView name;
    if (topic.size() > prefix.size() + suffix.size() + 1 && topic.startsWith(prefix)
        && topic[prefix.size()] == u'/' && topic.endsWith(suffix))
        name = topic.mid(prefix.size() + 1, topic.size() - prefix.size() - 1 - suffix.size());
    else
        name = topic;
    if (const QString nameError = MeterName::check(name); !nameError.isEmpty()) {
        in.meter = printable(name);
        // The check's own reason, which quotes the name as it came: made
        // printable like the topic. A name it quotes is at most MaxLength
        // characters, so the reason is bounded without cutting it short.
        in.error = QStringLiteral("the topic %1: %2")
                       .arg(printable(topic, 200), printable(nameError, nameError.size()));
        return in;
    }
    in.meter = name.toString();
    in.meterIsValid = true;
    if (payloadSize < 0)
        payloadSize = payload.size();
    if (payloadSize > MaxPayload) {
        in.error
            = QStringLiteral("the message has %1 bytes; a reading has far fewer").arg(payloadSize);
        return in;
    }
    if (!ReadingMessage::decode(payload, in.message, in.error)) {
        in.error = printable(in.error, 200);
        return in;
    }
    if (in.message.meter != in.meter) {
        in.error = QStringLiteral("the message names meter \"%1\", its topic \"%2\"")
                       .arg(in.message.meter, in.meter);
        return in;
    }
    if (!InfluxLine::holdsTime(in.message.time)) {
        // No clock at arrival gives such a time: the message is broken or
        // forged, and the archive would hold what InfluxDB cannot.
        in.error = QStringLiteral("the time %1 is outside 1677-09-21 to 2262-04-11 UTC, the "
                                  "times InfluxDB holds")
                       .arg(ReadingMessage::formatTime(in.message.time));
        return in;
    }
    in.ok = true;
    return in;
}

QString ReadingIntake::printable(QStringView text, qsizetype length)
{
    return NetworkText::printable(text, length);
}
