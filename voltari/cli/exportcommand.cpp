// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"

#include "exportlog.h"
#include "listedlog.h"
#include "summarycommand.h"

namespace Cli {

// Turns a log file into a workbook or a CSV file. The command line is checked first, with the
// output's extension choosing the format, then the log is loaded into a grid, and grid and log are
// exported together. Each failing step returns its exit code at once, so a wrong option or
// extension is refused before the log is read.
int exportCommand(const QStringList &arguments)
{
    if (asksForSummary(arguments))
        return exportSummary(arguments);
    QStringList args = arguments;
    // Taken out wherever it stands, so "a.mas --iso b.csv" leaves the same two paths as "--iso
    // a.mas b.csv".
    const bool iso = args.removeAll(QStringLiteral("--iso")) > 0;
    if (args.size() != 2 || args[0].startsWith(u'-') || args[1].startsWith(u'-'))
        return usageError(
            QStringLiteral("export"),
            QStringLiteral("export takes a log file and an .xls, .xlsx or .csv file"));
    const QString &logPath = args[0];
    const QString &outPath = args[1];
    ExportFormat format = exportFormatFor(outPath);
    if (iso) {
        if (format != ExportFormat::Csv)
            return usageError(QStringLiteral("export"),
                              QStringLiteral("--iso writes .csv, not \"%1\"").arg(outPath));
        format = ExportFormat::AnalysisCsv;
    }
    // Only the .xls workbook is the fallback for any name; here a name must
    // say what it is.
    if (format == ExportFormat::Workbook
        && !outPath.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) {
        return usageError(
            QStringLiteral("export"),
            QStringLiteral("export writes .xls, .xlsx or .csv, not \"%1\"").arg(outPath));
    }

    ListedLog listed;
    if (const auto failed = listed.load(logPath))
        return *failed;

    const ExportStatus exported = exportLog(listed.grid, listed.log, outPath, format);
    // Told apart from other failures so that the message names the input log.
    if (exported.code == ExportStatus::NoData)
        return fail(QStringLiteral("%1 holds no readings: No data").arg(logPath));
    if (!exported.ok())
        return fail(exported.warningText());
    return Success;
}

} // namespace Cli
