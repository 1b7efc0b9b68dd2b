// SPDX-License-Identifier: GPL-3.0-or-later
// The manual pages against the programs: every command and option that
// `--help` offers has its line in the page's synopsis and its entry in the
// page. The page may describe more (options --help leaves out); what the
// programs gain must not be missing from it.

#include "helptext.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Checks that what the two programs print for --help is also in their manual pages, and that groff
// sets the pages without a warning. initTestCase reads both helps and both pages once; the data
// functions then make a row for each command or option, and the tests look it up in the synopsis
// entries and paragraph tags of the page. The roff source is first reduced to its shown text by
// shownText, so that names compare equal to those in the help.
const QString cliProgram = QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli");
const QString windowProgram = QStringLiteral(VOLTARI_BIN_DIR "/voltari");
const QString cliPage = QStringLiteral(VOLTARI_MAN_DIR "/voltari-cli.1");
const QString windowPage = QStringLiteral(VOLTARI_MAN_DIR "/voltari.1");

// The text a roff line shows, without its macro and font changes; the
// arguments of the alternating-font macros (.BR, .IR, ...) run together, as
// they are set.
QString shownText(const QString &line)
{
    QString text = line;
    bool joined = false;
    // The macro name is dropped up to the first space, so a macro without arguments, such as
    // ".PP", gives an empty text.
    if (text.startsWith(u'.')) {
        const QString macro = text.section(u' ', 0, 0);
        text = text.section(u' ', 1);
        // True for three-character names made of two font letters, such as ".BR" or ".IB". ".B" is
        // too short and ".TP" has other letters, so their arguments keep the spaces between them.
        joined = macro.size() == 3 && QStringLiteral("BIR").contains(macro[1])
            && QStringLiteral("BIR").contains(macro[2]);
    }
    if (joined) {
        // Arguments are separated by spaces; quotes keep spaces inside one.
        QString out;
        // For .BR voltari-cli " [" \-\-port ] the spaces between arguments go and the quoted one
        // stays, which gives "voltari-cli [\-\-port]" before the escapes below are replaced.
        bool quoted = false;
        for (const QChar c : std::as_const(text)) {
            if (c == u'"')
                quoted = !quoted;
            else if (c != u' ' || quoted)
                out += c;
        }
        text = out;
    } else {
        text.remove(u'"');
    }
    // The pattern matches a backslash, an "f" and one font letter. Left in, "\fB" would stand
    // directly before an option and its "B" would count as a word character, so mentions would not
    // find the option.
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    text.remove(font);
    // Roff writes the dashes of an option as "\-". Without this step "\-\-port" would never equal
    // the "--port" of the help.
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QStringLiteral("\\&"));
    return text.simplified();
}

// A manual page's synopsis entries (one per .br) and the tags of its
// indented paragraphs (.TP), as set.
struct ManPage
{
    QStringList synopsis;
    QStringList tags;

    // Adds to the lists of `page` without clearing them, so it needs a fresh ManPage. It fails
    // only when the file cannot be opened; a page without a synopsis is read with an empty list.
    static bool read(const QString &path, ManPage *page)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        QString section;
        QString entry;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            // Roff comment lines are skipped first, so that they do not end up in a synopsis
            // entry.
            if (line.startsWith(QStringLiteral(".\\\"")))
                continue;
            if (line.startsWith(QStringLiteral(".SH "))) {
                // Quotes are removed here as well, so a quoted heading gives the same name. The
                // comparison with "SYNOPSIS" below is in capitals and exact.
                section = shownText(line);
                continue;
            }
            if (section == u"SYNOPSIS") {
                if (line == u".br") {
                    // An entry may run over several source lines. They are gathered with a space
                    // between them and stored as one line when the .br comes.
                    page->synopsis.append(entry.simplified());
                    entry.clear();
                } else {
                    entry += u' ' + shownText(line);
                }
            } else if (line == u".TP" && i + 1 < lines.size()) {
                // The line after .TP is the tag. Tags are taken from every section but the
                // synopsis, so commands and options share one list.
                page->tags.append(shownText(lines[i + 1]));
            }
        }
        return true;
    }

    // The synopsis entry of `program command`, or an empty string.
    QString synopsisOf(const QString &program, const QString &command) const
    {
        // The space after the name keeps "print" from finding an entry for a longer name that
        // starts with it. An empty command looks for the program alone and finds its first entry.
        const QString start = command.isEmpty() ? program : program + u' ' + command;
        for (const QString &entry : synopsis) {
            if (entry == start || entry.startsWith(start + u' '))
                return entry;
        }
        return {};
    }
};

bool mentions(const QString &text, const QString &option)
{
    // The option must stand as a whole word: "--port" is found in "[--port=N]" but not in
    // "--ports" or "--port-name". It is escaped so that it is matched literally.
    const QRegularExpression word(
        QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(option)));
    return word.match(text).hasMatch();
}

// Whether a synopsis entry of `program` shows the option.
bool inSynopsis(const ManPage &page, const QString &program, const QString &option)
{
    for (const QString &entry : page.synopsis) {
        // The space after the program name keeps "voltari" from accepting entries of
        // "voltari-cli". An entry of any command will do, as the option is not tied to one.
        if (entry.startsWith(program + u' ') && mentions(entry, option))
            return true;
    }
    return false;
}

// A tag can hold several names, as in "-p, --port", so the option is searched for within it and
// not compared with the whole.
bool hasTag(const ManPage &page, const QString &option)
{
    for (const QString &tag : page.tags) {
        if (mentions(tag, option))
            return true;
    }
    return false;
}

} // namespace

// The four members are filled in initTestCase, which Qt Test runs before any data function, and
// are only read after that.
class tst_ManPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cliCommands_data();
    void cliCommands();
    void cliOptions_data();
    void cliOptions();
    void cliCommandHelp_data();
    void cliCommandHelp();
    void windowOptions_data();
    void windowOptions();
    void pagesSetWithoutWarnings_data();
    void pagesSetWithoutWarnings();

private:
    HelpText m_cliHelp;
    HelpText m_windowHelp;
    ManPage m_cliPage;
    ManPage m_windowPage;
};

void tst_ManPage::initTestCase()
{
    QString error;
    QVERIFY2(HelpText::read(cliProgram, {QStringLiteral("--help")}, &m_cliHelp, &error),
             qPrintable(error));
    QVERIFY2(HelpText::read(windowProgram, {QStringLiteral("--help")}, &m_windowHelp, &error),
             qPrintable(error));
    QVERIFY2(ManPage::read(cliPage, &m_cliPage), qPrintable(cliPage));
    QVERIFY2(ManPage::read(windowPage, &m_windowPage), qPrintable(windowPage));

    // The help is read at all: the commands and options there are today.
    QStringList commands;
    // Commands and options are checked by name because an empty list would give the tests below no
    // rows, and so nothing that could fail.
    for (const HelpText::Command &c : std::as_const(m_cliHelp.commands))
        commands.append(c.name);
    for (const char *known : {"dump", "export", "print", "record", "simulate"})
        QVERIFY2(commands.contains(QLatin1String(known)), known);
    QVERIFY(m_cliHelp.options.contains(QStringLiteral("--version")));
    for (const char *known : {"--demo", "--ports", "--help", "--version"})
        QVERIFY2(m_windowHelp.options.contains(QLatin1String(known)), known);
}

void tst_ManPage::cliCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("options");
    for (const HelpText::Command &c : std::as_const(m_cliHelp.commands))
        QTest::newRow(qPrintable(c.name)) << c.name << c.options;
}

void tst_ManPage::cliCommands()
{
    QFETCH(QString, command);
    QFETCH(QStringList, options);

    const QString synopsis = m_cliPage.synopsisOf(QStringLiteral("voltari-cli"), command);
    QVERIFY2(!synopsis.isEmpty(), "the synopsis has no line for the command");
    bool described = false;
    // The tag is the command alone or the command and its arguments, as in "dump FILE". A longer
    // word that begins with the name does not count.
    for (const QString &tag : std::as_const(m_cliPage.tags))
        described = described || tag == command || tag.startsWith(command + u' ');
    QVERIFY2(described, "COMMANDS has no entry for the command");
    for (const QString &option : std::as_const(options)) {
        // These are the options the general help names beside the command. Each must be in this
        // command's own synopsis entry, while its tag may be anywhere in the page.
        QVERIFY2(mentions(synopsis, option),
                 qPrintable(QStringLiteral("%1 is not in the synopsis: %2").arg(option, synopsis)));
        QVERIFY2(hasTag(m_cliPage, option), qPrintable(option + QStringLiteral(" has no entry")));
    }
}

void tst_ManPage::cliOptions_data()
{
    QTest::addColumn<QString>("option");
    for (const QString &option : std::as_const(m_cliHelp.options))
        QTest::newRow(qPrintable(option)) << option;
}

void tst_ManPage::cliOptions()
{
    QFETCH(QString, option);
    QVERIFY2(inSynopsis(m_cliPage, QStringLiteral("voltari-cli"), option),
             "the synopsis does not show the option");
    QVERIFY2(hasTag(m_cliPage, option), "OPTIONS has no entry for the option");
}

void tst_ManPage::cliCommandHelp_data()
{
    // Only the name goes into the row. The test runs the command's help itself, so one that fails
    // spoils its own row and not the others.
    QTest::addColumn<QString>("command");
    for (const HelpText::Command &c : std::as_const(m_cliHelp.commands))
        QTest::newRow(qPrintable(c.name)) << c.name;
}

void tst_ManPage::cliCommandHelp()
{
    QFETCH(QString, command);
    // What `voltari-cli COMMAND --help` lists is in the command's synopsis
    // line and has its entry; the help option itself is the general one's.
    HelpText help;
    QString error;
    QVERIFY2(HelpText::read(cliProgram, {command, QStringLiteral("--help")}, &help, &error),
             qPrintable(error));
    // Shows that an options section was found. With an empty list the loop below would pass
    // without a check.
    QVERIFY2(help.options.contains(QStringLiteral("--help")), "the help lists no --help");
    // Empty when the page has no entry for the command; then the first option other than "--help"
    // fails, with nothing after the colon in the message.
    const QString synopsis = m_cliPage.synopsisOf(QStringLiteral("voltari-cli"), command);
    for (const QString &option : std::as_const(help.options)) {
        if (option == u"--help")
            continue;
        QVERIFY2(mentions(synopsis, option),
                 qPrintable(QStringLiteral("%1 is not in the synopsis: %2").arg(option, synopsis)));
        QVERIFY2(hasTag(m_cliPage, option), qPrintable(option + QStringLiteral(" has no entry")));
    }
}

void tst_ManPage::windowOptions_data()
{
    QTest::addColumn<QString>("option");
    for (const QString &option : std::as_const(m_windowHelp.options))
        QTest::newRow(qPrintable(option)) << option;
}

void tst_ManPage::windowOptions()
{
    QFETCH(QString, option);
    // The window program has no commands here, so its options are looked for in all its synopsis
    // entries.
    QVERIFY2(inSynopsis(m_windowPage, QStringLiteral("voltari"), option),
             "the synopsis does not show the option");
    QVERIFY2(hasTag(m_windowPage, option), "OPTIONS has no entry for the option");
}

void tst_ManPage::pagesSetWithoutWarnings_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("voltari.1") << windowPage;
    QTest::newRow("voltari-cli.1") << cliPage;
}

void tst_ManPage::pagesSetWithoutWarnings()
{
    QFETCH(QString, page);
    // What man's --warnings reports (as lintian runs it), without man.
    QProcess groff;
    // With -z groff sets the page but prints no result, so what it writes to standard error is its
    // warnings, which -ww turns on in full.
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"),
                 QStringLiteral("-Tutf8"), page});
    // A groff that cannot be started skips the row, while one that runs for more than 60 seconds
    // fails it.
    if (!groff.waitForStarted())
        QSKIP("groff is not installed (Debian package groff-base)");
    QVERIFY(groff.waitForFinished(60000));
    // Compared before the exit code, so that a failure shows the warnings themselves. Groff can
    // warn and still exit with 0.
    QCOMPARE(QString::fromUtf8(groff.readAllStandardError()), QString());
    QCOMPARE(groff.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_ManPage)
#include "tst_manpage.moc"
