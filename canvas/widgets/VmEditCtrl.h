#pragma once

#include "CanvasEdit.h"
#include "DrComment.h"
#include "DrCut.h"
#include "DrMgr.h"
#include "DrTextCtrl.h"
#include "LinePropInfo.h"
#include "ScaledView.h"
#include "ScreenCalibration.h"
#include "TextBoxPropInfo.h"
#include "ViewTransform.h"

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CUbImgButton;

// The editing canvas in the middle of the main window: shows the current photograph at a free
// zoom, fitted or at real size, draws its annotations, lets the user select, move, resize and
// create them, pan the view and crop the image.
//
// Coordinates: mouse and widget positions are client pixels of this window; annotation and
// crop positions are image pixels of the photograph, related through View (ViewTransform).
//
// Signals are emitted directly, right after the canvas state has changed. The main window
// connects them queued (as posted messages) so it never runs inside a canvas handler; by the
// time one arrives the object it names may be gone, so it re-reads GetSelection() instead of
// trusting the pointer. contentEdited comes once per finished edit (a drag on its release, a
// text when editing ends) and is the one place the main window learns that the product changed.
class CVmEditCtrl : public QWidget
{
    Q_OBJECT
public:
    enum ViewModeValue { ViewFree = 0, ViewFit = 1, ViewRealSize = 2 };
    enum ToolValue { ToolSelect = 1, ToolPan = 2, ToolCrop = 3 };
    static constexpr int ControlId = 2001;
    static constexpr int CropOkId = 8193;
    static constexpr int CropCancelId = 8194;
    static constexpr int CropOkImage = 226;
    static constexpr int CropCancelImage = 225;

    explicit CVmEditCtrl(QWidget *parent = nullptr);
    ~CVmEditCtrl() override;

    // Photograph.
    bool LoadImage(const QString &path);
    // Shows a photograph decoded elsewhere: its full image, or a smaller rendition of it while
    // the full image is being decoded (`fullSize`: the photograph's). Coordinates are always the
    // full image's pixels. Whatever needs the full pixels before SupplyFullImage brings them
    // (saving, colour, a crop, a zoom that would enlarge the rendition) gets them from
    // `fullPixels`, or from the file without it. `version` names the picture's file version.
    // With the full image, `screenPicture` may be a smaller copy of it: views it covers are
    // painted from it, which is quicker.
    bool ShowPicture(const QString &path, const QImage &picture, QSize fullSize, quint64 version,
                     std::function<QImage()> fullPixels = {}, const QImage &screenPicture = {});
    // The full image of the rendition shown: replaces it. False (nothing changed) when no
    // rendition of that version is shown or the image is not of the photograph's size.
    bool SupplyFullImage(quint64 version, const QImage &full);
    // A rendition is shown and the full image has not come yet.
    bool ShowsRendition() const { return m_rendition; }
    // Empties the canvas: ends the text edit (storing the text, not reported as an edit since
    // the objects go with it), leaves the crop tool and a pending line, drops every annotation.
    void Clear();
    // Writes WorkingImage in the format of the path's suffix: .png PNG, .bmp BMP, otherwise
    // JPEG at quality 100, so a working copy keeps the format its name promises.
    // These and GetBaseImage work on the full pixels: while a rendition is shown, they wait for
    // them.
    bool SaveWorkingImage(const QString &path);
    // WorkingImage with its longer side at 140 pixels on white; null without an image.
    QImage MakeThumbnail();
    bool HasImage() const { return !WorkingImage.isNull(); }
    QString GetImagePath() const { return ImagePath; }
    QSize GetImageSize() const { return QSize(ImageWidth, ImageHeight); }
    const QImage &GetWorkingImage();

    // Changes since the photograph was loaded (or since ClearModified). PixelsModified is true
    // only while WorkingImage differs from the file: after a crop, or with colour values other
    // than the file's; annotation edits leave it false.
    bool IsModified() const { return m_modified; }
    bool PixelsModified() const;
    // After the main window has written the photograph back: the file now holds these pixels.
    void ClearModified();

    // Tools and view.
    void SetTool(ToolValue tool);
    ToolValue GetTool() const { return Tool; }
    ViewModeValue GetViewMode() const { return ViewMode; }
    double GetZoom() const { return View.ScaleX; }
    const ViewTransform &GetView() const { return View; }
    // Fit mode: the whole photograph, refitted on every resize.
    void ShowFit();
    // Real size for a photograph of photoScale image pixels per millimetre, or a multiple of it
    // (0.5: half, 2: twice its true size); false (nothing changed) without an image, a
    // calibration or a positive, finite scale.
    bool ShowRealSize(double photoScale, double multiple = 1.0);
    // The multiple of real size shown while the view is ViewRealSize.
    double GetRealSizeMultiple() const { return RealSizeMultiple; }
    // One image pixel on one device pixel of the screen ("actual pixels"), whatever the
    // display's scale factor.
    void ShowActualPixels();
    bool IsActualPixels() const;
    // The screen's density this widget draws real size with, in its logical pixels, times a
    // multiple.
    ScreenCalibration ShownDensity(double multiple) const;
    void FitToWindow();
    void SetZoom(double scale);
    // The next level up or down of the 22 zoom levels; false when the scale stays.
    bool ZoomIn();
    bool ZoomOut();
    // Real size from the calibration and the photo's scale; false (nothing done) without them.
    bool SetActualSize(bool redraw = true);
    // The monitor's density in device pixels per millimetre; real size divides it by this
    // widget's device pixel ratio, so it stays true at any scale factor.
    void SetScreenCalibration(double pixelPerMilliX, double pixelPerMilliY);
    void SetPhotoScale(double value) { PhotoScale = value; }

    // Brightness (-255 ... 255) and contrast (-100 ... 100) of the shown photograph.
    int GetBrightness() const { return Brightness; }
    int GetContrast() const { return Contrast; }
    // Final values: WorkingImage is rebuilt from BaseImage; an edit when they differ.
    void SetColour(int brightness, int contrast);
    void SetContrast(int value) { SetColour(Brightness, value); }
    void SetBrightness(int value) { SetColour(value, Contrast); }
    // While a slider is dragged: shows the values on the screen copy only (WorkingImage and
    // the values stay) until SetColour or CancelColourPreview.
    void PreviewColour(int brightness, int contrast);
    void CancelColourPreview();
    // Puts back an earlier picture: `base` before colour, with its colour values, shown fitted.
    // The file no longer holds these pixels, so they count as changed (not reported as an
    // edit: undo and redo call it).
    bool RestorePixels(const QImage &base, int brightness, int contrast);

    // Objects.
    const CDrMgr &GetAnnotations() const { return Objects; }
    // Replaces the annotations with copies of the source's (not an edit); no selection.
    void SetAnnotations(const CDrMgr &source);
    CDrObject *GetSelection() const { return Selection; }
    // A new text box or comment at a point of the canvas (where the user right-clicked), or at
    // the view's centre; kept inside the photograph and moved on from one of its kind already
    // there, so a second one never hides the first.
    bool AddTextBox(const CTextBoxPropInfo &properties, std::optional<QPoint> at = {});
    bool AddComment(std::optional<QPoint> at = {});
    // Puts an annotation made elsewhere (pasted, or built from values) on top, unselected; an
    // edit. Returns it, now the canvas's.
    CDrObject *Insert(std::unique_ptr<CDrObject> object);
    void ArmLine();
    // The next press on the photograph starts a dimension line in that unit.
    void ArmDimension(LengthUnit unit = LengthUnit::Millimetre);
    void BeginEdit();
    void EndEdit();
    void DeleteSelection();
    // The text of one of the canvas's comments; an edit when it changed. False when the canvas
    // does not hold the comment.
    bool SetCommentText(CDrComment *comment, const QString &text);
    void Select(CDrObject *object);
    // A style from the properties window: restyles the selection when it is of the style's kind
    // and becomes the style of the next new object of that kind. True when the selection was
    // restyled. Not reported through contentEdited: the properties window reports it.
    bool ApplyLineStyle(const CLinePropInfo &style);
    bool ApplyTextBoxStyle(const CTextBoxPropInfo &style);

    // The cursors the main window supplies (skin cursors 249 and 251).
    void SetPanCursor(const QCursor &cursor) { m_panCursor = cursor; }
    void SetSelectCursor(const QCursor &cursor) { m_selectCursor = cursor; }

    // Crop buttons (for the main window's keyboard and for tests).
    void CropOk();
    void CropCancel();
    CUbImgButton *CropOkButton() const { return m_cropOk; }
    CUbImgButton *CropCancelButton() const { return m_cropCancel; }
    CDrTextCtrl *Editor() const { return m_editor; }
    const CScaledView &ScaledView() const { return m_scaled; }

    // The crop frame the crop tool shows, in image pixels; an empty rectangle shows none.
    const CDrCut &CropFrame() const { return Crop; }
    void SetCropFrame(const QRectF &imageRect);
    // The styles the next new line and text box take (ApplyLineStyle, ApplyTextBoxStyle).
    const CLinePropInfo &LineStyle() const { return LineProps; }
    const CTextBoxPropInfo &TextBoxStyle() const { return TextBoxProps; }
    // A drag (of an object, a crop mark or the view) is under way; the picture is then drawn
    // fast.
    bool IsDragging() const { return Dragging; }
    bool DrawsFast() const { return FastRender || Dragging; }
    // A text box's text is being typed.
    bool IsEditing() const { return Editing; }
    // ArmLine was called: the next drag draws a line.
    bool IsLineArmed() const { return PendingInsert == 2; }
    // The picture before colour, as loaded or cropped.
    const QImage &GetBaseImage();
    double GetPhotoScale() const { return PhotoScale; }

signals:
    // After every selection change; nullptr for none.
    void selectionChanged(CDrObject *object);
    // The crop tool was left: applied, with the pixels kept in image pixels of the image before
    // the crop (annotations were shifted by its top-left corner), or not (empty rectangle).
    void cropFinished(bool applied, QRect cropRect);
    // Scale, offset or view mode changed (at the end of a pan, not during it).
    void viewChanged(double scale, QPointF offset, CVmEditCtrl::ViewModeValue viewMode);
    // Just before an annotation is deleted on its own (not when all are replaced or cleared).
    void objectAboutToBeRemoved(CDrObject *object);
    // After each finished edit.
    void contentEdited(CanvasEdit kind);
    // "(x, y) => (ix, iy)": the mouse's client and image position, for the main window title.
    void TitleTextChanged(const QString &text);
    // A double click on the selected comment: the main window opens its panel.
    void CommentActivated(CDrComment *comment);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The canvas's state (see the class comment for coordinates).
    QString ImagePath;
    QImage BaseImage;
    QImage WorkingImage;
    int ImageWidth = 0;
    int ImageHeight = 0;
    ViewTransform View;
    ViewModeValue ViewMode = ViewFit;
    ToolValue Tool = ToolSelect;
    ScreenCalibration Calibration;
    double PhotoScale = 0.0;
    double RealSizeMultiple = 1.0; // 0.5, 1 or 2 times the true size in ViewRealSize
    bool Dragging = false;
    int DragHandle = 0;
    QPoint DragStart;
    QPoint DragLast;
    bool FastRender = false;
    CDrMgr Objects;
    CDrObject *Selection = nullptr;
    bool Editing = false;
    int Contrast = 0;
    int Brightness = 0;
    int PendingInsert = 0;
    CDrCut Crop;
    CLinePropInfo LineProps;
    CTextBoxPropInfo TextBoxProps;

    LengthUnit m_dimensionUnit = LengthUnit::Millimetre; // of the dimension armed next
    // Clear without reporting the view (a load reports its own).
    void Reset();
    void RebuildWorkingImage();
    // Brings the full pixels in place of a rendition; false when they cannot be had (the
    // rendition stays, and nothing may work on it).
    bool EnsureFullImage();
    // The view that draws `picture`, a copy of the photograph at any size, in image pixels.
    ViewTransform ViewOf(const QImage &picture) const;
    // A picture smaller than the image that paints this view without being enlarged: a
    // rendition, or a screen picture while it still shows what BaseImage does.
    const QImage *SmallerPicture() const;
    void Edited(CanvasEdit kind);
    void NotifyView();
    // Deletes the object of Objects, telling the parent first; false when it is not there.
    bool RemoveObject(CDrObject *object);
    void CloseEditor(bool notify);
    void AbandonDrag();
    void FinishObjectDrag();
    void Layout();
    void ApplyView(const ViewTransform &view);
    void PlaceCropButtons();
    void ShowCropButtons(bool show);
    void PlaceEditor();
    void EndDrag();
    int CursorHandleAt(QPoint m) const;
    void UpdateCursor(QPoint m);
    QPointF ImagePoint(QPoint m) const { return View.ToImage(QPointF(m)); }
    bool InsideImage(QPointF p) const;
    // The image point a new object of this kind goes to (see AddComment).
    QPointF PlaceForNew(DrawKind kind, std::optional<QPoint> at, QPointF anchorOffset) const;

    CScaledView m_scaled;
    QPointer<CDrTextCtrl> m_editor;
    CUbImgButton *m_cropOk = nullptr;
    CUbImgButton *m_cropCancel = nullptr;
    QCursor m_panCursor {Qt::OpenHandCursor};
    std::optional<QCursor> m_selectCursor;

    // BaseImage and WorkingImage hold a smaller rendition of the photograph (ImageWidth x
    // ImageHeight) until its full image comes.
    bool m_rendition = false;
    QImage m_screenPicture; // of BaseImage as loaded, kept until the pixels change
    quint64 m_pictureVersion = 0;
    std::function<QImage()> m_fullPixels;

    bool m_modified = false;
    bool m_cropped = false; // since the file was loaded or written back
    int m_fileBrightness = 0; // the colour values the file's pixels carry
    int m_fileContrast = 0;
    bool m_previewing = false;
    // The drag on an object: which one, where it was at the press, and whether it is a line
    // being drawn out.
    CDrObject *m_dragObject = nullptr;
    QRectF m_dragImageRect;
    ScreenRect m_dragScreenRect;
    bool m_drawingLine = false;
    // Last reported view, so viewChanged comes only on a change.
    ViewTransform m_shownView;
    std::optional<ViewModeValue> m_shownMode;
};
