// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "influxspool.h"
#include "influxtarget.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Sends readings to InfluxDB 1.x over its HTTP write API, in batches, in
// order, and never holds anyone up: add() only appends a line to the
// spool; batches go out one request at a time from the event loop. While
// the database is away the same batch is tried again with a growing pause
// and the lines wait in the spool, also across a restart. A missing
// database is created once (as Telegraf does); what InfluxDB refuses of a
// batch for its content is counted, dropped and said, so one bad line
// cannot stop the rest.
class InfluxWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr int FlushIntervalMs = 1000;
    static constexpr int FirstRetryMs = 500;
    static constexpr int MaxRetryMs = 30'000;
    static constexpr int RequestTimeoutMs = 15'000;

    explicit InfluxWriter(const InfluxTarget &target, QObject *parent = nullptr);
    ~InfluxWriter() override;

    // Opens the spool in `spoolFolder` and starts sending what waits.
    bool open(const QString &spoolFolder, QString &error);
    // An empty line is no reading for InfluxDB and is left out.
    void add(const QByteArray &line);
    // Sends what it can within `timeoutMs` (not while the database is away),
    // then finished(); what is left waits in the spool for the next run.
    void finish(int timeoutMs);

    struct Status
    {
        bool failing = false;
        std::int64_t waiting = 0; // lines not yet in InfluxDB
        std::int64_t written = 0; // lines InfluxDB took in this run
        std::int64_t dropped = 0; // lines the spool had no room for
        std::int64_t refused = 0; // lines InfluxDB refused in this run
        QString lastError;
    };
    Status status() const;
    const InfluxTarget &target() const { return m_target; }
    QString spoolFolder() const { return m_spool.folder(); }

    // How many of a batch's `lines` InfluxDB refused, from the error of
    // its 400 answer.
    static std::int64_t refusedLines(const QString &error, std::int64_t lines);

signals:
    // Something a person should read: the database away or back, a batch
    // refused, the spool full.
    void note(const QString &text);
    void finished();

private:
    void flush();
    void sendNext();
    void post(const QUrl &url, const QByteArray &body, const QByteArray &contentType);
    void replied();
    void createDatabase();
    void retryLater(const QString &error);
    void succeeded();
    void reportSpoolError(const QString &error);

    InfluxTarget m_target;
    InfluxSpool m_spool;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
    InfluxSpool::Batch m_batch;
    bool m_creating = false; // the request in flight creates the database
    bool m_createTried = false;
    QTimer m_flushTimer;
    QTimer m_retryTimer;
    QTimer m_finishTimer;
    int m_retryMs = FirstRetryMs;
    bool m_failing = false;
    bool m_finishing = false;
    bool m_spoolFailing = false;
    std::int64_t m_written = 0;
    std::int64_t m_droppedReported = 0;
    std::int64_t m_refused = 0;
    QString m_lastError;
};
