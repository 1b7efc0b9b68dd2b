#include "logsession.h"

#include "showreading.h"

#include <QElapsedTimer>

LogSession::LogSession(Prompter &prompter, const QString &title, const QString &folder,
                       const QString &journalFolder, QObject *parent)
    : QObject(parent)
    , m_files(prompter, *this, folder, title)
    , m_export(prompter, title, folder)
    , m_journal(journalFolder)
    , m_prompter(prompter)
    , m_title(title)
{
    // The journal learns which file the readings extend.
    connect(&m_files, &FileCommands::logOpened, &m_journal, &JournalSession::logOpened);
    connect(&m_files, &FileCommands::logSaved, &m_journal, &JournalSession::logSaved);
    connect(&m_files, &FileCommands::logCleared, &m_journal, &JournalSession::logCleared);
    connect(&m_replay, &QTimer::timeout, this, &LogSession::replayStep);
    connect(&m_export, &ExportCommand::started, this, [this] { emit busyChanged(busy()); });
    connect(&m_export, &ExportCommand::finished, this, [this] { emit busyChanged(busy()); });
}

LogSession::Busy LogSession::busy() const
{
    if (m_replay.isActive())
        return Busy::Replaying;
    if (m_export.isRunning())
        return Busy::Exporting;
    return Busy::None;
}

void LogSession::clear()
{
    m_grid.reset();
    m_log.clear();
    m_windowStart = m_windowEnd = 0;
}

void LogSession::addReading(const ReadingRecord::Payload &payload, const QDateTime &arrival)
{
    const int n = m_log.append(ReadingRecord::fromPayload(payload.data(), arrival));
    m_journal.readingAppended(m_log.at(n));
    ShowReading(m_panel, m_log.at(n));
    const bool scroll = m_grid.AddGridRow(m_panel, m_log.at(n));
    m_files.readingAdded();
    moveTrendWindow(newestWindow(n));
    emit readingAdded(n, scroll);
}

bool LogSession::recoverJournal()
{
    std::optional<RestoredLog> restored = m_journal.recoverAtStartup(m_prompter, m_title);
    if (!restored)
        return false;
    m_files.restoreLog(std::move(restored->records), restored->fileName);
    return true;
}

void LogSession::scrollTrend(int value)
{
    moveTrendWindow(scrolledWindow(value));
}

void LogSession::moveTrendWindow(const TrendWindow &window)
{
    m_windowStart = window.start;
    m_windowEnd = window.end;
    emit trendWindowChanged(window);
}

void LogSession::resetLog()
{
    const bool wasReplaying = m_replay.isActive();
    m_replay.stop();
    m_log.clear();
    m_grid.reset();
    m_panel.resetValues();
    m_windowStart = m_windowEnd = 0;
    emit logCleared();
    if (wasReplaying)
        emit busyChanged(busy());
}

void LogSession::showOpenedLog(std::vector<ReadingRecord> records)
{
    m_log.replace(std::move(records));
    const int count = m_log.count();
    m_replayNext = 0;
    m_replay.start(0);
    emit replayStarted(count);
    emit busyChanged(busy());
    moveTrendWindow(newestWindow(count - 1));
}

void LogSession::replayStep()
{
    QElapsedTimer clock;
    clock.start();
    const int count = m_log.count();
    bool scroll = false;
    while (m_replayNext < count && clock.elapsed() < ReplayBudgetMs) {
        const int n = std::min(ReplaySlice, count - m_replayNext);
        scroll = m_grid.AddGridRows(
            m_panel, m_log.records().subspan(std::size_t(m_replayNext), std::size_t(n)));
        m_replayNext += n;
    }
    emit replayProgress(m_replayNext, scroll);
    if (m_replayNext < count)
        return;
    m_replay.stop();
    emit busyChanged(busy());
    emit replayFinished();
}
