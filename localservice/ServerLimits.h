#pragma once

#include <chrono>

// What one connection of the service's servers may take: a request's line and headers must
// arrive whole within a few seconds and stay within a line count and a byte size; a body must
// keep arriving (a few seconds without a byte ends it); and a fixed pool of workers serves
// connections, with connections beyond a bounded backlog closed at once.
struct CServerLimits
{
    std::chrono::milliseconds headerTime {5000}; // request line and headers (and TLS handshake)
    std::chrono::milliseconds idleTime {5000}; // a body read, or a write, without progress
    std::chrono::milliseconds keepAliveTime {1000}; // waiting for a connection's next request
    int headerLines = 100; // the request line included
    int headerBytes = 48 * 1024; // the request line included
    int requestsPerConnection = 16;
    int workers = 48;
    int backlog = 256; // accepted connections waiting for a worker
    // Connections the kernel holds until they are accepted: the server library's own 5 makes a
    // burst of clients wait for retransmitted handshakes, or fail.
    int listenBacklog = 1024;
};
