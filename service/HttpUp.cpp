/*
 * Hands the upload's start and each sent piece to the two callbacks; false from sent stops the
 * upload.
 */
#include "HttpUp.h"

CHttpUp::CHttpUp(std::function<void(qint32 total)> began, std::function<bool(qint32 sent)> sent)
    : CUbHttpFileUp(kChunkSize)
    , m_began(std::move(began))
    , m_sent(std::move(sent))
{ }

void CHttpUp::OnBegin(qint32 total)
{
    m_began(total);
}

bool CHttpUp::OnSent(qint32 sent, qint32)
{
    return m_sent(sent);
}
