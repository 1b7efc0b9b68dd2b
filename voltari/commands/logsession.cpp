// SPDX-License-Identifier: GPL-3.0-or-later
#include "logsession.h"

#include "logfileio.h"
#include "prompter.h"
#include "showreading.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <utility>

// Holds the log with its panel, grid and trend window, and turns commands, meter readings and
// timer ticks into changes and signals. File commands return an outcome, which apply() carries out
// and passes to the journal. A received reading goes through appendReading(), while an opened or
// recovered log goes through replay(), which stores all its records at once and lets replayStep()
// list them in slices. busy() is derived from the replay timer and the two export commands; the
// file and export commands refuse while it is not None, and callers must check readyForReadings()
// before they add a reading.
LogSession::LogSession(Prompter &prompter, const QString &title, const QString &folder,
                       const QString &journalFolder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_files(prompter, folder, title)
    , m_export(prompter, title, folder)
    , m_summary(prompter, title, folder)
    , m_journal(journalFolder)
    , m_prompter(prompter)
    , m_title(title)
{
    connect(&m_replay, &QTimer::timeout, this, &LogSession::replayStep);
    connect(&m_export, &ExportCommand::started, this, [this](int total) {
        emit busyChanged(busy());
        emit exportStarted(total);
    });
    connect(&m_export, &ExportCommand::progress, this, &LogSession::exportProgress);
    connect(&m_export, &ExportCommand::finished, this, &LogSession::exportEnded);
    connect(&m_summary, &SummaryExportCommand::started, this, [this](int total) {
        emit busyChanged(busy());
        emit exportStarted(total);
    });
    connect(&m_summary, &SummaryExportCommand::progress, this, &LogSession::exportProgress);
    connect(&m_summary, &SummaryExportCommand::finished, this, &LogSession::exportEnded);
    connect(&m_journal, &JournalSession::writeFailed, this, &LogSession::journalFailed);
}

// With the folder C:/Docs on Windows an untitled log gives Voltari//C:\Docs\default.mas.
QString LogSession::caption() const
{
    // An untitled log shows where Save would first offer to put it.
    const QString path
        = FileCommands::isUntitled(m_fileName) ? QDir(m_folder).filePath(m_fileName) : m_fileName;
    return QStringLiteral("Voltari//") + QDir::toNativeSeparators(path);
}

LogSession::Busy LogSession::busy() const
{
    if (m_replay.isActive())
        return Busy::Replaying;
    if (m_export.isRunning() || m_summary.isRunning())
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
    addReading(ReadingRecord::fromPayload(payload.data(), arrival), arrival);
}

// The record keeps its own stamp; arrival is only passed on with liveReading, which goes out
// before readingAdded, when the reading is already in the log, panel and grid.
void LogSession::addReading(const ReadingRecord &record, const QDateTime &arrival)
{
    bool scroll = false;
    const int n = appendReading(record, scroll);
    emit liveReading(n, arrival);
    emit readingAdded(n, scroll);
}

void LogSession::addFollowedRecord(const ReadingRecord &record)
{
    bool scroll = false;
    const int n = appendReading(record, scroll);
    emit readingAdded(n, scroll);
}

void LogSession::showUnlogged(const ReadingRecord &record)
{
    ShowReading(m_panel, record);
    emit panelShown();
}

// The caller must have seen busy() return None. During a replay the new record would be listed
// here and again by replayStep(), which runs up to m_log.count(); during an export the worker is
// reading m_log on another thread.
int LogSession::appendReading(const ReadingRecord &record, bool &scrollGrid)
{
    const int n = m_log.append(record);
    m_journal.readingAppended(m_log.at(n));
    ShowReading(m_panel, m_log.at(n));
    scrollGrid = m_grid.AddGridRow(m_panel, m_log.at(n));
    m_modified = true;
    moveTrendWindow(newestWindow(n));
    return n;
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

bool LogSession::newLog()
{
    if (busy() != Busy::None)
        return false;
    apply(m_files.newLog(fileState()));
    return true;
}

bool LogSession::open()
{
    if (busy() != Busy::None)
        return false;
    apply(m_files.open(fileState()));
    return true;
}

bool LogSession::save()
{
    if (busy() != Busy::None)
        return false;
    apply(m_files.save(fileState()));
    return true;
}

bool LogSession::saveAs()
{
    if (busy() != Busy::None)
        return false;
    apply(m_files.saveAs(fileState()));
    return true;
}

bool LogSession::exportLog()
{
    if (busy() != Busy::None)
        return false;
    // The worker reads m_log through this reference. It stays valid even at destruction, since
    // m_export is declared after m_log and is therefore destroyed, and waited for, first.
    m_export.run(m_grid, m_log, m_fileName);
    return true;
}

bool LogSession::exportSummary(qint64 intervalMs, const KindLimits &limits)
{
    if (busy() != Busy::None)
        return false;
    m_summary.run(m_grid, m_log, FileCommands::isUntitled(m_fileName) ? QString() : m_fileName,
                  intervalMs, limits);
    return true;
}

void LogSession::cancelExport()
{
    m_summary.cancel();
}

bool LogSession::openFile(const QString &path)
{
    if (busy() != Busy::None || m_modified)
        return false;
    // A full path, as the open dialog gives: a file named "default.mas" is
    // not taken for an untitled log, and its dialogs open beside it.
    apply({FileOutcome::Open, QFileInfo(path).absoluteFilePath()});
    return true;
}

bool LogSession::mayClose()
{
    if (m_export.isRunning() || m_summary.isRunning()) {
        m_closeAfterExport = true;
        return false;
    }
    // The outcome is not applied: closing leaves the log as it is, and the journal is retired by
    // shutDown().
    return m_files.close(fileState()).kind == FileOutcome::Close;
}

void LogSession::shutDown()
{
    m_journal.cleanExit();
}

void LogSession::exportEnded(bool ok)
{
    emit busyChanged(busy());
    emit exportFinished(ok);
    // std::exchange clears the flag before the signal goes out, so a slot that calls mayClose() at
    // once starts afresh, and several attempts to close during one export give one request.
    if (std::exchange(m_closeAfterExport, false))
        emit closeRequested();
}

// The one place where the file commands' outcomes change the log, and where
// the journal learns of it: it retires only once the readings it holds were
// written to a file or the user gave them up.
void LogSession::apply(const FileOutcome &outcome)
{
    switch (outcome.kind) {
    case FileOutcome::Unchanged:
    case FileOutcome::Close:
        break;
    case FileOutcome::Saved:
        setFile(outcome.path, false);
        // The file has been written by now, which matters because logSaved() takes the journal's
        // new base from it.
        m_journal.logSaved(outcome.path);
        break;
    case FileOutcome::Reset:
        resetLog();
        setFile(QString::fromLatin1(FileCommands::DefaultName), false);
        m_journal.logCleared();
        break;
    case FileOutcome::Open:
        readFile(outcome.path);
        break;
    }
}

void LogSession::setFile(const QString &fileName, bool modified)
{
    m_fileName = fileName;
    m_modified = modified;
    emit captionChanged(caption());
}

void LogSession::readFile(const QString &path)
{
    resetLog();
    std::vector<ReadingRecord> records;
    const LogFileStatus status = ReadLogFile(path, records);
    setFile(path, false);
    m_journal.logOpened(path);
    if (!status.ok) {
        m_prompter.message(
            m_title,
            tr("%1 could not be opened.\n\n%2").arg(QDir::toNativeSeparators(path), status.error),
            Prompter::Icon::Warning, Prompter::Buttons::Ok);
        return;
    }
    // A file without records starts no timer, so replayStarted and replayFinished are not emitted
    // and busy() stays None.
    if (!records.empty())
        replay(std::move(records));
}

bool LogSession::recoverJournal(const JournalSession::MeterFilter &mine)
{
    if (busy() != Busy::None || m_modified)
        return false;
    std::optional<RestoredLog> restored = m_journal.recoverAtStartup(m_prompter, m_title, mine);
    if (!restored)
        return false;
    // The journal session already continues the restored journal here. Calling logOpened() or
    // logCleared() for this log would retire it while its readings are still unsaved.
    resetLog();
    setFile(restored->fileName.isEmpty() ? QString::fromLatin1(FileCommands::DefaultName)
                                         : restored->fileName,
            true);
    if (!restored->records.empty())
        replay(std::move(restored->records));
    return true;
}

void LogSession::resetLog()
{
    // Read before stop(), because busy() looks at this timer; a replay cut short is announced by
    // busyChanged, without replayFinished.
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

void LogSession::replay(std::vector<ReadingRecord> records)
{
    m_log.replace(std::move(records));
    const int count = m_log.count();
    m_replayNext = 0;
    // An interval of 0 fires each time the event loop has handled its pending events, so the
    // window stays live between steps. The timer must run before busyChanged is emitted, or busy()
    // would still answer None.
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
    // With 50000 records the slices are 20000, 20000 and 10000. The clock is looked at only
    // between slices, so one slice may overrun the 12 ms, and if the first two have used them up,
    // the last one waits for the next tick.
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
