// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QTimer>

#include <memory>
#include <vector>

class MeterSession;

// The window's meters as a table: name, port, state, the latest reading
// as the meter shows it, readings per second and, while publishing, the
// broker's state. Rates and readings are looked at once a second, not per
// reading: a list that redrew with every frame would cost more than the
// readings themselves.
class MeterListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Port, State, Reading, Rate, Broker, ColumnCount };
    static constexpr int RefreshMs = 1000;

    explicit MeterListModel(const std::vector<std::unique_ptr<MeterSession>> &meters,
                            QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The list of meters changed: one added or removed.
    void reset();
    // Counts readings since the last look, for the rates.
    void refresh();
    double rate(int row) const;

private:
    void watch(MeterSession *meter);

    const std::vector<std::unique_ptr<MeterSession>> &m_meters;
    std::vector<qint64> m_lastCount;
    std::vector<double> m_rates;
    QTimer m_timer;
    QLocale m_locale;
};
