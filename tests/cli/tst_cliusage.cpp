// SPDX-License-Identifier: GPL-3.0-or-later
// What voltari-cli answers to its arguments as a whole program: the exit
// code of every usage error, help and failure, what goes to which stream,
// and a quiet run on a server.

#include "clirun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCliUsage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void portsNotThereAreNamed_data();
    void portsNotThereAreNamed();
    void help_data();
    void help();
    void failures_data();
    void failures();
    void quietWithoutASession_data();
    void quietWithoutASession();

private:
    CliRun run(QStringList args, const QStringList &unset = {}) const;

    // Deleted with its contents when the test object goes, so rows may write outputs here without
    // cleaning up.
    QTemporaryDir m_dir;
    QString m_log; // ten readings: one page of either print form
};

// A QVERIFY that fails here makes Qt Test skip the test slots, so none of them runs with an empty
// m_log.
void TestCliUsage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile sample(QStringLiteral(VOLTARI_TEST_DATA_DIR "/sample.mas"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    // The 240 bytes are ten readings of 24 bytes each. A log long enough for a second page would
    // break the row in failures_data() that expects "the 1 page".
    m_log = writeTestFile(m_dir, QStringLiteral("ten.mas"), sample.read(10 * 24));
}

CliRun TestCliUsage::run(QStringList args, const QStringList &unset) const
{
    // Matching is by substring and case-sensitive: in DIR/log.xlsx only DIR is replaced. args is a
    // copy, so the caller's list stays as written.
    args.replaceInStrings(QStringLiteral("LOG"), m_log);
    args.replaceInStrings(QStringLiteral("DIR"), m_dir.path());
    // The fixed locale keeps the messages comparable with the expected texts, whatever language
    // the machine uses.
    return runCliWith(args, QStringLiteral("C.UTF-8"), unset);
}

void TestCliUsage::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("helpAsked"); // what the pointer tells to run

    const QString general = QStringLiteral("--help");
    QTest::newRow("nothing") << QStringList {} << general;
    QTest::newRow("unknown command") << QStringList {"frob"} << general;
    QTest::newRow("unknown option") << QStringList {"--frob"} << general;

    const QString dump = QStringLiteral("dump --help");
    QTest::newRow("dump: no log") << QStringList {"dump"} << dump;
    QTest::newRow("dump: two logs") << QStringList {"dump", "LOG", "LOG"} << dump;
    QTest::newRow("dump: an option") << QStringList {"dump", "--all", "LOG"} << dump;
    QTest::newRow("stats: no log") << QStringList {"stats"} << QStringLiteral("stats --help");

    const QString exportHelp = QStringLiteral("export --help");
    QTest::newRow("export: one file") << QStringList {"export", "LOG"} << exportHelp;
    QTest::newRow("export: other extension")
        << QStringList {"export", "LOG", "DIR/out.ods"} << exportHelp;

    const QString print = QStringLiteral("print --help");
    QTest::newRow("print: no form") << QStringList {"print", "LOG", "DIR/o.pdf"} << print;
    QTest::newRow("print: both forms")
        << QStringList {"print", "--list", "--graph", "LOG", "DIR/o.pdf"} << print;
    QTest::newRow("print: not a PDF")
        << QStringList {"print", "--list", "LOG", "DIR/o.xls"} << print;
    QTest::newRow("print: --pages without a range")
        << QStringList {"print", "--list", "LOG", "DIR/o.pdf", "--pages"} << print;

    const QString record = QStringLiteral("record --help");
    QTest::newRow("record: no output") << QStringList {"record"} << record;
    QTest::newRow("record: a count that is no number")
        << QStringList {"record", "--count", "many", "DIR/o.mas"} << record;
    QTest::newRow("record: append and overwrite")
        << QStringList {"record", "--append", "--overwrite", "DIR/o.mas"} << record;
    QTest::newRow("record: unknown option")
        << QStringList {"record", "--frob", "DIR/o.mas"} << record;
    QTest::newRow("record: no such port")
        << QStringList {"record", "--port", "COM17", "DIR/o.mas"} << record;
    // A CA file that cannot work is said before any attempt to connect.
    QTest::newRow("record: a CA that is no certificate")
        << QStringList {"record", "--publish", "mqtts://127.0.0.1", "--ca", "LOG", "DIR/o.mas"}
        << record;
    QTest::newRow("record: a CA that is missing")
        << QStringList {"record", "--publish",    "mqtts://127.0.0.1",
                        "--ca",   "DIR/none.pem", "DIR/o.mas"}
        << record;
    QTest::newRow("record: --wait without --publish")
        << QStringList {"record", "--wait", "10", "DIR/o.mas"} << record;
    QTest::newRow("record: --wait that is no span")
        << QStringList {"record", "--publish", "mqtt://127.0.0.1", "--wait", "soon", "DIR/o.mas"}
        << record;
    const QString waiting = QStringLiteral("publish-waiting --help");
    QTest::newRow("publish-waiting: no name")
        << QStringList {"publish-waiting", "mqtt://127.0.0.1"} << waiting;
    QTest::newRow("publish-waiting: a name that cannot be one")
        << QStringList {"publish-waiting", "mqtt://127.0.0.1", "../x"} << waiting;
    QTest::newRow("publish-waiting: no broker address")
        << QStringList {"publish-waiting", "http://127.0.0.1", "bench"} << waiting;
    QTest::newRow("publish-waiting: seconds that are none")
        << QStringList {"publish-waiting", "--seconds", "x", "mqtt://127.0.0.1", "bench"}
        << waiting;
    QTest::newRow("record: start above and below")
        << QStringList {"record", "--start-above", "3V", "--start-below", "2V", "DIR/o.mas"}
        << record;
    QTest::newRow("record: stop above and below")
        << QStringList {"record", "--stop-above", "3V", "--stop-below", "2V", "DIR/o.mas"}
        << record;
    QTest::newRow("record: a level without its unit")
        << QStringList {"record", "--stop-below", "3.0", "DIR/o.mas"} << record;
    QTest::newRow("record: a hold without a level")
        << QStringList {"record", "--hold", "5", "DIR/o.mas"} << record;
    QTest::newRow("record: a pre-trigger without a start")
        << QStringList {"record", "--pre", "5", "DIR/o.mas"} << record;
    QTest::newRow("record: a time that is none")
        << QStringList {"record", "--until", "25:00", "DIR/o.mas"} << record;
    QTest::newRow("record: keep without an interval")
        << QStringList {"record", "--keep", "mean", "DIR/o.mas"} << record;
    QTest::newRow("record: keep what is no choice")
        << QStringList {"record", "--every", "1min", "--keep", "last", "DIR/o.mas"} << record;
    QTest::newRow("record: an interval that is none")
        << QStringList {"record", "--every", "soon", "DIR/o.mas"} << record;
    QTest::newRow("simulate: a ramp without a step")
        << QStringList {"simulate", "ramp:3.3:2.8:0"} << QStringLiteral("simulate --help");
    QTest::newRow("collect: a CA that is no certificate")
        << QStringList {"collect", "--ca", "LOG", "mqtts://127.0.0.1", "DIR/archive"}
        << QStringLiteral("collect --help");

    const QString simulate = QStringLiteral("simulate --help");
    QTest::newRow("simulate: not a scenario") << QStringList {"simulate", "nonsense"} << simulate;
    QTest::newRow("simulate: two scenarios")
        << QStringList {"simulate", "steady", "short"} << simulate;
    QTest::newRow("simulate: pieces of nothing")
        << QStringList {"simulate", "--chunk", "0"} << simulate;
    QTest::newRow("simulate: no baud rate") << QStringList {"simulate", "--baud", "0"} << simulate;
    QTest::newRow("simulate: appearing nowhere")
        << QStringList {"simulate", "appear:100,frames"} << simulate;
}

void TestCliUsage::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, helpAsked);

    const CliRun r = run(args);
    // A program that crashed or hung leaves -1 here, so it cannot pass for a refusal.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    // One line saying what is wrong, then where to read how it is right.
    const QList<QByteArray> lines = r.err.split('\n');
    // Two lines that each end in a newline split into three parts, the last one empty. A missing
    // final newline or an extra line changes the count.
    QCOMPARE(lines.size(), 3);
    // The prefix is 13 characters long, so a size above 16 asks for at least four characters of
    // actual message.
    QVERIFY2(lines[0].startsWith("voltari-cli: ") && lines[0].size() > 16, r.err.constData());
    QCOMPARE(QString::fromUtf8(lines[1]), QStringLiteral("Try 'voltari-cli %1'.").arg(helpAsked));
    QCOMPARE(lines[2], QByteArray());
    // Several record rows name DIR/o.mas as their output; refused arguments must not leave that
    // file behind.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("o.mas"))));
}

void TestCliUsage::portsNotThereAreNamed_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("says");

    QTest::newRow("empty") << QStringList {"--port", ""} << "--port \"\" names no port";
    QTest::newRow("blank") << QStringList {"--port", " "} << "--port \" \": there is no  ";
    QTest::newRow("a device that is not there")
        << QStringList {"--port", "DIR/ttyNone"}
        << "--port \"DIR/ttyNone\": there is no DIR/ttyNone";
    QTest::newRow("a COM number without a device")
        << QStringList {"--ports", "DIR/ttyNone", "--port", "COM2"}
        << "--port \"COM2\": this computer has no COM2";
    QTest::newRow("a COM number whose device is not there")
        << QStringList {"--ports", "DIR/ttyNone", "--port", "COM1"}
        << "--port \"COM1\": there is no DIR/ttyNone";
    QTest::newRow("one of several meters")
        << QStringList {"--port", "DIR/ttyNone=a", "--port", "DIR/ttyGone=b"}
        << "--port \"DIR/ttyNone\": there is no DIR/ttyNone";
}

void TestCliUsage::portsNotThereAreNamed()
{
    QFETCH(QStringList, ports);
    QFETCH(QString, says);

    // A usage error that names what was given, not a port that failed to open.
    const CliRun r = run(QStringList {"record"} + ports + QStringList {"DIR/o.mas"});
    QCOMPARE(r.exitCode, 2);
    says.replace(QStringLiteral("DIR"), m_dir.path());
    QCOMPARE(QString::fromUtf8(r.err.split('\n').first()), QStringLiteral("voltari-cli: ") + says);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("o.mas"))));
}

void TestCliUsage::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("firstLine");

    QTest::newRow("--help") << QStringList {"--help"}
                            << QStringLiteral("Usage: voltari-cli COMMAND [ARGUMENTS]");
    QTest::newRow("-h") << QStringList {"-h"}
                        << QStringLiteral("Usage: voltari-cli COMMAND [ARGUMENTS]");
    QTest::newRow("--version") << QStringList {"--version"}
                               << QStringLiteral("voltari-cli " VOLTARI_VERSION);
    QTest::newRow("dump --help") << QStringList {"dump", "--help"}
                                 << QStringLiteral("Usage: voltari-cli dump LOG.MAS");
    QTest::newRow("stats --help") << QStringList {"stats", "--help"}
                                  << QStringLiteral("Usage: voltari-cli stats LOG.MAS");
    QTest::newRow("export --help")
        << QStringList {"export", "--help"}
        << QStringLiteral("Usage: voltari-cli export [--iso] LOG.MAS OUT.xls|OUT.xlsx|OUT.csv");
    QTest::newRow("print -h")
        << QStringList {"print", "-h"}
        << QStringLiteral(
               "Usage: voltari-cli print --list|--graph [--pages RANGE] LOG.MAS OUT.pdf");
    QTest::newRow("record: --help after other arguments")
        << QStringList {"record", "--count", "5", "--help"}
        << QStringLiteral("Usage: voltari-cli record [--port COMn|DEVICE] [--ports DEV,...] "
                          "[--count N] [--seconds S]");
    QTest::newRow("simulate --help")
        << QStringList {"simulate", "--help"}
        << QStringLiteral(
               "Usage: voltari-cli simulate [--device PATH] [--fast] [--baud N] [--chunk N] "
               "[SCENARIO]");
}

void TestCliUsage::help()
{
    QFETCH(QStringList, args);
    QFETCH(QString, firstLine);

    const CliRun r = run(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    // Only the first line is compared in full, so the rest of the help can be reworded without
    // touching the table.
    QCOMPARE(QString::fromUtf8(r.out.left(r.out.indexOf('\n'))), firstLine);
    // A command's help names its options, the help itself among them.
    if (args.size() > 1)
        QVERIFY2(r.out.contains("\nOptions:\n") && r.out.contains("  -h, --help"), r.out.data());
}

void TestCliUsage::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("dump: missing log")
        << QStringList {"dump", "DIR/none.mas"} << QStringLiteral("cannot read DIR/none.mas");
    QTest::newRow("stats: missing log")
        << QStringList {"stats", "DIR/none.mas"} << QStringLiteral("cannot read DIR/none.mas");
    // The range itself is well formed, so this is a failure and not a usage error: ten readings
    // fill one page, and page 5 lies past it.
    QTest::newRow("print: a range past the one page")
        << QStringList {"print", "--list", "--pages", "5", "LOG", "DIR/o.pdf"}
        << QStringLiteral("the range \"5\" selects none of the 1 page; nothing written");
    // The expected text is only the start of the message, which leaves the reason after it free to
    // vary.
    QTest::newRow("simulate: a serial port that is no port")
        << QStringList {"simulate", "--device", "/dev/null"} << QStringLiteral("cannot simulate");
}

void TestCliUsage::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // run() fills in the placeholders of the arguments only, so the expected message needs the
    // same path put in here.
    message.replace(QStringLiteral("DIR"), m_dir.path());

    const CliRun r = run(args);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    // A failure says what failed, in one line, and no help is offered.
    QVERIFY2(r.err.startsWith("voltari-cli: " + message.toUtf8()), r.err.constData());
    // Together with the prefix check this means that the message is the whole of standard error: a
    // Qt warning or a "Try" line would add a second newline.
    QCOMPARE(r.err.count('\n'), 1);
}

void TestCliUsage::quietWithoutASession_data()
{
    QTest::addColumn<QStringList>("args");
    // Drawing a graph into a PDF has to work with no display to connect to.
    QTest::newRow("print") << QStringList {"print", "--graph", "LOG", "DIR/graph.pdf"};
    QTest::newRow("export") << QStringList {"export", "LOG", "DIR/log.xlsx"};
    QTest::newRow("stats") << QStringList {"stats", "LOG"};
}

void TestCliUsage::quietWithoutASession()
{
    QFETCH(QStringList, args);
    // A server: no display, no login session and its runtime folder.
    const CliRun r = run(args,
                         {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("DISPLAY"),
                          QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")});
    // Compared before the exit code, so that when a run fails the report shows what the program
    // complained about and not just a number.
    QCOMPARE(QString::fromUtf8(r.err), QString());
    QCOMPARE(r.exitCode, 0);
}

// The guiless main creates a QCoreApplication, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_cliusage.moc"
