// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"
#include "signalwatcher.h"

#include "meterscript.h"
#include "metersimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace Cli {

// Runs a simulated meter until its scenario finishes or a termination signal arrives. Arguments
// and scenario are checked first, and mistakes there return a usage error before the simulator
// starts; a failed start returns through fail(). Then the port path goes to stdout for whoever is
// to read from it, and the event loop runs. Both endings quit that loop, so the totals are printed
// either way.
int simulate(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("device"),
                      QStringLiteral("send on this port, or make this path a link to the "
                                     "simulator's terminal"),
                      QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("fast"), QStringLiteral("send as fast as the reader takes")});
    parser.addOption({QStringLiteral("baud"),
                      QStringLiteral("send at N baud, 10 bits a byte, not the meter's 1200"),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("chunk"),
                      QStringLiteral("deliver the bytes in pieces of N, as a USB adapter does"),
                      QStringLiteral("N")});
    parser.addPositionalArgument(QStringLiteral("scenario"), QStringLiteral("what to send"));
    // parse() skips the first element as the program name, so the command's name is put in front
    // to keep the first real argument.
    if (!parser.parse(QStringList(QStringLiteral("simulate")) + args))
        return usageError(QStringLiteral("simulate"), parser.errorText());
    if (parser.positionalArguments().size() > 1)
        return usageError(QStringLiteral("simulate"),
                          QStringLiteral("simulate takes one scenario"));

    // Stays 0 when --chunk is absent; values from the command line start at 1, so 0 can only mean
    // that none was given.
    int chunk = 0;
    if (parser.isSet(QStringLiteral("chunk"))) {
        bool ok = false;
        chunk = parser.value(QStringLiteral("chunk")).toInt(&ok);
        if (!ok || chunk < 1 || chunk > 65536)
            return usageError(QStringLiteral("simulate"),
                              QStringLiteral("--chunk takes a piece size of 1 to 65536 bytes"));
    }
    int baud = 0;
    if (parser.isSet(QStringLiteral("baud"))) {
        bool ok = false;
        baud = parser.value(QStringLiteral("baud")).toInt(&ok);
        // Ten bits make a byte, so the lowest rate accepted, 10 baud, is one byte a second.
        if (!ok || baud < 10 || baud > 100'000'000)
            return usageError(QStringLiteral("simulate"),
                              QStringLiteral("--baud takes a rate of 10 to 100000000 baud"));
    }

    // A scenario that is none is a mistake in the arguments, found before
    // any terminal is opened.
    const QString scenario = parser.positionalArguments().value(0);
    // This script only serves the checks; the simulator gets the scenario text itself and the
    // totals come from its own script.
    MeterScript script;
    QString error;
    if (!script.parse(scenario, &error))
        return usageError(QStringLiteral("simulate"), error);
    // With a delayed appearance the path has to be known beforehand, so it must come from
    // --device.
    if (script.appearAfterMs() > 0 && !parser.isSet(QStringLiteral("device")))
        return usageError(QStringLiteral("simulate"),
                          QStringLiteral("appear needs the path it appears at (--device PATH)"));

    MeterSimulator simulator;
    // Piece size and rate are set before start(), where the simulation begins.
    simulator.setChunk(chunk);
    simulator.setBaud(baud);
    if (!simulator.start(scenario, parser.isSet(QStringLiteral("fast")),
                         parser.value(QStringLiteral("device")), &error))
        return fail(QStringLiteral("cannot simulate: %1").arg(error));

    std::printf("%s\n", qUtf8Printable(simulator.portPath()));
    // Into a pipe stdout is buffered in blocks, so without the flush a program waiting for the
    // path would not see it while the event loop runs.
    std::fflush(stdout);

    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, qApp, [] { qApp->quit(); });
    QObject::connect(&simulator, &MeterSimulator::finished, qApp, [] { qApp->quit(); });
    QCoreApplication::exec();

    const MeterScript &s = simulator.script();
    // Goes to stderr so that stdout carries nothing but the path, which a script can read as it
    // is.
    std::fprintf(stderr, "frames sent: %llu, damaged by faults: %llu, bytes: %llu\n",
                 static_cast<unsigned long long>(s.framesSent()),
                 static_cast<unsigned long long>(s.framesDamaged()),
                 static_cast<unsigned long long>(s.bytesSent()));
    return Success;
}

} // namespace Cli
