#pragma once

#include "UbHttpFileUp.h"

#include <functional>

// The upload worker's client: 4096-byte pieces, each reported to the worker, which stops the
// upload (false from sent) when it has been cancelled.
class CHttpUp : public CUbHttpFileUp
{
public:
    static constexpr qint32 kChunkSize = 4096;

    CHttpUp(std::function<void(qint32 total)> began, std::function<bool(qint32 sent)> sent);

protected:
    void OnBegin(qint32 total) override;
    bool OnSent(qint32 sent, qint32 total) override;

private:
    std::function<void(qint32 total)> m_began;
    std::function<bool(qint32 sent)> m_sent;
};
