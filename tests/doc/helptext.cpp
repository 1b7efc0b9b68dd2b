// SPDX-License-Identifier: GPL-3.0-or-later
#include "helptext.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

// Turns the text a program prints for --help into lists of commands and long options. read runs
// the program and hands its standard output to parse, which goes through the lines with the
// current section as its guide. Option names are picked out by longOptionsIn, which keeps the
// order of first appearance.
QStringList longOptionsIn(const QString &text)
{
    // The lookbehind keeps a match from starting inside a word or a longer run of dashes: "a--b"
    // and "---port" give nothing, while "[--port=N]" gives "--port".
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
    QStringList found;
    for (const QRegularExpressionMatch &m : option.globalMatch(text))
        found.append(m.captured());
    found.removeDuplicates();
    return found;
}

} // namespace

bool HelpText::read(const QString &program, const QStringList &args, HelpText *help, QString *error)
{
    QProcess process;
    process.start(program, args);
    // A failed start, a crash and a run of over 60 seconds all end here. A nonzero exit code does
    // not; then the printed text decides.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        *error = QStringLiteral("%1 did not run: %2").arg(program, process.errorString());
        return false;
    }
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    if (text.isEmpty()) {
        *error = QStringLiteral("%1 %2 printed nothing").arg(program, args.join(u' '));
        return false;
    }
    *help = parse(text);
    return true;
}

HelpText HelpText::parse(const QString &text)
{
    // Sections start with a heading such as "Commands:" at the line start;
    // a command's entry starts two spaces in, its continuation further in.
    static const QRegularExpression commandLine(QStringLiteral("^  ([a-z][a-z-]*)(\\s|$)"));
    HelpText help;
    QString section;
    for (const QString &line : text.split(u'\n')) {
        // Text in the first column ends the previous section, with or without a colon. Blank lines
        // leave the section open.
        if (!line.isEmpty() && !line.front().isSpace()) {
            section = line.section(u':', 0, 0).trimmed().toLower();
            continue;
        }
        if (section == u"commands") {
            const QRegularExpressionMatch m = commandLine.match(line);
            if (m.hasMatch())
                help.commands.append({m.captured(1), {}});
            // A continuation line matches no command, so its options go to the last one added.
            // Lines before the first command are dropped.
            if (!help.commands.isEmpty()) {
                QStringList &options = help.commands.last().options;
                options += longOptionsIn(line);
                options.removeDuplicates();
            }
        } else if (section == u"options") {
            // Only the option names at the start of the entry, not those in
            // its description.
            const QString names = line.trimmed().section(QStringLiteral("  "), 0, 0);
            // "-p, --port <name>  The port" is cut at the double space to "-p, --port <name>". A
            // wrapped description line has no leading dash and is skipped.
            if (names.startsWith(u'-'))
                help.options += longOptionsIn(names);
        }
    }
    help.options.removeDuplicates();
    return help;
}
