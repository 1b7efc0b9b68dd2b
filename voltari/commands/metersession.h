// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "acquisitioncontroller.h"
#include "arrivalclock.h"
#include "meteralarm.h"
#include "meterfollower.h"
#include "porttable.h"
#include "runconditions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class LogSession;
class MqttSubscriber;
class Prompter;
class PublishingSession;
class RunDriver;
class SerialComponent;
class SerialLink;

// One meter of the window: its serial link and the acquisition that finds
// it, the log its readings go to (with the log's journal) and its
// publishing. Each frame received becomes a reading of its log here, so a
// meter logs whether the window shows it or not.
//
// A meter followed from the broker is one too: a MeterFollower takes the
// place of the link while it logs (Start to Stop), with a persistent QoS 1
// session so a broker that drops the connection meanwhile keeps its
// readings, and its log takes the publisher's own records. It never
// publishes: its readings have their publisher already. Its link and
// acquisition stay idle, there only so that a window treats every meter
// alike.
class MeterSession : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The serial link to use; null for one of its own over `ports`.
        SerialLink *link = nullptr;
        PortTable ports;
        QString title; // the program's, for the log's questions
        QString documentsFolder; // where the file dialogs start
        QString journalFolder;
        QString settingsFile; // empty: the user's
        QString outboxFolder; // empty: the state folder's
        // The window's first meter keeps "the meter last in use" in the
        // settings; the others keep only their own names.
        bool remembersMeter = true;
        // A meter followed from the broker: its name, broker and a client
        // id of its own (the broker keeps the session under it).
        std::optional<MeterFollower::Settings> follow;
    };

    // What the list of meters says of it.
    enum class State { Idle, Searching, Logging, Disconnected, Connecting, Following, Offline };

    MeterSession(Prompter &prompter, const Options &options, QObject *parent = nullptr);
    ~MeterSession() override;

    SerialLink &link() { return *m_link; }
    const SerialLink &link() const { return *m_link; }
    AcquisitionController &acquisition() { return *m_acquisition; }
    const AcquisitionController &acquisition() const { return *m_acquisition; }
    LogSession &log() { return *m_log; }
    const LogSession &log() const { return *m_log; }
    PublishingSession &publishing() { return *m_publishing; }
    const PublishingSession &publishing() const { return *m_publishing; }
    // Its limits and the watch over its readings, live or followed, shown
    // or not; kept in the settings under the meter's identity.
    MeterAlarm &alarm() { return m_alarm; }
    const MeterAlarm &alarm() const { return m_alarm; }

    // Followed from the broker, not read from a serial port.
    bool isFollowed() const { return m_follow.has_value(); }
    // Logging: acquiring from its port, or following it on the broker.
    bool isRunning() const;
    // Whether the broker's session of a followed meter is still being
    // ended after Stop; sessionEnded() says when it is.
    bool isEndingSession() const { return !m_forget.isNull(); }
    // The client id a followed meter's broker session is kept under.
    QString followClientId() const { return m_follow ? m_follow->connection.clientId : QString(); }
    // How following stands; none for a meter on a serial port.
    std::optional<MeterFollower::Status> followStatus() const;

    // Its name on the broker (its own, or its default; a followed one's).
    QString name() const;
    // The COM number it logs on, or would start on.
    int portNumber() const;
    State state() const;
    static QString stateText(State state);
    // What following has lost or refused so far ("3 missing, 1 bad
    // message"); empty for a meter on a port or a clean run.
    QString followLosses() const;

    // Start and Stop of this meter; Start refuses (false) while its log is
    // busy with a file.
    bool start();
    void stop();

    // What starts and ends its runs from the next Start on and how often
    // they keep a reading; with none set, Start and Stop alone decide.
    void setConditions(const RunConditions &conditions);
    const RunConditions &conditions() const { return m_conditions; }
    // While a conditioned run goes on: what it waits for ("Waiting: V falls
    // below 3.0 V for 5 s") or what ends it ("Until ..."), and why its level
    // cannot be met by these readings; empty otherwise.
    QString runText() const;

signals:
    // Its state, name or port changed (not each reading).
    void changed();
    // Following could not start, or something about it a person should
    // read (the publisher went away, readings went missing).
    void followFailed(const QString &message);
    void followNote(const QString &line);
    void sessionEnded();
    // runText() changed.
    void runChanged();

private:
    void acquiring();
    bool startFollowing();
    void stopFollowing();
    void forgetSession();
    void onFrame(const Framer::Payload &payload);
    void endRun();
    void readingAdded(int index);
    void alarmEvent(const AlarmEvent &event);
    // The limits of the meter now known as this one.
    void loadAlarmSettings();

    std::unique_ptr<SerialComponent> m_ownLink;
    SerialLink *m_link = nullptr;
    std::unique_ptr<AcquisitionController> m_acquisition;
    std::unique_ptr<LogSession> m_log;
    std::unique_ptr<PublishingSession> m_publishing;
    ArrivalClock m_clock;
    RunConditions m_conditions;
    RunDriver *m_run = nullptr; // a child while a conditioned run goes on
    MeterAlarm m_alarm;
    QString m_alarmGroup; // where its limits are kept; empty for a followed meter
    bool m_remembersMeter = true;
    bool m_loadingAlarm = false;
    bool m_alarmLoaded = false;
    std::optional<MeterFollower::Settings> m_follow;
    MeterFollower *m_follower = nullptr; // a child while it logs
    QPointer<MqttSubscriber> m_forget; // ending the broker's session after Stop
};
