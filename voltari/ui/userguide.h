// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QTextBrowser;

// Help > Content: the user guide, which is compiled into the program and so
// is there offline and wherever the program runs from.
class UserGuide : public QWidget
{
    Q_OBJECT

public:
    // Where the guide lives among the program's resources.
    static const char *const Source;

    explicit UserGuide(QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};
