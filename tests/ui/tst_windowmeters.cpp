// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayfiles.h"
#include "historywindow.h"
#include "logfileio.h"
#include "logsession.h"
#include "mainwindow.h"
#include "meterlistmodel.h"
#include "metername.h"
#include "metersession.h"
#include "metersimulator.h"
#include "mosquittobroker.h"
#include "publishingsession.h"
#include "readingmessage.h"
#include "testrecords.h"
#include "uitestsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// Several meters in one window, on pseudo-terminals: each logs into its
// own log whether it is shown or not, the panel and grid show the chosen
// one, closing asks about each, and each publishes under its own name.
class TestWindowMeters : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, init and cleanup around each test, and the tests in the
    // order they are declared here.
    void initTestCase();
    void init();
    void cleanup();
    void oneMeterIsTheWindowAsDesigned();
    void metersLogApartAndPublishUnderTheirNames();
    void searchPassesOverAnotherMetersPort();
    void closingAsksAboutEachMeter();
    void saveAllLaysOutTheArchive();
    void everyMeterIsHeardWhicheverIsShown();
    void meterAddedToSearchWaitsForItsName();
    void listSaysMicroWhereThePanelSaysU();

private:
    // Starts the given number of simulators and opens the window with their ports as COM1, COM2
    // and so on. It starts no logging: a test chooses the ports and starts the meters itself.
    void openOn(int meters);
    QTableView *list() const { return m_f.child<QTableView>("MeterList"); }

    // Declared before m_f, so destroyed after it: a window still open when the object goes away
    // never outlives the pseudo-terminals its links use.
    std::vector<std::unique_ptr<MeterSimulator>> m_meters;
    WindowFixture m_f;
};

void TestWindowMeters::initTestCase()
{
    WindowFixture::setUpApplication();
    // The bus address names a socket that does not exist, so publishing cannot reach a keyring of
    // the user's. The variable holds for the whole process and is set before the first window
    // opens.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/voltari-test-bus");
}

void TestWindowMeters::init()
{
    m_meters.clear();
}

void TestWindowMeters::cleanup()
{
    // Taken before the window is closed and checked on the last line: a failing QVERIFY2 returns
    // at once, and the window and simulators must be gone by then for the next test.
    const bool unscripted = m_f.prompter && m_f.prompter->unscripted;
    // closingAsksAboutEachMeter resets the window itself, and then there is no log left to answer
    // for.
    if (m_f.window) {
        // Nothing of the tests' readings is kept.
        for (const auto &meter : m_f.window->meters())
            meter->stop();
        // One No is queued for each modified log, as closing asks about each. The meters are
        // stopped first so that no late reading modifies a log after it was counted. With three
        // meters and readings in two of them, two answers are queued.
        for (std::size_t i = 0; i < m_f.window->meters().size(); ++i)
            if (m_f.window->meters()[i]->log().isModified())
                m_f.prompter->answer(Prompter::Answer::No);
    }
    // The window goes before the simulators, since its meters may still have their ports open.
    m_f.close();
    m_meters.clear();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

void TestWindowMeters::openOn(int meters)
{
    QStringList devices;
    for (int i = 0; i < meters; ++i) {
        auto simulator = std::make_unique<MeterSimulator>();
        QString error;
        QVERIFY2(simulator->start(QStringLiteral("steady"), false, QString(), &error),
                 qPrintable(error));
        // The place in this list decides the COM number: the first path becomes COM1, the second
        // COM2.
        devices << simulator->portPath();
        m_meters.push_back(std::move(simulator));
    }
    MainWindow::Options options;
    options.ports = PortTable(devices);
    m_f.open(options);
}

void TestWindowMeters::oneMeterIsTheWindowAsDesigned()
{
    // Even with no port in the table the window has one meter, which is what the next line checks.
    openOn(0);
    QCOMPARE(m_f.window->meters().size(), std::size_t(1));
    QVERIFY(!m_f.child<QDockWidget>("MetersDock")->isVisible());
    // With a single meter the title is the log's caption alone, without the name and port that are
    // appended once there are several.
    QCOMPARE(m_f.window->windowTitle(), m_f.session().caption());
    QVERIFY(m_f.action("AddMeter")->isEnabled());
}

void TestWindowMeters::metersLogApartAndPublishUnderTheirNames()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    QProcess reader;
    // The plus sign stands for one topic level, so a reading under any meter name arrives. The
    // process may subscribe a little after it has started; the meters keep sending, so later
    // readings still reach it.
    reader.start(QStringLiteral("mosquitto_sub"),
                 {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t",
                  "voltari/+/reading", "-q", "1"});
    QVERIFY(reader.waitForStarted());

    openOn(3);
    MainWindow &w = *m_f.window;
    // The window has one meter at this point, so this ties that meter to COM1 instead of letting
    // it search.
    w.acquisition().setAutoScan(false);
    w.acquisition().setPortNumber(1);
    // Just this first meter is given the broker's address. The two added below have to take it
    // over, or they could not be on after the single Publish action.
    PublishPreferences p = w.publishing().preferences();
    p.address = broker.url();
    w.publishing().apply(p, std::nullopt);
    MeterSession *second = w.addMeter(2);
    MeterSession *third = w.addMeter(3);
    MeterSession *first = w.meters().front().get();
    QCOMPARE(w.meters().size(), std::size_t(3));
    QVERIFY(m_f.child<QDockWidget>("MetersDock")->isVisible());
    QCOMPARE(list()->model()->rowCount(), 3);
    // Adding a meter also shows it, so the last one added is the current one.
    QCOMPARE(&w.meter(), third);
    m_f.action("PublishReadings")->trigger();
    for (const auto &meter : w.meters())
        QVERIFY(meter->publishing().isOn());

    w.StartAll_Click();
    // The first meter is shown; the others log all the same.
    w.showMeter(0);
    QCOMPARE(&w.session(), &first->log());
    // The macro evaluates the condition again until it holds, running the event loop in between,
    // which is what lets the readings come in. Ten from each shows that the two hidden meters keep
    // logging.
    QTRY_VERIFY_WITH_TIMEOUT(first->log().log().count() >= 10 && second->log().log().count() >= 10
                                 && third->log().log().count() >= 10,
                             10000);
    // The grid shows the chosen meter's log, and the caption says whose.
    QCOMPARE(m_f.child<QTableView>("MSFlexGrid")->model(), &first->log().grid());
    QVERIFY2(w.windowTitle().endsWith(QStringLiteral(" - %1 (COM1)").arg(first->name())),
             qPrintable(w.windowTitle()));
    w.showMeter(1);
    QCOMPARE(m_f.child<QTableView>("MSFlexGrid")->model(), &second->log().grid());
    QCOMPARE(list()->currentIndex().row(), 1);

    // Each meter its own name, from its own port, and its own state.
    QCOMPARE(first->name(), MeterName::defaultName(1));
    QCOMPARE(second->name(), MeterName::defaultName(2));
    QCOMPARE(third->name(), MeterName::defaultName(3));
    // The list is polled because it may trail the meter's state. Row 2 is the third meter.
    QTRY_COMPARE(list()->model()->index(2, MeterListModel::State).data().toString(),
                 QStringLiteral("logging"));
    QTRY_VERIFY(list()->model()->index(0, MeterListModel::Rate).data().toString() != "0.0");

    // On the broker, readings of all three, each under its own name.
    QSet<QString> names;
    // Kept outside the lambda, which runs again at each poll. Output can end in the middle of a
    // line; that piece does not decode now, but is whole once the next read is appended. Lines
    // decoded before are decoded again, and the set drops the repeated names.
    QByteArray pending;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            pending += reader.readAllStandardOutput();
            for (const QByteArray &line : pending.split('\n')) {
                ReadingMessage m;
                QString error;
                if (ReadingMessage::decode(line, m, error))
                    names.insert(m.meter);
            }
            return names.size() == 3;
        }(),
        10000);
    QCOMPARE(names, QSet<QString>({first->name(), second->name(), third->name()}));

    // History overlays all three, each under its name.
    QCOMPARE(w.history()->meterIds().size(), 3);
    // The loop variable has to stay a reference: its address less that of the first element gives
    // the index, 0 to 2. The check also relies on History listing its meters in the window's
    // order.
    for (const auto &meter : w.meters())
        QVERIFY(w.history()
                    ->meterBox(w.history()->meterIds()[int(&meter - &w.meters()[0])])
                    ->text()
                    .contains(meter->name()));

    w.StopAll_Click();
    for (const auto &meter : w.meters())
        QVERIFY(!meter->acquisition().isRunning());
    // The first meter stays; another goes, from History too.
    w.showMeter(0);
    QVERIFY(!m_f.child<QPushButton>("RemoveMeterButton")->isEnabled());
    w.showMeter(2);
    QVERIFY(m_f.child<QPushButton>("RemoveMeterButton")->isEnabled());
    // Answers are queued before the action that asks, because the question comes up inside the
    // click handler.
    m_f.prompter->answer(Prompter::Answer::No); // its readings are not saved
    // The window holds the sessions, so the pointer third is not used after this.
    w.RemoveMeter_Click();
    QCOMPARE(w.meters().size(), std::size_t(2));
    QCOMPARE(w.history()->meterIds().size(), 2);
    // Removing index 2 of three shows its neighbour, index 1.
    QCOMPARE(&w.meter(), second);
    reader.terminate();
    // Waits for the process to end, so the QProcess is not destroyed while it still runs.
    reader.waitForFinished(5000);
}

void TestWindowMeters::searchPassesOverAnotherMetersPort()
{
    openOn(2);
    MainWindow &w = *m_f.window;
    w.acquisition().setAutoScan(false);
    w.acquisition().setPortNumber(1);
    w.Start_Click();
    // The first meter must hold COM1 before the second searches; otherwise the search could settle
    // there itself.
    QTRY_COMPARE(w.acquisition().state(), AcquisitionController::State::Acquiring);
    // A meter added to search finds the port the first does not log on.
    MeterSession *added = w.addMeter(0);
    // A short probe, in milliseconds, lets the search get past a port well within the ten seconds
    // allowed below.
    added->acquisition().setProbeInterval(300);
    w.Start_Click();
    QTRY_COMPARE_WITH_TIMEOUT(added->acquisition().state(), AcquisitionController::State::Acquiring,
                              10000);
    QCOMPARE(added->link().commPort(), 2);
    QCOMPARE(w.meters().front()->link().commPort(), 1);
}

void TestWindowMeters::closingAsksAboutEachMeter()
{
    openOn(2);
    MainWindow &w = *m_f.window;
    w.acquisition().setAutoScan(false);
    w.acquisition().setPortNumber(1);
    w.addMeter(2);
    w.StartAll_Click();
    // Both logs need at least one reading, as an unmodified log would not be asked about.
    QTRY_VERIFY_WITH_TIMEOUT(
        w.meters()[0]->log().log().count() > 0 && w.meters()[1]->log().log().count() > 0, 10000);
    w.StopAll_Click();
    // Each is shown while it is asked about; a Cancel keeps the window open.
    QList<int> shownWhenAsked;
    // Notes the index of the meter shown at the moment of each question.
    m_f.prompter->onAsked
        = [&](const ScriptedPrompter::Asked &) { shownWhenAsked << w.meterIndex(); };
    // Answers are used in order: No for the first meter, Cancel for the second.
    m_f.prompter->answer(Prompter::Answer::No);
    m_f.prompter->answer(Prompter::Answer::Cancel);
    QVERIFY(!w.close());
    QCOMPARE(shownWhenAsked, QList<int>({0, 1}));
    QVERIFY(w.meters()[1]->log().isModified());
    // The cancelled close settled nothing, so both meters are asked about again and the list grows
    // from 0, 1 to 0, 1, 0, 1.
    m_f.prompter->answer(Prompter::Answer::No);
    m_f.prompter->answer(Prompter::Answer::No);
    QVERIFY(w.close());
    QCOMPARE(shownWhenAsked, QList<int>({0, 1, 0, 1}));
    // The handler refers to local variables of this test, while the prompter lives on into
    // cleanup.
    m_f.prompter->onAsked = nullptr;
    // Closed, nothing else to ask.
    m_f.window.reset();
}

void TestWindowMeters::saveAllLaysOutTheArchive()
{
    openOn(2);
    MainWindow &w = *m_f.window;
    w.addMeter(2);
    // Frames are emitted by hand with no meter started, so the counts are exact: 3 for the first
    // and 4 for the second, the 7 in the message below.
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 3 + m; ++i)
            emit w.meters()[std::size_t(m)]->acquisition().frameReceived(
                WindowFixture::payload(std::uint64_t(i)));
    QTemporaryDir archive;
    m_f.prompter->choose(archive.path());
    m_f.prompter->answer(Prompter::Answer::Ok);
    m_f.child<QPushButton>("SaveAllButton")->click();
    QCOMPARE(m_f.prompter->asked.back().text,
             QStringLiteral("7 readings of 2 meters saved in %1, a folder for each meter and a "
                            "file for each day.")
                 .arg(QDir::toNativeSeparators(archive.path())));
    for (const auto &meter : w.meters()) {
        const QString day = DayFiles::fileName(QDate::currentDate());
        std::vector<ReadingRecord> saved;
        QVERIFY(ReadLogFile(QDir(archive.path()).filePath(meter->name() + u'/' + day), saved).ok);
        const auto logged = meter->log().log().records();
        QCOMPARE(saved.size(), logged.size());
        // Compares whole records byte by byte, so anything lost in the file shows, even if the
        // displayed text would be the same.
        QVERIFY(std::memcmp(saved.data(), logged.data(), logged.size_bytes()) == 0);
    }
    // Again: the files are there, and replacing them is asked first.
    m_f.prompter->choose(archive.path());
    // The No declines the replacement. One day's file for each of two meters makes the 2 files in
    // the question.
    m_f.prompter->answer(Prompter::Answer::No);
    m_f.child<QPushButton>("SaveAllButton")->click();
    QVERIFY2(m_f.prompter->asked.back().text.startsWith(
                 QStringLiteral("2 files of these meters already exist in ")),
             qPrintable(m_f.prompter->asked.back().text));
}

void TestWindowMeters::everyMeterIsHeardWhicheverIsShown()
{
    openOn(2);
    MainWindow &w = *m_f.window;
    w.addMeter(2);
    QCOMPARE(w.meterIndex(), 1);
    // The first meter, not shown, fails to open its port: the user hears.
    m_f.prompter->answer(Prompter::Answer::Ok);
    // The signal is emitted by hand, so no port really has to fail.
    emit w.meters().front()->acquisition().openFailed(1, QStringLiteral("/dev/x"),
                                                      QStringLiteral("gone"));
    QCOMPARE(m_f.prompter->asked.size(), 1);
    QVERIFY2(m_f.prompter->asked[0].text.contains(u"COM1 (/dev/x) could not be opened"),
             qPrintable(m_f.prompter->asked[0].text));
    // Shown again and away again, still heard once per failure.
    w.showMeter(0);
    w.showMeter(1);
    m_f.prompter->answer(Prompter::Answer::Ok);
    emit w.meters().front()->acquisition().openFailed(1, QStringLiteral("/dev/x"),
                                                      QStringLiteral("gone"));
    // Had showing the meter again added a second connection, this failure would be reported twice
    // and the count would be 3.
    QCOMPARE(m_f.prompter->asked.size(), 2);

    // Two meters given one name are saved apart, not one over the other.
    for (const auto &meter : w.meters()) {
        PublishPreferences p = meter->publishing().preferences();
        p.meterName = QStringLiteral("bench");
        meter->publishing().apply(p, std::nullopt);
        // Gives each meter one reading to save.
        emit meter->acquisition().frameReceived(WindowFixture::payload(1));
    }
    QTemporaryDir archive;
    m_f.prompter->choose(archive.path());
    m_f.prompter->answer(Prompter::Answer::Ok);
    m_f.child<QPushButton>("SaveAllButton")->click();
    const QString day = DayFiles::fileName(QDate::currentDate());
    QVERIFY(QFileInfo::exists(QDir(archive.path()).filePath("bench/" + day)));
    // The second meter with the same name gets a numbered folder.
    QVERIFY(QFileInfo::exists(QDir(archive.path()).filePath("bench-2/" + day)));
}

void TestWindowMeters::meterAddedToSearchWaitsForItsName()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    openOn(2);
    MainWindow &w = *m_f.window;
    w.acquisition().setAutoScan(false);
    w.acquisition().setPortNumber(1);
    PublishPreferences p = w.publishing().preferences();
    p.address = broker.url();
    w.publishing().apply(p, std::nullopt);
    m_f.action("PublishReadings")->trigger();
    w.Start_Click();
    QTRY_COMPARE(w.acquisition().state(), AcquisitionController::State::Acquiring);
    // Added to search: no name yet, and it does not take the first's.
    MeterSession *added = w.addMeter(0);
    // A placeholder until the search finds a port.
    QCOMPARE(added->name(), QStringLiteral("new meter"));
    QVERIFY(added->publishing().isOn());
    QVERIFY(w.meters().front()->publishing().isOn());
    // Turning publishing on for the added meter must not raise a question about a name already in
    // use.
    QVERIFY(m_f.prompter->asked.isEmpty());
    added->acquisition().setProbeInterval(300);
    added->start();
    QTRY_COMPARE_WITH_TIMEOUT(added->acquisition().state(), AcquisitionController::State::Acquiring,
                              10000);
    // Found on COM2, it has that port's name and publishes under it.
    QCOMPARE(added->name(), MeterName::defaultName(2));
    // Acquiring comes first and the broker connection follows in its own time, hence the separate
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(added->publishing().status().connection,
                              PublisherStatus::Connection::Connected, 10000);
    // Publishing stays on for the next start.
    QSettings settings(m_f.state->filePath(QStringLiteral("Voltari.conf")), QSettings::IniFormat);
    QVERIFY(settings.value(QStringLiteral("Publishing/enabled")).toBool());
    // Still the first meter's port: the added one finding COM2 must not overwrite it.
    QCOMPARE(settings.value(QStringLiteral("Publishing/port")).toInt(), 1);
}

void TestWindowMeters::listSaysMicroWhereThePanelSaysU()
{
    openOn(0);
    MainWindow &w = *m_f.window;
    w.addMeter(2);
    w.showMeter(0);
    // The value 2200 is shown with three decimals, as 2.200. Feeding the frame in directly means
    // no port is needed.
    emit w.acquisition().frameReceived(TestRecords::make(5, 3, 0, 2200).payload);
    // The panel shows the meter's own text; the list of meters is Voltari's.
    QCOMPARE(m_f.child<QLabel>("DispMainUnit")->text(), QStringLiteral("uF"));
    QTRY_COMPARE(list()->model()->index(0, MeterListModel::Reading).data().toString(),
                 QStringLiteral("2.200 µF"));
}

// The include that follows is needed because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TestWindowMeters)
#include "tst_windowmeters.moc"
