#include "clicommand.h"

#include "logfileio.h"
#include "loggridmodel.h"
#include "panelstate.h"

#include <QByteArray>

#include <cstdio>

namespace Cli {

int dump(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(u'-'))
        return usageError(QStringLiteral("dump takes one log file"));
    const QString &path = args.first();

    std::vector<ReadingRecord> records;
    PanelState panel;
    LogGridModel grid;
    if (const auto failed = loadLog(path, records, panel, grid))
        return *failed;

    QByteArray out;
    constexpr qsizetype flushAt = 1 << 16;
    out.reserve(flushAt + 512);
    for (int row = 1; row <= grid.readingRowCount(); ++row) {
        for (int column = 0; column < LogGridModel::ColumnCount; ++column) {
            if (column > 0)
                out += '\t';
            out += grid.cellText(row, column).toUtf8();
        }
        out += '\n';
        if (out.size() >= flushAt) {
            std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
            out.clear();
        }
    }
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(QStringLiteral("cannot write the output"));
    return Success;
}

} // namespace Cli
