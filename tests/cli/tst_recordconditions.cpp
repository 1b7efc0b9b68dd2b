// SPDX-License-Identifier: GPL-3.0-or-later
#include "daycount.h"
#include "logfileio.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// voltari-cli record waiting for and ending on conditions, against
// voltari-cli simulate playing a discharge curve on a pseudo-terminal at the
// meter's line rate (a frame every 75 ms), read back with voltari-cli dump.
namespace {

// 3.30 V for a while, down to 2.80 V by 10 mV a frame, then 2.80 V: it
// crosses 3.0 V once. The silence lets record open the port first, so no
// frame waits in the terminal and every stamp is its arrival.
const QString Discharge
    = QStringLiteral("silence:1500,dcv:3.30:10,ramp:3.30:2.80:0.01,dcv:2.80:600");

struct Logged
{
    QStringList values; // as dump lists them: "2.990"
    std::vector<qint64> ms; // each record's stamp
};

} // namespace

class TestRecordConditions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stopBelowEndsAtTheReadingThatHeld();
    void preTriggerKeepsTheSecondBeforeTheStart();
    void everySecondKeepsMeansWithTheirExtremes();

private:
    QString cli() const { return QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"); }
    QString startSimulator(const QString &scenario);
    Logged dumped(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_simulator;
};

void TestRecordConditions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestRecordConditions::cleanup()
{
    if (m_simulator) {
        m_simulator->terminate();
        m_simulator->waitForFinished(5000);
    }
    m_simulator.reset();
}

QString TestRecordConditions::startSimulator(const QString &scenario)
{
    m_simulator = std::make_unique<QProcess>();
    m_simulator->start(cli(), {QStringLiteral("simulate"), scenario});
    if (!m_simulator->waitForReadyRead(5000))
        return {};
    return QString::fromUtf8(m_simulator->readLine()).trimmed();
}

Logged TestRecordConditions::dumped(const QString &path)
{
    Logged logged;
    QProcess dump;
    dump.start(cli(), {QStringLiteral("dump"), path});
    if (!dump.waitForFinished(20000) || dump.exitCode() != 0)
        return logged;
    for (const QByteArray &line : dump.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            logged.values.append(QString::fromUtf8(line.split('\t').value(1)));
    }
    // The stamps to the millisecond, which the listing rounds to seconds.
    std::vector<ReadingRecord> records;
    if (ReadLogFile(path, records).ok) {
        for (const ReadingRecord &r : records)
            logged.ms.push_back(std::llround((r.date + r.time) * 86'400'000.0));
    }
    return logged;
}

void TestRecordConditions::stopBelowEndsAtTheReadingThatHeld()
{
    const QString port = startSimulator(Discharge);
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath("discharge.mas");
    QProcess record;
    record.start(
        cli(),
        {"record", "--port", port, "--stop-below", "3.0V", "--hold", "2", "--seconds", "60", out});
    QVERIFY(record.waitForFinished(70000));
    const QString err = QString::fromUtf8(record.readAllStandardError());
    QVERIFY2(record.exitCode() == 0, qPrintable(err));

    const Logged logged = dumped(out);
    QCOMPARE(qsizetype(logged.ms.size()), logged.values.size());
    QVERIFY(logged.values.size() > 41);
    // Every reading from the first on, in the order played: 3.30 ten times, then the ramp.
    QCOMPARE(logged.values.first(), QStringLiteral("3.300"));
    const qsizetype firstBelow = logged.values.indexOf(QStringLiteral("2.990"));
    QVERIFY2(firstBelow > 10, qPrintable(logged.values.join(u' ')));
    for (qsizetype i = firstBelow; i < logged.values.size(); ++i)
        QVERIFY(logged.values[i].toDouble() < 3.0);
    // The last one is the first to have held below 3.0 V for two seconds.
    const qint64 since = logged.ms[std::size_t(firstBelow)];
    QVERIFY2(logged.ms.back() - since >= 2000,
             qPrintable(QString::number(logged.ms.back() - since)));
    QVERIFY(logged.ms[logged.ms.size() - 2] - since < 2000);
}

void TestRecordConditions::preTriggerKeepsTheSecondBeforeTheStart()
{
    const QString port = startSimulator(Discharge);
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath("pre.mas");
    QProcess record;
    record.start(cli(),
                 {"record", "--port", port, "--start-below", "3.1V", "--pre", "1", "--count", "5",
                  "--seconds", "60", out});
    QVERIFY(record.waitForFinished(70000));
    const QString err = QString::fromUtf8(record.readAllStandardError());
    QVERIFY2(record.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains(u"Waiting: V falls below 3.1 V\n"), qPrintable(err));

    const Logged logged = dumped(out);
    const qsizetype start = logged.values.indexOf(QStringLiteral("3.090"));
    QVERIFY2(start >= 2, qPrintable(logged.values.join(u' ')));
    // The count starts with the reading that met the start.
    QCOMPARE(logged.values.size() - start, 5);
    // Before it, the readings of the second before, as they came: the ramp
    // down to 3.10 V, none older than a second.
    for (qsizetype i = 0; i < start; ++i) {
        QCOMPARE(logged.values[i], QString::number(3.10 + 0.01 * double(start - 1 - i), 'f', 3));
        QVERIFY(logged.ms[std::size_t(start)] - logged.ms[std::size_t(i)] <= 1000);
    }
    // A second at the line rate holds about 13 readings; the first of them
    // is no more than a frame's time inside the second.
    QVERIFY2(logged.ms[std::size_t(start)] - logged.ms.front() >= 600,
             qPrintable(QString::number(logged.ms[std::size_t(start)] - logged.ms.front())));
}

void TestRecordConditions::everySecondKeepsMeansWithTheirExtremes()
{
    const QString port = startSimulator(Discharge);
    QVERIFY(!port.isEmpty());
    const QString out = m_dir->filePath("every.mas");
    QProcess record;
    record.start(cli(),
                 {"record", "--port", port, "--every", "1s", "--keep", "mean", "--stop-below",
                  "3.0V", "--seconds", "60", out});
    QVERIFY(record.waitForFinished(70000));
    const QString err = QString::fromUtf8(record.readAllStandardError());
    QVERIFY2(record.exitCode() == 0, qPrintable(err));

    // 41 readings down to 2.99 V, about 13 a second: each second's first
    // (its highest), mean and last (its lowest), in time order, so on a
    // falling curve the values never rise; the cut-off reading comes last.
    const Logged logged = dumped(out);
    QVERIFY2(logged.values.size() >= 4 && logged.values.size() < 30,
             qPrintable(logged.values.join(u' ')));
    QCOMPARE(logged.values.first(), QStringLiteral("3.300"));
    QCOMPARE(logged.values.last(), QStringLiteral("2.990"));
    for (qsizetype i = 1; i < logged.values.size(); ++i) {
        QVERIFY2(logged.values[i].toDouble() <= logged.values[i - 1].toDouble(),
                 qPrintable(logged.values.join(u' ')));
        QVERIFY(logged.ms[std::size_t(i)] >= logged.ms[std::size_t(i - 1)]);
    }
    // The lowest of the ramp's seconds is kept: 3.00 V, the reading before the cut-off.
    QCOMPARE(logged.values[logged.values.size() - 2], QStringLiteral("3.000"));
}

QTEST_GUILESS_MAIN(TestRecordConditions)
#include "tst_recordconditions.moc"
