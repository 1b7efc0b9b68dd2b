// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measurementkind.h"

#include <cstdint>
#include <limits>

// The charge a direct current carried: the integral of the current over
// time, trapezoidal between neighbouring readings. Neighbours further apart
// than Measurement::BridgeMs are not joined (acquisition stopped in
// between), nor are readings with another kind between them or without a
// value (an overload, dashes).
namespace CurrentCharge {

// Only DC A kinds carry a charge; an alternating current carries none.
bool applies(const MeasurementKind &kind);

// The charge in A·s between two neighbouring readings of a current, in
// amperes at their arrivals in seconds (taken to the millisecond); zero
// where they are not joined.
double between(double amps, double seconds, double nextAmps, double nextSeconds);

constexpr double ampHours(double coulombs)
{
    return coulombs / 3600.0;
}

} // namespace CurrentCharge

// A kind's charge summed as its readings come, each with its place in the
// log (neighbours are joined only when no other reading came between).
class ChargeSum
{
public:
    void add(std::int64_t index, double seconds, const GridValue &value);
    double coulombs() const { return m_coulombs; }

private:
    double m_coulombs = 0.0;
    std::int64_t m_lastIndex = -2;
    double m_lastSeconds = 0.0;
    double m_lastAmps = std::numeric_limits<double>::quiet_NaN();
};
