// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mainwindow.h"
#include "meterscript.h"
#include "metersimulator.h"
#include "prompter.h"
#include "readingrecord.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// What the window benchmarks share: the application they run in, their
// options, nobody to answer questions, the process's memory and CPU time as
// the kernel counts them, log files to open, a simulated meter, the window
// logging it and a watchdog that gives up when the log stops growing.
namespace BenchWindow {

// The application a window benchmark runs in: offscreen unless a platform
// is named, under the program's name, with numbers written as in the US.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv)
        : QApplication(offscreen(argc), argv)
    {
        QCoreApplication::setApplicationName(QStringLiteral("Voltari"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

private:
    // The platform is chosen when QApplication is built, so before it.
    static int &offscreen(int &argc)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
};

// Takes "--name VALUE" out of the arguments; `fallback` when it is not there.
inline QString takeOption(QStringList &args, const QString &name, const QString &fallback)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return fallback;
    const QString value = args.value(at + 1);
    args.remove(at, std::min<qsizetype>(2, args.size() - at));
    return value;
}

// Answers every question with Cancel and every dialog with nothing; what
// would have been asked goes to standard error.
class SilentPrompter : public Prompter
{
public:
    Answer message(const QString &title, const QString &text, Icon, Buttons) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return Answer::Cancel;
    }
    std::optional<QString> fileName(const FileRequest &, int *) override { return std::nullopt; }
    void notice(const QString &title, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline long statusKiB(const char *field)
{
    const std::string prefix = std::string(field) + ':';
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

struct CpuTime
{
    double user = 0;
    double system = 0;
    double total() const { return user + system; }
};

// The CPU time this process has used so far.
inline CpuTime cpuTime()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
            double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6};
}

// Starts the peak resident size (VmHWM) afresh from the current one.
inline bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    return bool(clear);
}

// Lets the event loop run for a while: the window shows, paints, settles.
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A meter's readings a tenth of a second apart from 10:00 on 1 March 2024,
// written a slice at a time so the writing leaves no peak behind.
inline bool writeLog(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    constexpr int slice = 10000;
    std::vector<ReadingRecord> records;
    records.reserve(slice);
    for (int i = 0; i < count;) {
        records.clear();
        for (; i < count && int(records.size()) < slice; ++i) {
            const QByteArray frame = MeterScript::frame(std::uint64_t(i));
            ReadingRecord r;
            std::copy_n(reinterpret_cast<const std::uint8_t *>(frame.constData()) + 1, 8,
                        r.payload.begin());
            const double seconds = 36000.0 + i / 10.0;
            const double days = double(int(seconds / 86400.0));
            r.date = 45352.0 + days;
            r.time = seconds / 86400.0 - days;
            records.push_back(r);
        }
        const auto bytes = qint64(records.size() * sizeof(ReadingRecord));
        if (file.write(reinterpret_cast<const char *>(records.data()), bytes) != bytes)
            return false;
    }
    return true;
}

// A simulated meter: `voltari-cli simulate` beside this program, or with
// `inProcess` one on this program's own event loop; `baud` paces it at
// another rate than the meter's 1200 baud (0: that, or `fast`).
class Meter
{
public:
    bool start(const QString &scenario, bool fast, int chunk, bool inProcess, int baud = 0)
    {
        QString error;
        if (inProcess) {
            m_simulator = std::make_unique<MeterSimulator>();
            m_simulator->setChunk(chunk);
            m_simulator->setBaud(baud);
            if (!m_simulator->start(scenario, fast, QString(), &error)) {
                std::fprintf(stderr, "cannot simulate: %s\n", qPrintable(error));
                return false;
            }
            m_port = m_simulator->portPath();
            return true;
        }
        QStringList args {QStringLiteral("simulate")};
        if (fast)
            args << QStringLiteral("--fast");
        if (baud > 0)
            args << QStringLiteral("--baud") << QString::number(baud);
        if (chunk > 0)
            args << QStringLiteral("--chunk") << QString::number(chunk);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltari-cli"),
                        args << scenario);
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(5000)) {
            std::fprintf(stderr, "cannot start voltari-cli simulate: %s\n%s",
                         qPrintable(m_process.errorString()),
                         m_process.readAllStandardError().constData());
            return false;
        }
        m_port = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return true;
    }
    QString port() const { return m_port; }
    // Ends the meter beside this program; what it said on standard error
    // (what it sent) goes to this program's.
    void stop()
    {
        if (m_simulator) {
            m_framesSent = qint64(m_simulator->script().framesSent());
            m_simulator->stop();
            return;
        }
        m_process.terminate();
        m_process.waitForFinished(3000);
        const QByteArray said = m_process.readAllStandardError();
        std::fputs(said.constData(), stderr);
        const qsizetype at = said.lastIndexOf("frames sent: ");
        if (at >= 0)
            m_framesSent = said.mid(at + 13).split(',').first().toLongLong();
    }
    // The frames the meter sent, once stopped; -1 when it did not say.
    qint64 framesSent() const { return m_framesSent; }

private:
    std::unique_ptr<MeterSimulator> m_simulator;
    QProcess m_process;
    QString m_port;
    qint64 m_framesSent = -1;
};

// The window with `ports` as its port table (COM1 onwards) and a log of
// `preload` readings opened first, shown and settled: its first meter set to
// take the meter on COM1, one meter more on each further port (COM2 on),
// and the first meter shown.
class MeterWindow
{
public:
    bool open(const QString &port, int preload) { return open(QStringList {port}, preload); }
    bool open(const QStringList &ports, int preload)
    {
        const QString preloaded = m_dir.filePath(QStringLiteral("preload.MAS"));
        if (preload > 0 && !writeLog(preloaded, preload)) {
            std::fprintf(stderr, "cannot write %d readings to %s\n", preload,
                         qPrintable(preloaded));
            return false;
        }
        MainWindow::Options options;
        // Unsaved readings are journalled here, not in the user's folder;
        // publishing keeps its settings and outbox here too.
        options.journalFolder = m_journal.path();
        options.settingsFile = m_journal.filePath(QStringLiteral("Voltari.conf"));
        options.outboxFolder = m_journal.filePath(QStringLiteral("outbox"));
        options.ports = PortTable(ports);
        options.prompter = &m_prompter;
        m_window = std::make_unique<MainWindow>(options);
        m_window->show();
        if (preload > 0) {
            QEventLoop replay;
            QObject::connect(m_window.get(), &MainWindow::replayFinished, &replay,
                             &QEventLoop::quit);
            m_window->openFile(preloaded);
            if (m_window->session().busy() == LogSession::Busy::Replaying)
                replay.exec();
        }
        settle(300);
        m_window->acquisition().setAutoScan(false);
        m_window->acquisition().setPortNumber(1);
        if (ports.size() > 1) {
            for (int n = 2; n <= int(ports.size()); ++n)
                if (!m_window->addMeter(n))
                    return false;
            m_window->showMeter(0);
            settle(300);
        }
        return true;
    }
    MainWindow &window() { return *m_window; }

private:
    SilentPrompter m_prompter;
    QTemporaryDir m_dir;
    QTemporaryDir m_journal;
    std::unique_ptr<MainWindow> m_window;
};

// Ends `loop` when no log of the window's meters has grown for `ms`
// milliseconds: the meters or the window have stalled and the benchmark
// gives up.
class StallWatchdog
{
public:
    StallWatchdog(QEventLoop &loop, MainWindow &window, int ms)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &loop, [this, &loop, &window] {
            qint64 count = 0;
            for (const auto &meter : window.meters())
                count += meter->log().log().count();
            if (count == m_seen)
                loop.quit();
            m_seen = count;
        });
        m_timer.start(ms);
    }

private:
    QTimer m_timer;
    qint64 m_seen = -1;
};

} // namespace BenchWindow
