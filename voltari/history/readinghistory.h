// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kindseries.h"
#include "logstatistics.h"

#include <cstdint>
#include <functional>
#include <vector>

class LogGridModel;

// Every listed reading sorted into its kind of measurement, with the whole
// log's statistics per kind and each kind's series for charting. Arrival
// times are not copied: they are read from the log by record index, so the
// history adds little to what the log and the grid already hold.
class ReadingHistory
{
public:
    // A record's arrival in seconds (Measurement::validArrivalSeconds) by
    // index; NaN for a stamp that is no date.
    using ArrivalOf = std::function<double(std::int32_t recordIndex)>;
    // Readings further apart than this are not joined by the chart's line:
    // acquisition stopped in between.
    static constexpr double GapSeconds = double(Measurement::BridgeMs) / 1000.0;

    explicit ReadingHistory(ArrivalOf arrival);

    // One listed reading from the grid's compact cell; returns its kind or
    // -1. A reading without a valid stamp has no place on the time axis: it
    // is left out and counted.
    int append(std::uint8_t functionCode, DisplayText mainDisp, Unit unit,
               std::int32_t recordIndex);
    // The grid's reading rows from `firstRow` on (reading row i is record i).
    void appendGridRows(const LogGridModel &grid, int firstRow);
    void clear();

    int kindCount() const { return int(m_series.size()); }
    const MeasurementKind &kind(int k) const { return m_statistics.kinds()[std::size_t(k)].kind; }
    const RunningStats &wholeLog(int k) const { return m_statistics.kinds()[std::size_t(k)].stats; }
    const KindSeries &series(int k) const { return m_series[std::size_t(k)]; }
    // The index of the kind named so ("DC V"), or -1: histories of several
    // meters meet by kind name, since each numbers its kinds as they came.
    int kindIndex(const QString &name) const;
    // The kind of the latest reading listed, or -1.
    int latestKind() const { return m_latestKind; }
    // Readings left out for want of a valid stamp.
    int unstampedCount() const { return m_unstamped; }

    double arrivalAt(int k, std::int64_t position) const
    {
        return m_arrival(series(k).recordIndex(position));
    }
    // The first position of kind k that arrived at or after `seconds`.
    std::int64_t lowerBound(int k, double seconds, std::int64_t from = 0) const;

    // Whether the chart's line joins two neighbouring readings of a kind.
    bool joined(int k, std::int64_t position, std::int64_t next) const;

    // One pixel column of a chart: the readings that arrived in it.
    struct Column
    {
        int x = 0;
        std::int64_t first = 0; // positions [first, last]
        std::int64_t last = 0;
        KindSeries::Summary summary;
        bool joinsPrevious = false; // the line comes from the previous column
    };
    // The columns of kind k over [fromSeconds, toSeconds) at `width` pixels,
    // only those holding readings.
    std::vector<Column> columns(int k, double fromSeconds, double toSeconds, int width) const;

    // Statistics of the readings of kind k that arrived in [from, to].
    RunningStats spanStatistics(int k, double fromSeconds, double toSeconds) const;

    // Whether kind k is a direct current, which carries a charge.
    bool carriesCharge(int k) const { return m_statistics.kinds()[std::size_t(k)].carriesCharge; }
    // The charge in A·s of the whole log's readings of kind k, and of those
    // that arrived in [from, to] (CurrentCharge); 0 for other kinds.
    double wholeLogCharge(int k) const
    {
        return m_statistics.kinds()[std::size_t(k)].charge.coulombs();
    }
    double spanCharge(int k, double fromSeconds, double toSeconds) const;

    std::size_t memoryBytes() const;

private:
    // Readings of a kind per entry of its coarse time index.
    static constexpr std::int64_t CoarseStep = 256;

    ArrivalOf m_arrival;
    LogStatistics m_statistics;
    std::vector<KindSeries> m_series;
    // Per kind, the arrival of every CoarseStep-th reading: a search for a
    // time looks there first and reads only a few stamps from the log.
    std::vector<std::deque<double>> m_coarse;
    int m_latestKind = -1;
    int m_unstamped = 0;
};
