#pragma once

#include "mainwindow.h"
#include "meterscript.h"
#include "metersimulator.h"
#include "prompter.h"
#include "readingrecord.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// What the window benchmarks share: nobody to answer questions, the
// process's memory as the kernel counts it, log files to open, a simulated
// meter and the window logging it.
namespace BenchWindow {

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

inline void useOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A simulated meter: `voltari-cli simulate` beside this program, or with
// `inProcess` one on this program's own event loop.
class Meter
{
public:
    bool start(const QString &scenario, bool fast, int chunk, bool inProcess)
    {
        QString error;
        if (inProcess) {
            m_simulator = std::make_unique<MeterSimulator>();
            m_simulator->setChunk(chunk);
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
        if (chunk > 0)
            args << QStringLiteral("--chunk") << QString::number(chunk);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltari-cli"),
                        args << scenario);
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(5000)) {
            std::fprintf(stderr, "cannot start voltari-cli simulate: %s\n",
                         qPrintable(m_process.errorString()));
            return false;
        }
        m_port = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return true;
    }
    QString port() const { return m_port; }
    // Ends the meter beside this program.
    void stop()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }

private:
    std::unique_ptr<MeterSimulator> m_simulator;
    QProcess m_process;
    QString m_port;
};

// The window with `port` as its only port and a log of `preload` readings
// opened first, shown and settled, set to take the meter on that port.
class MeterWindow
{
public:
    bool open(const QString &port, int preload)
    {
        const QString preloaded = m_dir.filePath(QStringLiteral("preload.MAS"));
        if (preload > 0 && !writeLog(preloaded, preload)) {
            std::fprintf(stderr, "cannot write %d readings to %s\n", preload,
                         qPrintable(preloaded));
            return false;
        }
        MainWindow::Options options;
        // Unsaved readings are journalled here, not in the user's folder.
        options.journalFolder = m_journal.path();
        options.ports = PortTable(QStringList {port});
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
        return true;
    }
    MainWindow &window() { return *m_window; }

private:
    SilentPrompter m_prompter;
    QTemporaryDir m_dir;
    QTemporaryDir m_journal;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace BenchWindow
