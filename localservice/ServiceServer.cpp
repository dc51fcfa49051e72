/*
 * Serves each accepted socket through a CGuardedStream built with m_limits, which runs the server
 * library's process_request for each request on the connection. The server's task queue is
 * replaced by a CBoundedPool of m_limits.workers workers and m_limits.backlog waiting tasks.
 */
#include "ServiceServer.h"

#include "BoundedPool.h"
#include "GuardedStream.h"

#include <sys/socket.h>
#include <unistd.h>

CServiceServer::CServiceServer()
    : CServiceServer(Limits())
{ }

CServiceServer::CServiceServer(const Limits &limits)
    : m_limits(limits)
{
    // Made once the socket listens, before the first accept: the moment to widen its queue.
    new_task_queue = [this] {
        if (svr_sock_ != INVALID_SOCKET)
            ::listen(svr_sock_, m_limits.listenBacklog);
        return new CBoundedPool(m_limits.workers, m_limits.backlog);
    };
}

bool CServiceServer::process_and_close_socket(socket_t sock)
{
    // Read once for each connection: when it is true, the keep-going test below is false from the
    // first request on.
    const bool shed = CBoundedPool::Shedding();
    CGuardedStream stream(sock, nullptr, m_limits);
    return stream.ServeAndClose(
        [this](httplib::Stream &s, bool last, bool &closed) {
            return process_request(s, last, closed, nullptr);
        },
        [this, shed] { return !shed && svr_sock_ != INVALID_SOCKET; });
}
