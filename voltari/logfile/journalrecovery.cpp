// SPDX-License-Identifier: GPL-3.0-or-later
#include "journalrecovery.h"

#include "daycount.h"
#include "fileio.h"
#include "journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Looks for journals left behind in a folder, words the question about them, and rebuilds a log
// from one. find() locks a journal before reading it, and the lock stays with the returned
// FoundJournal until setAside() or discard() closes its file. question() and restore() work from
// the contents read then; restore() also reads the log file the journal continues, if that is
// unchanged. It leaves the journal on disk, so setting it aside or deleting it is a separate step.
QString tr(const char *text)
{
    return QCoreApplication::translate("JournalRecovery", text);
}

// Opens and locks a journal; an invalid file when a running instance holds
// it or it went away meanwhile.
JournalFile lockJournal(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link as the last part of the name. O_CLOEXEC matters for the
    // lock too: flock belongs to the open file, so a child process that inherited the descriptor
    // would keep it locked.
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    JournalFile file(fd, path);
    // LOCK_NB fails at once instead of waiting for as long as another instance keeps its journal.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return {};
    // Its owner may have retired it between the open and the lock.
    struct stat opened
    {
    }, named {};
    // The lock is on the opened inode, not on the name. If the name now leads to another inode or
    // device, the lock would cover a file that is no longer found there.
    if (::fstat(fd, &opened) != 0 || ::stat(name.constData(), &named) != 0
        || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev
        || !S_ISREG(opened.st_mode))
        return {};
    return file;
}

} // namespace

JournalRecovery::JournalRecovery(const QString &folder)
    : m_folder(folder)
{
}

std::vector<FoundJournal> JournalRecovery::find() const
{
    const QDir dir(m_folder);
    // A journal that never got its header is only a temporary file.
    for (const QString &name : dir.entryList({QStringLiteral("*.journal.new")}, QDir::Files)) {
        JournalFile file = lockJournal(dir.filePath(name));
        if (file.isOpen())
            QFile::remove(file.path());
    }
    std::vector<FoundJournal> found;
    const QString pattern = QStringLiteral("*") + QLatin1String(Journal::Suffix);
    for (const QString &name : dir.entryList({pattern}, QDir::Files, QDir::Name)) {
        JournalFile file = lockJournal(dir.filePath(name));
        if (!file.isOpen())
            continue;
        FoundJournal journal;
        // A journal that turns out empty or damaged is returned as well; its contents carry the
        // error.
        journal.contents = JournalFormat::read(file.descriptor());
        journal.file = std::move(file);
        found.push_back(std::move(journal));
    }
    return found;
}

QString JournalRecovery::question(const FoundJournal &journal, const QLocale &locale)
{
    QString from;
    if (!journal.contents.records.empty()) {
        const ReadingRecord &first = journal.contents.records.front();
        const DayCountFormatter stamps(locale);
        from = stamps.text(first.date) + QLatin1Char(' ') + stamps.text(first.time);
    }
    // Whose readings they are, when the journal knows: with several
    // meters, the time alone does not tell one run from another.
    const JournalMeter &meter = journal.contents.meter;
    if (meter.isKnown()) {
        // Port 3 with device ttyUSB0 gives "COM3 (ttyUSB0)"; port 0 leaves just the device.
        QString where = meter.port > 0 ? QStringLiteral("COM%1").arg(meter.port) : QString();
        if (!meter.device.isEmpty())
            where = where.isEmpty() ? meter.device
                                    : QStringLiteral("%1 (%2)").arg(where, meter.device);
        const QString whose = meter.name.isEmpty() ? tr("the meter on %1").arg(where)
            : where.isEmpty()                      ? tr("meter \"%1\"").arg(meter.name)
                              : tr("meter \"%1\" on %2").arg(meter.name, where);
        if (journal.readingCount() == 1)
            return tr("Voltari was closed before 1 reading from %1 recorded at %2 was saved. "
                      "Recover it?")
                .arg(whose, from);
        // The count fills %1 first. The two-argument arg() then fills %2 and %3 in one pass, so a
        // percent sign in a meter's name is not taken for a marker.
        return tr("Voltari was closed before %1 readings from %2 recorded from %3 were saved. "
                  "Recover them?")
            .arg(journal.readingCount())
            .arg(whose, from);
    }
    if (journal.readingCount() == 1)
        return tr("Voltari was closed before 1 reading recorded at %1 was saved. Recover it?")
            .arg(from);
    return tr("Voltari was closed before %1 readings recorded from %2 were saved. Recover them?")
        .arg(journal.readingCount())
        .arg(from);
}

RestoredLog JournalRecovery::restore(const FoundJournal &journal)
{
    const JournalFormat::Contents &contents = journal.contents;
    RestoredLog restored;
    QStringList notes;
    const auto count = qint64(contents.records.size());

    if (!contents.base.isUntitled()) {
        const QString shown = QDir::toNativeSeparators(contents.base.path);
        const JournalBase now = JournalBase::ofFile(contents.base.path);
        const QString alone = count == 1
            ? tr("only the 1 reading recorded after it was read was recovered, as an untitled log.")
            : tr("only the %1 readings recorded after it was read were recovered, "
                 "as an untitled log.")
                  .arg(count);
        // Equal also covers a file that was missing then and is missing now: the size is negative
        // on both sides, so the log keeps its name and holds just the journal's readings.
        if (now == contents.base) {
            if (now.size >= 0) {
                // Fills restored.records before the journal's readings are added below. A failed
                // read leaves it empty, and with fileName unset the log is untitled.
                const LogFileStatus status = ReadLogFile(contents.base.path, restored.records);
                if (status.ok)
                    restored.fileName = contents.base.path;
                else
                    notes << tr("%1 could not be read (%2), so %3").arg(shown, status.error, alone);
            } else {
                restored.fileName = contents.base.path;
            }
        } else if (now.size < 0) {
            notes << tr("%1 is no longer there, so %2").arg(shown, alone);
        } else {
            notes << tr("%1 has changed since these readings were recorded. It was left as it is, "
                        "and %2")
                         .arg(shown, alone);
        }
    }
    if (contents.strayBytes > 0)
        notes << tr("The journal ends part way through a reading; that reading could not be "
                    "recovered.");
    if (!contents.error.isEmpty())
        notes << tr("The journal could not be read to its end (%1); the readings before that "
                    "were recovered.")
                     .arg(contents.error);

    // With 10 readings from the log file and 3 in the journal, the journal's take indexes 10 to
    // 12.
    restored.records.insert(restored.records.end(), contents.records.begin(),
                            contents.records.end());
    restored.modified = true;
    restored.message = notes.join(QLatin1String("\n\n"));
    return restored;
}

QString JournalRecovery::declinedPath(const QString &journalPath)
{
    return journalPath + QStringLiteral(".declined");
}

QString JournalRecovery::unreadablePath(const QString &journalPath)
{
    return journalPath + QStringLiteral(".unreadable");
}

LogFileStatus JournalRecovery::setAside(FoundJournal &journal, const QString &newPath)
{
    const QByteArray from = QFile::encodeName(journal.file.path());
    const QByteArray to = QFile::encodeName(newPath);
    // Never over another file: a journal set aside earlier keeps its own.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // A file system without RENAME_NOREPLACE answers EINVAL. link() also refuses an existing
        // target, so the fallback keeps the same promise; other errors, such as EEXIST, are
        // reported right away.
        if (errno != EINVAL || ::link(from.constData(), to.constData()) != 0)
            return {false, FileIo::systemError(errno)};
        ::unlink(from.constData());
    }
    journal.file.setPath(newPath);
    journal.file.close();
    return {true, {}};
}

// The name is removed while the lock is still held, so no other instance can lock the journal
// between the two steps.
void JournalRecovery::discard(FoundJournal &journal)
{
    ::unlink(QFile::encodeName(journal.file.path()).constData());
    journal.file.close();
}
