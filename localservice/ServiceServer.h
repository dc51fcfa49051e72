#pragma once

#include "ServerLimits.h"

#include <httplib.h>

// The HTTP server the service runs on: the server library's request handling, over connections
// whose reads are bounded (CServerLimits) so that anonymous clients cannot hold the workers.
class CServiceServer : public httplib::Server
{
public:
    using Limits = CServerLimits;

    CServiceServer();
    explicit CServiceServer(const Limits &limits);

    const Limits &limits() const { return m_limits; }

private:
    bool process_and_close_socket(socket_t sock) override;

    Limits m_limits;
};
