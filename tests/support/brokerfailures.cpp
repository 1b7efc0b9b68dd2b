// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerfailures.h"

#include "brokermessages.h"

#include <QTest>

#include <iterator>

namespace {

// Decides what setUp() starts: a MosquittoBroker for Login to Gone, a ScriptedBroker for the three
// that misbehave after the CONNECT, and nothing for Nowhere.
enum class Broker {
    Login, // only anna, with her password
    Tls, // TLS with a certificate for 127.0.0.1 the test CA signed
    ExpiredTls, // the same, expired
    Plain, // no TLS
    Gone, // stopped: nothing listens on its port
    Nowhere, // none at all
    NoConnack, // takes the CONNECT and says nothing
    ClosesAtConnect, // closes the connection once it has the CONNECT
    RefusesId, // answers CONNECT with a refusal of the client id
};

// The CA file the client is given: none at all, the one that signed the broker's certificate, or
// one that did not.
enum class Ca { None, Right, Other };

struct Row
{
    const char *name;
    Broker broker;
    const char *address; // %1: the broker's port, where there is one
    Ca ca;
    const char *password;
    // Takes the connection because the words contain its address, whose port is known only once
    // the broker runs. A plain function pointer is enough, as the lambdas in the table capture
    // nothing.
    QString (*says)(const BrokerConnection &); // null: it connects
};

// A row's place in this table is the number that addRows() hands out and setUp() takes. To add a
// failure, add a row; a new kind of broker also needs a case in setUp()'s switch.
const Row Rows[] = {
    {"right login", Broker::Login, "mqtt://anna@127.0.0.1:%1", Ca::None, "s3cret pass", nullptr},
    {"wrong password", Broker::Login, "mqtt://anna@127.0.0.1:%1", Ca::None, "wr0ng-pass",
     [](const BrokerConnection &c) { return c.refusal(5); }},
    {"no login where one is needed", Broker::Login, "mqtt://127.0.0.1:%1", Ca::None, "",
     [](const BrokerConnection &c) { return c.refusal(5); }},
    {"user without a password", Broker::Login, "mqtt://anna@127.0.0.1:%1", Ca::None, "",
     [](const BrokerConnection &c) { return c.refusal(5); }},
    {"right CA", Broker::Tls, "mqtts://127.0.0.1:%1", Ca::Right, "", nullptr},
    {"wrong CA", Broker::Tls, "mqtts://127.0.0.1:%1", Ca::Other, "",
     [](const BrokerConnection &c) { return BrokerMessages::tlsNotSigned(c.address, c.caFile); }},
    {"certificate for another host", Broker::Tls, "mqtts://localhost:%1", Ca::Right, "",
     [](const BrokerConnection &c) { return BrokerMessages::tlsWrongHost(c.address); }},
    {"expired certificate", Broker::ExpiredTls, "mqtts://127.0.0.1:%1", Ca::Right, "",
     [](const BrokerConnection &c) { return BrokerMessages::tlsExpired(c.address); }},
    {"no TLS on the port", Broker::Plain, "mqtts://127.0.0.1:%1", Ca::Right, "",
     [](const BrokerConnection &c) { return BrokerMessages::tlsNotSpoken(c.address); }},
    {"host that does not resolve", Broker::Nowhere, "mqtt://no-such-broker.invalid:1883", Ca::None,
     "", [](const BrokerConnection &c) { return BrokerMessages::unresolved(c.address); }},
    {"nothing listening", Broker::Gone, "mqtt://127.0.0.1:%1", Ca::None, "",
     [](const BrokerConnection &c) {
         // The system's own words for a connection to a port on which nothing listens.
         return BrokerMessages::cannotConnect(c.address, QStringLiteral("Connection refused"));
     }},
    {"no answer to the login", Broker::NoConnack, "mqtt://127.0.0.1:%1", Ca::None, "",
     [](const BrokerConnection &c) {
         // Whole seconds: the 1000 ms that setUp() sets become 1, while anything shorter would
         // become 0.
         return BrokerMessages::noAnswer(c.address, c.connectTimeoutMs / 1000);
     }},
    {"closed at the login", Broker::ClosesAtConnect, "mqtt://127.0.0.1:%1", Ca::None, "",
     [](const BrokerConnection &c) { return BrokerMessages::closed(c.address); }},
    {"client id refused", Broker::RefusesId, "mqtt://127.0.0.1:%1", Ca::None, "",
     [](const BrokerConnection &c) { return BrokerMessages::refused(c.address, 2); }},
};

} // namespace

// The row's name is only its label in the test's output; the data is its index, which the test
// passes to setUp().
void BrokerFailures::addRows()
{
    QTest::addColumn<int>("failure");
    for (int i = 0; i < int(std::size(Rows)); ++i)
        QTest::newRow(Rows[i].name) << i;
}

BrokerFailures::BrokerFailures(const QString &folder)
    : m_folder(folder)
{
}

// Members go in reverse order of declaration, so the brokers are gone before the certificates
// object is.
BrokerFailures::~BrokerFailures() = default;

// `failure` must be an index from addRows(), as it is not checked. It is remembered for
// expected(), which may only be called after this: until then m_row is -1 and names no row.
bool BrokerFailures::setUp(int failure, BrokerConnection &connection, QString &error)
{
    m_row = failure;
    const Row &r = Rows[failure];
    // Certificates are made only for rows that use them. The row without TLS on the port is one of
    // these: its broker is plain, but its client is still given a CA file.
    if ((r.ca != Ca::None || r.broker == Broker::Tls || r.broker == Broker::ExpiredTls)
        && !m_certificates.make(m_folder + QStringLiteral("/tls"))) {
        error = QStringLiteral("openssl could not make the certificates");
        return false;
    }
    // Stays 0 when no broker is started, which below means that the address has no port to fill
    // in.
    int port = 0;
    switch (r.broker) {
    case Broker::Login:
    case Broker::Tls:
    case Broker::ExpiredTls:
    case Broker::Plain:
    case Broker::Gone:
        // Login and TLS settings are made before start(), as they belong to the configuration the
        // broker starts with.
        m_broker = std::make_unique<MosquittoBroker>(m_folder + QStringLiteral("/broker"));
        if (r.broker == Broker::Login
            && !m_broker->requireLogin(QStringLiteral("anna"), QStringLiteral("s3cret pass"),
                                       &error))
            return false;
        if (r.broker == Broker::Tls || r.broker == Broker::ExpiredTls)
            m_broker->setExtraConfig(r.broker == Broker::Tls ? m_certificates.serverConfig
                                                             : m_certificates.expiredServerConfig);
        if (!m_broker->start(&error))
            return false;
        // Taken while the broker runs, since the address needs it even when the broker is stopped
        // right after.
        port = m_broker->port();
        // Nothing to connect to: a port nobody listens on, the broker's
        // after it is gone.
        if (r.broker == Broker::Gone)
            m_broker->stop();
        break;
    case Broker::NoConnack:
    case Broker::ClosesAtConnect:
    case Broker::RefusesId:
        m_scripted = std::make_unique<ScriptedBroker>();
        // All three wait for the CONNECT, packet type 1. NoConnack adds no further step and so
        // stays silent; RefusesId answers 20 02 00 02, a CONNACK with no flags and return code 2,
        // identifier rejected.
        m_scripted->expect(1);
        if (r.broker == Broker::ClosesAtConnect)
            m_scripted->close();
        else if (r.broker == Broker::RefusesId)
            m_scripted->send(QByteArray::fromHex("20020002"));
        if (!m_scripted->start(&error))
            return false;
        port = m_scripted->port();
        break;
    case Broker::Nowhere:
        break;
    }

    // Starts from the defaults, so that nothing the caller had set before gets into this row.
    connection = BrokerConnection {};
    QString address = QString::fromLatin1(r.address);
    // Nowhere's address brings its own port and has no %1; arg() would warn about a missing place
    // marker.
    if (port != 0)
        address = address.arg(port);
    if (!BrokerAddress::parse(address, connection.address, error))
        return false;
    connection.password = QByteArray(r.password);
    connection.noPasswordHint = QStringLiteral("--password-file");
    // With Ca::None the CA file stays as the defaults have it.
    if (r.ca != Ca::None)
        connection.caFile = r.ca == Ca::Right ? m_certificates.caFile : m_certificates.otherCaFile;
    // Short, as one row has to sit it out in full, but a whole second because the expected words
    // count in seconds.
    connection.connectTimeoutMs = 1000;
    connection.firstRetryMs = 50;
    connection.maxRetryMs = 400;
    // A connection that does not pass its own check counts as a failed set-up, with the reason in
    // `error`, and not as the failure the row is about.
    return connection.check(error);
}

// Needs the connection that setUp() filled in, since the words are built from its address, CA file
// and timeout. Rows without `says` give an empty string, which means the client must connect.
QString BrokerFailures::expected(const BrokerConnection &connection) const
{
    const Row &r = Rows[m_row];
    return r.says ? r.says(connection) : QString();
}
