/*
 * Implements the shared transfer popup. OnInitDialog builds the label, bar and Cancel button and
 * starts the worker; OnProgress turns the worker's queued notifications into bar updates and the
 * dialog's end; reject handles a cancel. m_ended ensures that whichever of Ended and reject comes
 * first is the only one acted on.
 */
#include "FileTransferDlg.h"

#include "UbImgButton.h"

#include <QFont>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace {

// The dialog's 243 × 80 dialog units at the popup font's base units.
constexpr int kWidth = 365;
constexpr int kHeight = 130;

} // namespace

CFileTransferDlg::CFileTransferDlg(const QString &text, QWidget *parent)
    : CVmPopupDialog(parent)
    , m_message(text)
{
    setModal(true);
    setFixedSize(kWidth, kHeight);
    QFont face(QStringLiteral("맑은 고딕"));
    face.setPointSize(9);
    setFont(face);
}

bool CFileTransferDlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    m_text = new QLabel(m_message, this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->show();
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress%1").arg(kProgressId));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->show();
    m_cancel = new CUbImgButton(this);
    m_cancel->SetControlId(kCancelId);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->SetDibBitmap(kCancelStrip);
    // Falls back to 75 × 23 when the button image gives no valid size.
    m_cancel->resize(m_cancel->ImageSize().isValid() ? m_cancel->ImageSize() : QSize(75, 23));
    m_cancel->show();
    connect(m_cancel, &QAbstractButton::clicked, this, &CFileTransferDlg::reject);

    m_started = StartWorker();
    // A worker that failed to start is discarded; the dialog stays open with its bar at 0 until
    // Cancel.
    if (!m_started && HasWorker())
        DeleteWorker();
    return true;
}

void CFileTransferDlg::Layout()
{
    CVmPopupDialog::Layout();
    if (!m_text)
        return;
    m_text->setGeometry(81, 34, 204, 18);
    m_bar->setGeometry(20, 68, 327, 18);
    m_cancel->move((width() - m_cancel->width()) / 2, 96);
}

void CFileTransferDlg::OnProgress(TransferStep step, int param)
{
    // A notification still queued when the worker was told to stop is not acted on.
    if (m_ended || !HasWorker())
        return;
    switch (step) {
    case TransferStep::Began:
        // At least 1, so a zero-byte file still gives a valid range.
        m_bar->setRange(0, std::max(1, WorkerTotal()));
        m_bar->setValue(0);
        break;
    case TransferStep::Advanced:
        m_bar->setValue(std::min(WorkerDone(), m_bar->maximum()));
        break;
    case TransferStep::Ended: {
        m_ended = true;
        m_bar->setValue(std::min(WorkerDone(), m_bar->maximum()));
        // Results are collected before DeleteWorker destroys the worker that holds them.
        CollectResults();
        CancelWorker();
        DeleteWorker();
        emit Notified(step, param);
        // A param of 1 means success. Any other value ends with errorText, filled with FailureText
        // when the worker gave none.
        if (param == 1) {
            done(Accepted);
        } else {
            if (errorText.isEmpty())
                errorText = FailureText();
            done(Rejected);
        }
        return;
    }
    }
    emit Notified(step, param);
}

void CFileTransferDlg::reject()
{
    // Ignored once the transfer has ended, so a cancel after Ended, or a second reject, does
    // nothing.
    if (m_ended)
        return;
    m_ended = true;
    m_cancelled = true;
    if (HasWorker()) {
        CancelWorker();
        DeleteWorker();
    }
    errorText.clear();
    CVmPopupDialog::reject();
}
