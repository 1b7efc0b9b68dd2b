// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "acquisitiontimer.h"

// An acquisition timer whose time passes when the test says so: fire()
// ends a running wait as if its interval had gone by.
class ManualTimer : public AcquisitionTimer
{
    Q_OBJECT

public:
    using AcquisitionTimer::AcquisitionTimer;

    void start(int ms) override;
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // The interval of the last start, and how many starts there were.
    int interval() const { return m_interval; }
    int starts() const { return m_starts; }
    // Times out now if the wait runs; false if it does not.
    bool fire();

signals:
    // A wait begins (or begins anew).
    void started(int ms);

private:
    int m_interval = 0;
    int m_starts = 0;
    bool m_active = false;
};
