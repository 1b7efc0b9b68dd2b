// SPDX-License-Identifier: GPL-3.0-or-later
#include "mosquittobroker.h"
#include "testmessages.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// voltari-cli follow against a real Mosquitto broker that the test starts,
// with voltari-cli record --publish on a simulated meter as the publisher:
// the followed log is the publisher's own file, byte for byte, also when
// the follower stops and starts again and when the broker restarts in the
// middle; a publisher killed shows as offline and one started again is
// followed on; bad messages published by hand are counted and never
// written.
class TestFollow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The broker is only
    // constructed here: a test starts it itself, after any setting such as setPersistent, and
    // usageErrors never does.
    void init();
    void cleanup();
    void followedLogIsThePublishersFile();
    void brokerRestartLosesNothing();
    void killedPublisherShowsOfflineAndComesBack();
    void badMessagesAreCountedNotWritten();
    void usageErrors_data();
    void usageErrors();

private:
    QString cli() const { return QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"); }
    // Returns the port name that the simulator prints, or an empty string when it prints nothing
    // within five seconds. The simulator runs on until cleanup.
    QString startSimulator(const QStringList &args);
    // Returns without waiting for the program to be up; callers wait for its output or its end.
    // The caller owns the process, and destroying a QProcess kills it if it still runs, so a test
    // that fails halfway leaves none behind.
    std::unique_ptr<QProcess> start(const QString &command, const QStringList &args,
                                    const QString &stateFolder);
    // Publisher and follower have a data folder each, so neither sees the other's state. Two runs
    // of one command within a test share a folder, so the second finds what the first left there.
    std::unique_ptr<QProcess> startRecord(const QStringList &args)
    {
        return start(QStringLiteral("record"), args, QStringLiteral("record-state"));
    }
    std::unique_ptr<QProcess> startFollow(const QStringList &args)
    {
        return start(QStringLiteral("follow"), args, QStringLiteral("follow-state"));
    }
    // follow with a pseudo-terminal as its standard error, which it
    // draws its status line on; what it wrote collects in m_terminal.
    std::unique_ptr<QProcess> startFollowOnTerminal(const QStringList &args);
    void publishByHand(const QString &topic, const QByteArray &payload);
    static QByteArray contents(const QString &path);
    // A record takes 24 bytes, and the division drops an unfinished one: 2399 bytes count as 99
    // records. A file that does not exist has size 0, so tests can poll before the program has
    // created it.
    static qint64 recordsIn(const QString &path) { return QFileInfo(path).size() / 24; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::vector<std::unique_ptr<QProcess>> m_simulators;
    // The test's end of the pseudo-terminal, or -1 while none is open. It is closed in cleanup,
    // also when startFollowOnTerminal fails halfway.
    int m_master = -1;
    std::unique_ptr<QSocketNotifier> m_terminalNotifier;
    QByteArray m_terminal;
};

void TestFollow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_broker = std::make_unique<MosquittoBroker>(m_dir->filePath(QStringLiteral("broker")));
    m_terminal.clear();
}

void TestFollow::cleanup()
{
    // Each simulator gets five seconds to end by itself. Clearing the list then destroys the
    // processes, which kills one that has not.
    for (auto &simulator : m_simulators) {
        simulator->terminate();
        simulator->waitForFinished(5000);
    }
    m_simulators.clear();
    // The notifier goes before the descriptor it watches is closed, since the system may soon give
    // the same number to another file.
    m_terminalNotifier.reset();
    if (m_master >= 0)
        ::close(std::exchange(m_master, -1));
    m_broker.reset();
}

QString TestFollow::startSimulator(const QStringList &args)
{
    auto simulator = std::make_unique<QProcess>();
    simulator->start(cli(), QStringList {QStringLiteral("simulate")} + args);
    // The early return destroys the local process and so ends it. Only a simulator that has
    // reported its port joins the list.
    if (!simulator->waitForReadyRead(5000))
        return {};
    const QString port = QString::fromUtf8(simulator->readLine()).trimmed();
    m_simulators.push_back(std::move(simulator));
    return port;
}

std::unique_ptr<QProcess> TestFollow::start(const QString &command, const QStringList &args,
                                            const QString &stateFolder)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(stateFolder));
    // A password set in the environment of whoever runs the tests must not reach the programs.
    env.remove(QStringLiteral("VOLTARI_MQTT_PASSWORD"));
    process->setProcessEnvironment(env);
    process->start(cli(), QStringList {command} + args);
    return process;
}

std::unique_ptr<QProcess> TestFollow::startFollowOnTerminal(const QStringList &args)
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_CLOEXEC
    // keeps this end out of the programs started later. The other end can be opened only after
    // grantpt and unlockpt.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return {};
    const int terminal = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return {};
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Read as it comes, so that a full terminal never holds the follower up.
    m_terminalNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    // This runs only while the event loop does, as in the QTRY macros. waitForFinished does not
    // serve the notifier, so text written just before the follower ended arrives in m_terminal
    // later, and a check for it has to poll.
    connect(m_terminalNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // EAGAIN only means that nothing is waiting now. At the end of the terminal, which Linux
        // reports as an error, the descriptor stays readable, and an enabled notifier would fire
        // without end.
        if (n > 0)
            m_terminal.append(buffer, n);
        else if (n == 0 || errno != EAGAIN)
            m_terminalNotifier->setEnabled(false); // the follower has ended
    });
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("follow-state")));
    process->setProcessEnvironment(env);
    // Runs in the child after QProcess has set up its own channels, so the terminal replaces the
    // standard error pipe. The copy that dup2 makes has no close-on-exec flag and survives the
    // start of the program, while the original descriptor is closed.
    process->setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
    process->start(cli(), QStringList {QStringLiteral("follow")} + args);
    // The child needs the descriptor open while it starts, so the test closes its copy only
    // afterwards. Left open, that copy would keep the terminal from ever reporting its end.
    process->waitForStarted();
    ::close(terminal);
    return process;
}

// QoS 1 makes mosquitto_pub wait for the broker's acknowledgement, so messages published one after
// another reach the broker in that order. The payload passes through a QString as an argument and
// must therefore be UTF-8 text without zero bytes.
void TestFollow::publishByHand(const QString &topic, const QByteArray &payload)
{
    QProcess pub;
    pub.setProcessChannelMode(QProcess::MergedChannels);
    pub.start(QStringLiteral("mosquitto_pub"),
              {"-h", "127.0.0.1", "-p", QString::number(m_broker->port()), "-q", "1", "-t", topic,
               "-m", QString::fromUtf8(payload)});
    // A failed check returns from this helper only. The test is marked as failed, but its function
    // goes on with the next line.
    QVERIFY(pub.waitForFinished(10000));
    QVERIFY2(pub.exitCode() == 0, pub.readAll().constData());
}

// A file that can't be opened reads as empty, so a poll on the contents may begin before the file
// exists.
QByteArray TestFollow::contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestFollow::followedLogIsThePublishersFile()
{
    QVERIFY(m_broker->start());
    const QString followed = m_dir->filePath(QStringLiteral("followed.mas"));
    const QString published = m_dir->filePath(QStringLiteral("published.mas"));
    // The first follower stops at its count, while the meter goes on.
    auto first = startFollow({m_broker->url(), "m1", "--count", "100", followed});
    QByteArray err;
    // Reading takes the text out of the process, so each try adds the new part to err. The
    // publisher starts only after this line is seen, as readings sent before the follower
    // subscribes could be missed.
    QTRY_VERIFY_WITH_TIMEOUT((err += first->readAllStandardError()).contains("following meter m1"),
                             15000);
    QVERIFY2(err.contains("(a new session)"), err.constData());

    const QString port = startSimulator({QStringLiteral("--fast")});
    QVERIFY(!port.isEmpty());
    // The publisher makes 300 readings and the first follower takes 100, which leaves 200 for the
    // second.
    auto record = startRecord({"--port", port, "--count", "300", "--publish", m_broker->url(),
                               "--name", "m1", published});
    QVERIFY(first->waitForFinished(30000));
    err += first->readAllStandardError();
    QVERIFY2(first->exitCode() == 0, err.constData());
    QVERIFY2(err.contains("100 readings saved to"), err.constData());
    QCOMPARE(recordsIn(followed), 100);
    QVERIFY(record->waitForFinished(30000));
    QCOMPARE(record->exitCode(), 0);

    // The next one continues the log: the broker kept the rest for it,
    // and gives nothing twice.
    auto second = startFollow({m_broker->url(), "m1", "--append", followed});
    err.clear();
    // This follower has no --count and would run on. The test waits until 100 + 200 readings are
    // in the file and then ends it with terminate, which must count as a normal exit with code 0.
    QTRY_COMPARE_WITH_TIMEOUT(recordsIn(followed), 300, 20000);
    second->terminate();
    QVERIFY(second->waitForFinished(10000));
    err += second->readAllStandardError();
    QVERIFY2(second->exitCode() == 0, err.constData());
    // The broker kept the session: this run never started a new one.
    QVERIFY2(!err.contains("(a new session)"), err.constData());
    QVERIFY2(err.contains("200 readings saved to"), err.constData());
    // Readings the broker delivers again (a publisher's outbox sends what
    // a lost connection left unacknowledged) are dropped, also those the
    // first run had taken: nothing is missing and nothing written twice.
    QVERIFY2(!err.contains("missing"), err.constData());
    QVERIFY(contents(followed) == contents(published));
}

void TestFollow::brokerRestartLosesNothing()
{
    // Set before the start, so that the broker already runs with it when it is stopped and started
    // again below.
    m_broker->setPersistent(true);
    QVERIFY(m_broker->start());
    const QString followed = m_dir->filePath(QStringLiteral("followed.mas"));
    const QString published = m_dir->filePath(QStringLiteral("published.mas"));
    auto follow = startFollow({m_broker->url(), "m2", followed});
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += follow->readAllStandardError()).contains("following meter m2"),
                             15000);

    // The line rate: readings keep coming while the broker is away.
    const QString port = startSimulator({});
    QVERIFY(!port.isEmpty());
    auto record
        = startRecord({"--port", port, "--publish", m_broker->url(), "--name", "m2", published});
    // Some readings must have passed through first, so that the stop interrupts a running
    // transfer.
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(followed) >= 10, 20000);

    m_broker->stop();
    // Counted in the publisher's own file, which grows without the broker. With 12 readings at the
    // stop, the restart waits for 22, so at least ten fall into the outage.
    const qint64 atStop = recordsIn(published);
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(published) >= atStop + 10, 15000);
    QVERIFY(m_broker->start());
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += follow->readAllStandardError()).contains("its session kept what was published"),
        20000);
    // With 12 at the stop this waits for 27, more than the 22 needed before the restart, so the
    // follower must have moved on past where it stood when the broker went away.
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(followed) >= atStop + 15, 20000);

    record->terminate();
    QVERIFY(record->waitForFinished(20000));
    QCOMPARE(record->exitCode(), 0);
    // The publisher's file has its final size only once record has ended. The follower is stopped
    // after it has caught up with that.
    QTRY_COMPARE_WITH_TIMEOUT(recordsIn(followed), recordsIn(published), 20000);
    follow->terminate();
    QVERIFY(follow->waitForFinished(10000));
    err += follow->readAllStandardError();
    QVERIFY2(follow->exitCode() == 0, err.constData());
    QVERIFY2(!err.contains("missing"), err.constData());
    QVERIFY(contents(followed) == contents(published));
}

void TestFollow::killedPublisherShowsOfflineAndComesBack()
{
    QVERIFY(m_broker->start());
    const QString followed = m_dir->filePath(QStringLiteral("followed.mas"));
    const QString published = m_dir->filePath(QStringLiteral("published.mas"));
    auto follow = startFollowOnTerminal({m_broker->url(), "m3", followed});
    QVERIFY(follow);
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal.contains("following meter m3"), 15000);

    const QString port = startSimulator({});
    QVERIFY(!port.isEmpty());
    // Both runs of the publisher use these arguments and so the same meter name. The second adds
    // --append to go on in the same file.
    const QStringList publish {"--port", port, "--publish", m_broker->url(), "--name", "m3"};
    auto record = startRecord(publish + QStringList {published});
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(followed) >= 5, 20000);

    // No goodbye: the broker says the publisher's last will.
    ::kill(pid_t(record->processId()), SIGKILL);
    QVERIFY(record->waitForFinished(10000));
    // Read after the process is gone, so this is the final count of the first run and marks where
    // the second run begins in the file.
    const qint64 atKill = recordsIn(published);
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal.contains("meter m3 is offline"), 15000);
    // The status line, drawn again, says so too.
    const qsizetype said = m_terminal.indexOf("meter m3 is offline");
    // The search starts at the message, so a status line drawn earlier does not count. Without a
    // match indexOf gives -1, which is not greater than said, and the wait goes on.
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal.indexOf(" | offline", said) > said, 5000);

    // Started again: a new session goes on in the same log.
    record = startRecord(publish + QStringList {"--append", published});
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal.contains("meter m3 is online again"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(followed) >= atKill + 5, 20000);
    record->terminate();
    QVERIFY(record->waitForFinished(20000));
    QCOMPARE(record->exitCode(), 0);

    // What the first run published and the whole second run, in order,
    // once: the first run's last reading may have been in its file and
    // not yet in its outbox when it was killed.
    const QByteArray all = contents(published);
    // The bytes of the second run: with 7 readings at the kill they begin at 7 * 24 = 168.
    const QByteArray second = all.mid(atKill * 24);
    QTRY_VERIFY_WITH_TIMEOUT(contents(followed).endsWith(second), 20000);
    follow->terminate();
    QVERIFY(follow->waitForFinished(10000));
    QCOMPARE(follow->exitCode(), 0);
    // Two sessions, the second said with what was held back at the end.
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal.count("begins at reading 1") == 2, 10000);
    const QByteArray got = contents(followed);
    // How many readings of the first run were followed. With 7 at the kill and 9 in the second
    // run, a followed log of 16 gives 7 and one of 15 gives 6; both are allowed, and 5 would be a
    // loss.
    const qint64 first = got.size() / 24 - second.size() / 24;
    QVERIFY2(first >= atKill - 1 && first <= atKill, qPrintable(QString::number(first)));
    // If the first run's last reading was lost, the expected log is the publisher's file without
    // that one record in the middle.
    QVERIFY(got == all.left(first * 24) + second);
}

void TestFollow::badMessagesAreCountedNotWritten()
{
    QVERIFY(m_broker->start());
    const QString followed = m_dir->filePath(QStringLiteral("followed.mas"));
    // The follower ends by itself after two written readings. Only the good messages may count
    // towards this, or it would stop before the list below is through.
    auto follow = startFollow({m_broker->url(), "m5", "--count", "2", followed});
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += follow->readAllStandardError()).contains("following meter m5"),
                             15000);

    const QString topic = QStringLiteral("voltari/m5/reading");
    const QUuid session = QUuid::createUuid();
    const ReadingMessage one = TestMessages::reading("m5", session, 1, TestMessages::timeAt(0));
    const ReadingMessage three
        = TestMessages::reading("m5", session, 3, TestMessages::timeAt(2000), 3000);
    QByteArray forged = one.encode();
    forged.replace("\"main\":\"1.234\"", "\"main\":\"9.999\"");
    // Makes sure the replacement found its text. If the encoding changed, the forged message would
    // otherwise be a good one and spoil the counts.
    QVERIFY(forged != one.encode());
    // The first six are the bad messages: no JSON, an empty payload, another meter's name, the
    // forged text, 20000 braces and a broken status. Reading 1 is then written, its copy is the
    // one repeat, and reading 3 shows that reading 2 is missing. Reading 3 must come last, because
    // it completes the count and ends the follower.
    publishByHand(topic, "not JSON");
    publishByHand(topic, QByteArray());
    publishByHand(topic,
                  TestMessages::reading("other", session, 1, TestMessages::timeAt(0)).encode());
    publishByHand(topic, forged); // its texts disagree with its record
    publishByHand(topic, QByteArray(20000, '{'));
    publishByHand(QStringLiteral("voltari/m5/status"), "\x1b[2Jgone");
    publishByHand(topic, one.encode());
    publishByHand(topic, one.encode()); // delivered again
    publishByHand(topic, three.encode()); // reading 2 never came
    QVERIFY(follow->waitForFinished(20000));
    err += follow->readAllStandardError();
    QVERIFY2(follow->exitCode() == 0, err.constData());
    QVERIFY2(err.contains("skipped a bad message: not JSON"), err.constData());
    QVERIFY2(err.contains("1 reading missing, 6 bad messages skipped, 1 repeat dropped"),
             err.constData());
    // What came from the network is printed harmless.
    QVERIFY2(!err.contains('\x1b'), err.constData());
    // Exactly 48 bytes: the records of readings 1 and 3, with nothing in the place of reading 2.
    QCOMPARE(contents(followed),
             QByteArray(reinterpret_cast<const char *>(&one.record), 24)
                 + QByteArray(reinterpret_cast<const char *>(&three.record), 24));
}

// Qt Test runs this before init, so the paths of the temporary folder are not known yet. OUT,
// EXISTING and PASSWORD stand for them and are replaced in usageErrors wherever they occur in an
// argument, so a new row must not use these words for anything else.
void TestFollow::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    const QString url = QStringLiteral("mqtt://127.0.0.1:1");
    QTest::newRow("nothing") << QStringList {} << 2 << "takes a broker address, a meter name";
    QTest::newRow("no output file")
        << QStringList {url, "m1"} << 2 << "takes a broker address, a meter name";
    QTest::newRow("not MQTT") << QStringList {"http://broker", "m1", "OUT"} << 2 << "mqtt://";
    QTest::newRow("name with a path") << QStringList {url, "../x", "OUT"} << 2 << "only letters";
    QTest::newRow("wildcard prefix")
        << QStringList {url, "m1", "--prefix", "lab/#", "OUT"} << 2 << "wildcard";
    QTest::newRow("append and overwrite")
        << QStringList {url, "m1", "--append", "--overwrite", "OUT"} << 2 << "exclude each other";
    QTest::newRow("count not a number")
        << QStringList {url, "m1", "--count", "many", "OUT"} << 2 << "--count takes";
    QTest::newRow("seconds not a number")
        << QStringList {url, "m1", "--seconds", "soon", "OUT"} << 2 << "--seconds takes";
    QTest::newRow("CA without TLS")
        << QStringList {url, "m1", "--ca", "ca.pem", "OUT"} << 2 << "needs an mqtts:// address";
    QTest::newRow("password file without a user")
        << QStringList {url, "m1", "--password-file", "PASSWORD", "OUT"} << 2
        << "needs a user name";
    QTest::newRow("unknown option")
        << QStringList {url, "m1", "--port", "COM1", "OUT"} << 2 << "Unknown option 'port'";
    // The one row with exit code 1: the command line is in order, but the file in its place stops
    // the run.
    QTest::newRow("an existing log") << QStringList {url, "m1", "EXISTING"} << 1
                                     << "exists; give --append to continue it or --overwrite";
}

void TestFollow::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    // The password file and the existing log are made for each row, though only single rows name
    // them. That lets one function serve them all.
    QFile password(m_dir->filePath(QStringLiteral("PASSWORD")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write("secret\n");
    password.close();
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString existing = m_dir->filePath(QStringLiteral("existing.mas"));
    QFile log(existing);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(QByteArray(24, '\0'));
    log.close();
    const QString out = m_dir->filePath(QStringLiteral("never.mas"));
    // Changes the fetched copy of the arguments; the data table keeps its words.
    args.replaceInStrings(QStringLiteral("OUT"), out);
    args.replaceInStrings(QStringLiteral("EXISTING"), existing);
    args.replaceInStrings(QStringLiteral("PASSWORD"), password.fileName());
    auto follow = startFollow(args);
    QVERIFY(follow->waitForFinished(10000));
    const QByteArray err = follow->readAllStandardError();
    QTEST(follow->exitCode(), "exitCode");
    QVERIFY2(err.contains(says.toUtf8()), err.constData());
    // The hint to the help text belongs to usage errors, so the row with exit code 1 is left out.
    if (follow->exitCode() == 2)
        QVERIFY2(err.contains("Try 'voltari-cli follow --help'."), err.constData());
    // A refused run must leave no output file behind, and the existing log must keep its 24 bytes.
    QVERIFY(!QFile::exists(out));
    QCOMPARE(QFileInfo(existing).size(), 24);
}

// A QCoreApplication is enough here, since the tests need its event loop for the processes and the
// notifier but no fonts or windows.
QTEST_GUILESS_MAIN(TestFollow)
#include "tst_follow.moc"
