// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogfolder.h"
#include "displaypanel.h"
#include "showreading.h"
#include "testrecords.h"
#include "uitestsupport.h"

#include <QAction>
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

// Drives the File menu through a real window and checks the log, caption, questions, files on disk
// and journal after each command. The tests script the prompter's answers first, run the command,
// then compare the prompter's list of what was asked with what they expect. Opening a file goes on
// after the command returns, so those tests wait for the replay before they look at the grid.
// WindowFixture and a temporary folder are set up anew for each row. SaveFailure makes saving fail
// for the length of a block, and the journal must have its readings on disk before that starts.
enum class Start { UntitledClean, UntitledModified, TitledClean, TitledModified };
enum class Command { Reading, New, Open, Save, SaveAs };
// The file the log should belong to afterwards: default.mas, first.MAS or second.MAS.
enum class Name { Untitled, First, Second };
enum class Failure { MissingFolder, FileSizeLimit, ReadOnlyFolder };
// The command that leads to the failing save. New and Close reach it by a Yes to their question.
enum class Before { Save, SaveAs, New, Close };

// Records as a meter sends them, one a second from 09:30 on 1 March 2024.
std::vector<ReadingRecord> meterRecords(int count, std::uint64_t first = 0)
{
    // `first` is the place in the meter's script to begin at, so different calls can give
    // different readings. Record i takes frame first + i.
    std::vector<ReadingRecord> records;
    for (int i = 0; i < count; ++i) {
        const QByteArray frame = MeterScript::frame(first + std::uint64_t(i));
        ReadingRecord r;
        // The frame's first byte is not part of the payload; the eight bytes after it are.
        std::copy_n(reinterpret_cast<const std::uint8_t *>(frame.constData()) + 1, 8,
                    r.payload.begin());
        // A day number counted from 30 December 1899: 45292 is 1 January 2024, and 31 + 29 + 29
        // days later than 2 January's 45293 is past it, so 45292 + 60 gives 1 March.
        r.date = 45352.0;
        // The time as a fraction of a day: 9.5 hours are 34200 seconds, so the first record has
        // 34200 / 86400, about 0.3958, and the next 34201 / 86400.
        r.time = (9.5 * 3600.0 + i) / 86400.0;
        records.push_back(r);
    }
    return records;
}

// Replaces what the file held. A failed check here returns from this helper, not from the test
// that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that must
// tell the two apart check for existence as well.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray logBytes(MainWindow &w)
{
    // A span over the session's own records. The bytes are copied into the array returned, so a
    // result taken before New or Open stays good after the log has changed.
    const auto records = w.session().log().records();
    // The records are taken just as they lie in memory, which is also how a log file holds them,
    // at 24 bytes each. A saved file can therefore be compared byte for byte.
    return {reinterpret_cast<const char *>(records.data()), qsizetype(records.size_bytes())};
}

// Where the file dialogs start and an untitled log lives.
QString documents()
{
    return DialogFolder::documents();
}

QString untitledCaption()
{
    // The folder and the name, with a separator between them.
    return QStringLiteral("Voltari//")
        + QDir::toNativeSeparators(documents() + QStringLiteral("/default.mas"));
}

// Makes saves into `folder` fail for as long as it lives, and undoes that
// even when a check fails on the way.
class SaveFailure
{
public:
    // `sizeLimit` matters for FileSizeLimit alone. The folder has to exist already for the other
    // two kinds to work on it.
    SaveFailure(Failure kind, const QString &folder, qint64 sizeLimit)
        : m_kind(kind)
        , m_folder(folder)
    {
        switch (kind) {
        case Failure::MissingFolder:
            // Takes the files inside along with the folder. The destructor does not bring them
            // back, so this kind of failure outlasts the object.
            QDir(folder).removeRecursively();
            break;
        case Failure::FileSizeLimit: {
            // Writing past the limit fails with EFBIG instead of killing us.
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
            // Only the soft limit is lowered; the hard one is passed back as it was, so the
            // destructor may raise the soft one again.
            struct rlimit limit = m_oldLimit;
            limit.rlim_cur = rlim_t(sizeLimit);
            m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            break;
        }
        case Failure::ReadOnlyFolder:
            // Reading and entering stay allowed, but no file can be created, renamed or removed in
            // the folder.
            m_active
                = QFile::setPermissions(folder,
                                        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            break;
        }
    }
    ~SaveFailure()
    {
        // False when the limit or the permissions could not be changed, in which case there is
        // nothing to put back.
        if (!m_active)
            return;
        if (m_kind == Failure::FileSizeLimit) {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            // The limit is lifted first, so that the default action, which ends the process, is
            // not in force while writes are still limited.
            std::signal(SIGXFSZ, m_oldHandler);
        } else if (m_kind == Failure::ReadOnlyFolder) {
            // The owner can write again, which the test's second attempt at saving and the removal
            // of the temporary folder both depend on.
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // Two objects would each undo the same change, the first of them too early.
    SaveFailure(const SaveFailure &) = delete;
    SaveFailure &operator=(const SaveFailure &) = delete;

private:
    Failure m_kind;
    QString m_folder;
    // Stays true for MissingFolder, where the destructor finds no matching branch and does
    // nothing.
    bool m_active = true;
    struct rlimit m_oldLimit
    {
    };
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace

// Needed for these enums to be columns of the data tables.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Name)
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Before)

// New, Open, Save, Save As and closing, driven through the window with
// scripted answers, on files in a temporary folder.
class TestFileMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void init();
    void cleanup();

    void stateTable_data();
    void stateTable();
    void saveOnUntitledLogAsksForNameAndCancelKeepsItModified();
    void saveOnCleanLogWritesNothing_data();
    void saveOnCleanLogWritesNothing();
    void saveAfterSaveAsAndReadingsWritesInPlace();
    void openShowsEveryRecord_data();
    void openShowsEveryRecord();
    void openOfMissingOrEmptyFileLeavesEmptyLog_data();
    void openOfMissingOrEmptyFileLeavesEmptyLog();
    void openEndsWhenTheOldReadingsWereNotSaved();
    void closingWithNoWritesNothing_data();
    void closingWithNoWritesNothing();
    void closingKeepsOrRetiresTheJournal_data();
    void closingKeepsOrRetiresTheJournal();
    void newWithYesWritesFileAndResetsName();
    void failedSaveReportsAndChangesNothing_data();
    void failedSaveReportsAndChangesNothing();
    void fileNamedAtStartUpIsOpened();

private:
    MainWindow &w() { return *m_f.window; }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Gives the log a file: readings, then Save As to `file`.
    void saveAs(const QString &file);
    // Questions and file dialogs asked since the last clear; plain notices
    // (OK only) are left out.
    QStringList questions() const;
    QList<ScriptedPrompter::Asked> notices(Prompter::Icon icon) const;
    void waitForReplay();
    // The files in the window's journal folder.
    QStringList journalFiles() const
    {
        return QDir(m_f.journal->path()).entryList(QDir::Files | QDir::Hidden);
    }

    WindowFixture m_f;
    // Holds the log files of a test. The journal has a folder of its own in the fixture, so the
    // checks on this one see just what the commands wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileMenu::init()
{
    // The folder is new for each data row, so tests can compare its full list of files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_f.open();
}

void TestFileMenu::cleanup()
{
    // Remembered before the window closes and checked after the clean-up, since a failing QVERIFY2
    // would return before the rest had run.
    const bool unscripted = m_f.prompter->unscripted;
    m_f.close();
    m_dir.reset();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

void TestFileMenu::saveAs(const QString &file)
{
    // The answer has to be in place before the click, because the dialog is answered from the
    // script while the command runs.
    m_f.prompter->choose(file);
    w().SaveAs_Click();
    QCOMPARE(m_f.session().fileName(), file);
    QVERIFY(!m_f.session().isModified());
    // Forgets the dialog just shown, so that a test's later checks see what its own command asked.
    m_f.prompter->asked.clear();
}

QStringList TestFileMenu::questions() const
{
    // The prompter notes a file dialog as "file:" and its title, for example "file:Open", so the
    // prefix tells dialogs from messages.
    QStringList out;
    for (const ScriptedPrompter::Asked &a : m_f.prompter->asked)
        if (a.icon == Prompter::Icon::Question || a.text.startsWith(QLatin1String("file:")))
            out << a.text;
    return out;
}

QList<ScriptedPrompter::Asked> TestFileMenu::notices(Prompter::Icon icon) const
{
    QList<ScriptedPrompter::Asked> out;
    for (const ScriptedPrompter::Asked &a : m_f.prompter->asked)
        if (a.icon == icon)
            out << a;
    return out;
}

void TestFileMenu::waitForReplay()
{
    // The replay advances in the event loop, which this macro keeps running while it waits. It
    // returns at once when no replay is going on.
    QTRY_VERIFY_WITH_TIMEOUT(!(m_f.session().busy() == LogSession::Busy::Replaying), 10000);
}

void TestFileMenu::stateTable_data()
{
    // Four starting states with five commands each make twenty rows. The start states hold 0, 3, 3
    // and 4 readings, in the enum's order.
    QTest::addColumn<Start>("start");
    QTest::addColumn<Command>("command");
    // The name, the modified flag and the count describe the session after the command, not before
    // it.
    QTest::addColumn<Name>("name");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("count");
    // Questions and file dialogs in the order they must appear. An empty list means that the
    // command may not ask.
    QTest::addColumn<QStringList>("asked");

    // New and closing share one question, while Open words its own, so the rows also tell which
    // command asked.
    const QString save = QStringLiteral("file:Save As");
    const QString open = QStringLiteral("file:Open");
    const QString quit = QStringLiteral("Save before quit?");
    const QString reload = QStringLiteral("Save old file before reloading?");
    // The second file, which Open opens, holds two readings.
    QTest::newRow("untitled clean, reading")
        << Start::UntitledClean << Command::Reading << Name::Untitled << true << 1 << QStringList();
    QTest::newRow("untitled clean, New")
        << Start::UntitledClean << Command::New << Name::Untitled << false << 0 << QStringList();
    QTest::newRow("untitled clean, Open") << Start::UntitledClean << Command::Open << Name::Second
                                          << false << 2 << QStringList {open};
    // A clean log has nothing to save, so Save asks for no name and leaves the log untitled.
    QTest::newRow("untitled clean, Save")
        << Start::UntitledClean << Command::Save << Name::Untitled << false << 0 << QStringList();
    QTest::newRow("untitled clean, Save As (nothing to save)")
        << Start::UntitledClean << Command::SaveAs << Name::Untitled << false << 0
        << QStringList {save};

    // The three unsaved readings and the new one make 4.
    QTest::newRow("untitled modified, reading") << Start::UntitledModified << Command::Reading
                                                << Name::Untitled << true << 4 << QStringList();
    QTest::newRow("untitled modified, New") << Start::UntitledModified << Command::New
                                            << Name::Untitled << false << 0 << QStringList {quit};
    QTest::newRow("untitled modified, Open")
        << Start::UntitledModified << Command::Open << Name::Second << false << 2
        << QStringList {reload, open};
    // Save on a log without a file turns into Save As, which is why the dialog is expected and the
    // log ends up as the second file.
    QTest::newRow("untitled modified, Save") << Start::UntitledModified << Command::Save
                                             << Name::Second << false << 3 << QStringList {save};
    QTest::newRow("untitled modified, Save As") << Start::UntitledModified << Command::SaveAs
                                                << Name::Second << false << 3 << QStringList {save};

    QTest::newRow("titled clean, reading")
        << Start::TitledClean << Command::Reading << Name::First << true << 4 << QStringList();
    QTest::newRow("titled clean, New")
        << Start::TitledClean << Command::New << Name::Untitled << false << 0 << QStringList();
    QTest::newRow("titled clean, Open")
        << Start::TitledClean << Command::Open << Name::Second << false << 2 << QStringList {open};
    QTest::newRow("titled clean, Save")
        << Start::TitledClean << Command::Save << Name::First << false << 3 << QStringList();
    QTest::newRow("titled clean, Save As") << Start::TitledClean << Command::SaveAs << Name::Second
                                           << false << 3 << QStringList {save};

    // Three saved readings, one unsaved from the start state and the new one make 5.
    QTest::newRow("titled modified, reading")
        << Start::TitledModified << Command::Reading << Name::First << true << 5 << QStringList();
    QTest::newRow("titled modified, New") << Start::TitledModified << Command::New << Name::Untitled
                                          << false << 0 << QStringList {quit};
    QTest::newRow("titled modified, Open") << Start::TitledModified << Command::Open << Name::Second
                                           << false << 2 << QStringList {reload, open};
    QTest::newRow("titled modified, Save (in place)")
        << Start::TitledModified << Command::Save << Name::First << false << 4 << QStringList();
    QTest::newRow("titled modified, Save As") << Start::TitledModified << Command::SaveAs
                                              << Name::Second << false << 4 << QStringList {save};
}

void TestFileMenu::stateTable()
{
    QFETCH(Start, start);
    QFETCH(Command, command);
    QFETCH(Name, name);
    QFETCH(bool, modified);
    QFETCH(int, count);
    QFETCH(QStringList, asked);

    const QString first = path(QStringLiteral("first.MAS"));
    const QString second = path(QStringLiteral("second.MAS"));
    // For the other commands the second file is a name to save under, and writing it beforehand
    // would hide a save that did nothing.
    if (command == Command::Open)
        writeFile(second, TestRecords::bytesOf(meterRecords(2, 500)));
    // The start state is built up in steps: three readings, then a save for the titled states,
    // then one more reading to make the log modified again.
    if (start != Start::UntitledClean)
        m_f.receive(3);
    if (start == Start::TitledClean || start == Start::TitledModified)
        saveAs(first);
    // One reading from place 3 of the script, following on from the places 0 to 2 received above.
    if (start == Start::TitledModified)
        m_f.receive(1, 3);
    const bool wasModified = start == Start::UntitledModified || start == Start::TitledModified;

    // Unsaved readings are given up when asked; every dialog picks the
    // second file.
    if (wasModified && (command == Command::New || command == Command::Open))
        m_f.prompter->answer(Prompter::Answer::No);
    // Set even for commands that should show no dialog. If one did come up, `asked` would not
    // match.
    m_f.prompter->choose(second);
    switch (command) {
    case Command::Reading:
        m_f.receive(1, 10);
        break;
    case Command::New:
        m_f.window->findChild<QAction *>(QStringLiteral("New"))->trigger();
        break;
    case Command::Open:
        m_f.window->findChild<QAction *>(QStringLiteral("Open"))->trigger();
        // Open returns while the records are still being listed, so the row count would be too low
        // without this.
        waitForReplay();
        break;
    case Command::Save:
        m_f.window->findChild<QAction *>(QStringLiteral("Save"))->trigger();
        break;
    case Command::SaveAs:
        m_f.window->findChild<QAction *>(QStringLiteral("SaveAs"))->trigger();
        break;
    }

    // Plain notices are left out, so a row such as Save As with nothing to save is judged by its
    // questions alone.
    QCOMPARE(questions(), asked);
    const QString expectedName = name == Name::Untitled ? QStringLiteral("default.mas")
        : name == Name::First                           ? first
                                                        : second;
    QCOMPARE(m_f.session().fileName(), expectedName);
    QCOMPARE(w().windowTitle(),
             name == Name::Untitled ? untitledCaption()
                                    : QStringLiteral("Voltari//") + expectedName);
    QCOMPARE(m_f.session().isModified(), modified);
    // The log and the grid are counted separately, as the grid is filled on its own and has to
    // keep up with the log.
    QCOMPARE(m_f.session().log().count(), count);
    QCOMPARE(m_f.session().grid().readingRowCount(), count);
    // A log with a file and nothing unsaved is exactly what its file holds.
    if (name != Name::Untitled && !modified)
        QCOMPARE(fileBytes(expectedName), logBytes(w()));
}

void TestFileMenu::saveOnUntitledLogAsksForNameAndCancelKeepsItModified()
{
    m_f.receive(3);
    m_f.prompter->cancelDialog();
    // The toolbar's button 3 is Save; the tests below use 2 for Open and 1 for New.
    w().Toolbar1_ButtonClick(3);
    QCOMPARE(m_f.prompter->texts(), QStringList {QStringLiteral("file:Save As")});
    const Prompter::FileRequest request = m_f.prompter->asked.first().request;
    QCOMPARE(request.mode, Prompter::FileRequest::Save);
    QVERIFY(request.confirmOverwrite);
    QCOMPARE(request.directory, documents());
    QCOMPARE(request.filters, QStringList {QStringLiteral("MAS (*.MAS)")});
    QVERIFY(m_f.session().isModified());
    // Cancelling leaves the log untitled, so the next Save would ask for a name again.
    QCOMPARE(m_f.session().fileName(), QStringLiteral("default.mas"));
    QCOMPARE(w().windowTitle(), untitledCaption());
    QVERIFY(QDir(m_dir->path()).isEmpty());

    // So closing still asks; Cancel keeps the window and its readings.
    m_f.prompter->answer(Prompter::Answer::Cancel);
    // close() gives false when the window refuses, which is what Cancel to its question means.
    QVERIFY(!w().close());
    QCOMPARE(m_f.prompter->texts().last(), QStringLiteral("Save before quit?"));
    QCOMPARE(m_f.prompter->asked.last().icon, Prompter::Icon::Question);
    QCOMPARE(m_f.prompter->asked.last().title, QStringLiteral("Voltari"));
    QVERIFY(w().isVisible());
    QCOMPARE(m_f.session().log().count(), 3);
}

void TestFileMenu::saveOnCleanLogWritesNothing_data()
{
    QTest::addColumn<bool>("titled");
    QTest::newRow("untitled") << false;
    QTest::newRow("titled") << true;
}

void TestFileMenu::saveOnCleanLogWritesNothing()
{
    QFETCH(bool, titled);
    const QString file = path(QStringLiteral("log.MAS"));
    if (titled) {
        m_f.receive(3);
        saveAs(file);
        // Changed behind the window's back: a Save that wrote would undo it.
        writeFile(file, "other");
    }
    const QString caption = w().windowTitle();
    // A decoy: a dialog that should not come up would take this name, and the list of files below
    // would show it.
    m_f.prompter->choose(path(QStringLiteral("unwanted.MAS")));
    w().Save_Click();
    QVERIFY(m_f.prompter->asked.isEmpty());
    QCOMPARE(w().windowTitle(), caption);
    QVERIFY(!m_f.session().isModified());
    // No new file may appear, neither under the offered name nor as a leftover beside the log.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             titled ? QStringList {QStringLiteral("log.MAS")} : QStringList());
    if (titled)
        QCOMPARE(fileBytes(file), QByteArray("other"));
}

void TestFileMenu::saveAfterSaveAsAndReadingsWritesInPlace()
{
    const QString file = path(QStringLiteral("run.MAS"));
    m_f.receive(3);
    saveAs(file);
    // Three records of 24 bytes make 72, which shows that the file holds records alone, without a
    // header.
    QCOMPARE(fileBytes(file).size(), 3 * 24);
    m_f.receive(2, 3);
    QVERIFY(m_f.session().isModified());
    // Blanked so that the check below proves that Save sets the caption itself, rather than
    // finding it already right.
    w().setWindowTitle(QString());

    w().Save_Click();
    QVERIFY(m_f.prompter->asked.isEmpty());
    QVERIFY(!m_f.session().isModified());
    QCOMPARE(w().windowTitle(), QStringLiteral("Voltari//") + file);
    QCOMPARE(fileBytes(file), logBytes(w()));
    // The whole log of five readings, 120 bytes. Had the two new ones been added to a second copy
    // of the old, the size would differ.
    QCOMPARE(fileBytes(file).size(), 5 * 24);
    // The save leaves no temporary or backup file next to the log.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {QStringLiteral("run.MAS")});
}

void TestFileMenu::openShowsEveryRecord_data()
{
    QTest::addColumn<int>("count");
    // The first record in the plotted window. Up to 100 records it is 0; beyond that it is count -
    // 99, so 101 gives 2 and 150 gives 51. The window then runs from 51 to 149.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("scroll");
    QTest::newRow("1 record") << 1 << 0 << 0;
    QTest::newRow("100 records") << 100 << 0 << 0;
    QTest::newRow("101 records") << 101 << 2 << 2;
    QTest::newRow("150 records") << 150 << 51 << 51;
}

void TestFileMenu::openShowsEveryRecord()
{
    QFETCH(int, count);
    QFETCH(int, start);
    QFETCH(int, scroll);
    const QString file = path(QStringLiteral("log.MAS"));
    // Begins at place 140 of the script, so the records are not those a test gets from receive()
    // by default.
    const std::vector<ReadingRecord> records = meterRecords(count, 140);
    writeFile(file, TestRecords::bytesOf(records));

    // Both spies are connected before Open is clicked, because the first plot comes while the
    // click is still being handled.
    QSignalSpy finished(&w(), &MainWindow::replayFinished);
    QSignalSpy plotted(&w(), &MainWindow::plotted);
    m_f.prompter->choose(file);
    w().Toolbar1_ButtonClick(2);
    QCOMPARE(m_f.prompter->texts(), QStringList {QStringLiteral("file:Open")});
    const Prompter::FileRequest request = m_f.prompter->asked.first().request;
    QCOMPARE(request.mode, Prompter::FileRequest::Open);
    QCOMPARE(request.directory, documents());
    QCOMPARE(request.filters, QStringList {QStringLiteral("MAS (*.MAS)")});
    // The newest window is plotted at once, then the records are listed.
    QVERIFY(plotted.count() >= 1);
    // The indicators can be checked here because the listing waits for the event loop, which has
    // not run since the click.
    QVERIFY(m_f.child<QLineEdit>("WaitText")->isVisible());
    QCOMPARE(m_f.child<QLineEdit>("WaitText")->text(),
             QStringLiteral("Opening the file,Please wait"));
    QVERIFY(m_f.child<QProgressBar>("ProgressBar1")->isVisible());
    // One step for each record. It returns to 1 when the replay is over.
    QCOMPARE(m_f.child<QProgressBar>("ProgressBar1")->maximum(), count);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);

    QCOMPARE(m_f.session().log().count(), count);
    QCOMPARE(logBytes(w()), TestRecords::bytesOf(records));
    QCOMPARE(m_f.session().windowStart(), start);
    QCOMPARE(m_f.session().windowEnd(), count - 1);
    // The scroll bar reaches as far as the window's first record and stands at its end, so the
    // newest readings are in view.
    QCOMPARE(m_f.child<QScrollBar>("HScroll1")->maximum(), scroll);
    QCOMPARE(m_f.child<QScrollBar>("HScroll1")->value(), scroll);
    QCOMPARE(m_f.session().fileName(), file);
    QCOMPARE(w().windowTitle(), QStringLiteral("Voltari//") + file);
    QVERIFY(!m_f.session().isModified());
    QVERIFY(!m_f.child<QLineEdit>("WaitText")->isVisible());
    QVERIFY(!m_f.child<QProgressBar>("ProgressBar1")->isVisible());
    QCOMPARE(m_f.child<QProgressBar>("ProgressBar1")->maximum(), 1);

    // The grid lists every record as reception would have, one at a time,
    // and the panel shows the last.
    PanelState panel;
    LogGridModel reference;
    for (const ReadingRecord &r : records) {
        // One panel is carried through the whole loop, as in reception, so a row may depend on
        // what earlier readings left on it.
        ShowReading(panel, r);
        reference.AddGridRow(panel, r);
    }
    // Two rows more than there are records. An empty log has those two as well, as the next test
    // checks.
    QCOMPARE(m_f.session().grid().gridRowCount(), count + 2);
    // Record n stands in row n, so the comparison begins at row 1 and passes over row 0.
    for (int row = 1; row <= count; ++row)
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            QCOMPARE(m_f.session().grid().cellText(row, c), reference.cellText(row, c));
    // Columns 1 and 3 hold the main and the sub display of the last record, which the panel must
    // still show.
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->mainText(), reference.cellText(count, 1));
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->subText(), reference.cellText(count, 3));
}

void TestFileMenu::openOfMissingOrEmptyFileLeavesEmptyLog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QStringLiteral("missing.MAS") << QByteArray() << false;
    QTest::newRow("empty") << QStringLiteral("empty.MAS") << QByteArray() << true;
    // Less than one record of 24 bytes, so it counts as a log without readings.
    QTest::newRow("11 bytes") << QStringLiteral("short.MAS") << QByteArray(11, '\x55') << true;
}

void TestFileMenu::openOfMissingOrEmptyFileLeavesEmptyLog()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const QString file = path(name);
    if (exists)
        writeFile(file, content);
    // A log of 150 readings with a file is there before.
    m_f.receive(150);
    saveAs(path(QStringLiteral("before.MAS")));

    m_f.prompter->choose(file);
    w().Open_Click();
    waitForReplay();
    QCOMPARE(questions(), QStringList {QStringLiteral("file:Open")});
    QCOMPARE(m_f.session().log().count(), 0);
    QCOMPARE(m_f.session().grid().readingRowCount(), 0);
    // The two rows a grid has without readings.
    QCOMPARE(m_f.session().grid().gridRowCount(), 2);
    QCOMPARE(m_f.session().windowStart(), 0);
    QCOMPARE(m_f.session().windowEnd(), 0);
    QCOMPARE(m_f.child<QScrollBar>("HScroll1")->maximum(), 0);
    // The display's text when there is no reading.
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->mainText(), QStringLiteral("--.---"));
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->subText(), QStringLiteral("--.---"));
    // The log takes the chosen name even when the file is missing, and the later Save writes to
    // it.
    QCOMPARE(m_f.session().fileName(), file);
    QCOMPARE(w().windowTitle(), QStringLiteral("Voltari//") + file);
    QVERIFY(!m_f.session().isModified());
    QVERIFY(!m_f.child<QLineEdit>("WaitText")->isVisible());
    QVERIFY(!m_f.child<QProgressBar>("ProgressBar1")->isVisible());
    // A file that cannot be read is worth a warning; an empty one is not.
    const int plainNotices = int(m_f.prompter->asked.size()) - 1;
    // Whatever notices there are must be warnings, with no other icon among them.
    QCOMPARE(plainNotices, int(notices(Prompter::Icon::Warning).size()));
    if (exists)
        QCOMPARE(plainNotices, 0);
    // Opening neither creates the missing file nor removes the one that is there.
    QCOMPARE(QFileInfo::exists(file), exists);

    // The window carries on: readings and Save work under the new name.
    m_f.receive(2);
    w().Save_Click();
    // Two records, 48 bytes: the earlier contents, such as the 11 bytes, are replaced and not
    // added to.
    QCOMPARE(fileBytes(file).size(), 2 * 24);
}

void TestFileMenu::openEndsWhenTheOldReadingsWereNotSaved()
{
    // A user who answered Yes to saving never chose to discard.
    const QString other = path(QStringLiteral("other.MAS"));
    const std::vector<ReadingRecord> records = meterRecords(4, 900);
    writeFile(other, TestRecords::bytesOf(records));
    QSignalSpy durable(&m_f.session().journal(), &JournalSession::durable);
    m_f.receive(3);
    // The journal's file is listed below, so the test first waits until all three readings are in
    // it.
    QTRY_VERIFY(!durable.isEmpty() && durable.last().at(0).toLongLong() == 3);
    const QByteArray readings = logBytes(w());
    const QString caption = w().windowTitle();
    const QStringList journals = journalFiles();
    QCOMPARE(journals.size(), 1);

    // Yes to the question, then Cancel in the save dialog it leads to: the readings are still
    // unsaved at that point.
    m_f.prompter->answer(Prompter::Answer::Yes);
    m_f.prompter->cancelDialog();
    w().Open_Click();
    // "file:Open" is missing from the list: the command ends before it asks which file to open.
    QCOMPARE(m_f.prompter->texts(),
             QStringList({QStringLiteral("Save old file before reloading?"),
                          QStringLiteral("file:Save As")}));
    QCOMPARE(m_f.prompter->asked.first().icon, Prompter::Icon::Question);
    QCOMPARE(m_f.session().busy(), LogSession::Busy::None);
    QCOMPARE(m_f.session().fileName(), QStringLiteral("default.mas"));
    QCOMPARE(w().windowTitle(), caption);
    QCOMPARE(logBytes(w()), readings);
    QCOMPARE(m_f.session().grid().readingRowCount(), 3);
    QVERIFY(m_f.session().isModified());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {QStringLiteral("other.MAS")});
    QCOMPARE(fileBytes(other), TestRecords::bytesOf(records));
    // The same journal file is still there, so the unsaved readings remain covered.
    QCOMPARE(journalFiles(), journals);
}

void TestFileMenu::closingWithNoWritesNothing_data()
{
    QTest::addColumn<bool>("titled");
    QTest::addColumn<bool>("viaExit");
    QTest::newRow("untitled, close box") << false << false;
    QTest::newRow("titled, File > Exit") << true << true;
}

void TestFileMenu::closingWithNoWritesNothing()
{
    QFETCH(bool, titled);
    QFETCH(bool, viaExit);
    const QString file = path(QStringLiteral("kept.MAS"));
    m_f.receive(3);
    if (titled)
        saveAs(file);
    // Two readings more than were saved, so that closing has something to ask about in both rows.
    m_f.receive(2, 3);
    // Empty in the untitled row, where the file does not exist. The list of files taken next makes
    // sure that it is not created either.
    const QByteArray before = fileBytes(file);
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files);

    m_f.prompter->answer(Prompter::Answer::No);
    m_f.prompter->choose(path(QStringLiteral("unwanted.MAS")));
    if (viaExit)
        w().Exit_Click();
    else
        QVERIFY(w().close());
    QCOMPARE(m_f.prompter->texts(), QStringList {QStringLiteral("Save before quit?")});
    // Exit_Click() is not asked for a result, so the window's visibility shows for both ways that
    // it closed.
    QVERIFY(!w().isVisible());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), files);
    QCOMPARE(fileBytes(file), before);
}

void TestFileMenu::closingKeepsOrRetiresTheJournal_data()
{
    QTest::addColumn<bool>("viaExit");
    // Answers in order: "Yes", "No", "Cancel" for the question; a file
    // name for the dialog, "-" for a cancelled one. A folder that does
    // not exist makes the save fail.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("written");

    using L = QStringList;
    // Both ways of closing run through the same five answers, ten rows in all.
    for (const bool viaExit : {false, true}) {
        const char *how = viaExit ? "File > Exit" : "close box";
        const auto row
            = [how](const char *what) -> QTestData & { return QTest::addRow("%s, %s", how, what); };
        row("Cancel") << viaExit << L {"Cancel"} << false << L();
        row("No") << viaExit << L {"No"} << true << L();
        row("Yes, save cancelled") << viaExit << L {"Yes", "-"} << false << L();
        // The folder "gone" is not made by the test, so the save fails and the window has to stay
        // open with its journal.
        row("Yes, save failed") << viaExit << L {"Yes", "gone/kept.MAS"} << false << L();
        row("Yes, saved") << viaExit << L {"Yes", "kept.MAS"} << true << L {"kept.MAS"};
    }
}

void TestFileMenu::closingKeepsOrRetiresTheJournal()
{
    QFETCH(bool, viaExit);
    QFETCH(QStringList, steps);
    QFETCH(bool, closed);
    QFETCH(QStringList, written);
    QSignalSpy durable(&m_f.session().journal(), &JournalSession::durable);
    m_f.receive(3);
    // The journal writes on its own thread. Without this wait the list of its files could be taken
    // too early.
    QTRY_VERIFY(!durable.isEmpty() && durable.last().at(0).toLongLong() == 3);
    const QStringList journals = journalFiles();
    QCOMPARE(journals.size(), 1);
    const QString caption = w().windowTitle();
    const QByteArray readings = logBytes(w());

    // File names in the steps are relative; the function given here places them in the test's
    // folder.
    m_f.prompter->play(steps, [this](const QString &name) { return path(name); });
    if (viaExit)
        w().Exit_Click();
    else
        QCOMPARE(w().close(), closed);

    QCOMPARE(m_f.prompter->texts().first(), QStringLiteral("Save before quit?"));
    // Every scripted step has been used, so the save dialog did come up in the rows that answer
    // Yes.
    QVERIFY(m_f.prompter->scriptDone());
    QCOMPARE(w().isVisible(), !closed);
    // Closing leaves the log as it is; the journal goes with the window.
    QCOMPARE(logBytes(w()), readings);
    // True even after a save that succeeded: closing writes the file but does not mark the log as
    // saved.
    QVERIFY(m_f.session().isModified());
    QCOMPARE(w().windowTitle(), caption);
    // A window that stays open keeps its journal, while one that closes removes it, whether the
    // readings were saved or given up.
    QCOMPARE(journalFiles(), closed ? QStringList() : journals);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), written);
    for (const QString &file : written)
        QCOMPARE(fileBytes(path(file)), readings);
}

void TestFileMenu::newWithYesWritesFileAndResetsName()
{
    const QString file = path(QStringLiteral("saved.MAS"));
    m_f.receive(7);
    // Taken before the command, which empties the log.
    const QByteArray readings = logBytes(w());

    m_f.prompter->answer(Prompter::Answer::Yes);
    m_f.prompter->choose(file);
    w().Toolbar1_ButtonClick(1);
    QCOMPARE(m_f.prompter->texts(),
             QStringList({QStringLiteral("Save before quit?"), QStringLiteral("file:Save As")}));
    const Prompter::FileRequest request = m_f.prompter->asked.last().request;
    QCOMPARE(request.mode, Prompter::FileRequest::Save);
    QCOMPARE(request.defaultSuffix, QStringLiteral("MAS"));
    // The file holds all seven readings, so it was written before the log was cleared.
    QCOMPARE(fileBytes(file), readings);
    // The file just saved belongs to the old log. The new one starts untitled and does not inherit
    // the name.
    QCOMPARE(m_f.session().fileName(), QStringLiteral("default.mas"));
    QCOMPARE(w().windowTitle(), untitledCaption());
    QVERIFY(!m_f.session().isModified());
    QCOMPARE(m_f.session().log().count(), 0);
    QCOMPARE(m_f.session().grid().gridRowCount(), 2);
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->mainText(), QStringLiteral("--.---"));
    QCOMPARE(m_f.child<QScrollBar>("HScroll1")->maximum(), 0);
}

void TestFileMenu::failedSaveReportsAndChangesNothing_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<Before>("command");
    const std::pair<Failure, const char *> failures[] = {
        {Failure::MissingFolder, "missing folder"},
        {Failure::FileSizeLimit, "file size limit"},
        {Failure::ReadOnlyFolder, "read-only folder"},
    };
    const std::pair<Before, const char *> commands[] = {
        {Before::Save, "Save"},
        {Before::SaveAs, "Save As"},
        {Before::New, "Yes to New's question"},
        {Before::Close, "Yes to closing's question"},
    };
    // Three failures with four commands give twelve rows, named like "read-only folder, Save As".
    for (const auto &[failure, failureName] : failures)
        for (const auto &[command, commandName] : commands)
            QTest::addRow("%s, %s", failureName, commandName) << failure << command;
}

void TestFileMenu::failedSaveReportsAndChangesNothing()
{
    QFETCH(Failure, failure);
    QFETCH(Before, command);
    if (failure == Failure::ReadOnlyFolder && ::geteuid() == 0)
        QSKIP("folder permissions do not bind the superuser");

    // The target already holds an older save of three readings; the log has
    // grown to 43 since. Save writes over it in place; the other commands
    // pick it in their dialog while the log belongs to another file.
    const QString folder = path(QStringLiteral("out"));
    const QString target = folder + QStringLiteral("/log.MAS");
    QVERIFY(QDir().mkpath(folder));
    m_f.receive(3);
    saveAs(target);
    const QByteArray old = fileBytes(target);
    // Three records of 24 bytes, 72 in all. This is small enough for the size limit of 512, while
    // the 43 readings to be saved are not.
    QCOMPARE(old.size(), 3 * 24);
    if (command != Before::Save)
        saveAs(path(QStringLiteral("current.MAS")));
    // The journal, begun afresh at the save, writes from its own thread,
    // where the size limit would bind too: it has the 40 readings on disk
    // before the failure is set up.
    QSignalSpy durable(&m_f.session().journal(), &JournalSession::durable);
    m_f.receive(40, 3);
    // The count is 40 and not 43, because the save above began a new journal and the first three
    // readings are not in it.
    QTRY_VERIFY(!durable.isEmpty() && durable.last().at(0).toLongLong() == 40);
    // The target itself for Save, current.MAS for the other commands. A failed save may not change
    // it.
    const QString name = m_f.session().fileName();
    const QString caption = w().windowTitle();
    const QByteArray readings = logBytes(w());
    const int rows = m_f.session().grid().gridRowCount();

    bool closed = false;
    {
        // The 43 records need 1032 bytes, so a limit of 512 stops the write partway. The block
        // ends the failure before the results are checked.
        SaveFailure failing(failure, folder, 512);
        switch (command) {
        case Before::Save:
            // No dialog is scripted, since the log already belongs to the target.
            w().Save_Click();
            break;
        case Before::SaveAs:
            m_f.prompter->choose(target);
            w().SaveAs_Click();
            break;
        case Before::New:
            m_f.prompter->answer(Prompter::Answer::Yes);
            m_f.prompter->choose(target);
            w().New_Click();
            break;
        case Before::Close:
            m_f.prompter->answer(Prompter::Answer::Yes);
            m_f.prompter->choose(target);
            // Kept for the check below: a window whose save failed has to refuse to close.
            closed = w().close();
            break;
        }
    }

    const QList<ScriptedPrompter::Asked> reports = notices(Prompter::Icon::Critical);
    // One report for one failure, with the target's path in its text so that the user can tell
    // which file it was.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().title, QStringLiteral("Voltari"));
    QVERIFY2(reports.first().text.contains(QDir::toNativeSeparators(target)),
             qPrintable(reports.first().text));
    QVERIFY(m_f.session().isModified());
    QCOMPARE(m_f.session().fileName(), name);
    QCOMPARE(w().windowTitle(), caption);
    // For New this shows that the log was not emptied after the failed save, and for the rest that
    // no reading was lost.
    QCOMPARE(logBytes(w()), readings);
    QCOMPARE(m_f.session().grid().gridRowCount(), rows);
    QVERIFY(!closed);
    QVERIFY(w().isVisible());
    if (failure == Failure::MissingFolder) {
        // The save does not create the folder again on its own.
        QVERIFY(!QFileInfo::exists(folder));
    } else {
        // The older save is intact to the byte, and nothing half written is left beside it, hidden
        // files included.
        QCOMPARE(fileBytes(target), old);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList {QStringLiteral("log.MAS")});
    }

    // Once saving works again, so does the command.
    if (failure != Failure::MissingFolder) {
        // Not done for the missing folder, which SaveFailure does not restore.
        m_f.prompter->choose(target);
        w().SaveAs_Click();
        QCOMPARE(fileBytes(target), readings);
        QVERIFY(!m_f.session().isModified());
    }
}

void TestFileMenu::fileNamedAtStartUpIsOpened()
{
    // As `voltari LOG.MAS` does it: a new window, then the file, no dialog.
    const QString file = path(QStringLiteral("start.MAS"));
    const std::vector<ReadingRecord> records = meterRecords(12);
    writeFile(file, TestRecords::bytesOf(records));
    QSignalSpy finished(&w(), &MainWindow::replayFinished);
    // Returns before the records are listed, so the grid is checked after replayFinished.
    w().openFile(file);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(m_f.prompter->asked.isEmpty());
    QCOMPARE(logBytes(w()), TestRecords::bytesOf(records));
    QCOMPARE(m_f.session().grid().readingRowCount(), 12);
    QCOMPARE(w().windowTitle(), QStringLiteral("Voltari//") + file);
    QCOMPARE(m_f.session().fileName(), file);
    QVERIFY(!m_f.session().isModified());
    // The last of twelve records has index 11.
    QCOMPARE(m_f.session().windowEnd(), 11);
}

QTEST_MAIN(TestFileMenu)
#include "tst_filemenu.moc"
