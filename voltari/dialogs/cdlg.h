// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class Prompter;

// The common dialogs the program asks for a file name with. A filter is a
// list of description and pattern texts separated by "|" or ":", such as
// "Excel Workbook (*.xls)|*.xls".
class CDLG
{
public:
    // The dialogs are shown through `prompter`: Qt's dialogs in the window,
    // a script in tests.
    explicit CDLG(Prompter &prompter);

    // 1 after a confirmed dialog, 0 after a cancelled one.
    int APIReturn() const { return m_apiReturn; }

    // Asks for a file to save to. Confirmed: true, Filename the path,
    // FileTitle its name without the folder, Filter the chosen pair (with a
    // NUL between description and pattern), FilterIndex its number from 1,
    // flags the option bits. Cancelled: false, and those outputs "" or 0.
    bool VBGetSaveFileName(QString &Filename, QString &FileTitle, bool OverWritePrompt,
                           QString &Filter, int &FilterIndex, const QString &InitDir,
                           const QString &DlgTitle, const QString &DefaultExt, qintptr Owner,
                           int &flags, bool Hook = false);

    // Option bits of the save dialog.
    enum Flags {
        OverwritePrompt = 0x2,
        HideReadOnly = 0x4,
        EnableHook = 0x20,
        EnableTemplate = 0x40
    };

    // Every "|" and ":" becomes a NUL, and two NULs end the text.
    static QString convertFilter(QStringView filter);
    // The n-th (from 1) description, NUL, pattern of a converted filter;
    // "" when there is no such pair.
    static QString FilterPair(QStringView convertedFilter, int n);
    // The converted filter's pairs as Qt name filters, "Description (*.a *.b)";
    // a description that already ends with its patterns is kept as it is.
    static QStringList nameFilters(QStringView convertedFilter);

private:
    Prompter &m_prompter;
    int m_apiReturn = 0;
};
