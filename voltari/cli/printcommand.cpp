// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"

#include "listedlog.h"
#include "pagerange.h"
#include "pdfprinter.h"
#include "printpages.h"

#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>

namespace Cli {

// Prints the pages of a log file, as a list or a graph, into a PDF file. The arguments are read by
// hand in one pass, so options and file names may come in any order. Usage errors are found before
// the log is loaded, and the page numbers are worked out after it, since they depend on how many
// readings it holds. The finished job then goes to the printer together with the log, its grid and
// a heading.
int print(const QStringList &args)
{
    std::optional<PrintForm> form;
    std::optional<QString> range;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--list" || arg == u"--graph") {
            const PrintForm chosen = arg == u"--list" ? PrintForm::List : PrintForm::Trend;
            // Giving the same form twice is accepted; just the opposite one is refused.
            if (form && *form != chosen)
                return usageError(QStringLiteral("print"),
                                  QStringLiteral("print takes --list or --graph, not both"));
            form = chosen;
        } else if (arg == u"--pages") {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("print"),
                                  QStringLiteral("--pages needs a page range such as 1,3-4"));
            // Steps over the value too, so the loop doesn't take it for a file name. A later
            // --pages replaces an earlier one.
            range = args[++i];
        } else if (arg.startsWith(u"--pages=")) {
            // 8 is the length of "--pages=", so "--pages=1,3-4" leaves "1,3-4".
            range = arg.mid(8);
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            // A lone "-" is not an option and counts as a file name.
            return usageError(QStringLiteral("print"),
                              QStringLiteral("print has no option \"%1\"").arg(arg));
        } else {
            files << arg;
        }
    }
    if (!form)
        return usageError(QStringLiteral("print"), QStringLiteral("print needs --list or --graph"));
    if (files.size() != 2)
        return usageError(QStringLiteral("print"),
                          QStringLiteral("print takes a log file and a .pdf file"));
    const QString &logPath = files[0];
    const QString &outPath = files[1];
    if (!outPath.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return usageError(QStringLiteral("print"),
                          QStringLiteral("print writes a .pdf file, not \"%1\"").arg(outPath));
    // Text needs the platform's fonts, which come with a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return fail(QStringLiteral("print needs the graphical application object for its fonts"));

    ListedLog listed;
    if (const auto failed = listed.load(logPath))
        return *failed;
    const ReadingLog &log = listed.log;

    // The dialog's counts and grammar; without a range, every page.
    const int pages = pageCount(log.count(), perPage(*form));
    PrintJob job;
    job.form = *form;
    job.pages = range ? pagesInRange(*range, pages) : allPages(pages);
    // True when no range was given, false when the user picked pages.
    job.abandonOnFailure = !range;
    if (job.pages.isEmpty()) {
        return fail(QStringLiteral("the range \"%1\" selects none of the %2; nothing written")
                        .arg(*range, counted(pages, "page", "pages")));
    }

    // Trend pages keep their scale on a stand-in for the dialog's hidden
    // chart: no window, and no control library needed.
    PdfPrinter printer(outPath);
    const PrintHeading heading {QFileInfo(logPath).absoluteFilePath(), QDate::currentDate()};
    const PrintOutcome outcome = printPages(printer, job, {log, listed.grid, heading});
    if (!outcome.delivered(job))
        return fail(outcome.error);
    return Success;
}

} // namespace Cli
