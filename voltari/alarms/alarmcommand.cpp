// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmcommand.h"

#include "alarmtext.h"

#include <QProcess>

// Runs an external program for an alarm event, with the event placed in the child's environment.
// run() starts it and returns without waiting; the process finishing, or failing to start, leads
// to ended(), which reports the outcome, releases the process and emits finished(). A non-null
// m_process marks the object busy: events that come meanwhile only raise m_missed, which ended()
// reports and clears.
AlarmCommand::AlarmCommand(const QString &command, const QString &meter, QObject *parent)
    : QObject(parent)
    , m_command(QProcess::splitCommand(command))
    , m_meter(meter)
{
}

AlarmCommand::~AlarmCommand()
{
    // Whoever runs commands waits for the last one (record does, unless
    // told twice to end): one still running here is given up, and its
    // QProcess ends it.
    if (m_process)
        m_process->disconnect(this);
}

bool AlarmCommand::check(const QString &command, QString *error)
{
    if (!QProcess::splitCommand(command).isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("--on-alarm needs a command");
    return false;
}

void AlarmCommand::run(const AlarmEvent &event)
{
    if (m_command.isEmpty())
        return;
    if (m_process) {
        ++m_missed;
        return;
    }
    // Set and connected before start(), so a failure raised during the start still finds its
    // handler.
    m_process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    AlarmText::addToEnvironment(m_meter, event, env);
    m_process->setProcessEnvironment(env);
    // Its output is the person's, as a shell's command would be.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->setInputChannelMode(QProcess::ForwardedInputChannel);
    connect(m_process, &QProcess::finished, this, &AlarmCommand::ended);
    // QProcess emits no finished() when the start fails, so this handler has to call ended()
    // itself.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash ends in finished()
        // Must come before ended(), which clears the m_process read here.
        emit note(QStringLiteral("the alarm command %1 could not start: %2")
                      .arg(m_command.first(), m_process->errorString()));
        ended();
    });
    m_process->start(m_command.first(), m_command.mid(1));
}

void AlarmCommand::ended()
{
    if (!m_process)
        return;
    // Cleared before the signals below, so a slot that calls run() from one of them finds the
    // object free.
    QProcess *p = std::exchange(m_process, nullptr);
    // A failed start has already been told by run()'s handler.
    if (p->error() != QProcess::FailedToStart
        && (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0))
        emit note(p->exitStatus() == QProcess::NormalExit
                      ? QStringLiteral("the alarm command %1 ended with code %2")
                            .arg(m_command.first())
                            .arg(p->exitCode())
                      : QStringLiteral("the alarm command %1 crashed").arg(m_command.first()));
    // Deferred because ended() runs inside a signal of this same process.
    p->deleteLater();
    if (const int missed = std::exchange(m_missed, 0); missed > 0)
        emit note(missed == 1 ? QStringLiteral("1 alarm came while the alarm command ran; it was "
                                               "not run for it")
                              : QStringLiteral("%1 alarms came while the alarm command ran; it "
                                               "was not run for them")
                                    .arg(missed));
    emit finished();
}
