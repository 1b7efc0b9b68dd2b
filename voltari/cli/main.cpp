// SPDX-License-Identifier: GPL-3.0-or-later
// voltari-cli: the logger's command-line companion for scripts, servers
// without a display and tests.

#include "clicommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

int main(int argc, char *argv[])
{
    // Printing draws text, and fonts come with a GUI application; the
    // command line shows no window, so that one runs on the offscreen platform.
    std::optional<QTemporaryDir> runtimeFolder;
    std::unique_ptr<QCoreApplication> app;
    // The collector wakes many times a second (for each batch of messages,
    // up to every 50 ms, and to sync twice a second): Qt's own event
    // dispatcher costs it less per wake-up than GLib's.
    if (argc > 1 && std::strcmp(argv[1], "collect") == 0)
        qputenv("QT_NO_GLIB", "1");
    if (argc > 1 && std::strcmp(argv[1], "print") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The GUI application's start looks into the session's runtime
        // folder (for a sandbox's marker), and a run outside a login session,
        // as on a server, has none. It gets an empty private one of its own,
        // gone when the run ends, instead of a warning about the shared
        // fallback Qt would make in /tmp.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            runtimeFolder.emplace();
            if (runtimeFolder->isValid())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder->path()));
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("voltari-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VOLTARI_VERSION));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty())
        return Cli::usageError({}, QStringLiteral("no command given"));
    const QString first = args.takeFirst();
    if (first == u"--help" || first == u"-h") {
        std::fputs(qPrintable(Cli::usage()), stdout);
        return Cli::Success;
    }
    if (first == u"--version") {
        std::printf("voltari-cli %s\n", VOLTARI_VERSION);
        return Cli::Success;
    }
    if (first.startsWith(u'-'))
        return Cli::usageError({}, QStringLiteral("unknown option \"%1\"").arg(first));
    return Cli::run(first, args);
}
