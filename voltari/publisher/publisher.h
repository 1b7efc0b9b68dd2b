// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "meterclaim.h"
#include "publisherstatus.h"
#include "publishsettings.h"
#include "readingqueue.h"
#include "shownreading.h"

#include <QObject>
#include <QThread>
#include <QUuid>

#include <memory>

class PublishWorker;

// Publishes every reading to an MQTT broker and loses none: the window and
// `voltari-cli record` hand each reading to publish(), which only queues it
// for publishing's own thread, so the thread that logs never waits on the
// network or the disk. There each reading becomes a message, waits in the
// outbox on disk until the broker acknowledges it and goes out in order;
// a broker that is away or a restart only delays it.
class Publisher : public QObject
{
    Q_OBJECT

public:
    explicit Publisher(const PublishSettings &settings, QObject *parent = nullptr);
    // Stops at once if still running: what waits stays in the outbox.
    ~Publisher() override;

    // Checks the settings and starts; false with the reason when they
    // cannot work or another publisher on this computer has the name.
    bool start(QString &error);
    // A new session (each Start): a new session id, numbers from 1.
    void beginSession();
    void publish(const ShownReading &reading);
    // A crossing or return: its event on PREFIX/alarm/event and the
    // meter's alarm state on PREFIX/alarm (`state`, retained). Both wait
    // for the broker while it is away; the state the latest only.
    void publishAlarm(const QByteArray &event, const QByteArray &state);
    // Says goodbye to the broker and closes the outbox; stopped() follows.
    void stop();
    // Sends what waits, for up to `waitMs` (-1: until nothing does) and
    // through the broker's absence, then stops as stop() does; stop()
    // meanwhile ends the wait at once.
    void drainAndStop(int waitMs);

    bool isRunning() const { return m_running; }
    const PublishSettings &settings() const { return m_settings; }
    const PublisherStatus &status() const { return m_status; }

signals:
    void statusChanged(const PublisherStatus &status);
    // Something a person should read: connected, a failure, what an
    // earlier run left waiting, a full disk.
    void note(const QString &text);
    void stopped(const PublisherStatus &status);

private:
    void finished(const PublisherStatus &status);

    PublishSettings m_settings;
    PublisherStatus m_status;
    QThread m_thread;
    ReadingQueue m_queue;
    QUuid m_session;
    PublishWorker *m_worker = nullptr; // lives on m_thread
    MeterClaim m_claim; // the meter's name on this computer, while running
    bool m_running = false;
};
