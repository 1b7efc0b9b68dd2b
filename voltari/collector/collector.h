// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "collectsettings.h"
#include "dayowners.h"
#include "filesystemsync.h"
#include "influxwriter.h"
#include "ledgerbook.h"
#include "reportthrottle.h"
#include "sequenceledger.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class MeterArchive;
class MqttSubscriber;
struct ReadingIntake;
struct ReadingMessage;

// Archives every meter that publishes under a prefix: subscribes to
// PREFIX/+/reading at QoS 1 with a persistent session (clean session off, a
// stable client id), so the broker keeps what the meters publish while the
// collector is away, and writes each reading as it arrives to
// FOLDER/<meter>/<YYYY-MM-DD>.MAS, once: in the page cache at once, so a
// kill loses nothing, and durable within a second (FilesystemSync). A
// second session live under a meter's name at the same time (two machines
// given one name) goes to a file of its own beside it, said once a minute.
// Messages come from the network: what is not a reading is counted and
// said at most once a minute per meter, and never written; so are names
// past a limit (the run's, or the book of ledgers having no room left),
// which leave no folder and no entry behind. A meter that cannot be
// archived for something of its own (a link planted where its files go)
// is refused for the run and said once: its readings are acknowledged and
// counted as refused, the other meters go on. Optionally every reading
// also goes to InfluxDB, without holding back the files.
//
// Runs on the thread it lives on, the event loop driving the client:
// a collector has nothing else to do, and the files are written where the
// messages arrive, before anything else can happen to them.
class Collector : public QObject
{
    Q_OBJECT

public:
    static constexpr int SyncIntervalMs = 500;
    // Messages are taken from the broker this often at most: waking for
    // each of a lab's readings would cost more than writing them.
    static constexpr int BatchMs = 50;
    // Meters with files open at once; the least recently written beyond
    // that are closed, and opened again when they publish.
    static constexpr std::size_t MaxOpenArchives = 128;
    static constexpr int FinishTimeoutMs = 3000;

    struct MeterStatus
    {
        QString name;
        std::int64_t readings = 0; // written in this run
        std::int64_t repeats = 0; // delivered again, skipped
        std::int64_t missing = 0; // sequence numbers that never came
        std::int64_t rejected = 0; // bad messages under its topic
        std::int64_t refused = 0; // readings not archived: the meter was refused
        QString lastValue; // the grid's main text and unit
        QString lastUnit;
        QDateTime lastTime; // the latest reading's own time
    };

    struct Status
    {
        enum class Connection { Connecting, Connected, Failing, Stopped };
        Connection connection = Connection::Connecting;
        QString lastError;
        std::int64_t written = 0;
        std::int64_t repeats = 0;
        std::int64_t rejected = 0;
        std::int64_t missing = 0;
        std::int64_t refused = 0; // readings of refused meters, not archived
        std::int64_t pastLimit = 0; // messages of meters past the limit, turned away
        int maxMeters = 0;
        bool influx = false;
        InfluxWriter::Status influxStatus;
    };

    explicit Collector(const CollectSettings &settings, QObject *parent = nullptr);
    ~Collector() override;

    // Creates the folder as needed, takes its lock, opens the spool and
    // starts connecting; false with the reason when that cannot work.
    bool start(QString &error);
    // Disconnects, closes the files, gives InfluxDB a moment for what
    // waits, makes everything durable; then stopped().
    void stop();

    // For tests: milliseconds on a monotonic clock, which decides when a
    // session is live and when a minute of reports is over.
    void setClock(std::function<std::int64_t()> now) { m_now = std::move(now); }

    QString clientId() const { return m_clientId; }
    QString folder() const { return m_folder; }
    std::vector<MeterStatus> meters() const;
    Status status() const;

signals:
    // Something a person should read.
    void note(const QString &text);
    // The archive cannot be written (a full disk): the collector stops.
    void failed(const QString &error);
    void stopped();

private:
    struct Meter
    {
        MeterStatus status;
        std::unique_ptr<MeterArchive> archive;
        DayOwners owners; // kept while its archive is closed and opened again
        std::uint64_t lastUse = 0;
        bool refused = false; // for the rest of the run
    };

    void connected(bool sessionPresent);
    void subscribed(int messageId);
    void connectionFailed(const QString &error);
    void received(const QString &topic, const QByteArray &payload, qint64 payloadSize = -1);
    void reject(const ReadingIntake &intake);
    // The meter's entry; null past the limit of meters, or with no room
    // left for it in the book of ledgers, which is counted.
    Meter *meterFor(const QString &name);
    void turnAway(const QString &name, const QString &reason);
    MeterArchive *archiveFor(const QString &name, Meter &meter, QString &error, bool &refused);
    void refuse(const QString &name, Meter &meter, const QString &reason);
    void sequence(const QString &name, Meter &meter, const ReadingMessage &message,
                  const SequenceLedger::Verdict &verdict);
    bool openState(QString &error);
    void tick();
    std::int64_t now() const { return m_now ? m_now() : m_clock.elapsed(); }
    void fail(const QString &error);
    void say(const QString &line);
    void sayAll(const QStringList &lines);
    void closeArchives();
    void finishStop();

    enum class State { Idle, Running, Stopping, Stopped };

    CollectSettings m_settings;
    QString m_folder;
    QString m_stateFolder;
    QString m_clientId;
    State m_state = State::Idle;
    int m_lockFd = -1;
    int m_stateFd = -1; // the state folder, never through a link
    std::unique_ptr<MqttSubscriber> m_client;
    std::unique_ptr<InfluxWriter> m_influx;
    std::map<QString, Meter> m_meters;
    std::size_t m_openArchives = 0;
    std::uint64_t m_uses = 0;

    FilesystemSync m_sync;
    LedgerBook m_ledgers;
    bool m_unsynced = false; // written since the last sync was asked for
    QTimer m_syncTimer;
    QElapsedTimer m_clock;
    std::function<std::int64_t()> m_now;
    ReportThrottle m_rejects;
    ReportThrottle m_gaps;
    ReportThrottle m_sessions;
    ReportThrottle m_jumps;
    ReportThrottle m_pastLimit;
    ReportThrottle m_twoSessions;

    Status::Connection m_connection = Status::Connection::Connecting;
    bool m_sessionPresent = false;
    int m_subscribeId = -1;
    QString m_lastError;
    std::int64_t m_written = 0;
    std::int64_t m_repeats = 0;
    std::int64_t m_rejected = 0;
    std::int64_t m_missing = 0;
    std::int64_t m_refused = 0;
    std::int64_t m_pastLimitCount = 0;
};
