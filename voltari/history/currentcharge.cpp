// SPDX-License-Identifier: GPL-3.0-or-later
#include "currentcharge.h"

#include <cmath>

namespace CurrentCharge {

bool applies(const MeasurementKind &kind)
{
    return kind.func == u"DC" && kind.unit == u"A";
}

double between(double amps, double seconds, double nextAmps, double nextSeconds)
{
    // Stamps are whole milliseconds of a day count: their difference in
    // seconds carries a rounding error that would show in the charge.
    const double spanMs = std::round((nextSeconds - seconds) * 1000.0);
    if (!std::isfinite(amps) || !std::isfinite(nextAmps) || !(spanMs >= 0.0)
        || spanMs > double(Measurement::BridgeMs))
        return 0.0;
    return 0.5 * (amps + nextAmps) * spanMs / 1000.0;
}

} // namespace CurrentCharge

void ChargeSum::add(std::int64_t index, double seconds, const GridValue &value)
{
    const double amps = value.hasValue() ? value.value : std::numeric_limits<double>::quiet_NaN();
    if (index == m_lastIndex + 1)
        m_coulombs += CurrentCharge::between(m_lastAmps, m_lastSeconds, amps, seconds);
    m_lastIndex = index;
    m_lastSeconds = seconds;
    m_lastAmps = amps;
}
