// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exportit.h"
#include "loggridmodel.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <memory>

class Prompter;
class ReadingLog;

// File > Export: asks for the workbook's name and writes it on a worker
// thread, so the window keeps drawing and the progress bar moves. The rows
// are copied when the export starts; the log session refuses the commands
// that would change the log while an export runs, so what is written is
// what the grid shows.
class ExportCommand : public QObject
{
    Q_OBJECT

public:
    ExportCommand(Prompter &prompter, const QString &title, const QString &folder,
                  QObject *parent = nullptr);
    // Waits for an export still running: its file is finished, not cut off.
    ~ExportCommand() override;

    // From the start of the writing until finished() has been emitted.
    bool isRunning() const { return m_running; }

    // File > Export: "No data" for an empty log, else the dialog, then the
    // writing on a worker thread. Does nothing while an export runs. The
    // dialog opens beside `logFileName` with its name and the first type's
    // suffix, as Save As does; an untitled log's in the folder it would be
    // saved in, as "default".
    void run(const LogGridModel &grid, const ReadingLog &log, const QString &logFileName);

signals:
    // The export of `total` rows has begun.
    void started(int total);
    void progress(int done, int total);
    // The export has ended and its message has been shown.
    void finished(bool ok);

private:
    void report();

    Prompter &m_prompter;
    QString m_title;
    QString m_folder;
    QString m_fileName;
    QFutureWatcher<ExportStatus> m_watcher;
    bool m_running = false;
    // What the worker reads: a copy, since the window's grid keeps
    // formatting texts for its view on this thread.
    std::unique_ptr<LogGridModel> m_rows;
};
