// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishingsession.h"

#include "logsession.h"
#include "publisher.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>

#include <algorithm>
#include <utility>

// Decides when one meter's readings go to the broker, and under which name, account and password,
// while a Publisher does the sending. Readings arrive in readingReceived() and go straight to the
// running publisher, or wait in m_pending until there is one. launch() is the one place that makes
// a publisher: whatever may clear an obstacle (publishing switched on, a meter found, a password
// obtained, an old publisher stopped) calls it, and it returns quietly while another obstacle
// stands. m_asking records who was asked for the password, so that an answer no longer awaited is
// dropped.
Q_LOGGING_CATEGORY(lcPublishing, "voltari.publishing", QtInfoMsg)

PublishingSession::PublishingSession(const LogSession &log, const Options &options, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_outboxFolder(options.outboxFolder)
    , m_remembersMeter(options.remembersMeter)
    , m_settings(
          options.settingsFile.isEmpty()
              ? std::make_unique<QSettings>(QStringLiteral("Voltari"), QStringLiteral("Voltari"))
              : std::make_unique<QSettings>(options.settingsFile, QSettings::IniFormat))
    , m_preferences(PublishPreferences::load(*m_settings))
{
    if (!m_remembersMeter) {
        // Not the meter last in use: which one it is comes with setMeter().
        m_preferences.meterName.clear();
        m_preferences.device.clear();
        m_preferences.adapterId.clear();
        m_preferences.port = 0;
    }
    connect(&log, &LogSession::liveReading, this, &PublishingSession::readingReceived);
    connect(&m_keyring, &PasswordKeyring::readFinished, this, &PublishingSession::keyringRead);
    connect(&m_keyring, &PasswordKeyring::writeFinished, this,
            [this](const QString &account, const QString &error) {
                if (error.isEmpty())
                    return;
                qCInfo(lcPublishing) << "keyring:" << error;
                emit note(tr("The system keyring could not keep the password for %1 (%2); "
                             "Voltari keeps it until it closes.")
                              .arg(account, error));
            });
}

PublishingSession::~PublishingSession()
{
    // Each says goodbye to its broker; what waits stays in its outbox.
    delete m_publisher;
    for (Publisher *publisher : m_retiring)
        delete publisher;
}

QString PublishingSession::waitingAtQuitText(std::uint64_t waiting)
{
    if (waiting == 0)
        return {};
    if (waiting == 1)
        return tr("1 reading is still waiting for the broker. Voltari keeps it and sends it "
                  "the next time it starts.");
    return tr("%1 readings are still waiting for the broker. Voltari keeps them and sends them "
              "the next time it starts.")
        .arg(QLocale().toString(qulonglong(waiting)));
}

void PublishingSession::restore()
{
    // When the check in setOn() fails, the kept preference stays enabled, so the next start tries
    // again.
    if (!m_preferences.enabled || m_on)
        return;
    if (PublishPreferences::Problem problem; !setOn(true, &problem))
        emit failed(tr("Publishing could not start: %1.").arg(problem.message));
}

// True means the switch was accepted, not that readings flow: launch() may still wait for a meter
// or a password, or may already have switched publishing off again because the publisher could not
// start.
bool PublishingSession::setOn(bool on, PublishPreferences::Problem *problem)
{
    if (on == m_on)
        return true;
    if (on) {
        const PublishPreferences::Problem found = m_preferences.check(false, true);
        if (!found.isEmpty()) {
            if (problem)
                *problem = found;
            return false;
        }
    }
    // Set before launch(), which does nothing while m_on is false.
    m_on = on;
    m_preferences.enabled = on;
    save();
    if (on) {
        setStatus({PublisherStatus::Connection::Connecting, 0, {}});
        emit onChanged(true);
        launch();
        return true;
    }
    // A keyring or user answer still on its way finds nobody asking and is ignored.
    m_asking = Asking::Nobody;
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_pendingDropped = false;
    m_newSession = false;
    retire();
    setStatus({});
    emit onChanged(false);
    return true;
}

void PublishingSession::apply(const PublishPreferences &preferences,
                              const std::optional<QByteArray> &password)
{
    PublishPreferences next = preferences;
    // Whether publishing is on, and the port, are the window's to say.
    next.enabled = m_preferences.enabled;
    next.port = m_preferences.port;
    next.device = m_preferences.device;
    next.adapterId = m_preferences.adapterId;
    // A password given counts as a change even if it equals the old one, so entering it again
    // reconnects.
    const bool changed = next != m_preferences || password.has_value();
    const bool renamed = next.effectiveMeterName() != m_preferences.effectiveMeterName();
    m_preferences = next;
    save();
    if (renamed)
        emit meterChanged();
    const QString account = m_preferences.account();
    if (password && !account.isEmpty()) {
        // Remembered before restart(), so that launch() finds the account already known and does
        // not ask the keyring, whose write may not be finished.
        rememberPassword(account, *password);
        m_keyring.write(account, *password);
    }
    if (!m_on || !changed)
        return;
    if (PublishPreferences::Problem problem = m_preferences.check(false, true);
        !problem.isEmpty()) {
        setOn(false);
        emit failed(tr("Publishing stopped: %1.").arg(problem.message));
        return;
    }
    restart();
}

void PublishingSession::setMeter(int portNumber, const QString &device, const QString &adapterId)
{
    if (portNumber == m_preferences.port && device == m_preferences.device
        && adapterId == m_preferences.adapterId)
        return;
    const QString before = m_preferences.effectiveMeterName();
    // Another meter: its own name. The same meter on another port keeps
    // the name it has, and so does the first meter found after a name was
    // chosen for a meter not yet known (as every meter's name once was).
    const bool known = !m_preferences.adapterId.isEmpty() || !m_preferences.device.isEmpty();
    // The adapter id decides when there is one, so an adapter moved from ttyUSB0 to ttyUSB1 is
    // still the same meter. Without one the device path decides, and a meter that had an adapter
    // id does not match.
    const bool sameMeter = adapterId.isEmpty()
        ? m_preferences.adapterId.isEmpty() && device == m_preferences.device
        : adapterId == m_preferences.adapterId;
    const QString saved = PublishPreferences::savedMeterName(*m_settings, adapterId, device);
    // A known meter swapped for one with no saved name ends with whatever savedMeterName() gave
    // for it, not with the former meter's name. With no meter known before, a saved name wins over
    // the chosen one, which otherwise stays.
    if (!sameMeter && (known || !saved.isEmpty()))
        m_preferences.meterName = saved;
    m_preferences.port = portNumber;
    m_preferences.device = device;
    m_preferences.adapterId = adapterId;
    save();
    emit meterChanged();
    // The running publisher was given the old name with its settings, so a new name needs a new
    // publisher; a mere change of port does not.
    if (m_on && m_publisher && m_preferences.effectiveMeterName() != before)
        restart();
    else
        launch(); // a meter found at last may publish now
}

void PublishingSession::beginSession()
{
    if (m_publisher)
        m_publisher->beginSession();
    else
        m_newSession = true;
}

void PublishingSession::supplyPassword(const std::optional<QByteArray> &password)
{
    // An answer counts only while the user is the one asked. No password at all means the user
    // declined, which switches publishing off.
    if (m_asking != Asking::User)
        return;
    m_asking = Asking::Nobody;
    if (!password) {
        setOn(false);
        return;
    }
    rememberPassword(m_askedAccount, *password);
    // A keyring that answered keeps it for the next run.
    if (m_keyringAnswered)
        m_keyring.write(m_askedAccount, *password);
    launch();
}

void PublishingSession::readingReceived(int index, const QDateTime &arrival)
{
    if (!m_on)
        return;
    // Taken from the panel now, even if it has to wait: by the time a publisher starts, the panel
    // shows a later reading.
    const ShownReading reading = ShownReading::of(m_log.panel(), m_log.log().at(index), arrival);
    if (m_publisher) {
        m_publisher->publish(reading);
        return;
    }
    // A full queue keeps its oldest readings and refuses new ones; the exchange lets the note
    // appear once until the queue is emptied.
    if (m_pending.size() >= PendingLimit) {
        if (!std::exchange(m_pendingDropped, true))
            emit note(tr("Publishing has not started yet; readings from now on are logged but "
                         "not published."));
        return;
    }
    // The session mark goes to the first reading queued after beginSession() and is cleared with
    // it.
    m_pending.push_back({reading, std::exchange(m_newSession, false)});
}

void PublishingSession::publishAlarm(const QByteArray &event, const QByteArray &state)
{
    // Unlike readings, alarms are not queued: without a publisher they are dropped.
    if (m_publisher)
        m_publisher->publishAlarm(event, state);
}

void PublishingSession::launch()
{
    // Waiting for m_retiring to empty keeps a new publisher from running beside one that is still
    // stopping.
    if (!m_on || m_publisher || !m_retiring.empty() || m_asking != Asking::Nobody)
        return;
    // A further meter of the window publishes once it is found: until
    // then its name is not known (and its default would be another's).
    if (!m_remembersMeter && m_preferences.port <= 0)
        return;
    const QString account = m_preferences.account();
    // The answer comes later as a signal; once rememberPassword() has set m_account, the next
    // launch() passes this test. An empty account needs no question.
    if (!account.isEmpty() && account != m_account) {
        m_asking = Asking::Keyring;
        m_askedAccount = account;
        m_keyring.read(account);
        return;
    }
    auto *publisher = new Publisher(m_preferences.settings(m_password, m_outboxFolder), this);
    connect(publisher, &Publisher::statusChanged, this, &PublishingSession::setStatus);
    connect(publisher, &Publisher::note, this, &PublishingSession::note);
    if (QString error; !publisher->start(error)) {
        delete publisher;
        // m_publisher is still null here, so switching off has no publisher to retire and just
        // clears the queue and status.
        setOn(false);
        emit failed(tr("Publishing could not start: %1.").arg(error));
        return;
    }
    m_publisher = publisher;
    // Replayed in order of arrival. Start, three readings, Start, two readings were queued with
    // the marks true, false, false, true, false, so the publisher sees both sessions begin where
    // they did.
    for (const Pending &pending : m_pending) {
        if (pending.newSession)
            publisher->beginSession();
        publisher->publish(pending.reading);
    }
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_pendingDropped = false;
    // A session begun with no reading queued after it is still pending here.
    if (std::exchange(m_newSession, false))
        publisher->beginSession();
}

void PublishingSession::retire()
{
    Publisher *publisher = std::exchange(m_publisher, nullptr);
    if (!publisher)
        return;
    // Cuts off the old publisher's status and notes, which would otherwise overwrite those of its
    // successor. It has to come before the connection to stopped below, or it would cut that too.
    disconnect(publisher, nullptr, this, nullptr);
    if (!publisher->isRunning()) {
        publisher->deleteLater();
        return;
    }
    m_retiring.push_back(publisher);
    // Connected before stop() is called, so the signal is caught even if it comes at once. The
    // last publisher to leave lets launch() go through.
    connect(publisher, &Publisher::stopped, this, [this, publisher] {
        std::erase(m_retiring, publisher);
        publisher->deleteLater();
        launch();
    });
    publisher->stop();
}

void PublishingSession::restart()
{
    retire();
    setStatus({PublisherStatus::Connection::Connecting, 0, {}});
    // Does nothing while the old publisher is stopping; its stopped signal calls launch() again.
    launch();
}

void PublishingSession::keyringRead(const QString &account, const PasswordKeyring::Answer &answer)
{
    // Publishing may have been switched off, or on again with another account, since the question
    // was put.
    if (m_asking != Asking::Keyring || account != m_askedAccount)
        return;
    m_asking = Asking::Nobody;
    if (answer.kind == PasswordKeyring::Answer::Kind::Found) {
        rememberPassword(account, answer.password);
        launch();
        return;
    }
    // NotFound means a keyring is there to use, so supplyPassword() will write the user's answer
    // to it. With NoKeyring the password stays in memory alone.
    m_keyringAnswered = answer.kind == PasswordKeyring::Answer::Kind::NotFound;
    if (!m_keyringAnswered)
        qCInfo(lcPublishing) << "no keyring answered:" << answer.error;
    m_asking = Asking::User;
    emit passwordNeeded(account);
}

void PublishingSession::rememberPassword(const QString &account, const QByteArray &password)
{
    m_account = account;
    m_password = password;
}

void PublishingSession::setStatus(const PublisherStatus &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void PublishingSession::save()
{
    m_preferences.save(*m_settings, m_remembersMeter);
    // Written out at once, not left to QSettings' own timing, so the choice survives a crash.
    m_settings->sync();
}
