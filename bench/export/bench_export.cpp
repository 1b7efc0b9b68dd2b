// SPDX-License-Identifier: GPL-3.0-or-later
// Export speed: the workbook export of 65,535 and of 1,000,000 readings,
// and beside each, in the same run, Gnumeric's ssconvert turning the same
// table from CSV into .xls. Targets: 0.5 s and 6 s, and at least 5 times
// faster than ssconvert.
//
//   bench_export [READINGS...]     default: 65535 1000000

#include "benchrecords.h"
#include "exportit.h"
#include "loggridmodel.h"
#include "loggridmodel.h"
#include "panelstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Reads VmHWM from /proc, the high-water mark of this process's resident memory. It does not fall
// again, so a size run after a larger one still reports the larger one's peak. substr(6) drops the
// label, and stol skips the blanks and stops at the unit. Without that line the result is -1.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QList<int> sizes;
    for (const QString &arg : app.arguments().mid(1))
        sizes << arg.toInt();
    if (sizes.isEmpty())
        sizes = {65535, 1000000};

    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    QTemporaryDir dir;
    int status = 0;
    for (int n : sizes) {
        LogGridModel grid;
        PanelState panel;
        const auto log = benchLog(std::size_t(n));
        grid.AddGridRows(panel, log);

        const QString xls = dir.filePath(QStringLiteral("export.xls"));
        QElapsedTimer t;
        // Starts once the grid is filled, so making and listing the readings stays out of the
        // export time.
        t.start();
        const ExportStatus exported = ExportIt(grid, xls);
        const double xlsSeconds = seconds(t);
        if (!exported.ok()) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(exported.warningText()));
            return 1;
        }
        // Rounds up: one reading more than ExportRowsPerSheet already counts as 2 sheets, and 0
        // readings count as 0.
        const int sheets = (n + ExportRowsPerSheet - 1) / ExportRowsPerSheet;
        std::printf("%9d readings  workbook  %7.3f s  %3d sheet(s)  %6.1f MB  peak RSS %6.1f MB\n",
                    n, xlsSeconds, sheets, double(QFileInfo(xls).size()) / 1e6,
                    double(peakResidentKiB()) / 1024);

        // Besides being timed itself, this CSV is the input ssconvert reads below, so it must be
        // written first.
        const QString csv = dir.filePath(QStringLiteral("export.csv"));
        t.restart();
        if (!ExportIt(grid, csv).ok())
            return 1;
        std::printf("%9d readings  csv       %7.3f s\n", n, seconds(t));

        // Without ssconvert the comparison is skipped and the exit status is left alone.
        if (ssconvert.isEmpty()) {
            std::printf("%9s ssconvert not found (apt-get install gnumeric)\n", "");
            continue;
        }
        QProcess gnumeric;
        gnumeric.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t.restart();
        gnumeric.start(ssconvert,
                       {QStringLiteral("--export-type=Gnumeric_Excel:excel_biff8"), csv,
                        dir.filePath(QStringLiteral("ssconvert.xls"))});
        // A timeout of -1 lifts the default 30-second limit, which could cut off a large
        // conversion. The time includes starting the process, whereas the workbook export runs
        // inside this one.
        gnumeric.waitForFinished(-1);
        const double gnumericSeconds = seconds(t);
        std::printf("%9d readings  ssconvert %7.3f s  (exit %d)  workbook export %.1f times "
                    "faster\n",
                    n, gnumericSeconds, gnumeric.exitCode(), gnumericSeconds / xlsSeconds);
        // Remembered until the end, so the remaining sizes still run; a failed export above ends
        // the program at once.
        if (gnumeric.exitCode() != 0)
            status = 1;
    }
    return status;
}
