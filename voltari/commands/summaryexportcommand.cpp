// SPDX-License-Identifier: GPL-3.0-or-later
#include "summaryexportcommand.h"

#include "intervalsummary.h"
#include "loggridmodel.h"
#include "prompter.h"
#include "readinglog.h"
#include "summaryexport.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace {

// Readings summed between two looks at the cancel flag: a few
// milliseconds of work.
constexpr int Step = 1 << 16;

} // namespace

SummaryExportCommand::SummaryExportCommand(Prompter &prompter, const QString &title,
                                           const QString &folder, QObject *parent)
    : QObject(parent)
    , m_prompter(prompter)
    , m_title(title)
    , m_folder(folder)
{
    // The watcher signals in this object's thread, so report() can show messages and touch plain
    // members without locking.
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &SummaryExportCommand::report);
}

SummaryExportCommand::~SummaryExportCommand()
{
    // The flag goes up before the wait, so the worker stops at its next look instead of summing
    // everything left. The wait is needed because the worker uses this object through its captured
    // pointer.
    m_cancel = true;
    m_watcher.waitForFinished();
}

QStringList SummaryExportCommand::filters()
{
    return {tr("Comma-separated values (*.csv)"), tr("Excel Workbook 2007+ (*.xlsx)")};
}

void SummaryExportCommand::run(const LogGridModel &grid, const ReadingLog &log,
                               const QString &logFile, qint64 intervalMs, const KindLimits &limits)
{
    // One export at a time: a second would replace m_fileName, which report() still has to show,
    // and lower a cancel already asked for.
    if (isRunning())
        return;
    if (log.isEmpty()) {
        m_prompter.message(m_title, tr("No data"), Prompter::Icon::None, Prompter::Buttons::Ok);
        return;
    }
    const QFileInfo saved(logFile);
    Prompter::FileRequest request;
    request.mode = Prompter::FileRequest::Save;
    request.title = tr("Export Summary to:");
    // A relative or empty log path, or a folder that no longer exists, falls back to m_folder.
    request.directory
        = saved.isAbsolute() && saved.dir().exists() ? saved.absolutePath() : m_folder;
    // Only the last suffix is dropped: "run.1.log" suggests "run.1-summary.csv".
    request.fileName = (saved.completeBaseName().isEmpty() ? QStringLiteral("summary")
                                                           : saved.completeBaseName())
        + QStringLiteral("-summary.csv");
    request.filters = filters();
    request.defaultSuffix = QStringLiteral("csv");
    request.confirmOverwrite = true;
    int chosen = 0;
    const std::optional<QString> fileName = m_prompter.fileName(request, &chosen);
    if (!fileName || fileName->isEmpty())
        return;

    m_fileName = *fileName;
    // A typed suffix outranks the chosen filter, whose index follows filters(). With filter 1,
    // "a.csv" stays CSV while "a.txt" gets workbook content.
    const bool xlsx = m_fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
        || (chosen == 1 && !m_fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive));
    const int total = grid.readingRowCount();
    // The worker reads copies: the window's grid and log go on serving the
    // view, and readings may go on arriving.
    std::shared_ptr<const LogGridModel> rows(grid.snapshot());
    auto records
        = std::make_shared<std::vector<ReadingRecord>>(log.records().begin(), log.records().end());
    // Lowered before the worker starts; a cancel left from an earlier run would otherwise end this
    // one at its first step.
    m_cancel = false;
    m_running = true;
    const QString target = m_fileName;
    m_watcher.setFuture(
        QtConcurrent::run([this, rows, records, target, xlsx, intervalMs, limits, total] {
            IntervalSummary summary(intervalMs, limits);
            // With 150000 rows the ranges are 0 to 65536, 65536 to 131072 and 131072 to 150000,
            // the end being exclusive.
            for (int first = 0; first < total; first += Step) {
                if (m_cancel)
                    return Outcome {{}, true};
                const int end = std::min(total, first + Step);
                summary.addGridRows(*rows, *records, first, end);
                // Queued, so progress() is emitted in this object's thread and not the worker's.
                QMetaObject::invokeMethod(
                    this, [this, end, total] { emit progress(end, total); }, Qt::QueuedConnection);
            }
            // Catches a cancel raised during the last step. This is the final look at the flag:
            // once writing begins, it runs to its end.
            if (m_cancel)
                return Outcome {{}, true};
            return Outcome {SummaryExport::write(summary, target,
                                                 xlsx ? ExportFormat::Xlsx : ExportFormat::Csv),
                            false};
        }));
    emit started(total);
}

void SummaryExportCommand::report()
{
    const Outcome outcome = m_watcher.result();
    m_running = false;
    const ExportStatus &status = outcome.status;
    if (outcome.cancelled) {
        // The user asked for it: nothing to say, nothing written.
    } else if (status.ok()) {
        m_prompter.message(tr("Done"), tr("Export Summary to:") + m_fileName + tr(" complete."),
                           Prompter::Icon::Information, Prompter::Buttons::Ok);
    } else if (status.code == ExportStatus::NoData) {
        m_prompter.message(m_title, tr("No data"), Prompter::Icon::None, Prompter::Buttons::Ok);
    } else {
        m_prompter.message(tr("Warning"), status.error.description, Prompter::Icon::Critical,
                           Prompter::Buttons::Ok);
    }
    // A cancelled outcome carries a default status that no write produced, so ok() alone cannot
    // tell that a file exists.
    emit finished(status.ok() && !outcome.cancelled);
}
