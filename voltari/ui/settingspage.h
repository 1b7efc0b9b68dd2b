// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// One page of the settings dialog: its name in the dialog's list, and the
// check OK runs before the dialog keeps anything.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    struct Problem
    {
        QString message;
        QWidget *field = nullptr; // where to correct it
    };

    using QWidget::QWidget;

    virtual QString title() const = 0;
    // Nothing when the page's values can be kept; otherwise what is wrong.
    virtual std::optional<Problem> check() const = 0;

signals:
    // A value changed: a problem shown for it may be gone.
    void edited();
};
