// SPDX-License-Identifier: GPL-3.0-or-later
#include "journalsession.h"

#include "journal.h"
#include "prompter.h"
#include "statefolder.h"

#include <QDir>

// Keeps the unsaved readings in a journal on disk and, at start-up, offers those an earlier run
// left behind. The journal is created by the first reading that arrives, with the base and meter
// known at that moment. Opening, saving or clearing the log retires it and sets the base for the
// next one. recoverAtStartup() instead takes over a found journal, so readings that arrive later
// are appended to the one that holds the restored readings.
QString JournalSession::defaultFolder()
{
    return StateFolder::path();
}

JournalSession::JournalSession(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
}

// Defined here, where Journal is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
JournalSession::~JournalSession() = default;

QString JournalSession::journalPath() const
{
    return m_journal ? m_journal->path() : QString();
}

bool JournalSession::hasFailed() const
{
    return m_journal && m_journal->hasFailed();
}

void JournalSession::watch(Journal *journal)
{
    connect(journal, &Journal::failed, this, [this](const QString &error) {
        // A journal that reports failed several times in a row gives one writeFailed; the next
        // synced clears the flag, so a failure after that is announced again.
        if (std::exchange(m_failureReported, true))
            return;
        emit writeFailed(tr("The readings cannot be kept safe on disk as they arrive (%1: %2). "
                            "Acquisition goes on; save the log to keep them.")
                             .arg(QDir::toNativeSeparators(m_folder), error));
    });
    connect(journal, &Journal::synced, this, [this](qint64 records) {
        m_failureReported = false;
        emit durable(records);
    });
}

void JournalSession::readingAppended(const ReadingRecord &record)
{
    if (!m_journal) {
        m_journal = std::make_unique<Journal>(m_folder, m_base, m_meter);
        watch(m_journal.get());
    }
    m_journal->append(record);
}

void JournalSession::retire()
{
    if (m_journal) {
        m_journal->retire();
        m_journal.reset();
    }
}

void JournalSession::logOpened(const QString &path)
{
    retire();
    m_base = JournalBase::ofFile(path);
}

void JournalSession::logSaved(const QString &path)
{
    retire();
    // The base is taken from the file on disk, so this must run after the write has succeeded and
    // before the next reading, whose journal is built from m_base.
    m_base = JournalBase::ofFile(path);
}

void JournalSession::logCleared()
{
    retire();
    m_base = JournalBase();
}

void JournalSession::cleanExit()
{
    retire();
}

std::optional<RestoredLog>
JournalSession::recoverAtStartup(Prompter &prompter, const QString &title, const MeterFilter &mine)
{
    std::optional<RestoredLog> restored;
    for (FoundJournal &found : JournalRecovery(m_folder).find()) {
        const QString shown = QDir::toNativeSeparators(found.file.path());
        if (!found.contents.isJournal) {
            const QString aside = JournalRecovery::unreadablePath(found.file.path());
            if (JournalRecovery::setAside(found, aside).ok)
                prompter.message(title,
                                 tr("%1 is not a journal of unsaved readings. Nothing was "
                                    "recovered from it; it was renamed %2.")
                                     .arg(shown, QDir::toNativeSeparators(aside)),
                                 Prompter::Icon::Warning, Prompter::Buttons::Ok);
            continue;
        }
        if (found.contents.records.empty()) {
            // Nothing was lost: no whole reading ever reached it.
            JournalRecovery::discard(found);
            continue;
        }
        // The loop goes on after a restore, so unreadable and empty journals that follow are still
        // dealt with; only the question is left out.
        if (restored)
            continue; // one log at a time; the next start offers the others
        if (mine && !mine(found.contents.meter))
            continue; // another window's meter: its window offers it
        const Prompter::Answer answer
            = prompter.message(title, JournalRecovery::question(found), Prompter::Icon::Question,
                               Prompter::Buttons::YesNo);
        if (answer == Prompter::Answer::Cancel)
            continue; // dismissed unanswered: nothing declined, offered again next time
        if (answer != Prompter::Answer::Yes) {
            const QString declined = JournalRecovery::declinedPath(found.file.path());
            const LogFileStatus status = JournalRecovery::setAside(found, declined);
            if (!status.ok)
                prompter.message(title,
                                 tr("The unsaved readings stay in %1, which could not be "
                                    "renamed (%2); they will be offered again.")
                                     .arg(shown, status.error),
                                 Prompter::Icon::Warning, Prompter::Buttons::Ok);
            continue;
        }
        restored = JournalRecovery::restore(found);
        if (!restored->message.isEmpty())
            prompter.message(title, restored->message, Prompter::Icon::Information,
                             Prompter::Buttons::Ok);
        // The restored readings stay safe in their journal, which this run
        // continues, until they are saved.
        retire();
        // The base is taken over with the journal, and the next line moves found.file away, so
        // whatever still needs the found file or its path must come before that.
        m_base = found.contents.base;
        m_journal = std::make_unique<Journal>(std::move(found.file), found.contents.dataStart);
        watch(m_journal.get());
    }
    return restored;
}
