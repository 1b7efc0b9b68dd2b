// SPDX-License-Identifier: GPL-3.0-or-later
// record's limits against a simulated meter on a pseudo-terminal with
// scripted values: the command run on each crossing and return with the
// reading in its environment, and the alarm topics on a real broker.

#include "mosquittobroker.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One DC volts reading (x.xxx V) as the meter frames it, in hex; "OL" for
// a count beyond the range's 6 V, which the meter shows as an overload.
QString frameHex(const QString &value)
{
    const int count = value == u"OL" ? 7000 : int(std::lround(value.toDouble() * 1000));
    const char bytes[9] = {char(0x55),       char(10), char(1), char(0),   char(count & 0xFF),
                           char(count >> 8), char(0),  char(0), char(0x02)};
    return QString::fromLatin1(QByteArray(bytes, 9).toHex());
}

// A scenario of readings, over and over, with a pause after each long
// enough for the alarm command to have ended before the next crossing.
// The meter sends before record listens: record comes in anywhere in the
// cycle, so the values of an excursion are all alike.
QString scenario(const QStringList &values, int pauseMs)
{
    QStringList steps;
    for (const QString &v : values)
        steps << QStringLiteral("bytes:") + frameHex(v)
              << QStringLiteral("silence:%1").arg(pauseMs);
    return (steps << QStringLiteral("loop")).join(u',');
}

} // namespace

class TestRecordAlarm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aCommandPerCrossing_data();
    void aCommandPerCrossing();
    void theRunWaitsForTheLastCommand();
    void alarmTopicsOnTheBroker();
    void usageErrors_data();
    void usageErrors();

private:
    QString cli() const { return QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"); }
    QString startSimulator(const QString &scenario);
    std::unique_ptr<QProcess> startRecord(const QStringList &args);
    // The VOLTARI_* environment of each run of the alarm command, in order.
    QList<QMap<QString, QString>> runs() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_simulator;
};

void TestRecordAlarm::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("runs")));
}

void TestRecordAlarm::cleanup()
{
    if (m_simulator) {
        m_simulator->terminate();
        m_simulator->waitForFinished(5000);
    }
    m_simulator.reset();
}

QString TestRecordAlarm::startSimulator(const QString &scenario)
{
    m_simulator = std::make_unique<QProcess>();
    m_simulator->start(cli(), {QStringLiteral("simulate"), scenario});
    if (!m_simulator->waitForReadyRead(5000))
        return {};
    return QString::fromUtf8(m_simulator->readLine()).trimmed();
}

std::unique_ptr<QProcess> TestRecordAlarm::startRecord(const QStringList &args)
{
    auto record = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("state")));
    record->setProcessEnvironment(env);
    record->start(cli(), QStringList {QStringLiteral("record")} + args);
    return record;
}

QList<QMap<QString, QString>> TestRecordAlarm::runs() const
{
    QList<QMap<QString, QString>> all;
    const QDir dir(m_dir->filePath(QStringLiteral("runs")));
    // Named by the nanosecond each run began.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QMap<QString, QString> env;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("VOLTARI_")) {
                const qsizetype eq = line.indexOf('=');
                env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
            }
        }
        all.append(env);
    }
    return all;
}

void TestRecordAlarm::aCommandPerCrossing_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("limits");
    QTest::addColumn<QString>("hold");
    // Each run as "STATE LIMIT VALUE LIMIT_VALUE", in turn, over and over.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a spike of one reading")
        << QStringList {"3.3", "4.1", "3.3", "3.3"} << QStringList {"--high", "3.6V"} << "0"
        << QStringList {"outside high 4.1 3.6", "inside high 3.3 3.6"};
    QTest::newRow("a long excursion is one alarm")
        << QStringList {"3.3", "2.5", "2.5", "2.5", "2.5", "2.5", "3.0", "3.1"}
        << QStringList {"--low", "2.9V", "--high", "3.6V"} << "0"
        << QStringList {"outside low 2.5 2.9", "inside low 3 2.9"};
    QTest::newRow("a spike shorter than the hold is none")
        << QStringList {"3.3", "4.1", "3.3", "3.3"} << QStringList {"--high", "3.6V"} << "30"
        << QStringList {};
    QTest::newRow("an overload is above the high limit")
        << QStringList {"3.3", "OL", "3.3"} << QStringList {"--high", "3.6V"} << "0"
        << QStringList {"outside high OL 3.6", "inside high 3.3 3.6"};
}

void TestRecordAlarm::aCommandPerCrossing()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, limits);
    QFETCH(QString, hold);
    QFETCH(QStringList, expected);

    const QString port = startSimulator(scenario(values, 400));
    QVERIFY(!port.isEmpty());
    // The test's own command, run without a shell by record: it starts one
    // to write its environment to a file of the run.
    const QString command
        = QStringLiteral("/bin/sh -c \"env > $0/$(date +%s%N)\" ") + m_dir->filePath("runs");
    // Twice round the cycle: a whole excursion at least, wherever it began.
    auto record
        = startRecord(QStringList {"--port", port, "--count", QString::number(2 * values.size()),
                                   "--alarm-hold", hold, "--on-alarm", command}
                      + limits + QStringList {m_dir->filePath("alarm.mas")});
    QVERIFY(record->waitForFinished(60000));
    const QByteArray err = record->readAllStandardError();
    QVERIFY2(record->exitCode() == 0, err.constData());
    QVERIFY2(!err.contains("was not run"), err.constData());
    if (expected.isEmpty()) {
        QCOMPARE(runs().size(), 0);
        return;
    }
    // The last run may still be writing: wait until it has.
    QTRY_VERIFY_WITH_TIMEOUT(runs().size() >= expected.size()
                                 && runs().last().contains(QStringLiteral("VOLTARI_TIME")),
                             10000);
    // A crossing and its return alternate: never a run per reading.
    const auto all = runs();
    const qsizetype first = all.first().value("VOLTARI_STATE") == u"outside" ? 0 : 1;
    QStringList seen;
    QStringList wanted;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto &env = all[i];
        wanted << expected[(first + i) % expected.size()];
        seen << QStringList {env.value("VOLTARI_STATE"), env.value("VOLTARI_LIMIT"),
                             env.value("VOLTARI_VALUE"), env.value("VOLTARI_LIMIT_VALUE")}
                    .join(u' ');
        QCOMPARE(env.value("VOLTARI_KIND"), QStringLiteral("DC V"));
        QCOMPARE(env.value("VOLTARI_UNIT"), QStringLiteral("V"));
        QVERIFY(!env.value("VOLTARI_METER").isEmpty());
        QVERIFY2(QDateTime::fromString(env.value("VOLTARI_TIME"), Qt::ISODateWithMs).isValid(),
                 qPrintable(env.value("VOLTARI_TIME")));
    }
    QCOMPARE(seen, wanted);
    QVERIFY2(err.contains("alarm: "), err.constData());
}

void TestRecordAlarm::theRunWaitsForTheLastCommand()
{
    // The command blocks until the test writes to its FIFO: the run has
    // reached its count by then, and waits for the command rather than
    // killing it or leaving it behind.
    const QString fifo = m_dir->filePath(QStringLiteral("go"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString done = m_dir->filePath(QStringLiteral("done"));
    const QString port = startSimulator(scenario({"4.1"}, 100));
    QVERIFY(!port.isEmpty());
    auto record = startRecord({"--port", port, "--count", "2", "--high", "3.6V", "--on-alarm",
                               QStringLiteral("/bin/sh -c \"cat %1 > %2\"").arg(fifo, done),
                               m_dir->filePath("alarm.mas")});
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += record->readAllStandardError()).contains("waiting for the alarm command"), 30000);
    QCOMPARE(record->state(), QProcess::Running);
    // Not blocking: with no command reading, the open fails at once.
    const int go = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    QVERIFY(go >= 0);
    QCOMPARE(::write(go, "sent\n", 5), ssize_t(5));
    ::close(go);
    QVERIFY(record->waitForFinished(30000));
    err += record->readAllStandardError();
    QVERIFY2(record->exitCode() == 0, err.constData());
    QFile written(done);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("sent\n"));
}

void TestRecordAlarm::alarmTopicsOnTheBroker()
{
    MosquittoBroker broker;
    QString error;
    QVERIFY2(broker.start(&error), qPrintable(error));
    const QString brokerPort = QString::number(broker.port());
    const QStringList reader {"-h", "127.0.0.1", "-p", brokerPort,
                              "-i", "events",    "-c", "-q",
                              "1",  "-v",        "-t", "voltari/bench/alarm/event"};
    // A session the broker keeps, made before record starts (-E: ends once
    // subscribed); the reader takes it up afterwards.
    QProcess subscribe;
    subscribe.start(QStringLiteral("mosquitto_sub"), reader + QStringList {"-E"});
    QVERIFY(subscribe.waitForFinished(10000));
    QCOMPARE(subscribe.exitCode(), 0);

    const QString port = startSimulator(scenario({"3.3", "4.25", "4.25", "3.3", "3.2"}, 200));
    QVERIFY(!port.isEmpty());
    auto record
        = startRecord({"--port", port, "--count", "10", "--high", "3.6V", "--publish", broker.url(),
                       "--name", "bench", "--home-assistant", m_dir->filePath("alarm.mas")});
    QVERIFY(record->waitForFinished(60000));
    QVERIFY2(record->exitCode() == 0, record->readAllStandardError().constData());

    const auto retained = [&](const QString &topic) {
        QProcess sub;
        sub.start(QStringLiteral("mosquitto_sub"),
                  {"-h", "127.0.0.1", "-p", brokerPort, "-t", topic, "-C", "1", "-W", "10"});
        sub.waitForFinished(20000);
        return QJsonDocument::fromJson(sub.readAllStandardOutput()).object();
    };
    const auto payload = [](const QByteArray &line) {
        return QJsonDocument::fromJson(line.mid(line.indexOf(' ') + 1)).object();
    };
    // A dashboard that comes later learns where the meter stands: the
    // latest event's state.
    const QString standing = retained("voltari/bench/alarm").value("state").toString();
    QVERIFY(standing == u"inside" || standing == u"outside");
    QProcess events;
    events.start(QStringLiteral("mosquitto_sub"), reader);
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT(
        (got += events.readAllStandardOutput()).endsWith('\n') && got.count('\n') >= 2
            && payload(got.trimmed().split('\n').last()).value("state").toString() == standing,
        10000);
    events.terminate();
    events.waitForFinished(5000);
    QList<QByteArray> lines = got.trimmed().split('\n');
    if (payload(lines.first()).value("state").toString() == u"inside")
        lines.removeFirst(); // record came in during an excursion
    // Once per crossing and return: they alternate.
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(payload(lines[i]).value("state").toString(), i % 2 ? "inside" : "outside");
    const QJsonObject crossed = payload(lines[0]);
    QCOMPARE(crossed.value("version").toInt(), 1);
    QCOMPARE(crossed.value("meter").toString(), QStringLiteral("bench"));
    QCOMPARE(crossed.value("kind").toString(), QStringLiteral("DC V"));
    QCOMPARE(crossed.value("value").toDouble(), 4.25);
    QCOMPARE(crossed.value("unit").toString(), QStringLiteral("V"));
    QCOMPARE(crossed.value("limit").toString(), QStringLiteral("high"));
    QCOMPARE(crossed.value("limit_value").toDouble(), 3.6);
    QVERIFY(QDateTime::fromString(crossed.value("time").toString(), Qt::ISODateWithMs).isValid());

    // Home Assistant finds a binary sensor on the retained state.
    const QJsonObject sensor = retained("homeassistant/binary_sensor/bench/alarm/config");
    QCOMPARE(sensor.value("device_class").toString(), QStringLiteral("problem"));
    QCOMPARE(sensor.value("state_topic").toString(), QStringLiteral("voltari/bench/alarm"));
}

void TestRecordAlarm::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("a level without unit") << QStringList {"--high", "3.6"};
    QTest::newRow("two highs of one unit") << QStringList {"--high", "3.6V", "--high", "4V"};
    QTest::newRow("a hold that is no number")
        << QStringList {"--high", "3.6V", "--alarm-hold", "x"};
    QTest::newRow("a command without limits") << QStringList {"--on-alarm", "true"};
    QTest::newRow("an empty command") << QStringList {"--high", "3.6V", "--on-alarm", "  "};
}

void TestRecordAlarm::usageErrors()
{
    QFETCH(QStringList, args);
    auto record = startRecord(args + QStringList {m_dir->filePath("never.mas")});
    QVERIFY(record->waitForFinished(20000));
    QCOMPARE(record->exitCode(), 2);
    QVERIFY(record->readAllStandardError().contains("--help"));
    QVERIFY(!QFile::exists(m_dir->filePath("never.mas")));
}

QTEST_GUILESS_MAIN(TestRecordAlarm)
#include "tst_recordalarm.moc"
