/*
 * Filters the window's drag and drop events to take picture files dropped from outside: a drag is
 * accepted only while canTake allows it and its URLs hold at least one local picture file, and a
 * drop hands the picture paths to add through a queued call, after the drop handler has returned.
 */
#include "PhotoDropTarget.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

bool IsImageFileName(const QString &name)
{
    // The suffix is compared in lower case, so "IMG.JPG" counts; a name without a suffix is
    // rejected and the file's content is never looked at.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")
        || suffix == QLatin1String("png") || suffix == QLatin1String("bmp");
}

} // namespace

CPhotoDropTarget::CPhotoDropTarget(QWidget &window, std::function<bool()> canTake,
                                   std::function<void(const QStringList &files)> add)
    : QObject(&window)
    , m_window(window)
    , m_canTake(std::move(canTake))
    , m_add(std::move(add))
{
    m_window.setAcceptDrops(true);
    m_window.installEventFilter(this);
}

QStringList CPhotoDropTarget::ImageFilesIn(const QList<QUrl> &urls)
{
    QStringList files;
    // Remote URLs and non-picture files are skipped; the kept files keep the drag's order.
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && IsImageFileName(url.toLocalFile()))
            files.append(url.toLocalFile());
    }
    return files;
}

bool CPhotoDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter) {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (m_canTake() && drag->mimeData()->hasUrls()
            && !ImageFilesIn(drag->mimeData()->urls()).isEmpty())
            drag->acceptProposedAction();
        // Returning true hides drag-enter events from the window's own handler; a drag that was
        // not accepted here is refused.
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = ImageFilesIn(drop->mimeData()->urls());
        if (!files.isEmpty()) {
            drop->acceptProposedAction();
            // The files are captured by value because the drop event and its data are gone by the
            // time the queued call runs.
            QMetaObject::invokeMethod(
                this, [this, files] { m_add(files); }, Qt::QueuedConnection);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}
