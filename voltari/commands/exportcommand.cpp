// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportcommand.h"

#include "cdlg.h"
#include "dialogfolder.h"
#include "exportlog.h"
#include "filecommands.h"
#include "loggridmodel.h"
#include "prompter.h"
#include "readinglog.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// Runs one export at a time: asks for a file name on the caller's thread, then writes the rows on
// a worker thread and reports the end in a message. run() copies the grid's rows, starts the
// worker and returns; the watcher's finished signal brings control back to report(), which drops
// the copy and emits finished(). The log itself is read by reference, so it must outlive the
// export and stay unchanged until then.
ExportCommand::ExportCommand(Prompter &prompter, const QString &title, const QString &folder,
                             QObject *parent)
    : QObject(parent)
    , m_prompter(prompter)
    , m_title(title)
    , m_folder(folder)
{
    connect(&m_watcher, &QFutureWatcher<ExportStatus>::finished, this, &ExportCommand::report);
}

ExportCommand::~ExportCommand()
{
    // The worker holds a bare pointer to what m_rows owns, so the members cannot go before it
    // ends.
    m_watcher.waitForFinished();
}

void ExportCommand::run(const LogGridModel &grid, const ReadingLog &log, const QString &logFileName)
{
    if (isRunning())
        return;
    if (log.isEmpty()) {
        m_prompter.message(m_title, tr("No data"), Prompter::Icon::None, Prompter::Buttons::Ok);
        return;
    }
    CDLG dialogs(m_prompter);
    const QString suffix = QStringLiteral(".xls"); // the first type of ExportFilter
    // Only the last suffix is replaced: a log named run.2.mas is offered as run.2.xls, an untitled
    // one as default.xls.
    QString fileName = (FileCommands::isUntitled(logFileName)
                            ? QFileInfo(QString::fromLatin1(FileCommands::DefaultName))
                            : QFileInfo(logFileName))
                           .completeBaseName()
        + suffix;
    QString fileTitle;
    QString filter = QString::fromLatin1(ExportFilter);
    int filterIndex = 1;
    int flags = 0;
    dialogs.VBGetSaveFileName(fileName, fileTitle, true, filter, filterIndex,
                              DialogFolder::forLog(logFileName, m_folder), tr("Export to:"),
                              u'*' + suffix, -1, flags);
    if (fileName.isEmpty())
        return;

    m_fileName = fileName;
    const int total = grid.readingRowCount();
    // Progress crosses to this thread a few hundred times at most, not once a row.
    const int step = std::max(1, total / 256);
    // With 100000 rows step is 390, so counts 390, 780 and so on pass, and done == all lets the
    // last one through because 100000 is no multiple of 390. Below 256 rows the quotient is 0, and
    // std::max keeps the remainder from dividing by zero.
    const auto progressed = [this, step](int done, int all) {
        if (done % step == 0 || done == all)
            QMetaObject::invokeMethod(
                this, [this, done, all] { emit progress(done, all); }, Qt::QueuedConnection);
    };
    m_rows = grid.snapshot();
    m_running = true;
    // The filter the user ended with decides the format, as the command
    // line's file name does.
    const ExportFormat format = exportFormatFor(fileName, filterIndex);
    m_watcher.setFuture(
        QtConcurrent::run([rows = m_rows.get(), &log, fileName, format, progressed] {
            return exportLog(*rows, log, fileName, format, progressed);
        }));
    // m_running is already set, so a slot that asks isRunning() here gets true.
    emit started(total);
}

void ExportCommand::report()
{
    const ExportStatus status = m_watcher.result();
    m_rows.reset();
    m_running = false;
    if (status.ok())
        m_prompter.message(tr("Done"), tr("Export to:") + m_fileName + tr(" complete."),
                           Prompter::Icon::Information, Prompter::Buttons::Ok);
    else if (status.code == ExportStatus::NoData)
        m_prompter.message(m_title, tr("No data"), Prompter::Icon::None, Prompter::Buttons::Ok);
    else
        m_prompter.message(tr("Warning"), status.warningText(), Prompter::Icon::Critical,
                           Prompter::Buttons::Ok);
    emit finished(status.ok());
}
