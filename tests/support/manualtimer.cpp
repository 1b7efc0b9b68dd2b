// SPDX-License-Identifier: GPL-3.0-or-later
#include "manualtimer.h"

// start() arms the wait and fire() disarms it before timeout(), so handlers may start again.
void ManualTimer::start(int ms)
{
    m_interval = ms;
    ++m_starts;
    m_active = true;
    emit started(ms);
}

bool ManualTimer::fire()
{
    if (!m_active)
        return false;
    m_active = false;
    emit timeout();
    return true;
}
