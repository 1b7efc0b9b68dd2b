// The print dialog's page range: any text, typed key by key through the key
// filter or pasted whole, is parsed without a hang and yields only pages
// from 0 to the page count; what the filter lets through keeps the
// grammar's shape and parses as the grammar says; page counts follow their
// rule for any reading count, and every page's span lies inside the log.

#include "pagerange.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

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

// A page number: digits with at most one decimal point.
std::optional<double> number(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    const double value = t.toDouble();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The pages a well-formed range prints, element by element.
QList<double> grammarPages(const QString &text, int pages)
{
    QString s = text.trimmed();
    if (s.endsWith(u'-'))
        s.chop(1);
    QList<double> out;
    if (s.isEmpty())
        return out;
    for (const QString &element : s.split(u',')) {
        if (const auto k = number(element)) {
            if (*k <= pages)
                out << *k;
            continue;
        }
        const QStringList parts = element.trimmed().split(u'-');
        const auto a = parts.size() >= 2 ? number(parts[0]) : std::nullopt;
        const auto b = parts.size() >= 2 ? number(parts[1]) : std::nullopt;
        if (!a || !b)
            continue;
        for (double j = std::nearbyint(*a); j <= std::min(std::nearbyint(*b), double(pages)); ++j)
            out << j;
    }
    return out;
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
    check(typed == grammarPages(box, pages), "typed text parsed against the grammar", box);
    checkSpans(form, typed, readingCount);
    return 0;
}
