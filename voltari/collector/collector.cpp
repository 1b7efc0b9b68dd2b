// SPDX-License-Identifier: GPL-3.0-or-later
#include "collector.h"

#include "archivefile.h"
#include "clientkey.h"
#include "countedtext.h"
#include "fileio.h"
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
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString heldBack(const QString &key, std::int64_t events, const char *one, const char *many)
{
    return QStringLiteral("meter %1: %2 in the last minute")
        .arg(key, CountedText::of(events, one, many));
}

// Counts from the network never wrap around.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    // An overflow needs two numbers of the same sign, so the sign of b tells which end was passed:
    // the maximum plus 1 stays the maximum.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace

// The six callbacks word the line that stands for events held back during a minute. Their key is
// the meter's name, except for m_pastLimit, which gathers all names under one empty key. A ledger
// capacity of 0 or less means LedgerBook::MaxRegions.
Collector::Collector(const CollectSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_ledgers(settings.ledgerCapacity > 0 ? settings.ledgerCapacity : LedgerBook::MaxRegions)
    , m_rejects([](const QString &key, std::int64_t events, std::int64_t, const QString &latest) {
        // `latest` is the line built in reject(), "meter NAME: skipped a bad message: REASON".
        // Section 2 to the end is the reason, even when it holds ": " itself, so the two texts
        // must change together.
        return heldBack(key, events, "more bad message skipped", "more bad messages skipped")
            + QStringLiteral(" (the latest: %1)").arg(latest.section(QStringLiteral(": "), 2));
    })
    , m_gaps([](const QString &key, std::int64_t events, std::int64_t amount, const QString &) {
        // `events` counts the gaps, `amount` the readings that sequence() passes along with them.
        return heldBack(key, events, "more gap", "more gaps") + QStringLiteral(", ")
            + CountedText::of(amount, "reading missing", "readings missing");
    })
    , m_sessions([](const QString &key, std::int64_t events, std::int64_t, const QString &) {
        return heldBack(key, events, "more session began", "more sessions began");
    })
    , m_jumps([](const QString &key, std::int64_t events, std::int64_t, const QString &) {
        return heldBack(key, events, "more reading far out of sequence",
                        "more readings far out of sequence");
    })
    , m_pastLimit([](const QString &, std::int64_t events, std::int64_t, const QString &latest) {
        // Section 0 of turnAway()'s line is "meter NAME", which drops the reason.
        return QStringLiteral("%1 of meters past the limit turned away in the last minute (the "
                              "latest: %2)")
            .arg(CountedText::of(events, "more message", "more messages"),
                 latest.section(QStringLiteral(": "), 0, 0));
    })
    , m_twoSessions([](const QString &key, std::int64_t events, std::int64_t, const QString &) {
        return heldBack(key, events, "more reading of a second session went to a file of its own",
                        "more readings of a second session went to a file of their own");
    })
{
    m_syncTimer.setInterval(SyncIntervalMs);
    connect(&m_syncTimer, &QTimer::timeout, this, &Collector::tick);
    // A disk that cannot be synced ends the run like a failed write does.
    connect(&m_sync, &FilesystemSync::failed, this, &Collector::fail);
}

// The meters' files are closed while the lock is still held, so another collector cannot lock the
// archive before that.
Collector::~Collector()
{
    closeArchives();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_stateFd >= 0)
        ::close(m_stateFd);
}

// After a failure the descriptors already opened stay in the members, and the destructor closes
// them.
bool Collector::openState(QString &error)
{
    // The archive's folder is the admin's to choose (a link too); what is
    // in it is not followed.
    m_stateFd = ArchiveFile::openFolder(AT_FDCWD, m_stateFolder, m_stateFolder, error);
    if (m_stateFd < 0)
        return false;
    // One collector per archive: the kernel drops the lock however the
    // process ends.
    const QString lockPath = m_stateFolder + QStringLiteral("/lock");
    // A lock file left from an earlier run is normal: what counts is the kernel's lock on the open
    // file, not that the file exists. So there is no O_EXCL here.
    m_lockFd = ArchiveFile::openAt(m_stateFd, QStringLiteral("lock"), lockPath, O_RDWR | O_CREAT,
                                   0644, error);
    if (m_lockFd < 0)
        return false;
    // LOCK_NB makes a second collector fail at once with EWOULDBLOCK instead of waiting for the
    // first to end.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK
            ? QStringLiteral("another collector is writing %1").arg(m_folder)
            : QStringLiteral("cannot lock %1: %2").arg(lockPath, FileIo::systemError(errno));
        return false;
    }
    return true;
}

// The order matters: the lock comes before anything else in the state folder is read or written,
// the client id before the client, and the connections before the client starts. A false return
// leaves the state Idle, with the reason in `error`.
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
    // The canonical path is empty for a folder that does not exist, hence mkpath() before it. With
    // links resolved, an archive reached by two paths gets the same default client id, and so the
    // same session at the broker.
    m_folder = QFileInfo(m_settings.folder).canonicalFilePath();
    m_stateFolder = m_folder + u'/' + QLatin1String(CollectSettings::StateFolderName);
    if (!openState(error))
        return false;
    if (!m_sync.open(m_folder, error))
        return false;
    // A book of an earlier collector: the archive had a client id without
    // a key. Asked before the book is opened, which gives it the new
    // magic.
    const bool earlier = [this] {
        // The magic is 16 characters without a closing zero, hence memcmp. A book that is missing,
        // shorter or cannot be opened counts as not earlier, and the reason is dropped.
        char magic[16] {};
        QString ignored;
        const int fd
            = ArchiveFile::openAt(m_stateFd, QStringLiteral("ledgers"), {}, O_RDONLY, 0, ignored);
        const bool oldBook = fd >= 0 && ::pread(fd, magic, sizeof magic, 0) == sizeof magic
            && std::memcmp(magic, "VOLTARI LEDGERS1", sizeof magic) == 0;
        if (fd >= 0)
            ::close(fd);
        return oldBook;
    }();
    // An id from the settings is used as it stands; no key is read or made for it.
    if (m_settings.clientId.isEmpty()) {
        QString key;
        bool made = false;
        if (!ClientKey::load(m_stateFd, m_stateFolder, earlier, key, error, &made))
            return false;
        m_clientId
            = ClientKey::clientId(CollectSettings::defaultClientId(QSysInfo::machineHostName(),
                                                                   m_folder, m_settings.prefix),
                                  key);
        if (key == QLatin1String(ClientKey::None))
            say(QStringLiteral("%1/%2 says to keep the client id of earlier versions, which "
                               "others can work out; see COLLECTING in voltari-cli(1)")
                    .arg(m_stateFolder, QLatin1String(ClientKey::FileName)));
        else if (made)
            say(QStringLiteral("this archive's client id has a random key, kept in %1/%2")
                    .arg(m_stateFolder, QLatin1String(ClientKey::FileName)));
    } else {
        m_clientId = m_settings.clientId;
    }

    QString note;
    // The key is on disk before the book gets its new magic. If the process dies in between, the
    // next start finds the key; if it dies sooner, it still finds the old magic and decides the
    // same way.
    if (!m_ledgers.open(m_stateFolder + QStringLiteral("/ledgers"), error, &note))
        return false;
    say(note);

    MqttSubscriber::Options options;
    options.address = m_settings.address;
    options.password = m_settings.password;
    options.noPasswordHint = m_settings.noPasswordHint;
    options.caFile = m_settings.caFile;
    options.clientId = m_clientId;
    // The broker keeps the subscription and the unsent messages of a session that is not clean,
    // and finds it again by the client id, which therefore must stay the same from run to run.
    options.cleanSession = false;
    options.batchMs = BatchMs;
    options.maxPayload = ReadingIntake::MaxPayload;
    m_client = std::make_unique<MqttSubscriber>(options);
    if (!m_client->check(error))
        return false;

    if (m_settings.influx) {
        m_influx = std::make_unique<InfluxWriter>(*m_settings.influx);
        // Connected before open(), so that a note sent while opening is not lost.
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
    // An oversized message comes without its payload. received() gets an empty one with the real
    // size, and the message is judged by ReadingIntake like any other.
    connect(m_client.get(), &MqttSubscriber::messageTooLarge, this,
            [this](const QString &topic, qint64 size) { received(topic, {}, size); });
    m_clock.start();
    // Set before the client starts, because received() drops whatever comes in another state.
    m_state = State::Running;
    m_syncTimer.start();
    m_client->start();
    return true;
}

// Subscribes with QoS 1, under which the broker may deliver a message twice; received() expects
// that and counts the second copy as a repeat.
void Collector::connected(bool sessionPresent)
{
    m_connection = Status::Connection::Connected;
    // Otherwise status() would still show the old failure beside a working connection.
    m_lastError.clear();
    m_sessionPresent = sessionPresent;
    // Also with a session the broker kept: one it lost on a restart
    // without persistence has no subscription left.
    m_subscribeId = m_client->subscribe(m_settings.subscription(), 1);
}

void Collector::subscribed(int messageId)
{
    // Only the answer to the latest subscribe() counts, since m_sessionPresent belongs to that
    // connection.
    if (messageId != m_subscribeId)
        return;
    say(QStringLiteral("connected to the broker at %1 as %2 (%3); archiving %4 into %5")
            .arg(m_settings.address.hostAndPort(), m_clientId,
                 m_sessionPresent ? QStringLiteral("its session kept what was published meanwhile")
                                  : QStringLiteral("a new session"),
                 m_settings.subscription(), m_folder));
}

// Losing a working connection is always said. Of the attempts after it, only one whose error
// differs from the last is: three refusals in a row with the same words give one line.
void Collector::connectionFailed(const QString &error)
{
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

// Empty lines are dropped here, so callers can pass on a limiter's answer or the ledger's note
// without looking at it.
void Collector::say(const QString &line)
{
    if (!line.isEmpty())
        emit note(line);
}

void Collector::sayAll(const QStringList &lines)
{
    for (const QString &line : lines)
        say(line);
}

// One message passes through ReadingIntake, meterFor(), archiveFor() and MeterArchive::write(),
// and only a reading newly written goes on to sequence(), the counters and InfluxDB. A bad message
// is counted, a refusal ends the archiving of that one meter, and a failure stops the whole
// collector.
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
    Meter *found = meterFor(in.meter);
    if (!found)
        return;
    Meter &meter = *found;
    // A refused meter keeps its entry, so its later messages end here, counted but without a line
    // for each.
    if (meter.refused) {
        m_refused = saturatingAdd(m_refused, 1);
        ++meter.status.refused;
        return;
    }
    if (!meter.archive && !m_ledgers.hasRoomFor(in.meter)) {
        // Known from a bad message only, and the book filled since.
        turnAway(in.meter, m_ledgers.fullText());
        // Gives back the place under maxMeters. `meter` refers into the erased entry and must not
        // be used after this.
        m_meters.erase(in.meter);
        return;
    }
    QString error;
    bool refused = false;
    MeterArchive *archive = archiveFor(in.meter, meter, error, refused);
    if (!archive) {
        if (refused)
            refuse(in.meter, meter, error);
        else
            fail(error);
        return;
    }
    const MeterArchive::Result result = archive->write(message, now());
    // Set whatever the outcome, since a write that failed may have changed a file too. tick() does
    // the syncing, for all meters together.
    m_unsynced = true;
    sayAll(archive->takeNotes());
    if (result.outcome == MeterArchive::Result::Refused) {
        refuse(in.meter, meter, result.error);
        return;
    }
    if (result.outcome == MeterArchive::Result::Failed) {
        fail(QStringLiteral("%1; reading %2 of meter %3's session %4 was not written")
                 .arg(result.error)
                 .arg(message.seq)
                 .arg(in.meter, message.session.toString(QUuid::WithoutBraces)));
        return;
    }
    // Returns before sequence(), so a message delivered twice neither alters the missing count nor
    // reaches InfluxDB again.
    if (result.outcome == MeterArchive::Result::Repeat) {
        m_repeats = saturatingAdd(m_repeats, 1);
        ++meter.status.repeats;
        return;
    }
    sequence(in.meter, meter, message, result.verdict);
    if (!result.owner.isNull())
        say(m_twoSessions.add(
            in.meter,
            QStringLiteral("meter %1: two sessions publish under this name at once (%2, %3); the "
                           "second goes to %4; give each meter a name of its own")
                .arg(in.meter, result.owner.toString(QUuid::WithoutBraces),
                     message.session.toString(QUuid::WithoutBraces), result.sideFile),
            now()));
    m_written = saturatingAdd(m_written, 1);
    MeterStatus &s = meter.status;
    ++s.readings;
    s.lastValue = message.main;
    s.lastUnit = message.mainUnit;
    s.lastTime = message.time;
    if (m_influx)
        m_influx->add(InfluxLine::fromMessage(message));
}

// Turns the ledger's verdict into counts and notices. The reading is already written by now, so
// nothing here decides whether it is kept.
void Collector::sequence(const QString &name, Meter &meter, const ReadingMessage &message,
                         const SequenceLedger::Verdict &verdict)
{
    const qint64 now = this->now();
    const auto session = [&] { return message.session.toString(QUuid::WithoutBraces); };
    // A session that begins far out of sequence gets the jump line below instead of this one.
    if (verdict.newSession && !verdict.far)
        say(m_sessions.add(name,
                           QStringLiteral("meter %1: session %2 begins at reading %3")
                               .arg(name, session())
                               .arg(message.seq),
                           now));
    if (verdict.far) {
        // Numbers come from the network: a jump is said, never counted as
        // that many readings missing.
        const QString after = verdict.mark > 0
            ? QStringLiteral(" (it had reached %1)").arg(verdict.mark)
            : QString();
        say(m_jumps.add(name,
                        QStringLiteral("meter %1: session %2: reading %3 came far out of "
                                       "sequence%4; written, not counted as missing")
                            .arg(name, session())
                            .arg(message.seq)
                            .arg(after),
                        now));
    }
    // After readings 1, 2 and 5, two are missing; when 4 then arrives late, one is. The count
    // stops at 0, for a late reading whose gap was not counted in this run.
    if (verdict.late) {
        // Counted as missing when it was skipped.
        m_missing = std::max<std::int64_t>(m_missing - 1, 0);
        meter.status.missing = std::max<std::int64_t>(meter.status.missing - 1, 0);
    }
    // The missing readings lie just before the one that came: reading 10 with 3 missing names
    // readings 7 to 9.
    if (const std::int64_t missing = verdict.missing; missing > 0) {
        m_missing = saturatingAdd(m_missing, missing);
        meter.status.missing = saturatingAdd(meter.status.missing, missing);
        const QString which = missing == 1
            ? QStringLiteral("reading %1 never arrived").arg(message.seq - 1)
            : QStringLiteral("readings %1 to %2 never arrived (%3)")
                  .arg(message.seq - missing)
                  .arg(message.seq - 1)
                  .arg(missing);
        say(m_gaps.add(name, QStringLiteral("meter %1: session %2: %3").arg(name, session(), which),
                       now, missing));
    }
}

// Null means that the message was turned away and counted, so the caller only returns. A meter
// already known is found before the limits are looked at and stays welcome when they are reached.
Collector::Meter *Collector::meterFor(const QString &name)
{
    const auto found = m_meters.find(name);
    if (found != m_meters.end())
        return &found->second;
    // A negative setting becomes 0, which turns every new name away; cast to size_t as it is, it
    // would be a huge number and no limit at all.
    if (m_meters.size() >= std::size_t(std::max(m_settings.maxMeters, 0))) {
        turnAway(
            name,
            QStringLiteral("this collector archives %1 meters at most").arg(m_settings.maxMeters));
        return nullptr;
    }
    // A full book is a limit too: checked before the meter's folder is made.
    if (!m_ledgers.hasRoomFor(name)) {
        turnAway(name, m_ledgers.fullText());
        return nullptr;
    }
    Meter &meter = m_meters[name];
    meter.status.name = name;
    return &meter;
}

// These messages count as rejected too, so pastLimit in status() is a part of rejected and not to
// be added to it.
void Collector::turnAway(const QString &name, const QString &reason)
{
    // One count for every name past a limit, not an entry each, and one
    // line a minute for all of them.
    m_rejected = saturatingAdd(m_rejected, 1);
    m_pastLimitCount = saturatingAdd(m_pastLimitCount, 1);
    say(m_pastLimit.add(QString(), QStringLiteral("meter %1: turned away: %2").arg(name, reason),
                        now()));
}

// Counts the message that led to the refusal; received() counts those that follow. The archive is
// closed, so a refused meter does not hold one of the MaxOpenArchives places.
void Collector::refuse(const QString &name, Meter &meter, const QString &reason)
{
    if (meter.archive) {
        meter.archive.reset();
        --m_openArchives;
    }
    meter.refused = true;
    m_refused = saturatingAdd(m_refused, 1);
    ++meter.status.refused;
    // Acknowledged, so the broker does not hold them for nothing; the
    // meter's own log has them.
    say(QStringLiteral("meter %1 is refused: %2; its readings are not archived (acknowledged and "
                       "counted as refused) until the collector starts again")
            .arg(name, reason));
}

// A message without a valid meter name gets no entry in m_meters. When meterFor() gives null,
// turnAway() has already added to m_rejected, and going on would count the message twice.
void Collector::reject(const ReadingIntake &in)
{
    if (in.meterIsValid) {
        Meter *meter = meterFor(in.meter);
        if (!meter)
            return;
        ++meter->status.rejected;
    }
    m_rejected = saturatingAdd(m_rejected, 1);
    say(m_rejects.add(in.meter,
                      QStringLiteral("meter %1: skipped a bad message: %2").arg(in.meter, in.error),
                      now()));
}

MeterArchive *Collector::archiveFor(const QString &name, Meter &meter, QString &error,
                                    bool &refused)
{
    // A counter and not a time, so no two uses are equal and the oldest is always clear.
    meter.lastUse = ++m_uses;
    if (meter.archive)
        return meter.archive.get();
    // Only the files are given up: the entry keeps its counts, and the meter's next reading opens
    // its archive again, perhaps at the cost of another's.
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
        = std::make_unique<MeterArchive>(m_folder + u'/' + name, m_ledgers, name, meter.owners);
    // The archive is stored and counted only once it is open, so after a failure m_openArchives
    // still agrees with the entries.
    if (!archive->open(error, &refused))
        return nullptr;
    sayAll(archive->takeNotes());
    meter.archive = std::move(archive);
    ++m_openArchives;
    return meter.archive.get();
}

// The flag is cleared before the request, so a later write sets it again for the next tick, and a
// quiet interval asks for no sync. The limiters are asked here as well, so held-back lines come
// out even if no further message arrives.
void Collector::tick()
{
    if (std::exchange(m_unsynced, false))
        m_sync.request();
    const qint64 now = this->now();
    sayAll(m_rejects.due(now));
    sayAll(m_gaps.due(now));
    sayAll(m_sessions.due(now));
    sayAll(m_jumps.due(now));
    sayAll(m_pastLimit.due(now));
    sayAll(m_twoSessions.due(now));
}

// The entries stay, so meters() still gives the counts after the stop.
void Collector::closeArchives()
{
    for (auto &[name, meter] : m_meters)
        meter.archive.reset();
    m_openArchives = 0;
}

// Only the first failure is told, as stop() leaves Running. A listener may call stop() itself on
// the signal; the call below then does nothing.
void Collector::fail(const QString &error)
{
    if (m_state != State::Running)
        return;
    emit failed(error);
    stop();
}

// Ends in finishStop(), in this order: no more messages, files closed, held-back lines told, then
// up to FinishTimeoutMs for InfluxDB.
void Collector::stop()
{
    if (m_state == State::Stopping || m_state == State::Stopped)
        return;
    if (m_state == State::Idle) {
        m_state = State::Stopped;
        // Sent from the event loop, so the caller is out of stop() before `stopped` arrives.
        QTimer::singleShot(0, this, &Collector::stopped);
        return;
    }
    // Set first, so that a message handed over while the client stops is dropped by received().
    m_state = State::Stopping;
    m_syncTimer.stop();
    // What the broker has not handed over stays in the session for the
    // next run.
    if (m_client)
        m_client->stop();
    m_connection = Status::Connection::Stopped;
    // Closed ahead of the sync in finishStop(), which then also covers what closing writes.
    closeArchives();
    sayAll(m_rejects.flush());
    sayAll(m_gaps.flush());
    sayAll(m_sessions.flush());
    sayAll(m_jumps.flush());
    sayAll(m_pastLimit.flush());
    sayAll(m_twoSessions.flush());
    // With InfluxDB the writer's finished signal leads to finishStop(); without it a timer does,
    // so that `stopped` is not sent from inside stop().
    if (m_influx)
        m_influx->finish(FinishTimeoutMs);
    else
        QTimer::singleShot(0, this, &Collector::finishStop);
}

void Collector::finishStop()
{
    // Lets the end run once, however often the signal comes.
    if (m_state != State::Stopping)
        return;
    m_state = State::Stopped;
    // Not by way of fail(), which says nothing outside Running. This sync covers writes since the
    // last tick, and `stopped` follows even when it fails.
    if (QString error; !m_sync.syncNow(error))
        emit failed(error);
    if (m_influx) {
        const InfluxWriter::Status s = m_influx->status();
        if (s.waiting > 0)
            say(QStringLiteral("%1 in %2 for InfluxDB; the next run sends them")
                    .arg(CountedText::of(s.waiting, "reading waits", "readings wait"),
                         m_influx->spoolFolder()));
    }
    emit stopped();
}

// Copies, which later messages do not change. Meters known from bad messages only and refused ones
// are in the list too.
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
    s.refused = m_refused;
    s.pastLimit = m_pastLimitCount;
    s.maxMeters = m_settings.maxMeters;
    s.influx = m_influx != nullptr;
    // Without InfluxDB, influxStatus keeps its defaults; `influx` tells the two cases apart.
    if (m_influx)
        s.influxStatus = m_influx->status();
    return s;
}
