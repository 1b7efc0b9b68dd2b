// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokerconnection.h"
#include "readingmessage.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MqttSubscriber;

// A lab's meters as the broker knows them, for an overview: every meter
// under voltari/+ with its retained status and state and its live
// readings, as a table (name, online or offline, its latest reading as
// the meter shows it, that reading's age, readings per second).
//
// An overview may miss a reading, so it subscribes at QoS 0 with a clean
// session: the broker keeps nothing for it. Everything comes from the
// network: a name from a topic is taken only when MeterName allows it, a
// state or reading only when it decodes and names the meter of its
// topic, and at most MaxMeters meters are listed, so a flood of names
// costs bounded memory. A row whose reading or status changed is redrawn
// within ShowMs, once for all the messages that came meanwhile, and the
// overview's subscriber takes messages in every SubscriberBatchMs: a
// reading is on screen about 30 ms after its publisher sent it. Ages and
// rates are looked at once a second.
class NetworkMeterList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Status, Reading, Age, Rate, ColumnCount };
    static constexpr int MaxMeters = 10000;
    // A reading is about 450 bytes; anything this long is turned away
    // before any parsing.
    static constexpr std::int64_t MaxPayload = 16 * 1024;
    static constexpr int RefreshMs = 1000;
    static constexpr int ShowMs = 20;
    static constexpr int SubscriberBatchMs = 10;
    static constexpr const char *Prefix = "voltari";

    enum class Connection { Idle, Connecting, Connected, Failing };
    Q_ENUM(Connection)

    explicit NetworkMeterList(QObject *parent = nullptr);
    ~NetworkMeterList() override;

    // Connects (clean session, QoS 0) and lists what comes; false with the
    // reason when the connection cannot work at all.
    bool start(const BrokerConnection &connection, QString &error);
    void stop();
    Connection connection() const { return m_connection; }
    QString lastError() const { return m_lastError; }
    // Meters left out because the list was full, and messages that were
    // no status, state or reading of a meter.
    std::int64_t overflow() const { return m_overflow; }
    std::int64_t bad() const { return m_bad; }

    // The clock ages are measured by; the system's unless a test sets it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    QString meterName(int row) const;
    // The row of meter `name`; -1 when it is not listed.
    int rowOf(const QString &name) const { return m_rows.value(name, -1); }
    // Readings per second of a row, over the last refresh.
    double rate(int row) const;
    bool isOnline(int row) const;

    // Ages and rates now, and the rows changed since the last look redrawn.
    void refresh();

signals:
    void connectionChanged();

private:
    enum class Seen { Unknown, Online, Offline };
    struct Meter
    {
        QString name;
        Seen status = Seen::Unknown;
        bool hasReading = false;
        QString shown; // its latest reading as the meter shows it
        QDateTime time; // that reading's arrival at its publisher
        std::int64_t readings = 0; // live readings since the last look
        double rate = 0;
    };

    void received(const QString &topic, const QByteArray &payload);
    // The meter of `name`, listed when new; null when the list is full.
    Meter *meter(const QString &name);
    void touch(int row);
    // The rows changed since they were last redrawn, redrawn.
    void showChanged();
    void setConnection(Connection connection, const QString &error = {});

    std::unique_ptr<MqttSubscriber> m_client;
    std::vector<Meter> m_meters;
    QHash<QString, int> m_rows;
    int m_dirtyFirst = -1;
    int m_dirtyLast = -1;
    Connection m_connection = Connection::Idle;
    QString m_lastError;
    std::int64_t m_overflow = 0;
    std::int64_t m_bad = 0;
    QTimer m_timer;
    QTimer m_show;
    std::function<QDateTime()> m_clock;
    QLocale m_locale;
};
