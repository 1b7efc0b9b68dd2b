// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Everything the program asks the user goes through one prompter: message
// boxes and file dialogs. The window uses Qt's dialogs; tests script the
// answers and check what was asked.
class Prompter
{
public:
    enum class Icon { None, Question, Information, Warning, Critical };
    enum class Buttons { Ok, YesNo, YesNoCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    struct FileRequest
    {
        // Folder: an existing folder is chosen (filters do not apply).
        enum Mode { Open, Save, Folder } mode = Open;
        QString title;
        QString directory;
        QString fileName; // preselected
        QStringList filters; // Qt style, "MAS (*.MAS)"
        int filterIndex = 0; // the one selected first
        QString defaultSuffix; // without the dot
        bool confirmOverwrite = false;
    };

    virtual ~Prompter() = default;

    virtual Answer message(const QString &title, const QString &text, Icon icon, Buttons buttons)
        = 0;
    // The chosen path, or nothing when the user cancelled. `chosenFilter`
    // receives the index of the filter selected at the end.
    virtual std::optional<QString> fileName(const FileRequest &request, int *chosenFilter = nullptr)
        = 0;
    // Tells without waiting for an answer; what is said stays to be read
    // after the window has closed.
    virtual void notice(const QString &title, const QString &text) = 0;
};
