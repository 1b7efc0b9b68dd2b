// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dispatch.h"

#include <QLatin1StringView>
#include <QUuid>

// The type library of the chart control library Plotwick (version 1.0): the
// identity of its control class `Trend` and the dispatch identifiers of its
// members and events. The program and the library both build against this
// one description; the numbers are fixed for good.
namespace TrendInterface {

// {E33FC2AC-14C0-11D7-9375-8A4F441B6749}
inline constexpr QUuid Clsid {0xE33FC2AC, 0x14C0, 0x11D7, 0x93, 0x75, 0x8A,
                              0x4F,       0x44,   0x1B,   0x67, 0x49};
// The default (dual) interface `_Trend`.
inline constexpr QUuid Iid {0xE33FC2AB, 0x14C0, 0x11D7, 0x93, 0x75, 0x8A,
                            0x4F,       0x44,   0x1B,   0x67, 0x49};
// The event interface `__Trend`.
inline constexpr QUuid EventsIid {0xE33FC2AD, 0x14C0, 0x11D7, 0x93, 0x75, 0x8A,
                                  0x4F,       0x44,   0x1B,   0x67, 0x49};
inline constexpr QLatin1StringView ProgId {"Plotwick.Trend"};

namespace DispId {
enum : ComponentModel::DispId {
    // Methods
    Refresh = 0x6003000C,
    MoveTo = 0x6003001F, // (x, y: float)
    DrawLine = 0x60030020, // (x, y: float, LineColor: colour)
    DrawCircle = 0x60030021, // (x, y, r: float, color: colour)
    GetCurrentX = 0x60030022, // -> float
    GetCurrentY = 0x60030023, // -> float
    Cls = 0x60030024,
    DisplayTime = 0x60030025, // (FirstTime, SecondTime: date)

    // Properties, each with a get and a put
    TopY = 0x6803000B, // float
    BottomY = 0x6803000A, // float
    LeftX = 0x68030009, // float
    Rightx = 0x68030008, // float
    TrendBackColor = 0x68030007, // colour
    FrameBackColor = 0x68030006, // colour
    GridRows = 0x68030005, // 32-bit integer
    GridCols = 0x68030004, // 32-bit integer
    GridStyle = 0x68030003, // 32-bit integer
    GridColor = 0x68030002, // colour
    LineWidth = 0x68030001, // 32-bit integer
    BorderStyle = 0x68030000, // 32-bit integer
};
} // namespace DispId

namespace Event {
enum : ComponentModel::DispId {
    Click = 1,
    DblClick = 2,
    Change = 3,
    KeyPress = 4, // (KeyAscii: 16-bit)
    KeyDown = 5, // (KeyCode, Shift: 16-bit)
    KeyUp = 6, // (KeyCode, Shift: 16-bit)
    MouseDown = 7, // (Button, Shift: 16-bit, x, y: float)
    MouseUp = 8, // (Button, Shift: 16-bit, x, y: float)
    MouseMove = 9, // (Button, Shift: 16-bit, x, y: float)
    Paint = 10,
};
} // namespace Event

// Mouse buttons and shift states in the events' Button and Shift arguments.
namespace Button {
enum : qint16 { Left = 1, Right = 2, Middle = 4 };
}
namespace ShiftState {
enum : qint16 { Shift = 1, Ctrl = 2, Alt = 4 };
}

// Persisted keys; note that `Rightx` is saved as "RightX".
namespace Key {
inline constexpr QLatin1StringView TopY {"TopY"};
inline constexpr QLatin1StringView BottomY {"BottomY"};
inline constexpr QLatin1StringView LeftX {"LeftX"};
inline constexpr QLatin1StringView RightX {"RightX"};
inline constexpr QLatin1StringView TrendBackColor {"TrendBackColor"};
inline constexpr QLatin1StringView FrameBackColor {"FrameBackColor"};
inline constexpr QLatin1StringView GridRows {"GridRows"};
inline constexpr QLatin1StringView GridCols {"GridCols"};
inline constexpr QLatin1StringView GridStyle {"GridStyle"};
inline constexpr QLatin1StringView GridColor {"GridColor"};
inline constexpr QLatin1StringView LineWidth {"LineWidth"};
inline constexpr QLatin1StringView BorderStyle {"BorderStyle"};
} // namespace Key

} // namespace TrendInterface
