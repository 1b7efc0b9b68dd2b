// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logstatistics.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class LogGridModel;
class ReadingLog;
class XlsxSheetRows;
struct lxw_chart;
struct lxw_format;
struct lxw_workbook;
struct lxw_worksheet;

// What the .xlsx export shows beside the readings: the statistics per kind
// of measurement, as `voltari-cli stats` gives them, and a chart of the
// most frequent kind's values against arrival time. Gathered reading by
// reading while the readings are written, so the log is walked once.
class XlsxSummary
{
public:
    XlsxSummary(const LogGridModel &grid, const ReadingLog &log);

    // Counts reading `index` (from 0: grid row index + 1, log record index).
    void add(int index);

    struct Formats
    {
        lxw_format *header;
        lxw_format *stamp; // a date with a time of day
        const char *time; // the number format of a time of day
    };
    // The sheet "Statistics": one row per kind under a header.
    void writeStatistics(lxw_worksheet *sheet, const Formats &formats) const;
    // The charted kind's readings that have a value and a stamp a sheet
    // holds, by index; empty when there is nothing to chart.
    std::vector<int> chartPoints() const;
    // The layout of the points on `data` (columns of arrival and value,
    // continuing in further column pairs after `rowsPerSheet` points) with
    // its header row, and the chart over them. The points' rows come from
    // writeChartRows.
    void writeChart(const std::vector<int> &points, lxw_worksheet *data, const char *dataName,
                    lxw_chart *chart, const Formats &formats, int rowsPerSheet) const;
    // The points' rows as writeChart lays them out, into `rows` (the arrival
    // with style `stampStyle`); `flush` is called after each row and stops
    // the writing when it returns false. Gives the last row and column that
    // hold a point (from 1 and 0).
    struct ChartRange
    {
        int lastRow = 1;
        int lastColumn = 1;
    };
    bool writeChartRows(const std::vector<int> &points, int rowsPerSheet, int stampStyle,
                        XlsxSheetRows &rows, const std::function<bool()> &flush,
                        ChartRange *range) const;

private:
    static constexpr std::uint8_t NoKind = 255;

    // The kind the chart shows, or -1 when no kind has a value.
    int chartedKind() const;

    const LogGridModel &m_grid;
    const ReadingLog &m_log;
    LogStatistics m_statistics;
    // Each reading's kind, so the chart finds its readings without
    // counting again; values come back from the grid's compact cells.
    std::vector<std::uint8_t> m_kinds;
};
