#pragma once

#include "logfileio.h"

#include <QObject>
#include <QString>

#include <vector>

class Prompter;
class ReadingLog;

// What the file commands need from the window that holds the log.
class FileCommandsHost
{
public:
    virtual ~FileCommandsHost() = default;

    virtual const ReadingLog &readingLog() const = 0;
    // New's reset: no readings, the grid and chart at start-up, the value
    // displays showing dashes.
    virtual void resetLog() = 0;
    // Shows an opened log's records as if they had just been received.
    virtual void showOpenedLog(std::vector<ReadingRecord> records) = 0;
    virtual void setCaption(const QString &caption) = 0;
};

// New, Open, Save, Save As and closing: which file the log belongs to,
// whether it holds unsaved readings, and what the caption says. A save
// that fails says so and changes nothing; a failed save before New or
// closing cancels that command.
class FileCommands : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *DefaultName = "default.mas";
    static constexpr const char *Filter = "MAS (*.MAS)";
    static constexpr const char *Extension = "MAS";

    // `folder` is where the file dialogs start and where an untitled log
    // would be saved: the user's documents folder.
    FileCommands(Prompter &prompter, FileCommandsHost &host, const QString &folder,
                 const QString &title, QObject *parent = nullptr);

    // The user's documents folder, or the home folder when there is none.
    static QString documentsFolder();

    QString LogFileName() const { return m_logFileName; }
    bool LogModified() const { return m_logModified; }
    // Every accepted reading makes the log modified.
    void readingAdded() { m_logModified = true; }

    // The caption for the current file, "Voltari//" and a path.
    QString caption() const;

    void New_Click();
    void Open_Click();
    void Save_Click();
    void SaveAs_Click();
    // Opens a file without asking for its name (the command line's file).
    void openFile(const QString &path);
    // Closing: false when the user chose to keep the window open.
    bool Form_Unload();
    // Shows a log recovered at start-up under its file's name (untitled
    // when `fileName` is empty), holding unsaved readings.
    void restoreLog(std::vector<ReadingRecord> records, const QString &fileName);

signals:
    // What the log's readings belong to changed, for the journal: a file
    // was opened (before its replay), saved (the save succeeded), or the
    // log was emptied by New.
    void logOpened(const QString &path);
    void logSaved(const QString &path);
    void logCleared();

private:
    bool saveBefore();
    bool write(const QString &path);
    std::optional<QString> askSavePath();
    void resetToUntitled();

    Prompter &m_prompter;
    FileCommandsHost &m_host;
    QString m_folder;
    QString m_title;
    QString m_logFileName = QString::fromLatin1(DefaultName);
    bool m_logModified = false;
};
