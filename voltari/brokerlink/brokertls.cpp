// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokertls.h"

#include "brokermessages.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace BrokerTls {

// Only looks at the latest entry of the calling thread's OpenSSL error queue and leaves it there.
// Whoever wants a clean queue clears it after this call, as makeContext() does.
QString openSslReason()
{
    const unsigned long code = ERR_peek_last_error();
    if (code == 0)
        return {};
    // Null when OpenSSL has no text for the code; the formatted error with its numbers is used
    // then.
    if (const char *reason = ERR_reason_error_string(code))
        return QString::fromUtf8(reason);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

namespace {

// OpenSSL calls this during the certificate check, with `ok` at 0 for a failure. Returning `ok`
// unchanged leaves the verdict to OpenSSL; returning 1 would accept a bad certificate.
int keepFirstFailure(int ok, X509_STORE_CTX *store)
{
    if (ok)
        return ok;
    auto *ssl = static_cast<SSL *>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    // This is the pointer that makeContext() stored in the context.
    auto *result = ssl ? static_cast<long *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    // A failure already noted stays, so the value must be set back to X509_V_OK before another
    // handshake can note its own.
    if (result && *result == X509_V_OK)
        *result = X509_STORE_CTX_get_error(store);
    return ok;
}

} // namespace

bool checkCaFile(const QString &caFile, QString &error)
{
    QFile file(caFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the CA file %1: %2").arg(caFile, file.errorString());
        return false;
    }
    // A CA bundle is small; a bound keeps a wrong file (a device, a disk
    // image) from being read whole.
    const QByteArray pem = file.read(16 << 20);
    // The BIO reads the bytes in place, so `pem` must live until BIO_free().
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    int certificates = 0;
    // Each certificate is parsed only to be counted. The loop ends when no further one can be
    // read, be it at the end of the data or at a block that does not parse.
    while (X509 *certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr) {
        X509_free(certificate);
        ++certificates;
    }
    BIO_free(bio);
    // Running out of certificates leaves an error in the queue, which openSslReason() could later
    // give as the reason for something else.
    ERR_clear_error();
    if (certificates == 0) {
        error = QStringLiteral("the CA file %1 holds no certificate: it must be the CA's "
                               "certificate in PEM (\"-----BEGIN CERTIFICATE-----\")")
                    .arg(caFile);
        return false;
    }
    return true;
}

// The caller owns the context returned. It keeps the address `verifyResult`, not a copy, so that
// variable must outlive the context and its connections.
SSL_CTX *makeContext(const QString &caFile, const QString &host, long *verifyResult, QString &error)
{
    ERR_clear_error();
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1;
    if (ok) {
        if (verifyResult) {
            *verifyResult = X509_V_OK;
            SSL_CTX_set_app_data(ctx, verifyResult);
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyResult ? keepFirstFailure : nullptr);
        const QByteArray ca = QFile::encodeName(caFile);
        ok = caFile.isEmpty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                              : SSL_CTX_load_verify_locations(ctx, ca.constData(), nullptr) == 1;
    }
    if (ok) {
        // The name or address checked is the one the broker was reached by.
        const QByteArray name = host.toUtf8();
        // Borrowed from the context, which frees it.
        X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
        // Large enough for either family: an IPv4 address takes 4 of its 16 bytes.
        in6_addr parsed {};
        const bool isAddress = ::inet_pton(AF_INET, name.constData(), &parsed) == 1
            || ::inet_pton(AF_INET6, name.constData(), &parsed) == 1;
        if (isAddress) {
            ok = X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
        } else {
            // "*.example.org" may still match a host, "br*.example.org" may not.
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            ok = X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1;
        }
    }
    if (!ok) {
        // The reason is read before the queue is cleared, and the context, which may be null here,
        // is freed last.
        error = BrokerMessages::tlsSetUp(caFile, openSslReason());
        ERR_clear_error();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

QString failure(const BrokerAddress &address, const QString &caFile, long verifyResult,
                const QString &reason)
{
    // The certificate's verdict comes first because it is more exact than the reason text, which
    // is searched only when the verdict is X509_V_OK.
    switch (verifyResult) {
    case X509_V_OK:
        break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return BrokerMessages::tlsWrongHost(address);
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return BrokerMessages::tlsExpired(address);
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return BrokerMessages::tlsNotYetValid(address);
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return BrokerMessages::tlsNotSigned(address, caFile);
    default:
        return BrokerMessages::tlsFailed(
            address, QString::fromUtf8(X509_verify_cert_error_string(verifyResult)));
    }
    // What OpenSSL says when the other end answers in plain MQTT or
    // anything else that is no TLS record; a plain MQTT broker takes the
    // greeting for a malformed packet and hangs up without a word.
    for (const char *notTls :
         {"wrong version number", "packet length too long", "record layer failure",
          "unknown protocol", "http request", "unexpected eof while reading"}) {
        if (reason.contains(QLatin1String(notTls), Qt::CaseInsensitive))
            return BrokerMessages::tlsNotSpoken(address);
    }
    return BrokerMessages::tlsFailed(address, reason);
}

} // namespace BrokerTls
