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

#include "benchrecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    double seconds = 0;
    double cpuSeconds = 0; // user and system: what the run costs on a loaded machine
    long peakKiB = 0;
};

// Runs a program to its end; its peak resident memory comes from wait4, so
// every run is measured alone.
Run run(const QString &program, const QStringList &args)
{
    QList<QByteArray> storage {QFile::encodeName(program)};
    for (const QString &a : args)
        storage << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    const auto secondsOf = [](const timeval &tv) { return double(tv.tv_sec) + tv.tv_usec / 1e6; };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, double(t.nsecsElapsed()) / 1e9,
            secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), usage.ru_maxrss};
}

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
    const Run base = run(cli, {QStringLiteral("export"), one, xlsx});
    const Run exported = run(cli, {QStringLiteral("export"), log, xlsx});
    if (base.exitCode != 0 || exported.exitCode != 0) {
        std::fprintf(stderr, "voltari-cli export failed\n");
        return 1;
    }
    const double beyond
        = (double(exported.peakKiB - base.peakKiB) * 1024 - 24.0 * n) / double(std::max(n, 1));
    std::printf("%9d readings  voltari-cli export .xlsx  %7.3f s (cpu %.3f s)  %6.1f MB  peak RSS "
                "%6.1f MB (one reading: %.1f MB)  %.1f bytes a reading beyond the log\n",
                n, exported.seconds, exported.cpuSeconds, double(QFileInfo(xlsx).size()) / 1e6,
                double(exported.peakKiB) / 1024, double(base.peakKiB) / 1024, beyond);

    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    const Run toCsv = run(cli, {QStringLiteral("export"), log, csv});
    std::printf("%9d readings  voltari-cli export .csv   %7.3f s (cpu %.3f s)\n", n, toCsv.seconds,
                toCsv.cpuSeconds);

    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (!withGnumeric)
        return 0;
    if (ssconvert.isEmpty()) {
        std::printf("%9s ssconvert not found (apt-get install gnumeric)\n", "");
        return 0;
    }
    const Run gnumeric = run(ssconvert,
                             {QStringLiteral("--export-type=Gnumeric_Excel:xlsx2"), csv,
                              dir.filePath(QStringLiteral("ssconvert.xlsx"))});
    std::printf("%9d readings  ssconvert CSV to .xlsx    %7.3f s (cpu %.3f s)  (exit %d)  peak RSS "
                "%6.1f MB  voltari-cli %.1f times faster (cpu %.1f times)\n",
                n, gnumeric.seconds, gnumeric.cpuSeconds, gnumeric.exitCode,
                double(gnumeric.peakKiB) / 1024, gnumeric.seconds / exported.seconds,
                gnumeric.cpuSeconds / exported.cpuSeconds);
    return gnumeric.exitCode == 0 ? 0 : 1;
}
