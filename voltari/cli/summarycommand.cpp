// SPDX-License-Identifier: GPL-3.0-or-later
#include "summarycommand.h"

#include "clicommand.h"
#include "durationtext.h"
#include "intervalsummary.h"
#include "limittext.h"
#include "listedlog.h"
#include "summaryexport.h"

#include <QLocale>

#include <cstdio>
#include <optional>

namespace Cli {

namespace {

// Filled by parse() and complete only when that returned nullopt: after a usage error, files may
// already hold some of the names.
struct SummaryArgs
{
    qint64 everyMs = 0;
    KindLimits limits;
    QStringList files;
};

// --every DURATION [--low LEVEL]... [--high LEVEL]... FILE...; a usage
// error's code when they are not that.
std::optional<int> parse(const QString &command, const QStringList &args, int files,
                         const QString &filesText, SummaryArgs *parsed)
{
    QStringList lows;
    QStringList highs;
    std::optional<qint64> every;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool valued = arg == u"--every" || arg == u"--low" || arg == u"--high";
        // Checked once for all three valued options, so that args[++i] below stays inside the
        // list. The next argument is then taken as the value whatever it looks like, so a level
        // may begin with a minus sign.
        if (valued && i + 1 >= args.size())
            return usageError(command, QStringLiteral("%1 needs a value").arg(arg));
        if (arg == u"--every") {
            QString error;
            // A second --every replaces the first, while repeated --low and --high pile up in
            // their lists.
            every = DurationText::parseMs(args[++i], &error);
            if (!every)
                return usageError(command, error);
            if (*every < IntervalSummary::MinIntervalMs)
                return usageError(command,
                                  QStringLiteral("--every takes an interval of at least 1 s"));
        } else if (arg == u"--low") {
            lows.append(args[++i]);
        } else if (arg == u"--high") {
            highs.append(args[++i]);
        } else if (arg.startsWith(u'-')) {
            // This takes in every other argument with a leading dash, so a file named -run.csv has
            // to be given as ./-run.csv.
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            parsed->files.append(arg);
        }
    }
    // The names stay in the order typed, which the callers rely on: export takes 2, the log and
    // then the output, and stats takes 1.
    if (parsed->files.size() != files)
        return usageError(command, QStringLiteral("%1 --every takes %2").arg(command, filesText));
    QString error;
    // Levels are typed as in a script: with a point, whatever the locale.
    if (!LimitText::parseUnitLimits(lows, highs, QLocale::c(), &parsed->limits, &error))
        return usageError(command, error);
    parsed->everyMs = *every;
    return std::nullopt;
}

} // namespace

// The first file is read and the second written, its ending choosing the format. Both the
// arguments and that ending are checked before the log is loaded, so a mistyped name costs no
// waiting.
int exportSummary(const QStringList &args)
{
    SummaryArgs parsed;
    if (const auto failed = parse(QStringLiteral("export"), args, 2,
                                  QStringLiteral("a log file and a .csv or .xlsx file"), &parsed))
        return *failed;
    const QString &logPath = parsed.files[0];
    const QString &outPath = parsed.files[1];
    // Only the end of the name counts, in either case: run.XLSX is written as a workbook, while
    // run.csv.txt is refused.
    const bool xlsx = outPath.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    if (!xlsx && !outPath.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return usageError(
            QStringLiteral("export"),
            QStringLiteral("a summary is written as .csv or .xlsx, not \"%1\"").arg(outPath));

    ListedLog listed;
    if (const auto failed = listed.load(logPath))
        return *failed;
    IntervalSummary summary(parsed.everyMs, parsed.limits);
    summary.addGridRows(listed.grid, listed.log.records());
    const ExportStatus exported
        = SummaryExport::write(summary, outPath, xlsx ? ExportFormat::Xlsx : ExportFormat::Csv);
    // Asked before ok(), so that a log without readings is reported by its name and not with the
    // writer's description.
    if (exported.code == ExportStatus::NoData)
        return fail(QStringLiteral("%1 holds no readings: No data").arg(logPath));
    if (!exported.ok())
        return fail(exported.error.description);
    return Success;
}

// Takes the same steps as exportSummary() up to the filled summary, then prints its rows separated
// by tabs. A summary without rows prints the header alone and still counts as success, where the
// export reports a failure.
int printSummary(const QStringList &args)
{
    SummaryArgs parsed;
    if (const auto failed
        = parse(QStringLiteral("stats"), args, 1, QStringLiteral("one log file"), &parsed))
        return *failed;
    ListedLog listed;
    if (const auto failed = listed.load(parsed.files[0]))
        return *failed;
    IntervalSummary summary(parsed.everyMs, parsed.limits);
    summary.addGridRows(listed.grid, listed.log.records());

    QByteArray out = SummaryExport::header().join(u'\t').toUtf8() + '\n';
    for (const IntervalSummary::Row &row : summary.rows())
        out += SummaryExport::cells(summary, row).join(u'\t').toUtf8() + '\n';
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    // Success is returned only after the flush, since a failed write may not show before it.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(QStringLiteral("cannot write the output"));
    return Success;
}

} // namespace Cli
