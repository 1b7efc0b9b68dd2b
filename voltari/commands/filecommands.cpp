#include "filecommands.h"

#include "prompter.h"
#include "readinglog.h"

#include <QDir>
#include <QStandardPaths>

FileCommands::FileCommands(Prompter &prompter, FileCommandsHost &host, const QString &folder,
                           const QString &title, QObject *parent)
    : QObject(parent)
    , m_prompter(prompter)
    , m_host(host)
    , m_folder(folder)
    , m_title(title)
{
}

QString FileCommands::documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString FileCommands::caption() const
{
    // An untitled log shows where Save would first offer to put it.
    if (m_logFileName == QLatin1String(DefaultName))
        return QStringLiteral("Voltari//")
            + QDir::toNativeSeparators(QDir(m_folder).filePath(m_logFileName));
    return QStringLiteral("Voltari//") + QDir::toNativeSeparators(m_logFileName);
}

std::optional<QString> FileCommands::askSavePath()
{
    Prompter::FileRequest request;
    request.mode = Prompter::FileRequest::Save;
    request.title = tr("Save As");
    request.directory = m_folder;
    request.filters = QStringList(QString::fromLatin1(Filter));
    request.defaultSuffix = QString::fromLatin1(Extension);
    request.confirmOverwrite = true;
    return m_prompter.fileName(request);
}

bool FileCommands::write(const QString &path)
{
    const LogFileStatus status = WriteLogFile(path, m_host.readingLog().records());
    if (status.ok)
        return true;
    m_prompter.message(m_title,
                       tr("The log could not be saved to %1.\n\n%2\n\nThe readings are still here; "
                          "nothing was changed.")
                           .arg(QDir::toNativeSeparators(path), status.error),
                       Prompter::Icon::Critical, Prompter::Buttons::Ok);
    return false;
}

bool FileCommands::saveBefore()
{
    const std::optional<QString> path = askSavePath();
    if (!path)
        return false;
    return write(*path);
}

void FileCommands::resetToUntitled()
{
    m_logModified = false;
    m_host.resetLog();
    m_logFileName = QString::fromLatin1(DefaultName);
    m_host.setCaption(caption());
}

void FileCommands::New_Click()
{
    if (m_logModified) {
        switch (m_prompter.message(m_title, tr("Save before quit?"), Prompter::Icon::Question,
                                   Prompter::Buttons::YesNoCancel)) {
        case Prompter::Answer::Cancel:
        case Prompter::Answer::Ok:
            return;
        case Prompter::Answer::Yes:
            if (!saveBefore())
                return;
            break;
        case Prompter::Answer::No:
            break;
        }
    }
    resetToUntitled();
    emit logCleared();
}

void FileCommands::Open_Click()
{
    if (m_logModified) {
        switch (m_prompter.message(m_title, tr("Save old file before reloading?"),
                                   Prompter::Icon::Question, Prompter::Buttons::YesNoCancel)) {
        case Prompter::Answer::Cancel:
        case Prompter::Answer::Ok:
            return;
        case Prompter::Answer::Yes:
            // Open goes on whether or not the readings were saved.
            SaveAs_Click();
            break;
        case Prompter::Answer::No:
            break;
        }
    }
    Prompter::FileRequest request;
    request.mode = Prompter::FileRequest::Open;
    request.title = tr("Open");
    request.directory = m_folder;
    request.filters = QStringList(QString::fromLatin1(Filter));
    const std::optional<QString> path = m_prompter.fileName(request);
    if (!path)
        return;
    openFile(*path);
}

void FileCommands::openFile(const QString &path)
{
    resetToUntitled();
    m_logFileName = path;
    std::vector<ReadingRecord> records;
    const LogFileStatus status = ReadLogFile(path, records);
    m_host.setCaption(caption());
    emit logOpened(path);
    if (!status.ok) {
        m_prompter.message(
            m_title,
            tr("%1 could not be opened.\n\n%2").arg(QDir::toNativeSeparators(path), status.error),
            Prompter::Icon::Warning, Prompter::Buttons::Ok);
        return;
    }
    if (!records.empty())
        m_host.showOpenedLog(std::move(records));
}

void FileCommands::Save_Click()
{
    if (!m_logModified)
        return;
    if (m_logFileName == QLatin1String(DefaultName)) {
        SaveAs_Click();
        return;
    }
    if (!write(m_logFileName))
        return;
    m_host.setCaption(caption());
    m_logModified = false;
    emit logSaved(m_logFileName);
}

void FileCommands::SaveAs_Click()
{
    const std::optional<QString> path = askSavePath();
    if (!path)
        return;
    if (m_host.readingLog().isEmpty()) {
        m_prompter.message(m_title, tr("The log holds no readings to save."),
                           Prompter::Icon::Information, Prompter::Buttons::Ok);
        return;
    }
    if (!write(*path))
        return;
    m_logFileName = *path;
    m_host.setCaption(caption());
    m_logModified = false;
    emit logSaved(m_logFileName);
}

bool FileCommands::Form_Unload()
{
    if (!m_logModified)
        return true;
    switch (m_prompter.message(m_title, tr("Save before quit?"), Prompter::Icon::Question,
                               Prompter::Buttons::YesNoCancel)) {
    case Prompter::Answer::Yes:
        return saveBefore();
    case Prompter::Answer::No:
        return true;
    default:
        return false;
    }
}

void FileCommands::restoreLog(std::vector<ReadingRecord> records, const QString &fileName)
{
    m_host.resetLog();
    m_logFileName = fileName.isEmpty() ? QString::fromLatin1(DefaultName) : fileName;
    m_host.setCaption(caption());
    if (!records.empty())
        m_host.showOpenedLog(std::move(records));
    m_logModified = true;
}
