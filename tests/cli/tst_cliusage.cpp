// SPDX-License-Identifier: GPL-3.0-or-later
// What voltari-cli answers to its arguments as a whole program: a quiet
// run on a server.

#include "clirun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCliUsage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quietWithoutASession_data();
    void quietWithoutASession();

private:
    CliRun run(QStringList args, const QStringList &unset = {}) const;

    QTemporaryDir m_dir;
    QString m_log; // ten readings: one page of either print form
};

void TestCliUsage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile sample(QStringLiteral(VOLTARI_TEST_DATA_DIR "/sample.mas"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    m_log = writeTestFile(m_dir, QStringLiteral("ten.mas"), sample.read(10 * 24));
}

CliRun TestCliUsage::run(QStringList args, const QStringList &unset) const
{
    args.replaceInStrings(QStringLiteral("LOG"), m_log);
    args.replaceInStrings(QStringLiteral("DIR"), m_dir.path());
    return runCliWith(args, QStringLiteral("C.UTF-8"), unset);
}

void TestCliUsage::quietWithoutASession_data()
{
    QTest::addColumn<QStringList>("args");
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
    QCOMPARE(QString::fromUtf8(r.err), QString());
    QCOMPARE(r.exitCode, 0);
}

QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_cliusage.moc"
