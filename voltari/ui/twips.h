#pragma once

#include <QRect>

// Positions and sizes of the window's design are in twips: 15 twips to a
// device-independent pixel at 96 dpi. Qt scales for high-density screens.
constexpr int twips(int t)
{
    return (t + 7) / 15;
}

constexpr QRect twipRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
