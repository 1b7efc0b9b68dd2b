// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfileio.h"
#include "meterscript.h"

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
    void init();
    void cleanup();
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

private:
    QString cli() const { return QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"); }
    QString startSimulator(const QStringList &extra = {});
    std::vector<ReadingRecord> load(const QString &path);
    static QByteArray contents(const QString &path);
    static bool areConsecutiveFrames(const std::vector<ReadingRecord> &records);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_simulator;
};

void TestRecord::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestRecord::cleanup()
{
    if (m_simulator) {
        m_simulator->terminate();
        m_simulator->waitForFinished(5000);
    }
    m_simulator.reset();
}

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
    return status.ok ? records : std::vector<ReadingRecord> {};
}

void TestRecord::stopsAfterCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("said");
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
    record.start(cli(), {"record", "--port", port, "--seconds", "600", out});
    QVERIFY(record.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += record.readAllStandardError()).contains("recording from")
                                 || QFile::exists(out),
                             10000);
    // Readings are written as they arrive: a few are in the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() >= 3 * 24, 10000);
    ::kill(pid_t(record.processId()), signalNumber);
    QVERIFY(record.waitForFinished(10000));
    QCOMPARE(record.exitStatus(), QProcess::NormalExit);
    QCOMPARE(record.exitCode(), 0);
    const auto records = load(out);
    QVERIFY2(records.size() >= 3, qPrintable(QString::number(records.size())));
}

void TestRecord::nothingReceivedWritesNothing()
{
    const QString out = m_dir->filePath("none.mas");
    QProcess record;
    record.start(cli(), {"record", "--ports", "/dev/voltari-no-such-port", "--port", "COM1", out});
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
    QCOMPARE(meterPort, adapter);
    QProcess silent;
    silent.start(cli(), {"simulate", "silence:600000"});
    QVERIFY(silent.waitForReadyRead(5000));
    const QString silentPort = QString::fromUtf8(silent.readLine()).trimmed();

    const QString out = m_dir->filePath("found.mas");
    QProcess record;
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

QByteArray TestRecord::contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    record.start(cli(), {"record", "--port", port, out});
    QVERIFY(record.waitForStarted());
    // Readings are in the file as they arrive, not when the recorder ends.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() >= 5 * 24, 20000);
    const qint64 before = QFileInfo(out).size() / 24;
    ::kill(pid_t(record.processId()), SIGKILL);
    QVERIFY(record.waitForFinished(10000));
    QCOMPARE(record.exitStatus(), QProcess::CrashExit);

    const qint64 size = QFileInfo(out).size();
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
    QByteArray old(2 * 24, '\0');
    old[0] = 10;
    old[24] = 4;
    {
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
    if (exitCode != 0)
        QCOMPARE(record.readAllStandardError(),
                 "voltari-cli: " + QFile::encodeName(out)
                     + " exists; give --append to continue it or "
                       "--overwrite to replace it\n");
    const QByteArray now = contents(out);
    QCOMPARE(now.size(), (oldKept + newReadings) * 24);
    QCOMPARE(now.left(oldKept * 24), old.left(oldKept * 24));
    if (newReadings == 0)
        return;
    std::vector<ReadingRecord> added(static_cast<std::size_t>(newReadings));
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
    record.setChildProcessModifier([] {
        rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4 * 24 + 10;
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    record.start(cli(), {"record", "--port", port, "--seconds", "600", out});
    QVERIFY(record.waitForFinished(30000));
    QCOMPARE(record.exitStatus(), QProcess::NormalExit);
    QCOMPARE(record.exitCode(), 1);
    const QByteArray err = record.readAllStandardError();
    QVERIFY2(err.contains("cannot write " + QFile::encodeName(out) + ": File too large"),
             err.constData());
    QVERIFY2(err.contains("holds the 4 readings written before the failure"), err.constData());
    QCOMPARE(QFileInfo(out).size(), 4 * 24);
    QVERIFY(areConsecutiveFrames(load(out)));
}

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
