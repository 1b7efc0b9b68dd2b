// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerindicator.h"
#include "journalformat.h"
#include "meterclaim.h"
#include "metername.h"
#include "mosquittobroker.h"
#include "mqttclient.h"
#include "noteline.h"
#include "outbox.h"
#include "panelstate.h"
#include "publishingpage.h"
#include "publishingsession.h"
#include "readingmessage.h"
#include "scriptedseriallink.h"
#include "settingsdialog.h"
#include "shownreading.h"
#include "showreading.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>

#include <cstring>

namespace {

// The messages Qt logs while a test runs, to look for the password in.
QStringList logged;
QtMessageHandler previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    logged.append(text);
    previousHandler(type, context, text);
}

} // namespace

// Publishing from the window against a real Mosquitto broker: Run >
// Publish Readings sends each reading from the meter (not those of an
// opened file) with its fields, a Start begins a new session; the
// indicator follows the publisher; what an earlier run left goes out at
// start-up and the window says so; with no keyring, the password is asked
// for and never written to the settings file.
class TestWindowPublishing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void liveReadingsArriveWithTheirFields();
    void crossingsOfTheMetersLimitsGoToTheBroker();
    void publishingWithoutABrokerOpensTheSettings();
    void defaultNameFollowsThePortInUse();
    void eachMeterKeepsItsOwnName();
    void nameAlreadyPublishingHereIsRefused();
    void meterNamedByItsPortBeforeKeepsThatName();
    void indicatorFollowsThePublisher_data();
    void indicatorFollowsThePublisher();
    void earlierReadingsGoOutAtStartUp_data();
    void earlierReadingsGoOutAtStartUp();
    void passwordAskedForAndNeverStored();
    void quittingSaysWhatWaits_data();
    void quittingSaysWhatWaits();

private:
    // A reader on the broker with the library's client: every message on
    // `topic`, in the order the broker delivers them.
    struct Reader
    {
        std::unique_ptr<MqttClient> client;
        QList<QByteArray> messages;
    };
    std::unique_ptr<Reader> read(const QString &topic, const QString &user = {},
                                 const QByteArray &password = {});

    // The window with settings and an outbox in the test's folder, so a
    // second window is the next start of the program.
    void openWindow();
    PublishPreferences preferences(const QString &meterName) const;
    // Publishing's preferences as the program keeps them, before it starts.
    void writeSettings(const PublishPreferences &preferences);
    void turnOn();
    BrokerIndicator *indicator() const { return m_f.child<BrokerIndicator>("BrokerIndicator"); }
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("Voltari.conf")); }
    QString outboxFolder() const { return m_dir->filePath(QStringLiteral("outbox")); }
    // A window-modal dialog of the window once it is open.
    template<class T>
    T *dialog(const char *name) const
    {
        T *found = nullptr;
        [&] {
            QTRY_VERIFY((found = m_f.window->findChild<T *>(QString::fromLatin1(name)))
                        && found->isVisible());
        }();
        return found;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::unique_ptr<ScriptedSerialLink> m_link;
    WindowFixture m_f;
};

void TestWindowPublishing::initTestCase()
{
    WindowFixture::setUpApplication();
    // No keyring answers here: the session bus, if any, is out of reach,
    // so the test never touches a keyring of the user's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/voltari-test-bus");
    previousHandler = qInstallMessageHandler(keepMessage);
}

void TestWindowPublishing::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

void TestWindowPublishing::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_broker = std::make_unique<MosquittoBroker>(m_dir->filePath(QStringLiteral("broker")));
}

void TestWindowPublishing::cleanup()
{
    const bool unscripted = m_f.prompter && m_f.prompter->unscripted;
    m_f.close();
    m_link.reset();
    m_broker.reset();
    m_dir.reset();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

std::unique_ptr<TestWindowPublishing::Reader>
TestWindowPublishing::read(const QString &topic, const QString &user, const QByteArray &password)
{
    auto reader = std::make_unique<Reader>();
    MqttClient::Options options;
    QString error;
    if (!BrokerAddress::parse(m_broker->url(), options.address, error))
        qFatal("%s", qPrintable(error));
    options.address.user = user;
    options.password = password;
    options.clientId = QStringLiteral("reader");
    reader->client = std::make_unique<MqttClient>(options);
    MqttClient *client = reader->client.get();
    connect(client, &MqttClient::connected, client,
            [client, topic] { client->subscribe(topic, 1); });
    connect(client, &MqttClient::messageReceived, client,
            [messages = &reader->messages](const QString &, const QByteArray &payload) {
                messages->append(payload);
            });
    QSignalSpy subscribed(client, &MqttClient::subscribed);
    client->start();
    if (!subscribed.wait(10000))
        return nullptr;
    return reader;
}

void TestWindowPublishing::openWindow()
{
    MainWindow::Options options;
    options.settingsFile = settingsFile();
    options.outboxFolder = outboxFolder();
    m_f.open(options);
}

PublishPreferences TestWindowPublishing::preferences(const QString &meterName) const
{
    PublishPreferences p;
    p.address = m_broker->url();
    p.meterName = meterName;
    return p;
}

void TestWindowPublishing::writeSettings(const PublishPreferences &preferences)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    preferences.save(settings);
}

void TestWindowPublishing::turnOn()
{
    QAction *publish = m_f.action("PublishReadings");
    QVERIFY(publish->isCheckable());
    QVERIFY(!publish->isChecked());
    publish->trigger();
    QVERIFY(publish->isChecked());
    QVERIFY(m_f.window->publishing().isOn());
    QVERIFY(m_f.window->statusBar()->isVisible());
}

void TestWindowPublishing::liveReadingsArriveWithTheirFields()
{
    QVERIFY(m_broker->start());
    openWindow();
    auto reader = read(QStringLiteral("voltari/bench9/reading"));
    QVERIFY(reader);
    m_f.window->publishing().apply(preferences(QStringLiteral("bench9")), std::nullopt);
    turnOn();
    QTRY_COMPARE(indicator()->fullText(), QStringLiteral("Broker: connected"));

    m_f.receive(5);
    // Start begins a new session on the broker.
    m_f.window->Start_Click();
    m_f.window->Stop_Click();
    m_f.receive(3, 5);
    QTRY_COMPARE(reader->messages.size(), 8);

    const LogSession &log = m_f.session();
    QUuid first;
    for (int i = 0; i < 8; ++i) {
        ReadingMessage m;
        QString error;
        QVERIFY2(ReadingMessage::decode(reader->messages[i], m, error), qPrintable(error));
        QCOMPARE(m.meter, QStringLiteral("bench9"));
        QCOMPARE(m.seq, i < 5 ? i + 1 : i - 4);
        if (i == 0)
            first = m.session;
        QCOMPARE(m.session == first, i < 5);
        QVERIFY(std::memcmp(&m.record, &log.log().at(i), sizeof(ReadingRecord)) == 0);
        // The texts are the grid's.
        const LogGridModel &grid = log.grid();
        QCOMPARE(m.func, grid.cellText(i + 1, 0).trimmed());
        QCOMPARE(m.main, grid.cellText(i + 1, 1).trimmed());
        QCOMPARE(m.mainUnit, grid.cellText(i + 1, 2).trimmed());
        QCOMPARE(m.sub, grid.cellText(i + 1, 3).trimmed());
        QCOMPARE(m.subUnit, grid.cellText(i + 1, 4).trimmed());
    }

    // An opened log's readings are not the meter's: none of them goes out.
    m_f.prompter->answer(Prompter::Answer::No); // the readings are not saved
    QVERIFY(m_f.session().newLog());
    QSignalSpy listed(m_f.window.get(), &MainWindow::replayFinished);
    m_f.window->openFile(QStringLiteral(VOLTARI_TEST_DATA_DIR "/sample.mas"));
    QVERIFY(listed.wait());
    QVERIFY(m_f.session().log().count() > 1);
    m_f.receive(1, 8);
    // In order: the reading after the replay is the next message.
    QTRY_COMPARE(reader->messages.size(), 9);
    ReadingMessage last;
    QString error;
    QVERIFY(ReadingMessage::decode(reader->messages.last(), last, error));
    QCOMPARE(last.seq, 4);
    const ReadingRecord &newest = m_f.session().log().at(m_f.session().log().count() - 1);
    QVERIFY(std::memcmp(&last.record, &newest, sizeof(ReadingRecord)) == 0);
}

void TestWindowPublishing::crossingsOfTheMetersLimitsGoToTheBroker()
{
    QVERIFY(m_broker->start());
    openWindow();
    auto events = read(QStringLiteral("voltari/bench8/alarm/event"));
    QVERIFY(events);
    m_f.window->publishing().apply(preferences(QStringLiteral("bench8")), std::nullopt);
    turnOn();
    QTRY_COMPARE(indicator()->fullText(), QStringLiteral("Broker: connected"));
    KindLimits limits;
    limits.setLimits(QStringLiteral("DC V"), {std::nullopt, 3.6});
    m_f.window->meter().alarm().setLimits(limits);

    // DC volts, x.xxx V: inside, a spike of two readings, inside.
    for (const int millivolts : {3300, 4100, 4200, 3300}) {
        const Framer::Payload p {
            10, 1, 0, std::uint8_t(millivolts & 0xFF), std::uint8_t(millivolts >> 8), 0, 0, 0x02};
        emit m_f.window->acquisition().frameReceived(p);
    }
    QTRY_COMPARE(events->messages.size(), 2);
    const QJsonObject crossed = QJsonDocument::fromJson(events->messages[0]).object();
    QCOMPARE(crossed.value(QStringLiteral("meter")).toString(), QStringLiteral("bench8"));
    QCOMPARE(crossed.value(QStringLiteral("state")).toString(), QStringLiteral("outside"));
    QCOMPARE(crossed.value(QStringLiteral("value")).toDouble(), 4.1);
    QCOMPARE(QJsonDocument::fromJson(events->messages[1]).object().value("state").toString(),
             QStringLiteral("inside"));
}

void TestWindowPublishing::publishingWithoutABrokerOpensTheSettings()
{
    QVERIFY(m_broker->start());
    openWindow();
    QAction *publish = m_f.action("PublishReadings");
    publish->trigger();
    QVERIFY(!publish->isChecked());
    QVERIFY(!m_f.window->publishing().isOn());

    auto *settings = dialog<SettingsDialog>("SettingsDialog");
    QVERIFY(settings);
    QVERIFY(settings->problemLabel()->isVisible());
    QVERIFY2(settings->problemLabel()->text().contains(u"needs the broker's address"),
             qPrintable(settings->problemLabel()->text()));
    auto *page = qobject_cast<PublishingPage *>(settings->currentPage());
    QVERIFY(page);
    // OK stays refused until a broker is named.
    settings->buttons()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(settings->isVisible());
    page->address()->setText(m_broker->url());
    page->meterName()->setText(QStringLiteral("bench6"));
    settings->buttons()->button(QDialogButtonBox::Ok)->click();

    QVERIFY(publish->isChecked());
    QTRY_COMPARE(indicator()->fullText(), QStringLiteral("Broker: connected"));
    // Kept for the next run.
    QSettings kept(settingsFile(), QSettings::IniFormat);
    const PublishPreferences p = PublishPreferences::load(kept);
    QVERIFY(p.enabled);
    QCOMPARE(p.address, m_broker->url());
    QCOMPARE(p.meterName, QStringLiteral("bench6"));

    // Off: the indicator goes with the status bar.
    publish->trigger();
    QVERIFY(!m_f.window->statusBar()->isVisible());
    QVERIFY(!m_f.window->publishing().isOn());
}

void TestWindowPublishing::defaultNameFollowsThePortInUse()
{
    QVERIFY(m_broker->start());
    auto reader = read(QStringLiteral("voltari/+/reading"));
    QVERIFY(reader);
    // The meter is on COM3; publishing starts before Start, as COM1.
    m_link = std::make_unique<ScriptedSerialLink>(QStringList {"line1", "line2", "meter"});
    m_link->plugIn(QStringLiteral("meter"));
    MainWindow::Options options;
    options.serial = m_link.get();
    options.settingsFile = settingsFile();
    options.outboxFolder = outboxFolder();
    m_f.open(options);
    // A probe ends with the bytes the test sends, never by its timer.
    m_f.window->acquisition().setProbeInterval(24 * 3600 * 1000);
    PublishPreferences p;
    p.address = m_broker->url();
    m_f.window->publishing().apply(p, std::nullopt);
    turnOn();
    QTRY_COMPARE(indicator()->fullText(), QStringLiteral("Broker: connected"));

    auto frames = [](std::uint64_t first, int count) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += MeterScript::frame(first + std::uint64_t(i));
        return bytes;
    };
    m_f.window->Start_Click();
    QTRY_COMPARE(m_link->openDevice(), QStringLiteral("meter"));
    m_link->send(frames(0, 3)); // the probe's sample
    QCOMPARE(m_f.window->acquisition().state(), AcquisitionController::State::Acquiring);
    // The readings that come while publishing moves to the new name follow.
    m_link->send(frames(0, 10));
    QTRY_COMPARE(reader->messages.size(), 10);
    for (int i = 0; i < 10; ++i) {
        ReadingMessage m;
        QString error;
        QVERIFY2(ReadingMessage::decode(reader->messages[i], m, error), qPrintable(error));
        QCOMPARE(m.meter, MeterName::defaultName(3));
        QCOMPARE(m.seq, i + 1);
    }
    // The journal of the unsaved readings names the meter, for recovery.
    QFile journal(m_f.window->session().journal().journalPath());
    QTRY_VERIFY(journal.size() > 0);
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const JournalFormat::Contents kept = JournalFormat::read(journal.handle());
    QVERIFY(kept.isJournal);
    QCOMPARE(kept.meter.name, MeterName::defaultName(3));
    QCOMPARE(kept.meter.device, QStringLiteral("meter"));
    QCOMPARE(kept.meter.port, 3);
    // The next start publishes as the meter it last found.
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat)
                 .value(QStringLiteral("Publishing/port"))
                 .toInt(),
             3);
}

void TestWindowPublishing::eachMeterKeepsItsOwnName()
{
    // A name chosen when one name served every meter.
    PublishPreferences earlier;
    earlier.meterName = QStringLiteral("bench");
    writeSettings(earlier);
    openWindow();
    PublishingSession &publishing = m_f.window->publishing();
    auto name = [&] { return publishing.preferences().effectiveMeterName(); };
    auto rename = [&](const QString &to) {
        PublishPreferences p = publishing.preferences();
        p.meterName = to;
        publishing.apply(p, std::nullopt);
    };
    QCOMPARE(name(), QStringLiteral("bench"));
    // It stays with the first meter found; a second one has its own default.
    publishing.setMeter(1, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("METER-A"));
    QCOMPARE(name(), QStringLiteral("bench"));
    publishing.setMeter(2, QStringLiteral("/dev/ttyUSB1"), QStringLiteral("METER-B"));
    QCOMPARE(name(), MeterName::defaultName(QStringLiteral("METER-B"), 2));
    rename(QStringLiteral("bench-b"));
    // The status bar names the meter published and its port.
    QCOMPARE(m_f.window->findChild<QLabel *>(QStringLiteral("MeterLabel"))->text(),
             QStringLiteral("Meter: bench-b (COM2)"));
    // A port without an identity is a meter of its own, named by its number.
    publishing.setMeter(3, QStringLiteral("/dev/ttyS0"), QString());
    QCOMPARE(name(), MeterName::defaultName(3));

    // Replugged the other way round, in the next run: each keeps its name.
    m_f.close();
    openWindow();
    PublishingSession &again = m_f.window->publishing();
    again.setMeter(1, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("METER-B"));
    QCOMPARE(again.preferences().effectiveMeterName(), QStringLiteral("bench-b"));
    again.setMeter(2, QStringLiteral("/dev/ttyUSB1"), QStringLiteral("METER-A"));
    QCOMPARE(again.preferences().effectiveMeterName(), QStringLiteral("bench"));
    QVERIFY(!QSettings(settingsFile(), QSettings::IniFormat)
                 .contains(QStringLiteral("Publishing/meterName")));
}

void TestWindowPublishing::meterNamedByItsPortBeforeKeepsThatName()
{
    // Settings of a Voltari that named meters by their COM number: the
    // broker, dashboards and the outbox know the meter as <host>-COM3.
    {
        QSettings earlier(settingsFile(), QSettings::IniFormat);
        earlier.setValue(QStringLiteral("Publishing/address"), QStringLiteral("mqtt://broker"));
        earlier.setValue(QStringLiteral("Publishing/port"), 3);
    }
    openWindow();
    PublishingSession &publishing = m_f.window->publishing();
    publishing.setMeter(3, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("A50285BI"));
    QCOMPARE(publishing.preferences().effectiveMeterName(), MeterName::defaultName(3));
    // Kept with the meter from now on, on whichever port.
    m_f.close();
    openWindow();
    m_f.window->publishing().setMeter(1, QStringLiteral("/dev/ttyUSB1"),
                                      QStringLiteral("A50285BI"));
    QCOMPARE(m_f.window->publishing().preferences().effectiveMeterName(),
             MeterName::defaultName(3));
}

void TestWindowPublishing::nameAlreadyPublishingHereIsRefused()
{
    QVERIFY(m_broker->start());
    // Another window, or voltari-cli record, publishes as bench7 here.
    MeterClaim other;
    QString error;
    QCOMPARE(other.claim(outboxFolder(), QStringLiteral("bench7"), error),
             MeterClaim::Outcome::Claimed);
    writeSettings(preferences(QStringLiteral("bench7")));
    openWindow();
    m_f.prompter->answer(Prompter::Answer::Ok);
    m_f.action("PublishReadings")->trigger();
    QVERIFY(!m_f.window->publishing().isOn());
    QVERIFY(!m_f.action("PublishReadings")->isChecked());
    QCOMPARE(m_f.prompter->asked.size(), 1);
    QVERIFY2(m_f.prompter->asked[0].text.contains(
                 u"meter \"bench7\" is already publishing on this computer"),
             qPrintable(m_f.prompter->asked[0].text));
    // Once the other lets go, the name is free.
    other.release();
    m_f.action("PublishReadings")->trigger();
    QVERIFY(m_f.window->publishing().isOn());
    QTRY_COMPARE(indicator()->fullText(), QStringLiteral("Broker: connected"));
}

void TestWindowPublishing::indicatorFollowsThePublisher_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("says");
    QTest::newRow("connected") << "connected"
                               << "Broker: connected";
    QTest::newRow("broker away, readings waiting") << "killed"
                                                   << "Broker: 1,234 readings waiting";
    QTest::newRow("nobody listening") << "refused"
                                      << "Connection refused";
}

void TestWindowPublishing::indicatorFollowsThePublisher()
{
    QFETCH(QString, situation);
    QFETCH(QString, says);
    QVERIFY(m_broker->start());
    if (situation == u"refused")
        m_broker->stop(); // its port stays, with nobody behind it
    openWindow();
    m_f.window->publishing().apply(preferences(QStringLiteral("bench5")), std::nullopt);
    turnOn();
    if (situation == u"killed") {
        QTRY_COMPARE(indicator()->fullText(), QStringLiteral("Broker: connected"));
        m_broker->kill();
        m_f.receive(1234);
    }
    QTRY_VERIFY2(indicator()->fullText().contains(says), qPrintable(indicator()->fullText()));
    QVERIFY(indicator()->fullText().startsWith(u"Broker: "));
    QVERIFY(indicator()->isVisible());
    if (situation == u"killed") {
        // The count hides why the readings wait; the tooltip tells.
        const PublishingSession &publishing = m_f.window->publishing();
        QTRY_VERIFY(!publishing.status().lastError.isEmpty());
        QTRY_VERIFY2(indicator()->toolTip().contains(publishing.status().lastError),
                     qPrintable(indicator()->toolTip()));
    }
}

void TestWindowPublishing::earlierReadingsGoOutAtStartUp_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("says");
    QTest::newRow("intact") << false << "Broker: connected";
    // The one damaged reading is skipped, the status line says so.
    QTest::newRow("one damaged") << true << "Broker: connected (1 damaged reading skipped)";
}

void TestWindowPublishing::earlierReadingsGoOutAtStartUp()
{
    QFETCH(bool, damaged);
    QFETCH(QString, says);
    QVERIFY(m_broker->start());
    auto reader = read(QStringLiteral("voltari/bench8/reading"));
    QVERIFY(reader);
    // A run that ended while the broker was away left three readings.
    {
        Outbox outbox;
        QString error;
        QVERIFY2(outbox.open(outboxFolder(), QStringLiteral("bench8"), error), qPrintable(error));
        const QUuid session = QUuid::createUuid();
        for (int i = 0; i < 3; ++i) {
            const ReadingRecord record = ReadingRecord::fromPayload(
                WindowFixture::payload(std::uint64_t(i)).data(), QDateTime::currentDateTime());
            PanelState panel;
            ShowReading(panel, record);
            const ShownReading reading
                = ShownReading::of(panel, record, QDateTime::currentDateTime());
            QVERIFY(outbox.append(
                ReadingMessage::fromShown(QStringLiteral("bench8"), session, i + 1, reading)
                    .encode(),
                error));
        }
        QVERIFY(outbox.sync(error));
    }
    if (damaged) {
        // A byte of the first reading's payload flipped.
        QFile file(QDir(outboxFolder()).filePath(QStringLiteral("bench8.outbox")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(Outbox::HeaderSize + 20));
        char byte = 0;
        QVERIFY(file.getChar(&byte));
        QVERIFY(file.seek(Outbox::HeaderSize + 20));
        QVERIFY(file.putChar(char(byte ^ 0x01)));
    }
    PublishPreferences p = preferences(QStringLiteral("bench8"));
    p.enabled = true;
    writeSettings(p);

    openWindow();
    QTRY_COMPARE(reader->messages.size(), damaged ? 2 : 3);
    // Said once, without a question in the way.
    QTRY_VERIFY2(m_f.child<NoteLine>("NoteLine")
                     ->fullText()
                     .contains(damaged ? u"could not be read was skipped" : u"from an earlier run"),
                 qPrintable(m_f.child<NoteLine>("NoteLine")->fullText()));
    QVERIFY(m_f.action("PublishReadings")->isChecked());
    QVERIFY(m_f.prompter->asked.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(indicator()->fullText(), says);
}

void TestWindowPublishing::passwordAskedForAndNeverStored()
{
    const QByteArray password = "s3cret pass";
    const QString passwords = m_dir->filePath(QStringLiteral("passwords"));
    QProcess passwd;
    passwd.start(QStringLiteral("mosquitto_passwd"),
                 {"-c", "-b", passwords, "anna", QString::fromUtf8(password)});
    QVERIFY(passwd.waitForFinished(10000) && passwd.exitCode() == 0);
    m_broker->setExtraConfig({QStringLiteral("allow_anonymous false"),
                              QStringLiteral("password_file %1").arg(passwords)});
    QVERIFY(m_broker->start());
    auto reader = read(QStringLiteral("voltari/bench7/reading"), QStringLiteral("anna"), password);
    QVERIFY(reader);
    const QString address = QStringLiteral("mqtt://anna@127.0.0.1:%1").arg(m_broker->port());

    // The settings dialog takes the password; with no keyring to keep it,
    // the program keeps it until it ends.
    openWindow();
    m_f.action("Option")->trigger();
    auto *settings = dialog<SettingsDialog>("SettingsDialog");
    QVERIFY(settings);
    auto *page = qobject_cast<PublishingPage *>(settings->currentPage());
    page->address()->setText(address);
    page->meterName()->setText(QStringLiteral("bench7"));
    page->passwordField()->setText(QString::fromUtf8(password));
    settings->buttons()->button(QDialogButtonBox::Ok)->click();
    turnOn();
    QTRY_COMPARE(indicator()->fullText(), QStringLiteral("Broker: connected"));
    m_f.receive(2);
    QTRY_COMPARE(reader->messages.size(), 2);
    m_f.close();

    QFile conf(settingsFile());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QByteArray kept = conf.readAll();
    QVERIFY2(kept.contains("bench7") && kept.contains("anna"), kept.constData());
    QVERIFY2(!kept.contains(password) && !kept.contains("s3cret"), kept.constData());

    // The next start: publishing goes on again, no keyring answers, and
    // the window asks.
    openWindow();
    auto *asked = dialog<QInputDialog>("PasswordDialog");
    QVERIFY(asked);
    QVERIFY2(asked->labelText().contains(u"anna@127.0.0.1"), qPrintable(asked->labelText()));
    QCOMPARE(asked->textEchoMode(), QLineEdit::Password);
    asked->setTextValue(QString::fromUtf8(password));
    asked->accept();
    QTRY_COMPARE(indicator()->fullText(), QStringLiteral("Broker: connected"));
    m_f.receive(1, 2);
    QTRY_COMPARE(reader->messages.size(), 3);
    m_f.close();

    // Asked again at the next start, and cancelled: publishing goes off.
    openWindow();
    asked = dialog<QInputDialog>("PasswordDialog");
    QVERIFY(asked);
    asked->reject();
    QTRY_VERIFY(!m_f.action("PublishReadings")->isChecked());
    QVERIFY(!m_f.window->publishing().isOn());
    QVERIFY(!m_f.window->statusBar()->isVisible());
    QVERIFY(!QSettings(settingsFile(), QSettings::IniFormat)
                 .value(QStringLiteral("Publishing/enabled"))
                 .toBool());

    // Nor in anything said or logged.
    for (const QString &text : m_f.prompter->texts() + logged)
        QVERIFY2(!text.contains(QString::fromUtf8(password)), qPrintable(text));
}

void TestWindowPublishing::quittingSaysWhatWaits_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<QString>("says"); // empty: nothing is said
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one") << 1
                         << "1 reading is still waiting for the broker. Voltari keeps it and "
                            "sends it the next time it starts.";
    QTest::newRow("many") << 1300
                          << "1,300 readings are still waiting for the broker. Voltari keeps "
                             "them and sends them the next time it starts.";
}

void TestWindowPublishing::quittingSaysWhatWaits()
{
    QFETCH(int, readings);
    QFETCH(QString, says);
    QVERIFY(m_broker->start());
    m_broker->stop(); // its port stays, with nobody behind it
    openWindow();
    m_f.window->publishing().apply(preferences(QStringLiteral("bench9")), std::nullopt);
    turnOn();
    m_f.receive(readings);
    const PublishingSession &publishing = m_f.window->publishing();
    QTRY_COMPARE_WITH_TIMEOUT(publishing.status().waiting, std::uint64_t(readings), 20000);

    // The window closes once the log's question is answered: the notice
    // waits for nobody.
    if (readings > 0)
        m_f.prompter->answer(Prompter::Answer::No);
    QVERIFY(m_f.window->close());
    QVERIFY(!m_f.window->isVisible());
    QVERIFY(m_f.prompter->scriptDone());
    QCOMPARE(m_f.prompter->asked.size(), readings > 0 ? 1 : 0);
    QVERIFY(!QApplication::activeModalWidget());
    if (says.isEmpty()) {
        QVERIFY(m_f.prompter->notices.isEmpty());
        return;
    }
    QCOMPARE(m_f.prompter->notices.size(), 1);
    QCOMPARE(m_f.prompter->notices[0].text, says);
}

QTEST_MAIN(TestWindowPublishing)
#include "tst_windowpublishing.moc"
