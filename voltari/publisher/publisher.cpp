// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher.h"

#include "publishworker.h"

#include <QUuid>

// Runs a PublishWorker on a thread of its own and stands between it and the caller. Readings
// travel through a shared queue and commands are posted to the worker's event loop, so publish,
// publishAlarm, stop and drainAndStop return without waiting for it. Those four do nothing before
// start succeeds or after finished has run. Status comes back through signals handled on this
// object's thread.
Publisher::Publisher(const PublishSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    qRegisterMetaType<PublisherStatus>();
    m_thread.setObjectName(QStringLiteral("publisher"));
}

Publisher::~Publisher()
{
    // Waits until stopNow has run on the worker's thread. After finished that thread's loop has
    // ended and the call would never return, hence the check.
    if (m_running)
        QMetaObject::invokeMethod(m_worker, &PublishWorker::stopNow, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

bool Publisher::start(QString &error)
{
    // m_worker stays set after finished, so a Publisher publishes once; a start refused by the
    // settings or the claim can be tried again.
    if (m_running || m_worker) {
        error = QStringLiteral("publishing has already started");
        return false;
    }
    error = m_settings.check();
    if (!error.isEmpty())
        return false;
    // A lock file that cannot be made leaves the outbox no better off: the
    // worker says so and readings wait in memory, as before any claim.
    if (m_claim.claim(m_settings.effectiveOutboxFolder(), m_settings.meterName, error)
        == MeterClaim::Outcome::InUse)
        return false;
    error.clear();
    m_worker = new PublishWorker(m_settings, &m_queue);
    m_worker->moveToThread(&m_thread);
    // With this as context the lambda runs on this object's thread, so m_status needs no lock.
    connect(m_worker, &PublishWorker::statusChanged, this, [this](const PublisherStatus &status) {
        m_status = status;
        emit statusChanged(status);
    });
    connect(m_worker, &PublishWorker::note, this, &Publisher::note);
    connect(m_worker, &PublishWorker::stopped, this, &Publisher::finished);
    m_thread.start();
    m_running = true;
    QMetaObject::invokeMethod(m_worker, &PublishWorker::start, Qt::QueuedConnection);
    return true;
}

void Publisher::beginSession()
{
    m_session = QUuid::createUuid();
}

void Publisher::publish(const ShownReading &reading)
{
    if (!m_running)
        return;
    if (m_session.isNull())
        beginSession();
    if (m_queue.push({m_session, reading}))
        QMetaObject::invokeMethod(m_worker, &PublishWorker::takeQueued, Qt::QueuedConnection);
}

void Publisher::publishAlarm(const QByteArray &event, const QByteArray &state)
{
    if (!m_running)
        return;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, event, state] { w->alarm(event, state); }, Qt::QueuedConnection);
}

void Publisher::stop()
{
    if (m_running)
        QMetaObject::invokeMethod(m_worker, &PublishWorker::stop, Qt::QueuedConnection);
}

void Publisher::drainAndStop(int waitMs)
{
    if (m_running)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, waitMs] { worker->drainAndStop(waitMs); },
            Qt::QueuedConnection);
}

void Publisher::finished(const PublisherStatus &status)
{
    if (!m_running)
        return;
    m_running = false;
    m_status = status;
    m_thread.quit();
    m_thread.wait();
    // The claim is held until the thread has ended, so it is not given up while the worker still
    // runs.
    m_claim.release();
    emit statusChanged(status);
    emit stopped(status);
}
