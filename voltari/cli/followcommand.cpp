// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"
#include "displaytext.h"
#include "meterlog.h"
#include "publishoptions.h"
#include "recordstatus.h"
#include "signalwatcher.h"

#include "archivefile.h"
#include "clientkey.h"
#include "meterfollower.h"
#include "metername.h"
#include "publishtopics.h"
#include "reportthrottle.h"
#include "statefolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Cli {

namespace {

const QString Follow = QStringLiteral("follow");

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

// The follower's client id: the same for every run that follows NAME under
// PREFIX into OUT.MAS, so the broker keeps that follower's session while
// it is away; another for any other follower, so two never take each
// other's session; and with a random key kept in the state folder
// (ClientKey), so nobody who knows the names can work it out and take the
// session, with the readings the broker keeps in it, over. False with the
// reason when the key cannot be read or made.
bool followerId(const QString &out, const QString &meter, const QString &prefix, QString &id,
                QString &folderOut, QString &error)
{
    const QByteArray which = QFile::encodeName(QFileInfo(out).absoluteFilePath()) + '\n'
        + meter.toUtf8() + '\n' + prefix.toUtf8();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(which, QCryptographicHash::Sha256).toHex().left(16));
    const QString parent = StateFolder::path() + QStringLiteral("/follow");
    if (!QDir().mkpath(parent)) {
        error = QStringLiteral("cannot create the folder %1").arg(parent);
        return false;
    }
    const QString folderPath = parent + u'/' + tag;
    folderOut = folderPath;
    const int folder = ArchiveFile::openFolder(AT_FDCWD, folderPath, folderPath, error);
    if (folder < 0)
        return false;
    QString key;
    const bool loaded = ClientKey::load(folder, folderPath, false, key, error);
    ::close(folder);
    if (!loaded)
        return false;
    id = ClientKey::clientId(QStringLiteral("voltari-follow-") + meter, key);
    return true;
}

// What the status line says after the source: the broker when it is away,
// the publisher when it is offline, and the counts that matter.
QString standing(const MeterFollower::Status &s)
{
    QStringList parts;
    if (s.connection == MeterFollower::Connection::Connecting)
        parts += QStringLiteral("connecting");
    else if (s.connection == MeterFollower::Connection::Failing)
        parts += QStringLiteral("waiting for the broker");
    if (s.publisher == MeterFollower::Publisher::Offline)
        parts += QStringLiteral("offline");
    if (s.missing > 0)
        parts += QStringLiteral("%1 missing").arg(s.missing);
    if (s.bad > 0)
        parts += QStringLiteral("%1 bad").arg(s.bad);
    return parts.join(QStringLiteral(" | "));
}

// Lines on what the network decides (the publisher's status, sessions,
// gaps, bad messages) at most once a minute each, then one line for what
// was held back.
QString heldBack(const QString &key, std::int64_t events, std::int64_t amount,
                 const QString &latest)
{
    if (key == u"missing")
        return QStringLiteral("%1 in the last minute, %2")
            .arg(counted(events, "more gap", "more gaps"),
                 counted(amount, "reading missing", "readings missing"));
    if (key == u"bad")
        return QStringLiteral("%1 skipped in the last minute (the latest: %2)")
            .arg(counted(events, "more bad message", "more bad messages"),
                 latest.section(QStringLiteral(": "), 1));
    if (key == u"session")
        return QStringLiteral("%1 in the last minute (the latest: %2)")
            .arg(counted(events, "more session began or jumped", "more sessions began or jumped"),
                 latest);
    return QStringLiteral("%1 %2 in the last minute")
        .arg(counted(events, "more time", "more times"), key);
}

QString throttleKey(MeterFollower::Topic topic)
{
    switch (topic) {
    case MeterFollower::Topic::Offline:
        return QStringLiteral("offline");
    case MeterFollower::Topic::Online:
        return QStringLiteral("online");
    case MeterFollower::Topic::Missing:
        return QStringLiteral("missing");
    case MeterFollower::Topic::Bad:
        return QStringLiteral("bad");
    case MeterFollower::Topic::Session:
        return QStringLiteral("session");
    case MeterFollower::Topic::Broker:
        break;
    }
    return {};
}

struct Options
{
    MeterFollower::Settings settings;
    QString out;
    RecordFile::Mode mode = RecordFile::Mode::CreateNew;
    qint64 count = 0;
    double seconds = 0;
};

// The options from the command line; a usage error or a failure is
// reported and its code returned, 0 otherwise.
int readOptions(const QCommandLineParser &parser, Options &o)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 3)
        return usageError(Follow,
                          QStringLiteral("follow takes a broker address, a meter name and an "
                                         "output file"));
    BrokerConnection &c = o.settings.connection;
    if (QString error; !BrokerAddress::parse(positional[0], c.address, error))
        return usageError(Follow, error);
    o.settings.meter = positional[1];
    if (const QString error = MeterName::check(o.settings.meter); !error.isEmpty())
        return usageError(Follow, error);
    o.out = positional[2];
    if (parser.isSet(QStringLiteral("prefix"))) {
        o.settings.prefix = parser.value(QStringLiteral("prefix"));
        if (const QString error = PublishTopics::checkPrefix(o.settings.prefix); !error.isEmpty())
            return usageError(Follow, error);
    }
    const bool append = parser.isSet(QStringLiteral("append"));
    const bool overwrite = parser.isSet(QStringLiteral("overwrite"));
    if (append && overwrite)
        return usageError(Follow, QStringLiteral("--append and --overwrite exclude each other"));
    o.mode = append ? RecordFile::Mode::Append
        : overwrite ? RecordFile::Mode::Overwrite
                    : RecordFile::Mode::CreateNew;
    bool ok = true;
    o.count = parser.isSet(QStringLiteral("count"))
        ? parser.value(QStringLiteral("count")).toLongLong(&ok)
        : 0;
    if (!ok || o.count < 0)
        return usageError(Follow, QStringLiteral("--count takes a whole number"));
    o.seconds = parser.isSet(QStringLiteral("seconds"))
        ? parser.value(QStringLiteral("seconds")).toDouble(&ok)
        : 0;
    if (!ok || o.seconds < 0)
        return usageError(Follow, QStringLiteral("--seconds takes a number of seconds"));
    if (const int code = PublishOptions::readLogin(parser, Follow, c.address, c.caFile, c.password);
        code != Success)
        return code;
    c.noPasswordHint = PublishOptions::noPasswordHint();
    if (o.mode == RecordFile::Mode::CreateNew && QFileInfo::exists(o.out))
        return fail(
            QStringLiteral("%1 exists; give --append to continue it or --overwrite to replace it")
                .arg(o.out));
    return Success;
}

} // namespace

int follow(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("prefix"),
                      QStringLiteral("the topics' prefix (voltari/NAME without it)"),
                      QStringLiteral("PREFIX")});
    parser.addOption(
        {QStringLiteral("count"), QStringLiteral("stop after N readings"), QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("seconds"), QStringLiteral("stop after S seconds"), QStringLiteral("S")});
    parser.addOption({QStringLiteral("append"), QStringLiteral("continue an existing log")});
    parser.addOption({QStringLiteral("overwrite"), QStringLiteral("replace an existing log")});
    PublishOptions::addLoginOptions(parser);
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("the broker"));
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("the meter"));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("the log file to write"));
    if (!parser.parse(QStringList(Follow) + args))
        return usageError(Follow, parser.errorText());
    Options o;
    if (const int code = readOptions(parser, o); code != Success)
        return code;

    MeterFollower::Settings &settings = o.settings;
    // A session the broker keeps: what is published while this follower
    // is away (or the broker restarts) comes when it is back.
    settings.connection.cleanSession = false;
    QString stateFolder; // this follower's: its key and what it took
    if (QString error;
        !followerId(o.out, settings.meter,
                    settings.prefix.isEmpty() ? PublishTopics::defaultPrefix(settings.meter)
                                              : settings.prefix,
                    settings.connection.clientId, stateFolder, error))
        return fail(error);

    // A full disk shows up as a failed write, not as a signal that ends
    // the program.
    std::signal(SIGXFSZ, SIG_IGN);
    MeterLog log(o.out, o.mode);
    MeterFollower follower(settings);
    RecordStatus status(stderr, RecordStatus::isTerminal(stderr));
    ReportThrottle throttle(heldBack);
    QElapsedTimer clock;
    clock.start();
    QTimer reports;
    reports.setInterval(1000);
    QObject::connect(&reports, &QTimer::timeout, &status, [&] {
        for (const QString &line : throttle.due(clock.elapsed()))
            status.note(line);
    });

    int exitCode = Success;
    qint64 written = 0;
    bool finishing = false;
    auto finish = [&](int code, bool afterThis = false) {
        if (code != Success)
            exitCode = code;
        if (std::exchange(finishing, true))
            return;
        if (afterThis)
            follower.stopAfterThis();
        else
            follower.stop();
        QCoreApplication::exit(exitCode);
    };
    const QString source = QStringLiteral("meter %1 on %2")
                               .arg(settings.meter, settings.connection.address.hostAndPort());
    bool started = false;
    QObject::connect(&follower, &MeterFollower::statusChanged, &status, [&] {
        const MeterFollower::Status s = follower.status();
        if (!started && s.connection == MeterFollower::Connection::Connected) {
            started = true;
            status.started(source);
        }
        status.broker(standing(s));
    });
    QObject::connect(&follower, &MeterFollower::note, &status,
                     [&](MeterFollower::Topic topic, const QString &line) {
                         const QString key = throttleKey(topic);
                         const QString said
                             = key.isEmpty() ? line : throttle.add(key, line, clock.elapsed());
                         if (!said.isEmpty())
                             status.note(said);
                     });
    QObject::connect(
        &follower, &MeterFollower::reading, &status,
        [&](const ReadingRecord &record, const ReadingMessage &message) {
            if (finishing)
                return;
            if (const LogFileStatus w = log.append(record); !w.ok) {
                status.note(
                    QStringLiteral("voltari-cli: cannot write %1: %2").arg(log.path(), w.error));
                // This reading stays with the broker.
                finish(Failure);
                return;
            }
            ++written;
            status.reading(written, message.main, unitSymbol(message.mainUnit));
            if (o.count > 0 && written >= o.count)
                finish(Success, true);
        });
    QObject::connect(&log, &MeterLog::syncFailed, &status, [&](const QString &error) {
        status.note(QStringLiteral("voltari-cli: cannot write %1: %2").arg(log.path(), error));
        finish(Failure);
    });
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &status,
                     [&] { finish(Success); });
    if (o.seconds > 0)
        QTimer::singleShot(qint64(o.seconds * 1000), &status, [&] { finish(Success); });

    // What an earlier run took, for the run that continues its log: the
    // broker may deliver some of it again (a publisher's outbox sending
    // again after a lost connection), and this run must know it has it.
    const QString sequencesPath = stateFolder + QStringLiteral("/sequences");
    if (o.mode == RecordFile::Mode::Append) {
        QFile kept(sequencesPath);
        // Only a plain file of our own, never through a link.
        if (!QFileInfo(sequencesPath).isSymLink() && kept.open(QIODevice::ReadOnly)
            && !follower.restoreSequence(kept.read(64 * 1024)))
            status.note(QStringLiteral("%1 is not what follow keeps; readings delivered again "
                                       "may be written twice")
                            .arg(sequencesPath));
    }
    if (QString error; !follower.start(error))
        return fail(error);
    reports.start();
    QCoreApplication::exec();
    status.finish();
    for (const QString &line : throttle.flush())
        say(line);

    // Kept for the next run that continues this log; written whole or not
    // at all.
    if (written > 0) {
        QSaveFile kept(sequencesPath);
        if (!QFileInfo(sequencesPath).isSymLink() && kept.open(QIODevice::WriteOnly)) {
            kept.write(follower.sequenceState());
            kept.commit();
        }
    }

    const MeterFollower::Status s = follower.status();
    QStringList counts;
    if (s.missing > 0)
        counts += counted(s.missing, "reading missing", "readings missing");
    if (s.bad > 0)
        counts += counted(s.bad, "bad message skipped", "bad messages skipped");
    if (s.repeats > 0)
        counts += counted(s.repeats, "repeat dropped", "repeats dropped");
    if (!counts.isEmpty())
        say(counts.join(QStringLiteral(", ")));

    const qint64 total = log.recordCount();
    const LogFileStatus closed = log.close();
    if (written == 0) {
        if (exitCode == Success)
            say(QStringLiteral("no readings were received; %1 was not written").arg(log.path()));
        return Failure;
    }
    if (!closed.ok)
        return fail(QStringLiteral("cannot write %1: %2").arg(log.path(), closed.error));
    if (exitCode != Success)
        return fail(QStringLiteral("%1 holds the %2 written before the failure")
                        .arg(log.path(), counted(total, "reading", "readings")));
    say(QStringLiteral("%1 saved to %2").arg(counted(written, "reading", "readings"), log.path()));
    return Success;
}

} // namespace Cli
