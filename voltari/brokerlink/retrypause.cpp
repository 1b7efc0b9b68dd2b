// SPDX-License-Identifier: GPL-3.0-or-later
#include "retrypause.h"

#include <algorithm>

// Works out growing pauses between connection attempts; negative pauses count as 0.
RetryPause::RetryPause(int firstMs, int maxMs, qint64 healthyMs)
    : m_firstMs(std::max(firstMs, 0))
    , m_maxMs(std::max(maxMs, 0))
    , m_healthyMs(healthyMs)
    , m_nextMs(m_firstMs)
{
}

void RetryPause::reset()
{
    m_nextMs = m_firstMs;
    m_upSince = -1;
}

void RetryPause::connected(qint64 nowMs)
{
    m_upSince = nowMs;
}

int RetryPause::failed(qint64 nowMs)
{
    if (m_upSince >= 0 && nowMs - m_upSince >= m_healthyMs)
        m_nextMs = m_firstMs;
    m_upSince = -1;
    const int pause = m_nextMs;
    // Comparing with half the longest pause first keeps the doubling from overflowing. With 250
    // and 10000 the pauses are 250, 500, 1000, 2000, 4000, 8000, then 10000.
    m_nextMs = m_nextMs > m_maxMs / 2 ? m_maxMs : std::min(m_nextMs * 2, m_maxMs);
    return pause;
}
