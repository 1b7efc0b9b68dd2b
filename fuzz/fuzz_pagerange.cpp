// SPDX-License-Identifier: GPL-3.0-or-later
// The print dialog's page range: any text, typed key by key through the key
// filter or pasted whole, is parsed without a hang and yields only pages
// from 0 to the page count; what the filter lets through keeps the
// grammar's shape and prints every page its whole-page elements name, in
// order; page counts follow their
// rule for any reading count, and every page's span lies inside the log.

#include "pagerange.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

void check(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition) {
        std::fprintf(stderr, "page range: %s%s%s\n", what, detail.isEmpty() ? "" : ": ",
                     qPrintable(detail));
        std::abort();
    }
}

// What a typed range must print, whatever else it prints: each element
// that is a whole page k (k within the count) gives page k, and each range
// a-b of whole pages gives a, a + 1, ... up to b or the count, each once
// and in a row; the elements' pages come in the order the elements stand.
void checkElementsPrinted(const QString &text, const QList<double> &pages, int pageCount)
{
    static const QRegularExpression page(QStringLiteral("^\\s*([0-9]{1,6})\\s*$"));
    static const QRegularExpression span(QStringLiteral("^\\s*([0-9]{1,6})-([0-9]{1,6})\\s*$"));
    QString s = text.trimmed();
    if (s.endsWith(u'-'))
        s.chop(1);
    qsizetype cursor = 0;
    const auto expectRun = [&](int from, int to) {
        if (from > to)
            return;
        // The run stands whole somewhere at or after the cursor (elements
        // of other shapes may print pages in between).
        const qsizetype length = qsizetype(to) - from + 1;
        for (qsizetype at = cursor; at + length <= pages.size(); ++at) {
            qsizetype k = 0;
            while (k < length && pages[at + k] == from + k)
                ++k;
            if (k == length) {
                cursor = at + length;
                return;
            }
        }
        check(false, "an element's pages are missing, split or out of order", text);
    };
    for (const QString &element : s.split(u',')) {
        if (const auto m = page.match(element); m.hasMatch()) {
            const int k = m.captured(1).toInt();
            if (k <= pageCount)
                expectRun(k, k);
        } else if (const auto r = span.match(element); r.hasMatch()) {
            expectRun(r.captured(1).toInt(), std::min(r.captured(2).toInt(), pageCount));
        }
    }
}

void checkPages(const QList<double> &pages, int pageCount, qsizetype textLength,
                const QString &text)
{
    // Each element prints at most every page once.
    check(pages.size() <= (textLength / 2 + 1) * qsizetype(pageCount + 1), "too many pages", text);
    for (double k : pages)
        check(k >= 0 && k <= pageCount, "a page outside 0 to the page count", text);
}

void checkSpans(PrintForm form, const QList<double> &pages, int readingCount)
{
    for (double k : pages) {
        const PageSpan s = pageSpan(form, k, readingCount);
        check(s.first >= 0 && s.first <= s.last + 1, "a page's span is reversed");
        if (form == PrintForm::List)
            check(s.last <= readingCount, "a list page past the grid's last row");
        else
            check(s.last <= readingCount - 1, "a trend page past the last record");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const PrintForm form = in.ConsumeBool() ? PrintForm::List : PrintForm::Trend;
    const int per = perPage(form);

    // The page count rule holds for any reading count; the ranges are
    // parsed for logs small enough to list every page.
    const int anyCount = in.ConsumeIntegralInRange(0, std::numeric_limits<int>::max());
    check(pageCount(anyCount, per) == anyCount / per + 1, "the page count rule");
    const int readingCount = in.ConsumeIntegralInRange(0, 100'000);
    const int pages = pageCount(readingCount, per);

    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    // Pasted whole: anything at all.
    const QList<double> pasted = pagesInRange(text, pages);
    checkPages(pasted, pages, text.size(), text);
    checkSpans(form, pasted, readingCount);

    // Typed: each character a key, "\b" Backspace.
    QString box;
    for (QChar key : text) {
        if (!pageRangeKeyAccepted(box, key))
            continue;
        if (key == u'\b')
            box.chop(1);
        else
            box += key;
    }
    static const QRegularExpression shape(QStringLiteral("^([1-9.][0-9.,-]*)?$"));
    check(shape.match(box).hasMatch(), "typed text that starts badly or holds other keys", box);
    check(!box.contains(QStringLiteral(",,")) && !box.contains(QStringLiteral(",-"))
              && !box.contains(QStringLiteral("--")),
          "typed text with an empty element or range end", box);
    check(box.count(u'.') <= 1, "typed text with two decimal points", box);

    const QList<double> typed = pagesInRange(box, pages);
    checkPages(typed, pages, box.size(), box);
    checkElementsPrinted(box, typed, pages);
    checkSpans(form, typed, readingCount);
    return 0;
}
