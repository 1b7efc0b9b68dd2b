// SPDX-License-Identifier: GPL-3.0-or-later
#include "mosquittobroker.h"
#include "testinflux.h"
#include "testmessages.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// voltari-cli collect against a Mosquitto the test starts, fed by
// `voltari-cli record --publish` on simulated meters or by an independent
// client: complete archives across a killed collector, two machines under
// one name kept apart, bad messages skipped and counted, nothing outside the
// folder, a full disk.
class TestCollect : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and before and after
    // each row of a data-driven one, so tests share no folder, broker or process.
    void init();
    void cleanup();
    void killedCollectorStillArchivesBothMetersWhole();
    void twoMachinesUnderOneNameAreArchivedApart();
    void repeatsAreWrittenOnceAndGapsAreSaid();
    void badMessagesAreSkippedAndCounted();
    void fullDiskEndsWithStatusOne();
    void oneCollectorPerFolder();
    void everyReadingAlsoGoesToInfluxDB();
    void influxDBAwayHoldsNothingBack();
    void usageErrors_data();
    void usageErrors();
    void looseInfluxPasswordFileIsWarnedOf();

private:
    // VOLTARI_BIN_DIR is a string literal from the build, joined to the file name at compile time.
    QString cli() const { return QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"); }
    // The path is only named here, never created by the test; whether it exists afterwards is part
    // of what some tests check.
    QString archive() const { return m_dir->filePath(QStringLiteral("archive")); }
    // The collector, started and subscribed.
    std::unique_ptr<QProcess> startCollector(const QStringList &extra = {});
    // Standard error read on the way is also appended to the process's "seen" property, so checks
    // made later can still look at it.
    static bool waitForOutput(QProcess &process, const QByteArray &text, int timeoutMs);
    // Returns the exit code, or -1 when the process did not end by itself within 20 seconds of
    // SIGTERM or ended by a crash or a signal. Comparing with 0 therefore covers a clean shutdown
    // as well as the status.
    static int stop(QProcess &process);
    // A simulated meter on a pseudo-terminal and `record --publish` on it,
    // logging to `log` (METER.MAS without it) with `state` as its data
    // folder: a machine of its own, with its own outbox, client id and claim.
    std::unique_ptr<QProcess> startRecorder(const QString &meter, const QString &log = {},
                                            const QString &state = QStringLiteral("state"),
                                            const QString &scenario = {});
    // Every day file of the meter's archive, in date order, back to back.
    QByteArray archived(const QString &meter) const;
    // A file that cannot be opened reads as empty, which lets callers poll for files that do not
    // exist yet.
    static QByteArray contents(const QString &path);

    // Replaced by the next init() and not dropped in cleanup(), so a test's folder outlives the
    // processes that cleanup() ends.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    // Holds the simulators that startRecorder() starts. Recorders and collectors belong to the
    // test function instead, and the QProcess destructor kills them if a failed check leaves the
    // function early.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

namespace {

// The raw bytes of the packed record, 24 of them, as they stand in a .MAS file. This is what
// archives are compared with, byte for byte.
QByteArray recordOf(const ReadingMessage &m)
{
    return QByteArray(reinterpret_cast<const char *>(&m.record), sizeof m.record);
}

QString topicOf(const QString &meter)
{
    return QStringLiteral("voltari/%1/reading").arg(meter);
}

// Readings 1 to `count` of a new session of `meter`: the messages to
// publish and the records they carry, back to back.
struct Session
{
    // Topic and encoded payload, in the form MosquittoBroker::publish() takes.
    QList<QPair<QString, QByteArray>> messages;
    QByteArray records;
};

// Sequence numbers start at 1 without gaps, and the times rise with them, so a collector that
// works has nothing to report as missing or repeated.
Session sessionOf(const QString &meter, int count)
{
    Session s;
    const QUuid id = QUuid::createUuid();
    for (int seq = 1; seq <= count; ++seq) {
        const ReadingMessage m
            = TestMessages::reading(meter, id, seq, TestMessages::timeAt(seq * 80));
        s.messages.append({topicOf(meter), m.encode()});
        s.records += recordOf(m);
    }
    return s;
}

} // namespace

void TestCollect::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QString error;
    m_broker = std::make_unique<MosquittoBroker>();
    // A failed check in init() makes Qt Test skip the test function, so tests can count on a
    // running broker.
    QVERIFY2(m_broker->start(&error), qPrintable(error));
}

// Also runs after a failed test, so it must cope with processes in any state: ask first, kill
// after five seconds, then wait again so that no child is left behind.
void TestCollect::cleanup()
{
    for (auto &p : m_processes) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }
    m_processes.clear();
    m_broker.reset();
}

// Searches only what this call reads. Text that an earlier call has already taken is in the "seen"
// property and is not found again, so a caller must wait for messages in the order they appear.
bool TestCollect::waitForOutput(QProcess &process, const QByteArray &text, int timeoutMs)
{
    QByteArray seen;
    // waitForReadyRead() reacts to the current read channel, which is standard output by default;
    // without this line new text on standard error would not wake the loop.
    process.setReadChannel(QProcess::StandardError);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        seen += process.readAllStandardError();
        if (seen.contains(text)) {
            // Kept for the caller's later checks.
            process.setProperty("seen", process.property("seen").toByteArray() + seen);
            return true;
        }
        // Checked after reading, so that the last words of a process that has just ended are still
        // searched before giving up.
        if (process.state() == QProcess::NotRunning)
            break;
        // A negative timeout would mean waiting without end, and zero would not wait at all, so at
        // least one millisecond is passed.
        process.waitForReadyRead(std::max<qint64>(deadline.remainingTime(), 1));
    }
    process.setProperty("seen", process.property("seen").toByteArray() + seen);
    qWarning("waited for \"%s\" in:\n%s", text.constData(), seen.constData());
    return false;
}

// The process must still be running, because the signal goes to its process id. SIGTERM is the
// orderly way out, which lets the program write its summary; tests that want a crash call kill()
// on the QProcess.
int TestCollect::stop(QProcess &process)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    // The closing summary is printed between the signal and the exit, so it has to be collected
    // here for checks on "seen" to find it.
    process.setProperty("seen",
                        process.property("seen").toByteArray() + process.readAllStandardError());
    return process.exitCode();
}

// Extra options go between the subcommand and the two positional arguments. Returns null if the
// subscription is not announced in 15 seconds; the local QProcess is then destroyed and its
// process killed with it.
std::unique_ptr<QProcess> TestCollect::startCollector(const QStringList &extra)
{
    auto collector = std::make_unique<QProcess>();
    collector->start(cli(),
                     QStringList {QStringLiteral("collect")} + extra
                         + QStringList {m_broker->url(), archive()});
    // Tests publish as soon as this function returns, so returning before the subscription stands
    // could lose their first messages.
    if (!waitForOutput(*collector, "archiving voltari/+/reading", 15000))
        return {};
    return collector;
}

// Returns null only when the simulator prints nothing in ten seconds. The recorder itself is
// started but not waited for, so callers must look at its output or its log to know that it works.
std::unique_ptr<QProcess> TestCollect::startRecorder(const QString &meter, const QString &log,
                                                     const QString &state, const QString &scenario)
{
    auto simulator = std::make_unique<QProcess>();
    simulator->start(cli(),
                     QStringList {QStringLiteral("simulate")}
                         + (scenario.isEmpty() ? QStringList() : QStringList {scenario}));
    if (!simulator->waitForReadyRead(10000))
        return {};
    // The first line the simulator prints is the path of its pseudo-terminal, which the recorder
    // then opens as its port.
    const QString port = QString::fromUtf8(simulator->readLine()).trimmed();
    // Handed over to the fixture because the simulator has to go on feeding the recorder after
    // this function returns; cleanup() ends it.
    m_processes.push_back(std::move(simulator));

    auto recorder = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The outbox goes to the test's own state folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(state));
    recorder->setProcessEnvironment(env);
    recorder->start(cli(),
                    {QStringLiteral("record"), QStringLiteral("--port"), port,
                     QStringLiteral("--publish"), m_broker->url(), QStringLiteral("--name"), meter,
                     m_dir->filePath(log.isEmpty() ? meter + QStringLiteral(".MAS") : log)});
    return recorder;
}

QByteArray TestCollect::contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes in the side files of a second session as well, since they also end in .MAS. Without a
// folder for the meter the result is empty, so it can be polled before the first reading arrives.
QByteArray TestCollect::archived(const QString &meter) const
{
    QByteArray all;
    const QDir folder(QDir(archive()).filePath(meter));
    // File names begin with yyyy-MM-dd, so sorting by name is sorting by date.
    for (const QString &name : folder.entryList({QStringLiteral("*.MAS")}, QDir::Files, QDir::Name))
        all += contents(folder.filePath(name));
    return all;
}

// Shows that readings published while no collector runs are neither lost nor doubled. The
// recorder's own log is the reference: in the end the archive must equal it byte for byte.
void TestCollect::killedCollectorStillArchivesBothMetersWhole()
{
    const QStringList meters {QStringLiteral("benchA"), QStringLiteral("benchB")};
    auto collector = startCollector();
    QVERIFY(collector);
    std::vector<std::unique_ptr<QProcess>> recorders;
    for (const QString &meter : meters) {
        recorders.push_back(startRecorder(meter));
        QVERIFY(recorders.back());
    }
    // Counts whole readings in the recorder's log, 24 bytes each: a file of 250 bytes gives 10. A
    // new QFileInfo each time avoids a cached size.
    const auto recorded = [&](const QString &meter) {
        return QFileInfo(m_dir->filePath(meter + QStringLiteral(".MAS"))).size() / 24;
    };
    for (const QString &meter : meters)
        QTRY_VERIFY_WITH_TIMEOUT(archived(meter).size() >= 8 * 24, 20000);

    // Killed in the middle; the meters go on publishing meanwhile.
    collector->kill();
    // The old process must be gone before a new one is started on the same folder, which admits
    // one collector at a time.
    QVERIFY(collector->waitForFinished(5000));
    // Counted once the collector is dead. The next loop waits for eight more readings per meter,
    // which therefore have to reach the archive by way of the broker.
    QMap<QString, qint64> atKill;
    for (const QString &meter : meters)
        atKill[meter] = recorded(meter);
    for (const QString &meter : meters)
        QTRY_VERIFY_WITH_TIMEOUT(recorded(meter) >= atKill[meter] + 8, 20000);

    collector = startCollector();
    QVERIFY(collector);
    // The broker reports a session it still holds for this client; that session is what kept the
    // messages sent in the meantime.
    QVERIFY2(collector->property("seen").toByteArray().contains("its session kept"),
             collector->property("seen").toByteArray().constData());
    // Twelve is past the eight readings that had to pile up, so the new collector must be well
    // into the backlog: with 10 at the kill, this waits for 22 readings or 528 bytes.
    for (const QString &meter : meters)
        QTRY_VERIFY_WITH_TIMEOUT(archived(meter).size() >= (atKill[meter] + 12) * 24, 20000);

    // Stopped before the comparison, because the logs must no longer grow while the archive
    // catches up with them.
    for (auto &recorder : recorders)
        QCOMPARE(stop(*recorder), 0);
    // Every reading each recorder wrote, in its order, once.
    for (const QString &meter : meters) {
        const QByteArray log = contents(m_dir->filePath(meter + QStringLiteral(".MAS")));
        // Keeps the comparison from passing on two empty or nearly empty files.
        QVERIFY(log.size() >= 20 * 24);
        // The last readings may still be on their way through the broker, so the size is polled
        // before the contents are compared.
        QTRY_COMPARE_WITH_TIMEOUT(archived(meter).size(), log.size(), 15000);
        QVERIFY(archived(meter) == log);
    }
    QCOMPARE(stop(*collector), 0);
    const QByteArray said = collector->property("seen").toByteArray();
    QVERIFY2(!said.contains("missing") && !said.contains("bad message"), said.constData());
}

// Both sessions use the same topic, so the collector has to tell them apart by what the messages
// carry. The test proves it by putting each recorder's log together again from the archive's
// files.
void TestCollect::twoMachinesUnderOneNameAreArchivedApart()
{
    const QString meter = QStringLiteral("shared");
    auto collector = startCollector();
    QVERIFY(collector);
    // Two machines, each with its own data folder; the second meter's
    // first frame is damaged, so its readings run one behind the first's.
    const QStringList logs {QStringLiteral("A.mas"), QStringLiteral("B.mas")};
    std::vector<std::unique_ptr<QProcess>> recorders;
    recorders.push_back(startRecorder(meter, logs[0], QStringLiteral("machineA")));
    recorders.push_back(
        startRecorder(meter, logs[1], QStringLiteral("machineB"), QStringLiteral("drop:3,frames")));
    for (auto &recorder : recorders) {
        QVERIFY(recorder);
        // Both must be connected before readings are counted, so that the two sessions really
        // overlap.
        QVERIFY(waitForOutput(*recorder, "connected to the broker", 15000));
    }
    const auto recorded
        = [&](const QString &log) { return QFileInfo(m_dir->filePath(log)).size() / 24; };
    // A few seconds at the line rate, both at once.
    for (const QString &log : logs)
        QTRY_VERIFY_WITH_TIMEOUT(recorded(log) >= 40, 20000);
    for (auto &recorder : recorders)
        QCOMPARE(stop(*recorder), 0);

    QByteArray expected[2];
    for (int i = 0; i < 2; ++i) {
        expected[i] = contents(m_dir->filePath(logs[i]));
        QVERIFY(expected[i].size() >= 40 * 24);
        const QByteArray said = recorders[std::size_t(i)]->property("seen").toByteArray();
        // An MQTT broker drops a client when another connects with the same id. One connection per
        // recorder therefore shows that the two did not push each other out.
        QVERIFY2(said.count("connected to the broker") == 1, said.constData());
    }
    // If the two logs were equal, the matching below could not tell a swap from a correct split.
    QVERIFY(expected[0] != expected[1]);
    // archived() adds up the day files and the side files, so the sum of both logs is the size to
    // wait for.
    QTRY_COMPARE_WITH_TIMEOUT(archived(meter).size(), expected[0].size() + expected[1].size(),
                              15000);
    QCOMPARE(stop(*collector), 0);
    const QString said = QString::fromUtf8(collector->property("seen").toByteArray());
    QVERIFY2(!said.contains(u"missing") && !said.contains(u"bad message"), qPrintable(said));

    // The day's file and the second session's file of its own; the date is
    // taken from the files, which may also hold a second day when the test
    // ran across midnight.
    const QDir folder(QDir(archive()).filePath(meter));
    // Hidden files are listed too, so a leftover temporary file would upset the checks on names
    // and counts.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // Each day's file first, then the file of its own, if any.
    QMap<QString, QStringList> days;
    for (const QString &name : names) {
        // The first ten characters are the date, which both kinds of file name share.
        QStringList &files = days[name.left(10)];
        if (name == name.left(10) + QStringLiteral(".MAS"))
            files.prepend(name);
        else
            files.append(name);
    }
    QVERIFY2(!days.isEmpty() && days.size() <= 2, qPrintable(names.join(u' ')));
    // Both sessions ran on that one day, so there must be exactly the day file and one side file.
    // Across midnight a day may hold a single file.
    if (days.size() == 1)
        QCOMPARE(names.size(), 2);
    // A side file is named after the date and a UUID in lower case, as in yyyy-MM-dd.<uuid>.MAS.
    const QRegularExpression sideName(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-"
                       "9a-f]{12}\\.MAS$"));
    QStringList sideFiles;
    for (auto day = days.cbegin(); day != days.cend(); ++day) {
        QVERIFY(QDate::fromString(day.key(), QStringLiteral("yyyy-MM-dd")).isValid());
        QVERIFY2(day.value().size() <= 2, qPrintable(names.join(u' ')));
        // Holds because day files were put first above; it fails if a day has a side file without
        // a day file.
        QCOMPARE(day.value().front(), day.key() + QStringLiteral(".MAS"));
        if (day.value().size() == 2) {
            QVERIFY2(sideName.match(day.value().back()).hasMatch(), qPrintable(day.value().back()));
            sideFiles.append(day.value().back());
        }
    }
    QVERIFY(!sideFiles.isEmpty());

    // Each recording whole in files of its own: on every day, one of the
    // files is the first machine's and the other the second's.
    bool whole = false;
    // QMap keeps its keys sorted, so the days come in date order and the pieces can simply be
    // joined.
    const QList<QStringList> byDay = days.values();
    // Which session gets the plain day file may differ from day to day, so every assignment is
    // tried. Bit d of pick names the recording that owns day d's first file. With two days pick
    // runs from 0 to 3; pick 1 gives the first day's plain file to recording 1 and the second
    // day's to recording 0.
    for (int pick = 0; pick < (1 << byDay.size()) && !whole; ++pick) {
        QByteArray got[2];
        for (int d = 0; d < byDay.size(); ++d) {
            const int first = (pick >> d) & 1;
            // The side file goes to the other recording, 1 - first. A day with one file adds to
            // one recording only.
            for (int f = 0; f < byDay[d].size(); ++f)
                got[f == 0 ? first : 1 - first] += contents(folder.filePath(byDay[d][f]));
        }
        whole = got[0] == expected[0] && got[1] == expected[1];
    }
    QVERIFY2(whole, qPrintable(names.join(u' ')));

    // Said once, naming the file the second session went to.
    QCOMPARE(said.count(u"meter shared: two sessions publish under this name at once"), 1);
    // Cuts out the file name between "the second goes to " and the next semicolon, to check it
    // against the files that exist.
    const QString sideOf
        = said.section(QStringLiteral("the second goes to "), 1, 1).section(u';', 0, 0);
    QVERIFY2(sideFiles.contains(sideOf), qPrintable(said));
    QVERIFY2(said.contains(u"; give each meter a name of its own"), qPrintable(said));
}

// Covers repeats within one run and across a restart. The second collector can only know readings
// 2 and 3 from what the first one left behind.
void TestCollect::repeatsAreWrittenOnceAndGapsAreSaid()
{
    const QUuid session = QUuid::createUuid();
    // The same number gives the same message each time, which makes a second publish a true repeat
    // and lets the expected records be built separately.
    const auto reading = [&](int seq) {
        return TestMessages::reading("bench1", session, seq, TestMessages::timeAt(seq * 100));
    };
    const auto publish = [&](std::initializer_list<int> seqs) {
        QList<QPair<QString, QByteArray>> messages;
        for (const int seq : seqs)
            messages.append({topicOf("bench1"), reading(seq).encode()});
        QString error;
        QVERIFY2(m_broker->publish(messages, &error), qPrintable(error));
    };
    // Readings 4 and 5 are never published, and the repeats of 2 and 3 must not show up here.
    QByteArray expected;
    for (const int seq : {1, 2, 3, 6, 7})
        expected += recordOf(reading(seq));

    auto collector = startCollector();
    QVERIFY(collector);
    publish({1, 2, 3, 2});
    QTRY_COMPARE_WITH_TIMEOUT(archived("bench1").size(), 3 * 24, 10000);
    QCOMPARE(stop(*collector), 0);
    // A meter's outbox sends again what the broker may not have had, also
    // to a collector that was restarted meanwhile; two readings never came.
    collector = startCollector();
    QVERIFY(collector);
    // Of these four, 2 and 3 are already archived, and 6 follows 3, so the collector has to report
    // 2 repeats, 2 missing and 2 written.
    publish({2, 3, 6, 7});
    QTRY_COMPARE_WITH_TIMEOUT(archived("bench1"), expected, 10000);
    QCOMPARE(stop(*collector), 0);
    // This is the second collector's output alone, so its totals leave out the three readings of
    // the first run.
    const QString said = QString::fromUtf8(collector->property("seen").toByteArray());
    const QString gap
        = QStringLiteral("meter bench1: session %1: readings 4 to 5 never arrived (2)")
              .arg(session.toString(QUuid::WithoutBraces));
    QVERIFY2(said.contains(gap), qPrintable(said));
    QVERIFY2(said.contains(u"meter bench1: 2 readings written (2 missing, 2 repeats)"),
             qPrintable(said));
}

// Bad messages stand between two good readings of bench1. The second good one shows that the
// collector went on, and as it is published last it also marks the end of the batch.
void TestCollect::badMessagesAreSkippedAndCounted()
{
    auto collector = startCollector();
    QVERIFY(collector);
    const QUuid session = QUuid::createUuid();
    const auto reading = [&](const QString &meter, int seq) {
        return TestMessages::reading(meter, session, seq, TestMessages::timeAt(seq * 100));
    };
    const QByteArray good = reading("bench1", 1).encode();
    QByteArray shortRecord = good;
    // Valid base64 of 23 bytes, one short of a record, so decoding succeeds and the length check
    // has to catch it.
    shortRecord.replace(recordOf(reading("bench1", 1)).toBase64(), QByteArray(23, 'x').toBase64());
    QByteArray otherFunction = good;
    // Changes the JSON field but not the binary record, so that the two contradict each other.
    otherFunction.replace("\"func\":\"DC\"", "\"func\":\"AC\"");
    // The topic for this one is a plain "x"; the bad name is in the payload, which has to be
    // checked as well as the topic.
    const QByteArray escapeName = reading("bench1", 1).encode().replace("bench1", "../x");
    // Both bench2 messages are bad, so the first is described and the second is just counted. The
    // bench5 payload has its meter name adapted to the topic, leaving the function as its only
    // error.
    QList<QPair<QString, QByteArray>> messages {
        {topicOf("bench1"), good},
        {topicOf("bench2"), "{\"v\":1,"},
        {topicOf("bench2"), "\x00\x01\x02 no JSON at all"},
        {topicOf("bench3"), QByteArray(good).replace("\"v\":1", "\"v\":2")},
        {topicOf("bench4"), shortRecord},
        {topicOf("bench5"), otherFunction.replace("bench1", "bench5")},
        {topicOf("x"), escapeName},
        {topicOf(".."), QByteArray(escapeName).replace("../x", "..")},
        {topicOf(".hidden"), QByteArray(good).replace("bench1", ".hidden")},
        {topicOf("a b"), good},
        {topicOf("bench1"), reading("bench1", 2).encode()},
    };
    QString error;
    QVERIFY2(m_broker->publish(messages, &error), qPrintable(error));
    // The last one is good: once it is in, everything before it was seen.
    QTRY_COMPARE_WITH_TIMEOUT(
        archived("bench1"), recordOf(reading("bench1", 1)) + recordOf(reading("bench1", 2)), 10000);
    QCOMPARE(stop(*collector), 0);
    const QString said = QString::fromUtf8(collector->property("seen").toByteArray());

    // Said once per meter at first, then counted.
    const QStringList expected {
        "meter bench2: skipped a bad message: not JSON",
        "meter bench3: skipped a bad message: version 2 is not 1",
        "meter bench4: skipped a bad message: \"record\" is not 24 bytes in base64",
        "meter bench5: skipped a bad message: the record's function is not \"AC\"",
        "meter x: skipped a bad message: \"meter\": the meter name \"../x\"",
        "meter ..: skipped a bad message: the topic voltari/../reading: the meter name \"..\" "
        "holds \".\"; only letters",
        "meter .hidden: skipped a bad message: the topic voltari/.hidden/reading: the meter name "
        "\".hidden\"",
        "meter a b: skipped a bad message: the topic voltari/a b/reading: the meter name \"a b\"",
        "meter bench2: 1 more bad message skipped in the last minute",
        "meter bench2: 0 readings written (2 bad)",
        "meter bench1: 2 readings written",
    };
    for (const QString &line : expected)
        QVERIFY2(said.contains(line),
                 qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(line, said)));
    // The second bad message of bench2 must not get a line of its own; it appears in the "1 more"
    // line and in the total.
    QCOMPARE(said.count(u"meter bench2: skipped"), 1);

    // Nothing outside the folder; inside it, only the good meter's folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("archive")});
    // Hidden entries are included, to show that ".hidden" got no folder; the collector's own
    // .voltari-collect is expected.
    QCOMPARE(QDir(archive()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList {QStringLiteral(".voltari-collect"), QStringLiteral("bench1")}));
    // The date is fixed whatever day the test runs, because the file is named after the time in
    // the readings.
    QCOMPARE(QDir(QDir(archive()).filePath("bench1")).entryList(QDir::Files),
             QStringList {QStringLiteral("2026-12-17.MAS")});
}

void TestCollect::fullDiskEndsWithStatusOne()
{
    // A full disk, as a file size limit past the ledger's size that the
    // 201st record runs into.
    auto collector = std::make_unique<QProcess>();
    // Runs in the child after the fork and before voltari-cli starts, so the limit binds the
    // collector and not the test. It must be set before start(), which is why startCollector() is
    // not used.
    collector->setChildProcessModifier([] {
        rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        // 200 records take 4,800 bytes and the limit is 4,810. Record 201 would end at 4,824, so
        // there is room for ten of its bytes and the write fails in the middle of a record.
        small.rlim_cur = 200 * 24 + 10;
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    collector->start(cli(), {QStringLiteral("collect"), m_broker->url(), archive()});
    QVERIFY(waitForOutput(*collector, "archiving", 15000));
    const Session session = sessionOf("bench1", 210);
    QString error;
    QVERIFY2(m_broker->publish(session.messages, &error), qPrintable(error));
    QVERIFY(collector->waitForFinished(20000));
    // By default the signal for exceeding the file size limit kills a process; a normal exit shows
    // that the collector handled the failure itself.
    QCOMPARE(collector->exitStatus(), QProcess::NormalExit);
    QCOMPARE(collector->exitCode(), 1);
    const QByteArray said = collector->readAllStandardError();
    QVERIFY2(said.contains("2026-12-17.MAS: File too large; reading 201 of meter bench1"),
             said.constData());
    QVERIFY2(said.contains("keeps every whole reading written before the failure"),
             said.constData());
    // Exactly 4,800 bytes: the ten that still fitted must not remain as part of a record.
    QCOMPARE(archived("bench1"), session.records.left(200 * 24));
}

void TestCollect::oneCollectorPerFolder()
{
    // Returns once the first collector is subscribed, so it already holds the folder when the
    // second one starts.
    auto first = startCollector();
    QVERIFY(first);
    QProcess second;
    // Started directly, because startCollector() would wait for a subscription that this one must
    // never reach.
    second.start(cli(), {QStringLiteral("collect"), m_broker->url(), archive()});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().contains("another collector is writing"));
    // The refused start must not have disturbed the collector that was there first.
    QCOMPARE(stop(*first), 0);
}

void TestCollect::everyReadingAlsoGoesToInfluxDB()
{
    TestInflux influx;
    QString error;
    QVERIFY2(influx.start(&error), qPrintable(error));
    auto collector = startCollector({QStringLiteral("--influx"), influx.url("lab")});
    QVERIFY(collector);
    const QUuid session = QUuid::createUuid();
    QList<QPair<QString, QByteArray>> messages;
    std::vector<ReadingMessage> sent;
    for (int seq = 1; seq <= 20; ++seq) {
        // Odd numbers go to bench1 and even ones to bench2, ten each, with times that rise over
        // both. No two readings share a time.
        sent.push_back(TestMessages::reading(seq % 2 ? "bench1" : "bench2", session, seq,
                                             TestMessages::timeAt(seq * 80), 2000 + seq));
        messages.append({topicOf(sent.back().meter), sent.back().encode()});
    }
    QVERIFY2(m_broker->publish(messages, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(archived("bench1").size() + archived("bench2").size(), 20 * 24,
                              10000);
    // Stopping sends what waits.
    QCOMPARE(stop(*collector), 0);
    QList<QStringList> rows;
    QVERIFY2(influx.query("lab", "SELECT meter, value FROM voltari", &rows, &error),
             qPrintable(error));
    QCOMPARE(rows.size(), 20);
    for (int i = 0; i < 20; ++i) {
        // InfluxDB returns rows in time order, so row i is sent[i]. Its times are in nanoseconds:
        // one millisecond is 1,000,000 of them.
        QCOMPARE(rows[i][1].toLongLong(), sent[i].time.toMSecsSinceEpoch() * 1'000'000);
        QCOMPARE(rows[i][2], sent[i].meter);
        QCOMPARE(rows[i][3].toDouble(), *sent[i].mainValue);
    }
}

void TestCollect::influxDBAwayHoldsNothingBack()
{
    // A port that nothing listens on, so connections are refused at once.
    const QString away = QStringLiteral("http://127.0.0.1:%1/lab").arg(ServerProcess::freePort());
    auto collector = startCollector({QStringLiteral("--influx"), away});
    QVERIFY(collector);
    const Session session = sessionOf("bench1", 20);
    QString error;
    QVERIFY2(m_broker->publish(session.messages, &error), qPrintable(error));
    // The whole archive has to be there although no reading can reach the database.
    QTRY_COMPARE_WITH_TIMEOUT(archived("bench1"), session.records, 10000);
    QVERIFY(waitForOutput(*collector, "cannot reach InfluxDB", 10000));
    // An unreachable database is not a failure of the archive, so the exit status stays 0 and the
    // closing lines say how many readings wait.
    QCOMPARE(stop(*collector), 0);
    const QByteArray said = collector->property("seen").toByteArray();
    QVERIFY2(said.contains("20 readings wait in"), said.constData());
}

void TestCollect::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    // These errors have to be found before any connection is tried, so no server is needed at this
    // address.
    const QString url = QStringLiteral("mqtt://127.0.0.1:1");
    QTest::newRow("no folder") << QStringList {url} << "a broker address and a folder";
    QTest::newRow("not a broker") << QStringList {"http://x", "f"} << "mqtt:// or mqtts://";
    QTest::newRow("wildcard prefix") << QStringList {"--prefix", "lab/+", url, "f"} << "wildcard";
    QTest::newRow("client id with a space")
        << QStringList {"--client-id", "a b", url, "f"} << "client id may hold only";
    QTest::newRow("--ca without TLS") << QStringList {"--ca", "ca.pem", url, "f"} << "mqtts://";
    QTest::newRow("--influx-password-file alone")
        << QStringList {"--influx-password-file", "p", url, "f"} << "needs --influx";
    QTest::newRow("--influx without a database")
        << QStringList {"--influx", "http://db:8086", url, "f"} << "names no database";
}

void TestCollect::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QProcess collector;
    // The rows name their folder "f" relative to here, so a collector that created it too early
    // would be caught by the last check.
    collector.setWorkingDirectory(m_dir->path());
    collector.start(cli(), QStringList {QStringLiteral("collect")} + args);
    QVERIFY(collector.waitForFinished(15000));
    // Status 2 stands for a wrong command line, as against 1 for a failure at work, such as a full
    // disk or a folder in use.
    QCOMPARE(collector.exitCode(), 2);
    const QString said = QString::fromUtf8(collector.readAllStandardError());
    QVERIFY2(said.contains(error), qPrintable(said));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestCollect::looseInfluxPasswordFileIsWarnedOf()
{
    // A folder apart from m_dir, which serves as the working directory of the command.
    QTemporaryDir secrets;
    QFile password(secrets.filePath(QStringLiteral("influx-pass")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write("secret\n");
    password.close();
    // Read and write for the owner, read for group and others: 6, 4 and 4, the 0644 that the
    // warning has to quote.
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The address names no user, so the command ends right after reading
    // the file.
    QProcess collector;
    collector.setWorkingDirectory(m_dir->path());
    collector.start(cli(),
                    {QStringLiteral("collect"), QStringLiteral("--influx"),
                     QStringLiteral("http://db:8086/lab"), QStringLiteral("--influx-password-file"),
                     password.fileName(), QStringLiteral("mqtt://127.0.0.1:1"),
                     QStringLiteral("f")});
    QVERIFY(collector.waitForFinished(15000));
    QCOMPARE(collector.exitCode(), 2);
    const QByteArray said = collector.readAllStandardError();
    QVERIFY2(said.contains("warning: the password file " + QFile::encodeName(password.fileName())
                           + " can be read by others (mode 0644); chmod 600"),
             said.constData());
    // The warning names the file, but the password in it must not appear in the output.
    QVERIFY(!said.contains("secret"));
}

QTEST_GUILESS_MAIN(TestCollect)
#include "tst_collect.moc"
