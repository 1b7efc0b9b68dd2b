// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QList>
#include <QString>

// The two printouts and their page sizes.
enum class PrintForm {
    List, // rows of the log grid below its headings, 48 to a page
    Trend, // records of the reading log, 100 to a page
};

inline constexpr int ListRowsPerPage = 48;
// The trend page's own size, not the main chart's window (TrendWindowSize,
// 99 records): pages divide the log into consecutive spans, and the page
// count follows from this number, while the window slides over the log.
// Both fit a plot 100 units wide, one record a unit; neither follows from
// the other.
inline constexpr int TrendRecordsPerPage = 100;

constexpr int perPage(PrintForm form)
{
    return form == PrintForm::List ? ListRowsPerPage : TrendRecordsPerPage;
}

// The pages a printout of `readingCount` readings has: the whole part of
// count / per page, plus one. An empty log has one page, and a count that
// fills its last page exactly has one page more.
int pageCount(int readingCount, int perPage);

// Whether a key typed into the page range box is taken, given the box's
// text before it. Digits, ",", "-", "." and Backspace (u'\b') may pass;
// everything else is refused.
bool pageRangeKeyAccepted(const QString &boxText, QChar key);

// The pages a page range text prints, in order: elements separated by ",",
// each a page number (decimals allowed: 1.5 is the page that starts half
// way through page 2's predecessor) or a range a-b of whole pages. Pages
// above `pageCount` are left out; a trailing "-" is dropped, so "5-" is
// page 5 alone. Elements that are neither print nothing.
QList<double> pagesInRange(const QString &rangeText, int pageCount);

// Pages 1 to `pageCount`: what "all" prints.
QList<double> allPages(int pageCount);

// The span of the reading log page `page` stands for: list pages print grid
// rows first + 1 to last + 1, trend pages records first to last. A trend
// page past the last record has first > last.
struct PageSpan
{
    int first = 0;
    int last = -1;
    friend bool operator==(const PageSpan &, const PageSpan &) = default;
};
PageSpan pageSpan(PrintForm form, double page, int readingCount);
