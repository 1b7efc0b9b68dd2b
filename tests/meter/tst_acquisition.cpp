#include "acquisitioncontroller.h"
#include "metersimulator.h"
#include "pseudoterminal.h"
#include "serialcomponent.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using State = AcquisitionController::State;

// Start, Stop and reception against simulated meters on pseudo-terminals.
class TestAcquisition : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scanFindsTheMeterAndStartUsesItFirstNextTime();
    void storedPortNeedsOneStartByteScannedPortTwo();
    void portWithFifteenBytesIsPassedOver();
    void stopDuringScanEndsWithoutOpening();
    void fixedPortThatCannotOpenReturnsToIdle();
    void hangUpKeepsReadingsAndReopensThePort();
    void hungUpLineLeavesNoLinkToAnotherTerminal();
    void floodWithGarbageBurstsLosesOnlyWhatBurstsDestroy();

private:
    QString silentPort();
    QString meter(const QString &scenario, bool fast, const QString &link = QString());
    void makeController(const QStringList &ports);
    QList<int> probes() const;

    std::vector<std::unique_ptr<PseudoTerminal>> m_silent;
    std::vector<std::unique_ptr<MeterSimulator>> m_meters;
    std::unique_ptr<SerialComponent> m_comm;
    std::unique_ptr<AcquisitionController> m_controller;
    std::unique_ptr<QSignalSpy> m_probing;
    std::vector<Framer::Payload> m_frames;
};

void TestAcquisition::init()
{
    m_frames.clear();
}

void TestAcquisition::cleanup()
{
    m_probing.reset();
    m_controller.reset();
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
    m_comm = std::make_unique<SerialComponent>(PortTable(ports));
    m_controller = std::make_unique<AcquisitionController>(m_comm.get());
    m_controller->setProbeInterval(1000);
    m_probing = std::make_unique<QSignalSpy>(m_controller.get(), &AcquisitionController::probing);
    connect(m_controller.get(), &AcquisitionController::frameReceived, this,
            [this](const Framer::Payload &p) { m_frames.push_back(p); });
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
    m_controller->start();
    QCOMPARE(m_controller->state(), State::Searching);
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

    // Fifteen bytes, all start bytes, right after the first probe opens.
    bool sent = false;
    connect(m_controller.get(), &AcquisitionController::probing, this, [&](int port) {
        if (port == 1 && !sent) {
            sent = true;
            QTimer::singleShot(50, this,
                               [line] { line->write(QByteArray(15, 0x55).constData(), 15); });
        }
    });
    m_controller->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Acquiring, 10000);
    QCOMPARE(m_controller->portNumber(), 2);
    QCOMPARE(probes(), QList<int>({1, 1, 2}));
}

void TestAcquisition::stopDuringScanEndsWithoutOpening()
{
    makeController({silentPort(), silentPort(), meter("steady", false)});
    QSignalSpy states(m_controller.get(), &AcquisitionController::stateChanged);
    connect(m_controller.get(), &AcquisitionController::probing, this, [this](int port) {
        if (port == 2)
            QTimer::singleShot(100, m_controller.get(), &AcquisitionController::stop);
    });
    m_controller->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), State::Idle, 5000);
    QVERIFY(!m_comm->portOpen());
    QTest::qWait(1000);
    QCOMPARE(probes(), QList<int>({1, 1, 2}));
    QCOMPARE(m_controller->state(), State::Idle);
    for (const auto &args : states)
        QVERIFY(args.at(0).value<State>() != State::Acquiring);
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
    m_controller->start();
    QCOMPARE(m_controller->state(), State::Acquiring);

    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QCOMPARE(m_controller->state(), State::Acquiring);
    QCOMPARE(int(m_frames.size()), 50);
    QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 5000);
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
    QTest::qWait(200);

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

QTEST_GUILESS_MAIN(TestAcquisition)
#include "tst_acquisition.moc"
