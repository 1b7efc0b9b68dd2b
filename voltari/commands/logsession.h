// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exportcommand.h"
#include "filecommands.h"
#include "journalsession.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "plottrend.h"
#include "readinglog.h"
#include "summaryexportcommand.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <vector>

class Prompter;

// The log the window shows and every command that works on it, without the
// widgets. It alone holds the log's state: the readings, the panel's state,
// the grid's rows, the window of readings the trend chart plots, the log's
// file, whether it holds unsaved readings, and the caption. The file
// commands ask and write and say what happened; the session applies that
// here and tells the journal. The window calls the commands and draws what
// the signals announce.
class LogSession : public QObject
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

    // `folder` is where the file dialogs start (the user's documents);
    // `journalFolder` holds the journal of readings not yet saved.
    LogSession(Prompter &prompter, const QString &title, const QString &folder,
               const QString &journalFolder, QObject *parent = nullptr);

    const ReadingLog &log() const { return m_log; }
    const PanelState &panel() const { return m_panel; }
    LogGridModel &grid() { return m_grid; }
    const LogGridModel &grid() const { return m_grid; }
    // The journal of the unsaved readings, to watch.
    const JournalSession &journal() const { return m_journal; }
    // The meter the readings come from, for the journal to name.
    void setMeter(const JournalMeter &meter) { m_journal.setMeter(meter); }

    // `LogFileName`: the log's file, "default.mas" while it has none.
    QString fileName() const { return m_fileName; }
    // `LogModified`: the log holds readings not yet saved.
    bool isModified() const { return m_modified; }
    // "Voltari//" and the log's path.
    QString caption() const;

    Busy busy() const;
    // Readings from the meter may come: the log is neither being listed
    // nor exported.
    bool readyForReadings() const { return busy() == Busy::None; }
    // The records the trend chart plots.
    int windowStart() const { return m_windowStart; }
    int windowEnd() const { return m_windowEnd; }

    // Start-up: no readings, the grid at its start-up layout.
    void clear();

    // One frame from the meter: appended with its arrival stamp, decoded
    // into the panel, listed, and the trend window moved to it.
    void addReading(const ReadingRecord::Payload &payload, const QDateTime &arrival);
    // The same for a reading a run's conditions kept, with its own stamp.
    void addReading(const ReadingRecord &record, const QDateTime &arrival);
    // One reading of a meter followed from the broker: the publisher's own
    // record, stamp and all, so the log is its publisher's file byte for
    // byte. Never passed on as a live reading: it has its publisher
    // already, and a followed meter publishing it again would echo it.
    void addFollowedRecord(const ReadingRecord &record);
    // Shows a reading on the panel without logging it.
    void showUnlogged(const ReadingRecord &record);

    // The scroll bar moved the trend window while idle.
    void scrollTrend(int value);

    // The window's commands. Each refuses while the session is busy (an
    // opened log is being listed, or an export runs): it does nothing and
    // returns false. Otherwise it returns true, whatever the user chose.
    bool newLog();
    bool open();
    bool save();
    bool saveAs();
    bool exportLog();
    // File > Export Summary, with the interval and the limits the window
    // chose; announced as an export is. cancelExport() stops it.
    bool exportSummary(qint64 intervalMs, const KindLimits &limits);
    void cancelExport();
    // Opens `path` without asking for its name (the command line's file); a
    // relative path is taken from the current folder.
    // Refused too while the log holds unsaved readings, which it would drop
    // unasked.
    bool openFile(const QString &path);
    // At start-up: offers the readings a run that ended uncleanly left in
    // the journal; true when they were restored. Refused (false) while
    // busy or while the log holds unsaved readings.
    bool recoverJournal(const JournalSession::MeterFilter &mine = {});

    // Closing: "Save before quit?" when readings are unsaved; false keeps
    // the window open. An export finishes its file first: closing answers
    // false while it runs and asks again with closeRequested() once it
    // has ended. An opened log's listing does not hold closing up.
    bool mayClose();
    // The program ends cleanly: the readings were saved or given up, so
    // the journal retires.
    void shutDown();

signals:
    // A reading was added; `scrollGrid` when the grid's newest rows should
    // come into view.
    void readingAdded(int index, bool scrollGrid);
    // The panel shows a reading that was not logged (one a run waits past).
    void panelShown();
    // A reading from the meter was added (never one replayed from a file,
    // nor one followed from the broker):
    // its index and when it arrived, for whoever passes live readings on.
    void liveReading(int index, const QDateTime &arrival);
    // The trend window moved; `window.movesScrollBar` says whether the
    // scroll bar follows it.
    void trendWindowChanged(const TrendWindow &window);
    // The log was emptied (New, or before an opened log is shown).
    void logCleared();
    // An opened log's replay: begun, a step done, listed in full.
    void replayStarted(int total);
    void replayProgress(int done, bool scrollGrid);
    void replayFinished();
    // An export of `total` rows: begun, its progress, ended (its message
    // has been shown).
    void exportStarted(int total);
    void exportProgress(int done, int total);
    void exportFinished(bool ok);
    void busyChanged(LogSession::Busy busy);
    void captionChanged(const QString &caption);
    // The journal cannot be written; once per failure, with a message for
    // the user. The readings go on being kept in memory.
    void journalFailed(const QString &message);
    // Closing was put off until an export ended; it has.
    void closeRequested();

private:
    FileCommands::Log fileState() const { return {m_fileName, m_modified, m_log.records()}; }
    void apply(const FileOutcome &outcome);
    // The log takes the file at `path` from now on (after Open, before its
    // readings are shown).
    void readFile(const QString &path);
    // No readings, the grid and chart at start-up, the value displays
    // showing dashes.
    void resetLog();
    void setFile(const QString &fileName, bool modified);
    // Shows records as if they had just been received.
    void replay(std::vector<ReadingRecord> records);
    void moveTrendWindow(const TrendWindow &window);
    void replayStep();
    // Appends, journals, shows and lists a reading; its index, and in
    // `scrollGrid` whether the grid's newest rows should come into view.
    int appendReading(const ReadingRecord &record, bool &scrollGrid);
    void exportEnded(bool ok);

    ReadingLog m_log;
    PanelState m_panel;
    LogGridModel m_grid;
    int m_windowStart = 0;
    int m_windowEnd = 0;
    QString m_fileName = QString::fromLatin1(FileCommands::DefaultName);
    bool m_modified = false;
    QString m_folder;
    FileCommands m_files;
    ExportCommand m_export;
    SummaryExportCommand m_summary;
    JournalSession m_journal;
    Prompter &m_prompter;
    QString m_title;
    QTimer m_replay;
    int m_replayNext = 0;
    bool m_closeAfterExport = false;
};
