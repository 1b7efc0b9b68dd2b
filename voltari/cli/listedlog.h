// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"

#include <QString>

#include <optional>

namespace Cli {

// A log file read and listed in a grid, as the window shows an opened log:
// what dump, export, print and stats work from.
struct ListedLog
{
    ReadingLog log;
    PanelState panel;
    LogGridModel grid;

    // Reads and lists `path`. A failure is reported on standard error and
    // its exit code returned.
    std::optional<int> load(const QString &path);
};

} // namespace Cli
