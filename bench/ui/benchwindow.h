#pragma once

#include "meterscript.h"
#include "prompter.h"
#include "readingrecord.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// What the window benchmarks share: nobody to answer questions, the
// process's memory as the kernel counts it, and log files to open.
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

} // namespace BenchWindow
