// SPDX-License-Identifier: GPL-3.0-or-later
#include "filecommands.h"

#include "dialogfolder.h"
#include "logfileio.h"

#include <QDir>
#include <QFileInfo>

// Turns each file command into questions, dialogs and at most one written file, and returns what
// should become of the log without changing it. newLog() and close() share mayDiscard(), while
// open() and an untitled save() go through saveAs(); each save ends in write(), which also reports
// a failure. A default FileOutcome, Unchanged, stands for a cancelled, refused or failed command,
// so the caller has to act only on the other kinds.
FileCommands::FileCommands(Prompter &prompter, const QString &folder, const QString &title)
    : m_prompter(prompter)
    , m_folder(folder)
    , m_title(title)
{
}

// Only an explicit No discards. Cancel, and an Ok these buttons do not offer, end in Keep, which
// stops the command.
FileCommands::Choice FileCommands::askToSave(const QString &question) const
{
    switch (m_prompter.message(m_title, question, Prompter::Icon::Question,
                               Prompter::Buttons::YesNoCancel)) {
    case Prompter::Answer::Yes:
        return Choice::Save;
    case Prompter::Answer::No:
        return Choice::Discard;
    case Prompter::Answer::Cancel:
    case Prompter::Answer::Ok:
        break;
    }
    return Choice::Keep;
}

Prompter::FileRequest FileCommands::dialogFor(Prompter::FileRequest::Mode mode,
                                              const Log &log) const
{
    Prompter::FileRequest request;
    request.mode = mode;
    request.directory = DialogFolder::forLog(log.fileName, m_folder);
    // An untitled log gets a suggested name in the save dialog only; for Open the name stays
    // blank.
    if (!isUntitled(log.fileName))
        request.fileName = QFileInfo(log.fileName).fileName();
    else if (mode == Prompter::FileRequest::Save)
        request.fileName = QString::fromLatin1(DefaultName);
    request.filters = QStringList(QString::fromLatin1(Filter));
    return request;
}

std::optional<QString> FileCommands::askSavePath(const Log &log)
{
    Prompter::FileRequest request = dialogFor(Prompter::FileRequest::Save, log);
    request.title = tr("Save As");
    request.defaultSuffix = QString::fromLatin1(Extension);
    request.confirmOverwrite = true;
    return m_prompter.fileName(request);
}

bool FileCommands::write(const QString &path, const Log &log)
{
    const LogFileStatus status = WriteLogFile(path, log.records);
    if (status.ok)
        return true;
    m_prompter.message(m_title,
                       tr("The log could not be saved to %1.\n\n%2\n\nThe readings are still here; "
                          "nothing was changed.")
                           .arg(QDir::toNativeSeparators(path), status.error),
                       Prompter::Icon::Critical, Prompter::Buttons::Ok);
    return false;
}

bool FileCommands::saveBefore(const Log &log)
{
    // A cancelled dialog counts as not saved, so mayDiscard() returns false and New or closing
    // stops.
    const std::optional<QString> path = askSavePath(log);
    return path && write(*path, log);
}

bool FileCommands::mayDiscard(const Log &log)
{
    if (!log.modified)
        return true;
    switch (askToSave(tr("Save before quit?"))) {
    case Choice::Save:
        return saveBefore(log);
    case Choice::Discard:
        return true;
    case Choice::Keep:
        break;
    }
    return false;
}

FileOutcome FileCommands::newLog(const Log &log)
{
    if (!mayDiscard(log))
        return {};
    return {FileOutcome::Reset, QString()};
}

FileOutcome FileCommands::open(const Log &log)
{
    FileOutcome before;
    if (log.modified) {
        switch (askToSave(tr("Save old file before reloading?"))) {
        case Choice::Keep:
            return {};
        case Choice::Save:
            // A user who asked to save never chose to discard: without the
            // save, Open ends here.
            before = saveAs(log);
            if (before.kind != FileOutcome::Saved)
                return {};
            break;
        case Choice::Discard:
            break;
        }
    }
    // The log still carries the file name it had before a save above, so the dialog starts from
    // that one.
    Prompter::FileRequest request = dialogFor(Prompter::FileRequest::Open, log);
    request.title = tr("Open");
    const std::optional<QString> path = m_prompter.fileName(request);
    // After a save, `before` is Saved with the new path, and the caller must hear of it even
    // though nothing is opened. Once a file is chosen that outcome is dropped, as the log is about
    // to be replaced.
    if (!path)
        return before;
    return {FileOutcome::Open, *path};
}

FileOutcome FileCommands::save(const Log &log)
{
    // The result is the same Unchanged as for a failed write; the outcome alone does not tell them
    // apart.
    if (!log.modified)
        return {};
    if (isUntitled(log.fileName))
        return saveAs(log);
    // The log's own file is overwritten without a question; confirmation belongs to askSavePath().
    if (!write(log.fileName, log))
        return {};
    return {FileOutcome::Saved, log.fileName};
}

FileOutcome FileCommands::saveAs(const Log &log)
{
    const std::optional<QString> path = askSavePath(log);
    if (!path)
        return {};
    if (log.records.empty()) {
        m_prompter.message(m_title, tr("The log holds no readings to save."),
                           Prompter::Icon::Information, Prompter::Buttons::Ok);
        return {};
    }
    if (!write(*path, log))
        return {};
    // An untitled log stays untitled until the caller takes over this path.
    return {FileOutcome::Saved, *path};
}

FileOutcome FileCommands::close(const Log &log)
{
    if (!mayDiscard(log))
        return {};
    return {FileOutcome::Close, QString()};
}
