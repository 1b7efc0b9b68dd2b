// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dayowners.h"
#include "recordfile.h"
#include "sequenceledger.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class LedgerBook;
struct ReadingMessage;

// One meter's part of the archive: FOLDER/<meter>/<YYYY-MM-DD>.MAS, a log
// per day of the readings' own dates, each reading appended as a whole
// record as it arrives (as `voltari-cli record` writes its file), and the
// meter's SequenceLedger, so that a reading delivered again is written
// once. A second session live under the meter's name at the same time
// (another machine) goes to a file of its own,
// FOLDER/<meter>/<YYYY-MM-DD>.<session>.MAS, as DayOwners decides. The
// caller has checked the meter's name: it becomes a folder name.
// What is written is in the page cache at once, so a killed collector
// loses nothing; making it durable is the owner's, for all meters at once
// (FilesystemSync).
class MeterArchive
{
public:
    // Day files kept open at once: today's and one more for readings
    // delivered late from an earlier day, each with one session's file of
    // its own beside it.
    static constexpr std::size_t OpenDays = 2;
    static constexpr std::size_t OpenFiles = 2 * OpenDays;
    // Added to the day the ledger announces a record for when the record
    // went to its session's own file of that day.
    static constexpr std::int64_t SideFileDay = std::int64_t(1) << 30;

    // `folder` is FOLDER/<meter>; the meter's ledger is in `book`.
    // `owners` outlives the archive, which may be closed and opened again
    // while the collector runs.
    MeterArchive(QString folder, LedgerBook &book, QString meter, DayOwners &owners);
    ~MeterArchive();
    MeterArchive(const MeterArchive &) = delete;
    MeterArchive &operator=(const MeterArchive &) = delete;

    // Creates the folder as needed and opens the ledger; a record the
    // ledger announced that never reached its file is taken back.
    // `refused`: the meter cannot be archived, for something of its own (a
    // link where its folder should be, no room for it in the book) rather
    // than a failure of the system.
    bool open(QString &error, bool *refused = nullptr);
    bool isOpen() const { return m_ledger.isOpen(); }
    void close();

    struct Result
    {
        // Refused: its day file is a link; nothing of the meter is written.
        enum Outcome { Written, Repeat, Failed, Refused };
        Outcome outcome = Failed;
        SequenceLedger::Verdict verdict;
        QString error; // Failed, Refused: what could not be written, and why
        // Written to its session's own file (its name): the day file's
        // owner while it is live, else null.
        QString sideFile;
        QUuid owner;
    };
    // Writes the reading's record to its day's file unless the ledger
    // has it already; it arrived at `now` (ms, monotonic). A failure (a
    // full disk) leaves every whole record written before it.
    Result write(const ReadingMessage &message, std::int64_t now);

    QString folder() const { return m_folder; }
    // "2026-12-17.MAS"
    static QString dayFileName(QDate date);
    QString dayFilePath(QDate date) const;
    // "2026-12-17.<session without braces>.MAS"
    static QString sideFileName(QDate date, const QUuid &session);

    // Things a person should know, gathered since the last call: a torn
    // record cut off.
    QStringList takeNotes() { return std::exchange(m_notes, {}); }

private:
    struct DayFile
    {
        std::int64_t day = 0; // Julian day
        QUuid session; // a session's own file of the day; null: the day file
        std::uint64_t lastUse = 0;
        std::unique_ptr<RecordFile> file;
    };

    RecordFile *fileFor(std::int64_t day, const QUuid &session, QString &error, bool &refused);
    QString fileName(std::int64_t day, const QUuid &session) const;
    bool openDayFile(DayFile &dayFile, QString &error, bool &refused);

    QString m_folder;
    LedgerBook &m_book;
    QString m_meter;
    DayOwners &m_owners;
    SequenceLedger m_ledger;
    std::vector<DayFile> m_days;
    std::uint64_t m_uses = 0;
    QStringList m_notes;
    int m_folderFd = -1; // day files are opened in it, never through a link
};
