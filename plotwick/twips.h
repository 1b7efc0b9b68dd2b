#pragma once

#include <QtGlobal>

// Lengths inside the control are twips; on screen they count at 15 twips per
// device-independent pixel (96 dpi), and Qt scales those for dense screens.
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
