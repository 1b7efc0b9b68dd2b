// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttclient.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// A broker that answers CONNECT with a CONNACK and then does what the test
// says: claims a 256 MB PUBLISH and keeps sending its bytes, or answers a
// SUBSCRIBE with a message on a topic not subscribed to and then one on
// the topic subscribed to.
class ScriptedBroker : public QObject
{
public:
    enum class Script { Flood, Unasked };

    ScriptedBroker(Script script)
        : m_script(script)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket.reset(m_server.nextPendingConnection());
            connect(m_socket.get(), &QTcpSocket::readyRead, this, &ScriptedBroker::readable);
            connect(m_socket.get(), &QTcpSocket::bytesWritten, this, &ScriptedBroker::feed);
            connect(m_socket.get(), &QTcpSocket::disconnected, this, [this] { m_closed = true; });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    qint64 sent() const { return m_sent; }
    bool closed() const { return m_closed; }

    static constexpr qint64 FloodBytes = 200 * 1024 * 1024;

private:
    void readable()
    {
        const QByteArray in = m_socket->readAll();
        if (m_started) {
            // A SUBSCRIBE (short: one length byte): SUBACK, then a message
            // on a topic not subscribed to and one on the topic subscribed.
            if (m_script == Script::Unasked && in.size() >= 4 && quint8(in[0]) == 0x82)
                write(QByteArray::fromHex("9003") + in.mid(2, 2) + QByteArray(1, '\0')
                      + QByteArray::fromHex("300a0003782f79") + "hello"
                      + QByteArray::fromHex("300a00036c2f7a") + "there");
            return;
        }
        m_started = true;
        write(QByteArray::fromHex("20020000")); // CONNACK, accepted
        if (m_script == Script::Flood) {
            // PUBLISH QoS 0 claiming the largest length MQTT allows, topic "a".
            write(QByteArray::fromHex("30ffffff7f000161"));
            feed();
        }
    }

    void feed()
    {
        if (m_script != Script::Flood || !m_started || m_closed || m_sent >= FloodBytes)
            return;
        while (m_socket->bytesToWrite() < 256 * 1024 && m_sent < FloodBytes)
            write(QByteArray(64 * 1024, '\0'));
    }

    void write(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        m_sent += bytes.size();
    }

    Script m_script;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_started = false;
    bool m_closed = false;
    qint64 m_sent = 0;
};

MqttClient::Options optionsFor(quint16 port)
{
    MqttClient::Options o;
    o.address.host = QStringLiteral("127.0.0.1");
    o.address.port = port;
    o.clientId = QStringLiteral("tst-limits");
    o.firstRetryMs = 60000; // one attempt is what the test looks at
    return o;
}

} // namespace

// What a broker sends MqttClient is bounded: a message that never ends
// ends the connection after a bounded number of bytes, and a message on a
// topic never subscribed to is not handed on.
class TestMqttClientLimits : public QObject
{
    Q_OBJECT

private slots:
    void endlessMessageEndsTheConnection();
    void unaskedMessageIsDropped();
};

void TestMqttClientLimits::endlessMessageEndsTheConnection()
{
    ScriptedBroker broker(ScriptedBroker::Script::Flood);
    MqttClient client(optionsFor(broker.port()));
    QSignalSpy connected(&client, &MqttClient::connected);
    QSignalSpy failed(&client, &MqttClient::connectionFailed);
    client.start();
    QVERIFY(connected.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || broker.sent() >= ScriptedBroker::FloodBytes,
                             30000);
    QCOMPARE(failed.size(), 1);
    const QString text = failed.first().first().toString();
    QVERIFY2(text.contains(u"broke the MQTT protocol"), qPrintable(text));
    QTRY_VERIFY_WITH_TIMEOUT(broker.closed(), 10000);
    // What the kernels' buffers hold beside the client's bound, far from
    // the 256 MB claimed.
    QVERIFY2(broker.sent() < 16 * 1024 * 1024, qPrintable(QString::number(broker.sent())));
}

void TestMqttClientLimits::unaskedMessageIsDropped()
{
    ScriptedBroker broker(ScriptedBroker::Script::Unasked);
    MqttClient client(optionsFor(broker.port()));
    connect(&client, &MqttClient::connected, &client,
            [&client] { client.subscribe(QStringLiteral("l/#"), 0); });
    QSignalSpy received(&client, &MqttClient::messageReceived);
    QSignalSpy failed(&client, &MqttClient::connectionFailed);
    client.start();
    // The message asked for comes after the one not asked for.
    QVERIFY(received.wait(10000));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toString(), QStringLiteral("l/z"));
    QCOMPARE(received.first().at(1).toByteArray(), QByteArray("there"));
    QCOMPARE(failed.size(), 0);
}

QTEST_GUILESS_MAIN(TestMqttClientLimits)
#include "tst_mqttclientlimits.moc"
