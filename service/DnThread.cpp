/*
 * Downloads one URL into a local file on a background std::thread. StartDownload opens the file
 * and starts Run; the HTTP client passes the body through WriteChunk into the file, and Progress
 * signals report the start, each chunk and the end result. Cancel raises both this object's flag
 * and the client's, and the destructor cancels and then joins.
 */
#include "DnThread.h"

#include <system_error>

CDnThread::CDnThread(QObject *parent)
    : QObject(parent)
    , m_http([this](qint32 received, const char *chunk, qint32 size) {
        return WriteChunk(received, chunk, size);
    })
{ }

CDnThread::~CDnThread()
{
    Cancel();
    Wait();
}

// Returns false while an earlier thread is still joinable, even one that has finished, so Wait
// must be called before reuse; the file is truncated before the thread starts.
bool CDnThread::StartDownload(const QString &url, const QString &localPath)
{
    if (m_thread.joinable())
        return false;
    m_url = url;
    m_localPath = localPath;
    m_total = 0;
    m_received = 0;
    m_file.setFileName(localPath);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        m_file.close();
        return false;
    }
    return true;
}

void CDnThread::Cancel()
{
    m_cancel.store(1);
    m_http.SetCancel(true);
}

void CDnThread::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CDnThread::WriteChunk(qint32 received, const char *chunk, qint32 size)
{
    if (IsCancelled())
        return true; // the client's own flag stops the read loop at its next chunk
    // A short write is reported back to the client as false.
    if (m_file.write(chunk, size) != size)
        return false;
    m_received = received;
    emit Progress(TransferStep::Advanced, 0);
    return true;
}

void CDnThread::Run()
{
    if (!m_http.OpenUrl(m_url, true)) {
        m_file.close();
        if (!IsCancelled())
            emit Progress(TransferStep::Ended, 0);
        return;
    }
    if (IsCancelled()) {
        m_http.CloseRequest();
        m_file.close();
        return;
    }
    m_total = m_http.ContentLength();
    m_received = 0;
    // Bodies announced smaller than kMinPackageBytes, including a length of 0, end as a failure
    // without reading.
    if (m_total < kMinPackageBytes) {
        m_http.CloseRequest();
        m_file.close();
        emit Progress(TransferStep::Ended, 0);
        return;
    }
    emit Progress(TransferStep::Began, 0);
    // The body may not run past what the answer announced.
    bool ok = m_http.ReadChunks(kChunkSize, m_total.load());
    m_http.CloseRequest();
    if (!m_file.flush())
        ok = false;
    m_file.close();
    // Success needs the read, the flush and an exact byte count; a cancelled run emits nothing
    // once it has begun.
    if (m_received != m_total)
        ok = false;
    if (IsCancelled())
        return;
    emit Progress(TransferStep::Ended, ok ? 1 : 0);
}
