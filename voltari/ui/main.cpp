// SPDX-License-Identifier: GPL-3.0-or-later
// voltari: the desktop data logger.

#include "appidentity.h"
#include "controlcheck.h"
#include "mainwindow.h"
#include "symbolicons.h"

#include <QApplication>
#include <QCommandLineParser>

// Names the application, reads the command line, then builds and shows the one main window and
// hands control to the event loop. The name and version are set before parsing because the help
// and version texts use them. The window lives on the stack after the application object, so it is
// destroyed first, while Qt still runs. The journal is recovered after the window is shown and
// before a named log is opened.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppIdentity::apply();
    QApplication::setApplicationVersion(QStringLiteral(VOLTARI_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("voltari"));
    QApplication::setWindowIcon(SymbolIcons::icon(SymbolIcons::Symbol::Application));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Desktop data logger for a serial digital multimeter."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("demo"),
                      QStringLiteral("Add a simulated meter to the ports, so Start finds it.")});
    parser.addOption({QStringLiteral("ports"),
                      QStringLiteral("The serial ports behind COM1, COM2, ..."),
                      QStringLiteral("DEV[,DEV...]")});
    parser.addOption({QStringLiteral("check-controls"),
                      QStringLiteral("Load the chart control, print where it was found, exit.")});
    parser.addPositionalArgument(QStringLiteral("log"), QStringLiteral("A log file to open."),
                                 QStringLiteral("[LOG.MAS]"));
    // Help, version and unknown options end the program inside this call, so the code below sees a
    // valid command line.
    parser.process(app);
    if (parser.positionalArguments().size() > 1)
        parser.showHelp(2);
    // The check needs the application object but no window, and its result becomes the exit code.
    if (parser.isSet(QStringLiteral("check-controls")))
        return checkControls();

    MainWindow::Options options;
    options.ports = parser.isSet(QStringLiteral("ports"))
        ? PortTable::fromOption(parser.value(QStringLiteral("ports")))
        : PortTable::systemPorts();
    options.demo = parser.isSet(QStringLiteral("demo"));
    options.journalFolder = AppIdentity::stateFolder();
    options.remembersPlacement = true;
    AppIdentity::carryOverSettings();
    MainWindow window(options);
    window.show();
    // Recovered readings come first; a file named as well would replace
    // them unasked, so it is left for the user to open.
    const bool recovered = window.recoverJournal();
    if (!recovered && !parser.positionalArguments().isEmpty())
        window.openFile(parser.positionalArguments().first());
    return QApplication::exec();
}
