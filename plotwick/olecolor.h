// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QtGlobal>

class QPalette;

// OLE colour values, as the control's colour properties take them:
// 0x00BBGGRR, or 0x800000nn for the system's colour number nn.
namespace OleColor {

inline constexpr quint32 systemFlag = 0x80000000u;

// Whether the value names a colour: an RGB value or a known system colour.
bool isValid(quint32 oleColor);

// A system colour is taken from `palette`, so it follows the desktop theme.
// An unknown system colour number or a malformed value gives black.
QColor toColor(quint32 oleColor, const QPalette &palette);

} // namespace OleColor
