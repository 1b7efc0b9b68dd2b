// SPDX-License-Identifier: GPL-3.0-or-later
#include "networkmetersdialog.h"

#include "brokerconnection.h"
#include "networkmeterlist.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// Shows the meters a broker announces in a sorted, filtered table and emits the names of those the
// user wants to follow. NetworkMeterList supplies the rows and the connection state, the proxy
// orders and filters them, and the table shows the proxy, so a row chosen there is mapped back
// before the list is asked for its name. connectTo() starts the list on one broker and keeps its
// address for the status line, which connectionChanged then keeps current. Finishing the dialog
// stops the list; within this class only connectTo() starts it.
NetworkMetersDialog::NetworkMetersDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NetworkMetersDialog"));
    setWindowTitle(tr("Meters on the Network"));
    setModal(false);
    m_list = new NetworkMeterList(this);
    m_filtered = new QSortFilterProxyModel(this);
    m_filtered->setSourceModel(m_list);
    m_filtered->setFilterKeyColumn(NetworkMeterList::Name);
    m_filtered->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_filtered->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Meters that appear later, and rows the filter lets through again,
    // take their places in the order shown.
    m_filtered->setDynamicSortFilter(true);
    m_filtered->sort(NetworkMeterList::Name);

    auto *layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("NetworkStatus"));
    // What the broker said reaches the user as plain text only.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto *filterRow = new QHBoxLayout;
    auto *filterLabel = new QLabel(tr("&Filter:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("NetworkFilter"));
    m_filter->setPlaceholderText(tr("Part of a meter's name"));
    m_filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(m_filter);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);
    layout->addLayout(filterRow);
    // The text is matched literally, so a dot or star stands for itself, and case is ignored:
    // "BENCH3" finds "bench3-A50285BI". An empty filter lets every row through.
    connect(m_filter, &QLineEdit::textChanged, m_filtered,
            &QSortFilterProxyModel::setFilterFixedString);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("NetworkMeterTable"));
    m_table->setModel(m_filtered);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->verticalHeader()->hide();
    // Compact rows, as the window's list of meters has: a lab's worth fits.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->setSortingEnabled(true);
    // Turning sorting on sorts at once by the header's current indicator. Setting the indicator
    // afterwards sorts again, by name from A to Z, and makes the arrow agree with the rows.
    m_table->horizontalHeader()->setSortIndicator(NetworkMeterList::Name, Qt::AscendingOrder);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics metrics = m_table->fontMetrics();
    // Widths come from sample texts in the table's own font plus 24 pixels, so they grow with the
    // font. With word wrap off, a longer text is cut short rather than making its row taller.
    m_table->setColumnWidth(NetworkMeterList::Name,
                            metrics.horizontalAdvance(QStringLiteral("bench3-A50285BI")) + 24);
    m_table->setColumnWidth(NetworkMeterList::Status,
                            metrics.horizontalAdvance(QStringLiteral("offline")) + 24);
    m_table->setColumnWidth(NetworkMeterList::Reading,
                            metrics.horizontalAdvance(QStringLiteral("AC+DC -1.2345 mV")) + 24);
    m_table->setColumnWidth(NetworkMeterList::Age,
                            metrics.horizontalAdvance(QStringLiteral("59 min")) + 24);
    layout->addWidget(m_table, 1);
    // Sends the whole selection, not just the row clicked, so a double-click and Follow ask for
    // the same meters.
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this] {
        if (const QStringList names = chosen(); !names.isEmpty())
            emit followRequested(names);
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role neither accepts nor rejects the dialog, so it stays open and more meters can
    // be followed.
    m_follow = buttons->addButton(tr("&Follow"), QDialogButtonBox::ActionRole);
    m_follow->setObjectName(QStringLiteral("FollowButton"));
    m_follow->setToolTip(tr("Adds the meters chosen to the window's meters; Start logs them."));
    connect(m_follow, &QPushButton::clicked, this, [this] {
        if (const QStringList names = chosen(); !names.isEmpty())
            emit followRequested(names);
    });
    // Close has the reject role, so it ends in QDialog::finished, which is what stops the list.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The selection model exists only once the table has its model. Another setModel() would bring
    // a new one, and this connection would have to be made again.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NetworkMetersDialog::updateButtons);
    connect(m_list, &NetworkMeterList::connectionChanged, this,
            &NetworkMetersDialog::showConnection);
    // Closed, it lets go of the broker; shown again, it connects again.
    connect(this, &QDialog::finished, m_list, &NetworkMeterList::stop);
    updateButtons();
    resize(640, 360);
}

void NetworkMetersDialog::connectTo(const BrokerConnection &connection)
{
    // Set before start(), so that a status text written on the way already names the new broker.
    m_broker = connection.address.hostAndPort();
    if (QString error; !m_list->start(connection, error)) {
        // Both places are filled in one pass, so a "%2" inside the address stays as it is instead
        // of being replaced by the error.
        m_status->setText(tr("The meters on %1 cannot be listed: %2").arg(m_broker, error));
        return;
    }
    showConnection();
}

QStringList NetworkMetersDialog::chosen() const
{
    // selectedRows() promises no order, so the indexes are sorted by their row in the proxy, which
    // is the order on screen.
    QModelIndexList rows = m_table->selectionModel()->selectedRows(NetworkMeterList::Name);
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList names;
    // Proxy rows are not list rows: if the list holds "mill" then "bench", the table shows "bench"
    // in row 0, and mapToSource() turns that into list row 1.
    for (const QModelIndex &row : rows)
        names << m_list->meterName(m_filtered->mapToSource(row).row());
    return names;
}

void NetworkMetersDialog::showConnection()
{
    switch (m_list->connection()) {
    case NetworkMeterList::Connection::Idle:
        m_status->setText(tr("Not connected."));
        break;
    case NetworkMeterList::Connection::Connecting:
        m_status->setText(tr("Connecting to %1...").arg(m_broker));
        break;
    case NetworkMeterList::Connection::Connected:
        m_status->setText(tr("The meters announced on %1, live.").arg(m_broker));
        break;
    case NetworkMeterList::Connection::Failing:
        m_status->setText(
            tr("Waiting for the broker at %1: %2").arg(m_broker, m_list->lastError()));
        break;
    }
}

void NetworkMetersDialog::updateButtons()
{
    m_follow->setEnabled(m_table->selectionModel()->hasSelection());
}
