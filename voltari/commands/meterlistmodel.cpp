// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterlistmodel.h"

#include "displaytext.h"
#include "logsession.h"
#include "metersession.h"
#include "porttable.h"
#include "publishingsession.h"

// Presents a vector of meters owned elsewhere as table rows, read afresh at each data() call; the
// rates are worked out and kept here. The vector is held by reference, so it must outlive the
// model, and reset() has to follow each meter added or removed. reset() restarts the counts, ties
// each meter's changed signal to its row and runs the timer while there are meters. Each tick
// calls refresh(), which turns the growth of the logs since the last look into rates and has the
// views read the cells again.
MeterListModel::MeterListModel(const std::vector<std::unique_ptr<MeterSession>> &meters,
                               QObject *parent)
    : QAbstractTableModel(parent)
    , m_meters(meters)
{
    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &MeterListModel::refresh);
    reset();
}

int MeterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_meters.size());
}

int MeterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MeterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case Name:
        return tr("Meter");
    case Port:
        return tr("Port");
    case State:
        return tr("State");
    case Reading:
        return tr("Reading");
    case Rate:
        return tr("Readings/s");
    case Broker:
        return tr("Broker");
    case ColumnCount:
        break;
    }
    return {};
}

QVariant MeterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MeterSession &meter = *m_meters[std::size_t(index.row())];
    if (role == Qt::TextAlignmentRole && (index.column() == Reading || index.column() == Rate))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (Column(index.column())) {
    case Name:
        return meter.name();
    case Port: {
        if (meter.isFollowed())
            return tr("network");
        const int port = meter.portNumber();
        const QString device = meter.link().ports().device(port);
        return device.isEmpty() ? PortTable::comName(port)
                                : QStringLiteral("%1 (%2)").arg(PortTable::comName(port), device);
    }
    case State:
        return MeterSession::stateText(meter.state());
    case Reading: {
        // With no reading logged the cell stays blank, whatever the panel holds.
        if (meter.log().log().count() == 0)
            return QString();
        const PanelState &panel = meter.log().panel();
        return QStringLiteral("%1 %2").arg(panel.mainText.trimmedText(m_locale),
                                           unitSymbol(panel.mainUnit));
    }
    case Rate:
        return m_locale.toString(rate(index.row()), 'f', 1);
    case Broker:
        // A followed meter's column says what it did not get from there.
        if (meter.isFollowed())
            return meter.followLosses();
        return meter.publishing().isOn() ? meter.publishing().status().text() : QString();
    case ColumnCount:
        break;
    }
    return {};
}

double MeterListModel::rate(int row) const
{
    // m_rates has the size the list had at the last reset(), so a row beyond it reads 0.0 instead
    // of running past the end.
    return row >= 0 && std::size_t(row) < m_rates.size() ? m_rates[std::size_t(row)] : 0.0;
}

void MeterListModel::reset()
{
    beginResetModel();
    m_lastCount.clear();
    m_rates.assign(m_meters.size(), 0.0);
    for (const auto &meter : m_meters) {
        // Counting starts from what the log already holds: a log with 500 readings would otherwise
        // show 500.0 readings/s at the first look.
        m_lastCount.push_back(meter->log().log().count());
        watch(meter.get());
    }
    endResetModel();
    if (m_meters.empty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

void MeterListModel::watch(MeterSession *meter)
{
    // Connected once per meter, whatever the number of resets.
    disconnect(meter, &MeterSession::changed, this, nullptr);
    // The row is looked up at each signal, since it shifts when a meter before it is removed. The
    // captured pointer is compared and not followed, so a meter that has left the list just
    // matches no row.
    connect(meter, &MeterSession::changed, this, [this, meter] {
        for (std::size_t i = 0; i < m_meters.size(); ++i)
            if (m_meters[i].get() == meter)
                emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
    });
}

void MeterListModel::refresh()
{
    // Without rows the last index below would be row -1.
    if (m_meters.empty())
        return;
    const double seconds = RefreshMs / 1000.0;
    for (std::size_t i = 0; i < m_meters.size() && i < m_lastCount.size(); ++i) {
        // With a look each 1.0 s, a count going from 120 to 124 gives 4.0. One going from 124 to 3
        // gives 0.0, and the next look counts on from 3.
        const qint64 count = m_meters[i]->log().log().count();
        // A log emptied by New or replaced by Open starts counting again.
        m_rates[i] = count >= m_lastCount[i] ? double(count - m_lastCount[i]) / seconds : 0.0;
        m_lastCount[i] = count;
    }
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}
