// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompter.h"
#include "readingrecord.h"

#include <QCoreApplication>
#include <QString>

#include <optional>
#include <span>

// What a file command came to. The file commands only ask and write; the
// log session applies the outcome to the log it holds.
struct FileOutcome
{
    enum Kind {
        // Cancelled, failed or nothing to do: the log stays as it was, its
        // unsaved readings and their journal with it.
        Unchanged,
        // The readings are in the file at `path`, the log's file from now on.
        Saved,
        // New: the log is emptied and untitled; its readings were written to
        // a file or the user gave them up.
        Reset,
        // The log is replaced by the file at `path`; its readings were
        // written to a file or the user gave them up.
        Open,
        // Closing goes on; the readings were written to a file or given up.
        Close,
    };
    Kind kind = Unchanged;
    QString path;
};

// New, Open, Save, Save As and closing as the user meets them: the
// questions, the file dialogs, the writing of the log and the report of a
// save that failed. They hold no state of the log: each is given the log
// as it is and says what should become of it. A save that fails changes
// nothing, and neither does a cancelled dialog, so readings the user did
// not give up are never dropped.
class FileCommands
{
    Q_DECLARE_TR_FUNCTIONS(FileCommands)

public:
    static constexpr const char *DefaultName = "default.mas";
    static constexpr const char *Filter = "MAS (*.MAS)";
    static constexpr const char *Extension = "MAS";

    // The log as the commands see it.
    struct Log
    {
        QString fileName; // `LogFileName`: a path, or DefaultName while untitled
        bool modified = false; // `LogModified`: holds readings not yet saved
        std::span<const ReadingRecord> records;
    };

    // `folder` is where the file dialogs of an untitled log start and where
    // it would be saved: the user's documents folder (DialogFolder).
    FileCommands(Prompter &prompter, const QString &folder, const QString &title);

    // A log without a file of its own (exact, case-sensitive comparison).
    static bool isUntitled(const QString &fileName)
    {
        return fileName == QLatin1String(DefaultName);
    }

    // Unsaved readings: "Save before quit?"; Yes saves them under a name
    // the log does not take. Reset, or Unchanged.
    FileOutcome newLog(const Log &log);
    // Unsaved readings: "Save old file before reloading?"; Yes runs Save As,
    // and Open ends there unless that saved them. Then the open dialog:
    // Open, or what came before it (Unchanged, or Saved).
    FileOutcome open(const Log &log);
    // Nothing unsaved: Unchanged. Untitled: Save As. Otherwise writes the
    // log's own file: Saved, or Unchanged when the write failed.
    FileOutcome save(const Log &log);
    // Asks for a name and writes the readings there: Saved, or Unchanged.
    FileOutcome saveAs(const Log &log);
    // Closing: unsaved readings ask "Save before quit?" as New does. Close,
    // or Unchanged to keep the window open.
    FileOutcome close(const Log &log);

private:
    enum class Choice { Save, Discard, Keep };
    Choice askToSave(const QString &question) const;
    // New's and closing's question when readings are unsaved: true when
    // they were saved (under a name the log does not take) or given up.
    bool mayDiscard(const Log &log);
    // The save before New and closing: the dialog, then the write.
    bool saveBefore(const Log &log);
    bool write(const QString &path, const Log &log);
    // The log's dialogs open beside its file with its name filled in; an
    // untitled log's in `m_folder`, offering DefaultName to save under.
    Prompter::FileRequest dialogFor(Prompter::FileRequest::Mode mode, const Log &log) const;
    std::optional<QString> askSavePath(const Log &log);

    Prompter &m_prompter;
    QString m_folder;
    QString m_title;
};
