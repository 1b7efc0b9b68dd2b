// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A span of time as a user types it for intervals and run lengths: a number
// with a unit, "250ms", "10s", "1.5min", "2h", "1d"; a bare number is
// seconds. Spans are positive and at most a year.
namespace DurationText {

// The span in milliseconds, or nothing with a sentence in `error`.
std::optional<qint64> parseMs(QStringView text, QString *error = nullptr);

// "10 s", "1 min", "1 h 30 min": the span as the program writes it back.
QString text(qint64 ms);

} // namespace DurationText
