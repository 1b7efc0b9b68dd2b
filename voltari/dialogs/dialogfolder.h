// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the file dialogs open. An account need not have a documents folder:
// the desktop names one (~/Documents, or what user-dirs.dirs says) whether
// it exists or not, and a dialog told to open in a folder that is not there
// takes its name for the file name to fill in.
class DialogFolder
{
public:
    // The user's documents folder when it exists, else the home folder.
    static QString documents();
    // Where a dialog about the log `logFileName` opens: beside a log that
    // has a file of its own (a full path) while its folder is there, else in
    // `untitledFolder`.
    static QString forLog(const QString &logFileName, const QString &untitledFolder);
};
