// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfileio.h"
#include "mosquittobroker.h"
#include "readingmessage.h"
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <csignal>
#include <cstring>

// voltari-cli record --publish against a real Mosquitto broker that the test
// starts, read back by mosquitto_sub: a simulated session arrives whole and
// in order; a broker killed and a recorder killed lose nothing; the
// password and CA it is given reach the broker, and a refused login says
// where a password comes from; Home Assistant's discovery documents carry
// their keys.
class TestPublish : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyReadingArrivesOnceInOrder();
    void killedBrokerAndRecorderLoseNothing();
    void oneNamePublishesOncePerComputer();
    void severalMetersPublishEachUnderItsName();
    void failuresSayWhatIsWrong_data();
    void failuresSayWhatIsWrong();
    void homeAssistantSeesEachKind();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
    void waitSendsTheOutboxOnceTheBrokerIsBack();
    void publishWaitingSendsTheOutboxWithoutTheMeter();

private:
    QString cli() const { return QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"); }
    QString startSimulator(const QStringList &args);
    // voltari-cli record with its own state folder (the outbox lives there).
    std::unique_ptr<QProcess> startRecord(const QStringList &args, const QByteArray &password = {},
                                          const QString &stateFolder = QStringLiteral("state"));
    // Any command with that state folder.
    std::unique_ptr<QProcess> startCli(const QStringList &args, const QByteArray &password = {},
                                       const QString &stateFolder = QStringLiteral("state"));
    // The broker is away with a reader's session kept on `topic`: what is
    // published meanwhile waits in the outbox.
    void brokerAwayWithAReader(const QString &topic);
    // The reader's session delivers `log`'s readings, each once: sequence
    // numbers 1 to its size, each with its record.
    void readerGetsEachOnce(const QString &topic, const QString &log);
    // A reader with a persistent session on the broker: messages for it are
    // kept from now on, whether it is connected or not.
    void registerReader(const QString &id, const QString &topic);
    std::unique_ptr<QProcess> startReader(const QString &id, const QString &topic,
                                          const QStringList &extra = {});
    static QList<QByteArray> lines(QProcess &process, QByteArray &pending);
    static qint64 recordsIn(const QString &path) { return QFileInfo(path).size() / 24; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::vector<std::unique_ptr<QProcess>> m_simulators;
};

void TestPublish::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_broker = std::make_unique<MosquittoBroker>(m_dir->filePath(QStringLiteral("broker")));
}

void TestPublish::cleanup()
{
    for (auto &simulator : m_simulators) {
        simulator->terminate();
        simulator->waitForFinished(5000);
    }
    m_simulators.clear();
    m_broker.reset();
}

QString TestPublish::startSimulator(const QStringList &args)
{
    auto simulator = std::make_unique<QProcess>();
    simulator->start(cli(), QStringList {QStringLiteral("simulate")} + args);
    if (!simulator->waitForReadyRead(5000))
        return {};
    const QString port = QString::fromUtf8(simulator->readLine()).trimmed();
    m_simulators.push_back(std::move(simulator));
    return port;
}

std::unique_ptr<QProcess> TestPublish::startRecord(const QStringList &args,
                                                   const QByteArray &password,
                                                   const QString &stateFolder)
{
    return startCli(QStringList {QStringLiteral("record")} + args, password, stateFolder);
}

std::unique_ptr<QProcess> TestPublish::startCli(const QStringList &args, const QByteArray &password,
                                                const QString &stateFolder)
{
    auto record = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(stateFolder));
    env.remove(QStringLiteral("VOLTARI_MQTT_PASSWORD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("VOLTARI_MQTT_PASSWORD"), QString::fromUtf8(password));
    record->setProcessEnvironment(env);
    record->start(cli(), args);
    return record;
}

void TestPublish::registerReader(const QString &id, const QString &topic)
{
    // Subscribes with a session the broker keeps, and ends once subscribed.
    QProcess sub;
    sub.start(QStringLiteral("mosquitto_sub"),
              {"-h", "127.0.0.1", "-p", QString::number(m_broker->port()), "-i", id, "-c", "-q",
               "1", "-t", topic, "-E"});
    QVERIFY(sub.waitForFinished(10000));
    QCOMPARE(sub.exitCode(), 0);
}

std::unique_ptr<QProcess> TestPublish::startReader(const QString &id, const QString &topic,
                                                   const QStringList &extra)
{
    auto sub = std::make_unique<QProcess>();
    sub->start(QStringLiteral("mosquitto_sub"),
               QStringList {"-h", "127.0.0.1", "-p", QString::number(m_broker->port()), "-i", id,
                            "-c", "-q", "1", "-t", topic}
                   + extra);
    return sub;
}

QList<QByteArray> TestPublish::lines(QProcess &process, QByteArray &pending)
{
    pending += process.readAllStandardOutput();
    QList<QByteArray> complete = pending.split('\n');
    pending = complete.takeLast();
    return complete;
}

void TestPublish::everyReadingArrivesOnceInOrder()
{
    QVERIFY(m_broker->start());
    const QString topic = QStringLiteral("voltari/bench1/reading");
    registerReader(QStringLiteral("reader"), topic);
    const QString port = startSimulator({QStringLiteral("--fast")});
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("session.mas"));
    const int count = 300;
    auto record = startRecord({"--port", port, "--count", QString::number(count), "--publish",
                               m_broker->url(), "--name", "bench1", out});
    QVERIFY(record->waitForFinished(30000));
    const QByteArray err = record->readAllStandardError();
    QVERIFY2(record->exitCode() == 0, err.constData());
    QVERIFY2(!err.contains("wait in the outbox"), err.constData());

    std::vector<ReadingRecord> logged;
    QVERIFY(ReadLogFile(out, logged).ok);
    QCOMPARE(int(logged.size()), count);

    auto reader
        = startReader(QStringLiteral("reader"), topic, {"-C", QString::number(count), "-W", "20"});
    QVERIFY(reader->waitForFinished(30000));
    const QList<QByteArray> messages = reader->readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(messages.size(), count);
    QUuid session;
    for (int i = 0; i < count; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(messages[i]).object();
        // The documented fields, as an independent reader sees them.
        for (const char *key :
             {"v", "meter", "session", "seq", "time", "func", "main", "mainUnit", "sub", "subUnit",
              "mainValue", "mainSiUnit", "subValue", "subSiUnit", "overload", "record"})
            QVERIFY2(o.contains(QLatin1String(key)), key);
        QCOMPARE(o.value("v").toInt(), 1);
        QCOMPARE(o.value("meter").toString(), QStringLiteral("bench1"));
        QCOMPARE(o.value("seq").toInteger(), i + 1);
        const QByteArray record = QByteArray::fromBase64(o.value("record").toString().toLatin1());
        QCOMPARE(record.size(), 24);
        QVERIFY2(std::memcmp(record.constData(), &logged[std::size_t(i)], 24) == 0,
                 qPrintable(QStringLiteral("reading %1").arg(i + 1)));
        ReadingMessage m;
        QString error;
        QVERIFY2(ReadingMessage::decode(messages[i], m, error), qPrintable(error));
        if (i == 0)
            session = m.session;
        QCOMPARE(m.session, session);
        QVERIFY(o.value("time").toString().contains(QRegularExpression(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"))));
    }

    // A clean stop said goodbye: the retained status is "offline".
    auto status = startReader(QStringLiteral("status-reader"),
                              QStringLiteral("voltari/bench1/status"), {"-C", "1", "-W", "10"});
    QVERIFY(status->waitForFinished(20000));
    QCOMPARE(status->readAllStandardOutput().trimmed(), QByteArray("offline"));
}

void TestPublish::killedBrokerAndRecorderLoseNothing()
{
    m_broker->setPersistent(true);
    QVERIFY(m_broker->start());
    const QString topic = QStringLiteral("voltari/bench2/reading");
    registerReader(QStringLiteral("reader"), topic);
    auto reader = startReader(QStringLiteral("reader"), topic);
    QVERIFY(reader->waitForStarted());

    // The line rate: readings keep coming while the broker is away.
    const QString port = startSimulator({});
    QVERIFY(!port.isEmpty());
    const QString first = m_dir->filePath(QStringLiteral("first.mas"));
    const QStringList publish {"--publish", m_broker->url(), "--name", "bench2"};
    auto record = startRecord(QStringList {"--port", port} + publish + QStringList {first});
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += record->readAllStandardError()).contains("connected"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(first) >= 10, 15000);

    // The broker dies; readings pile up in the outbox.
    m_broker->kill();
    const qint64 atKill = recordsIn(first);
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(first) >= atKill + 15, 15000);
    // The recorder dies too, with readings still waiting.
    ::kill(pid_t(record->processId()), SIGKILL);
    QVERIFY(record->waitForFinished(10000));
    std::vector<ReadingRecord> firstLog;
    QVERIFY(ReadLogFile(first, firstLog).ok);

    // Both come back: the next start sends what was left, and says so.
    QVERIFY(m_broker->start());
    const QString second = m_dir->filePath(QStringLiteral("second.mas"));
    record = startRecord(QStringList {"--port", port} + publish + QStringList {second});
    err.clear();
    QTRY_VERIFY_WITH_TIMEOUT((err += record->readAllStandardError()).contains("connected"), 20000);
    QVERIFY2(err.contains("from an earlier run wait"), err.constData());
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(second) >= 5, 15000);
    record->terminate();
    QVERIFY(record->waitForFinished(20000));
    QCOMPARE(record->exitCode(), 0);
    std::vector<ReadingRecord> secondLog;
    QVERIFY(ReadLogFile(second, secondLog).ok);

    // Every reading of both runs, each session from 1 without a gap;
    // readings sent again on a new connection may come twice.
    QHash<QUuid, QMap<qint64, QByteArray>> sessions;
    QByteArray pending;
    const qsizetype expected = qsizetype(firstLog.size() + secondLog.size());
    auto have = [&] {
        qsizetype n = 0;
        for (const auto &s : std::as_const(sessions))
            n += s.size();
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QByteArray &line : lines(*reader, pending)) {
                ReadingMessage m;
                QString error;
                if (ReadingMessage::decode(line, m, error))
                    sessions[m.session][m.seq]
                        = QByteArray(reinterpret_cast<const char *>(&m.record), 24);
            }
            return have() >= expected;
        }(),
        30000);
    reader->terminate();
    reader->waitForFinished(5000);
    QCOMPARE(sessions.size(), 2);
    for (const std::vector<ReadingRecord> *log : {&firstLog, &secondLog}) {
        const QByteArray firstRecord(reinterpret_cast<const char *>(&log->front()), 24);
        const auto session = std::find_if(sessions.cbegin(), sessions.cend(),
                                          [&](const auto &s) { return s.value(1) == firstRecord; });
        QVERIFY(session != sessions.cend());
        QCOMPARE(session->size(), qsizetype(log->size()));
        for (std::size_t i = 0; i < log->size(); ++i)
            QCOMPARE(session->value(qint64(i + 1)),
                     QByteArray(reinterpret_cast<const char *>(&(*log)[i]), 24));
    }
}

void TestPublish::oneNamePublishesOncePerComputer()
{
    QVERIFY(m_broker->start());
    const QStringList publish {"--publish", m_broker->url(), "--name", "shared"};
    const QString portA = startSimulator({});
    const QString portB = startSimulator({});
    QVERIFY(!portA.isEmpty() && !portB.isEmpty());
    const QString a = m_dir->filePath(QStringLiteral("a.mas"));
    auto first = startRecord(QStringList {"--port", portA} + publish + QStringList {a});
    QByteArray firstErr;
    QTRY_VERIFY_WITH_TIMEOUT((firstErr += first->readAllStandardError()).contains("connected"),
                             15000);

    // A second publisher under the name on this computer is turned away
    // before it opens its meter.
    const QString b = m_dir->filePath(QStringLiteral("b.mas"));
    auto second = startRecord(QStringList {"--port", portB} + publish + QStringList {b});
    QVERIFY(second->waitForFinished(10000));
    const QByteArray secondErr = second->readAllStandardError();
    QCOMPARE(second->exitCode(), 1);
    QVERIFY2(secondErr.contains("meter \"shared\" is already publishing on this computer"),
             secondErr.constData());
    QVERIFY2(secondErr.contains("--name"), secondErr.constData());
    QVERIFY(!QFileInfo::exists(b));

    // Another computer under the same name (an outbox folder of its own):
    // both publish, and neither closes the other's connection.
    auto other = startRecord(QStringList {"--port", portB} + publish + QStringList {b}, {},
                             QStringLiteral("other-computer"));
    QByteArray otherErr;
    QTRY_VERIFY_WITH_TIMEOUT((otherErr += other->readAllStandardError()).contains("connected"),
                             15000);
    const qint64 atStart = recordsIn(a);
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(b) >= 30 && recordsIn(a) >= atStart + 30, 20000);
    for (QProcess *record : {first.get(), other.get()}) {
        record->terminate();
        QVERIFY(record->waitForFinished(20000));
        QCOMPARE(record->exitCode(), 0);
    }
    firstErr += first->readAllStandardError();
    otherErr += other->readAllStandardError();
    for (const QByteArray *err : {&firstErr, &otherErr}) {
        QVERIFY2(err->count("connected to the broker") == 1, err->constData());
        QVERIFY2(!err->contains("wait in the outbox"), err->constData());
    }
}

void TestPublish::severalMetersPublishEachUnderItsName()
{
    // Nothing listens yet: each meter's readings wait in its own outbox.
    QVERIFY(m_broker->start());
    m_broker->stop();
    const QString portA = startSimulator({QStringLiteral("--fast")});
    const QString portB = startSimulator({QStringLiteral("--fast")});
    QVERIFY(!portA.isEmpty() && !portB.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("archive"));
    const QStringList meters {"--port",          portA + "=benchA", "--port",
                              portB + "=benchB", "--publish",       m_broker->url()};
    auto record = startRecord(meters + QStringList {"--count", "20", out});
    QVERIFY(record->waitForFinished(30000));
    QByteArray err = record->readAllStandardError();
    QVERIFY2(record->exitCode() == 0, err.constData());
    for (const char *name : {"benchA", "benchB"}) {
        // With the command that sends them without the meter.
        QVERIFY2(err.contains(QStringLiteral("20 readings wait in the outbox; voltari-cli "
                                             "publish-waiting %1 %2 sends them")
                                  .arg(m_broker->url(), QLatin1String(name))
                                  .toUtf8()),
                 err.constData());
        QVERIFY(QFileInfo::exists(
            m_dir->filePath(QStringLiteral("state/Voltari/outbox/%1.outbox").arg(name))));
    }

    // The broker is back: each outbox sends what it kept, under its own
    // name, before the new readings.
    QVERIFY(m_broker->start());
    registerReader(QStringLiteral("reader"), QStringLiteral("voltari/+/reading"));
    record = startRecord(meters + QStringList {"--count", "30", "--append", out});
    QVERIFY(record->waitForFinished(30000));
    err = record->readAllStandardError();
    QVERIFY2(record->exitCode() == 0, err.constData());
    QVERIFY2(!err.contains("wait in the outbox"), err.constData());

    auto reader = startReader(QStringLiteral("reader"), QStringLiteral("voltari/+/reading"),
                              {"-C", "100", "-W", "20"});
    QVERIFY(reader->waitForFinished(30000));
    QHash<QString, QByteArray> published; // the records each name's messages carry, in order
    for (const QByteArray &line : reader->readAllStandardOutput().trimmed().split('\n')) {
        ReadingMessage m;
        QString error;
        QVERIFY2(ReadingMessage::decode(line, m, error), qPrintable(error));
        published[m.meter] += QByteArray(reinterpret_cast<const char *>(&m.record), 24);
    }
    QCOMPARE(published.size(), 2);
    for (const QString name : {"benchA", "benchB"}) {
        const QDir folder(out + u'/' + name);
        QByteArray logged;
        for (const QString &file : folder.entryList({"*.MAS"}, QDir::Files, QDir::Name)) {
            QFile log(folder.filePath(file));
            QVERIFY(log.open(QIODevice::ReadOnly));
            logged += log.readAll();
        }
        QCOMPARE(logged.size(), 50 * 24);
        QVERIFY2(published.value(name) == logged, qPrintable(name));
    }

    // One of the names publishing elsewhere on this computer: the run fails
    // before it records anything.
    auto holder = startRecord({"--port", startSimulator({}), "--publish", m_broker->url(), "--name",
                               "benchB", m_dir->filePath(QStringLiteral("holder.mas"))});
    QByteArray holderErr;
    QTRY_VERIFY_WITH_TIMEOUT((holderErr += holder->readAllStandardError()).contains("connected"),
                             15000);
    record = startRecord(meters + QStringList {"--append", out});
    QVERIFY(record->waitForFinished(10000));
    err = record->readAllStandardError();
    QCOMPARE(record->exitCode(), 1);
    QVERIFY2(err.contains("meter \"benchB\" is already publishing on this computer"),
             err.constData());
    for (const QString name : {"benchA", "benchB"})
        QCOMPARE(QDir(out + u'/' + name).entryInfoList({"*.MAS"}).constFirst().size(), 50 * 24);
    holder->terminate();
    QVERIFY(holder->waitForFinished(20000));
}

void TestPublish::failuresSayWhatIsWrong_data()
{
    // Only what the command adds: the password from its environment, which
    // never shows, the hint naming its options, its --ca. What the client
    // says of each failure is tst_brokerfailures' table.
    QTest::addColumn<QString>("setup"); // login, tls
    QTest::addColumn<QString>("address"); // %1: the broker's port
    QTest::addColumn<QString>("ca"); // ca, none
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("says");
    QTest::newRow("refused login") << "login"
                                   << "mqtt://anna@127.0.0.1:%1"
                                   << "none" << QByteArray("wrong") << "refused the login";
    QTest::newRow("user without a password")
        << "login"
        << "mqtt://anna@127.0.0.1:%1"
        << "none" << QByteArray()
        << "(no password was given: --password-file or VOLTARI_MQTT_PASSWORD)";
    QTest::newRow("right login") << "login"
                                 << "mqtt://anna@127.0.0.1:%1"
                                 << "none" << QByteArray("s3cret pass")
                                 << "connected to the broker";
    QTest::newRow("right CA") << "tls"
                              << "mqtts://127.0.0.1:%1"
                              << "ca" << QByteArray() << "connected to the broker";
}

void TestPublish::failuresSayWhatIsWrong()
{
    QFETCH(QString, setup);
    QFETCH(QString, address);
    QFETCH(QString, ca);
    QFETCH(QByteArray, password);
    QFETCH(QString, says);
    TestCertificates certificates;
    QString error;
    if (setup == u"login") {
        QVERIFY2(
            m_broker->requireLogin(QStringLiteral("anna"), QStringLiteral("s3cret pass"), &error),
            qPrintable(error));
    } else if (setup == u"tls") {
        QVERIFY(certificates.make(m_dir->filePath(QStringLiteral("tls"))));
        m_broker->setExtraConfig(certificates.serverConfig);
    }
    QVERIFY(m_broker->start());
    const int port = m_broker->port();

    const QString simulatorPort = startSimulator({});
    QVERIFY(!simulatorPort.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("failure.mas"));
    QStringList args {"--port", simulatorPort, "--publish", address.arg(port), "--name", "m4"};
    if (ca != u"none")
        args += {"--ca", certificates.caFile};
    auto record = startRecord(args + QStringList {out}, password);
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += record->readAllStandardError()).contains(says.toUtf8()),
                             20000);
    // Logging goes on whatever the broker says.
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(out) >= 2, 15000);
    record->terminate();
    QVERIFY(record->waitForFinished(20000));
    err += record->readAllStandardError();
    QCOMPARE(record->exitCode(), 0);
    // The password never shows.
    QVERIFY(password.isEmpty() || !err.contains(password));
}

void TestPublish::homeAssistantSeesEachKind()
{
    QVERIFY(m_broker->start());
    const QString port = startSimulator({QStringLiteral("--fast")});
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("ha.mas"));
    auto record = startRecord({"--port", port, "--count", "3000", "--publish", m_broker->url(),
                               "--name", "bench3", "--home-assistant", out});
    QVERIFY(record->waitForFinished(30000));
    QCOMPARE(record->exitCode(), 0);

    // Retained, so a reader that comes later has them.
    auto retained = [&](const QString &topic) {
        auto sub = startReader(QStringLiteral("ha-") + QString::number(qHash(topic)), topic,
                               {"-C", "1", "-W", "10"});
        sub->waitForFinished(20000);
        return QJsonDocument::fromJson(sub->readAllStandardOutput()).object();
    };
    const QJsonObject dcV = retained(QStringLiteral("homeassistant/sensor/bench3/dc_v/config"));
    QCOMPARE(dcV.value("name").toString(), QStringLiteral("DC V"));
    QCOMPARE(dcV.value("unique_id").toString(), QStringLiteral("voltari_bench3_dc_v"));
    QCOMPARE(dcV.value("state_topic").toString(), QStringLiteral("voltari/bench3/kind/dc_v"));
    QCOMPARE(dcV.value("value_template").toString(), QStringLiteral("{{ value_json.mainValue }}"));
    QCOMPARE(dcV.value("unit_of_measurement").toString(), QStringLiteral("V"));
    QCOMPARE(dcV.value("device_class").toString(), QStringLiteral("voltage"));
    QCOMPARE(dcV.value("availability_topic").toString(), QStringLiteral("voltari/bench3/status"));
    const QJsonObject device = dcV.value("device").toObject();
    QCOMPARE(device.value("identifiers").toArray(), QJsonArray {"voltari_bench3"});
    QCOMPARE(device.value("name").toString(), QStringLiteral("bench3"));

    // Resistance has no device class; it shows in kiloohms.
    const QJsonObject resistance
        = retained(QStringLiteral("homeassistant/sensor/bench3/res_ohm/config"));
    QCOMPARE(resistance.value("unit_of_measurement").toString(), QStringLiteral("kΩ"));
    QVERIFY(!resistance.contains("device_class"));
    QCOMPARE(resistance.value("device").toObject().value("identifiers"),
             device.value("identifiers"));

    // Each sensor's topic holds only readings of its own kind.
    const QJsonObject dcVState = retained(QStringLiteral("voltari/bench3/kind/dc_v"));
    QCOMPARE(dcVState.value("func").toString(), QStringLiteral("DC"));
    QCOMPARE(dcVState.value("mainSiUnit").toString(), QStringLiteral("V"));
    const QJsonObject resState = retained(QStringLiteral("voltari/bench3/kind/res_ohm"));
    QCOMPARE(resState.value("func").toString(), QStringLiteral("Res"));
    QCOMPARE(resState.value("mainSiUnit").toString(), QStringLiteral("Ω"));
    // The latest reading overall is retained too.
    QCOMPARE(retained(QStringLiteral("voltari/bench3/state")).value("seq").toInt(), 3000);
}

void TestPublish::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("not MQTT") << QStringList {"--publish", "http://broker"} << 2 << "mqtt://";
    QTest::newRow("password in the address")
        << QStringList {"--publish", "mqtt://anna:secret@broker"} << 2
        << "must not hold a password";
    QTest::newRow("name with a path")
        << QStringList {"--publish", "mqtt://broker", "--name", "../x"} << 2 << "only letters";
    QTest::newRow("name without --publish")
        << QStringList {"--name", "x"} << 2 << "needs --publish";
    QTest::newRow("CA without TLS") << QStringList {"--publish", "mqtt://broker", "--ca", "ca.pem"}
                                    << 2 << "needs an mqtts:// address";
    QTest::newRow("wildcard prefix")
        << QStringList {"--publish", "mqtt://broker", "--prefix", "lab/#"} << 2 << "wildcard";
    QTest::newRow("password file without a user")
        << QStringList {"--publish", "mqtt://broker", "--password-file", "PASSWORD"} << 2
        << "needs a user name";
    QTest::newRow("missing password file")
        << QStringList {"--publish", "mqtt://anna@broker", "--password-file", "nowhere"} << 1
        << "cannot read the password file";
    // Reading a FIFO would wait for a writer for ever.
    QTest::newRow("password file that is a FIFO")
        << QStringList {"--publish", "mqtt://anna@broker", "--password-file", "FIFO"} << 1
        << "is not a regular file";
    QTest::newRow("password file others can read")
        << QStringList {"--publish", "mqtt://broker", "--password-file", "PASSWORD"} << 2
        << "warning: the password file PASSWORD can be read by others (mode 0644); chmod 600 "
           "PASSWORD";
}

void TestPublish::badOptionsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QFile password(m_dir->filePath(QStringLiteral("PASSWORD")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write("secret\n");
    password.close();
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString fifo = m_dir->filePath(QStringLiteral("fifo"));
    QVERIFY(QFile::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    args.replaceInStrings(QStringLiteral("FIFO"), fifo);
    says.replace(QStringLiteral("PASSWORD"), password.fileName());
    args.replaceInStrings(QStringLiteral("PASSWORD"), password.fileName());
    args.replaceInStrings(QStringLiteral("nowhere"), m_dir->filePath(QStringLiteral("nowhere")));
    const QString out = m_dir->filePath(QStringLiteral("never.mas"));
    auto record = startRecord(QStringList {"--ports", "/dev/voltari-no-such-port"} + args
                              + QStringList {out});
    QVERIFY(record->waitForFinished(10000));
    const QByteArray err = record->readAllStandardError();
    QTEST(record->exitCode(), "exitCode");
    QVERIFY2(err.contains(says.toUtf8()), err.constData());
    QVERIFY(!err.contains("secret"));
    QVERIFY(!QFile::exists(out));
}

void TestPublish::brokerAwayWithAReader(const QString &topic)
{
    // Persistent, so that the reader's session outlives the broker's stop.
    m_broker->setPersistent(true);
    QVERIFY(m_broker->start());
    registerReader(QStringLiteral("reader"), topic);
    m_broker->stop();
}

void TestPublish::readerGetsEachOnce(const QString &topic, const QString &log)
{
    std::vector<ReadingRecord> logged;
    QVERIFY(ReadLogFile(log, logged).ok);
    QVERIFY(!logged.empty());
    const int count = int(logged.size());
    auto reader
        = startReader(QStringLiteral("reader"), topic, {"-C", QString::number(count), "-W", "30"});
    QVERIFY(reader->waitForFinished(40000));
    const QList<QByteArray> messages = reader->readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(messages.size(), count);
    QMap<qint64, QByteArray> bySeq;
    for (const QByteArray &line : messages) {
        ReadingMessage m;
        QString error;
        QVERIFY2(ReadingMessage::decode(line, m, error), qPrintable(error));
        QVERIFY2(!bySeq.contains(m.seq), qPrintable(QStringLiteral("reading %1 twice").arg(m.seq)));
        bySeq.insert(m.seq, QByteArray(reinterpret_cast<const char *>(&m.record), 24));
    }
    for (int i = 0; i < count; ++i)
        QCOMPARE(bySeq.value(i + 1),
                 QByteArray(reinterpret_cast<const char *>(&logged[std::size_t(i)]), 24));
}

void TestPublish::waitSendsTheOutboxOnceTheBrokerIsBack()
{
    const QString topic = QStringLiteral("voltari/bench4/reading");
    brokerAwayWithAReader(topic);
    const QString port = startSimulator({QStringLiteral("--fast")});
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("waited.mas"));
    auto record = startRecord({"--port", port, "--count", "20", "--publish", m_broker->url(),
                               "--name", "bench4", "--wait", "120", out});
    // The recording is over and its readings wait; the broker comes back.
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += record->readAllStandardError()).contains("waiting up to 2 min"), 30000);
    QCOMPARE(recordsIn(out), qint64(20));
    QCOMPARE(record->state(), QProcess::Running);
    QVERIFY(m_broker->start());
    QVERIFY(record->waitForFinished(60000));
    err += record->readAllStandardError();
    QVERIFY2(record->exitCode() == 0, err.constData());
    QVERIFY2(err.contains("the broker has every reading"), err.constData());
    QVERIFY2(!err.contains("wait in the outbox"), err.constData());
    readerGetsEachOnce(topic, out);
}

void TestPublish::publishWaitingSendsTheOutboxWithoutTheMeter()
{
    // Every topic of the meter: sending its outbox says nothing of the
    // meter being online.
    const QString topic = QStringLiteral("voltari/bench5/#");
    brokerAwayWithAReader(topic);
    const QString port = startSimulator({QStringLiteral("--fast")});
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("left.mas"));
    const QString url = m_broker->url();
    // A short wait that the broker does not come back within: the run
    // still succeeds, and says what is left and how to send it.
    auto record = startRecord({"--port", port, "--count", "15", "--publish", url, "--name",
                               "bench5", "--wait", "1", out});
    QVERIFY(record->waitForFinished(30000));
    QByteArray err = record->readAllStandardError();
    QVERIFY2(record->exitCode() == 0, err.constData());
    QVERIFY2(err.contains(QStringLiteral("15 readings wait in the outbox; voltari-cli "
                                         "publish-waiting %1 bench5 sends them")
                              .arg(url)
                              .toUtf8()),
             err.constData());

    struct Run
    {
        QStringList args;
        bool brokerUp;
        int exitCode;
        const char *says;
    };
    const Run runs[] = {
        // Still away: it gives up at --seconds, and nothing is lost.
        {{url, "bench5", "--seconds", "1"},
         false,
         1,
         "0 readings sent; 15 readings still wait in the outbox of meter \"bench5\""},
        {{url, "bench5"}, true, 0, "15 readings of meter \"bench5\" sent; none waits"},
        {{url, "bench5"}, true, 0, "no readings of meter \"bench5\" wait"},
        // A name that never published: nothing to send, and no outbox made.
        {{url, "bench6"}, true, 0, "no readings of meter \"bench6\" wait: there is no "},
    };
    for (const Run &run : runs) {
        if (run.brokerUp && m_broker->pid() <= 0)
            QVERIFY(m_broker->start());
        auto waiting = startCli(QStringList {QStringLiteral("publish-waiting")} + run.args);
        QVERIFY(waiting->waitForFinished(60000));
        err = waiting->readAllStandardError();
        QVERIFY2(waiting->exitCode() == run.exitCode, err.constData());
        QVERIFY2(err.contains(run.says), err.constData());
    }
    QVERIFY(
        !QFileInfo::exists(m_dir->filePath(QStringLiteral("state/Voltari/outbox/bench6.outbox"))));
    readerGetsEachOnce(topic, out);
}

QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"
