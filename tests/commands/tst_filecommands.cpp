// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogfolder.h"
#include "filecommands.h"
#include "journaltestsupport.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Queues scripted answers, runs a file command, then checks what was asked, which outcome came
// back and which files are on disk. The answers have to be queued first, because a command asks
// its questions while it runs. A command receives the log as a state of name, modified flag and
// readings, and answers with an outcome instead of changing that log. Each test and each data row
// gets its own temporary folder, which doubles as the folder where dialogs open for an untitled
// log. The table tests choose the call by the value declared here.
enum class Command { New, Open, Save, SaveAs, Close };
// Clean and Modified both stand for three readings and differ only in the modified flag that
// outcomes() passes on. This is a table value, distinct from FileCommands::Log, the state built
// from it.
enum class Log { Clean, Modified, Empty }; // Empty: modified, yet without readings

// A file that cannot be opened gives the same empty array as an empty file, so existence must be
// settled before the bytes mean anything. outcomes() compares the folder's listing first for that
// reason.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// addColumn() and QFETCH carry values through Qt's meta-type system, which has to know both enums
// before they are used. The macro specialises a Qt template and so must stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Log)

// The file commands alone: what they ask, what they write and what they say
// should become of the log, for each answer the user can give.
class TestFileCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every test function and around every data row, so
    // no row sees files or answers left by another.
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void dialogsAsSpecified();
    void dialogsOpenBesideTheLog_data();
    void dialogsOpenBesideTheLog();
    void failedSaveSaysWhereAndWhy();
    void documentsFolderIsWhereTheUserKeepsFiles();

private:
    // Maps a name into the test's folder without creating anything. A name such as "gone/a.MAS"
    // therefore yields a path whose parent folder is missing, which is how the failing saves are
    // produced.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // What was asked, in order: questions by their text, file dialogs as
    // "file:" and their title, notices by their icon.
    QStringList asked() const;

    // The order of these three matters: members are destroyed in reverse, so the commands go
    // before the prompter they were built on, and the folder goes last. cleanup() keeps the same
    // order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<FileCommands> m_files;
};

void TestFileCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompter = std::make_unique<ScriptedPrompter>();
    // The temporary folder is passed where the commands expect the documents folder, so dialogs
    // for an untitled log must open there. The last argument is the title that questions and error
    // notices must carry.
    m_files = std::make_unique<FileCommands>(*m_prompter, m_dir->path(), QStringLiteral("Voltari"));
}

void TestFileCommands::cleanup()
{
    // Read the flag before the prompter is destroyed. The check itself waits until the end because
    // QVERIFY2 returns from the function when it fails, which would skip the resets.
    const bool unscripted = m_prompter->unscripted;
    m_files.reset();
    m_prompter.reset();
    m_dir.reset();
    QVERIFY2(!unscripted, "a command asked something the test did not expect");
}

QStringList TestFileCommands::asked() const
{
    // Notices are reduced to their icon, so the outcome table does not depend on their wording;
    // failedSaveSaysWhereAndWhy() checks the text of the critical one. Order is kept, so a
    // question asked too late fails as surely as one left out.
    QStringList out;
    for (const ScriptedPrompter::Asked &a : m_prompter->asked) {
        if (a.icon == Prompter::Icon::Critical)
            out << QStringLiteral("critical");
        else if (a.icon == Prompter::Icon::Information)
            out << QStringLiteral("information");
        else
            out << a.text;
    }
    return out;
}

void TestFileCommands::outcomes_data()
{
    // Rows stream their values in the order of these columns, and Qt Test checks the type of each
    // value against its column. A new column therefore needs a value at the same position in every
    // row.
    QTest::addColumn<Command>("command");
    QTest::addColumn<Log>("log");
    QTest::addColumn<bool>("titled"); // the log belongs to "titled.MAS"
    // Answers in order: "Yes", "No", "Cancel" for questions; a file name
    // for a dialog, "-" for a cancelled one; a name in the folder "gone"
    // (which does not exist) makes the write fail.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("asked");
    // The kind travels as an int, so its enum needs no meta-type declaration; rows cast the
    // enumerators and outcomes() casts the result before comparing.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path"); // a name in the folder, or empty
    QTest::addColumn<QStringList>("written"); // the files that hold the readings

    const QString quit = QStringLiteral("Save before quit?");
    const QString reload = QStringLiteral("Save old file before reloading?");
    const QString save = QStringLiteral("file:Save As");
    const QString open = QStringLiteral("file:Open");
    const QString critical = QStringLiteral("critical");
    using L = QStringList;
    // The explicit reference return type is required. With a deduced type the lambda would try to
    // copy the QTestData, which cannot be copied, and the values must reach the row that newRow()
    // registered.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    const int unchanged = FileOutcome::Unchanged;

    // New: a clean log goes at once; unsaved readings go only once saved
    // (the log keeps no name from it) or given up.
    row("New, clean") << Command::New << Log::Clean << true << L() << L() << int(FileOutcome::Reset)
                      << QString() << L();
    row("New, Cancel") << Command::New << Log::Modified << false << L {"Cancel"} << L {quit}
                       << unchanged << QString() << L();
    row("New, No") << Command::New << Log::Modified << false << L {"No"} << L {quit}
                   << int(FileOutcome::Reset) << QString() << L();
    row("New, Yes, dialog cancelled") << Command::New << Log::Modified << false << L {"Yes", "-"}
                                      << L {quit, save} << unchanged << QString() << L();
    row("New, Yes, save failed") << Command::New << Log::Modified << true << L {"Yes", "gone/a.MAS"}
                                 << L {quit, save, critical} << unchanged << QString() << L();
    // The log is titled here, yet Yes still leads to the Save As dialog and not to a save in
    // place: "a.MAS" is written and "titled.MAS" is not. The outcome is Reset with an empty path,
    // so the caller learns nothing of the saved name.
    row("New, Yes, saved") << Command::New << Log::Modified << true << L {"Yes", "a.MAS"}
                           << L {quit, save} << int(FileOutcome::Reset) << QString() << L {"a.MAS"};

    // Open: without the save the user asked for, nothing else happens.
    row("Open, clean, dialog cancelled") << Command::Open << Log::Clean << true << L {"-"}
                                         << L {open} << unchanged << QString() << L();
    // "b.MAS" is never created, and the row still expects Open with its path. The command only
    // reports which file was chosen; reading it is left to the caller.
    row("Open, clean") << Command::Open << Log::Clean << true << L {"b.MAS"} << L {open}
                       << int(FileOutcome::Open) << "b.MAS" << L();
    row("Open, Cancel") << Command::Open << Log::Modified << false << L {"Cancel"} << L {reload}
                        << unchanged << QString() << L();
    row("Open, No, dialog cancelled") << Command::Open << Log::Modified << false << L {"No", "-"}
                                      << L {reload, open} << unchanged << QString() << L();
    row("Open, No") << Command::Open << Log::Modified << false << L {"No", "b.MAS"}
                    << L {reload, open} << int(FileOutcome::Open) << "b.MAS" << L();
    row("Open, Yes, save cancelled") << Command::Open << Log::Modified << false << L {"Yes", "-"}
                                     << L {reload, save} << unchanged << QString() << L();
    row("Open, Yes, save failed") << Command::Open << Log::Modified << false
                                  << L {"Yes", "gone/a.MAS"} << L {reload, save, critical}
                                  << unchanged << QString() << L();
    // The Empty log gets as far as a chosen file name, then an information notice replaces the
    // write. That counts as a save that did not happen, so the Open dialog does not follow and no
    // file appears.
    row("Open, Yes, nothing to save")
        << Command::Open << Log::Empty << false << L {"Yes", "a.MAS"}
        << L {reload, save, "information"} << unchanged << QString() << L();
    // The save succeeded before the Open dialog was cancelled, so the outcome must be Saved with
    // "a.MAS" and not Unchanged; otherwise the caller would still take the log for unsaved. When a
    // file is chosen, as in the next row, Open with "b.MAS" takes its place.
    row("Open, Yes, saved, dialog cancelled")
        << Command::Open << Log::Modified << false << L {"Yes", "a.MAS", "-"}
        << L {reload, save, open} << int(FileOutcome::Saved) << "a.MAS" << L {"a.MAS"};
    row("Open, Yes, saved") << Command::Open << Log::Modified << true << L {"Yes", "a.MAS", "b.MAS"}
                            << L {reload, save, open} << int(FileOutcome::Open) << "b.MAS"
                            << L {"a.MAS"};

    // Save: in place for a titled log, through Save As for an untitled one.
    row("Save, clean") << Command::Save << Log::Clean << true << L() << L() << unchanged
                       << QString() << L();
    row("Save, untitled, dialog cancelled") << Command::Save << Log::Modified << false << L {"-"}
                                            << L {save} << unchanged << QString() << L();
    row("Save, untitled") << Command::Save << Log::Modified << false << L {"a.MAS"} << L {save}
                          << int(FileOutcome::Saved) << "a.MAS" << L {"a.MAS"};
    // An empty script means no dialog may appear. The row also shows that saving in place creates
    // the file if it is absent, since nothing puts "titled.MAS" in the folder beforehand.
    row("Save, titled") << Command::Save << Log::Modified << true << L() << L()
                        << int(FileOutcome::Saved) << "titled.MAS" << L {"titled.MAS"};

    // Save As, whether or not the log is modified.
    row("Save As, clean") << Command::SaveAs << Log::Clean << true << L {"a.MAS"} << L {save}
                          << int(FileOutcome::Saved) << "a.MAS" << L {"a.MAS"};
    row("Save As, dialog cancelled") << Command::SaveAs << Log::Modified << true << L {"-"}
                                     << L {save} << unchanged << QString() << L();
    row("Save As, failed") << Command::SaveAs << Log::Modified << true << L {"gone/a.MAS"}
                           << L {save, critical} << unchanged << QString() << L();
    // The check for readings comes after the dialog: the name is asked for first, then the notice
    // appears and "a.MAS" is not created.
    row("Save As, nothing to save") << Command::SaveAs << Log::Empty << false << L {"a.MAS"}
                                    << L {save, "information"} << unchanged << QString() << L();

    // Closing, as New.
    row("close, clean") << Command::Close << Log::Clean << true << L() << L()
                        << int(FileOutcome::Close) << QString() << L();
    row("close, Cancel") << Command::Close << Log::Modified << true << L {"Cancel"} << L {quit}
                         << unchanged << QString() << L();
    row("close, No") << Command::Close << Log::Modified << true << L {"No"} << L {quit}
                     << int(FileOutcome::Close) << QString() << L();
    row("close, Yes, dialog cancelled")
        << Command::Close << Log::Modified << false << L {"Yes", "-"} << L {quit, save} << unchanged
        << QString() << L();
    row("close, Yes, save failed")
        << Command::Close << Log::Modified << false << L {"Yes", "gone/a.MAS"}
        << L {quit, save, critical} << unchanged << QString() << L();
    row("close, Yes, saved") << Command::Close << Log::Modified << false << L {"Yes", "a.MAS"}
                             << L {quit, save} << int(FileOutcome::Close) << QString()
                             << L {"a.MAS"};
}

void TestFileCommands::outcomes()
{
    QFETCH(Command, command);
    QFETCH(Log, log);
    QFETCH(bool, titled);
    QFETCH(QStringList, script);
    QFETCH(QStringList, asked);
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QStringList, written);

    const std::vector<ReadingRecord> records
        = log == Log::Empty ? std::vector<ReadingRecord>() : JournalBytes::readings(3);
    // The bare name "default.mas" is what marks a log as untitled; a titled one has a full path.
    // The modified flag is set for Empty as well as Modified, since both differ from Clean.
    const FileCommands::Log state {titled ? this->path(QStringLiteral("titled.MAS"))
                                          : QStringLiteral("default.mas"),
                                   log != Log::Clean, records};
    // The function turns each file name in the script into a path in the test's folder. It needs
    // this-> because the fetched column named path hides the member function, as the column asked
    // hides asked() below.
    m_prompter->play(script, [this](const QString &name) { return this->path(name); });

    FileOutcome outcome;
    switch (command) {
    case Command::New:
        outcome = m_files->newLog(state);
        break;
    case Command::Open:
        outcome = m_files->open(state);
        break;
    case Command::Save:
        outcome = m_files->save(state);
        break;
    case Command::SaveAs:
        outcome = m_files->saveAs(state);
        break;
    case Command::Close:
        outcome = m_files->close(state);
        break;
    }

    QCOMPARE(this->asked(), asked);
    QCOMPARE(int(outcome.kind), kind);
    // An empty column must stay an empty string: path() of an empty name would give the folder
    // itself, and outcomes without a file would then fail to match.
    QCOMPARE(outcome.path, path.isEmpty() ? QString() : this->path(path));
    // What was written holds the readings, and nothing else was written.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), written);
    for (const QString &name : written)
        QCOMPARE(fileBytes(this->path(name)), TestRecords::bytesOf(records));
    // Answers left over mean that the command stopped asking too early. cleanup() covers the
    // opposite case, a question with no answer scripted for it.
    QVERIFY(m_prompter->scriptDone());
}

void TestFileCommands::dialogsAsSpecified()
{
    const std::vector<ReadingRecord> records = JournalBytes::readings(3);
    const FileCommands::Log log {QStringLiteral("default.mas"), true, records};

    // Save As and the save before New or closing: the same dialog.
    for (int i = 0; i < 3; ++i) {
        // Three pairs of Yes and a cancelled dialog serve newLog(), close() and open(), each of
        // which asks to save first. The single cancel after the loop is for saveAs(), which asks
        // no question.
        m_prompter->answer(Prompter::Answer::Yes);
        m_prompter->cancelDialog();
    }
    m_prompter->cancelDialog();
    m_files->newLog(log);
    m_files->close(log);
    m_files->open(log);
    m_files->saveAs(log);
    m_prompter->cancelDialog();
    // With the modified flag off, open() goes straight to its own dialog. The earlier call never
    // got that far, because its save was cancelled.
    m_files->open({QStringLiteral("default.mas"), false, records});

    const QList<ScriptedPrompter::Asked> &asked = m_prompter->asked;
    // Eight entries: three questions at 0, 2 and 4, their save dialogs at 1, 3 and 5, Save As at 6
    // and Open at 7. A wrong count returns here, before the fixed indexes below could run past the
    // end.
    QCOMPARE(asked.size(), 8);
    for (int i : {0, 2, 4}) {
        QCOMPARE(asked[i].title, QStringLiteral("Voltari"));
        QCOMPARE(asked[i].icon, Prompter::Icon::Question);
    }
    for (int i : {1, 3, 5, 6}) {
        const Prompter::FileRequest &r = asked[i].request;
        QCOMPARE(r.mode, Prompter::FileRequest::Save);
        QCOMPARE(r.title, QStringLiteral("Save As"));
        QCOMPARE(r.directory, m_dir->path());
        QCOMPARE(r.filters, QStringList {QStringLiteral("MAS (*.MAS)")});
        QCOMPARE(r.defaultSuffix, QStringLiteral("MAS"));
        QVERIFY(r.confirmOverwrite);
    }
    const Prompter::FileRequest &open = asked[7].request;
    QCOMPARE(open.mode, Prompter::FileRequest::Open);
    QCOMPARE(open.title, QStringLiteral("Open"));
    QCOMPARE(open.directory, m_dir->path());
    QCOMPARE(open.filters, QStringList {QStringLiteral("MAS (*.MAS)")});
}

void TestFileCommands::dialogsOpenBesideTheLog_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("log"); // the log's file in the test's folder; "" while untitled
    QTest::addColumn<QString>("folder"); // where the dialog opens; "" for the documents
    QTest::addColumn<QString>("name"); // the name it offers

    // An untitled log offers no name for opening, while the save dialogs below propose
    // "default.mas".
    QTest::newRow("Open, untitled") << Command::Open << QString() << QString() << QString();
    QTest::newRow("Save As, untitled")
        << Command::SaveAs << QString() << QString() << "default.mas";
    QTest::newRow("save before New, untitled")
        << Command::New << QString() << QString() << "default.mas";
    QTest::newRow("save before closing, untitled")
        << Command::Close << QString() << QString() << "default.mas";
    // Only the folder "logs" is created by the test, never "run.MAS" itself, so the folder's
    // existence decides where the dialog opens.
    QTest::newRow("Open, titled") << Command::Open << "logs/run.MAS"
                                  << "logs"
                                  << "run.MAS";
    QTest::newRow("Save As, titled") << Command::SaveAs << "logs/run.MAS"
                                     << "logs"
                                     << "run.MAS";
    QTest::newRow("save before New, titled") << Command::New << "logs/run.MAS"
                                             << "logs"
                                             << "run.MAS";
    // A log whose folder has gone since: the documents, with its name.
    QTest::newRow("Save As, folder gone")
        << Command::SaveAs << "gone/run.MAS" << QString() << "run.MAS";
}

void TestFileCommands::dialogsOpenBesideTheLog()
{
    QFETCH(Command, command);
    QFETCH(QString, log);
    QFETCH(QString, folder);
    QFETCH(QString, name);

    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("logs")));
    const std::vector<ReadingRecord> records = JournalBytes::readings(2);
    // New and closing show a dialog only for a modified log whose user answers Yes. Open and Save
    // As get an unmodified log here, so the dialog is the first thing they ask.
    const bool saveFirst = command == Command::New || command == Command::Close;
    const FileCommands::Log state {log.isEmpty() ? QString::fromLatin1(FileCommands::DefaultName)
                                                 : path(log),
                                   saveFirst, records};
    if (saveFirst)
        m_prompter->answer(Prompter::Answer::Yes);
    m_prompter->cancelDialog();
    switch (command) {
    case Command::Open:
        m_files->open(state);
        break;
    case Command::SaveAs:
        m_files->saveAs(state);
        break;
    case Command::New:
        m_files->newLog(state);
        break;
    case Command::Close:
        m_files->close(state);
        break;
    case Command::Save:
        QFAIL("Save asks only for an untitled log, as Save As");
    }
    QVERIFY(m_prompter->scriptDone());
    // The cancelled dialog ends each command, so it is the last entry whether or not a question
    // came before. For New with "logs/run.MAS" the entries are question and dialog, and the dialog
    // must show "logs" and "run.MAS".
    const Prompter::FileRequest &request = m_prompter->asked.last().request;
    QCOMPARE(request.directory, folder.isEmpty() ? m_dir->path() : path(folder));
    QCOMPARE(request.fileName, name);
}

void TestFileCommands::failedSaveSaysWhereAndWhy()
{
    const std::vector<ReadingRecord> records = JournalBytes::readings(3);
    const QString target = path(QStringLiteral("gone/log.MAS"));
    m_prompter->choose(target);
    QCOMPARE(int(m_files->saveAs({QStringLiteral("default.mas"), true, records}).kind),
             int(FileOutcome::Unchanged));
    // Two entries are expected, the dialog and then the report, so the last one is the notice. Its
    // beginning and end are compared exactly, while the text between them is left open because it
    // can differ between systems.
    const ScriptedPrompter::Asked report = m_prompter->asked.last();
    QCOMPARE(report.title, QStringLiteral("Voltari"));
    QCOMPARE(report.icon, Prompter::Icon::Critical);
    QVERIFY2(report.text.startsWith(QStringLiteral("The log could not be saved to %1.\n\n")
                                        .arg(QDir::toNativeSeparators(target))),
             qPrintable(report.text));
    QVERIFY2(report.text.endsWith(
                 QLatin1String("\n\nThe readings are still here; nothing was changed.")),
             qPrintable(report.text));
    // A failed save must not create the missing folder on its way.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone"))));
}

void TestFileCommands::documentsFolderIsWhereTheUserKeepsFiles()
{
    const QString documents = DialogFolder::documents();
    QVERIFY(!documents.isEmpty());
    QVERIFY(QDir::isAbsolutePath(documents));
    // Only the exact bare name counts as untitled: other letter case makes it a name of its own,
    // and a real file called "default.mas" in some folder is a titled log.
    QVERIFY(FileCommands::isUntitled(QStringLiteral("default.mas")));
    QVERIFY(!FileCommands::isUntitled(QStringLiteral("DEFAULT.MAS")));
    QVERIFY(!FileCommands::isUntitled(m_dir->filePath(QStringLiteral("default.mas"))));
}

QTEST_GUILESS_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
