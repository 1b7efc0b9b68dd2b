// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisitioncontroller.h"
#include "manualtimer.h"
#include "metersimulator.h"
#include "pseudoterminal.h"
#include "serialcomponent.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using State = AcquisitionController::State;
using Wait = AcquisitionController::Wait;

// Start, Stop and reception against simulated meters on pseudo-terminals.
// The controller's timers are the test's: a probe of a port the test keeps
// silent ends at once, as it would after its two seconds, a pause of no
// time at the next pass of the event loop, and every other wait when the
// test fires it. Nothing here waits on the controller's clock.
class TestAcquisition : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scanFindsTheMeterAndStartUsesItFirstNextTime();
    void scanReachesAMeterPlacedWithinReachOfTwentyPorts();
    void storedPortNeedsOneStartByteScannedPortTwo();
    void portWithFifteenBytesIsPassedOver();
    void stopDuringScanEndsWithoutOpening();
    void roundWithoutAnOpenPortPausesBeforeTheNext();
    void fixedPortThatCannotOpenReturnsToIdle();
    void hangUpKeepsReadingsAndReopensThePort();
    void hungUpLineLeavesNoLinkToAnotherTerminal();
    void floodWithGarbageBurstsLosesOnlyWhatBurstsDestroy();
    void frameAndOneByteThenTheRestGivesTwoReadingsAtOnce();
    void everyFrameArrivesWhateverThePieceSize_data();
    void everyFrameArrivesWhateverThePieceSize();
    void halfAFrameCutOffByAHangUpIsNeverCompleted();
    void bytesOneByOneWakeTheReaderOncePerFrame();
    void scanFindsAnAdapterPluggedInAfterStartUp();
    void scanPassesOverPortsInUse();

private:
    QString silentPort();
    QString meter(const QString &scenario, bool fast, const QString &link = QString());
    void makeController(const QStringList &ports);
    void makeController(const PortTable &ports);
    // A fixed port on a terminal the test writes to itself.
    PseudoTerminal &ownLine(const QString &link = QString());
    // Writes bytes and waits until the component has read them, so each
    // write arrives as one read.
    bool deliver(PseudoTerminal &line, const QByteArray &bytes);
    QList<int> probes() const;
    // Ends the timer's present wait at the next pass of the event loop.
    static void fireSoon(ManualTimer *timer);

    std::vector<std::unique_ptr<PseudoTerminal>> m_silent;
    std::vector<std::unique_ptr<MeterSimulator>> m_meters;
    std::unique_ptr<SerialComponent> m_comm;
    std::unique_ptr<AcquisitionController> m_controller;
    std::unique_ptr<QSignalSpy> m_probing;
    std::vector<Framer::Payload> m_frames;
    // The controller's timers, owned by it.
    ManualTimer *m_probeTimer = nullptr;
    ManualTimer *m_pauseTimer = nullptr;
    ManualTimer *m_reopenTimer = nullptr;
    // COM numbers whose probes end by their timer at once.
    QSet<int> m_silentPorts;
};

void TestAcquisition::init()
{
    m_frames.clear();
    m_silentPorts.clear();
}

void TestAcquisition::cleanup()
{
    m_probing.reset();
    m_controller.reset();
    m_probeTimer = m_pauseTimer = m_reopenTimer = nullptr;
    m_comm.reset();
    m_meters.clear();
    m_silent.clear();
}

QString TestAcquisition::silentPort()
{
    auto pty = std::make_unique<PseudoTerminal>();
    if (!pty->open())
        qFatal("cannot open a pseudo-terminal: %s", qPrintable(pty->errorString()));
    m_silent.push_back(std::move(pty));
    return m_silent.back()->portPath();
}

QString TestAcquisition::meter(const QString &scenario, bool fast, const QString &link)
{
    auto sim = std::make_unique<MeterSimulator>();
    QString error;
    if (!sim->start(scenario, fast, link, &error))
        qFatal("cannot start the simulator: %s", qPrintable(error));
    m_meters.push_back(std::move(sim));
    return m_meters.back()->portPath();
}

void TestAcquisition::makeController(const QStringList &ports)
{
    makeController(PortTable(ports));
}

void TestAcquisition::makeController(const PortTable &ports)
{
    m_comm = std::make_unique<SerialComponent>(ports);
    m_controller = std::make_unique<AcquisitionController>(
        m_comm.get(), [this](Wait wait) -> std::unique_ptr<AcquisitionTimer> {
            auto timer = std::make_unique<ManualTimer>();
            switch (wait) {
            case Wait::Probe:
                m_probeTimer = timer.get();
                break;
            case Wait::Pause:
                m_pauseTimer = timer.get();
                break;
            case Wait::Reopen:
                m_reopenTimer = timer.get();
                break;
            }
            return timer;
        });
    connect(m_probeTimer, &ManualTimer::started, this, [this] {
        if (m_silentPorts.contains(m_comm->commPort()))
            fireSoon(m_probeTimer);
    });
    connect(m_pauseTimer, &ManualTimer::started, this, [this](int ms) {
        if (ms == 0)
            fireSoon(m_pauseTimer);
    });
    m_probing = std::make_unique<QSignalSpy>(m_controller.get(), &AcquisitionController::probing);
    connect(m_controller.get(), &AcquisitionController::frameReceived, this,
            [this](const Framer::Payload &p) { m_frames.push_back(p); });
}

void TestAcquisition::fireSoon(ManualTimer *timer)
{
    const int start = timer->starts();
    QMetaObject::invokeMethod(
        timer,
        [timer, start] {
            if (timer->starts() == start)
                timer->fire();
        },
        Qt::QueuedConnection);
}

QList<int> TestAcquisition::probes() const
{
    QList<int> ports;
    for (const QList<QVariant> &args : *m_probing)
        ports << args.at(0).toInt();
    return ports;
}

void TestAcquisition::scanFindsTheMeterAndStartUsesItFirstNextTime()
{
    makeController({silentPort(), silentPort(), meter("steady", false)});
    m_silentPorts = {1, 2};
    m_controller->start();
    QCOMPARE(m_controller->state(), State::Searching);
    QCOMPARE(m_probeTimer->interval(), AcquisitionController::DefaultProbeIntervalMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Acquiring, 10000);
    QCOMPARE(m_controller->portNumber(), 3);
    // The stored COM1 first, then the scan from COM1.
    QCOMPARE(probes(), QList<int>({1, 1, 2, 3}));
    QTRY_VERIFY_WITH_TIMEOUT(m_frames.size() >= 3, 5000);
    QCOMPARE(m_frames[0][0] & 0xF0, 0); // a function code, not a stray byte

    m_controller->stop();
    QCOMPARE(m_controller->state(), State::Idle);
    QVERIFY(!m_comm->portOpen());
    m_probing->clear();
    m_controller->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Acquiring, 5000);
    QCOMPARE(probes(), QList<int>({3}));
}

void TestAcquisition::scanReachesAMeterPlacedWithinReachOfTwentyPorts()
{
    // Twenty ports that do not open, as on a machine with many serial ports:
    // a meter placed within reach (as the demo meter is) is found on COM16.
    QStringList devices;
    for (int i = 0; i < 20; ++i)
        devices << QStringLiteral("/dev/voltari-test-none-%1").arg(i);
    PortTable table(devices);
    QCOMPARE(table.placeWithinReach(meter("steady", false)), 16);
    makeController(table);
    m_controller->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Acquiring, 10000);
    QCOMPARE(m_controller->portNumber(), 16);
    QCOMPARE(probes(), QList<int>({1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    QTRY_VERIFY_WITH_TIMEOUT(m_frames.size() >= 2, 5000);
}

void TestAcquisition::storedPortNeedsOneStartByteScannedPortTwo()
{
    // One start byte in every 20 bytes: enough for the port that worked
    // before, not for a port found by scanning.
    const QString sparse = meter("sparse", false);
    makeController({sparse});
    m_controller->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Acquiring, 5000);
    QCOMPARE(probes(), QList<int>({1}));
    m_controller->stop();
    cleanup();

    makeController({silentPort(), meter("sparse", false)});
    m_silentPorts = {1};
    QSignalSpy states(m_controller.get(), &AcquisitionController::stateChanged);
    m_controller->start();
    QTRY_VERIFY_WITH_TIMEOUT(probes().count(2) >= 2, 10000);
    QCOMPARE(m_controller->state(), State::Searching);
    m_controller->stop();
    QCOMPARE(m_controller->state(), State::Idle);
    for (const auto &args : states)
        QVERIFY(args.at(0).value<State>() != State::Acquiring);
}

void TestAcquisition::portWithFifteenBytesIsPassedOver()
{
    auto shortPort = std::make_unique<PseudoTerminal>();
    QVERIFY(shortPort->open());
    PseudoTerminal *line = shortPort.get();
    m_silent.push_back(std::move(shortPort));
    makeController({line->portPath(), meter("steady", false)});

    // Fifteen bytes, all start bytes, while the first probe waits; then its
    // time is up. Later probes of the port find it silent.
    m_controller->start();
    QCOMPARE(probes(), QList<int>({1}));
    QCOMPARE(line->write(QByteArray(15, 0x55).constData(), 15), qint64(15));
    QTRY_COMPARE_WITH_TIMEOUT(m_comm->inBufferCount(), qint64(15), 5000);
    m_silentPorts = {1};
    QVERIFY(m_probeTimer->fire());
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Acquiring, 10000);
    QCOMPARE(m_controller->portNumber(), 2);
    QCOMPARE(probes(), QList<int>({1, 1, 2}));
}

void TestAcquisition::stopDuringScanEndsWithoutOpening()
{
    makeController({silentPort(), silentPort(), meter("steady", false)});
    m_silentPorts = {1};
    QSignalSpy states(m_controller.get(), &AcquisitionController::stateChanged);
    m_controller->start();
    // Stop while the probe of COM2 waits.
    QTRY_VERIFY_WITH_TIMEOUT(probes().contains(2), 5000);
    QVERIFY(m_probeTimer->isActive());
    m_controller->stop();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Idle, 5000);
    QVERIFY(!m_comm->portOpen());
    QVERIFY(!m_probeTimer->isActive());
    QVERIFY(!m_pauseTimer->isActive());
    // Whatever was queued runs now; no further probe may follow.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(probes(), QList<int>({1, 1, 2}));
    QCOMPARE(m_controller->state(), State::Idle);
    for (const auto &args : states)
        QVERIFY(args.at(0).value<State>() != State::Acquiring);
}

void TestAcquisition::roundWithoutAnOpenPortPausesBeforeTheNext()
{
    // No port opens: a round costs no time, so the next waits a little.
    makeController({QStringLiteral("/dev/voltari-test-none-0")});
    QSignalSpy rounds(m_controller.get(), &AcquisitionController::scanRound);
    const auto idlePause = [this] {
        return m_pauseTimer->isActive()
            && m_pauseTimer->interval() == AcquisitionController::IdleRoundPauseMs;
    };
    m_controller->start();
    QTRY_VERIFY_WITH_TIMEOUT(idlePause(), 5000);
    QCOMPARE(rounds.count(), 1);
    QCOMPARE(probes().size(), 1 + PortTable::MaxPortNumber); // the stored port, then a round

    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(probes().size(), 1 + PortTable::MaxPortNumber);
    QVERIFY(!m_probeTimer->isActive());

    QVERIFY(m_pauseTimer->fire());
    QCOMPARE(rounds.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(idlePause(), 5000);
    QCOMPARE(probes().size(), 1 + 2 * PortTable::MaxPortNumber);
    QCOMPARE(m_controller->state(), State::Searching);
    m_controller->stop();
    QVERIFY(!m_pauseTimer->isActive());
}

void TestAcquisition::fixedPortThatCannotOpenReturnsToIdle()
{
    makeController({silentPort(), QStringLiteral("/dev/voltari-no-such-port")});
    QSignalSpy failed(m_controller.get(), &AcquisitionController::openFailed);
    m_controller->setAutoScan(false);
    for (int port : {2, 5}) {
        failed.clear();
        m_controller->setPortNumber(port);
        m_controller->start();
        QCOMPARE(m_controller->state(), State::Idle);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed[0][0].toInt(), port);
        QVERIFY(!failed[0][2].toString().isEmpty());
    }
    QVERIFY(probes().isEmpty());
}

void TestAcquisition::hangUpKeepsReadingsAndReopensThePort()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    meter("frames:50,silence:500,hangup:1500,silence:3500,frames:50,silence:100000", true, link);
    makeController({link});
    m_controller->setAutoScan(false);
    QSignalSpy lost(m_controller.get(), &AcquisitionController::portLost);
    QSignalSpy restored(m_controller.get(), &AcquisitionController::portRestored);
    QSignalSpy returned(m_meters.back().get(), &MeterSimulator::lineReturned);
    m_controller->start();
    QCOMPARE(m_controller->state(), State::Acquiring);

    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QCOMPARE(m_controller->state(), State::Acquiring);
    QCOMPARE(int(m_frames.size()), 50);
    // The port is tried again when the reopen timer says; once the meter
    // has returned the line, that try finds it.
    QVERIFY(m_reopenTimer->isActive());
    QCOMPARE(m_reopenTimer->interval(), AcquisitionController::ReopenIntervalMs);
    QTRY_COMPARE_WITH_TIMEOUT(returned.count(), 1, 5000);
    QVERIFY(m_reopenTimer->fire());
    QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 5000);
    QVERIFY(!m_reopenTimer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(int(m_frames.size()), 100, 8000);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_frames[i].data()), 8),
                 MeterScript::frame(std::uint64_t(i)).mid(1));
    m_controller->stop();
    QVERIFY(!m_comm->portOpen());
}

void TestAcquisition::hungUpLineLeavesNoLinkToAnotherTerminal()
{
    // While the line is down its device number is free, and the system
    // gives it to the next terminal opened, perhaps another program's: a
    // reader reopening the link then read that terminal's bytes (the soak
    // saw every other 4 KB go missing when two ran at once).
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    PseudoTerminal line;
    QVERIFY(line.open(link));
    QCOMPARE(QFileInfo(link).symLinkTarget(), line.devicePath());
    line.close();
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(line.open(link));
    QCOMPARE(QFileInfo(link).symLinkTarget(), line.devicePath());
}

void TestAcquisition::floodWithGarbageBurstsLosesOnlyWhatBurstsDestroy()
{
    // 100 blocks of 1000 frames, each followed by a burst of 1 to 100 bytes
    // that hold no start byte.
    QStringList steps;
    for (int i = 0; i < 100; ++i)
        steps << QStringLiteral("frames:1000")
              << QStringLiteral("garbage:%1").arg(1 + i * 37 % 100);
    steps << QStringLiteral("silence:100000");
    meter(steps.join(u','), true);
    makeController({m_meters.back()->portPath()});
    m_controller->setAutoScan(false);
    m_controller->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_meters.back()->script().framesSent(), std::uint64_t(100'000),
                              60000);
    // The last frame stands before the last burst, so it always arrives.
    const QByteArray last = MeterScript::frame(99'999).mid(1);
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_frames.empty()
            && QByteArray(reinterpret_cast<const char *>(m_frames.back().data()), 8) == last,
        30000);

    // Every frame arrives once, byte for byte and in order. The realignment
    // after a burst may cost the frames the burst ran into: at most the
    // first two after it (a burst of 9 to 17 bytes swallows a start byte).
    std::uint64_t next = 0;
    int lost = 0;
    for (const Framer::Payload &p : m_frames) {
        const QByteArray got(reinterpret_cast<const char *>(p.data()), 8);
        while (next < 100'000 && got != MeterScript::frame(next).mid(1)) {
            QVERIFY2(next > 0 && next % 1000 < 2,
                     qPrintable(QStringLiteral("frame %1 lost away from a burst").arg(next)));
            ++next;
            ++lost;
        }
        QVERIFY2(next < 100'000, "a frame arrived that was never sent");
        ++next;
    }
    QCOMPARE(next, std::uint64_t(100'000));
    QCOMPARE(int(m_frames.size()) + lost, 100'000);
    qInfo("frames lost to the realignment after bursts: %d of 100000", lost);
}

PseudoTerminal &TestAcquisition::ownLine(const QString &link)
{
    auto pty = std::make_unique<PseudoTerminal>();
    if (!pty->open(link))
        qFatal("cannot open a pseudo-terminal: %s", qPrintable(pty->errorString()));
    m_silent.push_back(std::move(pty));
    return *m_silent.back();
}

// Writes the bytes and waits until the reader has them. Tests that use it
// have the port wake for every arrival, so each piece arrives on its own.
bool TestAcquisition::deliver(PseudoTerminal &line, const QByteArray &bytes)
{
    QSignalSpy received(m_comm.get(), &SerialComponent::received);
    if (line.write(bytes.constData(), bytes.size()) != bytes.size())
        return false;
    return received.wait(5000);
}

namespace {

QByteArray payloadBytes(const Framer::Payload &p)
{
    return {reinterpret_cast<const char *>(p.data()), 8};
}

// Ports a test lists as the system would: some fixed terminals, and links
// in a folder that count only while they lead to a device.
class TestPortSource : public PortSource
{
public:
    QList<PortInfo> fixed;
    QStringList links;

    QList<PortInfo> ports() const override
    {
        QList<PortInfo> list = fixed;
        for (const QString &link : links)
            if (QFileInfo::exists(link))
                list << PortInfo {.device = link,
                                  .description = QStringLiteral("USB Serial"),
                                  .hasIds = true,
                                  .vendorId = 0x1a86,
                                  .productId = 0x7523};
        return list;
    }
};

} // namespace

void TestAcquisition::frameAndOneByteThenTheRestGivesTwoReadingsAtOnce()
{
    PseudoTerminal &line = ownLine();
    makeController({line.portPath()});
    m_controller->setAutoScan(false);
    m_comm->setWakeEveryByte(true);
    m_controller->start();
    QCOMPARE(m_controller->state(), State::Acquiring);

    const QByteArray first = MeterScript::frame(0), second = MeterScript::frame(1);
    QVERIFY(deliver(line, first + second.left(1)));
    QTRY_COMPARE_WITH_TIMEOUT(int(m_frames.size()), 1, 5000);
    QCOMPARE(m_comm->inBufferCount(), qint64(1)); // the next frame's start byte is waiting
    QVERIFY(deliver(line, second.mid(1)));
    QTRY_COMPARE_WITH_TIMEOUT(int(m_frames.size()), 2, 5000);
    QCOMPARE(payloadBytes(m_frames[0]), first.mid(1));
    QCOMPARE(payloadBytes(m_frames[1]), second.mid(1));
    QCOMPARE(m_comm->inBufferCount(), qint64(0));
}

void TestAcquisition::everyFrameArrivesWhateverThePieceSize_data()
{
    QTest::addColumn<int>("piece");
    for (int piece : {1, 2, 7, 11, 20})
        QTest::addRow("%d bytes", piece) << piece;
}

void TestAcquisition::everyFrameArrivesWhateverThePieceSize()
{
    QFETCH(int, piece);
    PseudoTerminal &line = ownLine();
    makeController({line.portPath()});
    m_controller->setAutoScan(false);
    m_comm->setWakeEveryByte(true);
    m_controller->start();
    QCOMPARE(m_controller->state(), State::Acquiring);

    // Reception begins inside a frame, so the realignment runs on pieces
    // too: the first block holds the start of frame 0 at its position 3,
    // and the two bytes after it go with that frame.
    QByteArray stream = QByteArray::fromHex("1234");
    for (std::uint64_t i = 0; i <= 40; ++i)
        stream += MeterScript::frame(i);
    for (qsizetype at = 0; at < stream.size(); at += piece)
        QVERIFY(deliver(line, stream.mid(at, piece)));

    // The last frame too, with no further byte to push it through.
    QTRY_COMPARE_WITH_TIMEOUT(int(m_frames.size()), 40, 5000);
    for (std::uint64_t i = 0; i < 40; ++i)
        QCOMPARE(payloadBytes(m_frames[i]), MeterScript::frame(i + 1).mid(1));
    QCOMPARE(m_comm->inBufferCount(), qint64(0));
}

void TestAcquisition::halfAFrameCutOffByAHangUpIsNeverCompleted()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("adapter");
    PseudoTerminal *line = &ownLine(link);
    makeController({link});
    m_controller->setAutoScan(false);
    m_comm->setWakeEveryByte(true);
    QSignalSpy lost(m_controller.get(), &AcquisitionController::portLost);
    QSignalSpy restored(m_controller.get(), &AcquisitionController::portRestored);
    m_controller->start();
    QCOMPARE(m_controller->state(), State::Acquiring);

    // Half a frame, then the adapter is pulled.
    QVERIFY(deliver(*line, MeterScript::frame(0).left(5)));
    line->close();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QCOMPARE(m_comm->inBufferCount(), qint64(0));
    // While the adapter is out, each try fails and the next is due.
    QVERIFY(m_reopenTimer->fire());
    QCOMPARE(restored.count(), 0);
    QVERIFY(m_reopenTimer->isActive());

    // Plugged in again, it sends the end of another frame, then whole ones.
    // The end is realigned away with the frame after it; none of it may
    // complete the half frame from before.
    QVERIFY(line->open(link));
    QVERIFY(m_reopenTimer->fire());
    QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 5000);
    const QByteArray last = MeterScript::frame(10);
    QVERIFY(deliver(*line,
                    MeterScript::frame(7).mid(5) + MeterScript::frame(8) + MeterScript::frame(9)
                        + last));
    QTRY_COMPARE_WITH_TIMEOUT(int(m_frames.size()), 2, 5000);
    QCOMPARE(payloadBytes(m_frames[0]), MeterScript::frame(9).mid(1));
    QCOMPARE(payloadBytes(m_frames[1]), last.mid(1));

    // A meter that sends half a frame and stops leaves it waiting; Stop
    // drops it and the window stays idle.
    QVERIFY(deliver(*line, last.left(4)));
    QCOMPARE(m_comm->inBufferCount(), qint64(4));
    m_controller->stop();
    QCOMPARE(m_controller->state(), State::Idle);
    QCOMPARE(m_comm->inBufferCount(), qint64(0));
    QCOMPARE(int(m_frames.size()), 2);
}

void TestAcquisition::bytesOneByOneWakeTheReaderOncePerFrame()
{
    // A paced meter whose bytes come one at a time, as from a USB adapter:
    // the reader wakes for whole frames, not for every byte.
    auto sim = std::make_unique<MeterSimulator>();
    sim->setChunk(1);
    QString error;
    QVERIFY2(sim->start(QStringLiteral("steady"), false, QString(), &error), qPrintable(error));
    makeController({sim->portPath()});
    m_meters.push_back(std::move(sim));
    m_controller->setAutoScan(false);
    QSignalSpy received(m_comm.get(), &SerialComponent::received);
    m_controller->start();
    QCOMPARE(m_controller->state(), State::Acquiring);

    QTRY_VERIFY_WITH_TIMEOUT(m_frames.size() >= 12, 10000);
    const auto frames = qsizetype(m_frames.size());
    // One wake a frame, plus those that find the first whole frame.
    QVERIFY2(
        received.count() <= frames + 3,
        qPrintable(QStringLiteral("%1 wakes for %2 frames").arg(received.count()).arg(frames)));
}

void TestAcquisition::scanFindsAnAdapterPluggedInAfterStartUp()
{
    QTemporaryDir dir;
    const QString adapter = dir.filePath("ttyUSB0");
    auto source = std::make_shared<TestPortSource>();
    source->fixed = {PortInfo {.device = silentPort()}, PortInfo {.device = silentPort()}};
    source->links = {adapter};
    const PortTable table = PortTable::following(source);
    QCOMPARE(table.size(), 2);
    makeController(table);
    QSignalSpy rounds(m_controller.get(), &AcquisitionController::scanRound);

    // The adapter is plugged in while the scan goes round: the second
    // round's first probe waits until it is there.
    meter(QStringLiteral("appear:1200,frames"), false, adapter);
    QVERIFY(!QFileInfo::exists(adapter));
    m_silentPorts = {1, 2};
    connect(m_controller.get(), &AcquisitionController::scanRound, this, [this](int round) {
        if (round == 2)
            m_silentPorts.clear();
    });
    m_controller->start();
    QCOMPARE(m_comm->ports().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(rounds.count(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(adapter), 5000);
    QCOMPARE(m_controller->state(), State::Searching);
    m_silentPorts = {1, 2};
    QVERIFY(m_probeTimer->fire());
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Acquiring, 15000);
    QCOMPARE(m_controller->portNumber(), 3);
    // The new device comes last; the numbers shown before keep their devices.
    QCOMPARE(m_comm->ports().devices(), table.devices() + QStringList {adapter});
    QCOMPARE(m_comm->ports().describe(3),
             QStringLiteral("%1 - USB Serial (1a86:7523)").arg(adapter));
    QVERIFY(rounds.count() >= 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_frames.size() >= 2, 5000);

    // COM1 goes away: it keeps its number, marked absent.
    source->fixed.removeIf([&](const PortInfo &p) { return p.device == table.device(1); });
    QVERIFY(m_comm->refreshPorts());
    QCOMPARE(m_comm->ports().size(), 3);
    QVERIFY(!m_comm->ports().isPresent(1));
    QVERIFY(m_comm->ports().isPresent(2));
    QCOMPARE(m_comm->ports().portNumberOf(adapter), 3);
}

void TestAcquisition::scanPassesOverPortsInUse()
{
    // Two meters: another meter of the window logs on COM1, so a search
    // neither probes it (its bytes would be taken from that meter) nor
    // takes it, even as the port last used.
    makeController({meter("steady", false), meter("steady", false)});
    m_controller->setPortInUse([](int port) { return port == 1; });
    m_controller->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Acquiring, 10000);
    QCOMPARE(m_controller->portNumber(), 2);
    QVERIFY(!probes().contains(1));
}

QTEST_GUILESS_MAIN(TestAcquisition)
#include "tst_acquisition.moc"
