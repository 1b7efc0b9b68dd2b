// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"

#include "listedlog.h"
#include "logstatistics.h"
#include "numbertext.h"
#include "summarycommand.h"

#include <QByteArray>

#include <cstdio>

namespace Cli {

namespace {

// A reading's arrival as the grid shows it: its Date cell, then its Time.
QByteArray stamp(const LogGridModel &grid, std::int64_t index)
{
    // Reading index 0 sits in grid row 1, so a reading's row is one more than its index.
    const int row = int(index) + 1;
    return (grid.cellText(row, 6) + u' ' + grid.cellText(row, 5)).toUtf8();
}

} // namespace

// The arguments are checked, the log loaded and the whole table built in memory before anything is
// printed, so a usage or load error leaves stdout empty.
int stats(const QStringList &args)
{
    // Asked first, because a summary comes with options, and the check below refuses a first
    // argument that starts with a dash.
    if (asksForSummary(args))
        return printSummary(args);
    if (args.size() != 1 || args.first().startsWith(u'-'))
        return usageError(QStringLiteral("stats"), QStringLiteral("stats takes one log file"));

    ListedLog listed;
    if (const auto failed = listed.load(args.first()))
        return *failed;
    const LogGridModel &grid = listed.grid;

    LogStatistics statistics;
    statistics.addGridRows(grid, listed.log.records());

    QByteArray out = "Func\tUnit\tReadings\tOverloads\tMin\tMax\tMean\tStdDev\tFrom\tTo"
                     "\tCharge(Ah)\tCharge(mAh)\n";
    for (const LogStatistics::Entry &entry : statistics.kinds()) {
        const RunningStats &s = entry.stats;
        // Both charge cells stay empty for a kind that carries no charge, so each line keeps the
        // header's 12 columns. A charge of 0.25 Ah shows as 0.25 and 250.
        const QList<QByteArray> cells = {
            entry.kind.func.toUtf8(),
            entry.kind.unit.toUtf8(),
            QByteArray::number(s.readings()),
            QByteArray::number(s.overloads()),
            NumberText::plain(s.min()),
            NumberText::plain(s.max()),
            NumberText::plain(s.mean()),
            NumberText::plain(s.stdDev()),
            stamp(grid, s.firstIndex()),
            stamp(grid, s.lastIndex()),
            entry.carriesCharge
                ? NumberText::plain(CurrentCharge::ampHours(entry.charge.coulombs()))
                : "",
            entry.carriesCharge
                ? NumberText::plain(CurrentCharge::ampHours(entry.charge.coulombs()) * 1000)
                : "",
        };
        out += cells.join('\t');
        out += '\n';
    }
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    // After fwrite the bytes may still sit in stdio's buffer, so a full disk may show only at the
    // flush; ferror also remembers an error that fwrite itself met.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(QStringLiteral("cannot write the output"));
    return Success;
}

} // namespace Cli
