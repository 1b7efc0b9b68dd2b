// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishworker.h"
#include "countedtext.h"

#include "alarmtext.h"
#include "mqttclient.h"
#include "networklog.h"
#include "readingmessage.h"

PublishWorker::PublishWorker(const PublishSettings &settings, ReadingQueue *queue)
    : m_settings(settings)
    , m_topics {settings.effectivePrefix()}
    , m_readingTopic(m_topics.reading().toUtf8())
    , m_queue(queue)
    , m_alarmState(AlarmText::stateJson(settings.meterName, nullptr))
{
    m_syncTimer.setInterval(SyncIntervalMs);
    connect(&m_syncTimer, &QTimer::timeout, this, &PublishWorker::syncOutbox);
    m_goodbyeTimer.setSingleShot(true);
    m_goodbyeTimer.setInterval(GoodbyeTimeoutMs);
    connect(&m_goodbyeTimer, &QTimer::timeout, this, &PublishWorker::finishStop);
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setInterval(DrainTimeoutMs);
    connect(&m_drainTimer, &QTimer::timeout, this, &PublishWorker::sayGoodbye);
}

PublishWorker::~PublishWorker() = default;

void PublishWorker::start()
{
    QString error;
    QString mended;
    m_outboxOpen
        = m_outbox.open(m_settings.effectiveOutboxFolder(), m_settings.meterName, error, &mended);
    if (!mended.isEmpty())
        emit note(mended);
    if (!m_outboxOpen) {
        // Without its outbox the meter still publishes while connected;
        // readings wait in memory meanwhile.
        emit note(error + QStringLiteral("; readings wait in memory only"));
    } else if (m_outbox.waiting() > 0) {
        const bool one = m_outbox.waiting() == 1;
        emit note(QStringLiteral("%1 from an earlier run %2 in %3 and %4 published first")
                      .arg(CountedText::of(qint64(m_outbox.waiting()), "reading", "readings"),
                           one ? QStringLiteral("waits") : QStringLiteral("wait"), m_outbox.path(),
                           one ? QStringLiteral("is") : QStringLiteral("are")));
    }
    m_status.waiting = m_outbox.waiting();
    m_status.skipped = m_outbox.skipped();
    m_status.skippedAtLeast = !m_outbox.skippedIsExact();

    MqttClient::Options options;
    options.address = m_settings.address;
    options.password = m_settings.password;
    options.noPasswordHint = m_settings.noPasswordHint;
    options.caFile = m_settings.caFile;
    options.clientId = m_settings.clientId();
    options.cleanSession = true;
    if (m_settings.meterPresent) {
        options.willTopic = m_topics.status();
        options.willPayload = PublishTopics::Offline;
        options.willRetain = true;
    }
    options.maxInflight = int(Window);
    // A reading that follows an unanswered QoS 0 message (a retained state)
    // would otherwise wait for the broker's delayed ACK, up to 40 ms.
    options.noDelay = true;
    m_client = std::make_unique<MqttClient>(options);
    connect(m_client.get(), &MqttClient::connected, this, &PublishWorker::connected);
    connect(m_client.get(), &MqttClient::connectionFailed, this, &PublishWorker::connectionFailed);
    connect(m_client.get(), &MqttClient::published, this, &PublishWorker::published);
    m_syncTimer.start();
    if (QString problem; !m_client->check(problem)) {
        setConnection(PublisherStatus::Connection::Failing, problem);
        emit note(problem);
        return;
    }
    setConnection(PublisherStatus::Connection::Connecting);
    m_client->start();
}

void PublishWorker::takeQueued()
{
    m_queue->takeAll(m_taken);
    for (const ReadingQueue::Item &item : m_taken)
        enqueue(item.session, item.reading);
    m_taken.clear();
}

void PublishWorker::enqueue(const QUuid &session, const ShownReading &reading)
{
    if (m_stopping)
        return;
    if (session != m_session) {
        m_session = session;
        m_seq = 0;
    }
    const ReadingMessage message
        = ReadingMessage::fromShown(m_settings.meterName, m_session, ++m_seq, reading);
    const QByteArray payload = message.encode();
    if (QString error; !m_outbox.append(payload, error))
        reportOnce(m_diskReported, error);
    if (m_outbox.dropped() > 0)
        reportOnce(m_droppedReported,
                   QStringLiteral("the broker is away and the outbox is full: readings are no "
                                  "longer kept for publishing (the log keeps them)"));

    m_latest = payload;
    m_latestToSend = true;
    if (m_settings.homeAssistant) {
        if (const auto sensor = HomeAssistant::sensorFor(message.func, message.mainSiUnit)) {
            m_latestOfKind[sensor->kindId] = payload;
            m_kindsToSend.insert(sensor->kindId);
            // A kind seen for the first time is announced before its state.
            if (m_sensors.try_emplace(sensor->kindId, *sensor).second && m_client
                && m_client->isConnected())
                m_client->publish(HomeAssistant::configTopic(m_settings.meterName, *sensor),
                                  HomeAssistant::config(m_settings.meterName, m_topics, *sensor), 1,
                                  true);
        }
    }
    if (m_client && m_client->isConnected())
        pump();
}

void PublishWorker::connected()
{
    m_wasConnected = true;
    m_reportedError.clear();
    m_readingIds.clear();
    m_outbox.rewind();
    // Only a meter that is there says it is online, or how its alarm stands.
    if (m_settings.meterPresent) {
        m_client->publish(m_topics.status(), PublishTopics::Online, 1, true);
        if (m_settings.homeAssistant)
            m_client->publish(HomeAssistant::alarmConfigTopic(m_settings.meterName),
                              HomeAssistant::alarmConfig(m_settings.meterName, m_topics), 1, true);
        // A dashboard that comes later learns from it whether the meter is in alarm.
        m_client->publish(m_topics.alarm(), m_alarmState, 1, true);
    }
    for (const QByteArray &event : std::exchange(m_alarmEvents, {}))
        m_client->publish(m_topics.alarmEvent(), event, 1, false);
    // Discovery documents are retained: a sensor the broker already knows
    // is simply confirmed.
    for (const auto &[id, sensor] : m_sensors) {
        m_client->publish(HomeAssistant::configTopic(m_settings.meterName, sensor),
                          HomeAssistant::config(m_settings.meterName, m_topics, sensor), 1, true);
        m_kindsToSend.insert(id);
    }
    m_latestToSend = !m_latest.isEmpty();
    setConnection(PublisherStatus::Connection::Connected);
    emit note(
        QStringLiteral("connected to the broker at %1").arg(m_settings.address.hostAndPort()));
    pump();
    publishLatest();
    if (m_draining && m_outbox.waiting() == 0)
        sayGoodbye();
}

void PublishWorker::connectionFailed(const QString &error)
{
    m_readingIds.clear();
    if (m_stopping && !(m_draining && m_drainThroughOutages)) {
        scheduleFinish();
        return;
    }
    const QString text = m_wasConnected
        ? QStringLiteral("%1; readings wait in the outbox until it is back").arg(error)
        : error;
    m_wasConnected = false;
    setConnection(PublisherStatus::Connection::Failing, text);
    // The same failure again and again is said once.
    if (error != m_reportedError) {
        m_reportedError = error;
        emit note(text);
    }
}

void PublishWorker::published(int messageId)
{
    if (messageId == m_goodbyeId && m_stopping) {
        scheduleFinish();
        return;
    }
    const auto found = m_readingIds.find(messageId);
    if (found == m_readingIds.end())
        return;
    m_outbox.acknowledge(found->second);
    m_readingIds.erase(found);
    pump();
    if (m_draining && m_outbox.waiting() == 0)
        sayGoodbye();
}

void PublishWorker::pump()
{
    Outbox::Message message;
    while (m_client->isConnected() && m_outbox.inFlight() < Window && m_outbox.next(message)) {
        const int id = m_client->publish(m_readingTopic, message.payload, 1, false);
        if (id < 0) {
            // The connection is going; the next one sends it again.
            break;
        }
        m_readingIds[id] = message.index;
    }
}

void PublishWorker::alarm(const QByteArray &event, const QByteArray &state)
{
    m_alarmState = state;
    if (m_client && m_client->isConnected()) {
        m_client->publish(m_topics.alarmEvent(), event, 1, false);
        m_client->publish(m_topics.alarm(), m_alarmState, 1, true);
        return;
    }
    // A meter flapping while the broker is away keeps the newest events;
    // the state says where it stands in any case.
    if (m_alarmEvents.size() >= AlarmEventLimit) {
        m_alarmEvents.erase(m_alarmEvents.begin());
        reportOnce(m_alarmEventsDropped,
                   QStringLiteral("the broker is away; older alarm events were dropped"));
    }
    m_alarmEvents.push_back(event);
}

void PublishWorker::publishLatest()
{
    if (!m_client || !m_client->isConnected())
        return;
    if (m_latestToSend) {
        m_client->publish(m_topics.state(), m_latest, 0, true);
        m_latestToSend = false;
    }
    for (const QString &id : std::as_const(m_kindsToSend))
        m_client->publish(m_topics.kindState(id), m_latestOfKind[id], 0, true);
    m_kindsToSend.clear();
}

void PublishWorker::syncOutbox()
{
    if (QString error; !m_outbox.sync(error))
        reportOnce(m_syncReported, error);
    emitStatus();
    publishLatest();
}

void PublishWorker::setConnection(PublisherStatus::Connection connection, const QString &error)
{
    m_status.connection = connection;
    if (connection == PublisherStatus::Connection::Connected)
        m_status.lastError.clear();
    else if (!error.isEmpty())
        m_status.lastError = error;
    emitStatus();
}

void PublishWorker::emitStatus()
{
    m_status.waiting = m_outbox.waiting();
    // Readings acknowledged as they come change nothing worth a signal.
    if (m_status == m_emitted)
        return;
    m_emitted = m_status;
    emit statusChanged(m_status);
}

void PublishWorker::reportOnce(bool &reported, const QString &text)
{
    if (reported)
        return;
    reported = true;
    qCWarning(lcNetwork).noquote() << text;
    emit note(text);
}

void PublishWorker::stop()
{
    if (m_stopping) {
        // Told to stop while waiting out the broker's absence: the wait
        // ends now, what is left stays in the outbox.
        if (m_draining && m_drainThroughOutages)
            sayGoodbye();
        return;
    }
    // Readings handed over before stop() are still published.
    takeQueued();
    m_stopping = true;
    syncOutbox();
    // A connection on its way is waited for too: a short recording may end
    // before its handshake does.
    const bool reachable = m_client
        && (m_client->isConnected() || m_client->state() == MqttClient::State::Connecting);
    if (reachable && m_outbox.waiting() > 0) {
        m_draining = true;
        m_drainTimer.start();
        return;
    }
    sayGoodbye();
}

void PublishWorker::drainAndStop(int waitMs)
{
    if (m_stopping)
        return;
    takeQueued();
    m_stopping = true;
    syncOutbox();
    // A client that never started (settings it cannot use) has no broker
    // to wait for.
    const bool trying = m_client && m_client->state() != MqttClient::State::Idle;
    if (trying && m_outbox.waiting() > 0) {
        m_draining = true;
        m_drainThroughOutages = true;
        if (waitMs >= 0)
            m_drainTimer.start(waitMs);
        return;
    }
    sayGoodbye();
}

void PublishWorker::sayGoodbye()
{
    m_draining = false;
    m_drainTimer.stop();
    if (m_client && m_client->isConnected() && m_settings.meterPresent) {
        // The latest readings are not left waiting for a tick.
        publishLatest();
        // A clean disconnect drops the last will: say "offline" ourselves.
        m_goodbyeId = m_client->publish(m_topics.status(), PublishTopics::Offline, 1, true);
        if (m_goodbyeId >= 0) {
            m_goodbyeTimer.start();
            return;
        }
    }
    scheduleFinish();
}

void PublishWorker::stopNow()
{
    takeQueued();
    m_stopping = true;
    if (m_client && m_client->isConnected() && m_settings.meterPresent) {
        publishLatest();
        m_client->publish(m_topics.status(), PublishTopics::Offline, 0, true);
    }
    finishStop();
}

void PublishWorker::scheduleFinish()
{
    // Called back from the client: it must outlive the call.
    QMetaObject::invokeMethod(this, &PublishWorker::finishStop, Qt::QueuedConnection);
}

void PublishWorker::finishStop()
{
    if (!m_stopping || m_finished)
        return;
    m_finished = true;
    m_goodbyeTimer.stop();
    m_drainTimer.stop();
    m_syncTimer.stop();
    if (m_client) {
        m_client->stop();
        m_client.reset();
    }
    if (QString error; !m_outbox.sync(error))
        reportOnce(m_syncReported, error);
    m_status.connection = PublisherStatus::Connection::Off;
    m_status.waiting = m_outbox.waiting();
    m_outbox.close();
    emit stopped(m_status);
}
