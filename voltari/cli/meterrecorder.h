// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "acquisitioncontroller.h"
#include "alarmcommand.h"
#include "arrivalclock.h"
#include "meteralarm.h"
#include "panelstate.h"
#include "publisherstatus.h"
#include "publishsettings.h"
#include "rundriver.h"
#include "serialcomponent.h"

#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class MeterLog;
class Publisher;

// One meter of `record`: its port and acquisition, the file its readings
// go to and, when publishing, its publisher. What happens is told by
// signals; the command decides what ends the run.
class MeterRecorder : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int portNumber = 0; // 0: search the port table for the meter
        // Empty: the default name, made from the port the meter is found on.
        QString name;
        // What starts and ends its run (--count among them) and how often
        // it keeps a reading; each meter has its own.
        RunConditions conditions;
        std::optional<PublishSettings> publishing; // its meterName is set here
        // At the end, how long to wait for the outbox to empty, through
        // the broker's absence too; 0: a few seconds, and only while connected.
        int drainMs = 0;
        KindLimits limits; // watched as readings arrive; none: no alarms
        qint64 alarmHoldMs = 0; // how long a reading stays outside to be an alarm
        QString onAlarm; // run on each crossing and return; empty: none
    };

    MeterRecorder(const PortTable &ports, Settings settings, MeterLog *log,
                  QObject *parent = nullptr);
    ~MeterRecorder() override;

    // Starts publishing now when the name is known, so what an earlier run
    // left in the outbox goes out while the meter is still being looked
    // for; false with the reason when the name is already publishing here.
    bool startPublishing(QString &error);
    void start();
    // Ends acquisition and says goodbye to the broker; stopped() follows.
    // Again while it waits for the outbox to empty, it waits no longer.
    void stop();

    QString name() const { return m_settings.name; }
    // Readings logged.
    qint64 received() const { return m_received; }
    // What the run still waits for before it logs; empty once it logs.
    QString waitingText() const;
    bool isPublishing() const { return bool(m_publisher); }
    // The publisher's last word (what waits in the outbox).
    PublisherStatus publisherStatus() const;

signals:
    // Something to tell the person running it: a port searched, publishing.
    void note(const QString &line);
    // Acquisition has begun on this port ("COM1 (/dev/pts/3)").
    void started(const QString &port);
    void reading(qint64 count, const QString &value, const QString &unit);
    void portLost(const QString &line);
    void portBack(const QString &line);
    // A crossing of a limit, or the return from one.
    void alarm(const AlarmEvent &event);
    // How publishing stands, for the status line.
    void broker(const QString &text);
    // What the run waits for, or what ends it ("Until V falls below 3.0 V");
    // empty when nothing.
    void awaiting(const QString &text);
    // A reading could not be written, the port not opened, publishing not
    // started: the meter records no more.
    void failed(const QString &error);
    // The stop condition is met; stopping follows.
    void finished();
    void stopped();

private:
    // stopped(), once publishing has said goodbye and the alarm command
    // has ended.
    void finishStop();
    void onFrame(const Framer::Payload &payload);
    void onAlarm(const AlarmEvent &event);
    void onStateChanged(AcquisitionController::State state);
    void onProbing(int portNumber);
    void onScanRound(int round);
    void fail(const QString &error);
    bool log(const ReadingRecord &record, const QDateTime &arrival);
    void onRunText();
    QString portName(int portNumber) const;

    Settings m_settings;
    MeterLog *m_log;
    SerialComponent m_comm;
    AcquisitionController m_controller;
    std::unique_ptr<Publisher> m_publisher;
    MeterAlarm m_alarm;
    std::unique_ptr<AlarmCommand> m_onAlarm;
    PanelState m_panel; // the latest reading as the window would show it
    ArrivalClock m_clock;
    const QLocale m_locale = QLocale::system(); // what the status line shows
    QSet<QString> m_named; // devices a scan has named
    RunDriver m_run;
    QString m_awaiting;
    QString m_mismatch;
    qint64 m_received = 0;
    bool m_stopping = false;
    bool m_failed = false;
    bool m_waitingForCommand = false;
    bool m_stoppedSent = false;
};
