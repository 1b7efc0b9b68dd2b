// SPDX-License-Identifier: GPL-3.0-or-later
// Cell texts of a million readings: `voltari-cli dump`, CSV export and
// .xls export of one log, first through the library in this process, then
// as whole voltari-cli processes (the figures the targets are set for),
// each run several times: median wall and CPU time, and peak resident
// memory. Targets for 1,000,000 readings, whole process: dump and CSV
// 1.0 s, .xls 2.0 s, at most 64 bytes per reading.
//
//   bench_celltexts [READINGS [RUNS [FOLDER]]]     default: 1000000 5
//
// The log and the outputs are written to a temporary folder, or to FOLDER
// and kept there (for a profiler); the locale is en_US. On a busy
// machine the CPU times are the steadier figures.

#include "benchprocess.h"
#include "benchrecords.h"
#include "exportit.h"
#include "logfileio.h"
#include "loggridmodel.h"
#include "panelstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

namespace {

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty()   ? 0
        : v.size() % 2 ? v[v.size() / 2]
                       : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList args = app.arguments().mid(1);
    const int n = args.size() > 0 ? args[0].toInt() : 1'000'000;
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;

    QTemporaryDir temporary;
    const QDir dir(args.size() > 2 ? args[2] : temporary.path());
    const QString logPath = dir.filePath(QStringLiteral("bench.MAS"));
    // The memory a command needs whatever the log, to tell what it needs per reading.
    const QString tinyLogPath = dir.filePath(QStringLiteral("tiny.MAS"));
    {
        const auto log = benchLog(std::size_t(n));
        if (!WriteLogFile(logPath, log).ok
            || !WriteLogFile(tinyLogPath, std::span(log).first(1)).ok) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(logPath));
            return 1;
        }
    }

    // Whole processes first, while this one is small: a child's peak
    // resident memory counts what it shared with this process when forked.
    const QString csv = dir.filePath(QStringLiteral("bench.csv"));
    const QString xls = dir.filePath(QStringLiteral("bench.xls"));
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/voltari-cli");
    if (!QFileInfo(cli).isExecutable()) {
        std::printf("no voltari-cli beside this benchmark: whole processes not measured\n");
        return 1;
    }
    struct Command
    {
        const char *name;
        QString command;
        QString out; // for export
        double target;
    };
    const std::vector<Command> commands {
        {"dump", QStringLiteral("dump"), {}, 1.0},
        {"export .csv", QStringLiteral("export"), csv, 1.0},
        {"export .xls", QStringLiteral("export"), xls, 2.0},
    };
    const QByteArray dumpOut = QFile::encodeName(dir.filePath(QStringLiteral("dump.txt")));
    const char *englishLocale = "en_US.UTF-8";
    std::printf("%d readings, voltari-cli, median of %d runs\n", n, runs);
    int status = 0;
    for (const Command &c : commands) {
        const auto argsFor = [&](const QString &log) {
            return c.out.isEmpty() ? QStringList {c.command, log}
                                   : QStringList {c.command, log, c.out};
        };
        const ProcessRun tiny
            = runProcess(cli, argsFor(tinyLogPath), dumpOut.constData(), englishLocale);
        std::vector<double> wall, cpu;
        long peak = 0;
        for (int i = 0; i < runs; ++i) {
            const ProcessRun run
                = runProcess(cli, argsFor(logPath), dumpOut.constData(), englishLocale);
            if (run.status != 0 || tiny.status != 0) {
                std::fprintf(stderr, "voltari-cli %s failed (%d)\n", c.name, run.status);
                status = 1;
                break;
            }
            wall.push_back(run.wall);
            cpu.push_back(run.cpu);
            peak = std::max(peak, run.peakKiB);
        }
        std::printf("  %-12s wall %6.3f s  cpu %6.3f s  (target %.1f s)  peak RSS %6.1f MB, "
                    "%5.1f bytes per reading beyond a one-reading log\n",
                    c.name, median(wall), median(cpu), c.target, double(peak) / 1024,
                    double(peak - tiny.peakKiB) * 1024 / double(std::max(n, 1)));
    }

    // In this process: the steps the commands take.
    QElapsedTimer t;
    t.start();
    std::vector<ReadingRecord> records;
    if (!ReadLogFile(logPath, records).ok)
        return 1;
    LogGridModel grid;
    PanelState panel;
    grid.AddGridRows(panel, records);
    std::printf("%d readings, in process\n", n);
    std::printf("  load and list       %7.3f s\n", seconds(t));

    t.restart();
    // As the dump command lists them: a row's texts in one buffer, one
    // UTF-8 conversion per line.
    QStringEncoder utf8(QStringEncoder::Utf8);
    LogGridModel::RowTexts texts;
    QByteArray out(1 << 16, Qt::Uninitialized);
    qsizetype listed = 0;
    for (int row = 1; row <= grid.readingRowCount(); ++row) {
        grid.rowTexts(row, texts, u'\t');
        const QStringView line = texts.line();
        if (out.size() < utf8.requiredSpace(line.size()) + 1)
            out.resize(utf8.requiredSpace(line.size()) + 1);
        char *end = utf8.appendToBuffer(out.data(), line);
        *end++ = '\n';
        listed += end - out.constData();
    }
    std::printf("  dump texts          %7.3f s  %6.1f MB\n", seconds(t), double(listed) / 1e6);

    t.restart();
    if (!ExportIt(grid, csv).ok())
        return 1;
    std::printf("  CSV export          %7.3f s  %6.1f MB\n", seconds(t),
                double(QFileInfo(csv).size()) / 1e6);

    t.restart();
    if (!ExportIt(grid, xls).ok())
        return 1;
    std::printf("  .xls export         %7.3f s  %6.1f MB\n", seconds(t),
                double(QFileInfo(xls).size()) / 1e6);

    return status;
}
