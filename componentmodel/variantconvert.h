// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dispatch.h"

#include <QVariant>

#include <optional>

// The conversions a dispatch call applies to an argument before a member sees
// it, with the component model's rules: numbers of any width, booleans (true
// is -1), day-count dates, and numbers or dates written as text in the
// default locale (or in C conventions). A value of the wrong kind gives
// DISP_E_TYPEMISMATCH, one that does not fit gives DISP_E_OVERFLOW; an empty
// variant converts to 0.
namespace ComponentModel {

// The nearest 32-bit integer with halves going to the even neighbour, or
// nothing when the value does not fit (or is not a number).
std::optional<qint32> roundToLong(double value);

HResult toDouble(const QVariant &value, double *out);
HResult toSingle(const QVariant &value, float *out);
HResult toLong(const QVariant &value, qint32 *out);
HResult toShort(const QVariant &value, qint16 *out);

// An OLE colour: 0x00BBGGRR or 0x800000nn for system colour nn, given signed
// or unsigned.
HResult toColor(const QVariant &value, quint32 *out);

// A day-count date (see daycount.h); QDate, QTime and QDateTime convert too.
HResult toDate(const QVariant &value, double *out);

// Whether two stored values are the same, numbers being compared by value
// whatever their width: the property bag's test of "equals its default".
bool sameValue(const QVariant &a, const QVariant &b);

} // namespace ComponentModel
