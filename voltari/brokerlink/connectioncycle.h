// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "retrypause.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AcquisitionTimer;
struct BrokerConnection;

// The connect, retry and back-off cycle of an MQTT client, the same for
// both (MqttClient, MqttSubscriber): the client's state, the connect
// timeout, the pause before the next attempt (RetryPause) and the
// connection's housekeeping tick, each said when due. What an attempt, a
// ping or a failure is stays the client's; it tells the cycle what
// happened and does what the cycle's signals ask.
class ConnectionCycle : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Connecting, Connected, WaitingToRetry };
    Q_ENUM(State)

    // The cycle's waits, each on a timer of its own.
    enum class Wait { ConnectTimeout, Retry, Housekeeping };
    // Makes the timer of a wait; a QTimer unless a test gives one it fires
    // itself.
    using MakeTimer = std::function<std::unique_ptr<AcquisitionTimer>(Wait wait)>;
    // Milliseconds on a steady clock: how long a connection stayed up.
    using Clock = std::function<qint64()>;

    explicit ConnectionCycle(const BrokerConnection &options, const MakeTimer &makeTimer = {},
                             const Clock &clock = {}, QObject *parent = nullptr);
    ~ConnectionCycle() override;

    State state() const { return m_state; }
    int housekeepingMs() const { return m_housekeepingMs; }

    // From Idle only: the first attempt, with the first pause after it
    // (attemptDue() before this returns).
    void start();
    // The client begins an attempt: Connecting, no housekeeping yet.
    void attemptBegun();
    // The attempt's socket is open: the broker has the connect timeout to
    // accept, and housekeeping ticks every `housekeepingMs` meanwhile.
    void socketOpened(int housekeepingMs);
    // The broker accepted: Connected, and housekeeping every
    // `housekeepingMs` from now on (a tick that runs at that interval
    // already goes on as it is).
    void accepted(int housekeepingMs);
    // The attempt failed or the connection ended (`why`, for the log):
    // WaitingToRetry, and attemptDue() after the pause returned.
    int ended(const QString &why);
    // Idle: nothing is due any more.
    void stop();

signals:
    // Time to connect: at start() and after each pause.
    void attemptDue();
    // The broker did not accept within the connect timeout (`error` in
    // words); the client ends the attempt.
    void connectTimedOut(const QString &error);
    // The housekeeping tick, while connecting and connected: keep-alive
    // pings and whatever else a connection needs now and then.
    void housekeepingDue();

private:
    void housekeepingTick();
    qint64 now() const;

    const QString m_noAnswer; // what a connect timeout says
    const int m_connectTimeoutMs;
    State m_state = State::Idle;
    RetryPause m_pause;
    Clock m_clock;
    QElapsedTimer m_elapsed; // the clock unless one was given
    int m_housekeepingMs = 0;
    std::unique_ptr<AcquisitionTimer> m_connectTimeout;
    std::unique_ptr<AcquisitionTimer> m_retry;
    std::unique_ptr<AcquisitionTimer> m_housekeeping;
};
