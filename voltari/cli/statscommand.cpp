// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"

#include "listedlog.h"
#include "logstatistics.h"
#include "summarycommand.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Cli {

namespace {

// The shortest text that reads back as the same double, with a point
// whatever the locale; plain digits for the sizes a meter shows (0.0001,
// not 1e-04), an exponent beyond them. Empty for no value.
QByteArray number(double v)
{
    if (std::isnan(v))
        return {};
    char buffer[400];
    const double magnitude = std::fabs(v);
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e15);
    const auto result = plain
        ? std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed)
        : std::to_chars(buffer, buffer + sizeof buffer, v);
    return QByteArray(buffer, result.ptr - buffer);
}

// A reading's arrival as the grid shows it: its Date cell, then its Time.
QByteArray stamp(const LogGridModel &grid, std::int64_t index)
{
    const int row = int(index) + 1;
    return (grid.cellText(row, 6) + u' ' + grid.cellText(row, 5)).toUtf8();
}

} // namespace

int stats(const QStringList &args)
{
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
        const QList<QByteArray> cells = {
            entry.kind.func.toUtf8(),
            entry.kind.unit.toUtf8(),
            QByteArray::number(s.readings()),
            QByteArray::number(s.overloads()),
            number(s.min()),
            number(s.max()),
            number(s.mean()),
            number(s.stdDev()),
            stamp(grid, s.firstIndex()),
            stamp(grid, s.lastIndex()),
            entry.carriesCharge ? number(CurrentCharge::ampHours(entry.charge.coulombs())) : "",
            entry.carriesCharge ? number(CurrentCharge::ampHours(entry.charge.coulombs()) * 1000)
                                : "",
        };
        out += cells.join('\t');
        out += '\n';
    }
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(QStringLiteral("cannot write the output"));
    return Success;
}

} // namespace Cli
