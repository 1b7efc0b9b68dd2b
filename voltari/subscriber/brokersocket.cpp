// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokersocket.h"

#include "brokermessages.h"
#include "brokertls.h"
#include "fileio.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// Carries a broker connection over non-blocking TCP, with TLS on top when the address asks for it.
// Opening prepares TLS, resolves the name and starts connecting to the first address. The owner
// then repeats the handshake as the descriptor becomes ready until it is done, and only then reads
// and writes. Until TCP stands, a failed address gives way to the next in a shared list, under the
// same descriptor. Each step tells whether it is done, must wait, was closed or failed.
BrokerSocket::~BrokerSocket()
{
    close();
}

void BrokerSocket::close()
{
    if (m_ssl) {
        // SSL_free() does not close a descriptor set with SSL_set_fd(), so that is done separately
        // below.
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_ctx) {
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_tcpConnected = false;
    m_addresses.clear();
}

bool BrokerSocket::open(const BrokerAddress &address, const QString &caFile, QString &error)
{
    close();
    m_address = address;
    m_caFile = caFile;
    // TLS comes first, so an unusable CA file is reported before the network is touched.
    if (address.tls && !setUpTls(error))
        return false;

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Leaves out address families this machine has no address for.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    const QByteArray host = address.host.toUtf8();
    const QByteArray port = QByteArray::number(address.port);
    // This call blocks until the resolver answers; only the connecting after it does not wait.
    // errno means something only for EAI_SYSTEM.
    if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0) {
        error = rc == EAI_SYSTEM
            ? BrokerMessages::cannotConnect(address, FileIo::systemError(errno))
            : BrokerMessages::unresolved(address);
        return false;
    }
    for (const addrinfo *a = found; a; a = a->ai_next) {
        // Copied into storage large enough for IPv4 and IPv6, because the resolver's list is freed
        // before later addresses are tried.
        sockaddr_storage s {};
        std::memcpy(&s, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof s));
        m_addresses.push_back({s, a->ai_addrlen});
    }
    ::freeaddrinfo(found);
    // The error given here is reported only if the list is empty.
    return connectNext(error, ECONNREFUSED);
}

bool BrokerSocket::connectNext(QString &error, int lastError)
{
    while (!m_addresses.empty()) {
        const Address a = m_addresses.front();
        // Removed before the attempt, so each address is tried once.
        m_addresses.erase(m_addresses.begin());
        const int fd = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        // The next address goes on under the same descriptor, the one the
        // owner watches.
        if (m_fd < 0) {
            m_fd = fd;
        } else if (::dup3(fd, m_fd, O_CLOEXEC) < 0) {
            // dup3() closes the failed socket and puts the new one under its number: with 7
            // watched and 9 new, 7 becomes the new socket and 9 is closed. Close-on-exec is asked
            // for again because a duplicate does not inherit it, while non-blocking mode carries
            // over.
            lastError = errno;
            ::close(fd);
            break;
        } else {
            ::close(fd);
        }
        // True means that connecting has begun; handshake() learns how it ended.
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&a.storage), a.size) == 0
            || errno == EINPROGRESS)
            return true;
        lastError = errno;
    }
    // With no address left the descriptor goes too, and a later handshake() reports that there is
    // no connection.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    error = BrokerMessages::cannotConnect(m_address, FileIo::systemError(lastError));
    return false;
}

bool BrokerSocket::setUpTls(QString &error)
{
    m_ctx = BrokerTls::makeContext(m_caFile, m_address.host, nullptr, error);
    if (!m_ctx)
        return false;
    // A write may take part of the data, and a repeated write may pass the same bytes from another
    // place in memory.
    SSL_CTX_set_mode(m_ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Whole records in one read rather than a header and then a body.
    SSL_CTX_set_read_ahead(m_ctx, 1);
    m_ssl = SSL_new(m_ctx);
    bool ok = m_ssl != nullptr;
    if (ok) {
        const QByteArray host = m_address.host.toUtf8();
        in6_addr parsed {};
        // The parsed address is thrown away; only whether the host is a literal address matters,
        // as server names in TLS must not be addresses.
        const bool isAddress = ::inet_pton(AF_INET, host.constData(), &parsed) == 1
            || ::inet_pton(AF_INET6, host.constData(), &parsed) == 1;
        // A name is also sent, for a server with a certificate per name.
        ok = isAddress || SSL_set_tlsext_host_name(m_ssl, host.constData()) == 1;
    }
    if (!ok) {
        // The reason is fetched before the error queue is cleared.
        error = BrokerMessages::tlsSetUp(m_caFile, BrokerTls::openSslReason());
        ERR_clear_error();
        return false;
    }
    return true;
}

BrokerSocket::Io BrokerSocket::handshake(QString &error)
{
    if (m_fd < 0) {
        error = BrokerMessages::cannotConnect(m_address, FileIo::systemError(ENOTCONN));
        return Io::Failed;
    }
    if (!m_tcpConnected) {
        int soError = 0;
        socklen_t size = sizeof soError;
        // Gives the outcome of the connect started earlier. Zero can also mean that it is still
        // under way, which getpeername() settles below.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &size) != 0)
            soError = errno;
        if (soError != 0) {
            // The next address the name has, if any.
            if (!connectNext(error, soError))
                return Io::Failed;
            // The next attempt also shows its end by the descriptor becoming writable.
            return Io::WantWrite;
        }
        sockaddr_storage peer {};
        socklen_t peerSize = sizeof peer;
        if (::getpeername(m_fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0)
            return Io::WantWrite; // still connecting
        m_tcpConnected = true;
        // Acknowledgements go out as they are written, not joined.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // TLS gets the descriptor only once TCP stands, so addresses that failed leave no trace in
        // its state.
        if (m_ssl)
            SSL_set_fd(m_ssl, m_fd);
    }
    if (!m_ssl)
        return Io::Done;
    // SSL_get_error() looks at the thread's error queue, where an old entry would make this result
    // look like a failure.
    ERR_clear_error();
    const int ret = SSL_connect(m_ssl);
    if (ret == 1)
        return Io::Done;
    // A plain MQTT broker takes the greeting for a malformed packet and
    // hangs up without a word.
    const int kind = SSL_get_error(m_ssl, ret);
    // Either the peer closed TLS in order or the connection ended with no error queued.
    if (kind == SSL_ERROR_ZERO_RETURN
        || (kind == SSL_ERROR_SYSCALL && ERR_peek_last_error() == 0)) {
        ERR_clear_error();
        error = BrokerMessages::tlsNotSpoken(m_address);
        return Io::Failed;
    }
    return tlsResult(ret, error);
}

BrokerSocket::Io BrokerSocket::read(char *data, qsizetype size, qsizetype &got, QString &error)
{
    got = 0;
    if (m_ssl) {
        ERR_clear_error();
        // SSL_read() takes an int, so larger sizes are cut to 1 << 30.
        const int ret = SSL_read(m_ssl, data, int(std::min<qsizetype>(size, 1 << 30)));
        if (ret > 0) {
            got = ret;
            return Io::Done;
        }
        return tlsResult(ret, error);
    }
    for (;;) {
        const ssize_t n = ::read(m_fd, data, std::size_t(size));
        if (n > 0) {
            got = n;
            return Io::Done;
        }
        // Zero means the peer has closed, which holds only if `size` is above 0.
        if (n == 0)
            return Io::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::WantRead;
        error = BrokerMessages::broken(m_address, FileIo::systemError(errno));
        return Io::Failed;
    }
}

bool BrokerSocket::hasPending() const
{
    // With read-ahead, OpenSSL may hold bytes already taken from the socket. The descriptor does
    // not signal those, so waiting on it alone could leave them lying.
    return m_ssl && SSL_has_pending(m_ssl) == 1;
}

BrokerSocket::Io BrokerSocket::write(const char *data, qsizetype size, qsizetype &written,
                                     QString &error)
{
    written = 0;
    if (m_ssl) {
        ERR_clear_error();
        // After a wait result the same bytes must be offered again, as OpenSSL may have a record
        // of them half sent.
        const int ret = SSL_write(m_ssl, data, int(std::min<qsizetype>(size, 1 << 30)));
        if (ret > 0) {
            // May be less than `size`; the caller sends the rest.
            written = ret;
            return Io::Done;
        }
        return tlsResult(ret, error);
    }
    for (;;) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process. Now it comes back as an error.
        const ssize_t n = ::send(m_fd, data, std::size_t(size), MSG_NOSIGNAL);
        if (n >= 0) {
            written = n;
            return Io::Done;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::WantWrite;
        error = BrokerMessages::broken(m_address, FileIo::systemError(errno));
        return Io::Failed;
    }
}

BrokerSocket::Io BrokerSocket::tlsResult(int ret, QString &error)
{
    // Kept at once, since the calls below may change errno.
    const int savedErrno = errno;
    switch (SSL_get_error(m_ssl, ret)) {
    // Either wait can follow a read or a write, because TLS may need to exchange its own messages
    // first.
    case SSL_ERROR_WANT_READ:
        return Io::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Io::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return Io::Closed;
    case SSL_ERROR_SYSCALL:
        // An empty queue with 0 returned or no errno is a peer that left without a TLS goodbye.
        // With -1 and ECONNRESET the next branch reports a broken connection instead.
        if (ERR_peek_last_error() == 0 && (ret == 0 || savedErrno == 0))
            return Io::Closed;
        if (ERR_peek_last_error() == 0) {
            error = BrokerMessages::broken(m_address, FileIo::systemError(savedErrno));
            return Io::Failed;
        }
        break;
    default:
        break;
    }
    // Builds the text from the error queue, so it must come before the clearing.
    error = tlsFailure();
    ERR_clear_error();
    return Io::Failed;
}

QString BrokerSocket::tlsFailure() const
{
    // The verify result lets the message tell a refused certificate from other TLS failures.
    return BrokerTls::failure(m_address, m_caFile, SSL_get_verify_result(m_ssl),
                              BrokerTls::openSslReason());
}
