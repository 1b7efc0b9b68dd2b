// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokerconnection.h"
#include "mosquittobroker.h"
#include "scriptedbroker.h"
#include "testcertificates.h"

#include <QString>

#include <memory>

// The ways a broker turns a client away, in one table that every MQTT
// client here runs, so that each says every failure in the same words,
// BrokerMessages': a login refused, TLS that cannot be trusted, a name
// that does not resolve, nothing listening, and brokers that misbehave
// (played by ScriptedBroker). A few rows must connect, so that a failure
// is never the test's own set-up.
class BrokerFailures
{
public:
    // For a test's _data(): the column "failure" and a row for each.
    static void addRows();

    // The brokers' and certificates' files go under `folder`.
    explicit BrokerFailures(const QString &folder);
    ~BrokerFailures();
    BrokerFailures(const BrokerFailures &) = delete;
    BrokerFailures &operator=(const BrokerFailures &) = delete;

    // For row `failure`: starts its broker and says how a client tries
    // it (quick retries, a connect timeout of a second); false with the
    // reason when the set-up itself fails.
    bool setUp(int failure, BrokerConnection &connection, QString &error);
    // What a client given `connection` says; empty: it connects.
    QString expected(const BrokerConnection &connection) const;

private:
    QString m_folder;
    int m_row = -1;
    TestCertificates m_certificates;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::unique_ptr<ScriptedBroker> m_scripted;
};
