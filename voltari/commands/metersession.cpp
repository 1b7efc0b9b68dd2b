// SPDX-License-Identifier: GPL-3.0-or-later
#include "metersession.h"

#include "alarmtext.h"
#include "rundriver.h"

#include "logsession.h"
#include "meteralarmsettings.h"
#include "mqttsubscriber.h"
#include "publishingsession.h"
#include "serialcomponent.h"

#include <QSettings>
#include <QStringList>

MeterSession::MeterSession(Prompter &prompter, const Options &options, QObject *parent)
    : QObject(parent)
    , m_follow(options.follow)
{
    m_remembersMeter = options.remembersMeter;
    if (options.link) {
        m_link = options.link;
    } else {
        m_ownLink = std::make_unique<SerialComponent>(options.ports);
        m_link = m_ownLink.get();
    }
    m_acquisition = std::make_unique<AcquisitionController>(m_link);
    m_log = std::make_unique<LogSession>(prompter, options.title, options.documentsFolder,
                                         options.journalFolder);
    m_publishing = std::make_unique<PublishingSession>(
        *m_log,
        PublishingSession::Options {options.settingsFile, options.outboxFolder,
                                    options.remembersMeter});

    connect(m_acquisition.get(), &AcquisitionController::frameReceived, this,
            &MeterSession::onFrame);
    connect(m_acquisition.get(), &AcquisitionController::stateChanged, this,
            [this](AcquisitionController::State state) {
                if (state == AcquisitionController::State::Acquiring)
                    acquiring();
                emit changed();
            });
    connect(m_acquisition.get(), &AcquisitionController::portLost, this, &MeterSession::changed);
    connect(m_acquisition.get(), &AcquisitionController::portRestored, this,
            &MeterSession::changed);
    connect(m_publishing.get(), &PublishingSession::meterChanged, this, &MeterSession::changed);

    connect(m_log.get(), &LogSession::readingAdded, this,
            [this](int index, bool) { readingAdded(index); });
    connect(m_log.get(), &LogSession::logCleared, &m_alarm, &MeterAlarm::reset);
    connect(&m_alarm, &MeterAlarm::crossing, this, &MeterSession::alarmEvent);
    connect(&m_alarm, &MeterAlarm::settingsChanged, this, [this] {
        if (!m_loadingAlarm && !m_alarmGroup.isEmpty())
            MeterAlarmSettings::save(m_publishing->settings(), m_alarmGroup, m_alarm);
    });
    connect(m_publishing.get(), &PublishingSession::meterChanged, this,
            &MeterSession::loadAlarmSettings);
    loadAlarmSettings();
}

MeterSession::~MeterSession() = default;

QString MeterSession::name() const
{
    if (m_follow)
        return m_follow->meter;
    // A meter added to search has no name until it is found.
    if (m_publishing->preferences().port <= 0)
        return tr("new meter");
    return m_publishing->preferences().effectiveMeterName();
}

bool MeterSession::isRunning() const
{
    return m_follow ? m_follower != nullptr : m_acquisition->isRunning();
}

std::optional<MeterFollower::Status> MeterSession::followStatus() const
{
    if (!m_follow)
        return std::nullopt;
    return m_follower ? m_follower->status() : MeterFollower::Status {};
}

int MeterSession::portNumber() const
{
    if (m_follow)
        return 0;
    return m_acquisition->state() == AcquisitionController::State::Acquiring
        ? m_link->commPort()
        : m_acquisition->portNumber();
}

MeterSession::State MeterSession::state() const
{
    if (m_follow) {
        if (!m_follower)
            return State::Idle;
        const MeterFollower::Status s = m_follower->status();
        if (s.publisher == MeterFollower::Publisher::Offline)
            return State::Offline;
        return s.connection == MeterFollower::Connection::Connected ? State::Following
                                                                    : State::Connecting;
    }
    switch (m_acquisition->state()) {
    case AcquisitionController::State::Idle:
        return State::Idle;
    case AcquisitionController::State::Searching:
        return State::Searching;
    case AcquisitionController::State::Acquiring:
        break;
    }
    return m_acquisition->isPortLost() ? State::Disconnected : State::Logging;
}

QString MeterSession::stateText(State state)
{
    switch (state) {
    case State::Idle:
        return tr("stopped");
    case State::Searching:
        return tr("searching");
    case State::Logging:
        return tr("logging");
    case State::Disconnected:
        return tr("disconnected");
    case State::Connecting:
        return tr("connecting");
    case State::Following:
        return tr("following");
    case State::Offline:
        return tr("offline");
    }
    return {};
}

QString MeterSession::followLosses() const
{
    if (!m_follower)
        return {};
    const MeterFollower::Status s = m_follower->status();
    QStringList parts;
    if (s.missing > 0)
        parts.append(tr("%1 missing").arg(s.missing));
    if (s.bad > 0)
        parts.append(s.bad == 1 ? tr("1 bad message") : tr("%1 bad messages").arg(s.bad));
    return parts.join(QStringLiteral(", "));
}

bool MeterSession::start()
{
    if (!m_log->readyForReadings())
        return false;
    if (m_follow)
        return startFollowing();
    // Start while it runs changes nothing, as without conditions.
    if (m_conditions.isSet() && !m_acquisition->isRunning()) {
        endRun();
        m_run = new RunDriver(
            m_conditions,
            [this](const ReadingRecord &record, const QDateTime &arrival) {
                m_log->addReading(record, arrival);
                return true;
            },
            this);
        connect(m_run, &RunDriver::textChanged, this, &MeterSession::runChanged);
        // Ended as Stop ends it; the driver goes with the next event.
        connect(m_run, &RunDriver::ended, this, &MeterSession::stop);
        m_run->arm(QDateTime::currentDateTime());
    }
    m_acquisition->start();
    m_publishing->beginSession();
    return true;
}

void MeterSession::onFrame(const Framer::Payload &payload)
{
    const QDateTime arrival = m_clock.now();
    if (!m_run) {
        m_log->addReading(payload, arrival);
        return;
    }
    const ReadingRecord record = ReadingRecord::fromPayload(payload.data(), arrival);
    const int logged = m_log->log().count();
    m_run->take(record, arrival);
    // While a run waits the meter is still watched: its panel shows what
    // the readings are, though none is logged.
    if (m_log->log().count() == logged)
        m_log->showUnlogged(record);
}

void MeterSession::setConditions(const RunConditions &conditions)
{
    m_conditions = conditions;
}

QString MeterSession::runText() const
{
    if (!m_run)
        return {};
    const QString mismatch = m_run->mismatch();
    return mismatch.isEmpty() ? m_run->statusText()
                              : tr("%1 (%2)").arg(m_run->statusText(), mismatch);
}

void MeterSession::endRun()
{
    if (!m_run)
        return;
    // Stop may come from the run's own signal: it is deleted once that returns.
    m_run->halt();
    m_run->disconnect(this);
    m_run->deleteLater();
    m_run = nullptr;
    emit runChanged();
}

void MeterSession::stop()
{
    endRun();
    if (m_follow)
        stopFollowing();
    else
        m_acquisition->stop();
}

bool MeterSession::startFollowing()
{
    if (m_follower)
        return true;
    if (m_forget) {
        // It would end the session this Start begins.
        m_forget->stop();
        m_forget->deleteLater();
        m_forget.clear();
    }
    MeterFollower::Settings settings = *m_follow;
    // The broker keeps what is published while the connection is away,
    // for as long as this meter logs.
    settings.connection.cleanSession = false;
    auto *follower = new MeterFollower(settings, this);
    connect(follower, &MeterFollower::reading, this,
            [this](const ReadingRecord &record) { m_log->addFollowedRecord(record); });
    connect(follower, &MeterFollower::statusChanged, this, &MeterSession::changed);
    connect(follower, &MeterFollower::note, this,
            [this](MeterFollower::Topic, const QString &line) { emit followNote(line); });
    if (QString error; !follower->start(error)) {
        delete follower;
        emit followFailed(tr("Meter %1 cannot be followed: %2").arg(m_follow->meter, error));
        return false;
    }
    m_follower = follower;
    m_log->setMeter({m_follow->meter, QString(), 0});
    emit changed();
    return true;
}

void MeterSession::stopFollowing()
{
    if (!m_follower)
        return;
    MeterFollower *follower = std::exchange(m_follower, nullptr);
    disconnect(follower, nullptr, this, nullptr);
    follower->stop();
    // Stop may come from one of its signals' slots: it goes later.
    follower->deleteLater();
    forgetSession();
    emit changed();
}

void MeterSession::forgetSession()
{
    // The broker would keep the session, and every reading published
    // after Stop, for good: a clean session under the same client id ends
    // it. Once connected (or failed) it is done.
    MqttSubscriber::Options options;
    static_cast<BrokerConnection &>(options) = m_follow->connection;
    options.cleanSession = true;
    auto *forget = new MqttSubscriber(options, this);
    auto done = [this, forget] {
        forget->stop();
        forget->deleteLater();
        m_forget.clear();
        emit sessionEnded();
    };
    connect(forget, &MqttSubscriber::connected, forget, done);
    connect(forget, &MqttSubscriber::connectionFailed, forget, done);
    m_forget = forget;
    forget->start();
}

void MeterSession::loadAlarmSettings()
{
    // A followed meter's limits are the window's for this run: its
    // identity is its publisher's, on another computer.
    if (m_follow)
        return;
    // A meter not yet found has no identity: what it is given meanwhile
    // stays in memory until it has one.
    const PublishPreferences &p = m_publishing->preferences();
    const QString group = p.adapterId.isEmpty() && p.device.isEmpty()
        ? QString()
        : PublishPreferences::meterGroup(p.adapterId, p.device);
    if (m_alarmLoaded && group == m_alarmGroup)
        return;
    m_alarmLoaded = true;
    m_alarmGroup = group;
    m_loadingAlarm = true;
    QSettings &settings = m_publishing->settings();
    if (!group.isEmpty() && MeterAlarmSettings::has(settings, group)) {
        MeterAlarmSettings::load(settings, group, m_alarm);
    } else {
        // A meter new to the settings keeps what it has; the window's
        // first meter takes the limits every meter once shared.
        if (m_remembersMeter)
            MeterAlarmSettings::takeShared(settings, m_alarm, !group.isEmpty());
        if (!group.isEmpty())
            MeterAlarmSettings::save(settings, group, m_alarm);
    }
    emit m_alarm.settingsChanged(); // shown anew wherever they are edited
    m_loadingAlarm = false;
}

void MeterSession::readingAdded(int index)
{
    // The panel shows the reading just added; it came now (a followed one
    // as it reached this computer).
    const PanelState &panel = m_log->panel();
    m_alarm.feed(m_log->log().at(index).functionCode(), panel.mainText, panel.mainUnit,
                 QDateTime::currentDateTime());
}

void MeterSession::alarmEvent(const AlarmEvent &event)
{
    if (m_follow)
        return; // its publisher tells the broker
    m_publishing->publishAlarm(
        AlarmText::eventJson(name(), event),
        AlarmText::stateJson(name(), m_alarm.inAlarm() ? &m_alarm.alarm() : nullptr));
}

void MeterSession::acquiring()
{
    // Publishing and the journal name the meter found, whichever port it
    // is on.
    const int port = m_link->commPort();
    const PortTable &ports = m_link->ports();
    m_publishing->setMeter(port, ports.device(port), ports.adapterId(port));
    m_log->setMeter({name(), ports.device(port), port});
}
