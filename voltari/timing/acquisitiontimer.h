// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <memory>

// One wait of the acquisition controller: a probe's, the pause between
// probes, the retry of a lost port. In the program it is a QTimer
// (systemTimer()); a test puts in a timer it fires itself, so what those
// waits lead to is tested without waiting on the clock.
class AcquisitionTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A one-shot timer on the calling thread's event loop.
    static std::unique_ptr<AcquisitionTimer> systemTimer();

    // Starts the wait anew: timeout() once, `ms` from now, unless stopped.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};
