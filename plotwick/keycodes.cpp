// SPDX-License-Identifier: GPL-3.0-or-later
#include "keycodes.h"

#include <QHash>
#include <QKeyEvent>

namespace KeyCodes {

namespace {

// Translates a Qt key event into a virtual-key number, and Qt modifiers into shift bits.
// virtualKey tries digits, keypad operators, letters, function keys, shifted digit symbols and
// finally this table, and the first match wins. The order matters: a keypad asterisk has to become
// 0x6A before shiftedDigit would make it the 8 key. Symbols that share a key share a number here,
// as semicolon and colon do with 0xBA, so Shift leaves the number unchanged. The table is built on
// the first call and then reused.
const QHash<int, qint16> &namedKeys()
{
    static const QHash<int, qint16> keys {
        {Qt::Key_Backspace, 0x08},    {Qt::Key_Tab, 0x09},        {Qt::Key_Backtab, 0x09},
        {Qt::Key_Clear, 0x0C},        {Qt::Key_Return, 0x0D},     {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},        {Qt::Key_Control, 0x11},    {Qt::Key_Alt, 0x12},
        {Qt::Key_Pause, 0x13},        {Qt::Key_CapsLock, 0x14},   {Qt::Key_Escape, 0x1B},
        {Qt::Key_Space, 0x20},        {Qt::Key_PageUp, 0x21},     {Qt::Key_PageDown, 0x22},
        {Qt::Key_End, 0x23},          {Qt::Key_Home, 0x24},       {Qt::Key_Left, 0x25},
        {Qt::Key_Up, 0x26},           {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},
        {Qt::Key_Select, 0x29},       {Qt::Key_Print, 0x2C},      {Qt::Key_Insert, 0x2D},
        {Qt::Key_Delete, 0x2E},       {Qt::Key_Help, 0x2F},       {Qt::Key_Meta, 0x5B},
        {Qt::Key_Menu, 0x5D},         {Qt::Key_NumLock, 0x90},    {Qt::Key_ScrollLock, 0x91},
        {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},
        {Qt::Key_Plus, 0xBB},         {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},
        {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},
        {Qt::Key_Greater, 0xBE},      {Qt::Key_Slash, 0xBF},      {Qt::Key_Question, 0xBF},
        {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
        {Qt::Key_BraceLeft, 0xDB},    {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},
        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
        {Qt::Key_QuoteDbl, 0xDE},
    };
    return keys;
}

// The digit row's shifted symbols on a US keyboard, so that Shift+1 still
// reports the key 1.
qint16 shiftedDigit(int key)
{
    switch (key) {
    case Qt::Key_Exclam:
        return 0x31;
    case Qt::Key_At:
        return 0x32;
    case Qt::Key_NumberSign:
        return 0x33;
    case Qt::Key_Dollar:
        return 0x34;
    case Qt::Key_Percent:
        return 0x35;
    case Qt::Key_AsciiCircum:
        return 0x36;
    case Qt::Key_Ampersand:
        return 0x37;
    case Qt::Key_Asterisk:
        return 0x38;
    case Qt::Key_ParenLeft:
        return 0x39;
    case Qt::Key_ParenRight:
        return 0x30;
    default:
        return 0;
    }
}

} // namespace

qint16 virtualKey(const QKeyEvent &event)
{
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // The digit 5 gives 0x35 on the main row and 0x65 on the keypad.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return qint16((keypad ? 0x60 : 0x30) + (key - Qt::Key_0));
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        // A keypad key that is no operator, such as Enter, goes on to the tests below.
        default:
            break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return qint16(0x41 + (key - Qt::Key_A));
    // Qt numbers the function keys in sequence, so F24 gives 0x70 + 23 = 0x87.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return qint16(0x70 + (key - Qt::Key_F1));
    if (const qint16 digit = shiftedDigit(key))
        return digit;
    // A key missing from the table gives 0, for which the plot area raises neither KeyDown nor
    // KeyUp.
    return namedKeys().value(key, 0);
}

// The bits combine: Shift with Alt gives 1 | 4 = 5. Other modifiers, such as Meta and the keypad
// flag, are left out.
qint16 shiftState(Qt::KeyboardModifiers modifiers)
{
    qint16 state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= 1;
    if (modifiers & Qt::ControlModifier)
        state |= 2;
    if (modifiers & Qt::AltModifier)
        state |= 4;
    return state;
}

} // namespace KeyCodes
