// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

// What the heading of every printed page names: the log file and the day
// of printing.
struct PrintHeading
{
    QString logFileName;
    QDate printDate;
};
