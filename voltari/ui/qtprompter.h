// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompter.h"

class QWidget;

// Asks with Qt's message boxes and file dialogs, modal to the window;
// notices are boxes of their own that outlive it.
class QtPrompter : public Prompter
{
public:
    explicit QtPrompter(QWidget *parent)
        : m_parent(parent)
    {
    }

    Answer message(const QString &title, const QString &text, Icon icon, Buttons buttons) override;
    std::optional<QString> fileName(const FileRequest &request,
                                    int *chosenFilter = nullptr) override;
    void notice(const QString &title, const QString &text) override;

private:
    QWidget *m_parent;
};
