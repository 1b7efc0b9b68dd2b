// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokerconnection.h"
#include "readingmessage.h"
#include "sequencetracker.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class MqttSubscriber;

// Follows one meter on the broker: subscribes to PREFIX/reading and
// PREFIX/status at QoS 1 and hands on each reading of the meter once, in
// the order the broker delivers them, with the publisher's own 24-byte
// record. With a persistent session (clean session off and a client id
// that stays the same) the broker keeps what is published while the
// follower is away, through its own restart too when it saves its state.
//
// Messages come from the network: a message that is not a reading of this
// meter (it does not decode, names another meter, or its texts disagree
// with its record), or a status that is neither "online" nor "offline", is
// counted as bad and never handed on. A reading delivered again is
// dropped by its session and sequence number (SequenceTracker: a forged
// number hides no real reading); numbers skipped after a session's first
// reading in this run are counted as missing. The tracker lives in memory:
// a follower killed before it acknowledged what it handed on is given
// those readings again when it starts again.
//
// A message is acknowledged to the broker only after the slots connected
// to reading() have returned; one whose slot calls stop() stays with the
// broker, one whose slot calls stopAfterThis() does not.
class MeterFollower : public QObject
{
    Q_OBJECT

public:
    // A reading is about 450 bytes; anything this long is turned away
    // before any parsing.
    static constexpr std::int64_t MaxPayload = 16 * 1024;

    struct Settings
    {
        BrokerConnection connection; // with cleanSession off, for a session the broker keeps
        QString meter;
        QString prefix; // empty: voltari/<meter>
    };

    enum class Connection { Idle, Connecting, Connected, Failing };
    Q_ENUM(Connection)
    // What the publisher last said on its status topic; its last will says
    // "offline" when it went away without a goodbye.
    enum class Publisher { Unknown, Online, Offline };
    Q_ENUM(Publisher)

    struct Status
    {
        Connection connection = Connection::Idle;
        Publisher publisher = Publisher::Unknown;
        QString lastError;
        bool sessionPresent = false; // the broker kept the session from before
        std::int64_t readings = 0; // handed on
        std::int64_t repeats = 0; // delivered again, dropped
        std::int64_t missing = 0; // sequence numbers that never came
        std::int64_t bad = 0; // messages that were no reading of this meter
    };

    // What the lines of note() are about: readers may say some of them
    // less often (ReportThrottle), since the network decides how many come.
    enum class Topic { Broker, Offline, Online, Session, Missing, Bad };
    Q_ENUM(Topic)

    explicit MeterFollower(const Settings &settings, QObject *parent = nullptr);
    ~MeterFollower() override;

    // Checks the settings and starts connecting; false with the reason when
    // following cannot work at all.
    bool start(QString &error);
    // Says goodbye to the broker; nothing more is handed on. From a slot of
    // reading(): the current message stays with the broker.
    void stop();
    // The same, but the current message is acknowledged first: the last
    // one a run takes.
    void stopAfterThis();
    // Which readings were taken, by session and number, for the next run
    // that continues the same log (SequenceTracker::state()).
    QByteArray sequenceState() const { return m_sequence.state(); }
    bool restoreSequence(const QByteArray &bytes) { return m_sequence.restore(bytes); }

    QString prefix() const { return m_prefix; }
    QString readingTopic() const;
    QString statusTopic() const;
    Status status() const { return m_status; }

signals:
    void reading(const ReadingRecord &record, const ReadingMessage &message);
    // The connection, the publisher's status or a count other than the
    // readings changed.
    void statusChanged();
    // Something a person should read.
    void note(MeterFollower::Topic topic, const QString &line);

private:
    void connected(bool sessionPresent);
    void subscribed(int messageId);
    void connectionFailed(const QString &error);
    void received(const QString &topic, const QByteArray &payload);
    void tooLarge(const QString &topic, qint64 size);
    void takeReading(const QByteArray &payload);
    void takeStatus(const QByteArray &payload);
    void bad(const QString &reason);
    void setPublisher(Publisher publisher);
    void say(Topic topic, const QString &line) { emit note(topic, line); }

    Settings m_settings;
    QString m_prefix;
    std::unique_ptr<MqttSubscriber> m_client;
    SequenceTracker m_sequence;
    Status m_status;
    int m_readingId = -1;
    int m_statusId = -1;
    bool m_stopped = false;
};
