// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporttestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// voltari-cli export: what a script sees, exit codes included.
class TestExportCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exportsTheDumpedRows_data();
    void exportsTheDumpedRows();
    void exitCodes_data();
    void exitCodes();
    void exportsXlsx();
    void exportsAnalysisCsv();

private:
    // The exit code starts at -1, which no test expects, so a run that timed out or crashed can't
    // pass for a finished one.
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    static Run cli(const QStringList &args);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest calls this before each data row as well, so every row starts with an empty folder.
// Replacing the pointer deletes the folder of the row before.
void TestExportCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Runs the built program and waits up to a minute. A run that doesn't start or finish in time
// gives the default Run, with -1 and no output.
TestExportCommand::Run TestExportCommand::cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"), args);
    if (!p.waitForFinished(60'000))
        return {};
    // After a crash the process has no meaningful exit code, so -1 takes its place.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

void TestExportCommand::exportsTheDumpedRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << QStringLiteral("sample.xls");
    QTest::newRow("csv") << QStringLiteral("sample.csv");
}

// The dump of the same log serves as the expected content, so both commands must give the same
// texts for each reading. The file's extension alone picks the format.
void TestExportCommand::exportsTheDumpedRows()
{
    QFETCH(QString, name);
    const QString log = QStringLiteral(VOLTARI_TEST_DATA_DIR "/sample.mas");
    const QString out = m_dir->filePath(name);
    const Run dump = cli({QStringLiteral("dump"), log});
    QCOMPARE(dump.exitCode, 0);
    const Run run = cli({QStringLiteral("export"), log, out});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    // The dump prints readings only, so the heading row of the export is put in front by hand.
    QList<QStringList> expected {{"Func", "MainDisp", "Unit", "SubDisp", "Unit", "Time", "Date"}};
    for (const QByteArray &line : dump.out.split('\n')) {
        if (!line.isEmpty())
            expected << QString::fromUtf8(line).split(u'\t');
    }
    // At least two readings besides the headings are required; otherwise a dump and an export that
    // were both nearly empty would agree.
    QVERIFY(expected.size() > 2);

    QList<QStringList> written;
    if (name.endsWith(u".xls")) {
        // The limit is raised from the default 200 because a longer sheet comes back without its
        // rows.
        const QJsonObject probe = ExportTest::probe(out, 10000);
        // The sheet's name is two blanks, not an empty text.
        QCOMPARE(probe[u"sheets"][0][u"name"].toString(), QStringLiteral("  "));
        written = ExportTest::rowsOf(probe[u"sheets"][0].toObject());
    } else {
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        for (const QByteArray &line : csv.readAll().split('\n')) {
            // Lines end in CR LF; the split takes the line feed and chopped(1) the carriage
            // return, which would otherwise stick to the date.
            if (!line.isEmpty())
                written << QString::fromUtf8(line.chopped(1)).split(u','); // no quoting needed
        }
    }
    QCOMPARE(written, expected);
}

// Code 2 means the command line was refused, code 1 that a valid command could not be carried out.
// Each message is only a part of what is printed, so a row needs no full path.
void TestExportCommand::exitCodes_data()
{
    QTest::addColumn<QStringList>("args"); // "DIR" stands for a scratch folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString sample = QStringLiteral(VOLTARI_TEST_DATA_DIR "/sample.mas");
    QTest::newRow("no files") << QStringList {"export"} << 2 << "export takes";
    QTest::newRow("one file") << QStringList {"export", sample} << 2 << "export takes";
    QTest::newRow("other extension") << QStringList {"export", sample, "DIR/out.ods"} << 2
                                     << "export writes .xls, .xlsx or .csv";
    QTest::newRow("--iso to a workbook")
        << QStringList {"export", "--iso", sample, "DIR/out.xls"} << 2 << "--iso writes .csv";
    QTest::newRow("--iso alone") << QStringList {"export", "--iso", sample} << 2 << "export takes";
    QTest::newRow("missing log") << QStringList {"export", "DIR/none.mas", "DIR/out.xls"} << 1
                                 << "cannot read";
    // A log of zero bytes can be read but holds no readings, so its message differs from that of a
    // missing log.
    QTest::newRow("empty log") << QStringList {"export", "DIR/empty.mas", "DIR/out.xls"} << 1
                               << "No data";
    QTest::newRow("missing folder") << QStringList {"export", sample, "DIR/missing/out.xls"} << 1
                                    << "76:Error in GenFileFromRes.  Error Message: ";
    // The same failure names ExportIt here and GenFileFromRes for .xls, so the two formats need a
    // row each.
    QTest::newRow("xlsx in a missing folder")
        << QStringList {"export", sample, "DIR/missing/out.xlsx"} << 1
        << "76:Error in ExportIt.  Error Message: ";
}

void TestExportCommand::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // The empty log is made for every row, though just one row names it.
    QFile empty(m_dir->filePath(QStringLiteral("empty.mas")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    args.replaceInStrings(QStringLiteral("DIR"), m_dir->path());

    const Run run = cli(args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    // A refused or failed export must not leave a workbook behind, not even an empty one.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("out.xls"))));
}

void TestExportCommand::exportsXlsx()
{
    // The capitals check that the extension is matched in either case.
    const QString out = m_dir->filePath(QStringLiteral("sample.XLSX"));
    const Run run
        = cli({QStringLiteral("export"), QStringLiteral(VOLTARI_TEST_DATA_DIR "/sample.mas"), out});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(4), QByteArray("PK\x03\x04", 4)); // a zip, as .xlsx files are
}

void TestExportCommand::exportsAnalysisCsv()
{
    const QString out = m_dir->filePath(QStringLiteral("sample.csv"));
    // The option stands after the file names here and before them in exitCodes(), so both places
    // must work.
    const Run run
        = cli({QStringLiteral("export"), QStringLiteral(VOLTARI_TEST_DATA_DIR "/sample.mas"), out,
               QStringLiteral("--iso")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The option changes the format, not just the stamps: without it a .csv file starts with
    // "Func,MainDisp,Unit" and so on.
    QCOMPARE(file.readLine(),
             QByteArray("timestamp,function,value,unit,overload,secondary_value,"
                        "secondary_unit,secondary_overload\r\n"));
}

QTEST_GUILESS_MAIN(TestExportCommand)
#include "tst_exportcli.moc"
