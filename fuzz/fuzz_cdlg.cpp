// SPDX-License-Identifier: GPL-3.0-or-later
// CDLG's filter conversion and pairs against any filter text, and the save
// dialog's round trip for filters made of description/pattern pairs: every
// pair comes back whole, the dialog is offered every pair, and the pair the
// user chose is the one returned.

#include "cdlg.h"
#include "prompter.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Answers the one save dialog with a path (or a cancel) and a filter, and
// keeps what it was asked.
class OnePathPrompter : public Prompter
{
public:
    // An empty optional for the path stands for the user cancelling. The filter counts from 0, one
    // less than the index the caller of the dialog gets back.
    OnePathPrompter(std::optional<QString> path, int filter)
        : m_path(std::move(path))
        , m_filter(filter)
    {
    }
    Answer message(const QString &, const QString &, Icon, Buttons) override { return Answer::Ok; }
    // Reports the filter even when the path is a cancel, so the check that a cancelled dialog
    // returns index 0 also covers a prompter that has set one.
    std::optional<QString> fileName(const FileRequest &request, int *chosenFilter) override
    {
        asked = request;
        if (chosenFilter)
            *chosenFilter = m_filter;
        return m_path;
    }
    void notice(const QString &, const QString &) override { }
    // A copy, so it can still be read after the call that passed the request has returned.
    FileRequest asked;

private:
    std::optional<QString> m_path;
    int m_filter;
};

const QChar Nul(0);

// Aborting makes the fuzzer keep the input as a crash, in builds with assertions off too.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "CDLG: %s\n", what);
        std::abort();
    }
}

bool isSeparator(QChar c)
{
    return c == u'|' || c == u':';
}

// The limit counts bytes, not characters. The explicit size keeps NULs inside the text, and
// invalid UTF-8 turns into replacement characters.
QString textFrom(FuzzedDataProvider &in, std::size_t maxBytes)
{
    const std::string bytes = in.ConsumeRandomLengthString(maxBytes);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Any filter text: conversion, pairs and name filters.
void checkAnyFilter(const QString &filter)
{
    const QString converted = CDLG::convertFilter(filter);
    // Must come first, since the loop below indexes the converted text by the filter's positions.
    // "A|B" becomes A, NUL, B, NUL, NUL: 3 characters grow to 5.
    check(converted.size() == filter.size() + 2, "converted length");
    for (qsizetype i = 0; i < filter.size(); ++i)
        check(converted[i] == (isSeparator(filter[i]) ? Nul : filter[i]), "a character converted");
    check(converted.endsWith(QString(2, Nul)), "two NULs end the list");

    // Pair n is the texts 2n - 1 and 2n between NULs, joined by their NUL.
    const QStringList pieces = converted.split(Nul);
    const qsizetype nuls = pieces.size() - 1;
    // Runs from below the first pair to past the last. "A|B" has 3 NULs and 4 pieces: pair 1 is A
    // NUL B, pair 2 is a lone NUL between two empty texts, and pair 3 would need 5 NULs, so it is
    // empty.
    for (int n = -1; n <= nuls / 2 + 2; ++n) {
        const QString expected
            = n >= 1 && nuls >= 2 * n - 1 ? pieces[2 * n - 2] + Nul + pieces[2 * n - 1] : QString();
        check(CDLG::FilterPair(converted, n) == expected, "a filter pair");
    }

    const QStringList names = CDLG::nameFilters(converted);
    check(names.size() <= nuls / 2, "more name filters than pairs");
    for (const QString &name : names)
        check(!name.isEmpty(), "an empty name filter");
}

// A description or pattern: no separators and no NUL.
QString partFrom(FuzzedDataProvider &in)
{
    QString s = textFrom(in, 24);
    s.removeIf([](QChar c) { return isSeparator(c) || c == Nul; });
    return s;
}

QString nameFilterFor(const QString &description, const QString &pattern)
{
    if (description.endsWith(u'(' + pattern + u')'))
        return description;
    QString shown = pattern;
    shown.replace(u';', u' ');
    if (shown == u"*.*")
        shown = QStringLiteral("*");
    return description + QStringLiteral(" (") + shown + u')';
}

void checkRoundTrip(FuzzedDataProvider &in)
{
    QStringList descriptions;
    QStringList patterns;
    QString filter;
    const int count = in.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < count; ++i) {
        QString description = partFrom(in);
        // A description is never empty here, while a pattern may be.
        if (description.isEmpty())
            description = QStringLiteral("Files");
        const QString pattern = partFrom(in);
        descriptions << description;
        patterns << pattern;
        if (i > 0)
            filter += in.ConsumeBool() ? u'|' : u':';
        filter += description + (in.ConsumeBool() ? u'|' : u':') + pattern;
    }
    checkAnyFilter(filter);

    const QString converted = CDLG::convertFilter(filter);
    QStringList expectedNames;
    for (int i = 0; i < count; ++i) {
        check(CDLG::FilterPair(converted, i + 1) == descriptions[i] + Nul + patterns[i],
              "a pair does not come back whole");
        expectedNames << nameFilterFor(descriptions[i], patterns[i]);
    }
    // The filter has 2 * count - 1 separators, so 2 * count + 1 NULs once converted: just enough
    // for one more pair of two empty texts, which is a NUL and not an empty string.
    check(CDLG::FilterPair(converted, count + 1) == QString(Nul), "the pair after the last");
    check(CDLG::nameFilters(converted) == expectedNames, "the name filters offered");

    const int chosen = in.ConsumeIntegralInRange(0, count - 1);
    // Counts from 1 and strays outside the list on both sides. With 3 pairs, -2 must show filter 0
    // and 5 must show filter 2.
    const int initialIndex = in.ConsumeIntegralInRange(-2, count + 2);
    const bool overwritePrompt = in.ConsumeBool();
    const int flagsIn = in.ConsumeIntegral<int>();
    QString path = textFrom(in, 40);
    const bool cancel = path.isEmpty() || in.ConsumeBool();
    if (path.isEmpty())
        path = QStringLiteral("/tmp/out.xls");

    OnePathPrompter prompter(cancel ? std::nullopt : std::optional<QString>(path), chosen);
    CDLG dlg(prompter);
    const Prompter::FileRequest &asked = prompter.asked;
    // Filled beforehand so that a cancel that leaves the outputs untouched fails the checks.
    QString fileName = QStringLiteral("before");
    QString title = QStringLiteral("before");
    QString filterInOut = filter;
    int index = initialIndex;
    int flags = flagsIn;
    const bool confirmed = dlg.VBGetSaveFileName(
        fileName, title, overwritePrompt, filterInOut, index, QStringLiteral("/tmp"),
        QStringLiteral("Export to:"), QStringLiteral("*.xls"), -1, flags);
    check(asked.filters == expectedNames, "the dialog is not offered every pair");
    check(asked.filterIndex == qBound(0, initialIndex - 1, count - 1), "the filter first shown");
    check(asked.confirmOverwrite == overwritePrompt, "the overwrite prompt");
    check(confirmed == !cancel, "the result");
    check(dlg.APIReturn() == (cancel ? 0 : 1), "APIReturn");
    if (cancel) {
        check(fileName.isEmpty() && title.isEmpty() && filterInOut.isEmpty() && index == 0
                  && flags == 0,
              "a cancelled dialog's outputs");
        return;
    }
    check(fileName == path, "the chosen path");
    check(title == QFileInfo(path).fileName(), "the chosen file title");
    check(index == chosen + 1, "the chosen filter's index");
    check(filterInOut == descriptions[chosen] + Nul + patterns[chosen], "the chosen pair");
    // Bits 0x20 and 0x40 are cleared, 0x4 is set, and the caller's other bits stay, 0x2 included
    // even without the prompt. Flags 0x61 with the prompt give 0x2 | 0x1 | 0x4 = 0x7.
    check(flags == ((overwritePrompt ? 0x2 : 0) | (flagsIn & ~0x60) | 0x4), "the option bits");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // The order in which values are drawn decides what an input means, so changing it gives saved
    // inputs another meaning.
    if (in.ConsumeBool()) {
        checkAnyFilter(textFrom(in, size));
        return 0;
    }
    checkRoundTrip(in);
    return 0;
}
