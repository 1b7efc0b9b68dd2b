// SPDX-License-Identifier: GPL-3.0-or-later
#include "networkmeterlist.h"

#include "displaytext.h"
#include "metername.h"
#include "mqttsubscriber.h"
#include "networktext.h"
#include "publishtopics.h"

#include <algorithm>
#include <limits>

namespace {

// Stops at the largest value instead of wrapping, as overflow of a signed integer is undefined
// behaviour.
void addOne(std::int64_t &count)
{
    if (count < std::numeric_limits<std::int64_t>::max())
        ++count;
}

// Shows one unit only, and integer division drops the remainder: 59 gives 59 s, 119 gives 1 min,
// 7199 gives 1 h and 90000 gives 1 d.
QString ageText(qint64 seconds, const QLocale &locale)
{
    // A publisher's clock ahead of ours is no reading from the future.
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 60)
        return NetworkMeterList::tr("%1 s").arg(locale.toString(seconds));
    if (seconds < 3600)
        return NetworkMeterList::tr("%1 min").arg(locale.toString(seconds / 60));
    if (seconds < 86400)
        return NetworkMeterList::tr("%1 h").arg(locale.toString(seconds / 3600));
    return NetworkMeterList::tr("%1 d").arg(locale.toString(seconds / 86400));
}

} // namespace

NetworkMeterList::NetworkMeterList(QObject *parent)
    : QAbstractTableModel(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &NetworkMeterList::refresh);
    // Single shot, as touch() starts it anew for each batch of changed rows, while m_timer keeps
    // repeating.
    m_show.setSingleShot(true);
    m_show.setInterval(ShowMs);
    connect(&m_show, &QTimer::timeout, this, &NetworkMeterList::showChanged);
}

// Defined here, where MqttSubscriber is a complete type, which deleting m_client needs.
NetworkMeterList::~NetworkMeterList() = default;

bool NetworkMeterList::start(const BrokerConnection &connection, QString &error)
{
    // An earlier client goes first, so a failed check below leaves the list idle and without a
    // client.
    stop();
    MqttSubscriber::Options options;
    // Assigns only the base part; the options MqttSubscriber adds keep their defaults unless set
    // below.
    static_cast<BrokerConnection &>(options) = connection;
    // Nothing to keep for an overview: what it missed, it missed.
    options.cleanSession = true;
    options.maxPayload = MaxPayload;
    options.batchMs = SubscriberBatchMs;
    auto client = std::make_unique<MqttSubscriber>(options);
    if (!client->check(error))
        return false;
    m_client = std::move(client);
    // Runs after every CONNACK, reconnections included: with a clean session the broker remembers
    // no subscriptions. Each + matches exactly one topic level. The signal comes while the client
    // is handing packets on, so the three SUBSCRIBEs are queued and written together afterwards.
    connect(m_client.get(), &MqttSubscriber::connected, this, [this] {
        const QString all = QLatin1String(Prefix) + QStringLiteral("/+/");
        for (const char *leaf : {"status", "state", "reading"})
            m_client->subscribe(all + QLatin1String(leaf), 0);
        setConnection(Connection::Connected);
    });
    // The client tries again by itself, so only the reason is kept here.
    connect(m_client.get(), &MqttSubscriber::connectionFailed, this,
            [this](const QString &why) { setConnection(Connection::Failing, why); });
    connect(m_client.get(), &MqttSubscriber::messageReceived, this, &NetworkMeterList::received);
    connect(m_client.get(), &MqttSubscriber::messageTooLarge, this, [this] { addOne(m_bad); });
    setConnection(Connection::Connecting);
    m_client->start();
    m_timer.start();
    return true;
}

void NetworkMeterList::stop()
{
    m_timer.stop();
    m_show.stop();
    if (m_client) {
        // Called from one of the client's slots, this only requests the stop; the client finishes
        // it once that slot has returned, so the object must outlive this call.
        m_client->stop();
        // Not from within one of its own signals' slots: it goes later.
        m_client.release()->deleteLater();
    }
    setConnection(Connection::Idle);
}

void NetworkMeterList::setConnection(Connection connection, const QString &error)
{
    if (connection == m_connection && error == m_lastError)
        return;
    m_connection = connection;
    m_lastError = NetworkText::printable(error, 300);
    emit connectionChanged();
}

void NetworkMeterList::received(const QString &topic, const QByteArray &payload)
{
    // voltari/NAME/LEAF, and nothing else: a name is what MeterName allows.
    const QStringList parts = topic.split(u'/');
    // The size is tested first, so that parts[0] and parts[1] exist when they are read.
    if (parts.size() != 3 || parts[0] != QLatin1String(Prefix) || !MeterName::isValid(parts[1])) {
        addOne(m_bad);
        return;
    }
    const QString &name = parts[1];
    const QString &leaf = parts[2];
    if (leaf == u"status") {
        Seen seen = Seen::Unknown;
        if (payload == PublishTopics::Online)
            seen = Seen::Online;
        else if (payload == PublishTopics::Offline)
            seen = Seen::Offline;
        else {
            addOne(m_bad);
            return;
        }
        // A full table gives null here; meter() has already counted that, so it is not a bad
        // message too.
        if (Meter *m = meter(name)) {
            m->status = seen;
            touch(int(m - m_meters.data()));
        }
        return;
    }
    if (leaf != u"state" && leaf != u"reading") {
        addOne(m_bad);
        return;
    }
    ReadingMessage message;
    QString error;
    if (payload.isEmpty() && leaf == u"state")
        return; // a retained state cleared
    // The name inside the payload must match the topic's, or a message on one meter's topic could
    // fill its row with another's reading.
    if (!ReadingMessage::decode(payload, message, error) || message.meter != name) {
        addOne(m_bad);
        return;
    }
    // Looked up only after decoding, so a malformed message never takes up one of the MaxMeters
    // rows.
    Meter *m = meter(name);
    if (!m)
        return;
    // A live reading is taken whatever its time, so a publisher whose clock was set back still
    // updates. A state stamped 12:00:03 is ignored after a reading of 12:00:05, but one of the
    // same time is taken.
    const bool live = leaf == u"reading";
    // A retained state older than a reading already seen is no news.
    if (live || !m->hasReading || message.time >= m->time) {
        m->hasReading = true;
        m->time = message.time;
        // The texts decode() vouched for, as the meter's display shows them.
        QString shown = message.func + u' ' + message.main + u' ' + unitSymbol(message.mainUnit);
        // The sub display only when it shows a number, not its dashes.
        if (message.subValue)
            shown += QStringLiteral("  %1 %2").arg(message.sub, unitSymbol(message.subUnit));
        // simplified() trims the ends and collapses runs of spaces, so an empty unit leaves no
        // gap.
        m->shown = NetworkText::printable(shown.simplified(), 80);
    }
    // A state counts neither towards the rate nor as a sign of life, since the broker may have
    // retained it from a publisher long gone.
    if (live) {
        addOne(m->readings);
        // Readings come from a publisher that is there.
        m->status = Seen::Online;
    }
    touch(int(m - m_meters.data()));
}

// Finds the meter's row or appends one. The pointer holds only until the next insertion, which may
// move the vector's storage. Rows are only ever appended here, so the indices in m_rows stay
// right. When full, every refused message adds to m_overflow, not every new name.
NetworkMeterList::Meter *NetworkMeterList::meter(const QString &name)
{
    if (const int row = m_rows.value(name, -1); row >= 0)
        return &m_meters[std::size_t(row)];
    if (m_meters.size() >= std::size_t(MaxMeters)) {
        addOne(m_overflow);
        return nullptr;
    }
    const int row = int(m_meters.size());
    beginInsertRows({}, row, row);
    Meter m;
    m.name = name;
    m_meters.push_back(std::move(m));
    m_rows.insert(name, row);
    endInsertRows();
    return &m_meters.back();
}

// Widens one range, with -1 for empty: touching rows 5, 2 and 7 announces 2 to 7, untouched ones
// included. A running timer is not restarted, or a steady stream of messages would put the update
// off for ever.
void NetworkMeterList::touch(int row)
{
    m_dirtyFirst = m_dirtyFirst < 0 ? row : std::min(m_dirtyFirst, row);
    m_dirtyLast = std::max(m_dirtyLast, row);
    if (!m_show.isActive())
        m_show.start();
}

void NetworkMeterList::showChanged()
{
    // refresh() also calls this directly, so a pending shot is cancelled; its rows are announced
    // now.
    m_show.stop();
    if (m_dirtyFirst >= 0)
        emit dataChanged(index(m_dirtyFirst, 0), index(m_dirtyLast, ColumnCount - 1));
    m_dirtyFirst = m_dirtyLast = -1;
}

void NetworkMeterList::refresh()
{
    // The rate is the count since the last tick over the interval: if RefreshMs were 2000, 7
    // readings would give 3.5.
    const double seconds = RefreshMs / 1000.0;
    for (Meter &m : m_meters) {
        m.rate = double(m.readings) / seconds;
        m.readings = 0;
    }
    showChanged();
    // Every row's age and rate move on.
    if (!m_meters.empty())
        emit dataChanged(index(0, Age), index(rowCount() - 1, Rate));
}

int NetworkMeterList::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_meters.size());
}

int NetworkMeterList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString NetworkMeterList::meterName(int row) const
{
    return row >= 0 && row < rowCount() ? m_meters[std::size_t(row)].name : QString();
}

double NetworkMeterList::rate(int row) const
{
    return row >= 0 && row < rowCount() ? m_meters[std::size_t(row)].rate : 0;
}

bool NetworkMeterList::isOnline(int row) const
{
    return row >= 0 && row < rowCount() && m_meters[std::size_t(row)].status == Seen::Online;
}

QVariant NetworkMeterList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Meter &m = m_meters[std::size_t(index.row())];
    if (role == Qt::TextAlignmentRole
        && (index.column() == Reading || index.column() == Age || index.column() == Rate))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (Column(index.column())) {
    case Name:
        return m.name;
    case Status:
        switch (m.status) {
        case Seen::Online:
            return tr("online");
        case Seen::Offline:
            return tr("offline");
        case Seen::Unknown:
            break;
        }
        // Blank until a status message or a live reading arrives, as for a meter known only by its
        // state.
        return QString();
    case Reading:
        return m.shown;
    case Age:
        // Worked out at each call from the publisher's timestamp, so it grows without new
        // messages; refresh() makes the views ask again.
        return m.hasReading ? ageText(m.time.secsTo(m_clock()), m_locale) : QString();
    case Rate:
        return m_locale.toString(m.rate, 'f', 1);
    case ColumnCount:
        break;
    }
    return {};
}

QVariant NetworkMeterList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case Name:
        return tr("Meter");
    case Status:
        return tr("Status");
    case Reading:
        return tr("Reading");
    case Age:
        return tr("Age");
    case Rate:
        return tr("Readings/s");
    case ColumnCount:
        break;
    }
    return {};
}
