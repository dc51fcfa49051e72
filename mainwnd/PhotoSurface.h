#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class CDrComment;
class CDrMgr;
class CImgFile;
class CPhotoCache;

// Where the current photograph is shown and edited. The document loads a photograph into it,
// reads its annotations, colour and pixels back when they go into the product, and puts an
// earlier state into it for undo; it never sees the widget behind it. Edits made on the
// surface itself (drawing, cropping) come to the document through CProductEditor::RecordEdit.
class CPhotoSurface
{
public:
    virtual ~CPhotoSurface() = default;

    // Shows the photograph's working copy with its annotations, at real size when the surface
    // showed real size before and the photograph has a scale; false when it cannot be read.
    // Its picture comes from `pictures`: decoded ahead, or a screen-sized rendition first.
    virtual bool Show(const CImgFile &photo, CPhotoCache &pictures) = 0;
    virtual void Clear() = 0;
    // The working copy shown now; empty when nothing is shown.
    virtual QString ShownPath() const = 0;
    // A text still being typed becomes part of the annotations.
    virtual void EndEdit() = 0;

    // Changes since Show or MarkWritten; PixelsModified only while the pixels differ from the
    // file (a crop, colour values other than the file's).
    virtual bool IsModified() const = 0;
    virtual bool PixelsModified() const = 0;
    virtual void MarkWritten() = 0;
    virtual bool SavePixels(const QString &path) const = 0;
    virtual QImage Pixels() const = 0;
    virtual QSize PixelSize() const = 0;
    // The picture as shown, fitted into the thumbnail box; null when nothing is shown.
    virtual QImage Thumbnail() const = 0;

    virtual const CDrMgr &Annotations() const = 0;
    // Replaces the annotations with copies (not an edit).
    virtual void SetAnnotations(const CDrMgr &annotations) = 0;
    // False when the surface does not hold the comment; an edit when the text changed.
    virtual bool SetCommentText(CDrComment *comment, const QString &text) = 0;

    virtual int Brightness() const = 0;
    virtual int Contrast() const = 0;
    // Final colour values: an edit when they differ.
    virtual void SetColour(int brightness, int contrast) = 0;
    // Puts back an earlier picture (`base` before colour) with its colour values (not an edit).
    virtual bool RestorePixels(const QImage &base, int brightness, int contrast) = 0;

    // The photograph's scale changed (a measurement, an undo): real size follows it, or the
    // surface falls back to fitting when the photograph has no usable scale any more.
    virtual void ScaleChanged(const CImgFile &photo) = 0;
};
