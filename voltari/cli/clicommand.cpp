// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"

#include <array>
#include <cstdio>

namespace Cli {

namespace {

struct Command
{
    const char16_t *name;
    int (*run)(const QStringList &args);
    const char *help; // after "Usage: voltari-cli "
};

// Each command's help: its synopsis, what it does and its options. The
// manual page and the shell completion follow these (tests/doc checks).
const std::array<Command, 8> commands {{
    {u"dump", dump,
     "dump LOG.MAS\n"
     "\n"
     "Print the log's readings, one line per reading: the grid's seven cells\n"
     "(Func, MainDisp, Unit, SubDisp, Unit, Time, Date) separated by tabs,\n"
     "exactly as the window's grid shows them.\n"
     "\n"
     "Options:\n"
     "  -h, --help      show this help\n"},
    {u"stats", stats,
     "stats LOG.MAS\n"
     "\n"
     "Print the log's statistics per kind of measurement, tab-separated: Func,\n"
     "Unit, Readings, Overloads, Min, Max, Mean, StdDev, From and To. Values are\n"
     "in the SI unit, with a point as the decimal separator.\n"
     "\n"
     "Options:\n"
     "  -h, --help      show this help\n"},
    {u"export", exportCommand,
     "export LOG.MAS OUT.xls|OUT.xlsx|OUT.csv\n"
     "\n"
     "Write the log's grid to a file whose extension chooses the format: .xls\n"
     "(Excel 97-2003, every cell as the grid shows it), .xlsx (numbers, dates,\n"
     "statistics and a chart) or .csv.\n"
     "\n"
     "Options:\n"
     "  -h, --help      show this help\n"},
    {u"print", print,
     "print --list|--graph [--pages RANGE] LOG.MAS OUT.pdf\n"
     "\n"
     "Write the log's list report or trend graph to a PDF file.\n"
     "\n"
     "Options:\n"
     "  --list          the list report: every reading, as the grid lists them\n"
     "  --graph         the trend graph of the whole log, page by page\n"
     "  --pages RANGE   only these pages, as the print dialog takes them, such\n"
     "                  as 1,3-5 (every page without it)\n"
     "  -h, --help      show this help\n"},
    {u"record", record,
     "record [--port COMn|DEVICE] [--ports DEV,...] [--count N] [--seconds S]\n"
     "                          [--append|--overwrite] [--low LEVEL] [--high LEVEL]\n"
     "                          [--alarm-hold S] [--on-alarm COMMAND] OUT.MAS\n"
     "       voltari-cli record --port DEV[=NAME] --port DEV[=NAME]... [OPTIONS] FOLDER\n"
     "\n"
     "Record readings from the meter into OUT.MAS until the count or the time\n"
     "is reached, or until Ctrl-C. Each reading is written as it arrives, so\n"
     "the file is a valid log at every moment. Without --port the ports are\n"
     "searched for the meter, as the window's Start does.\n"
     "With --port given more than once, one run records several meters: each\n"
     "into FOLDER/NAME/YYYY-MM-DD.MAS by its readings' dates, as collect lays\n"
     "out its archive. NAME is the meter's name (on the broker too), by default\n"
     "made from its adapter or COM number; --count counts each meter's readings,\n"
     "--append and --overwrite apply to each day file, --seconds to the run.\n"
     "\n"
     "Options:\n"
     "  --port COMn|DEVICE  use this port only: a COM number or a device;\n"
     "                      DEV=NAME also names the meter; again for more meters\n"
     "  --ports DEV,...     the port table: the devices behind COM1, COM2, ...\n"
     "  --count N           stop after N readings\n"
     "  --seconds S         stop after S seconds\n"
     "  --append            continue an existing OUT.MAS\n"
     "  --overwrite         replace an existing OUT.MAS\n"
     "  --low LEVEL         an alarm below LEVEL, with its unit (2.9V); one per unit\n"
     "  --high LEVEL        an alarm above LEVEL, with its unit (3.6V); one per unit\n"
     "  --alarm-hold S      an alarm only once readings stay outside for S seconds\n"
     "  --on-alarm COMMAND  run COMMAND (no shell) on each crossing and return, the\n"
     "                      reading in VOLTARI_METER, _KIND, _VALUE, _UNIT, _LIMIT,\n"
     "                      _LIMIT_VALUE, _STATE and _TIME\n"
     "  --publish URL       also publish each reading to the MQTT broker at\n"
     "                      mqtt://[USER@]HOST[:PORT] (mqtts:// for TLS); readings\n"
     "                      the broker has not taken wait in an outbox and go out\n"
     "                      when it is back, also after a restart\n"
     "  --name NAME         the meter's name on the broker (HOST-COMn without it);\n"
     "                      one meter only\n"
     "  --prefix PREFIX     the topics' prefix (voltari/NAME without it)\n"
     "  --ca FILE           the CA certificate of an mqtts:// broker\n"
     "  --password-file FILE  the broker password (else VOLTARI_MQTT_PASSWORD)\n"
     "  --home-assistant    announce the meter to Home Assistant\n"
     "  -h, --help          show this help\n"},
    {u"collect", collect,
     "collect [--prefix PREFIX] [--client-id ID] [--ca FILE] [--password-file FILE]\n"
     "                           [--influx URL [--influx-password-file FILE]] URL FOLDER\n"
     "\n"
     "Archive every meter publishing under PREFIX on the MQTT broker at URL until\n"
     "Ctrl-C: each reading to FOLDER/METER/YYYY-MM-DD.MAS as it arrives, once.\n"
     "The broker keeps what the meters publish while the collector is away.\n"
     "\n"
     "Options:\n"
     "  --prefix PREFIX     the prefix the meters publish under (voltari)\n"
     "  --client-id ID      the broker session's client id (made from the host,\n"
     "                      the folder and the prefix without it)\n"
     "  --ca FILE           the CA certificate of an mqtts:// broker\n"
     "  --password-file FILE  the broker password (else VOLTARI_MQTT_PASSWORD)\n"
     "  --influx URL        also write each reading to InfluxDB 1.x at\n"
     "                      http://[USER@]HOST[:8086]/DATABASE (or https://)\n"
     "  --influx-password-file FILE  the InfluxDB password (else\n"
     "                      VOLTARI_INFLUX_PASSWORD)\n"
     "  -h, --help          show this help\n"},
    {u"follow", follow,
     "follow [--prefix PREFIX] [--count N] [--seconds S] [--append|--overwrite]\n"
     "                          [--ca FILE] [--password-file FILE] URL NAME OUT.MAS\n"
     "\n"
     "Log the meter NAME from the MQTT broker at URL into OUT.MAS, as record logs\n"
     "a meter from its port, until the count or the time is reached, or until\n"
     "Ctrl-C. Each reading is written as it arrives, with the publisher's own\n"
     "record, so the file is a valid log at every moment and holds what the\n"
     "publisher's own file holds. The broker keeps what is published while the\n"
     "follower is away. Readings delivered twice are written once; readings\n"
     "that never came are counted as missing, messages that are no reading of\n"
     "NAME as bad, and neither is written.\n"
     "\n"
     "Options:\n"
     "  --prefix PREFIX     the topics' prefix (voltari/NAME without it)\n"
     "  --count N           stop after N readings\n"
     "  --seconds S         stop after S seconds\n"
     "  --append            continue an existing OUT.MAS\n"
     "  --overwrite         replace an existing OUT.MAS\n"
     "  --ca FILE           the CA certificate of an mqtts:// broker\n"
     "  --password-file FILE  the broker password (else VOLTARI_MQTT_PASSWORD)\n"
     "  -h, --help          show this help\n"},
    {u"simulate", simulate,
     "simulate [--device PATH] [--fast] [--baud N] [--chunk N] [SCENARIO]\n"
     "\n"
     "Run a simulated meter. Without --device it opens a pseudo-terminal and\n"
     "prints its path. SCENARIO is a preset (steady, the default; faults;\n"
     "sparse; short) or steps separated by commas, such as\n"
     "  frames:100,garbage:20,drop:3,insert:2,silence:500,hangup:2000,loop\n"
     "  (appear:MS first: the --device path appears after MS ms)\n"
     "\n"
     "Options:\n"
     "  --device PATH   send on this port, or make PATH a link to the\n"
     "                  simulator's terminal\n"
     "  --fast          send as fast as the reader takes, not at 1200 baud\n"
     "  --baud N        send at N baud (10 bits a byte), not at 1200\n"
     "  --chunk N       deliver the bytes in pieces of N, as a USB adapter does\n"
     "  -h, --help      show this help\n"},
}};

const Command *find(const QString &name)
{
    for (const Command &c : commands) {
        if (name == QStringView(c.name))
            return &c;
    }
    return nullptr;
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "Usage: voltari-cli COMMAND [ARGUMENTS]\n"
        "\n"
        "Commands:\n"
        "  dump LOG.MAS    print the log's grid rows, cells separated by tabs\n"
        "  export LOG.MAS OUT.xls|OUT.xlsx|OUT.csv\n"
        "                  write the log's grid as a workbook, or as CSV\n"
        "  print --list|--graph [--pages RANGE] LOG.MAS OUT.pdf\n"
        "                  the list report or the trend graph as PDF; RANGE as the\n"
        "                  print dialog takes it, such as 1,3-5 (all pages without it)\n"
        "  record [--port COMn|DEVICE] [--ports DEV,...] [--count N] [--seconds S]\n"
        "         [--append|--overwrite] [--publish URL [--name NAME] [--prefix PREFIX]\n"
        "         [--ca FILE] [--password-file FILE] [--home-assistant]] OUT.MAS\n"
        "                  record readings without the window, each written to OUT.MAS\n"
        "                  as it arrives; an existing OUT.MAS needs --append or --overwrite.\n"
        "                  --port DEV=NAME more than once records several meters, each\n"
        "                  into OUT/NAME/YYYY-MM-DD.MAS by its readings' dates.\n"
        "                  --publish mqtt://[USER@]HOST[:PORT] (mqtts:// for TLS) also\n"
        "                  publishes each reading under PREFIX (voltari/NAME; NAME is\n"
        "                  HOST-COMn unless given); the password comes from FILE or from\n"
        "                  VOLTARI_MQTT_PASSWORD; readings the broker has not taken wait\n"
        "                  in an outbox and go out when it is back, also after a restart\n"
        "  collect [--prefix PREFIX] [--client-id ID] [--ca FILE] [--password-file FILE]\n"
        "          [--influx URL [--influx-password-file FILE]] URL FOLDER\n"
        "                  archive every meter publishing under PREFIX (voltari) on the\n"
        "                  broker at URL: each reading to FOLDER/METER/YYYY-MM-DD.MAS as\n"
        "                  it arrives, once; the broker keeps what comes while it is\n"
        "                  away. --influx http://[USER@]HOST[:8086]/DATABASE also writes\n"
        "                  each reading to InfluxDB 1.x; passwords from FILE or from\n"
        "                  VOLTARI_MQTT_PASSWORD and VOLTARI_INFLUX_PASSWORD\n"
        "  follow [--prefix PREFIX] [--count N] [--seconds S] [--append|--overwrite]\n"
        "         [--ca FILE] [--password-file FILE] URL NAME OUT.MAS\n"
        "                  log the meter NAME from the broker at URL into OUT.MAS as\n"
        "                  record logs one from its port: each reading as it arrives,\n"
        "                  once, with the publisher's own record; the broker keeps what\n"
        "                  comes while it is away\n"
        "  stats LOG.MAS   the log's statistics per kind of measurement, tab-separated\n"
        "  simulate [--device PATH] [--fast] [--baud N] [--chunk N] [SCENARIO]\n"
        "                  a simulated meter on a pseudo-terminal (prints its path);\n"
        "                  SCENARIO: steady, faults, sparse, short, or steps such as\n"
        "                  frames:100,garbage:20,drop:3,insert:2,silence:500,hangup:2000,loop\n"
        "                  (appear:MS first: the --device path appears after MS ms)\n"
        "\n"
        "Options:\n"
        "  -h, --help      show this help; after a command, that command's help\n"
        "  --version       show the version\n");
}

QString help(const QString &command)
{
    const Command *c = find(command);
    return c ? QStringLiteral("Usage: voltari-cli ") + QString::fromUtf8(c->help) : QString();
}

int run(const QString &command, const QStringList &args)
{
    const Command *c = find(command);
    if (!c)
        return usageError({}, QStringLiteral("unknown command \"%1\"").arg(command));
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(qUtf8Printable(help(command)), stdout);
        return Success;
    }
    return c->run(args);
}

int fail(const QString &message)
{
    std::fprintf(stderr, "voltari-cli: %s\n", qUtf8Printable(message));
    return Failure;
}

int usageError(const QString &command, const QString &message)
{
    const QString helpCommand
        = command.isEmpty() ? QStringLiteral("--help") : command + QStringLiteral(" --help");
    std::fprintf(stderr, "voltari-cli: %s\nTry 'voltari-cli %s'.\n", qUtf8Printable(message),
                 qUtf8Printable(helpCommand));
    return UsageError;
}

QString counted(qint64 count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace Cli
