// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokeraddress.h"

#include <QString>

#include <cstdint>
#include <vector>

#include <sys/socket.h>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// A non-blocking connection to a broker, plain TCP or TLS (OpenSSL), for
// an owner that watches its descriptor. Every call returns at once; an
// Io says whether it is done, or waits for the socket to become readable
// or writable. With TLS the broker's certificate is always checked, host
// name or IP address included, against the CA file given or the system's.
class BrokerSocket
{
public:
    enum class Io { Done, WantRead, WantWrite, Closed, Failed };

    BrokerSocket() = default;
    ~BrokerSocket();
    BrokerSocket(const BrokerSocket &) = delete;
    BrokerSocket &operator=(const BrokerSocket &) = delete;

    // Looks the host up (blocking) and starts connecting. False with the
    // reason when it cannot even start.
    bool open(const BrokerAddress &address, const QString &caFile, QString &error);
    int descriptor() const { return m_fd; }

    // Goes on with connecting and the TLS handshake: Done once the
    // connection carries MQTT.
    Io handshake(QString &error);

    // Up to `size` bytes: how many (> 0) with Done; Closed at the end of
    // the stream.
    Io read(char *data, qsizetype size, qsizetype &got, QString &error);
    // Whether a read that returned fewer bytes than asked emptied the
    // socket: true for plain TCP; TLS hands out one record at a time.
    bool shortReadEmpties() const { return !m_ssl; }
    // Bytes the TLS layer holds already, which the socket will not signal.
    bool hasPending() const;
    Io write(const char *data, qsizetype size, qsizetype &written, QString &error);

    void close();

private:
    struct Address
    {
        sockaddr_storage storage;
        socklen_t size;
    };

    bool setUpTls(QString &error);
    // Tries the addresses left; `lastError` is the reason given when none is.
    bool connectNext(QString &error, int lastError);
    Io tlsResult(int ret, QString &error);
    QString tlsFailure() const;

    BrokerAddress m_address;
    QString m_caFile;
    int m_fd = -1;
    bool m_tcpConnected = false;
    std::vector<Address> m_addresses; // still to try, in order
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
};
