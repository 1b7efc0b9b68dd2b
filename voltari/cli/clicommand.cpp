// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"

#include "countedtext.h"

#include <array>
#include <cstdio>

namespace Cli {

namespace {

// One row of the table that run() and help() look commands up in; a command without a row cannot
// be started. The table's size is written out, so a new row means raising it: too small a number
// does not compile, and too large a one leaves a row of null pointers at the end, which an empty
// command name would match.
struct Command
{
    // What the user types, in full. It is UTF-16 so that find() can compare it with a QString
    // without converting it, and it must not be empty, or a missing command name would find this
    // row.
    const char16_t *name;
    // Gets the arguments after the command's name, not the name itself, and never a list that
    // holds -h or --help, since run() answers those first. What it returns goes back through run()
    // unchanged, so it should be one of the statuses used here, such as Success, Failure or
    // UsageError.
    int (*run)(const QStringList &args);
    // Begins with the synopsis, because help() puts "Usage: voltari-cli " directly before it. A
    // second synopsis line has to bring its own program name, after seven spaces, the width of
    // "Usage: ", so that both stand in line; stats and export show this. The text must end with a
    // line break, as run() prints it without adding one.
    const char *help; // after "Usage: voltari-cli "
};

// Each command's help: its synopsis, what it does and its options. The
// manual page and the shell completion follow these (tests/doc checks).
const std::array<Command, 9> commands {{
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
     "       voltari-cli stats --every DURATION [--low LEVEL] [--high LEVEL] LOG.MAS\n"
     "\n"
     "Print the log's statistics per kind of measurement, tab-separated: Func,\n"
     "Unit, Readings, Overloads, Min, Max, Mean, StdDev, From, To and, for a\n"
     "direct current, its charge in Ah and mAh (readings more than 5 s apart\n"
     "are not joined). Values are in the SI unit, with a point as the decimal\n"
     "separator, to six significant digits. With --every, the summary per\n"
     "interval that export --every writes, as a tab-separated table.\n"
     "\n"
     "Options:\n"
     "  --every DURATION  one row per interval and kind, intervals such as 10s,\n"
     "                  1min or 1h (at least 1 s) from whole multiples of it\n"
     "  --low LEVEL     a low limit with its unit, such as 2.9V (one per unit)\n"
     "  --high LEVEL    a high limit with its unit, such as 3.6V (one per unit)\n"
     "  -h, --help      show this help\n"},
    {u"export", exportCommand,
     "export [--iso] LOG.MAS OUT.xls|OUT.xlsx|OUT.csv\n"
     "       voltari-cli export --every DURATION [--low LEVEL] [--high LEVEL] LOG.MAS\n"
     "                          OUT.csv|OUT.xlsx\n"
     "\n"
     "Write the log's grid to a file whose extension chooses the format: .xls\n"
     "(Excel 97-2003, every cell as the grid shows it), .xlsx (numbers, dates,\n"
     "statistics and a chart) or .csv.\n"
     "With --every, write a summary instead: one row per interval and kind with\n"
     "Readings, Overloads, Min, Mean, Max, the time outside the limits and, for\n"
     "a direct current, the charge in Ah and mAh. Readings more than 5 s apart\n"
     "are not joined. .csv has ISO 8601 times and a point as decimal separator;\n"
     ".xlsx has dates, numbers and a chart of the minimum, mean and maximum.\n"
     "\n"
     "Options:\n"
     "  --iso           .csv for analysis tools: ISO 8601 times with their UTC\n"
     "                  offset, values in SI units with a point, the unit and the\n"
     "                  overload in columns of their own, snake_case headers\n"
     "  --every DURATION  one row per interval and kind, intervals such as 10s,\n"
     "                  1min or 1h (at least 1 s) from whole multiples of it\n"
     "  --low LEVEL     a low limit with its unit, such as 2.9V (one per unit)\n"
     "  --high LEVEL    a high limit with its unit, such as 3.6V (one per unit)\n"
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
     "                          [--start-above LEVEL|--start-below LEVEL] [--at HH:MM]\n"
     "                          [--pre SECONDS] [--stop-above LEVEL|--stop-below LEVEL]\n"
     "                          [--until HH:MM] [--hold SECONDS]\n"
     "                          [--every DURATION [--keep first|mean]]\n"
     "                          [--low LEVEL] [--high LEVEL] [--alarm-hold S]\n"
     "                          [--on-alarm COMMAND] [--append|--overwrite] OUT.MAS\n"
     "       voltari-cli record --port DEV[=NAME] --port DEV[=NAME]... [OPTIONS] FOLDER\n"
     "\n"
     "Record readings from the meter into OUT.MAS until the count or the time\n"
     "is reached, or until Ctrl-C. Each reading is written as it arrives, so\n"
     "the file is a valid log at every moment. Without --port the ports are\n"
     "searched for the meter, as the window's Start does.\n"
     "With --port given more than once, one run records several meters: each\n"
     "into FOLDER/NAME/YYYY-MM-DD.MAS by its readings' dates, as collect lays\n"
     "out its archive. NAME is the meter's name (on the broker too), by default\n"
     "made from its adapter or COM number; --append and --overwrite apply to each\n"
     "day file; each meter has its own conditions and count.\n"
     "\n"
     "Conditions: logging starts at once, at --at, or when the reading rises above\n"
     "or falls below a level typed with its unit (3.0V, 500mV, 2.5A), held for\n"
     "--hold seconds; with --at and a level it waits for the time, then the level.\n"
     "It ends at whichever stop comes first: --count, --seconds (both counted\n"
     "from the start), --until, or a stop level held for --hold seconds, whose\n"
     "reading is the last one logged; the status is 0 when a stop ended it.\n"
     "A level of another kind than the readings never matches, and is said so.\n"
     "\n"
     "Options:\n"
     "  --port COMn|DEVICE  use this port only: a COM number or a device;\n"
     "                      DEV=NAME also names the meter; again for more meters\n"
     "  --ports DEV,...     the port table: the devices behind COM1, COM2, ...\n"
     "  --count N           stop after N readings from the start\n"
     "  --seconds S         stop S seconds after the start\n"
     "  --start-above LEVEL start when the reading rises above LEVEL\n"
     "  --start-below LEVEL start when the reading falls below LEVEL\n"
     "  --at HH:MM          start at this time of day\n"
     "  --pre SECONDS       keep the readings of the SECONDS before the start and\n"
     "                      log them first, in order\n"
     "  --stop-above LEVEL  stop with the reading that rises above LEVEL\n"
     "  --stop-below LEVEL  stop with the reading that falls below LEVEL (a\n"
     "                      battery's cut-off)\n"
     "  --until HH:MM       stop at this time of day\n"
     "  --hold SECONDS      a level counts once every reading met it this long\n"
     "  --every DURATION    log one reading every DURATION (30s, 5min, 1h)\n"
     "  --keep first|mean   first: each interval's first reading as it came (the\n"
     "                      default); mean: the interval's mean as a record in its\n"
     "                      function and range, and its real minimum and maximum\n"
     "                      readings too, so a spike is never lost\n"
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
     "  --wait S            at the end, wait up to S seconds (or 10min, 1h, ...)\n"
     "                      for the outbox to empty, through the broker's absence;\n"
     "                      the run still exits 0 with readings left in it, and\n"
     "                      says how many wait\n"
     "  -h, --help          show this help\n"},
    {u"publish-waiting", publishWaiting,
     "publish-waiting [--prefix PREFIX] [--ca FILE] [--password-file FILE] [--seconds S]\n"
     "                                   URL NAME\n"
     "\n"
     "Send the readings of meter NAME that wait in its outbox, those a run of\n"
     "record --publish or the window left when the broker was away, to the\n"
     "MQTT broker at URL without the meter, and exit once none waits: 0 when\n"
     "every one was sent, 1 when some still wait (at --seconds, or Ctrl-C).\n"
     "\n"
     "Options:\n"
     "  --prefix PREFIX     the topics' prefix (voltari/NAME without it), as the\n"
     "                      meter published with\n"
     "  --ca FILE           the CA certificate of an mqtts:// broker\n"
     "  --password-file FILE  the broker password (else VOLTARI_MQTT_PASSWORD)\n"
     "  --seconds S         give up after S seconds (no limit without it)\n"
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
     "DC volts for tests: dcv:V[:N] sends N frames (1 without N) reading V volts,\n"
     "ramp:FROM:TO:STEP a frame per STEP volts from FROM to TO, as in the\n"
     "discharge curve dcv:3.30:20,ramp:3.30:2.80:0.01,dcv:2.80:40\n"
     "\n"
     "Options:\n"
     "  --device PATH   send on this port, or make PATH a link to the\n"
     "                  simulator's terminal\n"
     "  --fast          send as fast as the reader takes, not at 1200 baud\n"
     "  --baud N        send at N baud (10 bits a byte), not at 1200\n"
     "  --chunk N       deliver the bytes in pieces of N, as a USB adapter does\n"
     "  -h, --help      show this help\n"},
}};

// Looks through the table from the top for the command with exactly this name. Case counts and
// nothing is abbreviated: "dump" is found, "Dump" and "dum" are not. The pointer leads into the
// constant table, so it stays good for the whole run and is not to be freed. Null means that there
// is no such command, and both callers check for it before they use the row.
const Command *find(const QString &name)
{
    // By reference, since the address of the row is returned; a copy would be gone as soon as the
    // loop moved on.
    for (const Command &c : commands) {
        // Whole names are compared, so the order of the rows does not matter even where one name
        // might begin another: "publish" does not find "publish-waiting".
        if (name == QStringView(c.name))
            return &c;
    }
    return nullptr;
}

} // namespace

// The help for the program as a whole, returned for the caller to print. It is written out by hand
// and does not read the command table, so a new command or a changed synopsis has to be entered
// here as well as in its row. Forgetting it here leaves a command that runs but is not listed;
// forgetting the row leaves one that is listed but reported as unknown.
QString usage()
{
    // The pieces are joined into one literal when the program is built, so each line needs its own
    // line break. Descriptions start after 18 characters: "  dump LOG.MAS" takes 14 and four
    // spaces fill the rest. Where a synopsis is longer than that, the description begins on the
    // next line, behind 18 spaces.
    return QStringLiteral(
        "Usage: voltari-cli COMMAND [ARGUMENTS]\n"
        "\n"
        "Commands:\n"
        "  dump LOG.MAS    print the log's grid rows, cells separated by tabs\n"
        "  export [--iso | --every DURATION [--low LEVEL] [--high LEVEL]] LOG.MAS\n"
        "         OUT.xls|OUT.xlsx|OUT.csv\n"
        "                  write the log's grid as a workbook, or as CSV; --iso: CSV\n"
        "                  for analysis tools (ISO 8601 times, SI values); --every:\n"
        "                  a summary per interval (.csv or .xlsx) instead\n"
        "  print --list|--graph [--pages RANGE] LOG.MAS OUT.pdf\n"
        "                  the list report or the trend graph as PDF; RANGE as the\n"
        "                  print dialog takes it, such as 1,3-5 (all pages without it)\n"
        "  record [--port COMn|DEVICE] [--ports DEV,...] [--count N] [--seconds S]\n"
        "         [--start-above LEVEL|--start-below LEVEL] [--at HH:MM] [--pre SECONDS]\n"
        "         [--stop-above LEVEL|--stop-below LEVEL] [--until HH:MM] [--hold SECONDS]\n"
        "         [--every DURATION [--keep first|mean]]\n"
        "         [--append|--overwrite] [--publish URL [--name NAME] [--prefix PREFIX]\n"
        "         [--ca FILE] [--password-file FILE] [--home-assistant] [--wait S]] OUT.MAS\n"
        "                  record readings without the window, each written to OUT.MAS\n"
        "                  as it arrives; an existing OUT.MAS needs --append or --overwrite.\n"
        "                  --port DEV=NAME more than once records several meters, each\n"
        "                  into OUT/NAME/YYYY-MM-DD.MAS by its readings' dates.\n"
        "                  --publish mqtt://[USER@]HOST[:PORT] (mqtts:// for TLS) also\n"
        "                  publishes each reading under PREFIX (voltari/NAME; NAME is\n"
        "                  HOST-COMn unless given); the password comes from FILE or from\n"
        "                  VOLTARI_MQTT_PASSWORD; readings the broker has not taken wait\n"
        "                  in an outbox and go out when it is back, also after a restart;\n"
        "                  --wait S waits up to S seconds at the end for them to go out\n"
        "  publish-waiting [--prefix PREFIX] [--ca FILE] [--password-file FILE]\n"
        "          [--seconds S] URL NAME\n"
        "                  send what waits in meter NAME's outbox to the broker at URL,\n"
        "                  without the meter; exits 1 if some still wait\n"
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
        "  stats [--every DURATION [--low LEVEL] [--high LEVEL]] LOG.MAS\n"
        "                  the log's statistics per kind of measurement, tab-separated;\n"
        "                  --every the summary per interval\n"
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

// The help of one command, as run() prints it. An unknown name gives an empty string and no
// message, so a caller that takes names from the user has to report that itself; run() does so by
// looking the command up before it asks for the help.
QString help(const QString &command)
{
    const Command *c = find(command);
    // For "dump" the text begins "Usage: voltari-cli dump LOG.MAS". The row's text is decoded as
    // UTF-8 and joined on, not passed through arg(), so a percent sign in a help text needs no
    // care.
    return c ? QStringLiteral("Usage: voltari-cli ") + QString::fromUtf8(c->help) : QString();
}

// Starts a command by its name and returns its exit status. The order is fixed: first the name is
// looked up, then a request for help is answered, and only then does the command run. So "dump
// a.MAS" calls dump() with the one argument "a.MAS", "dump a.MAS --help" prints the help and opens
// no log, and "dmup a.MAS" ends with UsageError before its arguments are looked at.
int run(const QString &command, const QStringList &args)
{
    const Command *c = find(command);
    // Checked before the help options, as there is no help to print for an unknown command: "dmup
    // --help" is an error too, not an empty text with a good status. The command's name is left
    // empty in the call so that the hint points to the general --help; "dmup --help" would only
    // lead back here.
    if (!c)
        return usageError({}, QStringLiteral("unknown command \"%1\"").arg(command));
    // Found anywhere among the arguments, so "record --count 5 --help" records nothing and no
    // command has to handle these two itself. Only a whole argument counts: "--helpful" goes on to
    // the command, whereas a "-h" meant as the value of another option does ask for help.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        // Help that was asked for is output, not an error, so it goes to stdout, where it can be
        // piped into a pager. The command is known by now, so the text is not empty. fputs() takes
        // it as it is, with no meaning given to percent signs, and adds no line break.
        std::fputs(qUtf8Printable(help(command)), stdout);
        return Success;
    }
    // The arguments are handed on unchecked: how many there must be and which options are allowed
    // is for each command to decide, and to report through usageError().
    return c->run(args);
}

// Reports an error and returns the status for it in one step, so that a command can end with
// "return fail(...)". It does not end the program itself: a caller that ignores the result goes on
// running. Unlike usageError() it gives no hint to the help, which suits a command line that was
// right but could not be carried out.
int fail(const QString &message)
{
    // The message is passed as an argument and not as the format, so a file called "100%s.MAS" is
    // printed by its name instead of being taken for a place to fill. The line break is added
    // here; a message should not bring its own.
    std::fprintf(stderr, "voltari-cli: %s\n", qUtf8Printable(message));
    return Failure;
}

// For a command line that cannot be understood: says what is wrong and, on a second line, where to
// find help. With "dump" and "no log given" it prints "voltari-cli: no log given" and then "Try
// 'voltari-cli dump --help'.". Like fail() it only returns the status, which the caller has to
// pass on.
int usageError(const QString &command, const QString &message)
{
    // The name is not looked up, so it has to be one from the table; any other would send the user
    // to a help that does not exist. An empty name stands for the program itself and gives plain
    // "--help".
    const QString helpCommand
        = command.isEmpty() ? QStringLiteral("--help") : command + QStringLiteral(" --help");
    // Both lines go to stderr, so they do not end up in a file that a command's output is
    // redirected to. The converted texts are temporaries that last until the call returns; a
    // pointer kept from qUtf8Printable() beyond this statement would dangle.
    std::fprintf(stderr, "voltari-cli: %s\nTry 'voltari-cli %s'.\n", qUtf8Printable(message),
                 qUtf8Printable(helpCommand));
    // A status of its own, apart from Failure, lets a script tell a mistyped command line from a
    // run that went wrong.
    return UsageError;
}

// Hands the count and both wordings on unchanged. The choice between them is made in CountedText,
// so a change to that rule belongs there, not here, where it would reach only the callers of this
// function.
QString counted(qint64 count, const char *one, const char *many)
{
    return CountedText::of(count, one, many);
}

} // namespace Cli
