// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfileio.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <new>

namespace {

constexpr std::int64_t recordSize = sizeof(ReadingRecord);

QString tr(const char *text)
{
    return QCoreApplication::translate("LogFile", text);
}

} // namespace

std::int64_t logRecordCount(std::int64_t length)
{
    if (length <= 0)
        return 0;
    const std::int64_t whole = length / recordSize;
    const std::int64_t rest = length % recordSize;
    // The last index is length / 24 - 1 rounded half to even.
    std::int64_t lastIndex = whole - 1;
    if (rest * 2 > recordSize || (rest * 2 == recordSize && lastIndex % 2 != 0))
        ++lastIndex;
    return std::max<std::int64_t>(lastIndex + 1, 0);
}

LogFileStatus WriteLogFile(const QString &path, std::span<const ReadingRecord> records)
{
    if (records.empty())
        return {false, tr("The log holds no readings to save.")};

    // Unbuffered, so a write that fails (a full disk) fails here, where it
    // is seen, and not in a flush at commit that would go unreported.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, file.errorString()};
    const auto bytes = qint64(records.size_bytes());
    if (file.write(reinterpret_cast<const char *>(records.data()), bytes) != bytes) {
        const QString error = file.errorString();
        file.cancelWriting();
        return {false, error};
    }
    if (!file.commit())
        return {false, file.errorString()};
    return {true, {}};
}

LogFileStatus ReadLogFile(const QString &path, std::vector<ReadingRecord> &records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {false, file.errorString()};

    const std::int64_t length = file.size();
    const std::int64_t count = logRecordCount(length);
    if (count == 0) {
        records.clear();
        return {true, {}};
    }

    std::vector<ReadingRecord> loaded;
    try {
        loaded.resize(std::size_t(count));
    } catch (const std::bad_alloc &) {
        return {false, tr("There is not enough memory to open a log of %1 readings.").arg(count)};
    } catch (const std::length_error &) {
        return {false, tr("There is not enough memory to open a log of %1 readings.").arg(count)};
    }

    // Never read past the records' storage; a file that shrinks meanwhile
    // leaves the rest zero.
    auto *data = reinterpret_cast<char *>(loaded.data());
    const std::int64_t wanted = std::min(length, count * recordSize);
    std::int64_t done = 0;
    while (done < wanted) {
        const qint64 got = file.read(data + done, wanted - done);
        if (got < 0)
            return {false, file.errorString()};
        if (got == 0)
            break;
        done += got;
    }
    records = std::move(loaded);
    return {true, {}};
}
