/*
 * Runs the file commands and the journal together, joined by the same signals as in the window,
 * against a temporary folder and a scripted user. Readings go into the log, then to the journal,
 * then to the file commands. Saving, clearing or opening a log then retires the journal file, and
 * the next reading starts a new one based on the file now open. The tests check this by listing
 * the state folder and comparing the journal's bytes. The last test puts recovered readings back
 * without involving the journal.
 */
#include "filecommands.h"
#include "journalsession.h"
#include "journaltestsupport.h"
#include "readinglog.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace JournalBytes;

namespace {

// The window as the file commands see it: the log and its caption.
class Host : public FileCommandsHost
{
public:
    const ReadingLog &readingLog() const override { return log; }
    void resetLog() override { log.clear(); }
    void showOpenedLog(std::vector<ReadingRecord> records) override
    {
        // Takes over the vector passed by value, so the records are not copied again.
        log.replace(std::move(records));
    }
    void setCaption(const QString &text) override { caption = text; }

    ReadingLog log;
    QString caption;
};

} // namespace

// The file commands tell the journal which log its readings extend, and
// put a recovered log back under its name.
class TestFileCommandsJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void commandsRetireAndRebaseTheJournal();
    void recoveredLogIsRestoredModified_data();
    void recoveredLogIsRestoredModified();

private:
    QString state() const { return m_dir->filePath(QStringLiteral("state")); }
    // Lists files only. A state folder that does not exist yet gives an empty list too, which the
    // tests read as no journal.
    QStringList journals() const { return QDir(state()).entryList(QDir::Files); }
    void receive(int n, int first);

    // Members are destroyed in reverse order, so the journal and the file commands go before the
    // host and prompter they were given, and the folder goes last.
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompter m_prompter;
    Host m_host;
    std::unique_ptr<FileCommands> m_files;
    std::unique_ptr<JournalSession> m_journal;
};

void TestFileCommandsJournal::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Prompter and host are assigned in place, so they keep their addresses. The file commands are
    // then built anew on top of them, which leaves no file name or modified state from the
    // previous test.
    m_prompter = ScriptedPrompter();
    m_host = Host();
    m_files = std::make_unique<FileCommands>(m_prompter, m_host, QStringLiteral("/opt/voltari/"),
                                             QStringLiteral("Voltari"));
    m_journal = std::make_unique<JournalSession>(state());
    // The window's wiring.
    connect(m_files.get(), &FileCommands::logOpened, m_journal.get(), &JournalSession::logOpened);
    // Both objects live in one thread, so these connections run at once. The tests rely on this
    // when they look at the journal right after a click.
    connect(m_files.get(), &FileCommands::logSaved, m_journal.get(), &JournalSession::logSaved);
    connect(m_files.get(), &FileCommands::logCleared, m_journal.get(), &JournalSession::logCleared);
}

// Appends n readings, numbered from first, the way the window does, and returns once the journal
// reports them durable.
void TestFileCommandsJournal::receive(int n, int first)
{
    // The spy must exist before the first reading is handed over, or an early signal would be
    // missed.
    QSignalSpy durable(m_journal.get(), &JournalSession::durable);
    for (const ReadingRecord &r : readings(n, first)) {
        // The journal gets the record as the log holds it, fetched back by the index that append
        // returned.
        m_journal->readingAppended(m_host.log.at(m_host.log.append(r)));
        m_files->readingAdded();
    }
    QVERIFY(durable.wait(5000));
}

void TestFileCommandsJournal::commandsRetireAndRebaseTheJournal()
{
    receive(2, 0);
    QCOMPARE(journals().size(), 1);

    // Save As retires the journal; later readings extend the saved file.
    const QString saved = m_dir->filePath(QStringLiteral("saved.MAS"));
    // Answers are set before the click, because the command asks for them while it runs. The log
    // has no file name yet, so a plain Save asks for one.
    m_prompter.choose(saved);
    m_files->Save_Click();
    QCOMPARE(journals(), QStringList());
    receive(1, 2);
    // The header names the saved file, its length and its modification time. 48 is two readings of
    // 24 bytes; only the third reading is in the journal itself.
    QCOMPARE(contents(m_journal->journalPath()),
             header(saved, 48, QFileInfo(saved).lastModified().toMSecsSinceEpoch())
                 + TestRecords::bytesOf(readings(1, 2)));

    // Save in place.
    m_files->Save_Click();
    QCOMPARE(journals(), QStringList());

    // New after the user's decision.
    receive(1, 3);
    m_prompter.answer(Prompter::Answer::No);
    m_files->New_Click();
    QCOMPARE(journals(), QStringList());

    // A failed save keeps the journal.
    receive(1, 4);
    m_prompter.choose(m_dir->filePath(QStringLiteral("no/such/folder/x.MAS")));
    m_files->SaveAs_Click();
    QVERIFY(m_files->LogModified());
    QCOMPARE(journals().size(), 1);

    // Open: the readings are given up, the next ones extend the file.
    m_prompter.answer(Prompter::Answer::No);
    m_prompter.choose(saved);
    m_files->Open_Click();
    QCOMPARE(journals(), QStringList());
    receive(1, 5);
    // 72 is three readings of 24 bytes. Readings 3 and 4 were given up and never reached the file,
    // so reading 5 follows directly on the saved three.
    QCOMPARE(contents(m_journal->journalPath()),
             header(saved, 72, QFileInfo(saved).lastModified().toMSecsSinceEpoch())
                 + TestRecords::bytesOf(readings(1, 5)));
    QVERIFY(!m_prompter.unscripted);
}

void TestFileCommandsJournal::recoveredLogIsRestoredModified_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("logFileName");
    QTest::addColumn<QString>("caption");
    // The caption is the application name, two slashes and the full path, whose own leading slash
    // makes three. An untitled log shows the default name in the program folder.
    QTest::newRow("untitled") << QString() << "default.mas"
                              << "Voltari///opt/voltari/default.mas";
    QTest::newRow("with its file") << "/home/u/run.MAS"
                                   << "/home/u/run.MAS"
                                   << "Voltari///home/u/run.MAS";
}

void TestFileCommandsJournal::recoveredLogIsRestoredModified()
{
    QFETCH(QString, fileName);
    QFETCH(QString, logFileName);
    QFETCH(QString, caption);
    m_files->restoreLog(readings(3), fileName);
    QCOMPARE(m_files->LogFileName(), logFileName);
    // A recovered log counts as modified even when it has a file name.
    QVERIFY(m_files->LogModified());
    QCOMPARE(m_host.caption, caption);
    // Compares raw bytes, so each field of each record must survive the restore.
    QCOMPARE(TestRecords::bytesOf(std::vector<ReadingRecord>(m_host.log.records().begin(),
                                                             m_host.log.records().end())),
             TestRecords::bytesOf(readings(3)));
}

QTEST_GUILESS_MAIN(TestFileCommandsJournal)
#include "tst_filecommandsjournal.moc"
