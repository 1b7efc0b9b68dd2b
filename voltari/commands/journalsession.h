// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journalformat.h"
#include "journalrecovery.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Journal;
class Prompter;

// The journal as the log session drives it: which log the readings extend,
// when the journal starts and when it retires, and the recovery at start-up.
// Each reading received is journalled; readings replayed from a file are
// not, since the file already holds them.
class JournalSession : public QObject
{
    Q_OBJECT

public:
    // The user's state folder, where journals live.
    static QString defaultFolder();

    explicit JournalSession(const QString &folder = defaultFolder(), QObject *parent = nullptr);
    // Without cleanExit() the journal stays, as after a crash.
    ~JournalSession() override;

    // The journal being written, empty before the first reading.
    QString journalPath() const;
    // The current journal cannot be written.
    bool hasFailed() const;

    // A reading was received and appended to the log.
    void readingAppended(const ReadingRecord &record);
    // The log now extends the file at `path`, as it is on disk now: after
    // Open (before the replay) and after a save that succeeded. The
    // readings journalled so far are in that file, or were given up.
    void logOpened(const QString &path);
    void logSaved(const QString &path);
    // New, after the user's decision: an untitled, empty log.
    void logCleared();
    // The meter readings come from; a journal names the one it began with.
    void setMeter(const JournalMeter &meter) { m_meter = meter; }
    // The program ends with nothing left unsaved (or the user said so).
    void cleanExit();

    // Offers every journal left by a run that ended uncleanly. Yes for one
    // restores it (the others wait for the next start); No renames it so it
    // is not offered again; a question dismissed without an answer leaves
    // it for the next start. Returns the log to show, marked modified, with
    // `fileName` empty for an untitled log. The restored readings stay
    // journalled until they are saved.
    // `mine` says which meters' journals are offered (all when empty); the
    // others are left for the program that logs their meter.
    using MeterFilter = std::function<bool(const JournalMeter &meter)>;
    std::optional<RestoredLog> recoverAtStartup(Prompter &prompter, const QString &title,
                                                const MeterFilter &mine = {});

signals:
    // The journal cannot be written; acquisition goes on in memory. Once
    // per failure, with a message for the user.
    void writeFailed(const QString &message);
    // `records` readings of the current journal are durable.
    void durable(qint64 records);

private:
    void retire();
    void watch(Journal *journal);

    QString m_folder;
    JournalBase m_base; // what the next journal's readings extend
    JournalMeter m_meter; // where they come from
    std::unique_ptr<Journal> m_journal;
    bool m_failureReported = false;
};
