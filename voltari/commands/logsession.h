#pragma once

#include "exportcommand.h"
#include "filecommands.h"
#include "journalsession.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "plottrend.h"
#include "readinglog.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

class Prompter;

// The log the window shows and the commands that work on it, without the
// widgets: the readings, the panel's state, the grid's rows, the window of
// readings the trend chart plots, the file commands, the export and the
// replay of an opened log. The window draws what the signals announce.
class LogSession : public QObject, private FileCommandsHost
{
    Q_OBJECT

public:
    // What keeps the log from being changed for a while.
    enum class Busy { None, Replaying, Exporting };
    Q_ENUM(Busy)

    // Records listed per step of an opened log's replay, at most: steps are
    // also cut off after a few milliseconds so the window stays live.
    static constexpr int ReplaySlice = 20000;
    static constexpr int ReplayBudgetMs = 12;

    // `journalFolder` holds the journal of readings not yet saved.
    LogSession(Prompter &prompter, const QString &title, const QString &folder,
               const QString &journalFolder, QObject *parent = nullptr);

    const ReadingLog &log() const { return m_log; }
    const PanelState &panel() const { return m_panel; }
    LogGridModel &grid() { return m_grid; }
    const LogGridModel &grid() const { return m_grid; }
    FileCommands &files() { return m_files; }
    const FileCommands &files() const { return m_files; }
    ExportCommand &exporter() { return m_export; }
    JournalSession &journal() { return m_journal; }

    // At start-up: offers the readings a run that ended uncleanly left in
    // the journal; true when they were restored.
    bool recoverJournal();

    Busy busy() const;
    // The records the trend chart plots.
    int windowStart() const { return m_windowStart; }
    int windowEnd() const { return m_windowEnd; }

    // Start-up: no readings, the grid at its start-up layout.
    void clear();

    // One frame from the meter: appended with its arrival stamp, decoded
    // into the panel, listed, and the trend window moved to it.
    void addReading(const ReadingRecord::Payload &payload, const QDateTime &arrival);

    // The scroll bar moved the trend window while idle.
    void scrollTrend(int value);

    void Export_Click() { m_export.Export_Click(m_grid, m_log); }

signals:
    // A reading was added; `scrollGrid` when the grid's newest rows should
    // come into view.
    void readingAdded(int index, bool scrollGrid);
    // The trend window moved; `window.movesScrollBar` says whether the
    // scroll bar follows it.
    void trendWindowChanged(const TrendWindow &window);
    // New emptied the log.
    void logCleared();
    // An opened log's replay: begun, a step done, listed in full.
    void replayStarted(int total);
    void replayProgress(int done, bool scrollGrid);
    void replayFinished();
    void busyChanged(LogSession::Busy busy);
    void captionChanged(const QString &caption);

private:
    // FileCommandsHost
    const ReadingLog &readingLog() const override { return m_log; }
    void resetLog() override;
    void showOpenedLog(std::vector<ReadingRecord> records) override;
    void setCaption(const QString &caption) override { emit captionChanged(caption); }

    void moveTrendWindow(const TrendWindow &window);
    void replayStep();

    ReadingLog m_log;
    PanelState m_panel;
    LogGridModel m_grid;
    int m_windowStart = 0;
    int m_windowEnd = 0;
    FileCommands m_files;
    ExportCommand m_export;
    JournalSession m_journal;
    Prompter &m_prompter;
    QString m_title;
    QTimer m_replay;
    int m_replayNext = 0;
};
