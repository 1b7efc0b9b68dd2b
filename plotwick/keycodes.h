// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtCore/qnamespace.h>
#include <QtGlobal>

class QKeyEvent;

// The key codes and shift states the control's key and mouse events carry:
// the virtual-key numbers hosts of such controls have always tested against
// (0x41 for A, 0x0D for Enter, 0x25 for the left arrow, ...).
namespace KeyCodes {

// 0 for a key without a virtual-key number.
qint16 virtualKey(const QKeyEvent &event);

// 1 Shift, 2 Ctrl, 4 Alt.
qint16 shiftState(Qt::KeyboardModifiers modifiers);

} // namespace KeyCodes
