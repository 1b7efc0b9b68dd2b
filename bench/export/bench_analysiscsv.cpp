// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis CSV of 1,000,000 readings (File > Export, voltari-cli export
// --iso) from a listed log, stamps with their UTC offsets included.
// Target: at most 1 s in a Release build.
//
//   bench_analysiscsv [READINGS]     default: 1000000

#include "analysiscsv.h"
#include "benchrecords.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1'000'000;
    constexpr double TargetSeconds = 1.0;

    ReadingLog log;
    log.replace(benchLog(std::size_t(n)));
    LogGridModel grid;
    PanelState panel;
    grid.AddGridRows(panel, log.records());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("analysis.csv"));
    // The zone with a change of the clock twice a year, whatever this
    // machine's is.
    const AnalysisCsv csv(QTimeZone("Europe/Berlin"));
    QElapsedTimer t;
    t.start();
    const ExportStatus status = csv.write(grid, log, path);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!status.ok()) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(status.warningText()));
        return 1;
    }
    std::printf("%9d readings  analysis csv  %6.3f s  %6.1f MB  (target %.1f s: %s)\n", n, seconds,
                double(QFileInfo(path).size()) / 1e6, TargetSeconds,
                seconds <= TargetSeconds ? "met" : "missed");
    return seconds <= TargetSeconds ? 0 : 1;
}
