// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "homeassistant.h"
#include "outbox.h"
#include "publisherstatus.h"
#include "publishsettings.h"
#include "publishtopics.h"
#include "readingqueue.h"
#include "shownreading.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <map>
#include <memory>
#include <unordered_map>

class MqttClient;

// Publishing's own thread: puts each reading into the outbox, keeps the
// broker connection, sends what waits in order and moves the outbox's mark
// as the broker acknowledges. Lives on the Publisher's worker thread; its
// slots are called there through queued calls.
class PublishWorker : public QObject
{
    Q_OBJECT

public:
    // Readings sent and not yet acknowledged at most.
    static constexpr std::size_t Window = 100;
    // Each tick makes the outbox durable, says the status if it changed
    // and sends the retained latest readings: at the line rate, waking
    // the thread costs more than the work, so the three share one timer.
    // A reader that comes later needs the latest reading, not each one
    // (every one is on PREFIX/reading).
    static constexpr int SyncIntervalMs = 250;
    static constexpr int GoodbyeTimeoutMs = 2000;
    // How long a stop waits for what is waiting to go out, while connected.
    static constexpr int DrainTimeoutMs = 5000;

    // `queue` is the Publisher's; it outlives the worker.
    PublishWorker(const PublishSettings &settings, ReadingQueue *queue);
    ~PublishWorker() override;

    void start();
    // Takes what the queue holds.
    void takeQueued();
    // Sends what waits (for a few seconds at most, and only while
    // connected), says "offline", waits briefly for the broker to have it,
    // disconnects and closes the outbox; then stopped().
    void stop();
    // The same without waiting for the broker, for a Publisher going away.
    void stopNow();
    // Stops once nothing waits, or after `waitMs` (-1: no limit), and
    // waits through the broker's absence meanwhile: the client keeps
    // trying to reach it. For a run that ends with readings left over.
    void drainAndStop(int waitMs);
    // Events of crossings kept at most while the broker is away.
    static constexpr std::size_t AlarmEventLimit = 100;
    void alarm(const QByteArray &event, const QByteArray &state);

signals:
    void statusChanged(const PublisherStatus &status);
    void note(const QString &text);
    void stopped(const PublisherStatus &status);

private:
    void enqueue(const QUuid &session, const ShownReading &reading);
    void connected();
    void connectionFailed(const QString &error);
    void published(int messageId);
    void pump();
    void publishLatest();
    void syncOutbox();
    void setConnection(PublisherStatus::Connection connection, const QString &error = {});
    void emitStatus();
    void sayGoodbye();
    void scheduleFinish();
    void finishStop();
    void reportOnce(bool &reported, const QString &text);

    PublishSettings m_settings;
    PublishTopics m_topics;
    QByteArray m_readingTopic; // the busiest topic, converted once
    std::unique_ptr<MqttClient> m_client;
    Outbox m_outbox;
    bool m_outboxOpen = false;

    ReadingQueue *m_queue;
    std::vector<ReadingQueue::Item> m_taken;
    QUuid m_session;
    qint64 m_seq = 0;
    std::unordered_map<int, std::uint64_t> m_readingIds; // message id -> outbox index

    // The latest reading and the latest of each kind, retained topics
    // sent with each tick.
    QByteArray m_latest;
    std::map<QString, QByteArray> m_latestOfKind;
    QSet<QString> m_kindsToSend;
    std::map<QString, HomeAssistant::Sensor> m_sensors;
    bool m_latestToSend = false;
    // The alarm's retained state ("inside" until a crossing says otherwise)
    // and the events the broker has not had yet.
    QByteArray m_alarmState;
    std::vector<QByteArray> m_alarmEvents;
    bool m_alarmEventsDropped = false;

    QTimer m_syncTimer {this}; // a child, so it moves to the worker's thread
    QTimer m_goodbyeTimer {this};
    QTimer m_drainTimer {this}; // a child, so it moves to the worker's thread
    PublisherStatus m_status;
    PublisherStatus m_emitted; // what statusChanged() said last
    QString m_reportedError;
    bool m_wasConnected = false;
    bool m_diskReported = false;
    bool m_syncReported = false;
    bool m_droppedReported = false;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_draining = false;
    bool m_drainThroughOutages = false; // drainAndStop(): a lost connection ends no wait
    int m_goodbyeId = -1;
};
