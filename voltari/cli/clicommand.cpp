#include "clicommand.h"

#include <cstdio>

namespace Cli {

QString usage()
{
    return QStringLiteral("Usage: voltari-cli COMMAND [ARGUMENTS]\n"
                          "\n"
                          "Commands:\n"
                          "  dump LOG.MAS    print the log's grid rows, cells separated by tabs\n"
                          "\n"
                          "Options:\n"
                          "  --help          show this help\n"
                          "  --version       show the version\n");
}

int run(const QString &command, const QStringList &args)
{
    if (command == u"dump")
        return dump(args);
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
