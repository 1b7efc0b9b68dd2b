#include "clicommand.h"

#include <cstdio>

namespace Cli {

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
        "                  --publish mqtt://[USER@]HOST[:PORT] (mqtts:// for TLS) also\n"
        "                  publishes each reading under PREFIX (voltari/NAME; NAME is\n"
        "                  HOST-COMn unless given); the password comes from FILE or from\n"
        "                  VOLTARI_MQTT_PASSWORD; readings the broker has not taken wait\n"
        "                  in an outbox and go out when it is back, also after a restart\n"
        "  stats LOG.MAS   the log's statistics per kind of measurement, tab-separated\n"
        "  simulate [--device PATH] [--fast] [--chunk N] [SCENARIO]\n"
        "                  a simulated meter on a pseudo-terminal (prints its path);\n"
        "                  SCENARIO: steady, faults, sparse, short, or steps such as\n"
        "                  frames:100,garbage:20,drop:3,insert:2,silence:500,hangup:2000,loop\n"
        "                  (appear:MS first: the --device path appears after MS ms)\n"
        "\n"
        "Options:\n"
        "  --help          show this help\n"
        "  --version       show the version\n");
}

int run(const QString &command, const QStringList &args)
{
    if (command == u"dump")
        return dump(args);
    if (command == u"export")
        return exportCommand(args);
    if (command == u"print")
        return print(args);
    if (command == u"record")
        return record(args);
    if (command == u"stats")
        return stats(args);
    if (command == u"simulate")
        return simulate(args);
    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}

int fail(const QString &message)
{
    std::fprintf(stderr, "voltari-cli: %s\n", qUtf8Printable(message));
    return Failure;
}

int usageError(const QString &message)
{
    std::fprintf(stderr, "voltari-cli: %s\n\n%s", qUtf8Printable(message), qUtf8Printable(usage()));
    return UsageError;
}

} // namespace Cli
