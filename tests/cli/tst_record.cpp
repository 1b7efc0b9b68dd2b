// SPDX-License-Identifier: GPL-3.0-or-later
#include "daycount.h"
#include "logfileio.h"
#include "meterscript.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

// voltari-cli record against voltari-cli simulate, two processes on a
// pseudo-terminal as a user would run them.
class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every test function, and once for each data
    // row, so no test sees the files or simulators of another.
    void init();
    void cleanup();
    // Qt Test pairs a slot ending in _data with the test of the same name: the table is built
    // first, then the test runs once per row. Renaming one of the two without the other breaks the
    // pairing.
    void stopsAfterCount_data();
    void stopsAfterCount();
    void savesOnTermination_data();
    void savesOnTermination();
    void nothingReceivedWritesNothing();
    void everyFrameWhenAnAdapterHandsOverPieces();
    void scanFindsAPortThatAppearsAndNamesEachPortOnce();
    void killedRecorderLeavesEveryReadingWritten();
    void existingFileNeedsAppendOrOverwrite_data();
    void existingFileNeedsAppendOrOverwrite();
    void fullDiskEndsTheRecording();
    void severalMetersEachGetTheirOwnFiles();
    void severalMetersUsageErrors_data();
    void severalMetersUsageErrors();
    void aMeterUnpluggedWhileTheOtherGoesOn();

private:
    QString cli() const { return QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"); }
    QString startSimulator(const QStringList &extra = {});
    std::vector<ReadingRecord> load(const QString &path);
    static QByteArray contents(const QString &path);
    static bool areConsecutiveFrames(const std::vector<ReadingRecord> &records);
    // The payloads of a meter's day files in FOLDER/NAME, in date order;
    // empty when a record is not of its file's day.
    static QByteArray dayFilePayloads(const QString &meterFolder);
    static qint64 recordsIn(const QString &meterFolder);

    // Replaced by init(); destroying the old QTemporaryDir removes its folder with everything
    // recorded in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The simulator started last. It is null in tests that start none, and after a test has moved
    // it to m_others.
    std::unique_ptr<QProcess> m_simulator;
    std::vector<std::unique_ptr<QProcess>> m_others; // further meters
};

void TestRecord::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// Runs after a failed test as well, since QVERIFY and QCOMPARE only return from the test function.
// Simulators left running by an early return are therefore stopped here.
void TestRecord::cleanup()
{
    if (m_simulator) {
        m_simulator->terminate();
        m_simulator->waitForFinished(5000);
    }
    m_simulator.reset();
    // Every process is asked to end and waited for before clear() destroys its QProcess, because
    // the destructor of a QProcess that is still running kills the process.
    for (auto &simulator : m_others) {
        simulator->terminate();
        simulator->waitForFinished(5000);
    }
    m_others.clear();
}

// Starts a simulator and returns the port path it prints as its first line, or an empty string
// when nothing is printed within 5 seconds. The new process replaces m_simulator, which ends the
// one held there; a test that needs two meters at once must first move the earlier one to
// m_others.
QString TestRecord::startSimulator(const QStringList &extra)
{
    m_simulator = std::make_unique<QProcess>();
    m_simulator->start(cli(), QStringList {QStringLiteral("simulate")} + extra);
    if (!m_simulator->waitForReadyRead(5000))
        return {};
    return QString::fromUtf8(m_simulator->readLine()).trimmed();
}

std::vector<ReadingRecord> TestRecord::load(const QString &path)
{
    std::vector<ReadingRecord> records;
    const LogFileStatus status = ReadLogFile(path, records);
    // A file that fails to read counts as empty, even if some records were read before the error,
    // so the size checks in the tests fail on it.
    return status.ok ? records : std::vector<ReadingRecord> {};
}

void TestRecord::stopsAfterCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("said");
    // The two rows cover the singular and the plural of the summary line.
    QTest::newRow("one") << 1 << "1 reading saved to ";
    QTest::newRow("five") << 5 << "5 readings saved to ";
}

void TestRecord::stopsAfterCount()
{
    QFETCH(int, count);
    QFETCH(QString, said);
    const QString port = startSimulator();
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath("count.mas");
    QProcess record;
    record.start(cli(), {"record", "--ports", port, "--count", QString::number(count), out});
    QVERIFY(record.waitForFinished(20000));
    QCOMPARE(record.exitCode(), 0);
    const QString err = QString::fromUtf8(record.readAllStandardError());
    // endsWith makes the summary, with the output path, the last thing printed; the messages
    // before it are left open.
    QVERIFY2(err.endsWith(said + out + u'\n'), qPrintable(err));
    const auto records = load(out);
    QCOMPARE(records.size(), std::size_t(count));
    for (const ReadingRecord &r : records)
        QVERIFY(r.functionCode() <= 11 && r.date > 40000);
}

void TestRecord::savesOnTermination_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestRecord::savesOnTermination()
{
    QFETCH(int, signalNumber);
    const QString port = startSimulator();
    const QString out = m_dir->filePath("signal.mas");
    QProcess record;
    // The 600 seconds are far beyond any timeout below, so only the signal can end this run in
    // time.
    record.start(cli(), {"record", "--port", port, "--seconds", "600", out});
    QVERIFY(record.waitForStarted());
    // Each readAllStandardError() call empties the buffer, so the polling below has to collect the
    // pieces; the message could otherwise be split between two polls and missed.
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += record.readAllStandardError()).contains("recording from")
                                 || QFile::exists(out),
                             10000);
    // Readings are written as they arrive: a few are in the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() >= 3 * 24, 10000);
    ::kill(pid_t(record.processId()), signalNumber);
    QVERIFY(record.waitForFinished(10000));
    // A process that dies of an unhandled signal is reported as CrashExit. NormalExit with code 0
    // shows that the recorder caught the signal and ended by itself.
    QCOMPARE(record.exitStatus(), QProcess::NormalExit);
    QCOMPARE(record.exitCode(), 0);
    const auto records = load(out);
    // At least three, not exactly three: the wait above saw 72 bytes, and more readings can arrive
    // before the signal takes effect.
    QVERIFY2(records.size() >= 3, qPrintable(QString::number(records.size())));
}

void TestRecord::nothingReceivedWritesNothing()
{
    // A port that is there but stays silent.
    const QString port = startSimulator({"silence:600000"});
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath("none.mas");
    QProcess record;
    // One second of recording lies well inside the simulator's 600 seconds of silence, so the run
    // ends without a single reading. That has to give exit code 1, a message and no output file.
    record.start(cli(), {"record", "--port", port, "--seconds", "1", out});
    QVERIFY(record.waitForFinished(10000));
    QCOMPARE(record.exitCode(), 1);
    QVERIFY(!record.readAllStandardError().isEmpty());
    QVERIFY(!QFile::exists(out));
}

void TestRecord::everyFrameWhenAnAdapterHandsOverPieces()
{
    // Pieces of 11 bytes: most reads end inside the next frame, and the
    // last frame is complete only with bytes an earlier read took.
    const QString port = startSimulator({"--chunk", "11", "silence:2500,frames:40,silence:600000"});
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath("pieces.mas");
    QProcess record;
    // The count equals the number of frames sent, so one lost frame leaves the run short of 40,
    // and the silence that follows supplies no replacement. The time limit then ends the run and
    // the size check fails. With 9-byte frames, 40 of them make 360 bytes: the 32nd piece ends at
    // byte 352, one byte into the last frame, and the 33rd brings the other 8.
    record.start(cli(), {"record", "--port", port, "--count", "40", "--seconds", "30", out});
    QVERIFY(record.waitForFinished(40000));
    const QString err = QString::fromUtf8(record.readAllStandardError());
    // The device is named with its path (a terminal has nothing more to tell).
    QVERIFY2(err.contains(QRegularExpression(QStringLiteral("recording from COM[0-9]+ \\(%1\\)\n")
                                                 .arg(QRegularExpression::escape(port)))),
             qPrintable(err));
    QCOMPARE(record.exitCode(), 0);
    const auto records = load(out);
    QCOMPARE(records.size(), std::size_t(40));
    // Record i must equal frame i from the very first one. This holds because the simulator is
    // silent for 2.5 seconds, which gives the recorder time to open the port before frame 0.
    // mid(1) drops the frame's first byte, which the stored 8-byte payload does not contain.
    for (std::size_t i = 0; i < records.size(); ++i)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(records[i].payload.data()), 8),
                 MeterScript::frame(i).mid(1));
}

void TestRecord::scanFindsAPortThatAppearsAndNamesEachPortOnce()
{
    // COM1 never exists, COM2 is a meter plugged in a few seconds after
    // the start, COM3 a port that stays silent.
    const QString adapter = m_dir->filePath("ttyUSB0");
    const QString meterPort = startSimulator({"--device", adapter, "appear:4000,frames"});
    // With --device the simulator reports the path it was given instead of one of its own, so the
    // path is known before the port appears.
    QCOMPARE(meterPort, adapter);
    // Kept in a local variable because m_simulator already holds the meter. If a check below
    // fails, the QProcess destructor still ends it.
    QProcess silent;
    silent.start(cli(), {"simulate", "silence:600000"});
    QVERIFY(silent.waitForReadyRead(5000));
    const QString silentPort = QString::fromUtf8(silent.readLine()).trimmed();

    const QString out = m_dir->filePath("found.mas");
    QProcess record;
    // The position in the --ports list gives the COM number used in the messages: the missing path
    // is COM1, the adapter COM2 and the silent port COM3. The checks on the error output depend on
    // this order.
    record.start(cli(),
                 {"record", "--ports",
                  QStringList {"/dev/voltari-no-such-port", adapter, silentPort}.join(','),
                  "--count", "5", "--seconds", "30", out});
    QVERIFY(record.waitForFinished(40000));
    silent.terminate();
    silent.waitForFinished(5000);
    const QString err = QString::fromUtf8(record.readAllStandardError());
    QCOMPARE(record.exitCode(), 0);
    QCOMPARE(load(out).size(), std::size_t(5));

    // Only ports that exist are named, each once, however often the scan
    // goes round; a new round is said once.
    QVERIFY2(!err.contains(QLatin1String("COM1")), qPrintable(err));
    QCOMPARE(err.count(QStringLiteral("searching COM3 (%1)").arg(silentPort)), 1);
    // The meter may appear between the look and the open: then it is found
    // without having been named first.
    QVERIFY2(err.count(QStringLiteral("searching COM2 (%1)").arg(adapter)) <= 1, qPrintable(err));
    QVERIFY2(err.count(QLatin1String("searching again")) <= 1, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("recording from COM2 (%1)").arg(adapter)),
             qPrintable(err));
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray TestRecord::contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tells whether the records are an unbroken run of the simulator's frames. The recorder may join
// the stream late, so every start from 0 to 999 is tried: records holding frames 7, 8 and 9 fail
// for first = 0 to 6 unless the payloads happen to match, and succeed at first = 7 at the latest.
// A lost, repeated or reordered frame breaks the run. An empty vector counts as consecutive, so
// the number of records has to be checked separately.
bool TestRecord::areConsecutiveFrames(const std::vector<ReadingRecord> &records)
{
    auto payload = [&](std::size_t i) {
        return QByteArray(reinterpret_cast<const char *>(records[i].payload.data()), 8);
    };
    for (std::uint64_t first = 0; first < 1000; ++first) {
        std::size_t i = 0;
        while (i < records.size() && MeterScript::frame(first + i).mid(1) == payload(i)
               && records[i].date > 40000)
            ++i;
        if (i == records.size())
            return true;
    }
    return false;
}

void TestRecord::killedRecorderLeavesEveryReadingWritten()
{
    const QString port = startSimulator();
    const QString out = m_dir->filePath("killed.mas");
    QProcess record;
    // Neither --count nor --seconds is given, so the recorder goes on until it is killed.
    record.start(cli(), {"record", "--port", port, out});
    QVERIFY(record.waitForStarted());
    // Readings are in the file as they arrive, not when the recorder ends.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() >= 5 * 24, 20000);
    // Taken before the kill, as a lower bound: further readings may be written between this line
    // and the signal.
    const qint64 before = QFileInfo(out).size() / 24;
    ::kill(pid_t(record.processId()), SIGKILL);
    QVERIFY(record.waitForFinished(10000));
    // SIGKILL cannot be caught, so the recorder had no chance to flush or tidy up. What the file
    // holds now had been written before.
    QCOMPARE(record.exitStatus(), QProcess::CrashExit);

    const qint64 size = QFileInfo(out).size();
    // A remainder would mean a record cut off in the middle; whole 24-byte records are expected
    // even after a kill.
    QCOMPARE(size % 24, 0);
    QVERIFY(size / 24 >= before);
    const auto records = load(out);
    QCOMPARE(qint64(records.size()), size / 24);
    QVERIFY(areConsecutiveFrames(records));
}

void TestRecord::existingFileNeedsAppendOrOverwrite_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    // oldKept and newReadings together give the expected file size: 2 + 0 records are 48 bytes, 2
    // + 3 are 120 and 0 + 3 are 72.
    QTest::addColumn<int>("oldKept"); // old readings at the start of the file
    QTest::addColumn<int>("newReadings");
    QTest::newRow("neither") << QString() << 1 << 2 << 0;
    QTest::newRow("--append") << "--append" << 0 << 2 << 3;
    QTest::newRow("--overwrite") << "--overwrite" << 0 << 0 << 3;
}

void TestRecord::existingFileNeedsAppendOrOverwrite()
{
    QFETCH(QString, option);
    QFETCH(int, exitCode);
    QFETCH(int, oldKept);
    QFETCH(int, newReadings);
    const QString out = m_dir->filePath("old.mas");
    // Two records of 24 bytes, zero except for their first bytes. These differ, so the comparison
    // below also notices if the two change places.
    QByteArray old(2 * 24, '\0');
    old[0] = 10;
    old[24] = 4;
    {
        // The inner block closes the file, and so flushes it, before the recorder looks at it.
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const QString port = startSimulator();
    QStringList args {"record", "--port", port, "--count", "3"};
    if (!option.isEmpty())
        args << option;
    QProcess record;
    record.start(cli(), args << out);
    QVERIFY(record.waitForFinished(20000));
    QCOMPARE(record.exitCode(), exitCode);
    // The whole error output is compared, so the refusal must be the only thing printed.
    if (exitCode != 0)
        QCOMPARE(record.readAllStandardError(),
                 "voltari-cli: " + QFile::encodeName(out)
                     + " exists; give --append to continue it or "
                       "--overwrite to replace it\n");
    const QByteArray now = contents(out);
    QCOMPARE(now.size(), (oldKept + newReadings) * 24);
    // For --overwrite both sides are empty here; the size check above is what shows that the old
    // readings are gone.
    QCOMPARE(now.left(oldKept * 24), old.left(oldKept * 24));
    if (newReadings == 0)
        return;
    std::vector<ReadingRecord> added(static_cast<std::size_t>(newReadings));
    // Copies the bytes behind the old records straight into ReadingRecord objects, without
    // ReadLogFile. This relies on the struct having the same 24-byte layout as the file.
    std::memcpy(added.data(), now.constData() + oldKept * 24, std::size_t(newReadings) * 24);
    QVERIFY(areConsecutiveFrames(added));
}

void TestRecord::fullDiskEndsTheRecording()
{
    // A full disk, simulated with a file size limit the fifth reading
    // runs into.
    const QString port = startSimulator();
    const QString out = m_dir->filePath("full.mas");
    QProcess record;
    // The modifier runs in the child process between fork and exec. The limit carries over to the
    // recorder, while the test process keeps its own.
    record.setChildProcessModifier([] {
        rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        // 4 * 24 + 10 is 106 bytes: four records take 96, and the fifth would need 120, so only 10
        // of its bytes fit. A limit of exactly 96 would not exercise a record written in part.
        // Only the soft limit is lowered.
        small.rlim_cur = 4 * 24 + 10;
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    record.start(cli(), {"record", "--port", port, "--seconds", "600", out});
    QVERIFY(record.waitForFinished(30000));
    // By default the SIGXFSZ signal sent for exceeding the limit kills a process. A normal exit
    // shows that the recorder got the write error instead and could report it.
    QCOMPARE(record.exitStatus(), QProcess::NormalExit);
    QCOMPARE(record.exitCode(), 1);
    const QByteArray err = record.readAllStandardError();
    QVERIFY2(err.contains("cannot write " + QFile::encodeName(out) + ": File too large"),
             err.constData());
    QVERIFY2(err.contains("holds the 4 readings written before the failure"), err.constData());
    // Exactly 96 bytes: no part of the fifth record may remain at the end.
    QCOMPARE(QFileInfo(out).size(), 4 * 24);
    QVERIFY(areConsecutiveFrames(load(out)));
}

QByteArray TestRecord::dayFilePayloads(const QString &meterFolder)
{
    QByteArray payloads;
    const QDir folder(meterFolder);
    // Names such as 2024-05-09.MAS sort by date when sorted as text, so the payloads of a
    // recording that runs past midnight come out in the order they were received.
    for (const QString &name :
         folder.entryList({QStringLiteral("*.MAS")}, QDir::Files, QDir::Name)) {
        // chopped(4) removes ".MAS"; a name that is not a date then gives an invalid QDate and an
        // empty result.
        const QDate day = QDate::fromString(name.chopped(4), QStringLiteral("yyyy-MM-dd"));
        std::vector<ReadingRecord> records;
        if (!day.isValid() || !ReadLogFile(folder.filePath(name), records).ok)
            return {};
        for (const ReadingRecord &r : records) {
            if (DayCount::toDate(r.date) != day)
                return {};
            payloads += QByteArray(reinterpret_cast<const char *>(r.payload.data()), 8);
        }
    }
    return payloads;
}

// Counts by file size alone, so it can be polled while the recorder is writing: the division drops
// a record that is only partly there, and a folder that does not exist yet counts as 0.
qint64 TestRecord::recordsIn(const QString &meterFolder)
{
    qint64 records = 0;
    const QDir folder(meterFolder);
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.MAS")}, QDir::Files))
        records += file.size() / 24;
    return records;
}

void TestRecord::severalMetersEachGetTheirOwnFiles()
{
    // Two meters that send frames of their own: the first the simulator's
    // walk from its start, the second frames from further on, as bytes.
    const int count = 40;
    QByteArray first;
    QByteArray second;
    QString secondBytes;
    // The first meter gets frames 0 to 39, the second 500 to 539. The hex text holds whole frames
    // because the simulator sends it as it stands, while the expected payloads leave out the first
    // byte.
    for (int i = 0; i < count; ++i) {
        first += MeterScript::frame(std::uint64_t(i)).mid(1);
        const QByteArray frame = MeterScript::frame(std::uint64_t(500 + i));
        second += frame.mid(1);
        secondBytes += QString::fromLatin1(frame.toHex());
    }
    // Guards the test itself: with equal data, readings filed under the wrong meter would go
    // unnoticed.
    QVERIFY(first != second);
    // Silence first: the recorder has the port open before the frames come.
    const QString portA = startSimulator({"silence:2500,frames:40,silence:600000"});
    // Moving the process out keeps the first meter running; otherwise the next startSimulator()
    // would destroy it.
    m_others.push_back(std::move(m_simulator));
    const QString portB
        = startSimulator({QStringLiteral("silence:2500,bytes:%1,silence:600000").arg(secondBytes)});
    QVERIFY(!portA.isEmpty() && !portB.isEmpty());

    const QString out = m_dir->filePath("archive");
    QProcess record;
    // The count applies to each meter: both send 40 frames, and both summaries have to report 40.
    // The names after the equals signs become the folders below the output path.
    record.start(cli(),
                 {"record", "--port", portA + "=bench1", "--port", portB + "=bench2", "--count",
                  QString::number(count), "--seconds", "30", out});
    QVERIFY(record.waitForFinished(40000));
    const QString err = QString::fromUtf8(record.readAllStandardError());
    QVERIFY2(record.exitCode() == 0, qPrintable(err));
    QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList {"bench1", "bench2"}));
    // The comparison is exact, so it fails on a missing, extra or foreign reading as well as on a
    // record filed under the wrong day.
    QCOMPARE(dayFilePayloads(out + "/bench1"), first);
    QCOMPARE(dayFilePayloads(out + "/bench2"), second);
    // Each line says whose it is; a summary for each meter.
    QVERIFY2(err.contains(QStringLiteral("bench1: recording from COM")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("bench2: recording from COM")), qPrintable(err));
    for (const QString name : {"bench1", "bench2"})
        QVERIFY2(err.contains(QStringLiteral("40 readings saved to %1/%2/").arg(out, name)),
                 qPrintable(err));
}

void TestRecord::severalMetersUsageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    // The rows test only how arguments are checked, so these devices need not exist and no
    // simulator is started.
    const QString a = QStringLiteral("/dev/voltari-no-such-a");
    const QString b = QStringLiteral("/dev/voltari-no-such-b");
    QTest::newRow("one name twice") << QStringList {"--port", a + "=bench", "--port", b + "=bench"}
                                    << "two meters are named \"bench\"";
    QTest::newRow("a name that cannot be one")
        << QStringList {"--port", a + "=bench", "--port", b + "=../x"} << "only letters";
    QTest::newRow("an empty name")
        << QStringList {"--port", a + "=", "--port", b} << "the meter name is empty";
    QTest::newRow("one port twice")
        << QStringList {"--port", a + "=x", "--port", a + "=y"} << "is given twice";
    // FILE stands for the path of an existing file. That path is known only once the temporary
    // folder exists, so the test fills it in, both in the arguments and in the expected message.
    QTest::newRow("OUT is a file")
        << QStringList {"--port", a, "--port", b, "FILE"} << "FILE is a file; with several --port";
    QTest::newRow("--name for several meters")
        << QStringList {"--port", a, "--port", b, "--publish", "mqtt://127.0.0.1", "--name", "x"}
        << "--name names one meter";
}

void TestRecord::severalMetersUsageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const QString file = m_dir->filePath("file.mas");
    QFile existing(file);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString out = m_dir->filePath("archive");
    // Rows that do not name an output themselves get a fresh archive path, so that the mistake the
    // row is about is the only one.
    if (!args.contains("FILE"))
        args << out;
    args.replaceInStrings("FILE", file);
    says.replace("FILE", file);
    QProcess record;
    record.start(cli(), QStringList {"record"} + args);
    QVERIFY(record.waitForFinished(10000));
    const QString err = QString::fromUtf8(record.readAllStandardError());
    // Code 2 marks a wrong command line; the failures during recording tested above give 1.
    QCOMPARE(record.exitCode(), 2);
    QVERIFY2(err.startsWith("voltari-cli: ") && err.contains(says), qPrintable(err));
    QVERIFY(err.endsWith("Try 'voltari-cli record --help'.\n"));
    // The mistake must be found before anything is written: no archive folder appears, and the
    // existing file stays empty.
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(QFileInfo(file).size(), 0);
}

void TestRecord::aMeterUnpluggedWhileTheOtherGoesOn()
{
    const QString portA = startSimulator();
    m_others.push_back(std::move(m_simulator));
    // The second meter's adapter, unplugged and plugged in again.
    const QString adapter = m_dir->filePath("ttyUSB1");
    QCOMPARE(startSimulator({"--device", adapter}), adapter);
    const QString out = m_dir->filePath("archive");
    QProcess record;
    record.start(cli(),
                 {"record", "--port", portA + "=left", "--port", adapter + "=right", "--seconds",
                  "600", out});
    QVERIFY(record.waitForStarted());
    // Both meters must have delivered before one is removed, so that the test sees a loss and not
    // a port that never worked.
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(out + "/left") >= 5 && recordsIn(out + "/right") >= 5,
                             15000);

    // Ending the simulator takes its port away, which stands for pulling the plug. It is waited
    // for, so that the same path can be used again later.
    m_simulator->terminate();
    QVERIFY(m_simulator->waitForFinished(5000));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += record.readAllStandardError()).contains("went away"), 10000);
    // The newline in the pattern ties the meter's name to the start of a line.
    QVERIFY2(QString::fromUtf8(err).contains(QRegularExpression("\nright: COM[0-9]+ went away")),
             err.constData());
    QCOMPARE(err.count("went away"), 1);
    // The other meter goes on, this one's file stays as it was.
    const qint64 rightAtLoss = recordsIn(out + "/right");
    const qint64 leftAtLoss = recordsIn(out + "/left");
    // Fifteen further readings show that the left meter is not held up while the recorder looks
    // for the right one.
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(out + "/left") >= leftAtLoss + 15, 15000);
    QCOMPARE(recordsIn(out + "/right"), rightAtLoss);
    QCOMPARE(record.state(), QProcess::Running);

    // Plugged in again: it carries on.
    QCOMPARE(startSimulator({"--device", adapter}), adapter);
    QTRY_VERIFY_WITH_TIMEOUT((err += record.readAllStandardError()).contains("is back"), 15000);
    // The message alone is not enough: new readings must reach the right meter's files too.
    QTRY_VERIFY_WITH_TIMEOUT(recordsIn(out + "/right") >= rightAtLoss + 5, 15000);
    ::kill(pid_t(record.processId()), SIGTERM);
    QVERIFY(record.waitForFinished(10000));
    err += record.readAllStandardError();
    QVERIFY2(record.exitCode() == 0, err.constData());
    QVERIFY2(err.contains(" readings saved to " + QFile::encodeName(out) + "/left/"),
             err.constData());
    QVERIFY2(err.contains(" readings saved to " + QFile::encodeName(out) + "/right/"),
             err.constData());
    // The left meter's day files are joined in date order and must form one unbroken run, so
    // neither the loss nor the return of the other meter cost it a frame. The right meter is not
    // checked this way, since its readings come from two simulator processes with a gap between
    // them.
    std::vector<ReadingRecord> left;
    for (const QString &name : QDir(out + "/left").entryList({"*.MAS"}, QDir::Files, QDir::Name))
        for (const ReadingRecord &r : load(out + "/left/" + name))
            left.push_back(r);
    QVERIFY(areConsecutiveFrames(left));
}

// The guiless variant creates a QCoreApplication, which is enough for QProcess and the waiting
// macros and needs no display.
QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
