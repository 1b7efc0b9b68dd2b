// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterarchive.h"
#include "countedtext.h"

#include "archivefile.h"
#include "ledgerbook.h"
#include "readingmessage.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Archives one meter's readings into a file per day, using a ledger to write a repeated delivery
// only once. open() has to succeed before write(), since it provides the folder descriptor that
// day files are opened through and attaches the ledger. A write asks the ledger about the sequence
// number, lets the shared DayOwners choose between the day file and the session's own file, gets
// that file from a small cache, then announces the record and appends it. An announcement whose
// record did not arrive is taken back, by write() at once or by the next open().
constexpr std::int64_t RecordSize = sizeof(ReadingRecord);

} // namespace

MeterArchive::MeterArchive(QString folder, LedgerBook &book, QString meter, DayOwners &owners)
    : m_folder(std::move(folder))
    , m_book(book)
    , m_meter(std::move(meter))
    , m_owners(owners)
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

QString MeterArchive::sideFileName(QDate date, const QUuid &session)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u'.'
        + session.toString(QUuid::WithoutBraces) + QStringLiteral(".MAS");
}

QString MeterArchive::fileName(std::int64_t day, const QUuid &session) const
{
    const QDate date = QDate::fromJulianDay(day);
    return session.isNull() ? dayFileName(date) : sideFileName(date, session);
}

bool MeterArchive::open(QString &error, bool *refused)
{
    close();
    bool refusal = false;
    // The archive's folder is the admin's to choose; the meter's folder in
    // it is never a link.
    m_folderFd = ArchiveFile::openFolder(AT_FDCWD, m_folder, m_folder, error, &refusal);
    // The ledger is attached only once the folder is open; if either fails, close() undoes what
    // was done, so no half-open archive remains.
    if (m_folderFd < 0 || !m_book.attach(m_meter, m_ledger, error, nullptr, &refusal)) {
        if (refused)
            *refused = refusal;
        close();
        return false;
    }

    // Killed between announcing a record and writing it: the file is one
    // record short of what the ledger says, and that reading is still to
    // be written when it comes again.
    const SequenceLedger::Write latest = m_ledger.latest();
    if (!latest.session.isNull()) {
        struct stat st
        {
        };
        // A day at or above 2^30 marks a session's own file. Julian days are far smaller
        // (2026-12-17 is 2461392), so subtracting 2^30 gives the day back without ambiguity.
        const bool side = latest.day >= SideFileDay;
        const QByteArray name = QFile::encodeName(fileName(
            side ? latest.day - SideFileDay : latest.day, side ? latest.session : QUuid()));
        // Whole records only: the division drops a torn tail, and a file that is absent counts as
        // 0, so an announced first record is taken back too.
        const std::int64_t records
            = ::fstatat(m_folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            ? std::int64_t(st.st_size) / RecordSize
            : 0;
        // With 41 announced and 40 in the file, the last announcement is undone; with 41 in the
        // file it stands. Any other difference leaves the ledger as it is.
        if (records == latest.records - 1)
            m_ledger.forgetLatest();
    }
    return true;
}

void MeterArchive::close()
{
    m_days.clear();
    m_ledger.close();
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
}

bool MeterArchive::openDayFile(DayFile &dayFile, QString &error, bool &refused)
{
    const QString name = fileName(dayFile.day, dayFile.session);
    const QString path = m_folder + u'/' + name;
    std::int64_t size = 0;
    const int fd = ArchiveFile::openAt(m_folderFd, name, path, O_WRONLY | O_CREAT, 0666, error,
                                       &size, &refused);
    if (fd < 0)
        return false;
    auto file = std::make_unique<RecordFile>();
    // A record torn by a power cut is cut off, so every record after it
    // stays in place.
    const LogFileStatus adopted = file->adopt(fd, 0);
    // Until adopt() succeeds the descriptor is still this function's to close.
    if (!adopted.ok) {
        ::close(fd);
        error = QStringLiteral("cannot write %1: %2").arg(path, adopted.error);
        return false;
    }
    // The size dates from the opening, so its remainder still tells how many bytes were torn off.
    if (size % RecordSize != 0)
        m_notes.append(
            QStringLiteral("%1 ended in a torn record; its %2 cut off")
                .arg(path, CountedText::of(size % RecordSize, "byte was", "bytes were")));
    dayFile.file = std::move(file);
    return true;
}

RecordFile *MeterArchive::fileFor(std::int64_t day, const QUuid &session, QString &error,
                                  bool &refused)
{
    ++m_uses;
    for (DayFile &d : m_days) {
        if (d.day == day && d.session == session) {
            d.lastUse = m_uses;
            return d.file.get();
        }
    }
    // Makes room before opening, dropping the file used longest ago: of last uses 7, 9, 12 and 10,
    // the 7 goes. A pointer returned earlier may die here, so use it before the next call.
    if (m_days.size() >= OpenFiles) {
        m_days.erase(
            std::min_element(m_days.begin(), m_days.end(), [](const DayFile &a, const DayFile &b) {
                return a.lastUse < b.lastUse;
            }));
    }
    DayFile d;
    d.day = day;
    d.session = session;
    d.lastUse = m_uses;
    // A file that failed to open is not kept, so the next reading for it tries again.
    if (!openDayFile(d, error, refused))
        return nullptr;
    m_days.push_back(std::move(d));
    return m_days.back().file.get();
}

MeterArchive::Result MeterArchive::write(const ReadingMessage &message, std::int64_t now)
{
    Result result;
    // check() changes nothing in the ledger; only announce() below records the number.
    result.verdict = m_ledger.check(message.session, message.seq);
    if (result.verdict.repeat) {
        result.outcome = Result::Repeat;
        return result;
    }
    const QDate date = message.time.date();
    const std::int64_t day = date.toJulianDay();
    // The day is the reading's own, not that of its arrival. The callback tells whether this
    // session already has its own file for that day on disk, even if it is not open now.
    const DayOwners::Route route = m_owners.route(message.session, day, now, [&] {
        struct stat st
        {
        };
        const QByteArray name = QFile::encodeName(sideFileName(date, message.session));
        return ::fstatat(m_folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    });
    const QUuid session = route.side ? message.session : QUuid();
    bool refused = false;
    RecordFile *file = fileFor(day, session, result.error, refused);
    if (!file) {
        // The outcome starts as Failed, so only a refusal needs setting. Nothing has been
        // announced yet, so the ledger needs no undoing.
        if (refused)
            result.outcome = Result::Refused;
        return result;
    }
    // Must come before the append: open() recognises an interrupted write by the ledger being one
    // record ahead of the file.
    m_ledger.announce(message.session, message.seq, route.side ? day + SideFileDay : day,
                      file->recordCount() + 1);
    const LogFileStatus written = file->append({&message.record, 1});
    if (!written.ok) {
        // Not written, so not seen: it is written when it comes again.
        m_ledger.forgetLatest();
        result.error = QStringLiteral("cannot write %1/%2: %3")
                           .arg(m_folder, fileName(day, session), written.error);
        return result;
    }
    result.outcome = Result::Written;
    if (route.side) {
        result.sideFile = fileName(day, session);
        result.owner = route.owner;
    }
    return result;
}
