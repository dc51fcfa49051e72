/*
 * Carries the server library's request stream over a socket, with or without TLS, and serves one
 * connection's keep-alive requests through ServeAndClose. Before each request, BeginRequest resets
 * the per-request counters. read() hands out bytes from m_buffer, which Receive refills. While the
 * head is being read, read() counts its bytes and lines against the head deadline, rewrites each
 * further "?" in the target as "%3F" through m_pending, and at the blank line parses the body
 * headers. After that it counts body bytes, so BodyLeftUnread can end the connection before
 * leftover body is read as a new request.
 */
#include "GuardedStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Converts to numeric host and port text; if getnameinfo fails, ip and port keep whatever the
// caller passed in.
void Address(const sockaddr_storage &addr, std::string &ip, int &port)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&addr), sizeof addr, host, sizeof host,
                    service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV)
        == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

bool StartsWithNoCase(const std::string &line, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return line.size() >= n && strncasecmp(line.c_str(), prefix, n) == 0;
}

// Strips blanks, tabs and carriage returns from both ends; a value made only of these gives an
// empty string.
std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

CGuardedStream::CGuardedStream(int sock, SSL *ssl, const CServerLimits &limits)
    : m_sock(sock)
    , m_ssl(ssl)
    , m_limits(limits)
{ }

CGuardedStream::~CGuardedStream()
{
    if (m_ssl)
        SSL_free(m_ssl);
}

// The first request is read at once; later ones must start within the keep-alive time. With
// requestsPerConnection 3, the calls get last = false, false, true. The result is false when the
// handshake fails or running is already false.
bool CGuardedStream::ServeAndClose(const Process &process, const std::function<bool()> &running)
{
    bool ok = false;
    if (running() && (!m_ssl || Handshake())) {
        for (int n = 0; n < m_limits.requestsPerConnection && running(); ++n) {
            if (n > 0 && !WaitForRequest())
                break;
            BeginRequest();
            bool closed = false;
            ok = process(*this, n + 1 == m_limits.requestsPerConnection, closed);
            // What is left of a refused body would be read as the next request.
            if (!ok || closed || BodyLeftUnread())
                break;
        }
    }
    Close();
    return ok;
}

// The socket becomes non-blocking, so SSL_accept reports WANT_READ or WANT_WRITE instead of
// blocking. The loop then polls for whatever is left of headerTime. The socket stays non-blocking
// for the rest of the connection.
bool CGuardedStream::Handshake()
{
    const int flags = ::fcntl(m_sock, F_GETFL, 0);
    if (flags < 0 || ::fcntl(m_sock, F_SETFL, flags | O_NONBLOCK) < 0
        || SSL_set_fd(m_ssl, m_sock) != 1)
        return false;
    SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const auto deadline = Clock::now() + m_limits.headerTime;
    for (;;) {
        const int rc = SSL_accept(m_ssl);
        if (rc == 1)
            return true;
        const int error = SSL_get_error(m_ssl, rc);
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (error == SSL_ERROR_WANT_READ) {
            if (!Wait(POLLIN, left))
                return false;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!Wait(POLLOUT, left))
                return false;
        } else {
            return false;
        }
    }
}

// Bytes still in m_buffer are kept, because a client may already have sent the start of the next
// request behind the last one.
void CGuardedStream::BeginRequest()
{
    m_inHead = true;
    m_headBytes = 0;
    m_headLines = 0;
    m_lineLength = 0;
    m_requestLineBlanks = 0;
    m_targetQuestionMarks = 0;
    m_pendingSize = 0;
    m_headDeadline = Clock::now() + m_limits.headerTime;
    m_head.clear();
    m_bodyDeclared = 0;
    m_bodyRead = 0;
}

// Data TLS has already decrypted is invisible to poll on the socket, so buffered data counts as a
// request that has arrived.
bool CGuardedStream::WaitForRequest()
{
    return HasBuffered() || Wait(POLLIN, m_limits.keepAliveTime);
}

// A body length of -1 (chunked or unparsable) always counts as unread, so such a request is the
// connection's last.
bool CGuardedStream::BodyLeftUnread() const
{
    return m_bodyDeclared < 0 || m_bodyRead < m_bodyDeclared;
}

// Skips the request line and matches header names case-insensitively at the start of each line.
// For "Content-Length: 42\r", substr(15) drops the name and Trimmed leaves "42". At most 18 digits
// are accepted, so atoll cannot overflow.
void CGuardedStream::ReadBodyHeaders()
{
    size_t start = 0;
    bool first = true;
    while (start < m_head.size()) {
        size_t end = m_head.find('\n', start);
        if (end == std::string::npos)
            end = m_head.size();
        const std::string line = m_head.substr(start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            continue;
        }
        if (StartsWithNoCase(line, "transfer-encoding:")) {
            m_bodyDeclared = -1;
            return;
        }
        if (!StartsWithNoCase(line, "content-length:"))
            continue;
        const std::string value = Trimmed(line.substr(15));
        const bool digits = !value.empty() && value.size() <= 18
            && value.find_first_not_of("0123456789") == std::string::npos;
        const long long length = digits ? std::atoll(value.c_str()) : -1;
        // Two lengths that disagree leave the body's end unknown.
        if (length < 0 || (m_bodyDeclared > 0 && m_bodyDeclared != length)) {
            m_bodyDeclared = -1;
            return;
        }
        m_bodyDeclared = length;
    }
}

bool CGuardedStream::HasBuffered() const
{
    return m_begin < m_end || (m_ssl && SSL_pending(m_ssl) > 0);
}

// Bytes queued from an expanded "?" count as readable without touching the socket.
bool CGuardedStream::is_readable() const
{
    return m_pendingSize > 0 || HasBuffered() || Wait(POLLIN, ReadWait());
}

bool CGuardedStream::is_writable() const
{
    return Wait(POLLOUT, m_limits.idleTime);
}

// Without TLS, one recv follows a wait of ReadWait: it returns 0 at the peer's orderly end and -1
// on timeout or error. With TLS, SSL_read may need to write, so WANT_WRITE waits for the socket to
// take data.
ssize_t CGuardedStream::Receive()
{
    if (!m_ssl) {
        if (!Wait(POLLIN, ReadWait()))
            return -1;
        return ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
    }
    for (;;) {
        const int n = SSL_read(m_ssl, m_buffer, sizeof m_buffer);
        if (n > 0)
            return n;
        const int error = SSL_get_error(m_ssl, n);
        if (error == SSL_ERROR_ZERO_RETURN)
            return 0;
        // A record arriving a byte at a time waits again, within the same deadline.
        if (error == SSL_ERROR_WANT_READ) {
            const std::chrono::milliseconds wait = ReadWait();
            if (wait.count() <= 0 || !Wait(POLLIN, wait))
                return -1;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!Wait(POLLOUT, m_limits.idleTime))
                return -1;
        } else {
            return -1;
        }
    }
}

ssize_t CGuardedStream::read(char *ptr, size_t size)
{
    if (size == 0)
        return 0;
    // The queued "3F" goes out before any further buffered byte, so the target stays in order.
    if (m_pendingSize > 0) {
        const size_t n = std::min(size, m_pendingSize);
        std::memcpy(ptr, m_pending, n);
        std::memmove(m_pending, m_pending + n, m_pendingSize - n);
        m_pendingSize -= n;
        return static_cast<ssize_t>(n);
    }
    // The buffer is refilled only once it is empty; a short read leaves the rest for the next
    // call.
    if (m_begin == m_end) {
        const ssize_t n = Receive();
        if (n <= 0)
            return n;
        m_begin = 0;
        m_end = static_cast<size_t>(n);
    }
    size_t n = std::min(size, m_end - m_begin);
    if (!m_inHead) {
        m_bodyRead += static_cast<long long>(n);
    } else {
        // The head is handed out byte by byte by the library's line reader; stop at its end
        // so the count never includes the body.
        size_t i = 0;
        // The loop stops at the byte that ends the head, so n = i leaves the body's first bytes in
        // the buffer.
        for (; i < n && m_inHead; ++i) {
            const char c = m_buffer[m_begin + i];
            ++m_headBytes;
            m_head.push_back(c);
            if (m_headLines == 0 && c == ' ')
                ++m_requestLineBlanks;
            // A "?" inside a query value (a picture address sent as it is) is allowed there,
            // but the library refuses a request line with a second one: it is handed on as
            // "%3F", which decodes to the same value.
            if (m_headLines == 0 && c == '?' && m_requestLineBlanks == 1
                && m_targetQuestionMarks++ > 0) {
                ++m_lineLength;
                std::memcpy(ptr, m_buffer + m_begin, i);
                ptr[i] = '%';
                m_pending[0] = '3';
                m_pending[1] = 'F';
                m_pendingSize = 2;
                m_begin += i + 1;
                if (m_headBytes > m_limits.headerBytes)
                    return -1;
                return static_cast<ssize_t>(i + 1);
            }
            if (c == '\n') {
                ++m_headLines;
                // An empty line after the request line ends the head.
                if (m_lineLength == 0 && m_headLines > 1) {
                    m_inHead = false;
                    ReadBodyHeaders();
                }
                m_lineLength = 0;
            } else if (c != '\r') {
                ++m_lineLength;
            }
        }
        n = i;
        // The limits are checked after each chunk; -1 makes the library give up on the request.
        if (m_headBytes > m_limits.headerBytes || m_headLines > m_limits.headerLines)
            return -1;
    }
    std::memcpy(ptr, m_buffer + m_begin, n);
    m_begin += n;
    return static_cast<ssize_t>(n);
}

// Without TLS, MSG_NOSIGNAL turns writing to a closed peer into an error instead of SIGPIPE. With
// TLS, SSL_write takes an int, so each call carries at most 1 MiB. Partial writes are enabled, so
// the return value may be less than size.
ssize_t CGuardedStream::write(const char *ptr, size_t size)
{
    if (!m_ssl) {
        if (!Wait(POLLOUT, m_limits.idleTime))
            return -1;
        return ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    }
    if (size == 0)
        return 0;
    for (;;) {
        const int n = SSL_write(m_ssl, ptr, static_cast<int>(std::min<size_t>(size, 1 << 20)));
        if (n > 0)
            return n;
        const int error = SSL_get_error(m_ssl, n);
        if (error == SSL_ERROR_WANT_WRITE) {
            if (!Wait(POLLOUT, m_limits.idleTime))
                return -1;
        } else if (error == SSL_ERROR_WANT_READ) {
            if (!Wait(POLLIN, m_limits.idleTime))
                return -1;
        } else {
            return -1;
        }
    }
}

void CGuardedStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage addr {};
    socklen_t length = sizeof addr;
    if (getpeername(m_sock, reinterpret_cast<sockaddr *>(&addr), &length) == 0)
        Address(addr, ip, port);
}

void CGuardedStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage addr {};
    socklen_t length = sizeof addr;
    if (getsockname(m_sock, reinterpret_cast<sockaddr *>(&addr), &length) == 0)
        Address(addr, ip, port);
}

// Example: with 3 s left of the head and an idle time of 5 s, the wait is 3000 ms. Once the
// deadline has passed it is 0, and poll then returns at once.
std::chrono::milliseconds CGuardedStream::ReadWait() const
{
    if (!m_inHead)
        return m_limits.idleTime;
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(m_headDeadline - Clock::now());
    return std::max(std::chrono::milliseconds(0), std::min(left, m_limits.idleTime));
}

// After EINTR the poll restarts with the full timeout. Timeout and error both give false.
bool CGuardedStream::Wait(short events, std::chrono::milliseconds timeout) const
{
    pollfd fd {m_sock, events, 0};
    for (;;) {
        const int rc = ::poll(&fd, 1, static_cast<int>(timeout.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        return rc > 0;
    }
}

void CGuardedStream::Close()
{
    if (m_ssl) {
        SSL_shutdown(m_ssl); // one attempt: a client gone quiet must not hold the worker
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    // Closing with unread bytes (a body refused early) would reset the connection and could
    // destroy the answer before the client reads it: end our side, then discard what still
    // arrives for a moment.
    ::shutdown(m_sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    char discard[16 * 1024];
    // Discards at most 64 reads of 16 KiB, each waiting up to 50 ms, within 200 ms in all. It
    // stops at the first quiet poll, the peer's end or an error.
    for (int i = 0; i < 64 && Clock::now() < until; ++i) {
        pollfd fd {m_sock, POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0 || ::recv(m_sock, discard, sizeof discard, 0) <= 0)
            break;
    }
    ::close(m_sock);
}
