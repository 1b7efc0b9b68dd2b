// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokeraddress.h"

#include <QString>

typedef struct ssl_ctx_st SSL_CTX;

// TLS to a broker, set up and put in words the same way for both clients
// (MqttClient through libmosquitto, MqttSubscriber on BrokerSocket).
namespace BrokerTls {

// Whether `caFile` is a PEM file with at least one certificate; false
// with the reason otherwise.
bool checkCaFile(const QString &caFile, QString &error);

// A context that accepts only a broker whose certificate the CA in
// `caFile` (empty: the system's CAs) signed for `host` (a name or an IP
// address), TLS 1.2 or later. With `verifyResult`, the first failure of
// the certificate check is kept there (X509_V_ERR_...): a library that
// frees its connection on failure leaves nothing else to ask. Null with
// the reason when it cannot be made.
SSL_CTX *makeContext(const QString &caFile, const QString &host, long *verifyResult,
                     QString &error);

// OpenSSL's reason for its latest error, empty when there is none.
QString openSslReason();

// Why a handshake or a TLS connection failed: from the certificate
// check's result (X509_V_OK when it passed or did not run) and OpenSSL's
// reason text.
QString failure(const BrokerAddress &address, const QString &caFile, long verifyResult,
                const QString &reason);

} // namespace BrokerTls
