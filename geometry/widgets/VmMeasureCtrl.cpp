/*
 * Shows a photograph through a view transform (m_view, always paired with its inverse m_inverse)
 * that Fit, SetZoom, Rotate and ApplyPendingLine rebuild. The line's two ends live in image
 * coordinates (m_endA, m_endB). UpdateLine projects them onto the client's middle column or row
 * into m_lineA and m_lineB, which are what is drawn, measured and labelled. A left drag moves the
 * grabbed end by the pointer's motion in image space and shows a magnifying lens; the release
 * clamps the end onto the photograph and runs a magnifier dialog for the final placement. Work
 * that needs a client size (fitting, a default line, a line set from outside) waits for
 * resizeEvent when the widget is still empty. zoomChanged and lineChanged report changes.
 */
#include "VmMeasureCtrl.h"

#include "ImageFiles.h"
#include "LengthInput.h"
#include "MagnifyDlg.h"
#include "ScreenCalibration.h"
#include "Skin.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kRotateHandlePng = 194;
constexpr int kRingPng = 316;
constexpr int kVerticalCursor = 164;
constexpr int kHorizontalCursor = 165;
// The rotate handle is centred horizontally, this many pixels below the client's top.
constexpr int kHandleTop = 20;
// The lens keeps this gap from the point it magnifies.
constexpr int kLensGap = 10;
// A dropped end is kept this far inside the right and bottom edges so that it still has an
// image pixel under it (and so a lens), however far outside the pointer was released.
constexpr double kInsideEdge = 1e-3;
const QColor kBackground(96, 96, 96);
const QColor kLineColour(74, 255, 255);
// The lens face and its hairline are half transparent, so the photograph shows through.
const QColor kLensFace(0x60, 0x60, 0x60, 0x7F);
const QColor kLensHairline(0x4A, 0xFF, 0xFF, 0x7F);

QFont LabelFont(int dpiY)
{
    QFont font(QString::fromUtf8("굴림"));
    // This uses the same rounded 10-point pixel size as the sheet's zoom label.
    font.setPixelSize(std::max(1, (10 * dpiY + 36) / 72));
    return font;
}

} // namespace

CVmMeasureCtrl::CVmMeasureCtrl(QWidget *parent)
    : QWidget(parent)
    , m_verticalCursor(CSkin::Cursor(kVerticalCursor))
    , m_horizontalCursor(CSkin::Cursor(kHorizontalCursor))
{
    setObjectName(QStringLiteral("measureCtrl"));
    // paintEvent fills the whole client first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking delivers moves without a button, so hovering over an end can change the cursor.
    setMouseTracking(true);
    // Strong focus lets the arrow keys nudge the grabbed end.
    setFocusPolicy(Qt::StrongFocus);
    CSkin::InstallFontSubstitutions();
    LoadPngResource(m_rotateHandle, kRotateHandlePng);
    LoadPngResource(m_ring, kRingPng);
    // The default runs the magnifier modally and passes on its result code; tests can replace it.
    runMagnifier = [](CMagnifyDlg &dialog) {
        return dialog.exec();
    };
}

CVmMeasureCtrl::~CVmMeasureCtrl() = default;

// Returns true when the loaded image is not null.
bool CVmMeasureCtrl::LoadImage(const QString &path)
{
    SetImage(LoadImageCopy(path));
    return HasImage();
}

// A new image always starts fitted with no line. With a client size, it is fitted and gets a
// default line at once; otherwise resizeEvent does both later, because m_fitMode is set and
// m_lineReady is clear.
void CVmMeasureCtrl::SetImage(const QImage &image)
{
    m_image = image;
    m_lineReady = false;
    m_fitMode = true;
    if (width() > 0 && height() > 0) {
        Fit();
        ResetLine();
    }
    update();
}

// A non-invertible view, such as a zero scale, is refused and the old pair is kept, so m_inverse
// always undoes m_view.
void CVmMeasureCtrl::SetView(const QTransform &view)
{
    bool invertible = false;
    const QTransform inverse = view.inverted(&invertible);
    if (!invertible)
        return;
    m_view = view;
    m_inverse = inverse;
}

QPointF CVmMeasureCtrl::Centre() const
{
    // Integer division, so an 801×600 client has its centre at (400,300); UpdateLine uses the same
    // whole-pixel column and row.
    return QPointF(width() / 2, height() / 2);
}

void CVmMeasureCtrl::SetMode(int mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    // Leaving rotate mode drops any cursor the handle set.
    if (mode != ModeRotate)
        setCursor(Qt::ArrowCursor);
    update();
}

// A real change of orientation throws away the current line and places a default one.
void CVmMeasureCtrl::SetVertical(bool vertical)
{
    if (m_vertical == vertical)
        return;
    m_vertical = vertical;
    ResetLine();
    update();
}

double CVmMeasureCtrl::LineLength() const
{
    // The length is in image pixels, taken from the projected ends rather than the dragged ones.
    const QPointF d = m_lineB - m_lineA;
    return std::hypot(d.x(), d.y());
}

QString CVmMeasureCtrl::LabelText() const
{
    // With its decimals: a line of 999.96 pixels is not "999 px".
    QString pixels = QString::number(LineLength(), 'f', 1);
    // With no positive known length, including NaN, only the pixel count is shown.
    if (!(m_knownLength > 0))
        return pixels;
    // Any unit other than Millimetre is taken as inches and converted. Example: a 500.0 px line
    // measuring 50 mm shows 10.000 px/mm.
    const double mm = m_knownUnit == static_cast<int>(LengthUnit::Millimetre)
        ? m_knownLength
        : m_knownLength * MmPerInch;
    return QStringLiteral("%1 px · %2 %3 · %4 px/mm")
        .arg(pixels)
        .arg(m_knownLength, 0, 'f', 2)
        .arg(CLengthInput::UnitName(m_knownUnit))
        .arg(LineLength() / mm, 0, 'f', 3);
}

void CVmMeasureCtrl::SetKnownLength(double length, int unit)
{
    m_knownLength = length;
    m_knownUnit = unit;
    update();
}

// Scales the whole image to fit, centres it and clears the rotation. Example: for an 800×600
// client and a 4000×2000 image, s = min(0.2, 0.3) = 0.2, ox = 0, oy = (600 − 400) / 2 = 100. Fit
// mode is set even when nothing can be fitted yet, so a later resize fits.
void CVmMeasureCtrl::Fit()
{
    m_fitMode = true;
    if (!HasImage() || width() <= 0 || height() <= 0)
        return;
    const int cw = width();
    const int ch = height();
    const double s = std::min(static_cast<double>(cw) / m_image.width(),
                              static_cast<double>(ch) / m_image.height());
    const int ox = (cw - static_cast<int>(m_image.width() * s)) / 2;
    const int oy = (ch - static_cast<int>(m_image.height() * s)) / 2;
    SetView(QTransform(s, 0, 0, s, ox, oy));
    m_zoom = s;
    m_rotation = 0;
    UpdateLine();
    update();
    emit zoomChanged(m_zoom);
}

// Zooms about the client centre by the ratio of the new zoom to the old, applied after the current
// view. From 0.2 to 0.4, f = 2, and the image point at the centre stays put. Non-positive or NaN
// zooms are ignored. Leaving fit mode stops resizes from refitting.
void CVmMeasureCtrl::SetZoom(double zoom)
{
    if (!HasImage() || !(zoom > 0) || !(m_zoom > 0))
        return;
    const QPointF c = Centre();
    const double f = zoom / m_zoom;
    SetView(m_view * QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(f, f)
            * QTransform::fromTranslate(c.x(), c.y()));
    m_zoom = zoom;
    m_fitMode = false;
    UpdateLine();
    update();
    emit zoomChanged(m_zoom);
}

// Turns about the client centre on top of the current view. The middle row now crosses different
// image pixels, so the line goes back to a default one.
void CVmMeasureCtrl::Rotate(double degrees)
{
    if (!HasImage())
        return;
    const QPointF c = Centre();
    QTransform turn;
    turn.rotate(degrees);
    SetView(m_view * QTransform::fromTranslate(-c.x(), -c.y()) * turn
            * QTransform::fromTranslate(c.x(), c.y()));
    m_rotation += degrees;
    // A resize must not throw away a turn the user made.
    m_fitMode = false;
    ResetLine();
    update();
}

// The default line runs from one third to two thirds of the client along the middle column or row.
// For a 900×600 horizontal client, that is client points (300,300) and (600,300), mapped to image
// pixels. Being marked default lets later resizes replace it.
void CVmMeasureCtrl::ResetLine()
{
    const int cw = width();
    const int ch = height();
    if (!HasImage() || cw <= 0 || ch <= 0) {
        m_lineReady = false;
        return;
    }
    if (m_vertical) {
        m_endA = m_inverse.map(QPointF(cw / 2, ch / 3));
        m_endB = m_inverse.map(QPointF(cw / 2, ch * 2 / 3));
    } else {
        m_endA = m_inverse.map(QPointF(cw / 3, ch / 2));
        m_endB = m_inverse.map(QPointF(cw * 2 / 3, ch / 2));
    }
    m_lineReady = true;
    m_lineIsDefault = true;
    UpdateLine();
}

// Each end keeps only its screen coordinate along the axis, from ScreenA and ScreenB; the other
// coordinate becomes the middle row or column. The ends are then mapped back to image pixels, so
// an end dragged off the row counts only by how far along it lies.
void CVmMeasureCtrl::UpdateLine()
{
    const QPointF a = ScreenA();
    const QPointF b = ScreenB();
    if (m_vertical) {
        const double x0 = width() / 2;
        m_lineA = m_inverse.map(QPointF(x0, a.y()));
        m_lineB = m_inverse.map(QPointF(x0, b.y()));
    } else {
        const double y0 = height() / 2;
        m_lineA = m_inverse.map(QPointF(a.x(), y0));
        m_lineB = m_inverse.map(QPointF(b.x(), y0));
    }
    emit lineChanged();
}

// The line is applied at once only if the widget has a size; otherwise resizeEvent applies the
// pending line.
void CVmMeasureCtrl::ShowLine(QPointF start, QPointF end)
{
    m_pendingStart = start;
    m_pendingEnd = end;
    m_hasPendingLine = true;
    if (width() > 0 && height() > 0)
        ApplyPendingLine();
}

void CVmMeasureCtrl::ApplyPendingLine()
{
    // Without an image, the line stays pending.
    if (!HasImage())
        return;
    m_hasPendingLine = false;
    const QPointF d = m_pendingEnd - m_pendingStart;
    // Coincident ends give no direction, so a default line is used instead.
    if (std::hypot(d.x(), d.y()) < 1e-9) {
        ResetLine();
        return;
    }
    // Turn the view so the line lies along the middle row (or column), its middle on the
    // client centre, at the fitted scale: what is shown is then exactly what was measured.
    const double angle = std::atan2(d.y(), d.x()) * 180.0 / M_PI;
    // The turn is kept within (−90, 90], so the line may end up reversed on screen but never turns
    // more than a quarter. Example: a horizontal sheet with a line at 170° gives −170 + 180 = 10.
    // A vertical line at 0° on a vertical sheet gives 90.
    double turn = (m_vertical ? 90.0 : 0.0) - angle;
    while (turn > 90.0)
        turn -= 180.0;
    while (turn <= -90.0)
        turn += 180.0;
    const double s = std::min(static_cast<double>(width()) / m_image.width(),
                              static_cast<double>(height()) / m_image.height());
    const QPointF middle = (m_pendingStart + m_pendingEnd) / 2;
    const QPointF c = Centre();
    QTransform rotation;
    rotation.rotate(turn);
    // The line's middle is moved to the origin, scaled by the fit scale, turned, and then placed
    // on the client centre.
    SetView(QTransform::fromTranslate(-middle.x(), -middle.y()) * QTransform::fromScale(s, s)
            * rotation * QTransform::fromTranslate(c.x(), c.y()));
    m_zoom = s;
    m_rotation = turn;
    m_fitMode = false;
    m_endA = m_pendingStart;
    m_endB = m_pendingEnd;
    m_lineReady = true;
    m_lineIsDefault = false;
    UpdateLine();
    update();
    emit zoomChanged(m_zoom);
}

// Only the along-axis distance counts, so a press anywhere across the client within kGrabDistance
// of an end's position grabs it. End A wins when both ends are that close.
int CVmMeasureCtrl::HitEnd(QPointF point) const
{
    if (!m_lineReady)
        return 0;
    const QPointF a = ScreenA();
    const QPointF b = ScreenB();
    const double along = m_vertical ? point.y() : point.x();
    const double alongA = m_vertical ? a.y() : a.x();
    const double alongB = m_vertical ? b.y() : b.x();
    if (std::abs(along - alongA) <= kGrabDistance)
        return DragEndA;
    if (std::abs(along - alongB) <= kGrabDistance)
        return DragEndB;
    return 0;
}

QRect CVmMeasureCtrl::RotateHandleRect() const
{
    // A 40×40 box stands in when the handle image is missing.
    const QSize size = m_rotateHandle.isNull() ? QSize(40, 40) : m_rotateHandle.size();
    return QRect((width() - size.width()) / 2, kHandleTop, size.width(), size.height());
}

// Only opaque pixels of the handle count, and a missing handle never hits.
bool CVmMeasureCtrl::OnRotateHandle(QPoint point) const
{
    const QRect rect = RotateHandleRect();
    if (m_rotateHandle.isNull() || !rect.contains(point))
        return false;
    return qAlpha(m_rotateHandle.pixel(point - rect.topLeft())) != 0;
}

void CVmMeasureCtrl::UpdateCursor(QPointF point)
{
    if (HitEnd(point) != 0)
        setCursor(m_vertical ? m_verticalCursor : m_horizontalCursor);
    else
        setCursor(Qt::ArrowCursor);
}

// While dragging, this is the drag target; otherwise it is the last end grabbed, for the arrow
// keys. Any other value, including 0, gives end A.
QPointF &CVmMeasureCtrl::GrabbedEnd()
{
    const int which = m_dragging ? m_dragTarget : m_lastGrabbed;
    return which == DragEndB ? m_endB : m_endA;
}

bool CVmMeasureCtrl::BuildLens(QPointF clientPoint, bool hairline)
{
    if (!HasImage())
        return false;
    // The point is clamped onto the image like a drop, so the lens centre always has an image
    // pixel under it.
    QPointF point = m_inverse.map(clientPoint);
    point.setX(std::clamp(point.x(), 0.0, m_image.width() - kInsideEdge));
    point.setY(std::clamp(point.y(), 0.0, m_image.height() - kInsideEdge));
    const QPointF centre = m_view.map(point);
    const double m = kLensMagnification;
    // The lens matrix takes image pixels to lens pixels: the view first, then the magnified
    // point's screen spot to the origin, then the magnification, then the lens middle. Drop
    // inverts it to read the magnifier's answer.
    m_lensMatrix = m_view * QTransform::fromTranslate(-centre.x(), -centre.y())
        * QTransform::fromScale(m, m) * QTransform::fromTranslate(kLensSize / 2, kLensSize / 2);

    // Made in device pixels: on a scaled display the magnified pixels and the hairline stay
    // sharp instead of being drawn small and stretched.
    const qreal ratio = devicePixelRatioF();
    QImage lens(QSize(kLensSize, kLensSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    lens.setDevicePixelRatio(ratio);
    lens.fill(Qt::transparent);
    QPainter painter(&lens);
    const QRectF face(0, 0, kLensSize, kLensSize);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The round face is drawn antialiased, and the clip then keeps the magnified image and the
    // hairline inside the circle.
    painter.setBrush(kLensFace);
    painter.drawEllipse(face);
    QPainterPath circle;
    circle.addEllipse(face);
    painter.setClipPath(circle);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Only the few image pixels the lens covers are drawn, not the whole photograph through a
    // tenfold transform, so a drag stays quick on large photographs.
    const QRect source = m_lensMatrix.inverted()
                             .mapRect(face)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1)
                             .intersected(m_image.rect());
    if (!source.isEmpty()) {
        // The copied piece starts at its own origin, so it is first moved back to its place in the
        // image before the lens matrix applies.
        painter.setTransform(QTransform::fromTranslate(source.x(), source.y()) * m_lensMatrix);
        painter.drawImage(0, 0, m_image.copy(source));
        painter.resetTransform();
    }
    // The hairline crosses the lens at right angles to the line, marking where the end sits along
    // it.
    if (hairline) {
        painter.setPen(QPen(kLensHairline, 1));
        if (m_vertical)
            painter.drawLine(0, kLensSize / 2, kLensSize, kLensSize / 2);
        else
            painter.drawLine(kLensSize / 2, 0, kLensSize / 2, kLensSize);
    }
    painter.end();
    m_lens = lens;
    return true;
}

void CVmMeasureCtrl::PlaceLens(QPointF clientPoint)
{
    const QPoint q = clientPoint.toPoint();
    const int reach = kLensSize + kLensGap;
    // The lens normally sits above and to the right of the point, 10 px off. It flips to the left
    // when it would pass the right edge, and below when it would pass the top.
    const int left = width() < q.x() + reach ? q.x() - reach : q.x() + kLensGap;
    const int top = q.y() - reach < 0 ? q.y() + kLensGap : q.y() - reach;
    m_lensRect = QRect(left, top, kLensSize, kLensSize);
}

void CVmMeasureCtrl::mousePressEvent(QMouseEvent *event)
{
    // Only a left press starts a drag, and a press during a drag does not restart it.
    if (event->button() != Qt::LeftButton || m_dragging) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    m_pressPoint = point;
    m_lastPoint = point;
    // Every left press starts a drag, even one over nothing, so moves and the release are handled
    // consistently.
    m_dragging = true;
    if (const int end = HitEnd(point)) {
        m_lineIsDefault = false;
        m_dragTarget = end;
        m_lastGrabbed = end;
        m_endAtPress = GrabbedEnd();
        const QPointF screen = m_view.map(m_endAtPress);
        // The grab offset keeps the end's screen distance from the pointer along the axis, so the
        // end does not jump to the pointer. The lens shows the end, not the pointer.
        m_grabOffset
            = m_vertical ? QPointF(0, screen.y() - point.y()) : QPointF(screen.x() - point.x(), 0);
        m_showLens = BuildLens(point + m_grabOffset, true);
        PlaceLens(point + m_grabOffset);
        update();
    } else if (m_mode == ModeRotate && OnRotateHandle(point.toPoint())) {
        m_dragTarget = DragRotate;
    } else {
        m_dragTarget = DragNothing;
    }
}

void CVmMeasureCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    if (!m_dragging) {
        UpdateCursor(point);
        return;
    }
    // The button was released without a release event reaching the widget, so the drag is undone.
    if (!(event->buttons() & Qt::LeftButton)) {
        CancelDrag();
        return;
    }
    switch (m_dragTarget) {
    case DragEndA:
    case DragEndB:
        // The end moves by the pointer's motion in image pixels, so the grab offset is kept.
        GrabbedEnd() += m_inverse.map(point) - m_inverse.map(m_lastPoint);
        m_lastPoint = point;
        UpdateLine();
        m_showLens = BuildLens(point + m_grabOffset, true);
        PlaceLens(point + m_grabOffset);
        update();
        break;
    case DragRotate: {
        // Whole degrees only; the remainder of a short move waits for the next one.
        const int step = (point.toPoint().x() - m_lastPoint.toPoint().x()) / kPixelsPerDegree;
        if (step == 0)
            return;
        Rotate(step);
        m_lastPoint = point;
        break;
    }
    default:
        break;
    }
}

void CVmMeasureCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int target = m_dragTarget;
    // Drag state is cleared before Drop runs its modal magnifier, so CancelDrag from the focus
    // loss it causes does nothing. The target is put back only for Drop to pick the end.
    m_dragging = false;
    m_dragTarget = DragNothing;
    m_showLens = false;
    update();
    if (target == DragEndA || target == DragEndB) {
        m_dragTarget = target;
        Drop(event->position() + m_grabOffset);
        m_dragTarget = DragNothing;
    }
}

void CVmMeasureCtrl::Drop(QPointF clientPoint)
{
    if (!HasImage())
        return;
    // The outside test uses the unclamped release point.
    const QPointF released = m_inverse.map(clientPoint);
    const bool outside = !(released.x() >= 0 && released.x() < m_image.width() && released.y() >= 0
                           && released.y() < m_image.height());
    const QPointF clamped(std::clamp(released.x(), 0.0, m_image.width() - kInsideEdge),
                          std::clamp(released.y(), 0.0, m_image.height() - kInsideEdge));
    const QPointF screen = m_view.map(clamped);
    // Always a fresh lens for this point: the magnifier's answer is read back through its
    // matrix, and an earlier lens would put the end somewhere else entirely.
    if (!BuildLens(screen, false))
        return;
    // The inverse of this lens, the one handed to the magnifier, turns its answer back into image
    // pixels.
    const QTransform lensToImage = m_lensMatrix.inverted();
    const QPoint global = mapToGlobal(screen.toPoint());
    // The real cursor is moved onto the clamped end so that the magnifier opens centred on it.
    QCursor::setPos(global);

    QPointer<CVmMeasureCtrl> alive(this);
    auto *magnifier = new CMagnifyDlg(this);
    magnifier->SetLens(&m_lens);
    magnifier->SetVertical(m_vertical);
    magnifier->SetCursors(m_verticalCursor, m_horizontalCursor, QCursor(Qt::ArrowCursor));
    magnifier->SetCentre(global);
    const int result = runMagnifier ? runMagnifier(*magnifier) : magnifier->exec();
    if (!alive)
        return; // the magnifier went with us
    // The hairline may have been dragged past the circle, even past the photograph: the end
    // stays on it.
    const QPointF mapped = lensToImage.map(QPointF(magnifier->Position()));
    // The chosen point is clamped so the end stays on the photograph.
    const QPointF chosen(std::clamp(mapped.x(), 0.0, m_image.width() - kInsideEdge),
                         std::clamp(mapped.y(), 0.0, m_image.height() - kInsideEdge));
    // The magnifier is deleted only after its position has been read.
    delete magnifier;

    QPointF &end = m_dragTarget == DragEndB ? m_endB : m_endA;
    // A confirmed magnifier places the end. A cancelled one still places it when the release was
    // off the photograph; otherwise the end stays where the drag left it.
    if (result == CMagnifyDlg::Confirmed || outside)
        end = chosen;
    UpdateLine();
    update();
}

// A grabbed end goes back to its image position at the press. A rotation already turned is kept.
void CVmMeasureCtrl::CancelDrag()
{
    if (!m_dragging)
        return;
    if (m_dragTarget == DragEndA || m_dragTarget == DragEndB) {
        GrabbedEnd() = m_endAtPress;
        UpdateLine();
    }
    m_dragging = false;
    m_dragTarget = DragNothing;
    m_showLens = false;
    update();
}

bool CVmMeasureCtrl::NudgeEnd(double imagePixels)
{
    // Nothing is nudged before any end has been grabbed.
    if (m_lastGrabbed == 0 || !HasImage())
        return false;
    // One image pixel along the line, whichever way the view is turned.
    const QPointF axis = m_vertical ? QPointF(0, 1) : QPointF(1, 0);
    // One client pixel along the axis, mapped into the image and made unit length, so imagePixels
    // counts image pixels at any zoom or turn.
    QPointF direction = m_inverse.map(axis) - m_inverse.map(QPointF(0, 0));
    const double length = std::hypot(direction.x(), direction.y());
    if (!(length > 0))
        return false;
    direction /= length;
    m_lineIsDefault = false;
    QPointF &end = GrabbedEnd();
    const QPointF before = m_view.map(end);
    end += direction * imagePixels;
    // Like a drop, a nudge never takes an end off the photograph.
    end.setX(std::clamp(end.x(), 0.0, m_image.width() - kInsideEdge));
    end.setY(std::clamp(end.y(), 0.0, m_image.height() - kInsideEdge));
    if (m_dragging) {
        // During a drag, the grab offset follows the end's screen movement, so the next mouse move
        // continues from the nudged spot.
        m_grabOffset += m_view.map(end) - before;
        m_showLens = BuildLens(m_lastPoint + m_grabOffset, true);
        PlaceLens(m_lastPoint + m_grabOffset);
    }
    UpdateLine();
    update();
    return true;
}

void CVmMeasureCtrl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dragging) {
        CancelDrag();
        return;
    }
    int direction = 0;
    // A vertical line uses Up and Down, a horizontal one Left and Right; Shift makes the step 10
    // image pixels.
    if (m_vertical)
        direction = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
    else
        direction = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    if (direction != 0 && NudgeEnd(direction * step))
        return;
    event->ignore(); // Enter and Escape belong to the sheet
}

void CVmMeasureCtrl::focusOutEvent(QFocusEvent *event)
{
    // Losing the focus in the middle of a drag (another window came up) ends it where it began.
    CancelDrag();
    QWidget::focusOutEvent(event);
}

void CVmMeasureCtrl::hideEvent(QHideEvent *event)
{
    // Hiding the widget also undoes a drag in progress.
    CancelDrag();
    QWidget::hideEvent(event);
}

void CVmMeasureCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!HasImage() || width() <= 0 || height() <= 0)
        return;
    const QSize old = event->oldSize();
    // In fit mode the view is refitted. Otherwise it shifts by the change of centre: going from
    // 800×600 to 1000×600 shifts it by (100,0).
    if (m_fitMode) {
        Fit();
    } else if (old.width() > 0 && old.height() > 0) {
        // The image point at the centre stays there, so the middle row (where the line lies)
        // keeps its place on the photograph and the measured ends do not move.
        const QPointF shift = Centre() - QPointF(old.width() / 2, old.height() / 2);
        SetView(m_view * QTransform::fromTranslate(shift.x(), shift.y()));
    }
    // A pending line goes first; a missing or default line is rebuilt for the new size; a line the
    // user placed is only reprojected.
    if (m_hasPendingLine)
        ApplyPendingLine();
    else if (!m_lineReady || m_lineIsDefault)
        ResetLine();
    else
        UpdateLine();
}

void CVmMeasureCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (!HasImage())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(m_view);
    // The whole image is drawn through the view, with smooth scaling.
    painter.drawImage(0, 0, m_image);
    painter.restore();
    if (m_mode == ModeRotate && !m_rotateHandle.isNull())
        painter.drawImage(RotateHandleRect().topLeft(), m_rotateHandle);
    if (!m_lineReady)
        return;

    const QPointF a = m_view.map(m_lineA);
    const QPointF b = m_view.map(m_lineB);
    painter.setPen(QPen(kLineColour, 1));
    painter.drawLine(a, b);
    if (m_vertical) {
        // Full-width guides run through each end, across the line.
        painter.drawLine(QPointF(0, a.y()), QPointF(width(), a.y()));
        painter.drawLine(QPointF(0, b.y()), QPointF(width(), b.y()));
    } else {
        painter.drawLine(QPointF(a.x(), 0), QPointF(a.x(), height()));
        painter.drawLine(QPointF(b.x(), 0), QPointF(b.x(), height()));
    }

    const QString label = LabelText();
    painter.setFont(LabelFont(logicalDpiY()));
    painter.setBackgroundMode(Qt::TransparentMode);
    const QPointF middle = (a + b) / 2;
    const double textWidth = painter.fontMetrics().horizontalAdvance(label) + 10;
    // The label box is at least 200 px wide and 100 px high, centred horizontally on the line's
    // middle with its centre 10 px above it.
    const double boxWidth = std::max(200.0, textWidth);
    painter.drawText(QRectF(middle.x() - boxWidth / 2, middle.y() - 50 - 10, boxWidth, 100),
                     Qt::AlignCenter | Qt::TextSingleLine, label);

    if (m_showLens && !m_lens.isNull()) {
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        painter.drawImage(m_lensRect.topLeft(), m_lens);
        // The ring is centred on the lens.
        if (!m_ring.isNull())
            painter.drawImage(
                m_lensRect.topLeft()
                    + QPoint((kLensSize - m_ring.width()) / 2, (kLensSize - m_ring.height()) / 2),
                m_ring);
    }
}
