// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedprompter.h"

#include <QTest>

// Two queues hold the script, one for messages and one for file dialogs, so only the order within
// each kind counts. A request is first recorded in `asked` and shown to onAsked, which may still
// add to the script, and then takes the front of its queue.
Prompter::Answer ScriptedPrompter::message(const QString &title, const QString &text, Icon icon,
                                           Buttons buttons)
{
    asked.push_back({title, text, icon, {}});
    if (onAsked)
        onAsked(asked.back());
    if (m_answers.empty()) {
        // A box with just OK needs no script.
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        unscripted = true;
        qWarning("unscripted question: %s", qPrintable(text));
        return Answer::Cancel;
    }
    // A box with just OK comes here too while answers are queued, and uses one up.
    const Answer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

std::optional<QString> ScriptedPrompter::fileName(const FileRequest &request, int *chosenFilter)
{
    asked.push_back({request.title, QStringLiteral("file:") + request.title, Icon::None, request});
    if (onAsked)
        onAsked(asked.back());
    if (m_paths.empty()) {
        unscripted = true;
        qWarning("unscripted file dialog: %s", qPrintable(request.title));
        return std::nullopt;
    }
    const auto [chosen, path, filter] = m_paths.front();
    m_paths.pop_front();
    // Set for a cancelled dialog as well: -1 gives back the request's own filterIndex, 2 gives 2.
    if (chosenFilter)
        *chosenFilter = filter < 0 ? request.filterIndex : filter;
    if (!chosen)
        return std::nullopt;
    return path;
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const Asked &a : asked)
        out << a.text;
    return out;
}

void ScriptedPrompter::play(const QStringList &steps,
                            const std::function<QString(const QString &)> &path)
{
    // Steps are only queued here: "Yes", "a.txt", "-" leave one answer and two dialog choices, the
    // second a cancel.
    for (const QString &step : steps) {
        if (step == QLatin1String("Yes"))
            answer(Answer::Yes);
        else if (step == QLatin1String("No"))
            answer(Answer::No);
        else if (step == QLatin1String("Cancel"))
            answer(Answer::Cancel);
        else if (step == QLatin1String("-"))
            cancelDialog();
        else
            choose(path(step));
    }
}
