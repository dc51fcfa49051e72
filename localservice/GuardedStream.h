#pragma once

#include "ServerLimits.h"

#include <chrono>
#include <functional>
#include <httplib.h>
#include <string>

// One connection as the server library reads and writes it, over a plain socket or TLS. Reads
// are buffered; while a request's head is being read, its lines and bytes are counted and its
// deadline holds, so a slow or endless head cannot hold a worker. The stream also sees how much
// of a request's body was read: a body left unread (refused) must not be taken for the next
// request, so the connection ends after it.
class CGuardedStream : public httplib::Stream
{
public:
    // ssl: the connection's TLS state, owned by the stream (freed on close); null for plain.
    CGuardedStream(int sock, SSL *ssl, const CServerLimits &limits);
    ~CGuardedStream() override;
    CGuardedStream(const CGuardedStream &) = delete;
    CGuardedStream &operator=(const CGuardedStream &) = delete;

    // Serves the connection's requests through process (the server library's request handling:
    // stream, whether it is the last, set when the client closed) until one fails, the client
    // ends, the limits are reached, a body is left unread or running turns false; then closes
    // the connection. Returns the last request's outcome.
    using Process = std::function<bool(httplib::Stream &, bool last, bool &closed)>;
    bool ServeAndClose(const Process &process, const std::function<bool()> &running);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_sock; }

private:
    // The TLS handshake, within the head's time.
    bool Handshake();
    // A new request starts: its head must now arrive within the limits.
    void BeginRequest();
    // Whether another request begins within the keep-alive time.
    bool WaitForRequest();
    // Whether the request just served left part of its body on the connection.
    bool BodyLeftUnread() const;
    // Reads what the head declares about its body once the head is complete.
    void ReadBodyHeaders();
    // Fills the buffer from the connection; false on end, error or timeout.
    ssize_t Receive();
    // How long the next read may wait: the rest of the head's time, or the idle time.
    std::chrono::milliseconds ReadWait() const;
    bool Wait(short events, std::chrono::milliseconds timeout) const;
    bool HasBuffered() const;
    void Close();

    int m_sock;
    SSL *m_ssl;
    const CServerLimits &m_limits;
    char m_buffer[16 * 1024];
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_inHead = false;
    int m_headBytes = 0;
    int m_headLines = 0;
    int m_lineLength = 0; // of the head's current line, without its "\r"
    int m_requestLineBlanks = 0; // 1 while the request target is read
    int m_targetQuestionMarks = 0;
    char m_pending[2] = {};
    size_t m_pendingSize = 0; // bytes of an expanded "?" still to hand out
    std::chrono::steady_clock::time_point m_headDeadline;
    std::string m_head; // the current request's head, as received
    long long m_bodyDeclared = 0; // Content-Length; -1 for a chunked or unparsable one
    long long m_bodyRead = 0;
};
