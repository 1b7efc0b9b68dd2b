// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterarchive.h"

#include "readingmessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t RecordSize = sizeof(ReadingRecord);

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

MeterArchive::MeterArchive(QString folder, QString ledgerPath)
    : m_folder(std::move(folder))
    , m_ledgerPath(std::move(ledgerPath))
{
}

MeterArchive::~MeterArchive()
{
    close();
}

QString MeterArchive::dayFileName(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".MAS");
}

QString MeterArchive::dayFilePath(QDate date) const
{
    return m_folder + u'/' + dayFileName(date);
}

bool MeterArchive::open(QString &error)
{
    const QFileInfo info(m_folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        error = QStringLiteral("%1 is not a folder").arg(m_folder);
        return false;
    }
    if (!info.exists()) {
        if (!QDir().mkdir(m_folder)) {
            error = QStringLiteral("cannot create the folder %1").arg(m_folder);
            return false;
        }
    }
    QString note;
    if (!m_ledger.open(m_ledgerPath, error, &note))
        return false;
    if (!note.isEmpty())
        m_notes.append(note);

    // Killed between announcing a record and writing it: the file is one
    // record short of what the ledger says, and that reading is still to
    // be written when it comes again.
    const SequenceLedger::Write latest = m_ledger.latest();
    if (!latest.session.isNull()) {
        const QFileInfo file(dayFilePath(QDate::fromJulianDay(latest.day)));
        const std::int64_t records = file.exists() ? file.size() / RecordSize : 0;
        if (records == latest.records - 1)
            m_ledger.forgetLatest();
    }
    return true;
}

void MeterArchive::close()
{
    m_days.clear();
    m_ledger.close();
}

bool MeterArchive::openDayFile(DayFile &dayFile, QString &error)
{
    const QString path = dayFilePath(QDate::fromJulianDay(dayFile.day));
    const QByteArray name = QFile::encodeName(path);
    // Never through a link: the archive is written inside its folder only.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("cannot use %1: not a regular file").arg(path);
        return false;
    }
    auto file = std::make_unique<RecordFile>();
    // A record torn by a power cut is cut off, so every record after it
    // stays in place.
    const LogFileStatus adopted = file->adopt(fd, 0);
    if (!adopted.ok) {
        ::close(fd);
        error = QStringLiteral("cannot write %1: %2").arg(path, adopted.error);
        return false;
    }
    if (st.st_size % RecordSize != 0)
        m_notes.append(QStringLiteral("%1 ended in a torn record; its %2 bytes were cut off")
                           .arg(path)
                           .arg(st.st_size % RecordSize));
    dayFile.file = std::move(file);
    return true;
}

RecordFile *MeterArchive::fileFor(std::int64_t day, QString &error)
{
    ++m_uses;
    for (DayFile &d : m_days) {
        if (d.day == day) {
            d.lastUse = m_uses;
            return d.file.get();
        }
    }
    if (m_days.size() >= OpenDays) {
        m_days.erase(
            std::min_element(m_days.begin(), m_days.end(), [](const DayFile &a, const DayFile &b) {
                return a.lastUse < b.lastUse;
            }));
    }
    DayFile d;
    d.day = day;
    d.lastUse = m_uses;
    if (!openDayFile(d, error))
        return nullptr;
    m_days.push_back(std::move(d));
    return m_days.back().file.get();
}

MeterArchive::Result MeterArchive::write(const ReadingMessage &message)
{
    Result result;
    result.verdict = m_ledger.check(message.session, message.seq);
    if (result.verdict.repeat) {
        result.outcome = Result::Repeat;
        return result;
    }
    const QDate date = message.time.date();
    RecordFile *file = fileFor(date.toJulianDay(), result.error);
    if (!file)
        return result;
    m_ledger.announce(message.session, message.seq, date.toJulianDay(), file->recordCount() + 1);
    const LogFileStatus written = file->append({&message.record, 1});
    if (!written.ok) {
        // Not written, so not seen: it is written when it comes again.
        m_ledger.forgetLatest();
        result.error = QStringLiteral("cannot write %1: %2").arg(dayFilePath(date), written.error);
        return result;
    }
    result.outcome = Result::Written;
    return result;
}
