// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterrecorder.h"

#include "alarmtext.h"
#include "clicommand.h"
#include "meterlog.h"

#include "durationtext.h"
#include "metername.h"
#include "publisher.h"
#include "readingrecord.h"
#include "shownreading.h"
#include "showreading.h"

#include <QFileInfo>
#include <QLocale>

// Runs one meter from its port to its log. The controller's frames become records, which go to
// log() directly or, when conditions are set, through the run driver that calls log() back. log()
// writes first, then updates the panel, publishes, feeds the alarm and reports the reading.
// Publishing starts only once a port is acquiring, when the name is known. fail() reports an error
// and blocks further readings but does not stop the controller; stop() does that, and stopped()
// follows when the publisher and the alarm command are done.
MeterRecorder::MeterRecorder(const PortTable &ports, Settings settings, MeterLog *log,
                             QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_log(log)
    , m_comm(ports)
    , m_controller(&m_comm)
    , m_run(m_settings.conditions, [this](const ReadingRecord &record, const QDateTime &arrival) {
        // Needs this->, as plain `log` is the constructor's MeterLog parameter here.
        return this->log(record, arrival);
    })
{
    connect(&m_run, &RunDriver::textChanged, this, &MeterRecorder::onRunText);
    connect(&m_run, &RunDriver::started, this,
            [this] { emit note(QStringLiteral("logging began")); });
    // finished() goes out before stop(), which may emit stopped() at once when nothing is
    // publishing.
    connect(&m_run, &RunDriver::ended, this, [this] {
        emit finished();
        stop();
    });
    if (m_settings.portNumber > 0) {
        m_controller.setAutoScan(false);
        m_controller.setPortNumber(m_settings.portNumber);
    }
    connect(&m_controller, &AcquisitionController::frameReceived, this, &MeterRecorder::onFrame);
    connect(&m_controller, &AcquisitionController::stateChanged, this,
            &MeterRecorder::onStateChanged);
    connect(&m_controller, &AcquisitionController::probing, this, &MeterRecorder::onProbing);
    connect(&m_controller, &AcquisitionController::scanRound, this, &MeterRecorder::onScanRound);
    connect(&m_controller, &AcquisitionController::openFailed, this,
            [this](int n, const QString &device, const QString &error) {
                fail(QStringLiteral("cannot open %1 (%2): %3")
                         .arg(PortTable::comName(n), device, error));
            });
    // Losing the port is no failure: m_failed stays unset, so frames are taken again when the port
    // is back.
    connect(&m_controller, &AcquisitionController::portLost, this,
            [this](int n, const QString &error) {
                emit portLost(QStringLiteral("%1 went away (%2); waiting for it to return")
                                  .arg(PortTable::comName(n), error));
            });
    connect(&m_controller, &AcquisitionController::portRestored, this, [this](int n) {
        emit portBack(QStringLiteral("%1 is back").arg(PortTable::comName(n)));
    });
    m_alarm.setLimits(m_settings.limits);
    m_alarm.setHoldMs(m_settings.alarmHoldMs);
    connect(&m_alarm, &MeterAlarm::crossing, this, &MeterRecorder::onAlarm);
    if (!m_settings.onAlarm.isEmpty()) {
        m_onAlarm = std::make_unique<AlarmCommand>(m_settings.onAlarm, m_settings.name);
        connect(m_onAlarm.get(), &AlarmCommand::note, this, &MeterRecorder::note);
    }
    connect(m_log, &MeterLog::syncFailed, this, [this](const QString &error) {
        fail(QStringLiteral("cannot write %1: %2").arg(m_log->path(), error));
    });
}

MeterRecorder::~MeterRecorder() = default;

PublisherStatus MeterRecorder::publisherStatus() const
{
    return m_publisher ? m_publisher->status() : PublisherStatus();
}

bool MeterRecorder::startPublishing(QString &error)
{
    // onStateChanged() comes here each time the controller reaches Acquiring; from the second time
    // on the running publisher is kept.
    if (!m_settings.publishing || m_publisher)
        return true;
    PublishSettings &settings = *m_settings.publishing;
    // The name may have been filled in only now, from the port.
    settings.meterName = m_settings.name;
    m_publisher = std::make_unique<Publisher>(settings);
    connect(m_publisher.get(), &Publisher::note, this,
            [this](const QString &text) { emit note(QStringLiteral("broker: ") + text); });
    connect(m_publisher.get(), &Publisher::statusChanged, this,
            [this](const PublisherStatus &s) { emit broker(s.text()); });
    connect(m_publisher.get(), &Publisher::stopped, this, &MeterRecorder::finishStop);
    if (!m_publisher->start(error)) {
        // The rest of the class takes a null m_publisher to mean that nothing is published, so a
        // failed one must not stay.
        m_publisher.reset();
        return false;
    }
    m_publisher->beginSession();
    emit note(
        QStringLiteral("publishing as meter \"%1\" to %2 under %3")
            .arg(settings.meterName, settings.address.toString(), settings.effectivePrefix()));
    return true;
}

void MeterRecorder::start()
{
    // Armed before the controller starts, so the first frame finds the run ready.
    m_run.arm(QDateTime::currentDateTime());
    m_controller.start();
}

QString MeterRecorder::waitingText() const
{
    return m_run.run().isWaiting() ? m_run.statusText() : QString();
}

void MeterRecorder::onRunText()
{
    if (const QString text = m_run.statusText(); text != m_awaiting) {
        m_awaiting = text;
        // What it waits for gets a line of its own; what ends it lives on
        // the status line.
        if (m_run.run().isWaiting())
            emit note(text);
        emit awaiting(text);
    }
    // Said once when it begins, not reading by reading.
    if (m_run.mismatch() != m_mismatch) {
        // A mismatch that clears is stored but not announced, so the same one coming back later is
        // said again.
        m_mismatch = m_run.mismatch();
        if (!m_mismatch.isEmpty())
            emit note(m_mismatch);
    }
}

// Reached from stop(), from the publisher's stopped() and from the alarm command's finished(). It
// may run more than once, and m_stoppedSent keeps stopped() to a single emission.
void MeterRecorder::finishStop()
{
    // A command still running may be sending the mail about the last
    // alarm: the run ends when it has.
    if (m_onAlarm && m_onAlarm->isRunning()) {
        // The flag also keeps the connection below from being made twice.
        if (!std::exchange(m_waitingForCommand, true)) {
            emit note(QStringLiteral("waiting for the alarm command to finish"));
            connect(m_onAlarm.get(), &AlarmCommand::finished, this, &MeterRecorder::finishStop);
        }
        return;
    }
    if (!std::exchange(m_stoppedSent, true))
        emit stopped();
}

void MeterRecorder::stop()
{
    if (m_stopping) {
        // Again while waiting for the outbox to empty: the wait ends.
        if (m_publisher && m_publisher->isRunning())
            m_publisher->stop();
        // Again while waiting for the alarm command: it is given up.
        if (m_waitingForCommand) {
            // With the command gone, finishStop() no longer finds one running and goes on to
            // stopped().
            m_onAlarm.reset();
            finishStop();
        }
        return;
    }
    // Set before the controller stops, so a frame it still delivers is dropped by onFrame().
    m_stopping = true;
    m_controller.stop();
    // Publishing says goodbye to the broker first; its stopped() is ours.
    if (!m_publisher || !m_publisher->isRunning()) {
        // No stopped() will come from a publisher that is absent or not running, so the end is
        // reached directly.
        finishStop();
    } else if (m_settings.drainMs > 0) {
        emit note(QStringLiteral("waiting up to %1 for the outbox to empty")
                      .arg(DurationText::text(m_settings.drainMs)));
        m_publisher->drainAndStop(m_settings.drainMs);
    } else {
        m_publisher->stop();
    }
}

void MeterRecorder::fail(const QString &error)
{
    // Only the first error is reported: a failed write followed by a failed sync gives one
    // failed().
    if (m_failed)
        return;
    m_failed = true;
    emit failed(error);
}

QString MeterRecorder::portName(int n) const
{
    // COM n as a person knows it: "COM3 (/dev/ttyUSB0 - USB Serial (1a86:7523))".
    return QStringLiteral("%1 (%2)").arg(PortTable::comName(n), m_comm.ports().describe(n));
}

void MeterRecorder::onFrame(const Framer::Payload &payload)
{
    if (m_failed || m_stopping)
        return;
    // Read once, so the record, the run, the publisher and the alarm all work with the same
    // arrival time.
    const QDateTime arrival = m_clock.now();
    const ReadingRecord record = ReadingRecord::fromPayload(payload.data(), arrival);
    if (!m_settings.conditions.isSet()) {
        log(record, arrival);
        return;
    }
    // The run driver decides whether this record is logged, and hands it to log() through the
    // constructor's callback.
    m_run.take(record, arrival);
}

bool MeterRecorder::log(const ReadingRecord &record, const QDateTime &arrival)
{
    // Checked here too, because the run driver calls this without passing through onFrame().
    if (m_failed || m_stopping)
        return false;
    // The file comes first: a reading that could not be written is not published, counted or fed
    // to the alarm.
    if (const LogFileStatus written = m_log->append(record); !written.ok) {
        fail(QStringLiteral("cannot write %1: %2").arg(m_log->path(), written.error));
        return false;
    }
    // Must come before the steps below, which take the value and unit from m_panel.
    ShowReading(m_panel, record);
    if (m_publisher)
        m_publisher->publish(ShownReading::of(m_panel, record, arrival));
    m_alarm.feed(record.functionCode(), m_panel.mainText, m_panel.mainUnit, arrival);
    // Counts readings written, not frames received; the first is number 1.
    emit reading(++m_received, m_panel.mainText.trimmedText(m_locale),
                 unitSymbol(m_panel.mainUnit));
    return true;
}

void MeterRecorder::onAlarm(const AlarmEvent &event)
{
    // The event goes out together with the state after it, where a null pointer stands for no
    // alarm.
    if (m_publisher)
        m_publisher->publishAlarm(
            AlarmText::eventJson(m_settings.name, event),
            AlarmText::stateJson(m_settings.name, m_alarm.inAlarm() ? &m_alarm.alarm() : nullptr));
    if (m_onAlarm) {
        // The name may have been empty when the constructor made the command; onStateChanged()
        // fills in the default later.
        m_onAlarm->setMeter(m_settings.name);
        m_onAlarm->run(event);
    }
    emit alarm(event);
}

void MeterRecorder::onStateChanged(AcquisitionController::State state)
{
    if (state != AcquisitionController::State::Acquiring)
        return;
    const int n = m_comm.commPort();
    emit started(portName(n));
    // Without a name given, publishing starts once the port is known.
    if (m_settings.name.isEmpty())
        m_settings.name = MeterName::defaultName(m_comm.ports().adapterId(n), n);
    // The name must be settled before this call, which passes it to the publisher. If publishing
    // cannot start, the whole run fails, even though the port works.
    if (QString error; !startPublishing(error))
        fail(QStringLiteral("cannot publish: %1").arg(error));
}

void MeterRecorder::onProbing(int n)
{
    // Each port that is there is named once. Looked at now: the table is
    // as the round began, and a port plugged in since is probed all the same.
    const QString device = m_comm.ports().device(n);
    if (device.isEmpty() || m_named.contains(device) || !QFileInfo::exists(device))
        return;
    // onScanRound() also uses this set, to tell whether a port was seen at all.
    m_named.insert(device);
    emit note(QStringLiteral("searching %1").arg(portName(n)));
}

// At round 2 an empty m_named means that no probed device existed so far, which chooses between
// the two messages.
void MeterRecorder::onScanRound(int round)
{
    // A scan going round again is said once, not port by port.
    if (round == 2)
        emit note(m_named.isEmpty()
                      ? QStringLiteral("no serial port yet; waiting for one to appear")
                      : QStringLiteral("no meter found yet; searching again"));
}
