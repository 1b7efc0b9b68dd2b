// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectioncycle.h"

#include "acquisitiontimer.h"
#include "brokerconnection.h"
#include "brokermessages.h"
#include "networklog.h"

// Times a client's connection attempts and says by signals when something is due. start() emits
// attemptDue(); the client answers with attemptBegun(), socketOpened() and, once the broker
// agrees, accepted(). ended() asks the retry pause how long to wait and starts the timer that
// emits attemptDue() again, until stop() silences all three timers. The cycle opens and closes no
// connection itself, so its state is only as right as the client's calls.
ConnectionCycle::ConnectionCycle(const BrokerConnection &options, const MakeTimer &makeTimer,
                                 const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_noAnswer(BrokerMessages::noAnswer(options.address, options.connectTimeoutMs / 1000))
    , m_connectTimeoutMs(options.connectTimeoutMs)
    , m_pause(options.firstRetryMs, options.maxRetryMs, options.healthyMs)
    , m_clock(clock)
{
    m_elapsed.start();
    const auto timer = [&makeTimer](Wait wait) {
        return makeTimer ? makeTimer(wait) : AcquisitionTimer::systemTimer();
    };
    m_connectTimeout = timer(Wait::ConnectTimeout);
    m_retry = timer(Wait::Retry);
    m_housekeeping = timer(Wait::Housekeeping);
    connect(m_connectTimeout.get(), &AcquisitionTimer::timeout, this,
            [this] { emit connectTimedOut(m_noAnswer); });
    connect(m_retry.get(), &AcquisitionTimer::timeout, this, &ConnectionCycle::attemptDue);
    connect(m_housekeeping.get(), &AcquisitionTimer::timeout, this,
            &ConnectionCycle::housekeepingTick);
}

ConnectionCycle::~ConnectionCycle() = default;

qint64 ConnectionCycle::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

void ConnectionCycle::start()
{
    if (m_state != State::Idle)
        return;
    // The state stays Idle here; it changes when the client calls attemptBegun(), usually from
    // within the signal.
    m_pause.reset();
    emit attemptDue();
}

void ConnectionCycle::attemptBegun()
{
    // An attempt begun before the pause is over would otherwise be followed by a second
    // attemptDue().
    m_retry->stop();
    m_housekeeping->stop();
    m_state = State::Connecting;
}

void ConnectionCycle::socketOpened(int housekeepingMs)
{
    m_housekeepingMs = housekeepingMs;
    m_housekeeping->start(m_housekeepingMs);
    m_connectTimeout->start(m_connectTimeoutMs);
}

void ConnectionCycle::accepted(int housekeepingMs)
{
    m_connectTimeout->stop();
    m_state = State::Connected;
    m_pause.connected(now());
    // Restarting at the same interval would only push the next tick back.
    if (housekeepingMs != m_housekeepingMs) {
        m_housekeepingMs = housekeepingMs;
        if (m_housekeeping->isActive())
            m_housekeeping->start(m_housekeepingMs);
    }
}

int ConnectionCycle::ended(const QString &why)
{
    m_housekeeping->stop();
    m_connectTimeout->stop();
    m_state = State::WaitingToRetry;
    // Must come after accepted() has noted the time, as the pause depends on how long the
    // connection stood.
    const int retryMs = m_pause.failed(now());
    m_retry->start(retryMs);
    qCDebug(lcNetwork) << "connection ended:" << why << "- trying again in" << retryMs << "ms";
    return retryMs;
}

void ConnectionCycle::stop()
{
    m_retry->stop();
    m_connectTimeout->stop();
    m_housekeeping->stop();
    m_state = State::Idle;
}

void ConnectionCycle::housekeepingTick()
{
    // Again before the client's turn, so that a connection it ends there
    // stops the tick for good.
    m_housekeeping->start(m_housekeepingMs);
    emit housekeepingDue();
}
