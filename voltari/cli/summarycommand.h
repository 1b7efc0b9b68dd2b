// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace Cli {

// `export --every` and `stats --every`: the log's summary per interval
// (IntervalSummary), written to a file or printed as a table.
int exportSummary(const QStringList &args);
int printSummary(const QStringList &args);

// Whether the arguments ask for a summary.
inline bool asksForSummary(const QStringList &args)
{
    return args.contains(QStringLiteral("--every"));
}

} // namespace Cli
