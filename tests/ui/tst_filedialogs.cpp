// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs as a user meets them, on accounts made for the test: a
// fresh one without a documents folder, and one with it. Each dialog opens
// in a folder that is there, with the name the command offers.

#include "dialogfolder.h"
#include "exportcommand.h"
#include "filecommands.h"
#include "logfileio.h"
#include "qtprompter.h"
#include "readinglog.h"
#include "temporaryhome.h"
#include "testrecords.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The command a data row runs. SaveBeforeNew stands for New on a changed log, which asks a
// question before its file dialog appears.
enum class Dialog { Open, SaveAs, SaveBeforeNew, Export };

// What whileShown() read from the dialog before it was answered. If the command returns without a
// file dialog, `shown` stays false and both strings stay empty, so tests check `shown` first.
struct Seen
{
    bool shown = false;
    QString directory;
    QString name; // in the name field
};

} // namespace

// Lets a QVariant hold the enum, which the test data needs to store it in a column and fetch it
// again.
Q_DECLARE_METATYPE(Dialog)

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogOpensWhereFilesAre_data();
    void dialogOpensWhereFilesAre();
    void saveAsTakenAsOfferedOnAFreshAccount();
    void missingFolderIsNeverAFileName();
    void exportSuffixFollowsTheType();

private:
    QString home(const QString &name = {}) const { return m_home->path(name); }
    // Runs `command`, which shows one file dialog; `answer` closes it once
    // it has been looked at. A question before it is answered Yes.
    Seen whileShown(const std::function<void()> &command,
                    const std::function<void(QFileDialog *)> &answer);

    std::unique_ptr<TemporaryHome> m_home;
    QtPrompter m_prompter {nullptr};
    std::vector<ReadingRecord> m_records;
};

void TestFileDialogs::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Voltari"));
    // Qt's own dialog, whatever desktop the test runs on.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Two records that differ in one value, so that a saved log can be read back and its records
    // counted.
    m_records = {TestRecords::make(10, 1, 0, 1234), TestRecords::make(10, 1, 0, 1235)};
}

void TestFileDialogs::init()
{
    // Made before a test asks for DialogFolder::documents(), so each test starts from an account
    // without the folders of the one before.
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
}

void TestFileDialogs::cleanup()
{
    m_home.reset();
}

// A modal dialog keeps `command` from returning, so the dialog has to be handled from inside its
// own event loop. A timer looks every 5 ms for the active modal widget, notes what a file dialog
// shows and passes it to `answer`. That must close the dialog, or command() never returns.
Seen TestFileDialogs::whileShown(const std::function<void()> &command,
                                 const std::function<void(QFileDialog *)> &answer)
{
    Seen seen;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The timer keeps running after a question is answered, because the file dialog comes up
        // only afterwards and is found on a later tick.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->button(QMessageBox::Yes)->click();
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        // Stopped before `answer` runs: an answer that sends key presses can process events, and a
        // further tick would then answer the same dialog again.
        watch.stop();
        seen.shown = true;
        seen.directory = dialog->directory().absolutePath();
        // The object name belongs to Qt's own dialog. A native dialog has no such child, which is
        // why initTestCase() turns native dialogs off.
        seen.name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        answer(dialog);
    });
    watch.start();
    // Returns once the dialog is closed. The timer and the variables its handler refers to are
    // locals of this function, so no tick can come after they are gone.
    command();
    return seen;
}

void TestFileDialogs::dialogOpensWhereFilesAre_data()
{
    QTest::addColumn<Dialog>("dialog");
    QTest::addColumn<bool>("documents"); // the account has ~/Documents
    QTest::addColumn<QString>("log"); // the log's file; "" while untitled
    QTest::addColumn<QString>("folder"); // where the dialog opens; "" for home
    QTest::addColumn<QString>("name");

    // Four commands on two accounts make eight rows. Only the folder expected differs between the
    // accounts; the offered name is the same.
    for (const bool documents : {false, true}) {
        const char *account = documents ? "with Documents" : "fresh account";
        const QString where = documents ? QStringLiteral("Documents") : QString();
        const auto row = [&](const char *what) {
            // The row's address is returned so that the lines below can write `*row(...) << ...`
            // and fill the row it refers to.
            return &QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(what), QLatin1String(account))));
        };
        *row("Open") << Dialog::Open << documents << QString() << where << QString();
        *row("Save As") << Dialog::SaveAs << documents << QString() << where << "default.mas";
        *row("save before New") << Dialog::SaveBeforeNew << documents << QString() << where
                                << "default.mas";
        *row("Export") << Dialog::Export << documents << QString() << where << "default.xls";
    }
    // A log that has a file opens the dialog in that file's folder, under its own name with its
    // suffix as written.
    QTest::newRow("Save As, titled") << Dialog::SaveAs << false << "logs/run.MAS"
                                     << "logs"
                                     << "run.MAS";
    // Only the last suffix is exchanged, so "run.2.MAS" becomes "run.2.xls" and not "run.xls". The
    // log's folder is also preferred to Documents, which exists in this row.
    QTest::newRow("Export, titled") << Dialog::Export << true << "logs/run.2.MAS"
                                    << "logs"
                                    << "run.2.xls";
}

void TestFileDialogs::dialogOpensWhereFilesAre()
{
    QFETCH(Dialog, dialog);
    QFETCH(bool, documents);
    QFETCH(QString, log);
    QFETCH(QString, folder);
    QFETCH(QString, name);

    // Made in every row, also for untitled logs, which must open elsewhere although this folder is
    // there.
    QVERIFY(m_home->mkpath(QStringLiteral("logs")));
    if (documents)
        QVERIFY(m_home->mkpath(QStringLiteral("Documents")));
    // An untitled log is passed as the bare default name, without a folder.
    const QString logFile
        = log.isEmpty() ? QString::fromLatin1(FileCommands::DefaultName) : home(log);
    // As the window makes them at start-up.
    FileCommands files(m_prompter, DialogFolder::documents(), QStringLiteral("Voltari"));
    // Like the line above, this asks for the documents folder, so it has to come after the row's
    // folders are made.
    ExportCommand exporter(m_prompter, QStringLiteral("Voltari"), DialogFolder::documents());
    LogGridModel grid;
    ReadingLog readings;

    const Seen seen = whileShown(
        [&] {
            // The flag is true for SaveBeforeNew alone. It makes newLog() offer to save first, and
            // whileShown() answers that question with Yes.
            const FileCommands::Log state {logFile, dialog == Dialog::SaveBeforeNew, m_records};
            switch (dialog) {
            case Dialog::Open:
                files.open(state);
                break;
            case Dialog::SaveAs:
                files.saveAs(state);
                break;
            case Dialog::SaveBeforeNew:
                files.newLog(state);
                break;
            case Dialog::Export:
                // One reading is enough for the export to reach its dialog.
                readings.append(m_records.front());
                exporter.run(grid, readings, logFile);
                break;
            }
        },
        [](QFileDialog *d) { d->reject(); });

    QVERIFY(seen.shown);
    QCOMPARE(seen.directory, folder.isEmpty() ? home() : home(folder));
    QCOMPARE(seen.name, name);
}

void TestFileDialogs::saveAsTakenAsOfferedOnAFreshAccount()
{
    FileCommands files(m_prompter, DialogFolder::documents(), QStringLiteral("Voltari"));
    FileOutcome outcome;
    // The dialog is accepted with the folder and name it offers. accept() is protected in
    // QFileDialog, so it is called by name through the meta-object.
    const Seen seen = whileShown(
        [&] {
            outcome
                = files.saveAs({QString::fromLatin1(FileCommands::DefaultName), true, m_records});
        },
        [](QFileDialog *d) { QMetaObject::invokeMethod(d, "accept"); });
    QVERIFY(seen.shown);
    QCOMPARE(int(outcome.kind), int(FileOutcome::Saved));
    QCOMPARE(outcome.path, home(QStringLiteral("default.mas")));
    std::vector<ReadingRecord> back;
    // Reading the file back shows that a whole log was written under the offered name, not just
    // that the command reported success.
    QVERIFY(ReadLogFile(outcome.path, back).ok);
    QCOMPARE(back.size(), m_records.size());
    // Guards against the missing folder being taken for a file name, which would save the log as
    // "Documents.MAS" in the home folder.
    QVERIFY(!QFile::exists(home(QStringLiteral("Documents.MAS"))));
}

void TestFileDialogs::missingFolderIsNeverAFileName()
{
    // Asked to open in a folder that is not there, the dialog opens in one
    // that is, and fills in no name of its own.
    Prompter::FileRequest request;
    request.mode = Prompter::FileRequest::Open;
    request.title = QStringLiteral("Open");
    // init() makes a home without this folder, and this test does not create it.
    request.directory = home(QStringLiteral("Documents"));
    request.filters = {QStringLiteral("MAS (*.MAS)")};
    const Seen seen = whileShown([&] { (void)m_prompter.fileName(request); },
                                 [](QFileDialog *d) { d->reject(); });
    QVERIFY(seen.shown);
    QCOMPARE(seen.directory, home());
    QCOMPARE(seen.name, QString());
}

void TestFileDialogs::exportSuffixFollowsTheType()
{
    QVERIFY(m_home->mkpath(QStringLiteral("logs")));
    ExportCommand exporter(m_prompter, QStringLiteral("Voltari"), DialogFolder::documents());
    LogGridModel grid;
    ReadingLog readings;
    readings.append(m_records.front());
    QStringList names;
    // Only the folder "logs" exists. The log's path serves to work out the folder and name to
    // offer, so no file is needed there.
    const Seen seen = whileShown([&] { exporter.run(grid, readings, home("logs/run.MAS")); },
                                 [&names](QFileDialog *d) {
                                     auto *types = d->findChild<QComboBox *>("fileTypeCombo");
                                     auto *name = d->findChild<QLineEdit *>("fileNameEdit");
                                     // As the user picks each type in turn.
                                     for (int i = 0; i < 2; ++i) {
                                         // The dialog starts at the first type, xls. Each Down key
                                         // moves one type on, to xlsx and then csv, and the name
                                         // is read after each step.
                                         QTest::keyClick(types, Qt::Key_Down);
                                         names << name->text();
                                     }
                                     d->reject();
                                 });
    QVERIFY(seen.shown);
    // This name was read before the keys were sent, so it is the one offered at the start.
    QCOMPARE(seen.name, QStringLiteral("run.xls"));
    QCOMPARE(names, QStringList({"run.xlsx", "run.csv"}));
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
