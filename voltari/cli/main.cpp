// voltari-cli: the logger's command-line companion for scripts, servers
// without a display and tests.

#include "clicommand.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // Printing draws text, and fonts come with a GUI application; the
    // command line shows no window, so that one runs on the offscreen platform.
    std::unique_ptr<QCoreApplication> app;
    // The collector wakes for every message: Qt's own event dispatcher
    // costs it less per wake-up than GLib's.
    if (argc > 1 && std::strcmp(argv[1], "collect") == 0)
        qputenv("QT_NO_GLIB", "1");
    if (argc > 1 && std::strcmp(argv[1], "print") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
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
