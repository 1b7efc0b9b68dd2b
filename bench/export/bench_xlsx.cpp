// SPDX-License-Identifier: GPL-3.0-or-later
// The .xlsx export as a user meets it: voltari-cli export of a log of
// 1,000,000 readings, a whole process, timed from start to exit, with its
// peak memory; beside it, in the same run, Gnumeric's ssconvert turning the
// same table's CSV into .xlsx. Targets: at most 3 s, at most 64 bytes per
// reading beyond the log's own 24, and at least 10 times faster than
// ssconvert.
//
//   bench_xlsx [READINGS] [--no-ssconvert]     default: 1000000
//
// On a loaded machine the wall-clock times grow with the load; the CPU
// times beside them say what the runs themselves cost.

#include "benchprocess.h"
#include "benchrecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

bool writeLog(const QString &path, std::size_t n)
{
    const auto log = benchLog(n);
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char *>(log.data()), qint64(n * sizeof(log[0])))
        == qint64(n * sizeof(log[0]));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = app.arguments().size() > 1 ? app.arguments()[1].toInt() : 1000000;
    const bool withGnumeric = !app.arguments().contains(QStringLiteral("--no-ssconvert"));
    const QString cli = QStringLiteral(VOLTARI_CLI);
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.mas"));
    const QString log = dir.filePath(QStringLiteral("log.mas"));
    if (!writeLog(one, 1) || !writeLog(log, std::size_t(n))) {
        std::fprintf(stderr, "cannot write the logs in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const QString xlsx = dir.filePath(QStringLiteral("out.xlsx"));

    // The process's own footprint: the same export of a single reading.
    const ProcessRun base = runProcess(cli, {QStringLiteral("export"), one, xlsx});
    const ProcessRun exported = runProcess(cli, {QStringLiteral("export"), log, xlsx});
    if (base.status != 0 || exported.status != 0) {
        std::fprintf(stderr, "voltari-cli export failed\n");
        return 1;
    }
    const double beyond
        = (double(exported.peakKiB - base.peakKiB) * 1024 - 24.0 * n) / double(std::max(n, 1));
    std::printf("%9d readings  voltari-cli export .xlsx  %7.3f s (cpu %.3f s)  %6.1f MB  peak RSS "
                "%6.1f MB (one reading: %.1f MB)  %.1f bytes a reading beyond the log\n",
                n, exported.wall, exported.cpu, double(QFileInfo(xlsx).size()) / 1e6,
                double(exported.peakKiB) / 1024, double(base.peakKiB) / 1024, beyond);

    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    const ProcessRun toCsv = runProcess(cli, {QStringLiteral("export"), log, csv});
    std::printf("%9d readings  voltari-cli export .csv   %7.3f s (cpu %.3f s)\n", n, toCsv.wall,
                toCsv.cpu);

    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (!withGnumeric)
        return 0;
    if (ssconvert.isEmpty()) {
        std::printf("%9s ssconvert not found (apt-get install gnumeric)\n", "");
        return 0;
    }
    const ProcessRun gnumeric = runProcess(ssconvert,
                                           {QStringLiteral("--export-type=Gnumeric_Excel:xlsx2"),
                                            csv, dir.filePath(QStringLiteral("ssconvert.xlsx"))});
    std::printf("%9d readings  ssconvert CSV to .xlsx    %7.3f s (cpu %.3f s)  (exit %d)  peak RSS "
                "%6.1f MB  voltari-cli %.1f times faster (cpu %.1f times)\n",
                n, gnumeric.wall, gnumeric.cpu, gnumeric.status, double(gnumeric.peakKiB) / 1024,
                gnumeric.wall / exported.wall, gnumeric.cpu / exported.cpu);
    return gnumeric.status == 0 ? 0 : 1;
}
