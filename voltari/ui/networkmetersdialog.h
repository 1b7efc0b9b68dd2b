// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

struct BrokerConnection;
class NetworkMeterList;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// File > Meters on the Network...: the lab's meters as the broker knows
// them (NetworkMeterList), live, with a filter on their names; the meters
// chosen are followed in the window. Not modal: it stays open beside the
// window as an overview.
class NetworkMetersDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NetworkMetersDialog(QWidget *parent = nullptr);

    // Lists the meters on this broker; a failure is shown in the dialog.
    void connectTo(const BrokerConnection &connection);
    NetworkMeterList &list() { return *m_list; }
    // The names of the rows chosen, in the order shown.
    QStringList chosen() const;

signals:
    // Follow was pressed with these meters chosen.
    void followRequested(const QStringList &names);

private:
    void showConnection();
    void updateButtons();

    NetworkMeterList *m_list = nullptr;
    QSortFilterProxyModel *m_filtered = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_filter = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_follow = nullptr;
    QString m_broker;
};
