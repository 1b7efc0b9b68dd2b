// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogfolder.h"
#include "displaypanel.h"
#include "uitestsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Files written while it lives cannot grow beyond `bytes`: a full disk as
// a writer sees it. Undone even when a check fails on the way.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        // A value of zero or less leaves m_active false, so the destructor changes nothing either.
        // Test rows can thus pass 0 for "no limit" and still create the object without a
        // condition.
        if (bytes <= 0)
            return;
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write
        // fails with an error instead, which the exporting code can then report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        struct rlimit limit = m_oldLimit;
        // Only the soft limit is lowered. The hard limit keeps its old value, so the destructor
        // may raise the soft one again without special rights.
        limit.rlim_cur = rlim_t(bytes);
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (!m_active)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        // The handler comes back after the limit is lifted. In the other order, a write in between
        // could still pass the limit and end the test program.
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would lift the limit when the first of the two objects is destroyed, while the other
    // is still meant to hold it.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    bool m_active = false;
    struct rlimit m_oldLimit
    {
    };
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace

// File > Export through the window: its dialog, its messages and what it
// leaves on disk and on screen.
class TestExportCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void init();
    void cleanup();

    void emptyLogShowsNoData();
    void cancelledDialogWritesNothing();
    void exportReportsCompletion_data();
    void exportReportsCompletion();
    void targetThatCannotBeWrittenReportsFailure_data();
    void targetThatCannotBeWrittenReportsFailure();

private:
    MainWindow &w() { return *m_f.window; }
    void verifyIndicatorsHidden();
    void exportAndWait();

    WindowFixture m_f;
    // Fresh for each test, so a check that the folder is empty sees only what that test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExportCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed QVERIFY returns from init(), so no window is opened without a folder to export to.
    QVERIFY(m_dir->isValid());
    m_f.open();
}

void TestExportCommand::cleanup()
{
    // The flag is read before the window closes but checked last. A failing QVERIFY2 returns at
    // once, and checked here it would leave the window open and the folder in place.
    const bool unscripted = m_f.prompter->unscripted;
    m_f.close();
    m_dir.reset();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

// A failing check returns from this helper only. The test that called it goes on to its next line,
// though it is already marked as failed.
void TestExportCommand::verifyIndicatorsHidden()
{
    QVERIFY(!m_f.child<QLineEdit>("WaitText")->isVisible());
    QVERIFY(!m_f.child<QProgressBar>("ProgressBar1")->isVisible());
    // A QProgressBar whose minimum and maximum are both 0 shows an endless busy animation. A
    // maximum of 1 shows that the export has not left the bar in that state.
    QCOMPARE(m_f.child<QProgressBar>("ProgressBar1")->maximum(), 1);
    QVERIFY(!QApplication::overrideCursor());
}

// Exports through the window and waits for the end; while the workbook is
// written the window holds the commands that change the log and shows the
// export's progress.
void TestExportCommand::exportAndWait()
{
    // The spy is connected before the export starts, so the signal is counted however early it
    // comes.
    QSignalSpy finished(&m_f.session(), &LogSession::exportFinished);
    w().Export_Click();
    // Export_Click() has returned while the workbook is still being written. The checks down to
    // the wait run no event loop of their own, so they see the window in its busy state.
    QCOMPARE(m_f.session().busy(), LogSession::Busy::Exporting);
    QCOMPARE(m_f.child<QLineEdit>("WaitText")->text(),
             QStringLiteral("Exporting file, please wait"));
    QVERIFY(m_f.child<QProgressBar>("ProgressBar1")->isVisible());
    for (const char *name : {"New", "Open", "Export", "Start", "Print"})
        QVERIFY2(!m_f.window->findChild<QAction *>(name)->isEnabled(), name);
    // The wait runs the event loop, for up to 60 seconds, and returns false if the signal has not
    // come by then.
    QVERIFY(finished.wait(60000));
    QCOMPARE(m_f.session().busy(), LogSession::Busy::None);
    QVERIFY(m_f.window->findChild<QAction *>("New")->isEnabled());
}

void TestExportCommand::emptyLogShowsNoData()
{
    // No dialog is expected, yet a file name is ready. If the window did ask for one, the export
    // could go to this folder and the check for an empty folder would catch it.
    m_f.prompter->choose(m_dir->filePath(QStringLiteral("unwanted.xls")));
    m_f.window->findChild<QAction *>(QStringLiteral("Export"))->trigger();
    QCOMPARE(m_f.prompter->texts(), QStringList {QStringLiteral("No data")});
    QCOMPARE(m_f.prompter->asked.first().title, QStringLiteral("Voltari"));
    QVERIFY(QDir(m_dir->path()).isEmpty());
    verifyIndicatorsHidden();
}

void TestExportCommand::cancelledDialogWritesNothing()
{
    // With an empty log the command would stop at "No data" and never reach the dialog that is to
    // be cancelled.
    m_f.receive(3);
    m_f.prompter->cancelDialog();
    w().Export_Click();
    // The dialog is the only entry: cancelling brings neither a completion message nor a warning.
    QCOMPARE(m_f.prompter->texts(), QStringList {QStringLiteral("file:Export to:")});
    QVERIFY(QDir(m_dir->path()).isEmpty());
    verifyIndicatorsHidden();
}

void TestExportCommand::exportReportsCompletion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("filter"); // the dialog's filter chosen, from 0; -1: the first
    // The bytes the written file must begin with, which tell the formats apart whatever the file
    // is called.
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("workbook") << QStringLiteral("log.xls") << -1
                              << QByteArray::fromHex("d0cf11e0a1b11ae1");
    QTest::newRow("CSV") << QStringLiteral("log.csv") << -1
                         << QByteArray("Func,MainDisp,Unit,SubDisp,Unit,Time,Date");
    // Same file name as the row above but another filter, so the two differing headers show that
    // the chosen filter decides the layout, not the suffix alone.
    QTest::newRow("analysis CSV") << QStringLiteral("log.csv") << 3
                                  << QByteArray("timestamp,function,value,unit,overload,");
}

void TestExportCommand::exportReportsCompletion()
{
    QFETCH(QString, name);
    QFETCH(int, filter);
    QFETCH(QByteArray, start);
    const QString file = m_dir->filePath(name);
    m_f.receive(3);
    m_f.prompter->choose(file, filter);
    exportAndWait();

    QCOMPARE(m_f.prompter->texts(),
             QStringList({QStringLiteral("file:Export to:"),
                          QStringLiteral("Export to:") + file + QStringLiteral(" complete.")}));
    // The prompter lists what was asked in order: the file dialog comes first and the closing
    // message last.
    const ScriptedPrompter::Asked dialog = m_f.prompter->asked.first();
    QCOMPARE(dialog.request.mode, Prompter::FileRequest::Save);
    QVERIFY(dialog.request.confirmOverwrite);
    QCOMPARE(dialog.request.directory, DialogFolder::documents());
    QCOMPARE(dialog.request.filters.first(), QStringLiteral("Excel Workbook (*.xls)"));
    const ScriptedPrompter::Asked done = m_f.prompter->asked.last();
    QCOMPARE(done.title, QStringLiteral("Done"));
    QCOMPARE(done.icon, Prompter::Icon::Information);

    QFile out(file);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QVERIFY(out.readAll().startsWith(start));
    verifyIndicatorsHidden();
}

void TestExportCommand::targetThatCannotBeWrittenReportsFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder"); // made read-only when not empty
    QTest::addColumn<bool>("directory"); // the target is a folder
    QTest::addColumn<qint64>("sizeLimit"); // bytes a file may hold; 0: no limit
    QTest::addColumn<int>("readings");
    QTest::newRow("missing folder, workbook")
        << QStringLiteral("none/log.xls") << QString() << false << qint64(0) << 3;
    QTest::newRow("missing folder, CSV")
        << QStringLiteral("none/log.csv") << QString() << false << qint64(0) << 3;
    QTest::newRow("folder, workbook")
        << QStringLiteral("taken.xls") << QString() << true << qint64(0) << 3;
    QTest::newRow("folder, CSV") << QStringLiteral("taken.csv") << QString() << true << qint64(0)
                                 << 3;
    QTest::newRow("read-only folder, workbook")
        << QStringLiteral("locked/log.xls") << QStringLiteral("locked") << false << qint64(0) << 3;
    // A workbook of three readings takes a few kilobytes.
    QTest::newRow("disk full, small workbook")
        << QStringLiteral("log.xls") << QString() << false << qint64(2048) << 3;
    // 3000 readings in 32768 bytes leave under 11 bytes for each, so the limit is met with a large
    // log as well as with a small one.
    QTest::newRow("disk full, large workbook")
        << QStringLiteral("log.xls") << QString() << false << qint64(32768) << 3000;
    // 300 readings in 4096 bytes leave under 14 bytes for each, less than one line of the CSV
    // needs.
    QTest::newRow("disk full, CSV")
        << QStringLiteral("log.csv") << QString() << false << qint64(4096) << 300;
}

void TestExportCommand::targetThatCannotBeWrittenReportsFailure()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(bool, directory);
    QFETCH(qint64, sizeLimit);
    QFETCH(int, readings);
    if (!folder.isEmpty() && ::geteuid() == 0)
        QSKIP("folder permissions do not bind the superuser");
    const QString file = m_dir->filePath(name);
    // The target's own name is taken by a folder, so no file can be opened for writing there.
    if (directory)
        QVERIFY(QDir().mkpath(file));
    const QString locked = m_dir->filePath(folder);
    if (!folder.isEmpty()) {
        QVERIFY(QDir().mkpath(locked));
        // Without the write bit no entry can be made in the folder. The execute bit stays, so the
        // later check can still look up whether the file exists.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    }
    // The journal writes from its own thread, where the size limit would
    // bind too: it has the readings on disk before the limit is set.
    QSignalSpy durable(&m_f.session().journal(), &JournalSession::durable);
    m_f.receive(readings);
    // The signal's first argument is compared with the number of readings received, so an earlier
    // signal for part of them does not end the wait.
    QTRY_VERIFY(!durable.isEmpty() && durable.last().at(0).toLongLong() == readings);
    m_f.prompter->choose(file);
    {
        // The limit holds for this block only. It is lifted before the results are checked, so
        // other files written later are not bound by it.
        FileSizeLimit limit(sizeLimit);
        exportAndWait();
    }
    // Write permission returns before the checks below, since a failing one would leave the
    // function with the folder still locked. A failure inside exportAndWait() does not skip this
    // line, as it returns from that helper only.
    if (!folder.isEmpty())
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList texts = m_f.prompter->texts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.first(), QStringLiteral("file:Export to:"));
    const ScriptedPrompter::Asked warning = m_f.prompter->asked.last();
    QCOMPARE(warning.title, QStringLiteral("Warning"));
    QCOMPARE(warning.icon, Prompter::Icon::Critical);
    QVERIFY2(warning.text.contains(QLatin1String(":Error in ")), qPrintable(warning.text));
    for (const QString &text : texts)
        QVERIFY2(!text.contains(QLatin1String("complete.")), qPrintable(text));
    // Where the target was a folder it must still be one: the failed export may not have replaced
    // it.
    QCOMPARE(QFileInfo(file).isDir(), directory);
    // No part of a file may remain, not even in the "disk full" rows, where the target could be
    // created before the writing failed.
    if (!directory)
        QVERIFY(!QFileInfo::exists(file));
    verifyIndicatorsHidden();
}

QTEST_MAIN(TestExportCommand)
#include "tst_exportcommand.moc"
