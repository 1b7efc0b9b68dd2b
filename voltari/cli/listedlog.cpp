// SPDX-License-Identifier: GPL-3.0-or-later
#include "listedlog.h"

#include "clicommand.h"
#include "logfileio.h"

namespace Cli {

// Reads the records into a local list first, so a failed read leaves log and grid as they were,
// then fills the grid from the log that took them over.
std::optional<int> ListedLog::load(const QString &path)
{
    std::vector<ReadingRecord> records;
    const LogFileStatus status = ReadLogFile(path, records);
    if (!status.ok)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, status.error));
    log.replace(std::move(records));
    grid.AddGridRows(panel, log.records());
    return std::nullopt;
}

} // namespace Cli
