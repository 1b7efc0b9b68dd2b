// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysiscsv.h"

#include "csvwriter.h"
#include "isostamps.h"
#include "loggridmodel.h"
#include "measurementkind.h"
#include "readinglog.h"
#include "showreading.h"

#include <array>
#include <cmath>

namespace {

// Writes the grid's readings as CSV, a header and then one row per reading. A row is built as one
// run of text in a reused buffer while the end of each column is noted, and is then cut into cells
// at those ends. The enumerators index both the ends and the cells, so their order is the column
// order and must match the header's; the main and secondary displays fill three adjacent columns
// each through the same helper.
enum Column {
    Timestamp,
    Function,
    Value,
    UnitColumn,
    Overload,
    SubValue,
    SubUnit,
    SubOverload,
    Columns
};

constexpr double MsPerDay = 86'400'000.0;

// The value of a display in its SI unit, digit for digit: the count with
// its decimal point moved by the unit's prefix ("12.34" mV: 0.01234 V,
// "1.5" kΩ: 1500 Ω).
void appendSiValue(TextBuffer &out, DisplayText text, Unit unit)
{
    // Decimals to show after the prefix is applied: 12.34 mV has 2 - (-3) = 5, and 1.5 kΩ has 1 -
    // 3 = -2, which means two zeros to add.
    const int shift = (text.kind() - DisplayText::Number0) - Measurement::scaleOf(unit).exponent;
    appendShiftedCount(out, text.count(), std::max(shift, 0), u".");
    // A zero count gets no padding, or 0 kΩ would come out as 000.
    if (text.count() != 0) {
        for (int i = shift; i < 0; ++i)
            out.append(u'0');
    }
}

// Value, unit and overload cells of one display.
void appendDisplay(TextBuffer &line, std::array<qsizetype, Columns + 1> &ends, int first,
                   DisplayText text, Unit unit)
{
    const GridValue value = Measurement::valueOf(text, unit);
    // The value only decides whether there is a number; the digits come from the display text, so
    // no floating-point rounding gets in.
    if (value.hasValue())
        appendSiValue(line, text, unit);
    ends[std::size_t(first)] = line.size();
    if (value.state != GridValue::NoValue)
        line.append(QStringView(Measurement::scaleOf(unit).siUnit));
    ends[std::size_t(first + 1)] = line.size();
    line.append(value.state == GridValue::Overload ? u'1' : u'0');
    ends[std::size_t(first + 2)] = line.size();
}

bool isLocalStamp(const ReadingRecord &record)
{
    // The date limits keep the later cast to 32 bits in range, and a NaN fails these comparisons.
    // The time is a fraction of a day, so 1.0 is already out.
    return record.date >= -2e9 && record.date <= 2e9 && record.date == std::trunc(record.date)
        && record.time >= 0.0 && record.time < 1.0;
}

} // namespace

AnalysisCsv::AnalysisCsv(QTimeZone zone)
    : m_zone(std::move(zone))
{
}

QStringList AnalysisCsv::header()
{
    return {QStringLiteral("timestamp"),      QStringLiteral("function"),
            QStringLiteral("value"),          QStringLiteral("unit"),
            QStringLiteral("overload"),       QStringLiteral("secondary_value"),
            QStringLiteral("secondary_unit"), QStringLiteral("secondary_overload")};
}

ExportStatus AnalysisCsv::write(const LogGridModel &grid, const ReadingLog &log,
                                const QString &fileName, const ExportProgress &progress) const
{
    const QString routine = QStringLiteral("ExportIt");
    const int total = grid.readingRowCount();
    if (total == 0)
        return {ExportStatus::NoData,
                routine,
                {ExportError::InvalidArgument, QStringLiteral("No data")}};

    CsvWriter csv(fileName);
    if (!csv.open() || !csv.writeRow(header()))
        return {ExportStatus::Failed, routine, csv.error()};

    IsoStamps stamps(m_zone);
    TextBuffer line;
    std::array<qsizetype, Columns + 1> ends {};
    std::array<QStringView, Columns> cells;
    for (int i = 0; i < total; ++i) {
        line.clear();
        if (log.contains(i) && isLocalStamp(log.at(i))) {
            const ReadingRecord &record = log.at(i);
            // Rounded as the grid rounds, so the stamp is the one it shows.
            const auto ms = std::int32_t(
                std::min<long long>(std::llround(record.time * MsPerDay), MsPerDay - 1));
            // A time so close to midnight that it rounds to 86,400,000 ms is held at 86,399,999,
            // which keeps the stamp on its own day.
            stamps.append(line, std::int32_t(record.date), ms);
        }
        ends[Timestamp] = line.size();
        const LogGridModel::MainCell main = grid.mainCell(i);
        line.append(functionNameView(main.function));
        ends[Function] = line.size();
        appendDisplay(line, ends, Value, main.text, main.unit);
        const LogGridModel::MainCell sub = grid.subCell(i);
        appendDisplay(line, ends, SubValue, sub.text, sub.unit);

        // Viewed only once the row is complete, as appending may move the text. With begin at 23,
        // ends of 30 and 31 give cells of seven characters and one; an end equal to begin gives an
        // empty cell.
        const QStringView text = line.view();
        qsizetype begin = 0;
        for (int c = 0; c < Columns; ++c) {
            cells[std::size_t(c)] = text.sliced(begin, ends[std::size_t(c)] - begin);
            begin = ends[std::size_t(c)];
        }
        if (!csv.writeRow(cells))
            return {ExportStatus::Failed, routine, csv.error()};
        if (progress)
            progress(i + 1, total);
    }
    // Rows below the writer's flush threshold are still in its buffer, so a write error may first
    // show here, after progress has reached the total.
    if (!csv.commit())
        return {ExportStatus::Failed, routine, csv.error()};
    return {};
}
