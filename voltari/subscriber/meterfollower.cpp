// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterfollower.h"

#include "metername.h"
#include "mqttsubscriber.h"
#include "networktext.h"
#include "publishtopics.h"

#include <limits>

namespace {

// Counts from the network never wrap around.
void addTo(std::int64_t &count, std::int64_t n)
{
    // The builtin stores the wrapped sum even when it reports overflow, so the maximum has to be
    // written over it. That is the right end of the range because callers add only positive
    // amounts.
    if (__builtin_add_overflow(count, n, &count))
        count = std::numeric_limits<std::int64_t>::max();
}

} // namespace

// The prefix is settled once here. `m_settings.prefix` may stay empty, so the topics must be built
// from `m_prefix`. Nothing is checked before start().
MeterFollower::MeterFollower(const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_prefix(settings.prefix.isEmpty() ? PublishTopics::defaultPrefix(settings.meter)
                                         : settings.prefix)
{
}

// Defined here, where `MqttSubscriber` is a complete type; the header only declares it, and
// `unique_ptr` could not delete it there.
MeterFollower::~MeterFollower() = default;

QString MeterFollower::readingTopic() const
{
    return PublishTopics {m_prefix}.reading();
}

QString MeterFollower::statusTopic() const
{
    return PublishTopics {m_prefix}.status();
}

bool MeterFollower::start(QString &error)
{
    // Since stop() keeps `m_client`, a follower runs once only. A start() that failed leaves it
    // null and may be tried again.
    if (m_client) {
        error = QStringLiteral("the follower has already started");
        return false;
    }
    // Both checks return an empty text when there is nothing to object to. The prefix is checked
    // even when it is the default one.
    error = MeterName::check(m_settings.meter);
    if (error.isEmpty())
        error = PublishTopics::checkPrefix(m_prefix);
    if (!error.isEmpty())
        return false;
    MqttSubscriber::Options options;
    // Assigns only the connection part of the options; the subscriber's other fields keep their
    // defaults unless set below.
    static_cast<BrokerConnection &>(options) = m_settings.connection;
    options.maxPayload = MaxPayload;
    // One meter sends a reading every 75 ms: a batch would gather none and
    // cost a second wake-up for each. A backlog still comes in bounded
    // reads of many messages.
    options.batchMs = 0;
    auto client = std::make_unique<MqttSubscriber>(options);
    if (!client->check(error))
        return false;
    m_client = std::move(client);
    // Connected before the client starts, so that no signal it emits from start() is lost. For the
    // same reason the status becomes Connecting first: set afterwards, it could overwrite a
    // failure already reported.
    connect(m_client.get(), &MqttSubscriber::connected, this, &MeterFollower::connected);
    connect(m_client.get(), &MqttSubscriber::subscribed, this, &MeterFollower::subscribed);
    connect(m_client.get(), &MqttSubscriber::connectionFailed, this,
            &MeterFollower::connectionFailed);
    connect(m_client.get(), &MqttSubscriber::messageReceived, this, &MeterFollower::received);
    connect(m_client.get(), &MqttSubscriber::messageTooLarge, this, &MeterFollower::tooLarge);
    m_status.connection = Connection::Connecting;
    m_client->start();
    emit statusChanged();
    return true;
}

void MeterFollower::stop()
{
    // Set before the client is told, so received() already refuses a message that arrives while
    // the client is stopping.
    m_stopped = true;
    if (m_client)
        m_client->stop();
    m_status.connection = Connection::Idle;
    emit statusChanged();
}

void MeterFollower::stopAfterThis()
{
    m_stopped = true;
    if (m_client)
        m_client->stopAfterThis();
    m_status.connection = Connection::Idle;
    emit statusChanged();
}

void MeterFollower::connected(bool sessionPresent)
{
    // Kept for the note in subscribed(). The status does not become Connected yet, since without
    // both subscriptions no readings can be relied on.
    m_status.sessionPresent = sessionPresent;
    // Also with a session the broker kept: one it lost on a restart
    // without persistence has no subscriptions left.
    m_readingId = m_client->subscribe(readingTopic(), 1);
    m_statusId = m_client->subscribe(statusTopic(), 1);
}

// The two confirmations may come in either order, and -1 marks one as settled. With ids 4 and 5, a
// confirmation of 5 clears `m_statusId` and returns because 4 is still open; that of 4 then
// completes the connection. An id that matches neither is ignored.
void MeterFollower::subscribed(int messageId)
{
    if (messageId == m_readingId)
        m_readingId = -1;
    else if (messageId == m_statusId)
        m_statusId = -1;
    else
        return;
    if (m_readingId >= 0 || m_statusId >= 0)
        return;
    // Read before the status is overwritten: a new session after a failure means readings may be
    // lost, while on a first connection it is normal.
    const bool wasFailing = m_status.connection == Connection::Failing;
    m_status.connection = Connection::Connected;
    m_status.lastError.clear();
    say(Topic::Broker,
        QStringLiteral("following meter %1 on the broker at %2 (%3)")
            .arg(m_settings.meter, m_settings.connection.address.hostAndPort(),
                 m_status.sessionPresent
                     ? QStringLiteral("its session kept what was published meanwhile")
                     : wasFailing ? QStringLiteral("a new session: the broker kept nothing")
                                  : QStringLiteral("a new session")));
    emit statusChanged();
}

void MeterFollower::connectionFailed(const QString &error)
{
    // Losing a working connection is said even if the text equals the last error; retries that
    // fail with that same text stay silent, though statusChanged() is still emitted.
    const bool wasConnected = m_status.connection == Connection::Connected;
    m_status.connection = Connection::Failing;
    // The same failure again and again is said once.
    if (error != m_status.lastError || wasConnected)
        say(Topic::Broker,
            wasConnected ? error
                    + QStringLiteral("; the broker keeps the readings for this follower until "
                                     "it is back")
                         : error);
    m_status.lastError = error;
    emit statusChanged();
}

void MeterFollower::received(const QString &topic, const QByteArray &payload)
{
    if (m_stopped)
        return;
    // The broker sends only what the subscriptions match, but a topic is
    // read as if it could be anything.
    if (topic == readingTopic())
        takeReading(payload);
    else if (topic == statusTopic())
        takeStatus(payload);
    else
        bad(QStringLiteral("a message on %1, which was not subscribed to")
                .arg(NetworkText::printable(topic, 200)));
}

void MeterFollower::tooLarge(const QString &topic, qint64 size)
{
    // The topic is inserted last, so that a percent sign and digit inside it cannot be taken for a
    // place still to be filled.
    bad(QStringLiteral("a message of %1 bytes on %2; a reading has far fewer")
            .arg(size)
            .arg(NetworkText::printable(topic, 200)));
}

void MeterFollower::takeReading(const QByteArray &payload)
{
    ReadingMessage message;
    QString error;
    // Decoding and the meter's name are checked before the sequence tracker sees the message, so a
    // bad message cannot use up the number of a real reading.
    if (!ReadingMessage::decode(payload, message, error)) {
        bad(NetworkText::printable(error, 200));
        return;
    }
    if (message.meter != m_settings.meter) {
        bad(QStringLiteral("a reading of meter %1 on %2's topic")
                .arg(NetworkText::printable(message.meter), m_settings.meter));
        return;
    }
    const SequenceTracker::Verdict v = m_sequence.take(message.session, message.seq);
    // A repeat leaves before setPublisher(), so an old reading delivered again does not mark the
    // publisher as online.
    if (v.repeat) {
        addTo(m_status.repeats, 1);
        emit statusChanged();
        return;
    }
    const QString session = message.session.toString(QUuid::WithoutBraces);
    // A session that is new and also far out of sequence gets only the note below, not both.
    if (v.newSession && !v.far)
        say(Topic::Session,
            QStringLiteral("session %1 begins at reading %2").arg(session).arg(message.seq));
    if (v.far)
        // Numbers come from the network: a jump is said, never counted as
        // that many readings missing.
        say(Topic::Session,
            QStringLiteral("session %1: reading %2 came far out of sequence; taken, not "
                           "counted as missing")
                .arg(session)
                .arg(message.seq));
    // Tells whether a count besides `readings` changed; without it, statusChanged() would be
    // emitted for every reading.
    bool counts = false;
    // A late reading need not have been counted, for instance when it precedes the session's first
    // one here, so the check keeps the count from going below zero.
    if (v.late && m_status.missing > 0) {
        // Counted as missing when it was skipped.
        --m_status.missing;
        counts = true;
    }
    // What came before a session's first reading in this run may be in the
    // log from an earlier run, or never meant for it: only gaps after it
    // are counted.
    if (v.missing > 0 && !v.newSession) {
        // The gap ends just before this reading: with number 10 and 3 missing, the note names 7
        // (10 - 3) to 9 (10 - 1).
        addTo(m_status.missing, v.missing);
        counts = true;
        say(Topic::Missing,
            v.missing == 1 ? QStringLiteral("session %1: reading %2 never arrived")
                                 .arg(session)
                                 .arg(message.seq - 1)
                           : QStringLiteral("session %1: readings %2 to %3 never arrived (%4)")
                                 .arg(session)
                                 .arg(message.seq - v.missing)
                                 .arg(message.seq - 1)
                                 .arg(v.missing));
    }
    // Readings come from a publisher that is there, whatever its status
    // said last.
    setPublisher(Publisher::Online);
    addTo(m_status.readings, 1);
    if (counts)
        emit statusChanged();
    // Comes last, so a slot that asks for status() finds this reading counted, and one that calls
    // stop() has no later step here to upset its result.
    emit reading(message.record, message);
}

void MeterFollower::takeStatus(const QByteArray &payload)
{
    // The bytes are compared exactly: other capitals or a trailing line break make the status a
    // bad message.
    if (payload == PublishTopics::Online)
        setPublisher(Publisher::Online);
    else if (payload == PublishTopics::Offline)
        setPublisher(Publisher::Offline);
    else
        bad(QStringLiteral("the status \"%1\" is neither %2 nor %3")
                .arg(NetworkText::printable(QString::fromUtf8(payload.left(256))),
                     QLatin1String(PublishTopics::Online), QLatin1String(PublishTopics::Offline)));
}

void MeterFollower::setPublisher(Publisher publisher)
{
    // Called for every reading taken, so an unchanged state must cost nothing and emit nothing.
    // Going from Unknown to Online changes the status but gives no note; only a return from
    // Offline does.
    if (publisher == m_status.publisher)
        return;
    const bool wasOffline = m_status.publisher == Publisher::Offline;
    m_status.publisher = publisher;
    if (publisher == Publisher::Offline)
        say(Topic::Offline,
            QStringLiteral("meter %1 is offline: its publisher went away; waiting for it")
                .arg(m_settings.meter));
    else if (wasOffline)
        say(Topic::Online, QStringLiteral("meter %1 is online again").arg(m_settings.meter));
    emit statusChanged();
}

// Callers pass text from the network through NetworkText::printable() before it gets into
// `reason`, which goes into the note as it is.
void MeterFollower::bad(const QString &reason)
{
    addTo(m_status.bad, 1);
    say(Topic::Bad, QStringLiteral("skipped a bad message: %1").arg(reason));
    emit statusChanged();
}
