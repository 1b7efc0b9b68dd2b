// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QtGlobal>

// Lengths in the window designs and inside the chart control are twips; on
// screen they count at 15 twips per device-independent pixel (96 dpi), and
// Qt scales those for dense screens.
namespace Twips {

inline constexpr double perPixel = 15.0;

inline int toPixels(double twips)
{
    return qRound(twips / perPixel);
}

inline double fromPixels(double pixels)
{
    return pixels * perPixel;
}

} // namespace Twips

// A design's position or size in pixels, rounded to the nearest.
constexpr int twips(int t)
{
    return (t + 7) / 15;
}

constexpr QRect twipRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
