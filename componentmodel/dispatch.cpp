// SPDX-License-Identifier: GPL-3.0-or-later
#include "dispatch.h"

namespace ComponentModel {

// Turns a status code into its constant's name, or, when the switch has no case for it, into 0x
// and eight hexadecimal digits. The unsigned cast makes a negative code such as -1 print as
// 0xffffffff. A new constant needs a case here to appear by name.
QString statusText(HResult status)
{
    switch (status) {
    case S_OK:
        return QStringLiteral("S_OK");
    case S_FALSE:
        return QStringLiteral("S_FALSE");
    case E_NOTIMPL:
        return QStringLiteral("E_NOTIMPL");
    case E_POINTER:
        return QStringLiteral("E_POINTER");
    case E_FAIL:
        return QStringLiteral("E_FAIL");
    case E_INVALIDARG:
        return QStringLiteral("E_INVALIDARG");
    case DISP_E_MEMBERNOTFOUND:
        return QStringLiteral("DISP_E_MEMBERNOTFOUND");
    case DISP_E_TYPEMISMATCH:
        return QStringLiteral("DISP_E_TYPEMISMATCH");
    case DISP_E_OVERFLOW:
        return QStringLiteral("DISP_E_OVERFLOW");
    case DISP_E_BADPARAMCOUNT:
        return QStringLiteral("DISP_E_BADPARAMCOUNT");
    }
    return QStringLiteral("0x%1").arg(quint32(status), 8, 16, QLatin1Char('0'));
}

} // namespace ComponentModel
