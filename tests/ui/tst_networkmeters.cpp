// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterlistmodel.h"
#include "metersession.h"
#include "mosquittobroker.h"
#include "mqttsubscriber.h"
#include "networkmeterlist.h"
#include "networkmetersdialog.h"
#include "publishingsession.h"
#include "testmessages.h"
#include "uitestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>

#include <csignal>

// Meters on the network, in the window, against a real Mosquitto broker
// the test starts: File > Meters on the Network... lists every meter the
// broker knows (one published by `voltari-cli record --publish` on a
// simulated meter, two announced by hand with retained status and state)
// with its latest reading; Follow adds one to the window's meters, Start
// logs it with the publisher's own records, so the saved log is the
// publisher's file byte for byte; a publisher killed shows as offline and
// logging goes on when it returns.
class TestNetworkMeters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void overviewListsTheMetersOnTheBroker();
    void followedMeterLogsThePublishersRecords();
    void closingWhileFollowingEndsTheBrokersSession();
    void followedMetersLossesAreShownInItsRow();

private:
    QString cli() const { return QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"); }
    QString startSimulator();
    std::unique_ptr<QProcess> startRecord(const QStringList &args);
    void publishRetained(const QString &topic, const QByteArray &payload)
    {
        publish(topic, payload, true);
    }
    void publish(const QString &topic, const QByteArray &payload, bool retained = false);
    // Two meters announced by hand, as a publisher leaves them retained.
    void announceByHand();
    void openWindow();
    NetworkMetersDialog *openOverview();
    static QByteArray contents(const QString &path);
    static qint64 recordsIn(const QString &path) { return QFileInfo(path).size() / 24; }
    static QString cell(const QAbstractItemModel &model, int row, int column)
    {
        return model.index(row, column).data().toString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    WindowFixture m_f;
};

void TestNetworkMeters::initTestCase()
{
    WindowFixture::setUpApplication();
    // No keyring answers here: the test never touches one of the user's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/voltari-test-bus");
}

void TestNetworkMeters::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_broker = std::make_unique<MosquittoBroker>(m_dir->filePath(QStringLiteral("broker")));
    QVERIFY(m_broker->start());
}

void TestNetworkMeters::cleanup()
{
    const bool unscripted = m_f.prompter && m_f.prompter->unscripted;
    m_f.close();
    for (auto &process : m_processes) {
        process->terminate();
        process->waitForFinished(10000);
    }
    m_processes.clear();
    m_broker.reset();
    m_dir.reset();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

QString TestNetworkMeters::startSimulator()
{
    auto simulator = std::make_unique<QProcess>();
    simulator->start(cli(), {QStringLiteral("simulate")});
    if (!simulator->waitForReadyRead(5000))
        return {};
    const QString port = QString::fromUtf8(simulator->readLine()).trimmed();
    m_processes.push_back(std::move(simulator));
    return port;
}

std::unique_ptr<QProcess> TestNetworkMeters::startRecord(const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("record-state")));
    env.remove(QStringLiteral("VOLTARI_MQTT_PASSWORD"));
    process->setProcessEnvironment(env);
    process->start(cli(), QStringList {QStringLiteral("record")} + args);
    return process;
}

void TestNetworkMeters::publish(const QString &topic, const QByteArray &payload, bool retained)
{
    QProcess pub;
    pub.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args {"-h", "127.0.0.1", "-p", QString::number(m_broker->port()), "-q", "1",
                      "-t", topic,       "-m", QString::fromUtf8(payload)};
    if (retained)
        args.append(QStringLiteral("-r"));
    pub.start(QStringLiteral("mosquitto_pub"), args);
    QVERIFY(pub.waitForFinished(10000));
    QVERIFY2(pub.exitCode() == 0, pub.readAll().constData());
}

void TestNetworkMeters::announceByHand()
{
    const QDateTime now = QDateTime::currentDateTime();
    publishRetained(QStringLiteral("voltari/lab-a/status"), "online");
    publishRetained(
        QStringLiteral("voltari/lab-a/state"),
        TestMessages::reading("lab-a", QUuid::createUuid(), 7, now.addSecs(-3), 3000).encode());
    publishRetained(QStringLiteral("voltari/lab-b/status"), "offline");
    publishRetained(
        QStringLiteral("voltari/lab-b/state"),
        TestMessages::reading("lab-b", QUuid::createUuid(), 40, now.addSecs(-600), 1234).encode());
    // Names no meter may have and messages that are no reading are left out.
    publishRetained(QStringLiteral("voltari/-rf/status"), "online");
    publishRetained(QStringLiteral("voltari/lab-c/state"), "not JSON");
}

void TestNetworkMeters::openWindow()
{
    MainWindow::Options options;
    options.settingsFile = m_dir->filePath(QStringLiteral("Voltari.conf"));
    options.outboxFolder = m_dir->filePath(QStringLiteral("outbox"));
    {
        // The broker of Options; publishing stays off.
        PublishPreferences p;
        p.address = m_broker->url();
        QSettings settings(options.settingsFile, QSettings::IniFormat);
        p.save(settings);
    }
    m_f.open(options);
}

NetworkMetersDialog *TestNetworkMeters::openOverview()
{
    m_f.action("NetworkMeters")->trigger();
    NetworkMetersDialog *dialog = m_f.window->networkMeters();
    if (dialog && !dialog->isModal() && dialog->isVisible())
        return dialog;
    return nullptr;
}

QByteArray TestNetworkMeters::contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestNetworkMeters::overviewListsTheMetersOnTheBroker()
{
    announceByHand();
    const QString port = startSimulator();
    QVERIFY(!port.isEmpty());
    m_processes.push_back(startRecord({"--port", port, "--publish", m_broker->url(), "--name",
                                       "net1", m_dir->filePath(QStringLiteral("published.mas"))}));
    openWindow();
    NetworkMetersDialog *dialog = openOverview();
    QVERIFY(dialog);
    const NetworkMeterList &list = dialog->list();
    QTRY_COMPARE_WITH_TIMEOUT(list.rowCount(), 3, 20000);
    const int a = list.rowOf(QStringLiteral("lab-a"));
    const int b = list.rowOf(QStringLiteral("lab-b"));
    const int net = list.rowOf(QStringLiteral("net1"));
    QVERIFY(a >= 0 && b >= 0 && net >= 0);
    QCOMPARE(cell(list, a, NetworkMeterList::Status), QStringLiteral("online"));
    QCOMPARE(cell(list, a, NetworkMeterList::Reading), QStringLiteral("DC 3.000 V"));
    QCOMPARE(cell(list, b, NetworkMeterList::Status), QStringLiteral("offline"));
    QCOMPARE(cell(list, b, NetworkMeterList::Reading), QStringLiteral("DC 1.234 V"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(list, b, NetworkMeterList::Age), QStringLiteral("10 min"), 5000);
    // The live meter: its readings as they come, and how fast.
    QTRY_VERIFY_WITH_TIMEOUT(!cell(list, net, NetworkMeterList::Reading).isEmpty(), 20000);
    QCOMPARE(cell(list, net, NetworkMeterList::Status), QStringLiteral("online"));
    QTRY_VERIFY_WITH_TIMEOUT(list.rate(net) > 0, 10000);
    QVERIFY(list.bad() >= 2);
    // A look at the overview: VOLTARI_SCREENSHOTS names a folder for it.
    if (const QString folder = qEnvironmentVariable("VOLTARI_SCREENSHOTS"); !folder.isEmpty())
        QVERIFY(dialog->grab().save(QDir(folder).filePath(QStringLiteral("network-meters.png"))));

    // The filter narrows the rows shown to the names that match.
    auto *table = dialog->findChild<QTableView *>(QStringLiteral("NetworkMeterTable"));
    QVERIFY(table);
    QCOMPARE(table->model()->rowCount(), 3);
    dialog->findChild<QLineEdit *>(QStringLiteral("NetworkFilter"))->setText(QStringLiteral("LAB"));
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(cell(*table->model(), 0, NetworkMeterList::Name), QStringLiteral("lab-a"));
    QCOMPARE(cell(*table->model(), 1, NetworkMeterList::Name), QStringLiteral("lab-b"));

    // Both chosen and followed: two meters more in the window's list.
    table->selectAll();
    auto *follow = dialog->findChild<QPushButton *>(QStringLiteral("FollowButton"));
    QVERIFY(follow && follow->isEnabled());
    follow->click();
    QCOMPARE(m_f.window->meters().size(), std::size_t(3));
    QCOMPARE(m_f.window->meters()[1]->name(), QStringLiteral("lab-a"));
    QCOMPARE(m_f.window->meters()[2]->name(), QStringLiteral("lab-b"));
    auto *meters = m_f.child<QTableView>("MeterList");
    QCOMPARE(cell(*meters->model(), 1, MeterListModel::Port), QStringLiteral("network"));
    QCOMPARE(cell(*meters->model(), 1, MeterListModel::State), QStringLiteral("stopped"));
    // Followed again: the one there already.
    follow->click();
    QCOMPARE(m_f.window->meters().size(), std::size_t(3));
}

void TestNetworkMeters::followedMeterLogsThePublishersRecords()
{
    const QString published = m_dir->filePath(QStringLiteral("published.mas"));
    const QString port = startSimulator();
    QVERIFY(!port.isEmpty());
    const QStringList publish {"--port", port, "--publish", m_broker->url(), "--name", "net2"};
    auto record = startRecord(publish + QStringList {published});
    openWindow();
    NetworkMetersDialog *dialog = openOverview();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->list().rowOf(QStringLiteral("net2")) >= 0, 20000);
    emit dialog->followRequested({QStringLiteral("net2")});
    QCOMPARE(m_f.window->meters().size(), std::size_t(2));
    MeterSession &meter = m_f.window->meter();
    QVERIFY(meter.isFollowed());
    QCOMPARE(meter.name(), QStringLiteral("net2"));
    // A followed meter never publishes itself back.
    QVERIFY(!m_f.action("PublishReadings")->isEnabled());
    QVERIFY(!meter.publishing().isOn());

    m_f.window->Start_Click();
    QTRY_COMPARE_WITH_TIMEOUT(meter.state(), MeterSession::State::Following, 20000);
    QVERIFY(m_f.toolButton(int(MainWindow::ToolButton::Start))->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(meter.log().log().count() >= 10, 20000);

    // No goodbye: the broker says the publisher's last will.
    ::kill(pid_t(record->processId()), SIGKILL);
    QVERIFY(record->waitForFinished(10000));
    const qint64 atKill = recordsIn(published);
    QTRY_COMPARE_WITH_TIMEOUT(meter.state(), MeterSession::State::Offline, 15000);
    auto *meters = m_f.child<QTableView>("MeterList");
    QTRY_COMPARE(cell(*meters->model(), 1, MeterListModel::State), QStringLiteral("offline"));
    QVERIFY(m_f.child<QWidget>("WaitText")->isVisible());
    const int atOffline = meter.log().log().count();

    // Back: logging goes on in the same log.
    record = startRecord(publish + QStringList {"--append", published});
    QTRY_COMPARE_WITH_TIMEOUT(meter.state(), MeterSession::State::Following, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(meter.log().log().count() >= atOffline + 5, 20000);
    record->terminate();
    QVERIFY(record->waitForFinished(20000));
    QCOMPARE(record->exitCode(), 0);
    // Everything the second run published, in the log's end.
    const QByteArray all = contents(published);
    const QByteArray second = all.mid(atKill * 24);
    auto logged = [&meter] {
        const std::span<const ReadingRecord> records = meter.log().log().records();
        return QByteArray(reinterpret_cast<const char *>(records.data()),
                          qsizetype(records.size_bytes()));
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged().endsWith(second), 20000);
    m_f.window->Stop_Click();
    QCOMPARE(meter.state(), MeterSession::State::Idle);
    QVERIFY(!meter.isRunning());

    // Saved: the publisher's file from the first record followed, byte for
    // byte; the first run's last reading may have been in its file and not
    // yet sent when it was killed.
    const QString saved = m_dir->filePath(QStringLiteral("followed.mas"));
    m_f.prompter->choose(saved);
    m_f.window->Save_Click();
    const QByteArray got = contents(saved);
    QCOMPARE(got, logged());
    const qsizetype start = all.indexOf(got.left(24));
    QVERIFY(start >= 0 && start % 24 == 0);
    const qint64 first = got.size() / 24 - second.size() / 24;
    const qint64 publishedFirst = atKill - start / 24;
    QVERIFY2(first >= publishedFirst - 1 && first <= publishedFirst,
             qPrintable(QStringLiteral("%1 of %2").arg(first).arg(publishedFirst)));
    QVERIFY(got == all.mid(start, first * 24) + second);
}

void TestNetworkMeters::closingWhileFollowingEndsTheBrokersSession()
{
    openWindow();
    BrokerConnection connection;
    QString error;
    QVERIFY(BrokerAddress::parse(m_broker->url(), connection.address, error));
    MeterSession *meter = m_f.window->followMeter(QStringLiteral("net3"), connection);
    QVERIFY(meter);
    const QString clientId = meter->followClientId();
    m_f.window->Start_Click();
    QTRY_VERIFY_WITH_TIMEOUT(
        meter->followStatus()->connection == MeterFollower::Connection::Connected, 20000);

    // Closed while logging, with nothing to save: the program goes with
    // its last window, so the window waits for the broker to end the
    // session first, and then closes by itself.
    const bool closedAtOnce = m_f.window->close();
    QVERIFY(!closedAtOnce || !meter->isEndingSession());
    QTRY_VERIFY_WITH_TIMEOUT(!m_f.window->isVisible(), 10000);
    QVERIFY(!meter->isEndingSession());
    m_f.close();

    // The same client id asking for its session finds none kept.
    MqttSubscriber::Options options;
    static_cast<BrokerConnection &>(options) = connection;
    options.clientId = clientId;
    options.cleanSession = false;
    MqttSubscriber probe(options);
    QSignalSpy connected(&probe, &MqttSubscriber::connected);
    probe.start();
    QVERIFY(connected.wait(10000));
    QCOMPARE(connected.first().first().toBool(), false);
    probe.stop();
}

void TestNetworkMeters::followedMetersLossesAreShownInItsRow()
{
    openWindow();
    BrokerConnection connection;
    QString error;
    QVERIFY(BrokerAddress::parse(m_broker->url(), connection.address, error));
    MeterSession *meter = m_f.window->followMeter(QStringLiteral("net4"), connection);
    QVERIFY(meter);
    m_f.window->Start_Click();
    QTRY_VERIFY_WITH_TIMEOUT(
        meter->followStatus()->connection == MeterFollower::Connection::Connected, 20000);

    // Readings 3 and 4 never come, and one message is no reading at all.
    const QUuid session = QUuid::createUuid();
    const QDateTime now = QDateTime::currentDateTime();
    const QString topic = QStringLiteral("voltari/net4/reading");
    for (const qint64 seq : {1, 2, 5})
        publish(topic, TestMessages::reading("net4", session, seq, now, 3000).encode());
    publish(topic, "not JSON");
    auto *meters = m_f.child<QTableView>("MeterList");
    QTRY_COMPARE_WITH_TIMEOUT(cell(*meters->model(), 1, MeterListModel::Broker),
                              QStringLiteral("2 missing, 1 bad message"), 20000);
    QCOMPARE(meter->log().log().count(), 3);
    m_f.window->Stop_Click();
}

QTEST_MAIN(TestNetworkMeters)
#include "tst_networkmeters.moc"
