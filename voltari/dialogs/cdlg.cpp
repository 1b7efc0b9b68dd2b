// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdlg.h"

#include "prompter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Asks through the prompter for the name of a file to save to, translating between the caller's
// filter text and Qt's name filters. The text first becomes a NUL-separated list, which is walked
// two texts at a time to fill the request. After a confirmed dialog the same list yields the pair
// handed back, so the chosen number must count pairs in the order nameFilters gave them.
CDLG::CDLG(Prompter &prompter)
    : m_prompter(prompter)
{
}

QString CDLG::convertFilter(QStringView filter)
{
    QString out = filter.toString();
    for (QChar &c : out) {
        if (c == u'|' || c == u':')
            c = QChar(0);
    }
    // The first NUL ends the last pattern; the second reads as an empty description, where
    // nameFilters stops.
    out += QChar(0);
    out += QChar(0);
    return out;
}

QString CDLG::FilterPair(QStringView convertedFilter, int n)
{
    qsizetype at = 0;
    for (;;) {
        const qsizetype first = convertedFilter.indexOf(QChar(0), at);
        if (first < 0)
            return {};
        const qsizetype second = convertedFilter.indexOf(QChar(0), first + 1);
        const qsizetype end = second < 0 ? convertedFilter.size() : second;
        if (n == 1)
            return convertedFilter.sliced(at, end - at).toString();
        if (second < 0)
            return {};
        // For A, NUL, *.a, NUL, B, NUL, *.b and n = 2, the first pass finds NULs at 1 and 5 and
        // goes on from 6; the second pass returns B, NUL, *.b.
        at = second + 1;
        --n;
    }
}

QStringList CDLG::nameFilters(QStringView convertedFilter)
{
    QStringList filters;
    for (int n = 1;; ++n) {
        const QString pair = FilterPair(convertedFilter, n);
        const qsizetype nul = pair.indexOf(QChar(0));
        if (nul <= 0)
            break; // no pair, or the two NULs that end the list
        const QString description = pair.first(nul);
        QString patterns = pair.sliced(nul + 1);
        patterns.replace(u';', u' ');
        if (patterns == u"*.*")
            patterns = QStringLiteral("*"); // every file, with a dot or not
        const QString shown = QStringLiteral("(%1)").arg(pair.sliced(nul + 1));
        filters << (description.endsWith(shown)
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return filters;
}

bool CDLG::VBGetSaveFileName(QString &Filename, QString &FileTitle, bool OverWritePrompt,
                             QString &Filter, int &FilterIndex, const QString &InitDir,
                             const QString &DlgTitle, const QString &DefaultExt, qintptr Owner,
                             int &flags, bool Hook)
{
    Q_UNUSED(Hook); // no hook is ever installed
    m_apiReturn = 0;

    const QString converted = convertFilter(Filter);
    // These bits are only reported back in flags; the request itself follows OverWritePrompt.
    const int optionBits = (OverWritePrompt ? OverwritePrompt : 0)
        | (flags & ~(EnableHook | EnableTemplate)) | HideReadOnly;

    Q_UNUSED(Owner); // the prompter knows the window it asks over
    Prompter::FileRequest request;
    request.mode = Prompter::FileRequest::Save;
    request.fileName = Filename;
    request.filters = nameFilters(converted);
    // From a number counted from 1 to an index inside the list: with two filters, 0 gives 0 and 5
    // gives 1; with none it is 0.
    request.filterIndex = qBound(0, FilterIndex - 1, qMax(0, int(request.filters.size()) - 1));
    request.directory = InitDir;
    request.title = DlgTitle;
    request.defaultSuffix = DefaultExt;
    while (request.defaultSuffix.startsWith(u'*') || request.defaultSuffix.startsWith(u'.'))
        request.defaultSuffix.remove(0, 1);
    request.confirmOverwrite = OverWritePrompt;

    // Starts at the preselected filter, which stands if the prompter leaves it untouched.
    int chosenFilter = request.filterIndex;
    const std::optional<QString> path = m_prompter.fileName(request, &chosenFilter);
    if (!path || path->isEmpty()) {
        Filename.clear();
        FileTitle.clear();
        flags = 0;
        FilterIndex = 0;
        // Filter is input as well as output, so a caller must fill it again before asking anew.
        Filter.clear();
        return false;
    }
    m_apiReturn = 1;
    Filename = QDir::toNativeSeparators(*path);
    FileTitle = QFileInfo(*path).fileName();
    flags = optionBits;
    FilterIndex = std::max(chosenFilter, 0) + 1;
    Filter = FilterPair(converted, FilterIndex);
    return true;
}
