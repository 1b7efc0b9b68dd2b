// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journalfile.h"
#include "journalformat.h"
#include "logfileio.h"
#include "readingrecord.h"

#include <QLocale>
#include <QString>

#include <vector>

// A journal left by a run that did not end cleanly, locked for this
// instance while it is looked at.
struct FoundJournal
{
    JournalFile file;
    JournalFormat::Contents contents;

    qint64 readingCount() const { return qint64(contents.records.size()); }
};

// What Yes restores: the log as it was when the run ended.
struct RestoredLog
{
    std::vector<ReadingRecord> records;
    QString fileName; // empty: an untitled log
    bool modified = true;
    // What did not go as recorded (the file changed, the journal was cut
    // short), for the user; empty when everything was restored.
    QString message;
};

// Finds the journals in the state folder that no running instance holds,
// and turns one into the log to restore, or sets it aside.
class JournalRecovery
{
public:
    explicit JournalRecovery(const QString &folder);

    // Unheld journals, oldest first. Journals of running instances are
    // left alone, and so are files whose lock cannot be taken.
    std::vector<FoundJournal> find() const;

    // "Voltari was closed before N readings recorded from DATE TIME were
    // saved. Recover them?", the date and time of the first reading as
    // the log grid shows them.
    static QString question(const FoundJournal &journal, const QLocale &locale = QLocale());

    // The original file's readings followed by the journal's, or the
    // journal's alone when that file is gone or has changed.
    static RestoredLog restore(const FoundJournal &journal);

    // The name a journal keeps once the user declined it.
    static QString declinedPath(const QString &journalPath);
    // The name a file that is not a journal is set aside under.
    static QString unreadablePath(const QString &journalPath);
    // Renames it so it is not offered again; nothing is deleted.
    static LogFileStatus setAside(FoundJournal &journal, const QString &newPath);
    // Deletes a journal that holds no reading.
    static void discard(FoundJournal &journal);

private:
    QString m_folder;
};
