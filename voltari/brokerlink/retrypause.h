// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The pause before the next connection attempt: the first pause, doubling
// up to the longest with every failure, and the first again only after a
// connection that stayed up for `healthyMs`. A broker that accepts a
// connection and breaks it at once is thus tried less and less often,
// while one that ran well for a while is tried again at once. Times are
// given by the caller, in milliseconds on one clock.
class RetryPause
{
public:
    RetryPause(int firstMs, int maxMs, qint64 healthyMs);

    // From the first pause again, as at a start.
    void reset();
    // A connection is up since `nowMs`.
    void connected(qint64 nowMs);
    // An attempt failed or a connection ended at `nowMs`: the pause before
    // the next attempt.
    int failed(qint64 nowMs);

private:
    int m_firstMs;
    int m_maxMs;
    qint64 m_healthyMs;
    int m_nextMs;
    qint64 m_upSince = -1; // -1: no connection up
};
