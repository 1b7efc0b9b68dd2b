// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exportit.h"
#include "kindlimits.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class LogGridModel;
class Prompter;
class ReadingLog;

// File > Export Summary: asks where to write the summary per interval
// (.csv or .xlsx, beside the log) and makes and writes it on a worker
// thread from a copy of the grid and the records, so the window keeps
// drawing and a long one can be cancelled.
class SummaryExportCommand : public QObject
{
    Q_OBJECT

public:
    SummaryExportCommand(Prompter &prompter, const QString &title, const QString &folder,
                         QObject *parent = nullptr);
    // Waits for a summary still being written: its file is finished or
    // not begun, never cut off.
    ~SummaryExportCommand() override;

    bool isRunning() const { return m_running; }

    // "No data" for an empty log, else the save dialog beside `logFile`
    // (the documents folder for a log never saved), then the work.
    void run(const LogGridModel &grid, const ReadingLog &log, const QString &logFile,
             qint64 intervalMs, const KindLimits &limits);
    // Stops the work at its next step; no file is written.
    void cancel() { m_cancel = true; }

    // The save dialog's filters, CSV first.
    static QStringList filters();

signals:
    // Work on `total` readings has begun.
    void started(int total);
    void progress(int done, int total);
    // The work has ended and its message has been shown; `ok` only when
    // the file was written.
    void finished(bool ok);

private:
    struct Outcome
    {
        ExportStatus status;
        bool cancelled = false;
    };
    void report();

    Prompter &m_prompter;
    QString m_title;
    QString m_folder;
    QString m_fileName;
    QFutureWatcher<Outcome> m_watcher;
    bool m_running = false;
    std::atomic<bool> m_cancel = false;
};
