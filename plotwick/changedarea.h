// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QRegion>

#include <algorithm>
#include <array>

// Where a picture changed, as the span of changed rows within each of a few
// equal columns across it. A trace that moves within a band of the chart
// then repaints that band, not the whole area, and the region stays a few
// rectangles however many lines were drawn.
class ChangedArea
{
public:
    static constexpr int Columns = 16;

    // Nothing changed, on a picture of this size.
    void reset(QSize size)
    {
        m_size = size;
        clear();
    }
    void clear()
    {
        m_top.fill(0);
        m_bottom.fill(0);
        m_empty = true;
    }
    void addAll() { add(QRect(QPoint(0, 0), m_size)); }
    void add(const QRect &rect)
    {
        const QRect r = rect & QRect(QPoint(0, 0), m_size);
        if (r.isEmpty())
            return;
        for (int c = column(r.left()), last = column(r.right()); c <= last; ++c) {
            if (m_top[c] >= m_bottom[c]) {
                m_top[c] = r.top();
                m_bottom[c] = r.bottom() + 1;
            } else {
                m_top[c] = std::min(m_top[c], r.top());
                m_bottom[c] = std::max(m_bottom[c], r.bottom() + 1);
            }
        }
        m_empty = false;
    }
    bool isEmpty() const { return m_empty; }

    // The changed parts, neighbours of the same rows joined; `visit` gets
    // each rectangle once.
    template<class Visit>
    void forEachRect(Visit &&visit) const
    {
        if (m_empty)
            return;
        for (int c = 0; c < Columns;) {
            int end = c + 1;
            while (end < Columns && m_top[end] == m_top[c] && m_bottom[end] == m_bottom[c])
                ++end;
            if (m_top[c] < m_bottom[c]) {
                const int left = columnLeft(c);
                visit(QRect(left, m_top[c], columnLeft(end) - left, m_bottom[c] - m_top[c]));
            }
            c = end;
        }
    }
    QRegion region() const
    {
        QRegion region;
        forEachRect([&](const QRect &r) { region += r; });
        return region;
    }

private:
    int column(int x) const
    {
        return std::clamp(int(qint64(x) * Columns / std::max(m_size.width(), 1)), 0, Columns - 1);
    }
    int columnLeft(int c) const
    {
        return int((qint64(c) * m_size.width() + Columns - 1) / Columns);
    }

    QSize m_size;
    std::array<int, Columns> m_top {};
    std::array<int, Columns> m_bottom {};
    bool m_empty = true;
};
