/*
 * Shows the lens picture in a round frameless popup with a hairline the user can drag. A left
 * press within kGrabDistance of the hairline starts a drag and moves the hairline to the press
 * point. Releasing inside the circle ends the popup as Confirmed at that point; releasing outside
 * ends it as Cancelled. A 100 ms timer runs while the popup is shown: once the pointer has been
 * inside the circle, finding it outside with no drag cancels. leaveEvent cancels on the same
 * condition.
 */
#include "MagnifyDlg.h"

#include "DrawHelpers.h"
#include "ImageFiles.h"
#include "Skin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cstdlib>

namespace {

constexpr int kRingPng = 316;
constexpr int kVerticalCursor = 164;
constexpr int kHorizontalCursor = 165;
const QColor kFace(123, 123, 123);
const QColor kHairline(0x4A, 0xFF, 0xFF);

} // namespace

CMagnifyDlg::CMagnifyDlg(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
    , m_verticalCursor(CSkin::Cursor(kVerticalCursor))
    , m_horizontalCursor(CSkin::Cursor(kHorizontalCursor))
    , m_arrowCursor(Qt::ArrowCursor)
{
    // paintEvent fills the whole rectangle first, so no stale background shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Needed so moves with no button pressed update the cursor and record m_beenInside.
    setMouseTracking(true);
    setFixedSize(kSize, kSize);
    LoadPngResource(m_ring, kRingPng);
    // rect() already has the fixed size here, so the mask is the full 200-pixel circle and clicks
    // outside it do not reach the popup.
    setMask(QRegion(rect(), QRegion::Ellipse));
    setCursor(m_arrowCursor);
}

void CMagnifyDlg::SetCursors(const QCursor &verticalLine, const QCursor &horizontalLine,
                             const QCursor &arrow)
{
    m_verticalCursor = verticalLine;
    m_horizontalCursor = horizontalLine;
    m_arrowCursor = arrow;
    setCursor(m_arrowCursor);
}

void CMagnifyDlg::SetCentre(QPoint screenPoint)
{
    // For screen point (500, 300) the popup spans (400, 200) to (600, 400), and the hairline
    // resets to lens pixel (100, 100).
    setGeometry(screenPoint.x() - kSize / 2, screenPoint.y() - kSize / 2, kSize, kSize);
    m_position = QPoint(kSize / 2, kSize / 2);
}

void CMagnifyDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Reset on every show, so a reused popup neither continues an old drag nor cancels before the
    // pointer has entered again.
    m_dragging = false;
    m_beenInside = false;
    m_leaveTimer.start(kLeaveCheckMs, this);
}

void CMagnifyDlg::hideEvent(QHideEvent *event)
{
    m_leaveTimer.stop();
    QDialog::hideEvent(event);
}

bool CMagnifyDlg::Inside(QPointF point) const
{
    return PointInEllipse(point, QRectF(rect()));
}

int CMagnifyDlg::DistanceToHairline(QPoint point) const
{
    // With m_vertical the hairline runs across at m_position.y(), so only the vertical offset
    // counts: with the hairline at y 100, the point (30, 105) is 5 away.
    return m_vertical ? std::abs(point.y() - m_position.y()) : std::abs(point.x() - m_position.x());
}

void CMagnifyDlg::UpdateCursor(QPoint point)
{
    const QCursor &line = m_vertical ? m_verticalCursor : m_horizontalCursor;
    if (m_dragging || DistanceToHairline(point) < kGrabDistance)
        setCursor(line);
    else
        setCursor(m_arrowCursor);
}

void CMagnifyDlg::PointerAt(QPointF point)
{
    if (Inside(point))
        m_beenInside = true;
}

void CMagnifyDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kFace);
    if (m_lens && !m_lens->isNull()) {
        painter.drawImage(0, 0, *m_lens);
        painter.setPen(QPen(kHairline, 1));
        if (m_vertical)
            painter.drawLine(0, m_position.y(), width(), m_position.y());
        else
            painter.drawLine(m_position.x(), 0, m_position.x(), height());
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Button));
    }
    if (!m_ring.isNull())
        painter.drawImage((width() - m_ring.width()) / 2, (height() - m_ring.height()) / 2, m_ring);
}

void CMagnifyDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    PointerAt(event->position());
    // A press farther than kGrabDistance leaves the hairline where it is.
    if (DistanceToHairline(point) > kGrabDistance)
        return;
    m_dragging = true;
    m_position = point;
    UpdateCursor(point);
    update();
}

void CMagnifyDlg::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (!m_dragging) {
        PointerAt(event->position());
        UpdateCursor(point);
        return;
    }
    // Ends the drag without a result, so the popup stays open.
    if (!(event->buttons() & Qt::LeftButton)) {
        // The button came up somewhere we were not told about: the drag is over.
        m_dragging = false;
        update();
        return;
    }
    if (point != m_position) {
        m_position = point;
        update();
    }
}

void CMagnifyDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    // The confirmed position is the release point, not the last moved-to point.
    if (Inside(event->position())) {
        m_position = event->position().toPoint();
        done(Confirmed);
    } else {
        done(Cancelled);
    }
}

void CMagnifyDlg::leaveEvent(QEvent *event)
{
    QDialog::leaveEvent(event);
    // Where the pointer position cannot be asked for at every tick (some window systems only
    // report it over our own windows), leaving the window is the sign the pointer went out.
    if (!m_dragging && m_beenInside && isVisible())
        done(Cancelled);
}

void CMagnifyDlg::timerEvent(QTimerEvent *event)
{
    // Ticks from any other timer go to the base class.
    if (event->timerId() != m_leaveTimer.timerId()) {
        QDialog::timerEvent(event);
        return;
    }
    if (m_dragging)
        return;
    // The pointer counts as having left only after it was inside once: where the owner cannot
    // move the pointer onto the dropped point (touch, remote or sandboxed sessions) the popup
    // would otherwise close before the user ever reached it.
    const QPointF point = mapFromGlobal(QCursor::pos());
    if (Inside(point)) {
        m_beenInside = true;
        return;
    }
    if (m_beenInside) {
        // Stopped first so no later tick calls done() again.
        m_leaveTimer.stop();
        done(Cancelled);
    }
}
