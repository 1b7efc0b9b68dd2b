#include "clicommand.h"
#include "signalwatcher.h"

#include "acquisitioncontroller.h"
#include "logappender.h"
#include "readingrecord.h"
#include "serialcomponent.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace Cli {

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

} // namespace

int record(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QStringLiteral("fixed port: COMn or a device"),
                      QStringLiteral("PORT")});
    parser.addOption({QStringLiteral("ports"),
                      QStringLiteral("the port table: devices for COM1, COM2, ..."),
                      QStringLiteral("DEV,...")});
    parser.addOption(
        {QStringLiteral("count"), QStringLiteral("stop after N readings"), QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("seconds"), QStringLiteral("stop after S seconds"), QStringLiteral("S")});
    parser.addOption({QStringLiteral("append"), QStringLiteral("continue an existing log")});
    parser.addOption({QStringLiteral("overwrite"), QStringLiteral("replace an existing log")});
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("the log file to write"));
    if (!parser.parse(QStringList(QStringLiteral("record")) + args))
        return usageError(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("record takes one output file"));
    const QString out = parser.positionalArguments().first();
    const bool append = parser.isSet(QStringLiteral("append"));
    const bool overwrite = parser.isSet(QStringLiteral("overwrite"));
    if (append && overwrite)
        return usageError(QStringLiteral("--append and --overwrite exclude each other"));
    if (!append && !overwrite && QFileInfo::exists(out))
        return fail(QStringLiteral("%1 exists; give --append to continue it or --overwrite to "
                                   "replace it")
                        .arg(out));
    const auto mode = append ? LogAppender::Mode::Append
        : overwrite          ? LogAppender::Mode::Overwrite
                             : LogAppender::Mode::CreateNew;

    bool ok = true;
    const qint64 count = parser.isSet(QStringLiteral("count"))
        ? parser.value(QStringLiteral("count")).toLongLong(&ok)
        : 0;
    if (!ok || count < 0)
        return usageError(QStringLiteral("--count takes a whole number"));
    const double seconds = parser.isSet(QStringLiteral("seconds"))
        ? parser.value(QStringLiteral("seconds")).toDouble(&ok)
        : 0;
    if (!ok || seconds < 0)
        return usageError(QStringLiteral("--seconds takes a number of seconds"));

    PortTable ports = parser.isSet(QStringLiteral("ports"))
        ? PortTable::fromList(parser.value(QStringLiteral("ports")))
        : PortTable::systemPorts();
    SerialComponent comm(ports);
    AcquisitionController controller(&comm);
    if (parser.isSet(QStringLiteral("port"))) {
        const QString port = parser.value(QStringLiteral("port"));
        int number = 0;
        if (port.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
            number = port.mid(3).toInt();
        else
            number = ports.portNumberOf(port) > 0 ? ports.portNumberOf(port) : ports.append(port);
        if (number < 1 || number > PortTable::MaxPortNumber)
            return usageError(
                QStringLiteral("no port \"%1\" (COM1 to COM16 or a device)").arg(port));
        comm.setPorts(ports);
        controller.setAutoScan(false);
        controller.setPortNumber(number);
    }

    // The file is opened with the first reading, so a recording that never
    // finds the meter leaves an existing file alone. A full disk shows up
    // as a failed write, not as a signal that ends the program.
    std::signal(SIGXFSZ, SIG_IGN);
    LogAppender file;
    qint64 received = 0;
    int exitCode = Success;
    auto finish = [&](int code) {
        exitCode = code;
        controller.stop();
        QCoreApplication::exit(code);
    };

    QObject::connect(&controller, &AcquisitionController::frameReceived, &controller,
                     [&](const Framer::Payload &payload) {
                         if (exitCode != Success)
                             return;
                         LogFileStatus status {true, {}};
                         if (!file.isOpen())
                             status = file.open(out, mode);
                         if (status.ok)
                             status = file.append(ReadingRecord::fromPayload(
                                 payload.data(), QDateTime::currentDateTime()));
                         if (!status.ok) {
                             say(QStringLiteral("cannot write %1: %2").arg(out, status.error));
                             finish(Failure);
                             return;
                         }
                         if (++received == count)
                             finish(Success);
                     });
    QObject::connect(&file, &LogAppender::syncFailed, &controller, [&](const QString &error) {
        say(QStringLiteral("cannot write %1: %2").arg(out, error));
        finish(Failure);
    });
    QObject::connect(&controller, &AcquisitionController::probing, &controller, [&](int n) {
        say(QStringLiteral("searching %1 (%2)").arg(PortTable::comName(n), comm.ports().device(n)));
    });
    QObject::connect(&controller, &AcquisitionController::stateChanged, &controller,
                     [&](AcquisitionController::State s) {
                         if (s == AcquisitionController::State::Acquiring)
                             say(QStringLiteral("recording from %1 (%2)")
                                     .arg(PortTable::comName(comm.commPort()), comm.deviceName()));
                     });
    QObject::connect(&controller, &AcquisitionController::openFailed, &controller,
                     [&](int n, const QString &device, const QString &error) {
                         say(QStringLiteral("cannot open %1 (%2): %3")
                                 .arg(PortTable::comName(n), device, error));
                         finish(Failure);
                     });
    QObject::connect(&controller, &AcquisitionController::portLost, &controller,
                     [&](int n, const QString &error) {
                         say(QStringLiteral("%1 went away (%2); waiting for it to return")
                                 .arg(PortTable::comName(n), error));
                     });
    QObject::connect(&controller, &AcquisitionController::portRestored, &controller,
                     [&](int n) { say(QStringLiteral("%1 is back").arg(PortTable::comName(n))); });

    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &controller,
                     [&] { finish(Success); });
    if (seconds > 0)
        QTimer::singleShot(qint64(seconds * 1000), &controller, [&] { finish(Success); });

    QTimer::singleShot(0, &controller, [&] { controller.start(); });
    QCoreApplication::exec();

    // Every whole record written stays, however the recording ended.
    const qint64 total = file.recordCount();
    const LogFileStatus closed = file.close();
    if (received == 0) {
        if (exitCode == Success)
            say(QStringLiteral("no readings were received; %1 was not written").arg(out));
        return Failure;
    }
    if (!closed.ok)
        return fail(QStringLiteral("cannot write %1: %2").arg(out, closed.error));
    if (exitCode != Success)
        return fail(QStringLiteral("%1 holds the %2 readings written before the failure")
                        .arg(out)
                        .arg(total));
    say(QStringLiteral("%1 readings saved to %2").arg(received).arg(out));
    return exitCode;
}

} // namespace Cli
