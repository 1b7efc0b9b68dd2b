/*
 * Runs the whole main window on serial lines that stay silent, send steadily, hang up or do not
 * open, and checks scanning, reception, reopening and stopping. A test makes its lines first, and
 * the order of the paths it gives the window sets their COM numbers. Start then looks for a meter,
 * or opens the port directly when scanning is off, and the logged payloads are compared with the
 * frames MeterScript makes. Reception runs in the event loop, so the tests wait for a state or a
 * count before they check the rest.
 */
#include "displaypanel.h"
#include "metersimulator.h"
#include "pseudoterminal.h"
#include "serialcomponent.h"
#include "uitestsupport.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

using State = AcquisitionController::State;

// Readings from simulated meters on pseudo-terminals, through Start, the
// acquisition and the window's log, grid, panel and chart.
class TestReception : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void cleanup();

    void startFindsTheMeterAndShowsItsReadings();
    void hangUpKeepsReadingsAndReopensThePort();
    void stopDuringScanEndsWithoutOpening();
    void demoMeterIsWithinReachOfTheScan();

private:
    // Usable only once the window exists, after openWindow() or after a test has set m_f.window
    // itself.
    MainWindow &w() { return *m_f.window; }
    QString silentPort();
    MeterSimulator &meter(const QString &scenario, bool fast, const QString &link = QString());
    void openWindow(const QStringList &ports);
    QByteArray payloadAt(int index) const;

    // The window knows these ports just by path, so the lines are held here until cleanup().
    std::vector<std::unique_ptr<PseudoTerminal>> m_silent;
    std::vector<std::unique_ptr<MeterSimulator>> m_meters;
    WindowFixture m_f;
};

void TestReception::cleanup()
{
    // Read while the prompter is still there but checked last: a failing QVERIFY2 returns at once,
    // and would otherwise leave the window and the lines to the next test.
    const bool unscripted = m_f.prompter && m_f.prompter->unscripted;
    m_f.close();
    m_meters.clear();
    m_silent.clear();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

QString TestReception::silentPort()
{
    auto pty = std::make_unique<PseudoTerminal>();
    // QVERIFY returns without a value, so it cannot be used in a function that returns a string;
    // qFatal() ends the run instead.
    if (!pty->open())
        qFatal("cannot open a pseudo-terminal: %s", qPrintable(pty->errorString()));
    m_silent.push_back(std::move(pty));
    return m_silent.back()->portPath();
}

MeterSimulator &TestReception::meter(const QString &scenario, bool fast, const QString &link)
{
    auto sim = std::make_unique<MeterSimulator>();
    QString error;
    if (!sim->start(scenario, fast, link, &error))
        qFatal("cannot start the simulator: %s", qPrintable(error));
    m_meters.push_back(std::move(sim));
    // The reference stays good when m_meters grows, because the vector moves the pointers and not
    // the simulators.
    return *m_meters.back();
}

void TestReception::openWindow(const QStringList &ports)
{
    m_f.open(PortTable(ports));
    // The acquisition comes with the window, so the interval can be set only after opening, and
    // before a test presses Start.
    w().acquisition().setProbeInterval(1000);
}

QByteArray TestReception::payloadAt(int index) const
{
    const ReadingRecord &r = m_f.session().log().at(index);
    // Copies the 8 bytes by length, so a zero byte in the payload does not end the copy early.
    return {reinterpret_cast<const char *>(r.payload.data()), 8};
}

void TestReception::startFindsTheMeterAndShowsItsReadings()
{
    const QString meterPort = meter(QStringLiteral("steady"), false).portPath();
    // Two silent ports come first, so the scan has to get past COM1 and COM2 before it finds the
    // meter on COM3.
    openWindow({silentPort(), silentPort(), meterPort});
    QSignalSpy plotted(&w(), &MainWindow::plotted);
    w().Toolbar1_ButtonClick(6);
    QVERIFY(m_f.window->acquisition().isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(w().acquisition().state(), State::Acquiring, 10000);
    QCOMPARE(w().acquisition().portNumber(), 3);
    QVERIFY(!m_f.child<QLineEdit>("WaitText")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_f.session().log().count() >= 12, 5000);
    w().Toolbar1_ButtonClick(5);
    QVERIFY(!w().serial().portOpen());
    // Taken after the stop, so the count holds still for all the comparisons below.
    const int count = m_f.session().log().count();

    // Reception may begin inside a frame, and an accidental start byte may
    // make one stray reading; from then on the log holds the meter's
    // readings in the order it sent them.
    const auto matchesFrom = [&](int first, std::uint64_t frame) {
        // Entry first must be the given frame and each later entry the next one: with first 1 and
        // frame 40, entry 2 must be frame 41. mid(1) drops the start byte, which the log does not
        // keep.
        for (int i = first; i < count; ++i)
            if (payloadAt(i) != MeterScript::frame(frame + std::uint64_t(i - first)).mid(1))
                return false;
        return true;
    };
    bool aligned = false;
    // Where the meter was in its sequence is unknown, so every start up to frame 9999 is tried,
    // first with entry 0 and then with entry 0 skipped as the stray. With at least 12 readings, 11
    // or more in a row must fit, so a chance match is unlikely.
    for (int first = 0; first < 2 && !aligned; ++first)
        for (std::uint64_t frame = 0; frame < 10'000 && !aligned; ++frame)
            aligned = matchesFrom(first, frame);
    QVERIFY2(aligned, "the readings are not the meter's frames in order");

    QCOMPARE(m_f.session().grid().readingRowCount(), count);
    // Grid rows of readings count from 1 but log indexes from 0: with 12 readings the last is grid
    // row 12, while windowEnd() is 11.
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->mainText(),
             m_f.session().grid().cellText(count, 1));
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->subText(), m_f.session().grid().cellText(count, 3));
    QCOMPARE(m_f.session().windowEnd(), count - 1);
    QVERIFY(plotted.count() >= 1);
    QVERIFY(m_f.session().files().LogModified());
    QVERIFY(m_f.prompter->asked.isEmpty());
}

void TestReception::hangUpKeepsReadingsAndReopensThePort()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    // The window is given the link as its port, so the meter can be found under the same path
    // after the hang-up. The long silence at the end keeps further frames away, so exactly 100
    // readings can be expected.
    meter(QStringLiteral("frames:50,silence:500,hangup:1500,silence:3500,frames:50,silence:100000"),
          true, link);
    openWindow({link});
    // Without a scan Start opens the port directly, so the state is checked at once, with no
    // waiting.
    w().acquisition().setAutoScan(false);
    w().Start_Click();
    QCOMPARE(w().acquisition().state(), State::Acquiring);

    QTRY_VERIFY_WITH_TIMEOUT(w().acquisition().isPortLost(), 5000);
    QVERIFY(m_f.child<QLineEdit>("WaitText")->isVisible());
    QVERIFY2(m_f.child<QLineEdit>("WaitText")->text().contains(QLatin1String("COM1 disconnected")),
             qPrintable(m_f.child<QLineEdit>("WaitText")->text()));
    // Losing the port ends neither the log nor the run: the 50 readings stay, and the acquisition
    // keeps running so that it can reopen the port.
    QCOMPARE(m_f.session().log().count(), 50);
    QVERIFY(m_f.window->acquisition().isRunning());

    QTRY_VERIFY_WITH_TIMEOUT(!w().acquisition().isPortLost(), 5000);
    QVERIFY(!m_f.child<QLineEdit>("WaitText")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_f.session().log().count(), 100, 8000);
    // No search for a start here: entry 0 must be frame 0, and the sequence must go on across the
    // gap, with entry 49 as frame 49 and entry 50, the first after the return, as frame 50.
    for (int i = 0; i < 100; ++i)
        QCOMPARE(payloadAt(i), MeterScript::frame(std::uint64_t(i)).mid(1));
    QCOMPARE(m_f.session().grid().readingRowCount(), 100);
    QCOMPARE(m_f.session().windowStart(), 0);
    QCOMPARE(m_f.session().windowEnd(), 99);

    w().Stop_Click();
    QVERIFY(!w().serial().portOpen());
    QCOMPARE(w().acquisition().state(), State::Idle);
    QCOMPARE(m_f.session().log().count(), 100);
}

void TestReception::stopDuringScanEndsWithoutOpening()
{
    const QString meterPort = meter(QStringLiteral("steady"), false).portPath();
    openWindow({silentPort(), silentPort(), meterPort});
    QList<int> probed;
    connect(&w().acquisition(), &AcquisitionController::probing, this, [&](int port) {
        probed << port;
        // The stop comes from a timer, so it arrives through the event loop after the signal has
        // returned, with the probe of COM2 under way.
        if (port == 2)
            QTimer::singleShot(100, &w(), [this] { w().Toolbar1_ButtonClick(5); });
    });
    w().Toolbar1_ButtonClick(6);
    QTRY_COMPARE_WITH_TIMEOUT(w().acquisition().state(), State::Idle, 5000);
    // Whatever was queued runs now; no further probe may follow.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // COM1 is probed twice before COM2. COM3, where the meter is, must not appear, since the stop
    // came before the scan got there.
    QCOMPARE(probed, QList<int>({1, 1, 2}));
    QCOMPARE(w().acquisition().state(), State::Idle);
    QVERIFY(!w().serial().portOpen());
    QVERIFY(!m_f.window->acquisition().isRunning());
    QVERIFY(m_f.toolButton(5)->isChecked());
    QVERIFY(!m_f.toolButton(6)->isChecked());
    QVERIFY(m_f.toolButton(1)->isEnabled());
    QVERIFY(!m_f.child<QLineEdit>("WaitText")->isVisible());
    // A scan stopped before it finds a meter leaves nothing to save.
    QCOMPARE(m_f.session().log().count(), 0);
    QVERIFY(!m_f.session().files().LogModified());
}

void TestReception::demoMeterIsWithinReachOfTheScan()
{
    // A machine with twenty serial ports (none of which opens here): the
    // demo meter must still be among COM1 to COM16, where a scan looks.
    QStringList ports;
    for (int i = 0; i < 20; ++i)
        ports << QStringLiteral("/dev/voltari-test-none-%1").arg(i);
    // Built by hand because openWindow() has no way to ask for the demo meter. The options take a
    // plain pointer, so the fixture owns the prompter, where cleanup() also looks for unexpected
    // questions.
    m_f.prompter = std::make_unique<ScriptedPrompter>();
    MainWindow::Options options;
    options.ports = PortTable(ports);
    options.demo = true;
    options.prompter = m_f.prompter.get();
    m_f.window = std::make_unique<MainWindow>(options);
    m_f.window->show();
    w().acquisition().setProbeInterval(1000);
    QCOMPARE(w().serial().ports().size(), 21);

    w().Toolbar1_ButtonClick(6);
    QTRY_COMPARE_WITH_TIMEOUT(w().acquisition().state(), State::Acquiring, 10000);
    // The demo meter takes the sixteenth place instead of following the twenty ports as COM21, and
    // the fifteen ports before it keep their numbers.
    QCOMPARE(w().acquisition().portNumber(), 16);
    QCOMPARE(w().serial().ports().devices().mid(0, 15), ports.mid(0, 15));
    QTRY_VERIFY_WITH_TIMEOUT(w().session().log().count() >= 2, 5000);
    w().Toolbar1_ButtonClick(5);
    QVERIFY(!w().serial().portOpen());
}

QTEST_MAIN(TestReception)
#include "tst_reception.moc"
