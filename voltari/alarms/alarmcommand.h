// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "limitwatch.h"

#include <QObject>
#include <QStringList>

class QProcess;

// The command `record --on-alarm` runs on each crossing and return, with
// the reading in its environment. It runs without a shell and never holds
// acquisition up: one at a time per meter; crossings that come while it
// runs are counted and said, not queued.
class AlarmCommand : public QObject
{
    Q_OBJECT

public:
    // `command` as typed; split as a shell would split words, without
    // running one.
    AlarmCommand(const QString &command, const QString &meter, QObject *parent = nullptr);
    ~AlarmCommand() override;

    // False (with a sentence) for a command that is empty once split.
    static bool check(const QString &command, QString *error);

    void setMeter(const QString &meter) { m_meter = meter; }
    void run(const AlarmEvent &event);
    bool isRunning() const { return m_process != nullptr; }

signals:
    // Something to tell the person running it: the command could not
    // start, failed, or crossings went by while it ran.
    void note(const QString &line);
    // A run has ended (for whoever waits on it).
    void finished();

private:
    void ended();

    QStringList m_command;
    QString m_meter;
    QProcess *m_process = nullptr; // a child while it runs
    int m_missed = 0; // crossings while it ran
};
