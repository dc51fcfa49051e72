/*
 * Presents the canvas widget through a narrow interface for showing, saving and restoring a
 * photograph. Most methods pass straight to CVmEditCtrl. Show does the real work. It takes a
 * prepared picture from the photo cache at the canvas's device-pixel size. It passes a callback
 * that can load full pixels later, then restores annotations, scale and the real-size or fit view.
 * Listen connects the cache's full-image delivery and busy cursor to this canvas.
 */
#include "CanvasSurface.h"

#include "ImgFile.h"
#include "PhotoCache.h"
#include "VmEditCtrl.h"

#include <QGuiApplication>

CCanvasSurface::CCanvasSurface(CVmEditCtrl &canvas)
    : m_canvas(canvas)
{ }

void CCanvasSurface::Listen(CPhotoCache &pictures)
{
    // Connecting only when the cache changes keeps repeated Show calls from stacking duplicate
    // connections.
    if (m_listened == &pictures)
        return;
    m_listened = &pictures;
    CVmEditCtrl *canvas = &m_canvas;
    QObject::connect(&pictures, &CPhotoCache::fullImageReady, canvas,
                     [canvas](const QString &, quint64 version, const QImage &image) {
                         // The version goes with the image, so the canvas can match a late full
                         // image to the picture it belongs to.
                         canvas->SupplyFullImage(version, image);
                     });
    pictures.SetBusyIndicator([](bool busy) {
        // Busy pushes the wait cursor and not busy pops it, so the calls must pair.
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

bool CCanvasSurface::Show(const CImgFile &photo, CPhotoCache &pictures)
{
    // Read first: whether real size was on decides the view of the new photograph below.
    const bool realSize = m_canvas.GetViewMode() == CVmEditCtrl::ViewRealSize;
    Listen(pictures);
    const QString path = photo.workingPath;
    const CPhotoCache::Picture picture
        = pictures.Take(path, m_canvas.size() * m_canvas.devicePixelRatioF());
    // The guard makes the loader return a null image once the cache is gone.
    const QPointer<CPhotoCache> cache(&pictures);
    const auto fullPixels = [cache, path] {
        return cache ? cache->Full(path) : QImage();
    };
    // On failure nothing else is set and false is returned.
    if (!m_canvas.ShowPicture(path, picture.image, picture.fullSize, picture.version, fullPixels,
                              picture.rendition))
        return false;
    m_canvas.SetAnnotations(photo.annotations);
    m_canvas.SetPhotoScale(photo.ImagePixelPerMilli); // for the dimension lines' labels
    // Real size is kept only if it was on and the photograph's scale allows it; otherwise the view
    // falls back to fit.
    if (!(realSize
          && m_canvas.ShowRealSize(photo.ImagePixelPerMilli, m_canvas.GetRealSizeMultiple())))
        m_canvas.ShowFit();
    return true;
}

void CCanvasSurface::Clear()
{
    m_canvas.Clear();
}

QString CCanvasSurface::ShownPath() const
{
    return m_canvas.HasImage() ? m_canvas.GetImagePath() : QString();
}

void CCanvasSurface::EndEdit()
{
    m_canvas.EndEdit();
}

bool CCanvasSurface::IsModified() const
{
    return m_canvas.IsModified();
}

bool CCanvasSurface::PixelsModified() const
{
    return m_canvas.PixelsModified();
}

void CCanvasSurface::MarkWritten()
{
    m_canvas.ClearModified();
}

bool CCanvasSurface::SavePixels(const QString &path) const
{
    return m_canvas.SaveWorkingImage(path);
}

QImage CCanvasSurface::Pixels() const
{
    return m_canvas.GetWorkingImage();
}

QSize CCanvasSurface::PixelSize() const
{
    return m_canvas.GetImageSize();
}

QImage CCanvasSurface::Thumbnail() const
{
    return m_canvas.MakeThumbnail();
}

const CDrMgr &CCanvasSurface::Annotations() const
{
    return m_canvas.GetAnnotations();
}

void CCanvasSurface::SetAnnotations(const CDrMgr &annotations)
{
    m_canvas.SetAnnotations(annotations);
}

bool CCanvasSurface::SetCommentText(CDrComment *comment, const QString &text)
{
    return m_canvas.SetCommentText(comment, text);
}

int CCanvasSurface::Brightness() const
{
    return m_canvas.GetBrightness();
}

int CCanvasSurface::Contrast() const
{
    return m_canvas.GetContrast();
}

void CCanvasSurface::SetColour(int brightness, int contrast)
{
    // Ignored while the canvas is empty.
    if (m_canvas.HasImage())
        m_canvas.SetColour(brightness, contrast);
}

bool CCanvasSurface::RestorePixels(const QImage &base, int brightness, int contrast)
{
    return m_canvas.RestorePixels(base, brightness, contrast);
}

void CCanvasSurface::ScaleChanged(const CImgFile &photo)
{
    // After a new measurement, the dimension labels use the new scale. A real-size view is redone
    // with it, or falls back to fit if it is now unusable.
    m_canvas.SetPhotoScale(photo.ImagePixelPerMilli);
    if (m_canvas.GetViewMode() == CVmEditCtrl::ViewRealSize
        && !m_canvas.ShowRealSize(photo.ImagePixelPerMilli, m_canvas.GetRealSizeMultiple()))
        m_canvas.ShowFit();
}
