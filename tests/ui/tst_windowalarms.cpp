// SPDX-License-Identifier: GPL-3.0-or-later
// The window's alarms with History closed: limits set through Run >
// Limits... and seen in History, the beep and the red glass from the shown
// meter's watch, and one desktop notification per crossing on a real
// session bus whose notification service is this test.

#include "desktopnotifier.h"
#include "displaypanel.h"
#include "historywindow.h"
#include "limitsdialog.h"
#include "meteralarmsettings.h"
#include "publishingsession.h"
#include "uitestsupport.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <csignal>

// org.freedesktop.Notifications as a desktop's service would be: it keeps
// what it is asked to show.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // In order of arrival. init() empties it before each test, so its size is the number of
    // notifications the current test has caused.
    QStringList shown; // "summary | body"

public slots:
    // QtDBus builds the method's D-Bus signature from these parameter types, so the unnamed ones
    // must stay although only summary and body are read. The returned id is the list's new size,
    // so it starts at 1 and is never 0, which noServiceIsSilent() relies on to tell an answer from
    // none.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        // Stored before the signal, so whoever hears notified() already finds the entry in the
        // list.
        shown.append(summary + QStringLiteral(" | ") + body);
        emit notified();
        return uint(shown.size());
    }

signals:
    void notified();
};

namespace {

// A DC volts reading of x.xxx V as the meter link hands it over.
Framer::Payload dcVolts(double volts)
{
    // Rounded, not cut, so a product that lands just under a whole number still gives the intended
    // count. 3.3 V becomes 3300, which is 0x0CE4 and goes out low byte first as 0xE4, 0x0C.
    const int count = int(std::lround(volts * 1000));
    return {10, 1, 0, std::uint8_t(count & 0xFF), std::uint8_t(count >> 8), 0, 0, 0x02};
}

} // namespace

// The bus and the notification service are set up once and serve every test, while init() and
// cleanup() give each test a window of its own. Qt Test runs the slots in the order declared, so
// the test that takes the service's name off the bus comes after those that wait for
// notifications.
class TestWindowAlarms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void alarmsWithHistoryClosed_data();
    void alarmsWithHistoryClosed();
    void aRefusedLimitKeepsTheDialogOpen();
    void sharedLimitsBecomeTheFirstMetersOnce();
    void noServiceIsSilent();

private:
    // Run > Limits...: DC V's high limit typed, the sound as asked, OK.
    void setHighLimit(const QString &typed, bool sound);
    void receive(const QList<double> &values);

    QTemporaryDir m_busFolder;
    QProcess m_bus;
    NotificationService m_service;
    WindowFixture m_fixture;
    // Raised by the beeper that init() hands to the window.
    int m_beeps = 0;
};

void TestWindowAlarms::initTestCase()
{
    WindowFixture::setUpApplication();
    // A session bus of the test's own, on a socket in its folder.
    const QString config = m_busFolder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                   "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                   "</busconfig>\n")
                   .arg(m_busFolder.path())
                   .toUtf8());
    // Closing flushes what was written; the daemon started next has to read a complete file.
    file.close();
    // The configuration names only a folder, so the daemon picks the socket's name and the printed
    // address is how the test learns it. With --nofork the daemon stays the very process m_bus
    // tracks, which lets cleanupTestCase() end it by its process id.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                 QStringLiteral("--nofork")});
    QVERIFY(m_bus.waitForStarted());
    // Waits for a whole line, since the output may arrive in pieces and a partial address would
    // not connect.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything asks for the session bus: the window's notifier finds it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A named connection apart from sessionBus(), which the window's side uses, so that
    // notifications really travel through the daemon.
    QDBusConnection service
        = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("service"));
    QVERIFY(service.isConnected());
    // The object is registered before the name is claimed: a caller that finds the name also finds
    // something there to answer. Slots alone are exported, so notified() stays inside the test.
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_service,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

void TestWindowAlarms::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    // processId() is 0 once the process is not running, and kill() with 0 would signal the test's
    // own process group.
    if (m_bus.state() == QProcess::Running) {
        ::kill(pid_t(m_bus.processId()), SIGTERM);
        // Waits for the daemon to go before the members are destroyed, the folder with its socket
        // among them.
        m_bus.waitForFinished(10000);
    }
}

void TestWindowAlarms::init()
{
    m_fixture.open();
    // Set anew for each test because the window is new; beeps are counted here.
    m_fixture.window->setBeeper([this] { ++m_beeps; });
    m_beeps = 0;
    m_service.shown.clear();
}

void TestWindowAlarms::cleanup()
{
    m_fixture.close();
}

// Leaves DC V's low limit as it is. The dialog is filled and accepted in code, so no event loop
// has to run in between.
void TestWindowAlarms::setHighLimit(const QString &typed, bool sound)
{
    m_fixture.action("Limits")->trigger();
    LimitsDialog *dialog = m_fixture.window->limitsDialog();
    QVERIFY(dialog && dialog->isVisible());
    dialog->highEdit(QStringLiteral("DC V"))->setText(typed);
    dialog->soundBox()->setChecked(sound);
    // With no hold, the rows below expect a single reading past the limit to count as a crossing.
    dialog->holdBox()->setValue(0);
    // accept() leaves the dialog open when it refuses a field, so its closing shows that the limit
    // was taken.
    dialog->accept();
    QVERIFY(!dialog->isVisible());
}

// Emits the acquisition's own signal, so no serial link is needed. The beeps and the glass are
// compared right after this returns, without waiting, so the window has to handle each frame
// within the emit.
void TestWindowAlarms::receive(const QList<double> &values)
{
    for (const double v : values)
        emit m_fixture.window->acquisition().frameReceived(dcVolts(v));
}

// Every row runs against a high limit of 3.6 V. A crossing is a reading above it that does not
// follow another one above it, and the glass is red at the end if the last reading is above.
void TestWindowAlarms::alarmsWithHistoryClosed_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("active"); // the window is the one in use
    QTest::addColumn<int>("crossings");
    QTest::addColumn<bool>("glassAtEnd");

    QTest::newRow("a spike") << QList<double> {3.3, 4.1, 3.3} << true << false << 1 << false;
    // Five readings in a row lie above 3.6 V, yet they make one crossing; the last, 4.4, leaves
    // the glass red.
    QTest::newRow("a long excursion, once")
        << QList<double> {3.3, 4.0, 4.1, 4.2, 4.3, 4.4} << true << false << 1 << true;
    // The first 3.7 counts although nothing came before it, and each 3.5 ends an excursion, which
    // gives three crossings.
    QTest::newRow("flapping: each crossing")
        << QList<double> {3.7, 3.5, 3.7, 3.5, 3.7} << true << false << 3 << true;
    // The same values as the spike: no beep is expected, but the notification still is.
    QTest::newRow("without sound") << QList<double> {3.3, 4.1, 3.3} << false << false << 1 << false;
    // The beep is still expected here; being the active window holds back the notification alone.
    QTest::newRow("at the window: no notification")
        << QList<double> {3.3, 4.1} << true << true << 1 << true;
}

void TestWindowAlarms::alarmsWithHistoryClosed()
{
    QFETCH(QList<double>, values);
    QFETCH(bool, sound);
    QFETCH(bool, active);
    QFETCH(int, crossings);
    QFETCH(bool, glassAtEnd);

    setHighLimit(QStringLiteral("3.6 V"), sound);
    // History shows the limits it never set, without being opened.
    HistoryWindow *history = m_fixture.window->history();
    QVERIFY(!history->isVisible());
    // Only the high limit was typed, so the low one has no value.
    QCOMPARE(history->limits(QStringLiteral("DC V")), (Limits {std::nullopt, 3.6}));

    // Another window in use, or this one.
    QWidget elsewhere;
    if (active) {
        m_fixture.window->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.window->isActiveWindow(), 10000);
    } else {
        elsewhere.show();
        elsewhere.activateWindow();
        // Activation is a request that takes effect later, and the readings must not arrive before
        // it has.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture.window->isActiveWindow(), 10000);
    }

    auto *panel = m_fixture.child<DisplayPanel>("Frame1");
    QSignalSpy notified(&m_service, &NotificationService::notified);
    receive(values);
    QCOMPARE(m_beeps, sound ? crossings : 0);
    QCOMPARE(panel->glassAlarm(), glassAtEnd);
    if (active) {
        // A ping on the window's bus to the service arrives after any
        // notification sent before it.
        QDBusPendingCallWatcher ping(QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                           QStringLiteral("/org/freedesktop/Notifications"),
                                           QStringLiteral("org.freedesktop.DBus.Peer"),
                                           QStringLiteral("Ping"))));
        QSignalSpy answered(&ping, &QDBusPendingCallWatcher::finished);
        QVERIFY(answered.wait(10000));
        // An error would mean the service was not reached, and an empty list would then prove
        // nothing.
        QVERIFY(!ping.isError());
        QCOMPARE(m_service.shown.size(), 0);
        return;
    }
    // Notifications pass through the daemon and come back by the event loop, so unlike the beeps
    // they have to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.shown.size(), crossings, 10000);
    // first() needs a non-empty list: each row that gets this far expects at least one crossing.
    const QString first = m_service.shown.first();
    qInfo().noquote() << "notification:" << first;
    QVERIFY2(first.startsWith(QStringLiteral("Meter ")), qPrintable(first));
    QVERIFY2(first.contains(QStringLiteral("DC V above its high limit")), qPrintable(first));
    QVERIFY2(first.contains(QStringLiteral("is above the high limit of 3.6 V")), qPrintable(first));
}

void TestWindowAlarms::aRefusedLimitKeepsTheDialogOpen()
{
    m_fixture.action("Limits")->trigger();
    LimitsDialog *dialog = m_fixture.window->limitsDialog();
    QVERIFY(dialog);
    // Each field reads well by itself; it is the pair that is refused, with the low limit of 4 V
    // above the high one of 3 V.
    dialog->lowEdit(QStringLiteral("DC V"))->setText(QStringLiteral("4 V"));
    dialog->highEdit(QStringLiteral("DC V"))->setText(QStringLiteral("3 V"));
    dialog->accept();
    QVERIFY(dialog->isVisible());
    QVERIFY2(dialog->message().startsWith(QStringLiteral("DC V: ")), qPrintable(dialog->message()));
    // The refused accept() must not have stored either half of the pair.
    QVERIFY(!m_fixture.window->meter().alarm().limits().limits(QStringLiteral("DC V")).isSet());
    // Limits kept with the meter come back with the next window, once the
    // meter is known (found on its port).
    dialog->lowEdit(QStringLiteral("DC V"))->setText(QStringLiteral("2.9"));
    // The high field still holds the 3 V typed before, so 2.9 and 3.0 are what is taken now.
    dialog->accept();
    QVERIFY(!dialog->isVisible());
    m_fixture.window->meter().publishing().setMeter(1, QStringLiteral("/dev/ttyUSB7"), QString());
    const QString settings = m_fixture.state->filePath(QStringLiteral("Voltari.conf"));
    // The first window is gone before the second opens the same settings file. The journal and
    // outbox folders are new, so the limits can come back through the settings alone.
    m_fixture.window.reset();
    MainWindow::Options options;
    options.settingsFile = settings;
    auto again = std::make_unique<QTemporaryDir>();
    options.journalFolder = again->path();
    options.outboxFolder = again->filePath(QStringLiteral("outbox"));
    options.prompter = m_fixture.prompter.get();
    MainWindow next(options);
    QCOMPARE(next.meter().alarm().limits().limits(QStringLiteral("DC V")), (Limits {2.9, 3.0}));
}

void TestWindowAlarms::sharedLimitsBecomeTheFirstMetersOnce()
{
    // The window from init() has to go: the old settings must be in the file before a window is
    // built on it.
    m_fixture.close();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Voltari.conf"));
    {
        // Leaving the block destroys this object, which writes the values to the file.
        QSettings old(file, QSettings::IniFormat);
        old.beginWriteArray(QStringLiteral("HistoryLimits"), 1);
        old.setArrayIndex(0);
        old.setValue(QStringLiteral("kind"), QStringLiteral("DC V"));
        old.setValue(QStringLiteral("high"), 3.5);
        old.endArray();
        old.setValue(QStringLiteral("History/sound"), true);
    }
    MainWindow::Options options;
    options.settingsFile = file;
    m_fixture.open(options);
    MeterAlarm &alarm = m_fixture.window->meter().alarm();
    QCOMPARE(alarm.limits().limits(QStringLiteral("DC V")), (Limits {std::nullopt, 3.5}));
    QVERIFY(alarm.soundOn());
    // Found on its port, the meter keeps them as its own.
    m_fixture.window->meter().publishing().setMeter(1, QStringLiteral("/dev/ttyUSB7"), QString());
    // A further meter starts with none of its own.
    MeterSession *second = m_fixture.window->addMeter(2);
    QVERIFY(second->alarm().limits().isEmpty());
    m_fixture.window->showMeter(0);
    QSettings kept(file, QSettings::IniFormat);
    // beginWriteArray() stores the array's length under this key, so its absence shows that the
    // shared limits were removed once the meter took them over.
    QVERIFY(!kept.contains(QStringLiteral("HistoryLimits/size")));
    QVERIFY(MeterAlarmSettings::has(
        kept, PublishPreferences::meterGroup(QString(), QStringLiteral("/dev/ttyUSB7"))));
}

void TestWindowAlarms::noServiceIsSilent()
{
    // The desktop has no notification service: the call comes back with
    // nothing, at once, and nothing is said.
    QDBusConnection service = QDBusConnection(QStringLiteral("service"));
    QVERIFY(service.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    DesktopNotifier notifier;
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    notifier.notify(QStringLiteral("summary"), QStringLiteral("body"));
    QVERIFY(answered.wait(10000));
    // Notify() never returns 0, so this value cannot have come from the service.
    QCOMPARE(answered.first().first().toUInt(), 0u);
    // Puts the name back, leaving the bus as initTestCase() set it up.
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

QTEST_MAIN(TestWindowAlarms)
#include "tst_windowalarms.moc"
