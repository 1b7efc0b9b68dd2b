// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "elidedlabel.h"

#include <QStringList>
#include <QTimer>

// Notes at the foot of the window, one at a time and never in the way:
// each stays at least a few seconds, so one that follows at once (the
// connection after what an earlier run left) does not hide it, and the
// last goes after a while.
class NoteLine : public ElidedLabel
{
    Q_OBJECT

public:
    static constexpr int MinimumMs = 4000;
    static constexpr int ShownMs = 20000;
    // Notes waiting their turn at most; the oldest give way.
    static constexpr int MaxWaiting = 5;

    explicit NoteLine(QWidget *parent = nullptr);

    void add(const QString &text);
    void clear();

private:
    void showNext();

    QStringList m_waiting;
    QTimer m_minimum;
    QTimer m_expiry;
};
