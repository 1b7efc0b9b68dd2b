// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmcommand.h"
#include "alarmtext.h"
#include "clicommand.h"
#include "dayfilerouter.h"
#include "meterlog.h"
#include "meterport.h"
#include "meterrecorder.h"
#include "publishoptions.h"
#include "recordconditions.h"
#include "recordstatus.h"
#include "signalwatcher.h"

#include "durationtext.h"
#include "limittext.h"
#include "metername.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Cli {

namespace {

// Runs one recording of one or several meters from the command line and tells what became of each.
// The options, ports and names are checked by record() before it gives each meter a MeterLog and a
// MeterRecorder and enters the Qt event loop. From there signals drive the run: they feed the
// status line, and a failure or a request to end goes through finish(), which stops every
// recorder. The loop ends when the last one has stopped. Then each recorder is destroyed before
// report() closes its log, and one meter without a good result makes the whole run fail.
const QString Record = QStringLiteral("record");

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

QString existsText(const QString &path)
{
    return QStringLiteral("%1 exists; give --append to continue it or --overwrite to replace it")
        .arg(path);
}

// "A", "A and B", "A, B and C".
QString listed(QStringList paths)
{
    if (paths.isEmpty())
        return {};
    // The list is taken by value because its last entry is removed here; with one path nothing is
    // left to join and that path is returned alone.
    const QString last = paths.takeLast();
    return paths.isEmpty() ? last
                           : paths.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// One meter of the run.
struct Meter
{
    int portNumber = 0; // 0: search for it
    QString name;
    std::unique_ptr<MeterLog> log;
    // Holds a plain pointer to `log`. Members are destroyed in reverse order, so standing after
    // `log` makes the recorder go first; keep the two in this order.
    std::unique_ptr<MeterRecorder> recorder;
    bool failed = false;
};

// The status line follows the meter.
void show(MeterRecorder &r, RecordStatus &status, int n)
{
    // The meter's index `n` is captured by value, as the connections outlive this call. With
    // `status` as the context object they end when it is destroyed, which in record() is before
    // the meters are.
    QObject::connect(&r, &MeterRecorder::note, &status,
                     [&status, n](const QString &line) { status.note(n, line); });
    QObject::connect(&r, &MeterRecorder::started, &status,
                     [&status, n](const QString &port) { status.started(n, port); });
    QObject::connect(&r, &MeterRecorder::reading, &status,
                     [&status, n](qint64 c, const QString &value, const QString &unit) {
                         status.reading(n, c, value, unit);
                     });
    QObject::connect(&r, &MeterRecorder::portLost, &status,
                     [&status, n](const QString &line) { status.portLost(n, line); });
    QObject::connect(&r, &MeterRecorder::portBack, &status,
                     [&status, n](const QString &line) { status.portBack(n, line); });
    QObject::connect(&r, &MeterRecorder::broker, &status,
                     [&status, n](const QString &text) { status.broker(n, text); });
    QObject::connect(&r, &MeterRecorder::awaiting, &status,
                     [&status, n](const QString &text) { status.awaiting(n, text); });
    QObject::connect(&r, &MeterRecorder::alarm, &status, [&status, n](const AlarmEvent &e) {
        const QLocale locale = QLocale::system();
        const QString line = QStringLiteral("alarm: ") + AlarmText::body(e, locale);
        // Empty on a return inside the limits, which takes the standing alarm off the status line;
        // the note in `line` is written for a crossing and a return alike.
        const QString standing = e.isOutside()
            ? QStringLiteral("ALARM %1 %2").arg(e.kind.name(), AlarmText::valueText(e, locale))
            : QString();
        status.alarm(n, line, standing);
    });
}

// Every meter gets a name with several of them; with one, a name given
// is its name on the broker. A usage error is reported and its code
// returned, 0 otherwise.
int nameMeters(std::vector<Meter> &meters, bool folder, const PortTable &ports,
               const PublishOptions::Parsed &publishing)
{
    if (!folder) {
        Meter &meter = meters.front();
        // With neither name given it stays empty, and the recorder makes one from the port the
        // meter is found on. The same name given both ways is accepted; "--name A" with "--port
        // COM1=B" is refused.
        if (meter.name.isEmpty())
            meter.name = publishing.nameGiven ? publishing.settings.meterName : QString();
        else if (publishing.nameGiven && publishing.settings.meterName != meter.name)
            return usageError(Record,
                              QStringLiteral("--name and --port ...=NAME give the meter "
                                             "two names"));
        return Success;
    }
    if (publishing.nameGiven)
        return usageError(Record,
                          QStringLiteral("--name names one meter; with several "
                                         "--port give each its name as DEV=NAME"));
    QStringList names;
    for (Meter &meter : meters) {
        // The names are needed before the run, as each one is a folder under the output path.
        // Every meter here came from a --port and so has a port number to make the default from.
        if (meter.name.isEmpty())
            meter.name
                = MeterName::defaultName(ports.adapterId(meter.portNumber), meter.portNumber);
        names.append(meter.name);
    }
    // Checked after the defaults are filled in, so a name given for one meter that equals the
    // default of another is caught too; otherwise both would write to one folder.
    if (const QString error = MeterPort::checkDistinct(names); !error.isEmpty())
        return usageError(Record, error);
    return Success;
}

// What became of the meter's readings, said once the run is over; its
// exit code. Every whole record written stays, however the run ended.
int report(Meter &meter, qint64 received, const QString &waiting, bool folder, int exitCode)
{
    MeterLog &log = *meter.log;
    // The count is taken while the log is still open. The close comes before anything is said,
    // because its failure has to turn "saved" into an error.
    const qint64 total = log.recordCount();
    const LogFileStatus closed = log.close();
    // No readings is a failure however the run ended, by its own condition or by a request. The
    // text tells apart a run whose start condition was never met, where `waiting` names it, from a
    // meter that sent nothing.
    if (received == 0) {
        // A meter that failed said why; with one meter any failure did.
        if (!meter.failed && (folder || exitCode == Success))
            say((folder ? meter.name + QStringLiteral(": ") : QString())
                + (waiting.isEmpty()
                       ? QStringLiteral("no readings were received; %1 was not written")
                             .arg(log.path())
                       : QStringLiteral("the run never started (%1); %2 was not written")
                             .arg(waiting, log.path())));
        return Failure;
    }
    if (!closed.ok)
        return fail(QStringLiteral("cannot write %1: %2").arg(log.path(), closed.error));
    // With one meter any failure is its own.
    if (meter.failed || (!folder && exitCode != Success))
        return fail(QStringLiteral("%1 holds the %2 written before the failure")
                        .arg(log.path(), counted(total, "reading", "readings")));
    // Here the number is this run's readings, while the failure text above gives the log's own
    // count. A run over several days lists each of its files.
    say(QStringLiteral("%1 saved to %2")
            .arg(counted(received, "reading", "readings"), listed(log.paths())));
    return Success;
}

} // namespace

int record(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("a meter's port: COMn or a device, =NAME its name; more than "
                                     "once for several meters"),
                      QStringLiteral("PORT")});
    parser.addOption({QStringLiteral("ports"),
                      QStringLiteral("the port table: devices for COM1, COM2, ..."),
                      QStringLiteral("DEV,...")});
    parser.addOption(
        {QStringLiteral("count"), QStringLiteral("stop after N readings"), QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("seconds"), QStringLiteral("stop after S seconds"), QStringLiteral("S")});
    parser.addOption({QStringLiteral("wait"),
                      QStringLiteral("at the end, wait up to S seconds for the outbox to empty"),
                      QStringLiteral("S")});
    parser.addOption({QStringLiteral("append"), QStringLiteral("continue an existing log")});
    parser.addOption({QStringLiteral("overwrite"), QStringLiteral("replace an existing log")});
    parser.addOption({QStringLiteral("low"),
                      QStringLiteral("an alarm below LEVEL, with its unit (2.9V); one per unit"),
                      QStringLiteral("LEVEL")});
    parser.addOption({QStringLiteral("high"),
                      QStringLiteral("an alarm above LEVEL, with its unit (3.6V); one per unit"),
                      QStringLiteral("LEVEL")});
    parser.addOption({QStringLiteral("alarm-hold"),
                      QStringLiteral("an alarm only once readings stay outside a limit for S "
                                     "seconds (default 0: at once)"),
                      QStringLiteral("S")});
    parser.addOption({QStringLiteral("on-alarm"),
                      QStringLiteral("run COMMAND (no shell) on each crossing of a limit and "
                                     "each return, the reading in VOLTARI_* variables"),
                      QStringLiteral("COMMAND")});
    PublishOptions::add(parser);
    RecordConditions::add(parser);
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("the log file to write"));
    if (!parser.parse(QStringList(Record) + args))
        return usageError(Record, parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return usageError(Record, QStringLiteral("record takes one output file"));
    const QString out = parser.positionalArguments().first();
    const bool append = parser.isSet(QStringLiteral("append"));
    const bool overwrite = parser.isSet(QStringLiteral("overwrite"));
    // Refused here, so the choice of mode below never has to rank one over the other; with neither
    // given an existing log is an error.
    if (append && overwrite)
        return usageError(Record, QStringLiteral("--append and --overwrite exclude each other"));

    QList<MeterPort> given;
    for (const QString &option : parser.values(QStringLiteral("port"))) {
        MeterPort port;
        if (QString error; !MeterPort::parse(option, port, error))
            return usageError(Record, error);
        given.append(port);
    }
    // Several meters write a folder in the collector's layout, one folder
    // per meter and a file per day.
    const bool folder = given.size() > 1;
    // A path that does not exist yet is fine for several meters. An existing folder is fine too,
    // even without --append, since the day files in it are looked at one by one further down.
    if (folder && QFileInfo::exists(out) && !QFileInfo(out).isDir())
        return usageError(Record,
                          QStringLiteral("%1 is a file; with several --port it is the folder the "
                                         "meters' logs go to")
                              .arg(out));
    // Looked at before any meter is searched for, so the mistake shows at once and not when the
    // first reading is to be written.
    if (!folder && !append && !overwrite && QFileInfo::exists(out))
        return fail(existsText(out));
    PublishOptions::Parsed publishing = PublishOptions::read(parser);
    // An exit code other than 0 has already been reported, so it is passed on without another
    // message.
    if (publishing.exitCode != Success)
        return publishing.exitCode;
    const auto mode = append ? RecordFile::Mode::Append
        : overwrite          ? RecordFile::Mode::Overwrite
                             : RecordFile::Mode::CreateNew;

    const RecordConditions::Parsed conditions = RecordConditions::read(parser);
    if (conditions.exitCode != Success)
        return conditions.exitCode;

    int drainMs = 0;
    if (parser.isSet(QStringLiteral("wait"))) {
        if (!publishing.enabled)
            return usageError(Record, QStringLiteral("--wait needs --publish"));
        QString error;
        const std::optional<qint64> ms
            = DurationText::parseMs(parser.value(QStringLiteral("wait")), &error);
        if (!ms)
            return usageError(Record, QStringLiteral("--wait: %1").arg(error));
        // The wait is kept as an int of milliseconds. Longer ones are cut to 2147483647, a little
        // under 25 days, rather than wrapping to a negative number.
        drainMs = int(std::min<qint64>(*ms, std::numeric_limits<int>::max()));
    }

    KindLimits limits;
    // Levels are read with a decimal point whatever the system's language, so a command line such
    // as --low 2.9V works the same everywhere.
    if (QString error; !LimitText::parseUnitLimits(parser.values(QStringLiteral("low")),
                                                   parser.values(QStringLiteral("high")),
                                                   QLocale::c(), &limits, &error))
        return usageError(Record, error);
    bool ok = true;
    const double alarmHold = parser.isSet(QStringLiteral("alarm-hold"))
        ? parser.value(QStringLiteral("alarm-hold")).toDouble(&ok)
        : 0;
    if (!ok || alarmHold < 0)
        return usageError(Record, QStringLiteral("--alarm-hold takes a number of seconds"));
    const QString onAlarm = parser.value(QStringLiteral("on-alarm"));
    if (QString error;
        parser.isSet(QStringLiteral("on-alarm")) && !AlarmCommand::check(onAlarm, &error))
        return usageError(Record, error);
    // With no limit there is nothing to cross, and these options would do nothing. A hold of 0 is
    // the default and passes even when written out.
    if ((alarmHold > 0 || !onAlarm.isEmpty()) && limits.isEmpty())
        return usageError(Record,
                          QStringLiteral("--alarm-hold and --on-alarm need a --low or --high"));

    PortTable ports = parser.isSet(QStringLiteral("ports"))
        ? PortTable::fromOption(parser.value(QStringLiteral("ports")))
        : PortTable::systemPorts();
    std::vector<Meter> meters;
    for (const MeterPort &port : std::as_const(given)) {
        const int number = MeterPort::resolve(port.port, ports);
        if (number == 0)
            return usageError(
                Record,
                QStringLiteral("no port \"%1\" (COM1 to COM16 or a device)").arg(port.port));
        // Compared by port number, not by text, so one port written once as COM1 and once as its
        // device is still found, which would otherwise have two recorders open it.
        for (const Meter &other : meters) {
            if (other.portNumber == number)
                return usageError(
                    Record, QStringLiteral("%1 is given twice").arg(PortTable::comName(number)));
        }
        // The order of `meters` follows `given`, one entry for each, and the check below relies on
        // it when it takes the text of a --port by the meter's index.
        meters.push_back({number, port.name, {}, {}, false});
    }
    // Without --port there is one meter with number 0, which the recorder searches the port table
    // for.
    if (meters.empty())
        meters.emplace_back();
    if (const int code = nameMeters(meters, folder, ports, publishing); code != Success)
        return code;
    // A port given that is not there is the command line's mistake, said
    // with what was given, not a failure to open it.
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const QString device = ports.device(meters[i].portNumber);
        // The test for a number above 0 also guards given[i]: when the meter is to be searched
        // for, `given` is empty and must not be indexed.
        if (meters[i].portNumber > 0 && (device.isEmpty() || !QFileInfo::exists(device)))
            return usageError(Record,
                              device.isEmpty()
                                  ? QStringLiteral("--port \"%1\": this computer has no %1")
                                        .arg(given[qsizetype(i)].port)
                                  : QStringLiteral("--port \"%1\": there is no %2")
                                        .arg(given[qsizetype(i)].port, device));
    }

    // Each meter's file, or its folder of day files.
    for (Meter &meter : meters) {
        if (!folder) {
            meter.log = std::make_unique<MeterLog>(out, mode);
            continue;
        }
        // The meter's name becomes the folder under the output path, with its day files in it. The
        // mode goes along and applies to each day's file.
        DayFileRouter days(QDir(out).filePath(meter.name), mode);
        // Today's file is looked at now, as the one file is; a day that
        // begins during the run finds its file with the first reading.
        if (const QString today = days.pathFor(QDate::currentDate());
            mode == RecordFile::Mode::CreateNew && QFileInfo::exists(today))
            return fail(existsText(today));
        meter.log = std::make_unique<MeterLog>(std::move(days));
    }

    // Declared after `meters` and therefore destroyed before them, on the early returns below as
    // well.
    RecordStatus status(stderr, RecordStatus::isTerminal(stderr));
    if (folder) {
        QStringList names;
        for (const Meter &meter : meters)
            names.append(meter.name);
        status.setMeters(names);
    }
    // A full disk shows up as a failed write, not as a signal that ends
    // the program.
    std::signal(SIGXFSZ, SIG_IGN);

    // Shared by reference with the handlers below: the code the loop ends with, whether stopping
    // has been asked for, and how many meters have stopped.
    int exitCode = Success;
    bool finishing = false;
    std::size_t stopped = 0;
    auto finish = [&](int code) {
        // A failure while publishing says goodbye still counts.
        if (code != Success)
            exitCode = code;
        // Later calls go no further, so the recorders are not told to stop twice: a second stop()
        // would cut short their wait for the outbox. Taking the code before this line lets a late
        // failure still change the result.
        if (std::exchange(finishing, true))
            return;
        // Goes through every meter's recorder without a test for null, so it must not be called
        // until the loop below has made them all.
        for (Meter &meter : meters)
            meter.recorder->stop();
    };
    for (std::size_t i = 0; i < meters.size(); ++i) {
        Meter &meter = meters[i];
        MeterRecorder::Settings settings;
        settings.portNumber = meter.portNumber;
        settings.name = meter.name;
        settings.drainMs = drainMs;
        // Each recorder gets its own copy of the conditions, so --count 10 with three meters means
        // ten readings from each, and a meter that reaches its count stops without stopping the
        // others.
        settings.conditions = conditions.conditions;
        if (publishing.enabled)
            settings.publishing = publishing.settings;
        settings.limits = limits;
        // Seconds become whole milliseconds, with the rest cut off: 2.5 gives 2500.
        settings.alarmHoldMs = qint64(alarmHold * 1000);
        settings.onAlarm = onAlarm;
        meter.recorder = std::make_unique<MeterRecorder>(ports, settings, meter.log.get());
        MeterRecorder *r = meter.recorder.get();
        show(*r, status, int(i));
        // One meter's failure ends the run for all. The index is captured by value because `i` is
        // gone once the loop is over, and `failed` is set first so that report() knows which meter
        // it was.
        QObject::connect(r, &MeterRecorder::failed, r, [&, i](const QString &error) {
            meters[i].failed = true;
            status.note(int(i), error);
            finish(Failure);
        });
        // The run ends when every meter has stopped: at its count, or
        // when the run is told to end.
        QObject::connect(r, &MeterRecorder::stopped, r, [&] {
            // Counts on one stopped() from each recorder; with two meters the first leaves the
            // loop running and the second ends it.
            if (++stopped == meters.size())
                QCoreApplication::exit(exitCode);
        });
    }

    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &status, [&] {
        // Told again while publishing waits for the outbox to empty: the
        // wait ends, what is left stays in the outbox.
        if (finishing) {
            // Called directly because finish() lets only its first call through to the recorders.
            // The finish(Success) that follows then changes nothing, not even an earlier failure's
            // code.
            for (Meter &meter : meters)
                meter.recorder->stop();
        }
        finish(Success);
    });

    // A name known now starts publishing at once, so what an earlier run
    // left in the outbox goes out while the meter is still being looked for.
    for (Meter &meter : meters) {
        // Only a single meter can be without a name here; its publishing has to wait until the
        // port is found.
        if (meter.name.isEmpty())
            continue;
        if (QString error; !meter.recorder->startPublishing(error)) {
            say(QStringLiteral("cannot publish: %1").arg(error));
            return Failure;
        }
    }
    // Starting is put off until the event loop runs. If a recorder failed and stopped right away,
    // QCoreApplication::exit() before exec() would have no effect and the loop would then never
    // end.
    QTimer::singleShot(0, &status, [&] {
        for (Meter &meter : meters)
            meter.recorder->start();
    });
    QCoreApplication::exec();
    status.finish();

    // The command that sends what is left, as this run was told to publish.
    QString sendLeft = QStringLiteral("voltari-cli publish-waiting");
    // Just the options publish-waiting shares with this command. The password itself is not
    // repeated, only the file it is read from.
    for (const char *option : {"prefix", "ca", "password-file"}) {
        if (parser.isSet(QLatin1String(option)))
            sendLeft += QStringLiteral(" --%1 %2")
                            .arg(QLatin1String(option), parser.value(QLatin1String(option)));
    }
    sendLeft += u' ' + parser.value(QStringLiteral("publish"));

    int result = exitCode;
    for (Meter &meter : meters) {
        const qint64 received = meter.recorder->received();
        // Readings left in the outbox are not lost, nor is the recording a
        // failure: they go out with publish-waiting or the next run.
        const QString waiting = meter.recorder->waitingText();
        // Asked before the reset below, since the publisher goes with its recorder. Waiting
        // readings are only announced and leave `result` alone. That the broker has every reading
        // is said only after --wait, where the user asked for it.
        if (const PublisherStatus published = meter.recorder->publisherStatus();
            published.waiting > 0)
            say(QStringLiteral("%1 in the outbox; %2 %3 sends them, as does the next run that "
                               "publishes as meter \"%3\"")
                    .arg(counted(qint64(published.waiting), "reading waits", "readings wait"),
                         sendLeft, meter.recorder->name()));
        else if (drainMs > 0 && meter.recorder->isPublishing())
            say((folder ? meter.name + QStringLiteral(": ") : QString())
                + QStringLiteral("the broker has every reading"));
        // The recorder writes through a plain pointer to the log, so it has to be gone before
        // report() closes that log. What report() needs from it was copied above.
        meter.recorder.reset();
        // The remaining meters are still reported after one has failed, and their logs closed.
        if (report(meter, received, waiting, folder, exitCode) != Success)
            result = Failure;
    }
    return result;
}

} // namespace Cli
