// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "acquisitioncontroller.h"
#include "alarmcommand.h"
#include "arrivalclock.h"
#include "meteralarm.h"
#include "panelstate.h"
#include "publisherstatus.h"
#include "publishsettings.h"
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
        qint64 count = 0; // stop after this many readings; 0: no limit
        std::optional<PublishSettings> publishing; // its meterName is set here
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
    void stop();

    QString name() const { return m_settings.name; }
    qint64 received() const { return m_received; }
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
    // A reading could not be written, the port not opened, publishing not
    // started: the meter records no more.
    void failed(const QString &error);
    // The count is reached; stopping follows.
    void finished();
    void stopped();

private:
    void onFrame(const Framer::Payload &payload);
    void onAlarm(const AlarmEvent &event);
    void onStateChanged(AcquisitionController::State state);
    void onProbing(int portNumber);
    void onScanRound(int round);
    void fail(const QString &error);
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
    qint64 m_received = 0;
    bool m_stopping = false;
    bool m_failed = false;
};
