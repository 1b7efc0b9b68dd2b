// SPDX-License-Identifier: GPL-3.0-or-later
// ReadLogFile against any file content: the record count follows the
// length rule (length / 24 - 1 in double precision, rounded half to even,
// is the last index), the records hold the file's bytes unchanged and
// zeros after them, and writing them back gives the file again. The
// length rule is also tried on lengths no fuzz input reaches.

#include "logfileio.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "log file: %s\n", what);
        std::abort();
    }
}

// The count as the rule states it, in floating point.
std::int64_t countByTheRule(std::int64_t length)
{
    const double lastIndex = std::nearbyint(double(length) / 24.0 - 1.0);
    return lastIndex < 0 ? 0 : std::int64_t(lastIndex) + 1;
}

QString scratchPath(const char *name)
{
    // Memory-backed when there is /dev/shm: the target does two file
    // transfers per input.
    const QString dir
        = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/voltari-fuzz-%2-%3").arg(dir).arg(::getpid()).arg(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    check(std::fegetround() == FE_TONEAREST, "rounding mode");
    if (size >= 8) {
        std::uint64_t raw;
        std::memcpy(&raw, data, 8);
        // Lengths up to 2^50 bytes, where a double still holds length / 24
        // closely enough to round as the rule does.
        const auto length = std::int64_t(raw & ((std::uint64_t(1) << 50) - 1));
        check(logRecordCount(length) == countByTheRule(length),
              "the length rule on a large length");
    }

    static const QString path = scratchPath("in.mas");
    static const QString back = scratchPath("back.mas");
    static const bool cleanUp = std::atexit([] {
                                    QFile::remove(path);
                                    QFile::remove(back);
                                })
        == 0;
    (void)cleanUp;
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input file");
        check(f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
              "cannot write the input file");
    }

    // The log a caller hands over: whatever it held before is replaced.
    std::vector<ReadingRecord> records(3);
    std::memset(static_cast<void *>(records.data()), 0xA5, records.size() * sizeof(ReadingRecord));
    const LogFileStatus status = ReadLogFile(path, records);
    check(status.ok, "a readable file failed to read");

    const std::int64_t count = countByTheRule(std::int64_t(size));
    check(logRecordCount(std::int64_t(size)) == count, "the length rule");
    check(std::int64_t(records.size()) == count, "record count");

    const std::size_t bytes = records.size() * sizeof(ReadingRecord);
    const auto *got = reinterpret_cast<const std::uint8_t *>(records.data());
    const std::size_t kept = std::min(size, bytes);
    check(kept == 0 || std::memcmp(got, data, kept) == 0, "bytes read differ from the file's");
    for (std::size_t i = kept; i < bytes; ++i)
        check(got[i] == 0, "a partial record not filled with zeros");

    if (!records.empty()) {
        check(WriteLogFile(back, records).ok, "cannot write the records back");
        QFile f(back);
        check(f.open(QIODevice::ReadOnly), "cannot read the written file");
        const QByteArray written = f.readAll();
        check(std::size_t(written.size()) == bytes, "written length");
        check(std::memcmp(written.constData(), got, bytes) == 0, "written bytes");
    }
    return 0;
}
