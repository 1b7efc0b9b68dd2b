// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "acquisitiontimer.h"
#include "framer.h"
#include "seriallink.h"

#include <QObject>

#include <functional>
#include <memory>

// Start and Stop: finds the meter's port by probing (or takes the fixed
// one), then turns the received bytes into frames until Stop. Everything is
// driven by the serial component's signals and timers, so the window stays
// live and Stop takes effect at once, also in the middle of a scan.
class AcquisitionController : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Searching, Acquiring };
    Q_ENUM(State)

    static constexpr int ProbeSampleSize = 20;
    static constexpr int ProbeMinimumBytes = 16; // more than 15 must arrive
    static constexpr int DefaultProbeIntervalMs = 2000;
    static constexpr int ReopenIntervalMs = 1000;
    // A scan round in which no port could even be opened waits this long
    // before the next round, so an empty port table does not spin.
    static constexpr int IdleRoundPauseMs = 500;
    static constexpr const char *LineSettings = "1200,n,8,1";

    // The controller's waits, each on a timer of its own.
    enum class Wait {
        Probe, // a probe's wait for its sample
        Pause, // between the probes of a scan
        Reopen, // between tries to reopen a lost port
    };
    // Makes the timer of a wait; a QTimer unless a test gives one it fires
    // itself.
    using MakeTimer = std::function<std::unique_ptr<AcquisitionTimer>(Wait wait)>;

    explicit AcquisitionController(SerialLink *comm, const MakeTimer &makeTimer = {},
                                   QObject *parent = nullptr);

    // The port mode: scanning (true) or the fixed port `portNumber`.
    bool autoScan() const { return m_autoScan; }
    void setAutoScan(bool on) { m_autoScan = on; }
    // The port a scan tries first, or the fixed port; a scan stores the
    // port it accepts here.
    int portNumber() const { return m_portNumber; }
    void setPortNumber(int n) { m_portNumber = n; }

    State state() const { return m_state; }
    bool isRunning() const { return m_state != State::Idle; }
    // True while the open port has gone away and is being reopened.
    bool isPortLost() const { return m_portLost; }
    const Framer &framer() const { return m_framer; }

    // Ports a scan passes over: another meter of the program has them.
    using PortInUse = std::function<bool(int portNumber)>;
    void setPortInUse(PortInUse inUse) { m_portInUse = std::move(inUse); }
    // How long a probe waits for its sample (2 s on a real line).
    void setProbeInterval(int ms) { m_probeIntervalMs = ms; }
    // How often a lost port is tried again (ReopenIntervalMs).
    void setReopenInterval(int ms) { m_reopenIntervalMs = ms; }

public slots:
    void start();
    void stop();

signals:
    void stateChanged(AcquisitionController::State state);
    // One accepted frame's payload, in arrival order.
    void frameReceived(const Framer::Payload &payload);
    // A round of the scan over COM1 to COM16 begins; the first is 1.
    void scanRound(int round);
    // A probe of COM n begins (for a status line).
    void probing(int portNumber);
    // The port Start settled on could not be opened; acquisition stopped.
    void openFailed(int portNumber, const QString &device, const QString &error);
    void portLost(int portNumber, const QString &error);
    void portRestored(int portNumber);

private:
    enum class Step { None, StoredProbe, ScanProbe };

    void setState(State state);
    void beginProbe(int portNumber, Step step);
    void onProbeBytes();
    void finishProbe();
    void afterProbe(int count);
    void scanNext();
    void openForAcquisition();
    void onComm(SerialLink::Event event);
    void onPortLost(const QString &error);
    void tryReopen();
    void haltProbe();

    SerialLink *m_comm;
    Framer m_framer;
    std::unique_ptr<AcquisitionTimer> m_probeTimer;
    std::unique_ptr<AcquisitionTimer> m_pauseTimer;
    std::unique_ptr<AcquisitionTimer> m_reopenTimer;
    int m_probeIntervalMs = DefaultProbeIntervalMs;
    int m_reopenIntervalMs = ReopenIntervalMs;
    State m_state = State::Idle;
    Step m_step = Step::None;
    bool m_autoScan = true;
    int m_portNumber = 1;
    int m_scanPort = 1;
    int m_count = 0;
    int m_round = 0;
    bool m_roundOpenedAny = false;
    bool m_portLost = false;
    PortInUse m_portInUse;
};
