// SPDX-License-Identifier: GPL-3.0-or-later
// The bash completion of voltari-cli: it offers every command and option
// that --help lists, and for file arguments the files of the right kind.

#include "helptext.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sources the completion script in a bash child process, calls its function with a made-up command
// line and checks what it offers. The help read in initTestCase supplies the rows of
// offersWhatHelpLists, while completes has fixed rows that rely on the files initTestCase puts in
// a temporary folder. Both tests go through complete, which turns bash's output into a sorted
// list.
const QString cliProgram = QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli");
const QString completion = QStringLiteral(VOLTARI_COMPLETION);

} // namespace

class tst_Completion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offersWhatHelpLists_data();
    void offersWhatHelpLists();
    void completes_data();
    void completes();

private:
    // What bash offers for the last of `words` (the word being completed),
    // sorted, run in `folder`.
    QStringList complete(const QStringList &words, const QString &folder = QString());

    HelpText m_help;
    // Filled once in initTestCase and then only read, when the rows of offersWhatHelpLists are
    // built.
    QHash<QString, QStringList> m_commandOptions; // from each command's own --help
    QTemporaryDir m_folder;
};

QStringList tst_Completion::complete(const QStringList &words, const QString &folder)
{
    // Bash sets the COMP_ variables itself when a user presses Tab; here the script must do it.
    // After the shift the positional parameters are the words alone, so for "voltari-cli", "dump"
    // and an empty word COMP_CWORD is 2, the index of the empty one. Each offer is printed on its
    // own line.
    const QString script
        = QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1));"
                         " COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}; _voltari_cli;"
                         " printf '%s\\n' \"${COMPREPLY[@]}\"");
    QProcess bash;
    // File names are completed from the working directory, so by default bash runs where the test
    // knows every file.
    bash.setWorkingDirectory(folder.isEmpty() ? m_folder.path() : folder);
    // The two options keep the user's startup files from changing the result. The second "bash"
    // becomes $0 of the script, which makes the completion file $1 and the words what follows.
    bash.start(QStringLiteral("bash"),
               QStringList {QStringLiteral("--norc"), QStringLiteral("--noprofile"),
                            QStringLiteral("-c"), script, QStringLiteral("bash"), completion}
                   + words);
    // A timeout or a bash that cannot start yields this text as the only offer, so a row that
    // expects no offers fails too and shows the cause.
    if (!bash.waitForFinished(30000))
        return {QStringLiteral("(bash did not finish)")};
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n');
    // An empty COMPREPLY still makes printf print a blank line, and the split leaves an empty
    // piece after the last newline. With both gone, an empty list means no offers.
    offered.removeAll(QString());
    offered.sort();
    return offered;
}

void tst_Completion::initTestCase()
{
    // complete looks at neither bash's exit code nor its error output, so a missing script would
    // otherwise show only as missing offers.
    QVERIFY(QFile::exists(completion));
    QString error;
    QVERIFY2(HelpText::read(cliProgram, {QStringLiteral("--help")}, &m_help, &error),
             qPrintable(error));
    // The rows come from this list. Were few or no commands read from the help, the tests would
    // pass with little checked.
    QVERIFY(m_help.commands.size() >= 5);
    for (const HelpText::Command &c : std::as_const(m_help.commands)) {
        HelpText own;
        QVERIFY2(HelpText::read(cliProgram, {c.name, QStringLiteral("--help")}, &own, &error),
                 qPrintable(error));
        // Only the options of the command's own help are kept, under the name the general help
        // gives the command.
        m_commandOptions.insert(c.name, own.options);
    }

    QVERIFY(m_folder.isValid());
    // The files are empty, so only their names can decide. Suffixes in both cases show that case
    // does not matter, while "mas" without a dot and "h.mas.bak" look like logs but are in no
    // expected list.
    for (const char *name :
         {"a.MAS", "b.mas", "c.xls", "d.XLSX", "e.csv", "f.pdf", "g.txt", "mas", "h.mas.bak"}) {
        QFile file(m_folder.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Folders are expected beside the matching files, since a file may lie further down.
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("sub")));
}

void tst_Completion::offersWhatHelpLists_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("offered");
    const QString cli = QStringLiteral("voltari-cli");
    for (const HelpText::Command &c : std::as_const(m_help.commands)) {
        // Only the first two letters are typed, "du" for "dump". Other names may begin the same
        // way, which is why the test asks for the name among the offers and not for an exact list.
        QTest::addRow("%s", qPrintable(c.name)) << QStringList {cli, c.name.left(2)} << c.name;
        // The options the general help names beside the command, and those
        // of the command's own help.
        QStringList options = c.options + m_commandOptions.value(c.name);
        // An option named in both helps would otherwise give two rows with the same name.
        options.removeDuplicates();
        for (const QString &option : std::as_const(options)) {
            QTest::addRow("%s %s", qPrintable(c.name), qPrintable(option))
                << QStringList {cli, c.name, QStringLiteral("--")} << option;
        }
    }
    // General options are completed as the first word after the program, with no command before
    // them.
    for (const QString &option : std::as_const(m_help.options))
        QTest::addRow("%s", qPrintable(option))
            << QStringList {cli, QStringLiteral("--")} << option;
}

void tst_Completion::offersWhatHelpLists()
{
    QFETCH(QStringList, words);
    QFETCH(QString, offered);
    const QStringList got = complete(words);
    QVERIFY2(got.contains(offered), qPrintable(got.join(u' ')));
}

void tst_Completion::completes_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("offered");
    const QString cli = QStringLiteral("voltari-cli");
    // In the order complete sorts to, because completes compares whole lists.
    const QStringList logs {QStringLiteral("a.MAS"), QStringLiteral("b.mas"),
                            QStringLiteral("sub")};

    QTest::newRow("dump: logs of either case, and folders")
        << QStringList {cli, QStringLiteral("dump"), QString()} << logs;
    QTest::newRow("stats") << QStringList {cli, QStringLiteral("stats"), QString()} << logs;
    QTest::newRow("export: the log first")
        << QStringList {cli, QStringLiteral("export"), QString()} << logs;
    QTest::newRow("export: then a workbook or CSV")
        << QStringList {cli, QStringLiteral("export"), QStringLiteral("a.MAS"), QString()}
        << QStringList {QStringLiteral("c.xls"), QStringLiteral("d.XLSX"), QStringLiteral("e.csv"),
                        QStringLiteral("sub")};
    // "--pages" takes "1-2" as its value and "--list" takes none, which makes a.MAS the first
    // argument and the empty word the second. Were "--list" thought to take a value, a.MAS would
    // be used up and logs expected next.
    QTest::newRow("print: a PDF after the log, options skipped")
        << QStringList {cli,
                        QStringLiteral("print"),
                        QStringLiteral("--pages"),
                        QStringLiteral("1-2"),
                        QStringLiteral("--list"),
                        QStringLiteral("a.MAS"),
                        QString()}
        << QStringList {QStringLiteral("f.pdf"), QStringLiteral("sub")};
    QTest::newRow("record: the log after an option's value")
        << QStringList {cli, QStringLiteral("record"), QStringLiteral("--count"),
                        QStringLiteral("5"), QString()}
        << logs;
    // "COM1" is itself a full name and stays among the offers. The comparison is exact, so "COM17"
    // must not appear.
    QTest::newRow("record: a port by COM number")
        << QStringList {cli, QStringLiteral("record"), QStringLiteral("--port"),
                        QStringLiteral("COM1")}
        << QStringList {QStringLiteral("COM1"),  QStringLiteral("COM10"), QStringLiteral("COM11"),
                        QStringLiteral("COM12"), QStringLiteral("COM13"), QStringLiteral("COM14"),
                        QStringLiteral("COM15"), QStringLiteral("COM16")};
    QTest::newRow("a number is not completed")
        << QStringList {cli, QStringLiteral("record"), QStringLiteral("--count"), QString()}
        << QStringList();
    QTest::newRow("simulate: the presets")
        << QStringList {cli, QStringLiteral("simulate"), QStringLiteral("s")}
        << QStringList {QStringLiteral("short"), QStringLiteral("sparse"),
                        QStringLiteral("steady")};
    // The URL belongs to "--influx" and the broker is the first argument, so a folder comes next
    // and no file is offered. Each word is passed whole, so the colons do not split the URLs.
    QTest::newRow("collect: a folder after the broker, options skipped")
        << QStringList {cli,
                        QStringLiteral("collect"),
                        QStringLiteral("--influx"),
                        QStringLiteral("http://db:8086/lab"),
                        QStringLiteral("mqtt://broker"),
                        QString()}
        << QStringList {QStringLiteral("sub")};
    QTest::newRow("collect: the broker's scheme")
        << QStringList {cli, QStringLiteral("collect"), QStringLiteral("mq")}
        << QStringList {QStringLiteral("mqtt://"), QStringLiteral("mqtts://")};
    QTest::newRow("no argument after the last")
        << QStringList {cli, QStringLiteral("dump"), QStringLiteral("a.MAS"), QString()}
        << QStringList();
}

void tst_Completion::completes()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    // Unlike offersWhatHelpLists, this also fails on an offer too many.
    QCOMPARE(complete(words), offered);
}

QTEST_GUILESS_MAIN(tst_Completion)
#include "tst_completion.moc"
