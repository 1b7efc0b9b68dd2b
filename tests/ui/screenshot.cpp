// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window with readings in it to a PNG: a look at the window
// without a display (offscreen), or on an X server such as Xvfb when
// QT_QPA_PLATFORM says so.
// Usage: voltari-screenshot OUT.png [LOG.MAS | --demo SECONDS | --search SECONDS
//                                    | --meters N --demo SECONDS]
//                           [--maximised] [--guide GUIDE.png]
//                           [--history HISTORY.png [--limit HIGH]]
//                           [--settings SETTINGS.png [--address BROKER]]
//                           [--conditions CONDITIONS.png] [--limits LIMITS.png]
// --conditions fills Run > Conditions... for a battery's discharge, renders
// it, and renders the window (OUT.png) waiting for the battery on a
// simulated meter that reads 0 V.

#include "conditionsdialog.h"
#include "historywindow.h"
#include "limitsdialog.h"
#include "mainwindow.h"
#include "meterscript.h"
#include "metersession.h"
#include "metersimulator.h"
#include "publishingpage.h"
#include "settingsdialog.h"
#include "userguide.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

// Turns the command line into window options, fills the window from one source, and saves pictures
// of it and of the requested dialogs. The sources are tried in order: conditions, simulated
// meters, demo or search, a log file, and otherwise scripted frames. Dialogs are opened before the
// event loop starts; a first timer then types into them once the readings have had time to arrive,
// and a second one takes the pictures and quits. Both timers use main's locals by reference, which
// works because main stays in exec() until the end.
int main(int argc, char *argv[])
{
    // QApplication chooses its platform when it is constructed, so the variable has to be set
    // before that. A value from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voltari"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    QCommandLineParser parser;
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Log from the simulated meter for SECONDS."),
                                  QStringLiteral("SECONDS"));
    const QCommandLineOption search(
        QStringLiteral("search"),
        QStringLiteral("Search for a meter on ports that stay silent for SECONDS."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption maximised(QStringLiteral("maximised"),
                                       QStringLiteral("Maximise the window first."));
    const QCommandLineOption guide(QStringLiteral("guide"),
                                   QStringLiteral("Also render Help > Content's guide."),
                                   QStringLiteral("GUIDE.png"));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Also render the History window."),
                                     QStringLiteral("HISTORY.png"));
    const QCommandLineOption limit(QStringLiteral("limit"),
                                   QStringLiteral("The high limit typed in the History window."),
                                   QStringLiteral("HIGH"));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("Also render SetPort > Options..."),
                                      QStringLiteral("SETTINGS.png"));
    const QCommandLineOption address(
        QStringLiteral("address"),
        QStringLiteral("With --settings: the broker address typed before OK is pressed."),
        QStringLiteral("BROKER"));
    const QCommandLineOption meters(
        QStringLiteral("meters"),
        QStringLiteral("With --demo: N simulated meters, each on a terminal of its own."),
        QStringLiteral("N"));
    const QCommandLineOption conditions(
        QStringLiteral("conditions"),
        QStringLiteral("Render Run > Conditions... filled for a battery, then the window waiting."),
        QStringLiteral("CONDITIONS.png"));
    const QCommandLineOption limitsDialog(
        QStringLiteral("limits"),
        QStringLiteral("Also render Run > Limits... (--limit fills DC V's high limit)"),
        QStringLiteral("LIMITS.png"));
    parser.addOptions({demo, search, maximised, guide, history, limit, settings, address, meters,
                       conditions, limitsDialog});
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The PNG to write."));
    parser.addPositionalArgument(QStringLiteral("log"), QStringLiteral("A log to open."),
                                 QStringLiteral("[LOG.MAS]"));
    // An unknown option or a missing option value ends the program inside process(); only a
    // missing output name gets as far as the return of 2.
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return 2;

    MainWindow::Options options;
    // Declared before the window and so destroyed after it: the folder, which is deleted with this
    // object, outlasts everything the window writes there.
    QTemporaryDir journalFolder; // unsaved readings are journalled here, not in the user's folder
    options.journalFolder = journalFolder.path();
    // Publishing's settings and outbox too: the user's may have it on.
    options.settingsFile = journalFolder.filePath(QStringLiteral("Voltari.conf"));
    options.outboxFolder = journalFolder.filePath(QStringLiteral("outbox"));
    // --meters takes precedence over the single meter of --conditions. A value that is not a
    // number gives 0, which starts no simulator.
    const int meterCount = parser.isSet(meters) ? parser.value(meters).toInt()
        : parser.isSet(conditions)              ? 1
                                                : 0;
    // No battery on the meter yet.
    const QString scenario
        = parser.isSet(conditions) ? QStringLiteral("dcv:0.002:1000000") : QStringLiteral("steady");
    // These also outlive the window, so the terminals it has open stay in place until it is gone.
    std::vector<std::unique_ptr<MeterSimulator>> simulators;
    if (meterCount > 0) {
        QStringList devices;
        for (int i = 0; i < meterCount; ++i) {
            simulators.push_back(std::make_unique<MeterSimulator>());
            QString error;
            // Each simulator must be running before its port path is collected. If one fails to
            // start, the program ends with 1 before a window appears.
            if (!simulators.back()->start(scenario, false, QString(), &error)) {
                qWarning("%s", qPrintable(error));
                return 1;
            }
            devices << simulators.back()->portPath();
        }
        options.ports = PortTable(devices);
    }
    // With simulators running, --demo only supplies the number of seconds; the window's own demo
    // mode stays off.
    options.demo = parser.isSet(demo) && meterCount == 0;
    // Reading /dev/null yields end of file at once and writes vanish, so no meter can answer
    // there. This replaces the ports of any simulators set up above.
    if (parser.isSet(search))
        options.ports = PortTable::fromList(QStringLiteral("/dev/null"));
    MainWindow window(options);
    if (parser.isSet(maximised))
        window.showMaximized();
    else
        window.show();
    // Milliseconds until the first timer fires. This value serves an opened log and the scripted
    // frames, which need no time to collect readings; the other branches set their own.
    int wait = 500;
    if (parser.isSet(conditions)) {
        // With scanning off and the port fixed, the run goes to the simulator without a search.
        window.acquisition().setAutoScan(false);
        window.acquisition().setPortNumber(1);
        // The click comes first because the dialog is then looked up as a child of the window.
        window.Conditions_Click();
        auto *dialog = window.findChild<ConditionsDialog *>();
        // Fills a field by object name, where the type of the value chooses the widget: an int is
        // the index of a combo box, a QString the text of a line edit, and anything else the
        // number of a spin box. That is why the hold times are written 2.0 and 5.0: a plain 2
        // would look for a combo box of that name.
        const auto set = [&](const char *name, auto value) {
            using Widget = std::conditional_t<
                std::is_same_v<decltype(value), int>, QComboBox,
                std::conditional_t<std::is_same_v<decltype(value), QString>, QLineEdit, QSpinBox>>;
            auto *w = dialog->findChild<Widget *>(QString::fromLatin1(name));
            if constexpr (std::is_same_v<Widget, QComboBox>)
                w->setCurrentIndex(value);
            else if constexpr (std::is_same_v<Widget, QLineEdit>)
                w->setText(value);
            else
                w->setValue(int(value));
        };
        set("StartChoice", int(ConditionFields::Start::Above));
        set("StartLevel", QStringLiteral("3.5V"));
        set("StartHold", 2.0);
        set("PreTrigger", 30.0);
        set("StopChoice", int(ConditionFields::Stop::Below));
        set("StopLevel", QStringLiteral("3.0V"));
        set("StopHold", 5.0);
        set("Every", QStringLiteral("1min"));
        set("Keep", 1);
        // Brings the dialog to the size its contents ask for, since the picture is taken right
        // away and not from the timers below.
        dialog->adjustSize();
        dialog->grab().save(parser.value(conditions));
        // The picture is taken before this closes the dialog, and the dialog is accepted before
        // the run is started.
        dialog->accept();
        window.Start_Click();
        wait = 3000;
    } else if (meterCount > 0) {
        window.acquisition().setAutoScan(false);
        window.acquisition().setPortNumber(1);
        // The window already has its first meter, so counting starts at 2: with --meters 3 this
        // adds meters 2 and 3.
        for (int n = 2; n <= meterCount; ++n)
            window.addMeter(n);
        window.StartAll_Click();
        // Meters are indexed from 0 here, though ports and addMeter() count from 1; this brings
        // the first meter to the front.
        window.showMeter(0);
        // Without --demo the value is empty and converts to 0, so the first timer fires as soon as
        // the event loop runs.
        wait = parser.value(demo).toInt() * 1000;
    } else if (parser.isSet(demo) || parser.isSet(search)) {
        // The meter is searched for by scanning, as a user would see it.
        window.Start_Click();
        // If both options are given, --demo sets the waiting time.
        wait = parser.value(parser.isSet(demo) ? demo : search).toInt() * 1000;
    } else if (args.size() > 1) {
        window.openFile(args[1]);
    } else {
        for (std::uint64_t i = 0; i < 140; ++i) {
            const QByteArray f = MeterScript::frame(i);
            Framer::Payload p;
            // The payload is the eight bytes after the frame's first one, so a frame must hold at
            // least nine.
            std::copy_n(reinterpret_cast<const std::uint8_t *>(f.constData()) + 1, 8, p.begin());
            window.session().addReading(p, QDateTime::currentDateTime());
        }
    }
    if (parser.isSet(guide))
        window.Content_Click();
    if (parser.isSet(history)) {
        window.History_Click();
    }
    if (parser.isSet(settings))
        window.Options_Click();
    if (parser.isSet(limitsDialog)) {
        if (parser.isSet(limit)) {
            // Works on a copy and hands it back whole, so limits already set for other kinds are
            // kept. This happens before the Limits dialog is opened below, with 2.9 as the fixed
            // low limit.
            KindLimits given = window.meter().alarm().limits();
            given.setLimits(QStringLiteral("DC V"), {2.9, parser.value(limit).toDouble()});
            window.meter().alarm().setLimits(given);
            window.meter().alarm().setSoundOn(true);
        }
        window.Limits_Click();
    }
    // Nothing fires before exec() at the end of main, so the delay counts on top of the setup
    // above.
    QTimer::singleShot(wait, &app, [&] {
        // Without a window manager nothing maximises: take the room it would.
        if (parser.isSet(maximised) && window.size() == window.minimumSize())
            window.setGeometry(window.screen()->availableGeometry());
        // Typed once the readings are in, so that their kind takes it.
        if (parser.isSet(history) && parser.isSet(limit)) {
            QLineEdit *high = window.history()->highLimitEdit();
            // setText() clears the modified flag and does not emit editingFinished, so the flag is
            // set afterwards and the signal is sent by hand.
            high->setText(parser.value(limit));
            high->setModified(true); // as if typed
            emit high->editingFinished();
        }
        // OK on what was typed: the dialog says what is wrong with it.
        if (parser.isSet(settings) && parser.isSet(address)) {
            // A dialog that is not there is passed over and the other pictures are still taken.
            if (auto *dialog = window.findChild<SettingsDialog *>()) {
                dialog->findChild<PublishingPage *>()->address()->setText(parser.value(address));
                dialog->buttons()->button(QDialogButtonBox::Ok)->click();
            }
        }
        // Returns to the event loop for 300 ms, so that the changes made above are laid out and
        // painted first. The inner function runs after the outer one has returned, so it may use
        // main's variables but none declared in the outer one.
        QTimer::singleShot(300, &app, [&] {
            window.grab().save(args[0]);
            if (parser.isSet(guide))
                window.guide()->grab().save(parser.value(guide));
            if (parser.isSet(history))
                window.history()->grab().save(parser.value(history));
            if (parser.isSet(settings)) {
                // Looked up again by object name and checked, because pressing OK may have closed
                // the dialog in the meantime.
                if (auto *dialog = window.findChild<QDialog *>(QStringLiteral("SettingsDialog")))
                    dialog->grab().save(parser.value(settings));
            }
            if (parser.isSet(limitsDialog) && window.limitsDialog())
                window.limitsDialog()->grab().save(parser.value(limitsDialog));
            // Ends exec() with 0. It has to follow the last save, since this is what lets main
            // return and destroy the window.
            app.quit();
        });
    });
    return app.exec();
}
