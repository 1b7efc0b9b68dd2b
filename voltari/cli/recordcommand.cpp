// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrivalclock.h"
#include "clicommand.h"
#include "publishoptions.h"
#include "recordstatus.h"
#include "signalwatcher.h"

#include "acquisitioncontroller.h"
#include "gridreading.h"
#include "logappender.h"
#include "metername.h"
#include "panelstate.h"
#include "publisher.h"
#include "readingrecord.h"
#include "serialcomponent.h"
#include "showreading.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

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
    PublishOptions::add(parser);
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("the log file to write"));
    if (!parser.parse(QStringList(QStringLiteral("record")) + args))
        return usageError(QStringLiteral("record"), parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("record"), QStringLiteral("record takes one output file"));
    const QString out = parser.positionalArguments().first();
    const bool append = parser.isSet(QStringLiteral("append"));
    const bool overwrite = parser.isSet(QStringLiteral("overwrite"));
    if (append && overwrite)
        return usageError(QStringLiteral("record"),
                          QStringLiteral("--append and --overwrite exclude each other"));
    if (!append && !overwrite && QFileInfo::exists(out))
        return fail(QStringLiteral("%1 exists; give --append to continue it or --overwrite to "
                                   "replace it")
                        .arg(out));
    PublishOptions::Parsed publishing = PublishOptions::read(parser);
    if (publishing.exitCode != Success)
        return publishing.exitCode;
    const auto mode = append ? LogAppender::Mode::Append
        : overwrite          ? LogAppender::Mode::Overwrite
                             : LogAppender::Mode::CreateNew;

    bool ok = true;
    const qint64 count = parser.isSet(QStringLiteral("count"))
        ? parser.value(QStringLiteral("count")).toLongLong(&ok)
        : 0;
    if (!ok || count < 0)
        return usageError(QStringLiteral("record"), QStringLiteral("--count takes a whole number"));
    const double seconds = parser.isSet(QStringLiteral("seconds"))
        ? parser.value(QStringLiteral("seconds")).toDouble(&ok)
        : 0;
    if (!ok || seconds < 0)
        return usageError(QStringLiteral("record"),
                          QStringLiteral("--seconds takes a number of seconds"));

    PortTable ports = parser.isSet(QStringLiteral("ports"))
        ? PortTable::fromOption(parser.value(QStringLiteral("ports")))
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
                QStringLiteral("record"),
                QStringLiteral("no port \"%1\" (COM1 to COM16 or a device)").arg(port));
        comm.setPorts(ports);
        controller.setAutoScan(false);
        controller.setPortNumber(number);
    }

    RecordStatus status(stderr, RecordStatus::isTerminal(stderr));
    PanelState panel; // the latest reading as the window would show it
    const QLocale locale = QLocale::system();
    // The file is opened with the first reading, so a recording that never
    // finds the meter leaves an existing file alone. A full disk shows up
    // as a failed write, not as a signal that ends the program.
    std::signal(SIGXFSZ, SIG_IGN);
    LogAppender file;
    qint64 received = 0;
    int exitCode = Success;
    bool finishing = false;

    // Publishing starts once the meter's name is known: given, or made
    // from the COM number the meter is found on.
    std::unique_ptr<Publisher> publisher;
    const QLocale gridLocale; // the grid's texts are in the default locale
    auto startPublishing = [&](const QString &meterName) {
        if (!publishing.enabled || publisher)
            return true;
        publishing.settings.meterName = meterName;
        publisher = std::make_unique<Publisher>(publishing.settings);
        QObject::connect(
            publisher.get(), &Publisher::note, publisher.get(),
            [&](const QString &text) { status.note(QStringLiteral("broker: ") + text); });
        QObject::connect(publisher.get(), &Publisher::statusChanged, publisher.get(),
                         [&](const PublisherStatus &s) { status.broker(s.text()); });
        QObject::connect(publisher.get(), &Publisher::stopped, publisher.get(),
                         [&] { QCoreApplication::exit(exitCode); });
        QString error;
        if (!publisher->start(error)) {
            say(QStringLiteral("cannot publish: %1").arg(error));
            publisher.reset();
            return false;
        }
        publisher->beginSession();
        status.note(QStringLiteral("publishing as meter \"%1\" to %2 under %3")
                        .arg(meterName, publishing.settings.address.toString(),
                             publishing.settings.effectivePrefix()));
        return true;
    };

    auto finish = [&](int code) {
        if (finishing) {
            // A failure while publishing says goodbye still counts.
            if (code != Success)
                exitCode = code;
            return;
        }
        finishing = true;
        exitCode = code;
        controller.stop();
        // Publishing says goodbye to the broker first; its stopped() ends the loop.
        if (publisher && publisher->isRunning())
            publisher->stop();
        else
            QCoreApplication::exit(code);
    };
    // COM n as a person knows it: "COM3 (/dev/ttyUSB0 - USB Serial (1a86:7523))".
    auto portName = [&](int n) {
        return QStringLiteral("%1 (%2)").arg(PortTable::comName(n), comm.ports().describe(n));
    };

    ArrivalClock clock;
    QObject::connect(
        &controller, &AcquisitionController::frameReceived, &controller,
        [&](const Framer::Payload &payload) {
            if (exitCode != Success || finishing)
                return;
            const QDateTime arrival = clock.now();
            const ReadingRecord record = ReadingRecord::fromPayload(payload.data(), arrival);
            LogFileStatus written {true, {}};
            if (!file.isOpen())
                written = file.open(out, mode);
            if (written.ok)
                written = file.append(record);
            if (!written.ok) {
                say(QStringLiteral("cannot write %1: %2").arg(out, written.error));
                finish(Failure);
                return;
            }
            ShowReading(panel, record);
            if (publisher)
                publisher->publish(GridReading::fromPanel(panel, record, arrival, gridLocale));
            status.reading(int(++received), panel.mainText.trimmedText(locale),
                           unitText(panel.mainUnit));
            if (received == count)
                finish(Success);
        });
    QObject::connect(&file, &LogAppender::syncFailed, &controller, [&](const QString &error) {
        say(QStringLiteral("cannot write %1: %2").arg(out, error));
        finish(Failure);
    });
    // Each port that is there is named once; a scan going round again is
    // said once, not port by port.
    QSet<QString> named;
    QObject::connect(&controller, &AcquisitionController::probing, &controller, [&](int n) {
        const QString device = comm.ports().device(n);
        // Looked at now: the table is as the round began, and a port
        // plugged in since is probed all the same.
        if (device.isEmpty() || named.contains(device) || !QFileInfo::exists(device))
            return;
        named.insert(device);
        status.note(QStringLiteral("searching %1").arg(portName(n)));
    });
    QObject::connect(&controller, &AcquisitionController::scanRound, &controller, [&](int round) {
        if (round == 2)
            status.note(named.isEmpty()
                            ? QStringLiteral("no serial port yet; waiting for one to appear")
                            : QStringLiteral("no meter found yet; searching again"));
    });
    QObject::connect(&controller, &AcquisitionController::stateChanged, &controller,
                     [&](AcquisitionController::State s) {
                         if (s != AcquisitionController::State::Acquiring)
                             return;
                         status.started(portName(comm.commPort()));
                         if (!startPublishing(MeterName::defaultName(
                                 comm.ports().adapterId(comm.commPort()), comm.commPort())))
                             finish(Failure);
                     });
    QObject::connect(&controller, &AcquisitionController::openFailed, &controller,
                     [&](int n, const QString &device, const QString &error) {
                         say(QStringLiteral("cannot open %1 (%2): %3")
                                 .arg(PortTable::comName(n), device, error));
                         finish(Failure);
                     });
    QObject::connect(&controller, &AcquisitionController::portLost, &controller,
                     [&](int n, const QString &error) {
                         status.portLost(
                             QStringLiteral("%1 went away (%2); waiting for it to return")
                                 .arg(PortTable::comName(n), error));
                     });
    QObject::connect(&controller, &AcquisitionController::portRestored, &controller, [&](int n) {
        status.portBack(QStringLiteral("%1 is back").arg(PortTable::comName(n)));
    });

    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &controller,
                     [&] { finish(Success); });
    if (seconds > 0)
        QTimer::singleShot(qint64(seconds * 1000), &controller, [&] { finish(Success); });

    // A name given starts publishing at once, so what an earlier run left
    // in the outbox goes out while the meter is still being looked for.
    if (publishing.nameGiven && !startPublishing(publishing.settings.meterName))
        return Failure;
    QTimer::singleShot(0, &controller, [&] { controller.start(); });
    QCoreApplication::exec();
    status.finish();
    const PublisherStatus published = publisher ? publisher->status() : PublisherStatus();
    if (publisher && published.waiting > 0)
        say(QStringLiteral("%1 readings wait in the outbox; the next run that publishes as "
                           "meter \"%2\" sends them")
                .arg(published.waiting)
                .arg(publishing.settings.meterName));
    publisher.reset();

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
        return fail(QStringLiteral("%1 holds the %2 written before the failure")
                        .arg(out, counted(total, "reading", "readings")));
    say(QStringLiteral("%1 saved to %2").arg(counted(received, "reading", "readings"), out));
    return exitCode;
}

} // namespace Cli
