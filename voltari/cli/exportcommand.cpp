#include "clicommand.h"

#include "exportit.h"
#include "logfileio.h"
#include "loggridmodel.h"
#include "panelstate.h"

namespace Cli {

int exportCommand(const QStringList &args)
{
    if (args.size() != 2 || args[0].startsWith(u'-') || args[1].startsWith(u'-'))
        return usageError(QStringLiteral("export takes a log file and an .xls or .csv file"));
    const QString &logPath = args[0];
    const QString &outPath = args[1];
    if (!outPath.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)
        && exportFormatFor(outPath) != ExportFormat::Csv) {
        return usageError(QStringLiteral("export writes .xls or .csv, not \"%1\"").arg(outPath));
    }

    std::vector<ReadingRecord> records;
    PanelState panel;
    LogGridModel grid;
    if (const auto failed = loadLog(logPath, records, panel, grid))
        return *failed;

    const ExportStatus exported = ExportIt(grid, outPath);
    if (exported.code == ExportStatus::NoData)
        return fail(QStringLiteral("%1 holds no readings: No data").arg(logPath));
    if (!exported.ok())
        return fail(exported.warningText());
    return Success;
}

} // namespace Cli
