// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompter.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

// A prompter that answers from a script and remembers what it was asked.
// An unscripted question fails the test that asked it.
class ScriptedPrompter : public Prompter
{
public:
    struct Asked
    {
        QString title;
        QString text; // the message, or "file:" and the dialog's title
        Icon icon = Icon::None;
        FileRequest request;
    };

    // Answers in order: messages take answers, file dialogs take paths
    // (or a cancel).
    void answer(Answer a) { m_answers.push_back(a); }
    // A path, and the filter (from 0) the user ends with: -1 keeps the one
    // the dialog selected first.
    void choose(const QString &path, int filter = -1) { m_paths.push_back({true, path, filter}); }
    void cancelDialog() { m_paths.push_back({false, QString(), -1}); }
    // A script in words, as test tables write it: "Yes", "No" and "Cancel"
    // answer messages, "-" cancels a file dialog, any other step is a file
    // name that `path` turns into the path chosen.
    void play(const QStringList &steps, const std::function<QString(const QString &)> &path);

    Answer message(const QString &title, const QString &text, Icon icon, Buttons buttons) override;
    std::optional<QString> fileName(const FileRequest &request,
                                    int *chosenFilter = nullptr) override;
    void notice(const QString &title, const QString &text) override
    {
        notices.push_back({title, text, Icon::Information, {}});
    }

    QList<Asked> asked;
    // What was told without a question.
    QList<Asked> notices;
    // Called with each question as it is asked, before it is answered: a
    // test looks there at what the program had done by then.
    std::function<void(const Asked &)> onAsked;
    // The texts of everything asked, in order, for quick comparisons.
    QStringList texts() const;
    bool unscripted = false;
    // Every scripted answer and dialog choice was taken.
    bool scriptDone() const { return m_answers.empty() && m_paths.empty(); }

private:
    std::deque<Answer> m_answers;
    struct Choice
    {
        bool chosen;
        QString path;
        int filter;
    };
    std::deque<Choice> m_paths;
};
