// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedbroker.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// What the client's socket holds for it at most while flooding.
constexpr qint64 FloodQueue = 1 << 20;

// One client's connection: the script from its first step.
class Session : public QObject
{
public:
    // Makes the socket a child, so it is freed with the session. Script and counters are held by
    // reference and must outlive it. play() already runs here, so a script that opens with a send
    // speaks before the client does.
    Session(QTcpSocket *socket, const QList<ScriptedBroker::Step> &script,
            ScriptedBroker::Counters &counters, QObject *parent)
        : QObject(parent)
        , m_socket(socket)
        , m_script(script)
        , m_counters(counters)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Session::readable);
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
            m_counters.bytesSent += n;
            if (m_flooding)
                flood();
        });
        // Deletion is deferred because this runs inside a signal of the socket, which the session
        // would take down with it.
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            ++m_counters.disconnections;
            deleteLater();
        });
        play();
    }

private:
    void readable()
    {
        // After StopReading, new bytes are neither counted nor cut into packets.
        if (!m_reading)
            return;
        const QByteArray bytes = m_socket->readAll();
        m_counters.bytesReceived += bytes.size();
        m_in += bytes;
        // The client's packets, cut by their fixed headers.
        for (;;) {
            qint64 length = 0;
            int header = 0;
            // The remaining length has up to four bytes of seven bits, lowest group first; a set
            // high bit says another follows. 30 C1 02 gives 65 + (2 << 7) = 321 and header = 3.
            // Until the last length byte is in, header stays 0 and the bytes wait in m_in.
            for (int i = 1; i < m_in.size() && i <= 4; ++i) {
                length |= qint64(std::uint8_t(m_in[i]) & 0x7f) << (7 * (i - 1));
                if (!(std::uint8_t(m_in[i]) & 0x80)) {
                    header = i + 1;
                    break;
                }
            }
            if (header == 0 || m_in.size() < header + length)
                break;
            const int type = std::uint8_t(m_in[0]) >> 4;
            // A SUBSCRIBE's body starts with its two-byte packet id, which the SUBACK has to
            // repeat.
            if (type == 8 && length >= 2)
                m_subscribeId = m_in.mid(header, 2);
            ++m_counters.packets[std::size_t(type)];
            m_arrived.append(type);
            m_in.remove(0, header + length);
        }
        // Runs once all whole packets are cut, so a Suback step answers the latest SUBSCRIBE read,
        // even if the Expect before it matched an earlier one.
        play();
    }

    void play()
    {
        while (m_next < m_script.size() && !m_flooding) {
            const ScriptedBroker::Step &step = m_script[m_next];
            switch (step.kind) {
            case ScriptedBroker::Step::Expect: {
                // A packet that came before this step was reached counts too. With 1, 8, 12
                // arrived, expecting 8 leaves only 12, and a later wait for 1 needs a new packet.
                const qsizetype at = m_arrived.indexOf(step.type);
                if (at < 0)
                    return;
                m_arrived.remove(0, at + 1);
                break;
            }
            case ScriptedBroker::Step::Send:
                m_socket->write(step.bytes);
                break;
            case ScriptedBroker::Step::Suback:
                // Type 9, then a length of 3: two id bytes and one code. Id 00 0A with code 1 goes
                // out as 90 03 00 0A 01.
                m_socket->write(QByteArray::fromHex("9003") + m_subscribeId + char(step.code));
                break;
            case ScriptedBroker::Step::Flood:
                m_flooding = true;
                m_flooded = 0;
                flood();
                break;
            case ScriptedBroker::Step::StopReading:
                m_reading = false;
                // Both buffers are limited: Qt would otherwise keep draining the kernel's into its
                // own, and TCP would not hold the client back. For Qt 0 means unlimited, so 1 is
                // the smallest limit.
                m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
                m_socket->setReadBufferSize(1);
                break;
            case ScriptedBroker::Step::Close:
                // Qt writes out what is still queued before it closes, so a Send just before this
                // step is not cut off.
                m_socket->disconnectFromHost();
                ++m_next;
                return;
            }
            if (!m_flooding)
                ++m_next;
        }
    }

    void flood()
    {
        const ScriptedBroker::Step &step = m_script[m_next];
        while (m_flooded < step.total && m_socket->bytesToWrite() < FloodQueue
               && m_socket->state() == QAbstractSocket::ConnectedState) {
            QByteArray chunk;
            // Whole units only, so the pattern runs on unbroken from chunk to chunk. A 3-byte unit
            // makes chunks of 65538 bytes; with a total of 100000 the second is cut to 34462.
            while (chunk.size() < 64 * 1024)
                chunk += step.bytes;
            chunk.truncate(qsizetype(std::min<qint64>(chunk.size(), step.total - m_flooded)));
            m_socket->write(chunk);
            m_flooded += chunk.size();
            // Into the socket now, not on the next turn of this thread's
            // loop: a flood as fast as the kernel takes it.
            m_socket->flush();
        }
        if (m_flooded >= step.total) {
            m_flooding = false;
            ++m_next;
            play();
        }
    }

    QTcpSocket *m_socket;
    const QList<ScriptedBroker::Step> &m_script;
    ScriptedBroker::Counters &m_counters;
    qsizetype m_next = 0;
    QByteArray m_in;
    QList<int> m_arrived; // packet types not yet expected
    QByteArray m_subscribeId = QByteArray(2, '\0');
    bool m_reading = true;
    bool m_flooding = false;
    qint64 m_flooded = 0;
};

class BrokerThread : public QThread
{
public:
    BrokerThread(const QList<ScriptedBroker::Step> &script, ScriptedBroker::Counters &counters)
        : m_script(script)
        , m_counters(counters)
    {
    }

    int port = 0;
    QString error;
    // Released once port or error is set; start() reads them only after acquiring it.
    QSemaphore ready;

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            error = server.errorString();
            ready.release();
            return;
        }
        // Declared after the server, so destroyed before it, and on this thread, where the sockets
        // live.
        QObject sessions; // whatever is still open goes with it
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++m_counters.connections;
                new Session(socket, m_script, m_counters, &sessions);
            }
        });
        port = server.serverPort();
        ready.release();
        exec();
        server.close();
    }

private:
    const QList<ScriptedBroker::Step> &m_script;
    ScriptedBroker::Counters &m_counters;
};

} // namespace

ScriptedBroker::~ScriptedBroker()
{
    // The thread reads m_script and the counters by reference, so it has to end before the members
    // go.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

ScriptedBroker &ScriptedBroker::add(Step step)
{
    m_script.append(std::move(step));
    return *this;
}

ScriptedBroker &ScriptedBroker::expect(int type)
{
    Step step;
    step.kind = Step::Expect;
    step.type = type;
    return add(step);
}

ScriptedBroker &ScriptedBroker::send(const QByteArray &bytes)
{
    Step step;
    step.kind = Step::Send;
    step.bytes = bytes;
    return add(step);
}

ScriptedBroker &ScriptedBroker::suback(int code)
{
    Step step;
    step.kind = Step::Suback;
    step.code = code;
    return add(step);
}

ScriptedBroker &ScriptedBroker::flood(const QByteArray &unit, qint64 total)
{
    Step step;
    step.kind = Step::Flood;
    // An empty unit would never fill a chunk, and the loop in Session::flood() would not end.
    step.bytes = unit.isEmpty() ? QByteArray(1, '\0') : unit;
    step.total = total;
    return add(step);
}

ScriptedBroker &ScriptedBroker::stopReading()
{
    Step step;
    step.kind = Step::StopReading;
    return add(step);
}

ScriptedBroker &ScriptedBroker::close()
{
    Step step;
    step.kind = Step::Close;
    return add(step);
}

bool ScriptedBroker::start(QString *error)
{
    auto thread = std::make_unique<BrokerThread>(m_script, *m_counters);
    thread->start();
    // Blocks until the thread listens or has failed, so after a true return the port is known and
    // clients can connect.
    thread->ready.acquire();
    if (!thread->error.isEmpty()) {
        // A QThread must not be destroyed while it runs, and the local pointer goes on return.
        thread->wait();
        if (error)
            *error = thread->error;
        return false;
    }
    m_port = thread->port;
    m_thread = std::move(thread);
    return true;
}
