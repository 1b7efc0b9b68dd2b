// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Makes everything written under a folder durable without making the
// writer wait: syncfs() of the folder's filesystem on a thread of its own.
// A collector writes to a day file and a ledger per meter; an fdatasync of
// each costs about 200 us of CPU and a journal commit (and milliseconds of
// waiting), which for a hundred meters twice a second is more than all the
// rest of its work. One syncfs() covers them all, their new folders and
// names and the InfluxDB spool too.
class FilesystemSync : public QObject
{
    Q_OBJECT

public:
    explicit FilesystemSync(QObject *parent = nullptr);
    // Waits for a sync under way, then ends the thread.
    ~FilesystemSync() override;

    bool open(const QString &folder, QString &error);
    // Everything written before this call becomes durable soon: by the sync
    // under way if it has not begun yet, otherwise by the next one.
    void request();
    // The same, waiting for it: for the end of a run.
    bool syncNow(QString &error);

signals:
    // A sync failed (an I/O error); what was written may not be on the disk.
    void failed(const QString &error);

private:
    void run();

    int m_fd = -1;
    QString m_folder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_quit = false;
    std::thread m_thread;
};
