// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisitioncontroller.h"

#include <QLoggingCategory>

#include <algorithm>

// Finds the serial port a meter sends on and then hands out its frames, driven by timer and serial
// signals instead of a waiting loop. In scanning mode a probe opens a port, waits for a sample,
// counts start bytes and either accepts the port or moves on through the pause timer; fixed mode
// skips the probing. While acquiring, received blocks pass through the framer and leave as
// frameReceived. The state tells the phase, the step which kind of probe is under way. A lost port
// keeps the Acquiring state while the reopen timer retries.
Q_LOGGING_CATEGORY(lcAcquisition, "voltari.meter.acquisition", QtInfoMsg)

AcquisitionController::AcquisitionController(SerialLink *comm, const MakeTimer &makeTimer,
                                             QObject *parent)
    : QObject(parent)
    , m_comm(comm)
{
    const auto timer = [&makeTimer](Wait wait) {
        return makeTimer ? makeTimer(wait) : AcquisitionTimer::systemTimer();
    };
    m_probeTimer = timer(Wait::Probe);
    m_pauseTimer = timer(Wait::Pause);
    m_reopenTimer = timer(Wait::Reopen);

    connect(m_probeTimer.get(), &AcquisitionTimer::timeout, this,
            &AcquisitionController::finishProbe);
    connect(m_pauseTimer.get(), &AcquisitionTimer::timeout, this, &AcquisitionController::scanNext);
    connect(m_reopenTimer.get(), &AcquisitionTimer::timeout, this,
            &AcquisitionController::tryReopen);
    connect(m_comm, &SerialLink::received, this, &AcquisitionController::onProbeBytes);
    connect(m_comm, &SerialLink::comm, this, &AcquisitionController::onComm);
    connect(m_comm, &SerialLink::portLost, this, &AcquisitionController::onPortLost);
}

void AcquisitionController::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// With the step cleared, finishProbe(), scanNext() and onProbeBytes() return at once, so a signal
// already on its way cannot carry the scan on.
void AcquisitionController::haltProbe()
{
    m_probeTimer->stop();
    m_pauseTimer->stop();
    m_step = Step::None;
}

void AcquisitionController::start()
{
    haltProbe();
    m_reopenTimer->stop();
    m_portLost = false;
    m_framer.reset();
    // A repeated Start in scanning mode probes afresh; in fixed mode the open
    // port stays open and only its waiting input goes.
    if (m_autoScan)
        (void)m_comm->setPortOpen(false);

    m_comm->setSettings(QString::fromLatin1(LineSettings));
    m_comm->setRThreshold(0);
    m_comm->setInputLen(ProbeSampleSize);

    if (!m_autoScan) {
        m_comm->setCommPort(m_portNumber);
        openForAcquisition();
        return;
    }
    // An adapter plugged in since the last look gets its COM number now.
    m_comm->refreshPorts();
    m_round = 0;
    setState(State::Searching);
    // A count left from an earlier scan could otherwise pass the stored port, since a port that
    // fails to open or sends too little keeps the old count.
    m_count = 0;
    beginProbe(m_portNumber, Step::StoredProbe);
}

void AcquisitionController::stop()
{
    haltProbe();
    m_reopenTimer->stop();
    m_portLost = false;
    m_framer.reset();
    m_comm->setRThreshold(0);
    (void)m_comm->setPortOpen(false);
    setState(State::Idle);
}

void AcquisitionController::beginProbe(int portNumber, Step step)
{
    m_step = step;
    // Another meter's port is not probed: the bytes read would be its.
    if (m_portInUse && m_portInUse(portNumber)) {
        // Zero rather than m_count, so a port in use is never accepted on an earlier probe's
        // count.
        afterProbe(0);
        return;
    }
    emit probing(portNumber);
    m_comm->setCommPort(portNumber);
    if (m_comm->setPortOpen(true) != SerialLink::OpenError::None) {
        // A port that cannot be opened costs no time and keeps the count.
        afterProbe(m_count);
        return;
    }
    m_roundOpenedAny = true;
    m_probeTimer->start(m_probeIntervalMs);
}

void AcquisitionController::onProbeBytes()
{
    if (m_step != Step::None && m_probeTimer->isActive()
        && m_comm->inBufferCount() >= ProbeSampleSize)
        finishProbe();
}

void AcquisitionController::finishProbe()
{
    if (m_step == Step::None)
        return;
    m_probeTimer->stop();
    // A frame starts every 9 bytes, so 20 unbroken bytes hold at least two start bytes, but 16 may
    // hold one: with the first at index 8, the next would be at 17. A shorter sample leaves the
    // old count, which during a scan is at most 1, as 2 would have ended it.
    if (m_comm->inBufferCount() >= ProbeMinimumBytes) {
        m_comm->setInputLen(ProbeSampleSize);
        const QByteArray sample = m_comm->input();
        m_count = int(std::count(sample.begin(), sample.end(), char(Framer::StartByte)));
    }
    (void)m_comm->setPortOpen(false);
    afterProbe(m_count);
}

void AcquisitionController::afterProbe(int count)
{
    qCDebug(lcAcquisition) << "probe of" << PortTable::comName(m_comm->commPort()) << "counted"
                           << count;
    if (m_step == Step::StoredProbe) {
        // The port that worked before needs one start byte; any other port
        // must show two before it is taken for the meter.
        if (count >= 1) {
            openForAcquisition();
            return;
        }
        m_scanPort = 1;
        m_roundOpenedAny = false;
        m_step = Step::ScanProbe;
        // Even a zero pause goes through the event loop, so a run of ports that fail to open
        // neither nests calls ever deeper nor holds up Stop.
        m_pauseTimer->start(0);
        return;
    }
    if (m_step != Step::ScanProbe)
        return;
    if (count >= 2) {
        m_portNumber = m_scanPort;
        openForAcquisition();
        return;
    }
    int pause = 0;
    // Wraps within the table: 15 gives 16, and 16 gives 1.
    m_scanPort = m_scanPort % PortTable::MaxPortNumber + 1;
    if (m_scanPort == 1) {
        if (!m_roundOpenedAny)
            pause = IdleRoundPauseMs;
        m_roundOpenedAny = false;
    }
    m_pauseTimer->start(pause);
}

void AcquisitionController::scanNext()
{
    if (m_step != Step::ScanProbe)
        return;
    if (m_scanPort == 1) {
        // Each round sees the ports as the system has them now.
        m_comm->refreshPorts();
        emit scanRound(++m_round);
        // A slot of scanRound may have called stop(); going on would open a port after it.
        if (m_step != Step::ScanProbe)
            return;
    }
    beginProbe(m_scanPort, Step::ScanProbe);
}

void AcquisitionController::openForAcquisition()
{
    m_step = Step::None;
    m_comm->setInputLen(Framer::FrameSize);
    m_comm->discardInput();
    if (!m_comm->portOpen()) {
        if (m_comm->setPortOpen(true) != SerialLink::OpenError::None) {
            // Read before stop() closes the port; the signal goes out last, when a slot already
            // finds the controller idle.
            const int port = m_comm->commPort();
            const QString device = m_comm->deviceName();
            const QString error = m_comm->errorString();
            stop();
            emit openFailed(port, device, error);
            return;
        }
    }
    m_framer.reset();
    m_comm->setRThreshold(Framer::FrameSize);
    setState(State::Acquiring);
}

void AcquisitionController::onComm(SerialLink::Event event)
{
    if (event != SerialLink::Event::Receive || m_state != State::Acquiring)
        return;
    // Every complete block in hand is handled now; what is left of the next
    // one stays waiting in the serial component, where it counts towards
    // the next notification.
    while (m_state == State::Acquiring) {
        const qint64 waiting = m_comm->inBufferCount();
        const auto wanted = qint64(m_framer.bytesWanted());
        // Part of a block waits, but part of a discard is taken: with 9 wanted and 20 waiting, two
        // blocks go and 2 bytes stay; with 3 to drop and 2 waiting, both go now.
        if (waiting == 0 || (waiting < wanted && !m_framer.isDiscarding()))
            break;
        m_comm->setInputLen(int(std::min(waiting, wanted)));
        const QByteArray bytes = m_comm->input();
        if (bytes.isEmpty())
            break;
        m_framer.push(
            {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())},
            [this](const Framer::Payload &payload) {
                if (m_state == State::Acquiring)
                    emit frameReceived(payload);
            });
    }
}

void AcquisitionController::onPortLost(const QString &error)
{
    if (m_state == State::Searching) {
        // A port lost during a probe is judged at once by the bytes it gave, without waiting for
        // the timer.
        finishProbe();
        return;
    }
    if (m_state != State::Acquiring || m_portLost)
        return;
    m_portLost = true;
    m_framer.reset();
    emit portLost(m_comm->commPort(), error);
    m_reopenTimer->start(m_reopenIntervalMs);
}

void AcquisitionController::tryReopen()
{
    // A stop() called from a portLost slot runs before onPortLost() starts this timer, so the
    // timeout can come when idle.
    if (m_state != State::Acquiring)
        return;
    if (m_comm->setPortOpen(true) != SerialLink::OpenError::None) {
        // Unlike openForAcquisition(), a failed open does not stop acquisition here; it only
        // starts the wait again, with no limit on tries.
        m_reopenTimer->start(m_reopenIntervalMs);
        return;
    }
    m_portLost = false;
    m_framer.reset();
    m_comm->setInputLen(Framer::FrameSize);
    m_comm->setRThreshold(Framer::FrameSize);
    emit portRestored(m_comm->commPort());
}
