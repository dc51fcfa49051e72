/*
 * Runs an upload on a CUpThread worker behind the progress popup of CFileTransferDlg by overriding
 * its worker hooks. StartWorker creates and starts the worker. WorkerTotal and WorkerDone read its
 * counters. CollectResults waits for it and copies its error text and result. CancelWorker and
 * DeleteWorker stop the worker and free it.
 */
#include "FileUploadDlg.h"

#include "UpThread.h"

CFileUploadDlg::CFileUploadDlg(QWidget *parent)
    : CFileTransferDlg(QString::fromUtf8("파일을 저장 하고 있습니다."), parent)
{ }

CFileUploadDlg::~CFileUploadDlg()
{
    if (m_worker) {
        // A worker still held here is cancelled first, then waited for and deleted, so its thread
        // does not outlive the dialog.
        CancelWorker();
        DeleteWorker();
    }
}

bool CFileUploadDlg::StartWorker()
{
    m_worker = new CUpThread;
    // Queued, so OnProgress runs in the dialog's thread whichever thread emits Progress.
    connect(m_worker, &CUpThread::Progress, this, &CFileUploadDlg::OnProgress,
            Qt::QueuedConnection);
    return m_worker->StartUpload(localPath, url, remoteFileName);
}

qint32 CFileUploadDlg::WorkerTotal() const
{
    return m_worker ? m_worker->Total() : 0;
}

qint32 CFileUploadDlg::WorkerDone() const
{
    return m_worker ? m_worker->Sent() : 0;
}

void CFileUploadDlg::CancelWorker()
{
    if (m_worker)
        m_worker->Cancel();
}

void CFileUploadDlg::DeleteWorker()
{
    if (!m_worker)
        return;
    m_worker->Wait();
    delete m_worker;
    m_worker = nullptr;
}

void CFileUploadDlg::CollectResults()
{
    // The end notification comes after the worker stored these; wait so nothing is still
    // being written.
    m_worker->Wait();
    errorText = m_worker->ErrorText();
    uploadResult = m_worker->Result();
}

QString CFileUploadDlg::FailureText() const
{
    return QString::fromUtf8("파일을 전송 하지 못했습니다.");
}
