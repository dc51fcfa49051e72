#pragma once

#include "ServerLimits.h"

#include <httplib.h>

// The TLS server the social network's stand-in runs on: the server library's TLS certificate
// handling and request handling, over connections bounded like CServiceServer's (the handshake
// within the head's time, the head's size, slow and idle clients, a fixed pool of workers).
class CServiceTlsServer : public httplib::SSLServer
{
public:
    using Limits = CServerLimits;

    CServiceTlsServer(const char *certificateFile, const char *keyFile,
                      const Limits &limits = Limits());

    const Limits &limits() const { return m_limits; }

private:
    bool process_and_close_socket(socket_t sock) override;

    Limits m_limits;
};
