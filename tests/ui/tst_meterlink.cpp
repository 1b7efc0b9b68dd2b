// SPDX-License-Identifier: GPL-3.0-or-later
#include "displaypanel.h"
#include "noticebar.h"
#include "scriptedseriallink.h"
#include "statustext.h"
#include "twips.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using State = AcquisitionController::State;

// The window over a scripted meter link: what Start's scan, the readings, a
// lost port and Stop show on the toolbar, the wait text, the log, the grid,
// the panel and the chart.
class TestMeterLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void cleanup();

    void startFindsTheMeterAndShowsItsReadings();
    void lostPortKeepsReadingsUntilItReturns();
    void stopDuringScanLeavesNothingBehind();
    void scanWithoutMeterSaysOncePerStartWhatToCheck();
    void demoMeterTakesCom16OfTwentyPorts();

private:
    MainWindow &w() { return *m_f.window; }
    void openWindow(const QStringList &devices, bool demo = false);
    StatusText *waitText() const { return m_f.child<StatusText>("WaitText"); }
    // Frames `first` to `first + count - 1` of the meter, as it sends them.
    static QByteArray frames(std::uint64_t first, int count);
    // The log holds frames 0 to count - 1, in order.
    void verifyLogHoldsFrames(int count);

    std::unique_ptr<ScriptedSerialLink> m_link;
    WindowFixture m_f;
};

void TestMeterLink::cleanup()
{
    const bool unscripted = m_f.prompter && m_f.prompter->unscripted;
    m_f.close();
    m_link.reset();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

void TestMeterLink::openWindow(const QStringList &devices, bool demo)
{
    m_link = std::make_unique<ScriptedSerialLink>(devices);
    MainWindow::Options options;
    options.serial = m_link.get();
    options.demo = demo;
    m_f.open(options);
    // A probe ends with the bytes the test sends, never by its timer; a
    // lost port is tried again at once.
    w().acquisition().setProbeInterval(24 * 3600 * 1000);
    w().acquisition().setReopenInterval(0);
}

QByteArray TestMeterLink::frames(std::uint64_t first, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += MeterScript::frame(first + std::uint64_t(i));
    return bytes;
}

void TestMeterLink::verifyLogHoldsFrames(int count)
{
    QCOMPARE(m_f.session().log().count(), count);
    for (int i = 0; i < count; ++i) {
        const ReadingRecord &r = m_f.session().log().at(i);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.payload.data()), 8),
                 MeterScript::frame(std::uint64_t(i)).mid(1));
    }
    QCOMPARE(m_f.session().grid().readingRowCount(), count);
}

void TestMeterLink::startFindsTheMeterAndShowsItsReadings()
{
    // COM1 and COM2 do not answer; the meter is on COM3.
    openWindow({"line1", "line2", "meter"});
    m_link->plugIn("meter");
    QSignalSpy plotted(&w(), &MainWindow::plotted);

    w().Toolbar1_ButtonClick(6);
    QCOMPARE(w().acquisition().state(), State::Searching);
    QVERIFY(m_f.toolButton(6)->isChecked());
    QVERIFY(!m_f.toolButton(5)->isChecked());
    QVERIFY(!m_f.toolButton(1)->isEnabled());
    QVERIFY(waitText()->isVisible());
    QCOMPARE(waitText()->text(), QStringLiteral("Looking for the meter on COM1..."));

    QTRY_COMPARE(m_link->openDevice(), QStringLiteral("meter"));
    QCOMPARE(waitText()->text(), QStringLiteral("Looking for the meter on COM3..."));
    // A sample with start bytes: the probe takes the port for the meter.
    m_link->send(frames(0, 3));
    QCOMPARE(w().acquisition().state(), State::Acquiring);
    QCOMPARE(w().acquisition().portNumber(), 3);
    QCOMPARE(m_link->openDevice(), QStringLiteral("meter"));
    QVERIFY(!waitText()->isVisible());
    QVERIFY(m_f.toolButton(6)->isChecked());
    QCOMPARE(m_f.session().log().count(), 0);

    m_link->send(frames(0, 12));
    verifyLogHoldsFrames(12);
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->mainText(), m_f.session().grid().cellText(12, 1));
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->subText(), m_f.session().grid().cellText(12, 3));
    QCOMPARE(m_f.session().windowStart(), 0);
    QCOMPARE(m_f.session().windowEnd(), 11);
    QVERIFY(plotted.wait());
    QVERIFY(m_f.session().isModified());
    QVERIFY(m_f.prompter->asked.isEmpty());

    w().Toolbar1_ButtonClick(5);
    QCOMPARE(w().acquisition().state(), State::Idle);
    QVERIFY(m_link->openDevice().isEmpty());
    QVERIFY(m_f.toolButton(5)->isChecked());
    QVERIFY(!m_f.toolButton(6)->isChecked());
}

void TestMeterLink::lostPortKeepsReadingsUntilItReturns()
{
    openWindow({"meter"});
    m_link->plugIn("meter");
    w().acquisition().setAutoScan(false);
    w().Start_Click();
    QCOMPARE(w().acquisition().state(), State::Acquiring);
    m_link->send(frames(0, 50));

    m_link->pullOut("meter");
    QVERIFY(w().acquisition().isPortLost());
    QVERIFY(waitText()->isVisible());
    QCOMPARE(waitText()->text(), QStringLiteral("COM1 disconnected - waiting for it to return"));
    QVERIFY(m_f.toolButton(6)->isChecked());
    verifyLogHoldsFrames(50);

    QSignalSpy restored(&w().acquisition(), &AcquisitionController::portRestored);
    m_link->plugIn("meter");
    QVERIFY(restored.wait());
    QVERIFY(!waitText()->isVisible());
    QVERIFY(m_f.toolButton(6)->isChecked());
    m_link->send(frames(50, 50));
    verifyLogHoldsFrames(100);
    QCOMPARE(m_f.session().windowStart(), 0);
    QCOMPARE(m_f.session().windowEnd(), 99);

    w().Stop_Click();
    QCOMPARE(w().acquisition().state(), State::Idle);
    QVERIFY(m_link->openDevice().isEmpty());
    QCOMPARE(m_f.session().log().count(), 100);
}

void TestMeterLink::stopDuringScanLeavesNothingBehind()
{
    // COM1 does not answer; COM2 opens and stays silent, the meter waits on COM3.
    openWindow({"line1", "line2", "meter"});
    m_link->plugIn("line2");
    m_link->plugIn("meter");
    QList<int> probed;
    connect(&w().acquisition(), &AcquisitionController::probing, this,
            [&](int port) { probed << port; });

    w().Toolbar1_ButtonClick(6);
    QTRY_COMPARE(m_link->openDevice(), QStringLiteral("line2"));
    w().Toolbar1_ButtonClick(5);
    // Whatever was queued runs now; no further probe may follow.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QCOMPARE(probed, QList<int>({1, 1, 2}));
    QCOMPARE(w().acquisition().state(), State::Idle);
    QVERIFY(m_link->openDevice().isEmpty());
    QVERIFY(m_f.toolButton(5)->isChecked());
    QVERIFY(!m_f.toolButton(6)->isChecked());
    QVERIFY(m_f.toolButton(1)->isEnabled());
    QVERIFY(!waitText()->isVisible());
    QCOMPARE(m_f.session().log().count(), 0);
    QVERIFY(!m_f.session().isModified());
}

void TestMeterLink::scanWithoutMeterSaysOncePerStartWhatToCheck()
{
    // One port that opens and stays silent: every probe ends at once, and
    // the rounds follow each other quickly.
    openWindow({"line1"});
    m_link->plugIn("line1");
    w().acquisition().setProbeInterval(0);
    w().acquisition().setPortNumber(16);
    auto *hint = m_f.child<NoticeBar>("MeterHint");
    QSignalSpy rounds(&w().acquisition(), &AcquisitionController::scanRound);

    w().Toolbar1_ButtonClick(6);
    // The port tried first, named whole in the status text.
    QCOMPARE(waitText()->text(), QStringLiteral("Looking for the meter on COM16..."));
    QVERIFY(waitText()->toolTip().isEmpty());
    QVERIFY(!hint->isVisible());

    QTRY_VERIFY(hint->isVisible());
    QVERIFY(rounds.size() >= 2);
    for (const char *advice : {"cable", "data output", "\"dialout\" group", "SetPort"})
        QVERIFY2(hint->text().contains(QLatin1String(advice)), advice);
    // Said beside the search, which goes on: nothing to answer, nothing held.
    QCOMPARE(w().acquisition().state(), State::Searching);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(m_f.prompter->asked.isEmpty());
    QVERIFY(waitText()->isVisible());
    QVERIFY(waitText()->text().startsWith(QLatin1String("Looking for the meter on COM")));
    // It pushes the grid and the chart down rather than covering them.
    QTRY_VERIFY(hint->geometry().bottom() < m_f.child("Frame1")->geometry().top());
    QVERIFY(hint->geometry().bottom() < m_f.child("Trend")->geometry().top());

    // Put away, it stays away for the rest of this search.
    hint->closeButton()->click();
    QVERIFY(!hint->isVisible());
    const qsizetype seen = rounds.size();
    QTRY_VERIFY(rounds.size() >= seen + 2);
    QVERIFY(!hint->isVisible());

    // Stop takes it away; the next Start says it again after a whole round.
    w().Toolbar1_ButtonClick(5);
    w().Toolbar1_ButtonClick(6);
    QVERIFY(!hint->isVisible());
    QTRY_VERIFY(hint->isVisible());
    w().Toolbar1_ButtonClick(5);
    QVERIFY(!hint->isVisible());
    QTRY_COMPARE(m_f.child("MSFlexGrid")->geometry().top(), twips(3000));
}

void TestMeterLink::demoMeterTakesCom16OfTwentyPorts()
{
    // A machine with twenty serial ports: the demo meter goes where a scan
    // over COM1 to COM16 reaches it, and the ports from COM16 on move up one.
    QStringList devices;
    for (int i = 1; i <= 20; ++i)
        devices << QStringLiteral("line%1").arg(i);
    openWindow(devices, true);

    const PortTable &ports = w().serial().ports();
    QCOMPARE(ports.size(), 21);
    QCOMPARE(ports.devices().mid(0, 15), devices.mid(0, 15));
    QCOMPARE(ports.devices().mid(16), devices.mid(15));
    // COM16 is the simulated meter's terminal.
    QVERIFY2(QFileInfo::exists(ports.device(16)), qPrintable(ports.device(16)));
    QVERIFY(!devices.contains(ports.device(16)));
}

QTEST_MAIN(TestMeterLink)
#include "tst_meterlink.moc"
