#pragma once

#include "UbHttpDown.h"

#include <functional>

// The download worker's HTTP client: each chunk of the body goes to the sink (the worker's
// file), with the count received so far; false from the sink stops the download.
class CHttpDown : public CUbHttpDown
{
public:
    using Sink = std::function<bool(qint32 received, const char *chunk, qint32 size)>;

    explicit CHttpDown(Sink sink);

protected:
    bool OnData(qint32 contentLength, qint32 received, const char *chunk, qint32 size) override;

private:
    Sink m_sink;
};
