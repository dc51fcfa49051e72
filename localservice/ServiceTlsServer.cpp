/*
 * Serves the TLS server's connections the way CServiceServer serves plain ones. The constructor
 * replaces the task queue with a CBoundedPool sized by the limits and listens again with
 * listenBacklog. Each accepted socket gets a new SSL object from the server's context, and a
 * CGuardedStream then runs the server library's process_request over it.
 */
#include "ServiceTlsServer.h"

#include "BoundedPool.h"
#include "GuardedStream.h"

#include <sys/socket.h>
#include <unistd.h>

CServiceTlsServer::CServiceTlsServer(const char *certificateFile, const char *keyFile,
                                     const Limits &limits)
    : httplib::SSLServer(certificateFile, keyFile)
    , m_limits(limits)
{
    // Made once the socket listens, before the first accept: the moment to widen its queue.
    new_task_queue = [this] {
        if (svr_sock_ != INVALID_SOCKET)
            ::listen(svr_sock_, m_limits.listenBacklog);
        return new CBoundedPool(m_limits.workers, m_limits.backlog);
    };
}

bool CServiceTlsServer::process_and_close_socket(socket_t sock)
{
    const bool shed = CBoundedPool::Shedding();
    // While shedding, or when the server has no context, no SSL object is made. The socket is then
    // shut down and closed here, and the call returns false.
    SSL *ssl = shed || !ssl_context() ? nullptr : SSL_new(ssl_context());
    if (!ssl) {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return false;
    }
    CGuardedStream stream(sock, ssl, m_limits);
    return stream.ServeAndClose(
        [this](httplib::Stream &s, bool last, bool &closed) {
            return process_request(s, last, closed, nullptr);
        },
        [this] { return svr_sock_ != INVALID_SOCKET; });
}
