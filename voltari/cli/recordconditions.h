// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runconditions.h"

class QCommandLineParser;

// `record`'s conditions: what starts and ends each meter's run and how
// often it keeps a reading (--start-above, --start-below, --at, --pre,
// --stop-above, --stop-below, --until, --hold, --every, --keep; --count and
// --seconds, which count from the start of logging).
namespace RecordConditions {

void add(QCommandLineParser &parser);

struct Parsed
{
    RunConditions conditions;
    int exitCode = 0; // a usage error, already reported
};
Parsed read(const QCommandLineParser &parser);

} // namespace RecordConditions
