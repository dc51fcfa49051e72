/*
 * Forwards each body chunk to the sink, whose false answer stops the download.
 */
#include "HttpDown.h"

CHttpDown::CHttpDown(Sink sink)
    : CUbHttpDown(QStringLiteral("VmEditor"))
    , m_sink(std::move(sink))
{ }

bool CHttpDown::OnData(qint32, qint32 received, const char *chunk, qint32 size)
{
    return m_sink(received, chunk, size);
}
