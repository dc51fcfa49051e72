#pragma once

#include "PhotoSurface.h"

#include <QPointer>

class CVmEditCtrl;

// The editing canvas as the document's surface: what the document shows, reads and restores
// goes to the canvas, and the view follows (real size kept across photographs and scale
// changes when it can be, fitting otherwise).
class CCanvasSurface : public CPhotoSurface
{
public:
    explicit CCanvasSurface(CVmEditCtrl &canvas);

    bool Show(const CImgFile &photo, CPhotoCache &pictures) override;
    void Clear() override;
    QString ShownPath() const override;
    void EndEdit() override;
    bool IsModified() const override;
    bool PixelsModified() const override;
    void MarkWritten() override;
    bool SavePixels(const QString &path) const override;
    QImage Pixels() const override;
    QSize PixelSize() const override;
    QImage Thumbnail() const override;
    const CDrMgr &Annotations() const override;
    void SetAnnotations(const CDrMgr &annotations) override;
    bool SetCommentText(CDrComment *comment, const QString &text) override;
    int Brightness() const override;
    int Contrast() const override;
    void SetColour(int brightness, int contrast) override;
    bool RestorePixels(const QImage &base, int brightness, int contrast) override;
    void ScaleChanged(const CImgFile &photo) override;

private:
    // Full images decoded on the worker replace the renditions they belong to; a wait for one
    // shows the busy cursor.
    void Listen(CPhotoCache &pictures);

    CVmEditCtrl &m_canvas;
    QPointer<CPhotoCache> m_listened;
};
