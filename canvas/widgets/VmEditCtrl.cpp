/*
 * Holds the photograph canvas: a base picture, which may be a smaller rendition until its full
 * pixels arrive, a working copy with brightness and contrast applied, a view transform, the
 * annotation objects, and select, pan and crop tools. A press starts a drag recorded in Dragging,
 * DragHandle and m_dragObject; moves track it; and release, hiding, a tool change or a lost button
 * ends it through EndDrag, which reports any edit made. Each edit sets the modified flag and emits
 * contentEdited with its kind, and NotifyView reports the view only when it has changed. Reset
 * clears all of this and must run before a new picture is shown.
 */
#include "VmEditCtrl.h"

#include "CanvasGeometry.h"
#include "DrComment.h"
#include "DrDimension.h"
#include "DrLine.h"
#include "DrTextBox.h"
#include "DrTextCtrl.h"
#include "ImageFiles.h"
#include "Skin.h"
#include "UbImgButton.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A strip of four states for a crop button when the skin has no picture of that number.
QImage FallbackStrip(const QString &caption, QColor face)
{
    // Four button states are stacked top to bottom, each 22 pixels high, so 4 × 22 gives the
    // 88-pixel height.
    QImage strip(56, 88, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    // Base colour, 15 % lighter, 20 % darker, and a fixed grey whose caption is drawn grey instead
    // of white.
    const QColor faces[4] = {face, face.lighter(115), face.darker(120), QColor(200, 200, 200)};
    for (int i = 0; i < 4; ++i) {
        // The half-pixel offset puts the 1-pixel antialiased outline on pixel centres, so it is
        // drawn sharp.
        const QRectF box(0.5, i * 22 + 0.5, 55, 21);
        painter.setPen(faces[i].darker(140));
        painter.setBrush(faces[i]);
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(i == 3 ? QColor(140, 140, 140) : QColor(Qt::white));
        painter.drawText(box, Qt::AlignCenter, caption);
    }
    return strip;
}

CUbImgButton *MakeCropButton(QWidget *parent, int id, int image, const QString &caption,
                             QColor face)
{
    auto *button = new CUbImgButton(parent);
    button->SetControlId(id);
    // Falls back to a drawn strip when the skin picture cannot be loaded.
    if (!button->SetDibBitmap(image))
        button->SetStripImage(FallbackStrip(caption, face));
    // The button takes exactly the size of one image state.
    button->resize(button->ImageSize());
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // Stays hidden until the crop tool shows it.
    button->hide();
    return button;
}

bool SameView(const ViewTransform &a, const ViewTransform &b)
{
    // Exact comparison of scale and offset only; a change in PhotoScale alone does not count as a
    // new view.
    return a.ScaleX == b.ScaleX && a.ScaleY == b.ScaleY && a.OffsetX == b.OffsetX
        && a.OffsetY == b.OffsetY;
}

} // namespace

CVmEditCtrl::CVmEditCtrl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VmEditCtrl"));
    setAttribute(Qt::WA_OpaquePaintEvent); // every paint covers the whole client
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    m_cropOk
        = MakeCropButton(this, CropOkId, CropOkImage, QStringLiteral("확인"), QColor(52, 120, 220));
    m_cropCancel = MakeCropButton(this, CropCancelId, CropCancelImage, QStringLiteral("취소"),
                                  QColor(120, 120, 130));
    connect(m_cropOk, &QAbstractButton::clicked, this, &CVmEditCtrl::CropOk);
    connect(m_cropCancel, &QAbstractButton::clicked, this, &CVmEditCtrl::CropCancel);
}

CVmEditCtrl::~CVmEditCtrl()
{
    Selection = nullptr; // Objects deletes everything it holds
}

// ---- photograph ----

void CVmEditCtrl::Clear()
{
    // Reset itself does not report the view; Clear also tells listeners it has returned to the
    // default.
    Reset();
    NotifyView();
}

void CVmEditCtrl::Reset()
{
    // The typed text reaches its box first; quietly, as every object goes right after.
    CloseEditor(false);
    // The drag is dropped without reporting an edit, because its object is deleted below.
    AbandonDrag();
    // A crop rectangle or an armed line belongs to the photograph being left.
    const bool wasCropping = Tool == ToolCrop;
    Tool = ToolSelect;
    PendingInsert = 0;
    Crop.Active = 0;
    ShowCropButtons(false);
    setCursor(Qt::ArrowCursor);
    BaseImage = QImage();
    WorkingImage = QImage();
    m_rendition = false;
    m_screenPicture = QImage();
    m_pictureVersion = 0;
    m_fullPixels = {};
    m_scaled.Invalidate();
    m_scaled.SetAdjustment(0, 0);
    m_previewing = false;
    View = ViewTransform();
    ImageWidth = ImageHeight = 0;
    ViewMode = ViewFit;
    ImagePath.clear();
    PhotoScale = 0.0;
    // Read before the selection is cleared, so selectionChanged is emitted only when there was
    // something to deselect.
    const bool hadSelection = Selection != nullptr;
    Selection = nullptr;
    Objects.RemoveAll();
    m_modified = false;
    m_cropped = false;
    // The file values are reset as well, so PixelsModified is false for the empty canvas.
    Contrast = Brightness = 0;
    m_fileContrast = m_fileBrightness = 0;
    update();
    // The parent may hold the old selection (an open comment panel): tell it the object is gone.
    if (hadSelection)
        emit selectionChanged(nullptr);
    if (wasCropping)
        emit cropFinished(false, QRect());
}

bool CVmEditCtrl::LoadImage(const QString &path)
{
    const QImage image = LoadImageCopy(path);
    // A plain load is never a rendition: its full size is the picture's own size, and it has
    // version 0.
    return ShowPicture(path, image, image.size(), 0);
}

bool CVmEditCtrl::ShowPicture(const QString &path, const QImage &picture, QSize fullSize,
                              quint64 version, std::function<QImage()> fullPixels,
                              const QImage &screenPicture)
{
    // Resets first, even on failure, so a rejected picture leaves an empty canvas rather than the
    // old one.
    Reset();
    // A picture larger than the full size is refused, because a rendition can only be smaller: a
    // 1000×800 picture of a 4000×3200 photograph is accepted as a rendition.
    if (picture.isNull() || fullSize.isEmpty() || picture.width() > fullSize.width()
        || picture.height() > fullSize.height()) {
        NotifyView();
        return false;
    }
    ImagePath = path;
    BaseImage = picture;
    ImageWidth = fullSize.width();
    ImageHeight = fullSize.height();
    m_rendition = picture.size() != fullSize;
    m_pictureVersion = version;
    // The loader for the full pixels is kept only for a rendition. A screen picture is accepted
    // only when it is smaller than the full size in both directions.
    if (m_rendition)
        m_fullPixels = std::move(fullPixels);
    else if (screenPicture.width() < fullSize.width() && screenPicture.height() < fullSize.height())
        m_screenPicture = screenPicture;
    RebuildWorkingImage();
    Layout();
    NotifyView();
    update();
    return true;
}

bool CVmEditCtrl::SupplyFullImage(quint64 version, const QImage &full)
{
    // The version check turns away pixels loaded for an earlier picture: with version 3 shown, a
    // supply marked 2 returns false.
    if (!m_rendition || version != m_pictureVersion || full.size() != GetImageSize())
        return false;
    m_rendition = false;
    m_fullPixels = {};
    m_screenPicture = BaseImage; // the rendition goes on painting the views it covers
    BaseImage = full;
    // No colour is applied to a rendition (a colour edit needs the full pixels first).
    RebuildWorkingImage();
    update();
    return true;
}

// Loads the full pixels on demand by calling the stored loader. It returns true when they are
// already present.
bool CVmEditCtrl::EnsureFullImage()
{
    if (!m_rendition)
        return true;
    // Called through a copy, so the loader stays alive even if SupplyFullImage, reached while it
    // runs, clears m_fullPixels.
    const std::function<QImage()> fullPixels = m_fullPixels;
    QImage full = fullPixels ? fullPixels() : QImage();
    if (!m_rendition) // came in while waiting
        return true;
    // When the loader gives nothing, the file is read again from ImagePath.
    if (full.isNull())
        full = LoadImageCopy(ImagePath);
    return SupplyFullImage(m_pictureVersion, full);
}

ViewTransform CVmEditCtrl::ViewOf(const QImage &picture) const
{
    // View maps full-size image coordinates, so a smaller picture needs a larger scale:
    // View.ScaleX 0.25 with a 4000-pixel photograph and a 1000-pixel picture gives 1.0.
    ViewTransform view = View;
    if (!picture.isNull()) {
        view.ScaleX *= double(ImageWidth) / picture.width();
        view.ScaleY *= double(ImageHeight) / picture.height();
    }
    return view;
}

const QImage *CVmEditCtrl::SmallerPicture() const
{
    // Returns the smaller picture to paint, or null when the full pixels are needed. With a
    // 4000-pixel photograph, a 1000-pixel rendition and View.ScaleX 0.5, the scale becomes 2.0 and
    // the result is null.
    const QImage *picture = nullptr;
    if (m_rendition)
        picture = &BaseImage;
    // The screen picture is of BaseImage (dropped when that changes), before colour.
    else if (!m_screenPicture.isNull() && (m_previewing || (Brightness == 0 && Contrast == 0)))
        picture = &m_screenPicture;
    // Enlarged it would look soft; a hair over 1 is the rounding of the fitted size.
    if (picture && ViewOf(*picture).ScaleX * devicePixelRatioF() > 1.0 + 1e-6)
        return nullptr;
    return picture;
}

const QImage &CVmEditCtrl::GetWorkingImage()
{
    // Callers never receive the rendition: without full pixels they get an empty image.
    static const QImage none;
    return EnsureFullImage() ? WorkingImage : none;
}

const QImage &CVmEditCtrl::GetBaseImage()
{
    static const QImage none;
    return EnsureFullImage() ? BaseImage : none;
}

void CVmEditCtrl::RebuildWorkingImage()
{
    // Shared with BaseImage until adjusted: the adjustment writes into its own copy.
    WorkingImage = BaseImage;
    if ((Contrast != 0 || Brightness != 0) && !WorkingImage.isNull())
        AdjustBrightnessContrast(WorkingImage, Brightness, Contrast);
    // The cached scaled copy was made from the old image, so it is marked stale.
    m_scaled.Invalidate();
}

bool CVmEditCtrl::SaveWorkingImage(const QString &path)
{
    if (WorkingImage.isNull() || !EnsureFullImage())
        return false;
    // Any suffix other than png or bmp, including no suffix at all, is written as JPEG.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return SaveImageFile(0, WorkingImage, path, QStringLiteral("PNG"));
    if (suffix == QLatin1String("bmp"))
        return SaveImageFile(0, WorkingImage, path, QStringLiteral("BMP"));
    return SaveImageFile(100, WorkingImage, path, QStringLiteral("JPEG"));
}

QImage CVmEditCtrl::MakeThumbnail()
{
    if (WorkingImage.isNull() || !EnsureFullImage())
        return QImage();
    // The thumbnail is made from the working image, so it shows the current colour values.
    return ScaleImageToFit(WorkingImage, 140, 140);
}

bool CVmEditCtrl::PixelsModified() const
{
    // The baseline is the colour set by ClearModified. Brightness 0 set to 20 is a change; after
    // ClearModified, 20 is the baseline, and setting 0 again is a change once more.
    return m_cropped || Brightness != m_fileBrightness || Contrast != m_fileContrast;
}

void CVmEditCtrl::ClearModified()
{
    m_modified = false;
    m_cropped = false;
    m_fileBrightness = Brightness;
    m_fileContrast = Contrast;
}

void CVmEditCtrl::Edited(CanvasEdit kind)
{
    // Every edit passes through here; the properties window listens for the Colour kind to move
    // its sliders.
    m_modified = true;
    emit contentEdited(kind);
}

bool CVmEditCtrl::SetCommentText(CDrComment *comment, const QString &text)
{
    // Refuses a comment that is no longer in Objects, for example one deleted while its panel was
    // still open.
    if (!comment || Objects.Find(comment) < 0)
        return false;
    // Setting the same text again is not an edit.
    if (comment->Text() != text) {
        comment->SetText(text);
        update();
        Edited(CanvasEdit::Text);
    }
    return true;
}

void CVmEditCtrl::SetColour(int brightness, int contrast)
{
    if (BaseImage.isNull())
        return;
    brightness = std::clamp(brightness, -255, 255);
    contrast = std::clamp(contrast, -100, 100);
    // Any preview ends even when the values are unchanged, so the picture always goes back to the
    // committed colour.
    CancelColourPreview();
    // A colour edit needs the full pixels; if they cannot be had, the values stay as they were.
    if ((brightness == Brightness && contrast == Contrast) || !EnsureFullImage())
        return;
    Brightness = brightness;
    Contrast = contrast;
    RebuildWorkingImage();
    update();
    Edited(CanvasEdit::Colour);
}

bool CVmEditCtrl::RestorePixels(const QImage &base, int brightness, int contrast)
{
    if (base.isNull() || BaseImage.isNull())
        return false;
    // Any crop in progress is cancelled first, because its rectangle belongs to the picture being
    // replaced.
    if (Tool == ToolCrop)
        CropCancel();
    CancelColourPreview();
    const bool resized = base.size() != GetImageSize();
    m_rendition = false; // the picture is replaced whole
    m_fullPixels = {};
    m_screenPicture = QImage();
    BaseImage = base;
    ImageWidth = BaseImage.width();
    ImageHeight = BaseImage.height();
    Brightness = std::clamp(brightness, -255, 255);
    Contrast = std::clamp(contrast, -100, 100);
    RebuildWorkingImage();
    // Counted as a pixel change whatever the values, so PixelsModified reports it until
    // ClearModified.
    m_cropped = true;
    m_modified = true;
    // The view is fitted again only when the size changed; otherwise it stays where it was.
    if (resized) {
        ViewMode = ViewFit;
        FitToWindow();
    }
    update();
    return true;
}

void CVmEditCtrl::PreviewColour(int brightness, int contrast)
{
    if (BaseImage.isNull())
        return;
    // The screen copy of BaseImage is adjusted instead of the whole photograph; WorkingImage
    // and the values stay until SetColour.
    m_previewing = true;
    // Only the cached screen copy is adjusted. WorkingImage, Brightness and Contrast stay until
    // SetColour.
    m_scaled.SetAdjustment(std::clamp(brightness, -255, 255), std::clamp(contrast, -100, 100));
    update();
}

void CVmEditCtrl::CancelColourPreview()
{
    if (!m_previewing)
        return;
    m_previewing = false;
    m_scaled.SetAdjustment(0, 0);
    update();
}

// ---- view ----

void CVmEditCtrl::NotifyView()
{
    // m_shownMode is reset by ShowFit and ShowRealSize, so the next call here reports once even
    // when nothing moved.
    if (m_shownMode == ViewMode && SameView(m_shownView, View))
        return;
    m_shownView = View;
    m_shownMode = ViewMode;
    emit viewChanged(View.ScaleX, QPointF(View.OffsetX, View.OffsetY), ViewMode);
}

void CVmEditCtrl::ApplyView(const ViewTransform &view)
{
    View = view;
    // While a drag is running the crop buttons are hidden; EndDrag places them instead.
    if (Crop.Active && Tool == ToolCrop && !Dragging)
        PlaceCropButtons();
    PlaceEditor();
    update();
    NotifyView();
}

void CVmEditCtrl::Layout()
{
    if (BaseImage.isNull())
        return;
    // Real size falls back to a fitted view when no real-size transform can be made; a free view
    // keeps its place when the window is resized.
    if (ViewMode == ViewRealSize && SetActualSize(false))
        return;
    if (ViewMode == ViewFit || ViewMode == ViewRealSize)
        FitToWindow();
}

void CVmEditCtrl::FitToWindow()
{
    if (BaseImage.isNull())
        return;
    ApplyView(CanvasGeometry::FitTransform(size(), QSize(ImageWidth, ImageHeight)));
}

void CVmEditCtrl::ShowFit()
{
    m_shownMode.reset(); // reported once even when nothing moved: the caller asked for it
    ViewMode = ViewFit;
    FitToWindow();
    NotifyView();
}

bool CVmEditCtrl::ShowRealSize(double photoScale, double multiple)
{
    // The !(x > 0.0) tests also reject NaN. Nothing is stored until the trial transform succeeds,
    // so a failure leaves the previous scale and multiple in place.
    if (BaseImage.isNull() || !std::isfinite(photoScale) || !(photoScale > 0.0)
        || !std::isfinite(multiple) || !(multiple > 0.0))
        return false;
    if (!CanvasGeometry::RealSizeTransform(size(), QSize(ImageWidth, ImageHeight),
                                           ShownDensity(multiple), photoScale))
        return false;
    PhotoScale = photoScale;
    RealSizeMultiple = multiple;
    m_shownMode.reset(); // reported once even when nothing moved: the caller asked for it
    SetActualSize(true);
    return true;
}

void CVmEditCtrl::SetZoom(double scale)
{
    // !(scale > 0.0) rejects zero, negative values and NaN. Zooming turns the mode to free and
    // keeps the client centre fixed.
    if (BaseImage.isNull() || !(scale > 0.0))
        return;
    ViewMode = ViewFree;
    ApplyView(CanvasGeometry::ZoomAbout(View, scale, CanvasGeometry::ClientCentre(size())));
}

bool CVmEditCtrl::ZoomIn()
{
    const double next = CanvasGeometry::ZoomInScale(View.ScaleX);
    // The step function returns the same scale at its limit, so false means no further zoom was
    // possible.
    if (BaseImage.isNull() || next == View.ScaleX)
        return false;
    SetZoom(next);
    return true;
}

bool CVmEditCtrl::ZoomOut()
{
    const double next = CanvasGeometry::ZoomOutScale(View.ScaleX);
    if (BaseImage.isNull() || next == View.ScaleX)
        return false;
    SetZoom(next);
    return true;
}

ScreenCalibration CVmEditCtrl::ShownDensity(double multiple) const
{
    // The calibration counts device pixels; this widget draws in logical ones. Twice the real
    // size is the real size on a screen twice as dense.
    ScreenCalibration density = LogicalDensity(Calibration, devicePixelRatioF());
    // With a multiple of 2, both densities double, so the picture is shown at twice the real size.
    density.PixelPerMilliX *= multiple;
    density.PixelPerMilliY *= multiple;
    return density;
}

void CVmEditCtrl::ShowActualPixels()
{
    // One image pixel per device pixel: at a device pixel ratio of 2 the logical scale is 0.5.
    SetZoom(1.0 / devicePixelRatioF());
}

bool CVmEditCtrl::IsActualPixels() const
{
    return !BaseImage.isNull() && ViewMode == ViewFree
        && std::abs(View.ScaleX * devicePixelRatioF() - 1.0) < 1e-9;
}

bool CVmEditCtrl::SetActualSize(bool redraw)
{
    // When no transform can be made, this returns false and leaves the mode and the view
    // unchanged; Layout then fits the picture to the window.
    const auto view = CanvasGeometry::RealSizeTransform(size(), QSize(ImageWidth, ImageHeight),
                                                        ShownDensity(RealSizeMultiple), PhotoScale);
    if (!view)
        return false;
    ViewMode = ViewRealSize;
    View = *view;
    if (Crop.Active && Tool == ToolCrop)
        PlaceCropButtons();
    PlaceEditor();
    // Layout passes false because resizeEvent repaints after it anyway.
    if (redraw)
        update();
    NotifyView();
    return true;
}

void CVmEditCtrl::SetScreenCalibration(double pixelPerMilliX, double pixelPerMilliY)
{
    Calibration = ScreenCalibration {pixelPerMilliX, pixelPerMilliY};
    // A new calibration changes the shown size only while real size is on.
    if (!BaseImage.isNull() && ViewMode == ViewRealSize)
        SetActualSize(true);
}

void CVmEditCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cached scaled copy is dropped on every resize before the view is laid out again.
    m_scaled.Invalidate();
    Layout();
    update();
}

bool CVmEditCtrl::InsideImage(QPointF p) const
{
    // The range is half-open: x equal to ImageWidth is already outside the picture.
    return p.x() >= 0 && p.x() < ImageWidth && p.y() >= 0 && p.y() < ImageHeight;
}

// ---- tools and crop ----

void CVmEditCtrl::SetTool(ToolValue tool)
{
    EndDrag(); // a drag in progress finishes under the tool it began with
    if (tool != ToolSelect)
        CloseEditor(true); // the editor belongs to the select tool
    Tool = tool;
    PendingInsert = 0;
    ShowCropButtons(false);
    if (tool == ToolSelect)
        setCursor(Qt::ArrowCursor);
    else if (tool == ToolPan)
        setCursor(m_panCursor);
    if (tool == ToolCrop) {
        // The starting crop rectangle is chosen in client pixels and then converted to image
        // coordinates through the current view.
        const QRect r = CanvasGeometry::InitialCropClientRect(size());
        Crop.Left = View.ToImageX(r.left());
        Crop.Top = View.ToImageY(r.top());
        Crop.Right = View.ToImageX(r.left() + r.width());
        Crop.Bottom = View.ToImageY(r.top() + r.height());
        Crop.Active = 1;
        update();
        PlaceCropButtons();
        ShowCropButtons(true);
    } else {
        Crop.Active = 0;
        update();
    }
}

void CVmEditCtrl::PlaceCropButtons()
{
    const auto places = CanvasGeometry::PlaceCropButtons(
        Crop.GetScreenRect(View), m_cropOk->ImageSize(), m_cropCancel->ImageSize());
    m_cropOk->setGeometry(places.ok);
    m_cropCancel->setGeometry(places.cancel);
}

void CVmEditCtrl::ShowCropButtons(bool show)
{
    m_cropOk->setVisible(show);
    m_cropCancel->setVisible(show);
}

void CVmEditCtrl::CropOk()
{
    // Ignored unless the crop tool has an active rectangle over a picture.
    if (Tool != ToolCrop || !Crop.Active || BaseImage.isNull())
        return;
    const auto area
        = CanvasGeometry::CropPixelRect(Crop.GetImageRect(View), QSize(ImageWidth, ImageHeight));
    if (!area || !EnsureFullImage())
        return; // nothing of the image inside: the crop tool stays
    // Crops the full pixels, which EnsureFullImage has just made sure of.
    QImage cropped = BaseImage.copy(*area);
    if (cropped.isNull())
        return; // out of memory: keep the image and the tool as they are
    BaseImage = std::move(cropped);
    // The screen picture was a copy of the uncropped image, so it no longer matches.
    m_screenPicture = QImage();
    ImageWidth = BaseImage.width();
    ImageHeight = BaseImage.height();
    RebuildWorkingImage();
    m_cropped = true;
    // The annotations stay on the same picture detail: they move with the picture's origin.
    for (CDrObject *object : Objects)
        object->Offset(-area->left(), -area->top());
    // The crop shows the whole new picture; the mode says so, also when real size was on.
    ViewMode = ViewFit;
    // Fitting comes before the Touches test below, because that test uses the new View.
    FitToWindow();
    // Annotations left wholly off the picture have nothing to point at any more.
    const QRectF picture(0, 0, ImageWidth, ImageHeight);
    std::vector<CDrObject *> outside;
    for (CDrObject *object : Objects) {
        if (!object->Touches(picture, View))
            outside.push_back(object);
    }
    // The selection is cleared first, so the editor closes and listeners hear about it while the
    // object still exists.
    if (Selection && std::find(outside.begin(), outside.end(), Selection) != outside.end())
        Select(nullptr);
    for (CDrObject *object : outside)
        RemoveObject(object);
    // Leaving the crop tool hides the buttons and the rectangle before the crop is reported.
    SetTool(ToolSelect);
    update();
    emit cropFinished(true, *area);
    Edited(CanvasEdit::Crop);
}

void CVmEditCtrl::CropCancel()
{
    if (Tool != ToolCrop)
        return;
    SetTool(ToolSelect);
    emit cropFinished(false, QRect());
}

// ---- objects ----

void CVmEditCtrl::ArmLine()
{
    // Armed only in the select tool with a picture; the next left press there draws the line.
    if (!BaseImage.isNull() && Tool == ToolSelect)
        PendingInsert = int(DrawKind::Line);
}

void CVmEditCtrl::ArmDimension(LengthUnit unit)
{
    if (!BaseImage.isNull() && Tool == ToolSelect) {
        PendingInsert = int(DrawKind::Dimension);
        m_dimensionUnit = unit;
    }
}

QPointF CVmEditCtrl::PlaceForNew(DrawKind kind, std::optional<QPoint> at,
                                 QPointF anchorOffset) const
{
    const QPointF client = at ? QPointF(*at) : CanvasGeometry::ClientCentre(size());
    QPointF place = View.ToImage(client - anchorOffset);
    const auto inside = [this](QPointF p) {
        return QPointF(std::clamp(p.x(), 0.0, std::max(0.0, ImageWidth - 1.0)),
                       std::clamp(p.y(), 0.0, std::max(0.0, ImageHeight - 1.0)));
    };
    place = inside(place);
    // One step of 16 screen pixels down and right while another of its kind sits there.
    const double step = 16.0 / std::max(View.ScaleX, 1e-6);
    const double near = 4.0 / std::max(View.ScaleX, 1e-6);
    for (int tries = 0; tries < 64; ++tries) {
        bool taken = false;
        for (const CDrObject *object : Objects) {
            if (object->Kind() != kind)
                continue;
            const QPointF anchor = object->GetImageRect(View).topLeft();
            // A comment is compared by its X and Y point, any other kind by the top-left of its
            // image rectangle.
            const QPointF other = kind == DrawKind::Comment
                ? QPointF(static_cast<const CDrComment *>(object)->X,
                          static_cast<const CDrComment *>(object)->Y)
                : anchor;
            if (std::abs(other.x() - place.x()) < near && std::abs(other.y() - place.y()) < near) {
                taken = true;
                break;
            }
        }
        if (!taken)
            break;
        const QPointF next = inside(place + QPointF(step, step));
        if (next == place)
            break; // at the photograph's corner: it stays there
        place = next;
    }
    return place;
}

bool CVmEditCtrl::AddTextBox(const CTextBoxPropInfo &properties, std::optional<QPoint> at)
{
    if (Tool != ToolSelect || BaseImage.isNull())
        return false;
    // The given style also becomes the style for the next text box.
    TextBoxProps.CopyFrom(properties);
    auto *box = new CDrTextBox(&Objects);
    box->Properties.CopyFrom(TextBoxProps);
    // At the click its top-left corner; at the centre the box is centred.
    const QPointF anchorOffset = at ? QPointF() : QPointF(CDrTextBox::NewWidth / 2, 20);
    const QPointF topLeft = PlaceForNew(DrawKind::TextBox, at, anchorOffset);
    box->X = topLeft.x();
    box->Y = topLeft.y();
    box->Width = CDrTextBox::NewWidth;
    box->Height = CDrTextBox::NewHeight;
    // The canvas takes the focus first, so the editor opened by BeginEdit receives it next.
    setFocus(Qt::OtherFocusReason);
    Objects.AddTail(box);
    Select(box);
    BeginEdit();
    Edited(CanvasEdit::AnnotationAdded);
    return true;
}

bool CVmEditCtrl::AddComment(std::optional<QPoint> at)
{
    if (Tool != ToolSelect || BaseImage.isNull())
        return false;
    const QPointF place = PlaceForNew(DrawKind::Comment, at, QPointF());
    auto *comment = new CDrComment(&Objects);
    comment->X = place.x();
    comment->Y = place.y();
    setFocus(Qt::OtherFocusReason);
    Objects.AddTail(comment);
    Select(comment);
    Edited(CanvasEdit::AnnotationAdded);
    return true;
}

CDrObject *CVmEditCtrl::Insert(std::unique_ptr<CDrObject> object)
{
    // The object's ownership passes to Objects. It is not selected, only added and reported.
    object->Owner = &Objects;
    CDrObject *inserted = object.release();
    Objects.AddTail(inserted);
    update();
    Edited(CanvasEdit::AnnotationAdded);
    return inserted;
}

void CVmEditCtrl::PlaceEditor()
{
    if (!m_editor || !Selection || Selection->Kind() != DrawKind::TextBox)
        return;
    const ScreenRect r = Selection->GetScreenRect(View);
    // Inset 6 pixels on each side, never below 1: a 100×40 box on screen gives an 88×28 editor.
    m_editor->setGeometry(r.left + 6, r.top + 6, std::max(1, r.right - r.left - 12),
                          std::max(1, r.bottom - r.top - 12));
}

void CVmEditCtrl::BeginEdit()
{
    if (!Selection || Selection->Kind() != DrawKind::TextBox)
        return;
    // Created again for each edit, because CloseEditor schedules the old one for deletion.
    if (!m_editor) {
        m_editor = new CDrTextCtrl(this);
        connect(m_editor, &CDrTextCtrl::escapePressed, this, &CVmEditCtrl::EndEdit);
    }
    PlaceEditor();
    m_editor->SetText(static_cast<CDrTextBox *>(Selection)->Text);
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->moveCursor(QTextCursor::End);
    // Editing is cleared in both branches of CloseEditor, so it is false even when no editor was
    // open.
    Editing = true;
}

void CVmEditCtrl::EndEdit()
{
    CloseEditor(true);
}

void CVmEditCtrl::CloseEditor(bool notify)
{
    if (m_editor) {
        const QString text = m_editor->GetText();
        m_editor->hide();
        // Not deleted here: this may run inside one of the field's own event handlers.
        m_editor->deleteLater();
        m_editor = nullptr;
        bool changed = false;
        if (Selection && Selection->Kind() == DrawKind::TextBox) {
            auto *box = static_cast<CDrTextBox *>(Selection);
            changed = box->Text != text;
            box->Text = text;
        }
        if (!hasFocus())
            setFocus(Qt::OtherFocusReason);
        update();
        Editing = false;
        // Reset and SetAnnotations pass false, because the objects are replaced right after and no
        // text edit should be reported.
        if (changed && notify)
            Edited(CanvasEdit::Text);
    }
    Editing = false;
}

bool CVmEditCtrl::RemoveObject(CDrObject *object)
{
    if (Objects.Find(object) < 0)
        return false;
    // Emitted before deletion, so listeners can drop their pointers to the object.
    emit objectAboutToBeRemoved(object);
    if (object == m_dragObject)
        m_dragObject = nullptr;
    // The drag target is cleared first, so EndDrag never touches the deleted object.
    return Objects.DeleteObject(object);
}

void CVmEditCtrl::Select(CDrObject *object)
{
    // Selecting the current selection again emits nothing.
    if (object == Selection)
        return;
    bool removed = false;
    if (Selection) {
        CDrObject *previous = Selection;
        if (Editing)
            CloseEditor(true);
        // An empty comment does not survive losing the selection.
        const auto *comment = dynamic_cast<const CDrComment *>(previous);
        if (comment && comment->Text().isEmpty()) {
            // Selection is cleared before the removal, so nothing refers to the deleted comment as
            // selected.
            Selection = nullptr;
            removed = RemoveObject(previous);
        }
    }
    Selection = object;
    update();
    emit selectionChanged(object);
    if (removed)
        Edited(CanvasEdit::AnnotationRemoved);
}

bool CVmEditCtrl::ApplyLineStyle(const CLinePropInfo &style)
{
    // Always becomes the style for new lines, whether or not a selection takes it; the result says
    // only whether the selection was restyled.
    LineProps.CopyFrom(style);
    // A dimension line takes a line's style: what counts is the record the object keeps.
    if (!Selection || Selection->GetProperties().GetType() != style.GetType())
        return false;
    Selection->SetProperties(style);
    update();
    return true;
}

bool CVmEditCtrl::ApplyTextBoxStyle(const CTextBoxPropInfo &style)
{
    // As with lines: the style is kept for new boxes, and true means only that the selected box
    // took it.
    TextBoxProps.CopyFrom(style);
    if (!Selection || Selection->GetProperties().GetType() != style.GetType())
        return false;
    Selection->SetProperties(style);
    update();
    return true;
}

void CVmEditCtrl::DeleteSelection()
{
    CDrObject *object = Selection;
    if (!object || Objects.Find(object) < 0)
        return;
    // Closes the editor and tells the parent first, while the object still exists; an empty
    // comment is already gone after that (and reported as removed).
    Select(nullptr);
    if (RemoveObject(object))
        Edited(CanvasEdit::AnnotationRemoved);
    update();
}

void CVmEditCtrl::SetAnnotations(const CDrMgr &source)
{
    // The editor and a drag belong to objects about to be replaced.
    CloseEditor(false);
    AbandonDrag();
    const bool hadSelection = Selection != nullptr;
    Selection = nullptr;
    // The copy replaces every object, so the selection was cleared above, before the pointers
    // became stale.
    CDrMgr::CopyList(source, Objects);
    update();
    if (hadSelection)
        emit selectionChanged(nullptr);
}

// ---- painting ----

void CVmEditCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (WorkingImage.isNull())
        return;
    // A rendition is never enlarged: a zoom past it shows the full pixels.
    const QImage *smaller = SmallerPicture();
    // When the full pixels cannot be had, the rendition is painted even though it is enlarged.
    if (!smaller && !EnsureFullImage())
        smaller = &BaseImage; // the rendition still, rather than nothing
    // A colour preview shows BaseImage with the preview values applied to its screen copy.
    const QImage &picture = smaller ? *smaller : (m_previewing ? BaseImage : WorkingImage);
    // The quick path is used while dragging or panning, so the picture follows the mouse.
    m_scaled.Paint(painter, picture, ViewOf(picture), size(), FastRender || Dragging);
    // Dimension lines state real lengths at the photograph's scale.
    ViewTransform drawn = View;
    drawn.PhotoScale = PhotoScale;
    Objects.Draw(painter, drawn);
    // Handles are left out while dragging, as the object changes under the mouse.
    if (Tool == ToolSelect && Selection && !Dragging)
        Selection->DrawHandles(painter, View);
    if (Crop.Active) {
        Crop.Draw(painter, View);
        if (!Dragging)
            Crop.DrawHandles(painter, View);
    }
}

// ---- mouse and keyboard ----

void CVmEditCtrl::mousePressEvent(QMouseEvent *event)
{
    // Presses other than the left button, or presses with no picture, go to the base class and
    // start no drag.
    if (event->button() != Qt::LeftButton || WorkingImage.isNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint m = event->position().toPoint();
    const QPointF p = ImagePoint(m);
    if (Tool == ToolSelect) {
        // The line starts at zero length under the press, with its end handle dragged.
        // FinishObjectDrag removes it if the release leaves it that way.
        if (PendingInsert == int(DrawKind::Line) || PendingInsert == int(DrawKind::Dimension)) {
            auto *line = PendingInsert == int(DrawKind::Dimension)
                ? new CDrDimension(&Objects, m_dimensionUnit)
                : new CDrLine(&Objects);
            PendingInsert = 0;
            line->Properties.CopyFrom(LineProps);
            line->X1 = line->X2 = p.x();
            line->Y1 = line->Y2 = p.y();
            Objects.AddTail(line);
            Select(line);
            DragHandle = HandleLineEnd;
            m_dragObject = line;
            m_drawingLine = true;
        } else {
            PendingInsert = 0;
            int h = 0;
            if (Selection) {
                // The selection's own handles are tested first, so a handle overlapping another
                // object still belongs to the selection.
                h = Selection->HitTestHandle(View, m.x(), m.y(), p.x(), p.y());
                if (h != 0 && Selection->Kind() == DrawKind::TextBox)
                    EndEdit(); // the drag then moves or resizes the box
            }
            if (h == 0) {
                CDrObject *found = Objects.FindObjectAt(View, m.x(), m.y(), p.x(), p.y());
                Select(found);
                if (found)
                    h = found->HitTestHandle(View, m.x(), m.y(), p.x(), p.y());
                else if (!InsideImage(p))
                    return; // outside the picture with nothing hit: no drag
            }
            DragHandle = h;
            // Only a drag that changes the object is an edit: remember where it was.
            m_dragObject = h != 0 ? Selection : nullptr;
            if (m_dragObject) {
                m_dragImageRect = m_dragObject->GetImageRect(View);
                m_dragScreenRect = m_dragObject->GetScreenRect(View);
            } else {
                // A drag on empty picture moves the view, drawn in the quick mode.
                FastRender = true;
            }
        }
    } else if (Tool == ToolPan) {
        DragHandle = 0;
        FastRender = true;
    } else if (Tool == ToolCrop) {
        if (Crop.Active) {
            const int h = Crop.HitTestHandle(View, m.x(), m.y(), p.x(), p.y());
            // In the crop tool, a press outside the rectangle's handles starts nothing.
            if (h == 0)
                return;
            DragHandle = h;
        } else {
            // Without an active rectangle, a new one grows from the press point by its
            // bottom-right corner.
            Crop.Left = Crop.Right = p.x();
            Crop.Top = Crop.Bottom = p.y();
            Crop.Active = 1;
            DragHandle = HandleBottomRight;
        }
        ShowCropButtons(false);
    } else {
        return;
    }
    // Both points start at the press: tracking needs the start and the previous point.
    DragStart = DragLast = m;
    Dragging = true; // the press grabs the mouse until the release
    update();
}

void CVmEditCtrl::EndDrag()
{
    // A drag that has already ended does nothing, so release, hide and tool changes can all call
    // this.
    if (!Dragging)
        return;
    Dragging = false;
    FastRender = false;
    if (Tool == ToolCrop && Crop.Active) {
        PlaceCropButtons();
        ShowCropButtons(true);
    }
    update();
    // Repaints and places the crop buttons before the edit is reported, so the edit signal comes
    // last.
    FinishObjectDrag();
    NotifyView(); // a pan reports its view once, here
}

void CVmEditCtrl::AbandonDrag()
{
    // Unlike EndDrag, nothing is reported and the crop buttons are not placed.
    Dragging = false;
    FastRender = false;
    m_dragObject = nullptr;
    m_drawingLine = false;
}

void CVmEditCtrl::FinishObjectDrag()
{
    CDrObject *object = m_dragObject;
    const bool newLine = m_drawingLine;
    m_dragObject = nullptr;
    m_drawingLine = false;
    if (!object || Objects.Find(object) < 0)
        return;
    if (newLine) {
        const ScreenRect ends = object->GetScreenRect(View);
        // A press and release at the same screen point gives a line with equal ends, which is
        // removed.
        if (ends.left == ends.right && ends.top == ends.bottom) {
            // A click that drew nothing out would leave an invisible line behind.
            if (Selection == object)
                Select(nullptr);
            RemoveObject(object);
            return;
        }
        Edited(CanvasEdit::AnnotationAdded);
        return;
    }
    // A drag that moved nothing, such as a click on a handle, leaves both rectangles equal and is
    // not an edit.
    if (object->GetImageRect(View) != m_dragImageRect
        || !(object->GetScreenRect(View) == m_dragScreenRect))
        Edited(CanvasEdit::AnnotationChanged);
}

void CVmEditCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint m = event->position().toPoint();
    if (!Dragging) {
        const QPointF p = ImagePoint(m);
        // Shows the client point and the image point below the mouse, with image coordinates
        // truncated to whole pixels.
        emit TitleTextChanged(QStringLiteral("(%1, %2) => (%3, %4)")
                                  .arg(m.x())
                                  .arg(m.y())
                                  .arg(int(p.x()))
                                  .arg(int(p.y())));
        UpdateCursor(m);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        EndDrag(); // the button came up where we did not see it: end as on release
        UpdateCursor(m);
        return;
    }
    // In the select tool a drag that grabbed no handle also moves the view, by the mouse's step
    // since the last move.
    if (Tool == ToolPan || (Tool == ToolSelect && DragHandle == 0)) {
        View.OffsetX += m.x() - DragLast.x();
        View.OffsetY += m.y() - DragLast.y();
        PlaceEditor();
    } else if (Tool == ToolSelect && m_dragObject) {
        // Tracking gets the press point, the previous point and the current point.
        m_dragObject->Track(View, DragHandle, DragStart.x(), DragStart.y(), DragLast.x(),
                            DragLast.y(), m.x(), m.y());
        if (m_dragObject->Kind() == DrawKind::TextBox)
            PlaceEditor();
    } else if (Tool == ToolCrop && DragHandle != 0) {
        Crop.Track(View, DragHandle, DragStart.x(), DragStart.y(), DragLast.x(), DragLast.y(),
                   m.x(), m.y());
    }
    DragLast = m;
    update();
}

void CVmEditCtrl::hideEvent(QHideEvent *event)
{
    // A hidden window never sees the release: the drag ends here, as on release.
    EndDrag();
    QWidget::hideEvent(event);
}

void CVmEditCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button ends a drag; the cursor is updated for any button.
    if (event->button() == Qt::LeftButton)
        EndDrag();
    UpdateCursor(event->position().toPoint());
}

void CVmEditCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Replaces the second press of a double click, so it starts no drag.
    if (event->button() != Qt::LeftButton || !Selection)
        return;
    const QPoint m = event->position().toPoint();
    const QPointF p = ImagePoint(m);
    if (Selection->Kind() == DrawKind::TextBox) {
        // Only a double click on the box itself opens the editor.
        if (Selection->HitTestHandle(View, m.x(), m.y(), p.x(), p.y()) != 0)
            BeginEdit();
    } else if (Selection->Kind() == DrawKind::Comment) {
        emit CommentActivated(static_cast<CDrComment *>(Selection));
    }
}

void CVmEditCtrl::keyPressEvent(QKeyEvent *event)
{
    // The in-place editor keeps Delete for itself (it deletes a character there); here it
    // deletes the selection.
    if (event->key() == Qt::Key_Delete) {
        DeleteSelection();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

int CVmEditCtrl::CursorHandleAt(QPoint m) const
{
    const QPointF p = ImagePoint(m);
    if (Tool == ToolSelect) {
        int h = 0;
        if (Selection)
            h = Selection->HitTestHandle(View, m.x(), m.y(), p.x(), p.y());
        if (h == 0) {
            if (const CDrObject *o = Objects.FindObjectAt(View, m.x(), m.y(), p.x(), p.y()))
                h = o->HitTestHandle(View, m.x(), m.y(), p.x(), p.y());
        }
        return h;
    }
    if (Tool == ToolCrop && Crop.Active) {
        // Over a visible crop button the crop handles give way, so the cursor there is the arrow.
        if (!Dragging
            && ((m_cropOk->isVisible() && m_cropOk->geometry().contains(m))
                || (m_cropCancel->isVisible() && m_cropCancel->geometry().contains(m))))
            return 0;
        return Crop.HitTestHandle(View, m.x(), m.y(), p.x(), p.y());
    }
    return 0;
}

void CVmEditCtrl::UpdateCursor(QPoint m)
{
    if (Tool == ToolPan) {
        setCursor(m_panCursor);
        return;
    }
    // Handle values not listed below show the pan cursor.
    switch (CursorHandleAt(m)) {
    case HandleNone:
        if (Tool == ToolSelect && m_selectCursor)
            setCursor(*m_selectCursor);
        else
            setCursor(Qt::ArrowCursor);
        break;
    case HandleMove:
        setCursor(Qt::SizeAllCursor);
        break;
    case HandleTopLeft:
    case HandleBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case HandleTopRight:
    case HandleBottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case HandleLeft:
    case HandleRight:
        setCursor(Qt::SizeHorCursor);
        break;
    case HandleTop:
    case HandleBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    default:
        setCursor(m_panCursor);
        break;
    }
}

void CVmEditCtrl::SetCropFrame(const QRectF &imageRect)
{
    Crop.Left = imageRect.left();
    Crop.Top = imageRect.top();
    Crop.Right = imageRect.right();
    Crop.Bottom = imageRect.bottom();
    // An empty rectangle turns the crop frame off, but the buttons are still placed; neither the
    // tool nor the buttons' visibility changes.
    Crop.Active = imageRect.isEmpty() ? 0 : 1;
    PlaceCropButtons();
    update();
}
