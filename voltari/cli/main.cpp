// voltari-cli: the logger's command-line companion for scripts, servers
// without a display and tests.

#include "clicommand.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("voltari-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VOLTARI_VERSION));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"-h") {
        std::fputs(qPrintable(Cli::usage()), args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? Cli::UsageError : Cli::Success;
    }
    if (args.first() == u"--version") {
        std::printf("voltari-cli %s\n", VOLTARI_VERSION);
        return Cli::Success;
    }
    const QString command = args.takeFirst();
    return Cli::run(command, args);
}
