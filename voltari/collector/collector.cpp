// SPDX-License-Identifier: GPL-3.0-or-later
#include "collector.h"

#include "archivefile.h"
#include "influxline.h"
#include "ledgerbook.h"
#include "meterarchive.h"
#include "mqttsubscriber.h"
#include "readingintake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Runs the archive: start() prepares the folder, lock, ledgers, broker client and optional
// InfluxDB writer, and after that the event loop drives everything. A message passes from
// received() through ReadingIntake to its meter's archive, and a new reading then updates the
// counters and goes to InfluxDB. Writes set m_unsynced, which tick() turns into a sync request. A
// failure goes through fail() into stop(), and finishStop() does the last sync before stopped() is
// emitted. m_state guards these steps, so messages and failures count only while Running.
QString heldBack(const QString &key, std::int64_t events, const char *what)
{
    return QStringLiteral("meter %1: %2 more %3 in the last minute")
        .arg(key)
        .arg(events)
        .arg(QLatin1String(what));
}

} // namespace

Collector::Collector(const CollectSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_rejects([](const QString &key, std::int64_t events, std::int64_t, const QString &latest) {
        // Drops the first two parts of the line made in reject(): "meter A: skipped a bad message:
        // no unit" leaves "no unit". Later ": " inside the error are kept.
        return heldBack(key, events, "bad messages skipped")
            + QStringLiteral(" (the latest: %1)").arg(latest.section(QStringLiteral(": "), 2));
    })
    , m_gaps([](const QString &key, std::int64_t events, std::int64_t amount, const QString &) {
        return heldBack(key, events, "gaps") + QStringLiteral(", %1 readings missing").arg(amount);
    })
    , m_sessions([](const QString &key, std::int64_t events, std::int64_t, const QString &) {
        return heldBack(key, events, "sessions began");
    })
{
    m_syncTimer.setInterval(SyncIntervalMs);
    connect(&m_syncTimer, &QTimer::timeout, this, &Collector::tick);
    connect(&m_sync, &FilesystemSync::failed, this, &Collector::fail);
}

Collector::~Collector()
{
    // Archives close while the lock is still held; closing the lock's descriptor then releases it.
    closeArchives();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool Collector::start(QString &error)
{
    if (m_state != State::Idle) {
        error = QStringLiteral("the collector has already started");
        return false;
    }
    if (!QDir().mkpath(m_settings.folder)) {
        error = QStringLiteral("cannot create the folder %1").arg(m_settings.folder);
        return false;
    }
    // Needs the folder to exist, as canonicalFilePath() is empty otherwise. Different spellings of
    // one folder, or a link to it, come out as one path, and the default client id is made from
    // that path.
    m_folder = QFileInfo(m_settings.folder).canonicalFilePath();
    m_stateFolder = m_folder + u'/' + QLatin1String(CollectSettings::StateFolderName);
    if (!QDir().mkpath(m_stateFolder)) {
        error = QStringLiteral("cannot create the folder %1").arg(m_stateFolder);
        return false;
    }
    // One collector per archive: the kernel drops the lock however the
    // process ends.
    const QString lockPath = m_stateFolder + QStringLiteral("/lock");
    m_lockFd = ArchiveFile::open(lockPath, O_RDWR | O_CREAT, 0644, error);
    if (m_lockFd < 0)
        return false;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // collector to end.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK
            ? QStringLiteral("another collector is writing %1").arg(m_folder)
            : QStringLiteral("cannot lock %1: %2").arg(lockPath, ArchiveFile::systemError(errno));
        return false;
    }
    if (!m_sync.open(m_folder, error))
        return false;
    QString note;
    if (!m_ledgers.open(m_stateFolder + QStringLiteral("/ledgers"), error, &note))
        return false;
    say(note);

    // The broker files a kept session under the client id, so a changed id does not get the
    // messages waiting under the old one.
    m_clientId = m_settings.clientId.isEmpty()
        ? CollectSettings::defaultClientId(QSysInfo::machineHostName(), m_folder, m_settings.prefix)
        : m_settings.clientId;
    MqttSubscriber::Options options;
    options.address = m_settings.address;
    options.password = m_settings.password;
    options.caFile = m_settings.caFile;
    options.clientId = m_clientId;
    // Asks the broker to keep the subscription and undelivered messages between runs.
    options.cleanSession = false;
    options.batchMs = BatchMs;
    options.maxPayload = ReadingIntake::MaxPayload;
    m_client = std::make_unique<MqttSubscriber>(options);
    if (!m_client->check(error))
        return false;

    if (m_settings.influx) {
        m_influx = std::make_unique<InfluxWriter>(*m_settings.influx);
        connect(m_influx.get(), &InfluxWriter::note, this, &Collector::say);
        connect(m_influx.get(), &InfluxWriter::finished, this, &Collector::finishStop);
        if (!m_influx->open(m_stateFolder + QStringLiteral("/influx"), error))
            return false;
    }

    connect(m_client.get(), &MqttSubscriber::connected, this, &Collector::connected);
    connect(m_client.get(), &MqttSubscriber::connectionFailed, this, &Collector::connectionFailed);
    connect(m_client.get(), &MqttSubscriber::subscribed, this, &Collector::subscribed);
    connect(m_client.get(), &MqttSubscriber::messageReceived, this,
            [this](const QString &topic, const QByteArray &payload) { received(topic, payload); });
    connect(m_client.get(), &MqttSubscriber::messageTooLarge, this,
            [this](const QString &topic, qint64 size) { received(topic, {}, size); });
    m_clock.start();
    // Running is set before the client starts, because received() and fail() ignore what reaches
    // them in another state. The clock has to run by then too, as received() reads it.
    m_state = State::Running;
    m_syncTimer.start();
    m_client->start();
    return true;
}

void Collector::connected(bool sessionPresent)
{
    m_connection = Status::Connection::Connected;
    m_lastError.clear();
    m_sessionPresent = sessionPresent;
    // Also with a session the broker kept: one it lost on a restart
    // without persistence has no subscription left.
    m_subscribeId = m_client->subscribe(m_settings.subscription(), 1);
}

void Collector::subscribed(int messageId)
{
    // Answers to an earlier subscribe request, such as one from a previous connection, are not
    // announced.
    if (messageId != m_subscribeId)
        return;
    say(QStringLiteral("connected to the broker at %1 as %2 (%3); archiving %4 into %5")
            .arg(m_settings.address.hostAndPort(), m_clientId,
                 m_sessionPresent ? QStringLiteral("its session kept what was published meanwhile")
                                  : QStringLiteral("a new session"),
                 m_settings.subscription(), m_folder));
}

void Collector::connectionFailed(const QString &error)
{
    // Read before m_connection changes: losing a working connection is said even if the error text
    // is the same, and with the added words about the broker.
    const bool wasConnected = m_connection == Status::Connection::Connected;
    m_connection = Status::Connection::Failing;
    // The same failure again and again is said once.
    if (error != m_lastError || wasConnected)
        say(wasConnected ? error
                    + QStringLiteral("; the broker keeps the readings for this collector until "
                                     "it is back")
                         : error);
    m_lastError = error;
}

void Collector::say(const QString &line)
{
    // Lets callers pass on a note or a limiter's answer without checking whether there is anything
    // to say.
    if (!line.isEmpty())
        emit note(line);
}

void Collector::sayAll(const QStringList &lines)
{
    for (const QString &line : lines)
        say(line);
}

// Handles one message. One that was too large comes with an empty payload and its size in
// payloadSize, so it takes the same path through the intake as the others.
void Collector::received(const QString &topic, const QByteArray &payload, qint64 payloadSize)
{
    // After a failure nothing more is written, nor acknowledged.
    if (m_state != State::Running)
        return;
    const ReadingIntake in = ReadingIntake::take(m_settings.prefix, topic, payload, payloadSize);
    if (!in.ok) {
        reject(in);
        return;
    }
    const ReadingMessage &message = in.message;
    Meter &meter = m_meters[in.meter];
    QString error;
    MeterArchive *archive = archiveFor(in.meter, meter, error);
    if (!archive) {
        fail(error);
        return;
    }
    const MeterArchive::Result result = archive->write(message);
    // Set before the outcome is looked at, so whatever a failed write left behind is synced as
    // well.
    m_unsynced = true;
    // Notes are taken before the early returns below, so they are said on a failure or a repeat
    // too.
    sayAll(archive->takeNotes());
    if (result.outcome == MeterArchive::Result::Failed) {
        fail(QStringLiteral("%1; reading %2 of meter %3's session %4 was not written")
                 .arg(result.error)
                 .arg(message.seq)
                 .arg(in.meter, message.session.toString(QUuid::WithoutBraces)));
        return;
    }
    // Delivery at QoS 1 may bring a message twice. A repeat is counted but changes neither the
    // last value nor InfluxDB.
    if (result.outcome == MeterArchive::Result::Repeat) {
        ++m_repeats;
        ++meter.status.repeats;
        return;
    }

    const qint64 now = m_clock.elapsed();
    const auto session = [&] { return message.session.toString(QUuid::WithoutBraces); };
    if (result.verdict.newSession)
        say(m_sessions.add(in.meter,
                           QStringLiteral("meter %1: session %2 begins at reading %3")
                               .arg(in.meter, session())
                               .arg(message.seq),
                           now));
    // The gap lies just before this reading: with seq 10 and 3 missing, readings 7 to 9 are named;
    // with 1 missing, reading 9.
    if (const std::int64_t missing = result.verdict.missing; missing > 0) {
        m_missing += missing;
        meter.status.missing += missing;
        const QString which = missing == 1
            ? QStringLiteral("reading %1 never arrived").arg(message.seq - 1)
            : QStringLiteral("readings %1 to %2 never arrived (%3)")
                  .arg(message.seq - missing)
                  .arg(message.seq - 1)
                  .arg(missing);
        // The number missing goes along as the amount, which the summary line reports next to the
        // count of gaps.
        say(m_gaps.add(in.meter,
                       QStringLiteral("meter %1: session %2: %3").arg(in.meter, session(), which),
                       now, missing));
    }
    ++m_written;
    MeterStatus &s = meter.status;
    ++s.readings;
    s.lastValue = message.main;
    s.lastUnit = message.mainUnit;
    s.lastTime = message.time;
    // Reached only once the archive has taken the reading, so InfluxDB is not sent one that the
    // archive refused.
    if (m_influx)
        m_influx->add(InfluxLine::fromMessage(message));
}

void Collector::reject(const ReadingIntake &in)
{
    ++m_rejected;
    // A message without a valid meter name counts in the total only; an entry for it would show up
    // in meters() as a meter.
    if (in.meterIsValid) {
        Meter &meter = m_meters[in.meter];
        meter.status.name = in.meter;
        ++meter.status.rejected;
    }
    say(m_rejects.add(in.meter,
                      QStringLiteral("meter %1: skipped a bad message: %2").arg(in.meter, in.error),
                      m_clock.elapsed()));
}

// Returns the meter's open archive, opening it if needed, or null with the reason in error. The
// pointer belongs to the meter and lasts until the archive is closed, which opening another
// meter's archive may do.
MeterArchive *Collector::archiveFor(const QString &name, Meter &meter, QString &error)
{
    // A counter rather than a time, so no two uses tie when the oldest is sought.
    meter.lastUse = ++m_uses;
    if (meter.archive)
        return meter.archive.get();
    meter.status.name = name;
    // Bounds the number of archives open at once. The search walks the whole map, but just when an
    // archive has to be opened at the limit.
    if (m_openArchives >= MaxOpenArchives) {
        // The meter written longest ago gives up its files.
        Meter *oldest = nullptr;
        for (auto &[n, m] : m_meters) {
            if (m.archive && (!oldest || m.lastUse < oldest->lastUse))
                oldest = &m;
        }
        if (oldest) {
            // What it wrote is in the page cache, made durable with the rest.
            oldest->archive.reset();
            --m_openArchives;
        }
    }
    // The name was checked: letters, digits, '-' and '_' only, so the
    // folder is always inside the archive.
    auto archive
        = std::make_unique<MeterArchive>(m_folder + u'/' + name, m_ledgers, name,
                                         m_stateFolder + u'/' + name + QStringLiteral(".ledger"));
    // The archive is stored and counted after it has opened, so a failure leaves the meter without
    // one and m_openArchives correct.
    if (!archive->open(error))
        return nullptr;
    sayAll(archive->takeNotes());
    meter.archive = std::move(archive);
    ++m_openArchives;
    return meter.archive.get();
}

void Collector::tick()
{
    // Clears the flag as it reads it: a quiet second requests no sync, and a later write sets it
    // again for the next tick.
    if (std::exchange(m_unsynced, false))
        m_sync.request();
    const qint64 now = m_clock.elapsed();
    sayAll(m_rejects.due(now));
    sayAll(m_gaps.due(now));
    sayAll(m_sessions.due(now));
}

void Collector::closeArchives()
{
    // Closes the files but keeps the entries, so meters() still reports the counts after a stop.
    for (auto &[name, meter] : m_meters)
        meter.archive.reset();
    m_openArchives = 0;
}

void Collector::fail(const QString &error)
{
    // The first failure stops the collector; those that follow from it, or come during the stop,
    // are not reported here.
    if (m_state != State::Running)
        return;
    // Emitted before stop(), so listeners hear of the failure ahead of stopped().
    emit failed(error);
    stop();
}

// Begins an orderly end and returns without waiting for it; calling it again changes nothing.
void Collector::stop()
{
    if (m_state == State::Stopping || m_state == State::Stopped)
        return;
    if (m_state == State::Idle) {
        m_state = State::Stopped;
        // Through the event loop, so stopped() does not arrive while the caller is still inside
        // stop().
        QTimer::singleShot(0, this, &Collector::stopped);
        return;
    }
    // Set first, so messages or errors that the steps below may bring about are ignored.
    m_state = State::Stopping;
    m_syncTimer.stop();
    // What the broker has not handed over stays in the session for the
    // next run.
    if (m_client)
        m_client->stop();
    m_connection = Status::Connection::Stopped;
    closeArchives();
    // Says what the limiters still hold back, as no further tick will do it.
    sayAll(m_rejects.flush());
    sayAll(m_gaps.flush());
    sayAll(m_sessions.flush());
    // Both ways lead to finishStop(): the writer's finished() signal, with a time limit given to
    // finish(), or a zero timer when there is no writer.
    if (m_influx)
        m_influx->finish(FinishTimeoutMs);
    else
        QTimer::singleShot(0, this, &Collector::finishStop);
}

void Collector::finishStop()
{
    // Lets one call through, however many times finished() is emitted.
    if (m_state != State::Stopping)
        return;
    m_state = State::Stopped;
    // Covers what was written since the last tick; the archives are closed by now. An error is
    // reported, but stopped() still follows.
    if (QString error; !m_sync.syncNow(error))
        emit failed(error);
    if (m_influx) {
        const InfluxWriter::Status s = m_influx->status();
        if (s.waiting > 0)
            say(QStringLiteral("%1 readings wait in %2 for InfluxDB; the next run sends them")
                    .arg(s.waiting)
                    .arg(m_influx->spoolFolder()));
    }
    emit stopped();
}

// Returns copies, so the list does not change as further messages arrive.
std::vector<Collector::MeterStatus> Collector::meters() const
{
    std::vector<MeterStatus> list;
    list.reserve(m_meters.size());
    for (const auto &[name, meter] : m_meters)
        list.push_back(meter.status);
    return list;
}

Collector::Status Collector::status() const
{
    Status s;
    s.connection = m_connection;
    s.lastError = m_lastError;
    s.written = m_written;
    s.repeats = m_repeats;
    s.rejected = m_rejected;
    s.missing = m_missing;
    s.influx = m_influx != nullptr;
    // Without a writer influxStatus keeps its default; the influx flag tells the two cases apart.
    if (m_influx)
        s.influxStatus = m_influx->status();
    return s;
}
