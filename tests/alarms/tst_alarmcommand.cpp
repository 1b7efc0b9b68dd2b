// SPDX-License-Identifier: GPL-3.0-or-later
// The command run on alarms: one at a time, the crossings while it runs
// counted and said, never queued; one that cannot start is said too.

#include "alarmcommand.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestAlarmCommand : public QObject
{
    Q_OBJECT

private slots:
    void oneAtATime();
    void aCommandThatCannotStart();
};

namespace {

AlarmEvent crossing()
{
    AlarmEvent e;
    e.kind = {QStringLiteral("DC V"), QStringLiteral("V")};
    e.value = {GridValue::Value, 4.25};
    e.limitValue = 3.6;
    e.time = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::OffsetFromUTC, 3600);
    return e;
}

} // namespace

void TestAlarmCommand::oneAtATime()
{
    QTemporaryDir dir;
    // Counts its runs, then waits until the test writes to its pipe.
    const QString pipe = dir.filePath(QStringLiteral("go"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString command = QStringLiteral("/bin/sh -c \"echo run >> %1/runs; read line < %2\"")
                                .arg(dir.path(), pipe);
    AlarmCommand alarm(command, QStringLiteral("bench"));
    QSignalSpy notes(&alarm, &AlarmCommand::note);
    QSignalSpy finished(&alarm, &AlarmCommand::finished);
    alarm.run(crossing());
    QVERIFY(alarm.isRunning());
    alarm.run(crossing());
    alarm.run(crossing());
    // Opening the pipe waits for the command to be reading it.
    QFile go(pipe);
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.write("go\n");
    go.close();
    QVERIFY(finished.wait(10000));
    QVERIFY(!alarm.isRunning());
    QFile runs(dir.filePath("runs"));
    QVERIFY(runs.open(QIODevice::ReadOnly));
    QCOMPARE(runs.readAll(), QByteArray("run\n"));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().first().toString(),
             QStringLiteral("2 alarms came while the alarm command ran; it was not run for them"));
    // The next crossing runs it again.
    alarm.run(crossing());
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.write("go\n");
    go.close();
    QVERIFY(finished.wait(10000));
    QCOMPARE(notes.size(), 1);
}

void TestAlarmCommand::aCommandThatCannotStart()
{
    AlarmCommand alarm(QStringLiteral("/nonexistent/alarm-command"), QStringLiteral("bench"));
    QSignalSpy notes(&alarm, &AlarmCommand::note);
    QSignalSpy finished(&alarm, &AlarmCommand::finished);
    alarm.run(crossing());
    QVERIFY(finished.wait(10000));
    QVERIFY(!alarm.isRunning());
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes.first().first().toString().startsWith(
        QStringLiteral("the alarm command /nonexistent/alarm-command could not start")));
}

QTEST_GUILESS_MAIN(TestAlarmCommand)
#include "tst_alarmcommand.moc"
