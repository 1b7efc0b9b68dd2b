// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"
#include "collectstatus.h"
#include "publishoptions.h"
#include "recordstatus.h"
#include "signalwatcher.h"

#include "collector.h"
#include "publishtopics.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include <csignal>
#include <cstdio>

namespace Cli {

namespace {

// Runs the collect command: it turns the arguments into a CollectSettings, starts a Collector with
// them and shows its state on standard error until it stops. readSettings does its checks first,
// so no collector exists yet when an argument is wrong. collect then ties the collector, the
// status display and the signal watcher together and runs the event loop, which the collector's
// stopped signal ends. The exit code is a local that the failure handler changes and the stop
// handler hands to the loop.
const QString Collect = QStringLiteral("collect");
constexpr const char *InfluxPasswordVariable = "VOLTARI_INFLUX_PASSWORD";

// The settings from the command line; a usage error or a failure is
// reported and its code returned, 0 otherwise.
int readSettings(const QCommandLineParser &parser, CollectSettings &s)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usageError(Collect, QStringLiteral("collect takes a broker address and a folder"));
    if (QString error; !BrokerAddress::parse(positional[0], s.address, error))
        return usageError(Collect, error);
    s.folder = positional[1];
    if (parser.isSet(QStringLiteral("prefix"))) {
        s.prefix = parser.value(QStringLiteral("prefix"));
        if (const QString error = PublishTopics::checkPrefix(s.prefix); !error.isEmpty())
            return usageError(Collect, error);
    }
    if (parser.isSet(QStringLiteral("client-id"))) {
        s.clientId = parser.value(QStringLiteral("client-id"));
        if (const QString error = CollectSettings::checkClientId(s.clientId); !error.isEmpty())
            return usageError(Collect, error);
    }
    // Has to follow BrokerAddress::parse, since it works with the address filled in above. A
    // problem is already reported when it returns, so its code is passed on as it is.
    if (const int code
        = PublishOptions::readLogin(parser, Collect, s.address, s.caFile, s.password);
        code != Success)
        return code;
    s.noPasswordHint = PublishOptions::noPasswordHint();

    // An option that was not given reads as an empty string, so empty stands for "no file" in the
    // checks below.
    const QString influxPasswordFile = parser.value(QStringLiteral("influx-password-file"));
    if (!parser.isSet(QStringLiteral("influx"))) {
        if (!influxPasswordFile.isEmpty())
            return usageError(Collect, QStringLiteral("--influx-password-file needs --influx"));
        return Success;
    }
    InfluxTarget influx;
    if (QString error; !InfluxTarget::parse(parser.value(QStringLiteral("influx")), influx, error))
        return usageError(Collect, error);
    if (!influxPasswordFile.isEmpty() || !influx.user.isEmpty()) {
        QString warning;
        if (QString error; !PublishOptions::readPassword(influxPasswordFile, InfluxPasswordVariable,
                                                         influx.password, error, &warning))
            return fail(error);
        if (!warning.isEmpty())
            std::fprintf(stderr, "voltari-cli: warning: %s\n", qUtf8Printable(warning));
    }
    if (!influx.password.isEmpty() && influx.user.isEmpty())
        return usageError(Collect,
                          QStringLiteral("an InfluxDB password needs a user name in its address "
                                         "(http://USER@HOST:8086/DB)"));
    // Set only after the last check, so an error above leaves s.influx as the caller had it.
    s.influx = influx;
    return Success;
}

} // namespace

int collect(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("prefix"),
                      QStringLiteral("the topics' prefix: PREFIX/<meter>/reading"),
                      QStringLiteral("PREFIX")});
    parser.addOption({QStringLiteral("client-id"),
                      QStringLiteral("the client id the broker keeps the session under"),
                      QStringLiteral("ID")});
    PublishOptions::addLoginOptions(parser);
    parser.addOption({QStringLiteral("influx"),
                      QStringLiteral("also write every reading to this InfluxDB"),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("influx-password-file"),
                      QStringLiteral("the InfluxDB password, read from this file"),
                      QStringLiteral("FILE")});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("the broker"));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the archive"));
    // parse() skips the first entry as the program's name, so the command's name stands in for it.
    // Unlike process(), it returns on an error instead of ending the program.
    if (!parser.parse(QStringList(QStringLiteral("collect")) + args))
        return usageError(Collect, parser.errorText());
    CollectSettings settings;
    if (const int code = readSettings(parser, settings); code != Success)
        return code;

    // A full disk shows up as a failed write, not as a signal that ends
    // the program.
    std::signal(SIGXFSZ, SIG_IGN);
    Collector collector(settings);
    const QLocale locale = QLocale::system();
    // Reads the collector afresh on each call. It holds references, so settings and collector are
    // declared before status and outlive it: the destructor of status may still draw once more.
    auto snapshot = [&] {
        return CollectStatus::Snapshot {settings.address.hostAndPort(), collector.status(),
                                        collector.meters()};
    };
    CollectStatus status(stderr, RecordStatus::isTerminal(stderr), snapshot);
    int exitCode = Success;
    QObject::connect(&collector, &Collector::note, &status, &CollectStatus::note);
    // Only records and shows the failure; the loop runs on until stopped arrives. The text goes
    // through status.note() because a direct print would land inside the block being redrawn.
    QObject::connect(&collector, &Collector::failed, &collector, [&](const QString &error) {
        exitCode = Failure;
        status.note(QStringLiteral("voltari-cli: %1").arg(error));
    });
    QObject::connect(&collector, &Collector::stopped, &collector,
                     [&] { QCoreApplication::exit(exitCode); });
    SignalWatcher watcher;
    // A signal asks the collector to stop and does not leave the loop itself, so an orderly end
    // still returns Success.
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &collector,
                     [&] { collector.stop(); });

    // On failure the display has not started yet, so the error is printed plainly and no summary
    // follows.
    if (QString error; !collector.start(error))
        return fail(error);
    status.start();
    QCoreApplication::exec();
    // Must come before the summary: it moves the cursor below the block. The snapshot after it is
    // a new one, with the counts as they stand after the loop.
    status.finish();
    for (const QString &line : CollectStatus::summary(snapshot(), collector.folder(), locale))
        std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    if (exitCode != Success)
        std::fprintf(stderr,
                     "voltari-cli: the archive keeps every whole reading written before "
                     "the failure\n");
    return exitCode;
}

} // namespace Cli
