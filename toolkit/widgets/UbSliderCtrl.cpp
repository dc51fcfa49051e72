/*
 * A bitmap slider widget. The setters store the pieces and state and set m_rebuild, and paintEvent
 * rebuilds the cached full-width track images only when that flag is set, then draws the face, the
 * track (the filled track left of the thumb centre) and the thumb. The mouse handlers convert
 * between position and client x through ThumbCentreFor and PositionForX, and report changes
 * through Post as queued Notification signals. A drag lives in m_dragging and m_moved; EndDrag
 * closes it on release, on a move without the button, on hide or on disable, and posts the
 * finished code only when the drag changed the position.
 */
#include "UbSliderCtrl.h"

#include "Skin.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CUbSliderCtrl::CUbSliderCtrl(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent covers every pixel itself (the parent's face first), so Qt need not erase before
    // it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

void CUbSliderCtrl::SetRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
}

void CUbSliderCtrl::SetPos(int position)
{
    m_pos = position;
    update();
}

void CUbSliderCtrl::SetTrackAdjust(int start, int end)
{
    m_start = start;
    m_end = end;
    update();
}

bool CUbSliderCtrl::SetTrackImages(const QImage &left, const QImage &middle, const QImage &right)
{
    // All three pieces or none: RebuildTracks then only has to test the left piece. With none,
    // paintEvent shows a black box.
    if (left.isNull() || middle.isNull() || right.isNull()) {
        m_track = {};
        m_rebuild = true;
        update();
        return false;
    }
    m_track = {left, middle, right};
    m_rebuild = true;
    update();
    return true;
}

bool CUbSliderCtrl::SetTrackBitmaps(int leftId, int middleId, int rightId)
{
    return SetTrackImages(CSkin::Picture(leftId), CSkin::Picture(middleId),
                          CSkin::Picture(rightId));
}

bool CUbSliderCtrl::SetFilledTrackImages(const QImage &left, const QImage &middle,
                                         const QImage &right)
{
    if (left.isNull() || middle.isNull() || right.isNull()) {
        m_filledTrack = {};
        m_filled = false;
        m_rebuild = true;
        update();
        return false;
    }
    m_filledTrack = {left, middle, right};
    m_filled = true;
    m_rebuild = true;
    update();
    return true;
}

bool CUbSliderCtrl::SetFilledTrackBitmaps()
{
    return SetFilledTrackImages(CSkin::Picture(kFilledTrackLeft),
                                CSkin::Picture(kFilledTrackMiddle),
                                CSkin::Picture(kFilledTrackRight));
}

bool CUbSliderCtrl::SetThumbImage(const QImage &thumb)
{
    m_thumb = thumb; // a missing picture leaves no thumb at all
    m_rebuild = true;
    update();
    return !thumb.isNull();
}

bool CUbSliderCtrl::SetThumbBitmap(int id)
{
    return SetThumbImage(CSkin::Picture(id));
}

int CUbSliderCtrl::UsableLength() const
{
    // The thumb's width is taken off because the thumb centre travels only between s + tw/2 and s
    // + tw/2 + L. A null thumb has width 0.
    return m_end + width() - m_thumb.width() - m_start;
}

int CUbSliderCtrl::ThumbCentreFor(int position) const
{
    if (m_thumb.isNull())
        return 0;
    const int tw = m_thumb.width();
    // An empty range would divide by zero: the thumb then rests at the start.
    if (m_max <= m_min)
        return m_start + tw / 2;
    // The value is truncated toward zero: range −100 … 100, L 222, tw 14, position 50 gives
    // 150/200 × 222 = 166.5, plus 7 is 173.5, so the centre is 173.
    return static_cast<int>(double(position - m_min) / double(m_max - m_min) * UsableLength()
                            + m_start + tw / 2);
}

int CUbSliderCtrl::ThumbCentre() const
{
    return ThumbCentreFor(m_pos);
}

int CUbSliderCtrl::PositionForX(int x) const
{
    if (m_thumb.isNull())
        return 0;
    const int length = UsableLength();
    if (length <= 0 || m_max <= m_min)
        return m_min;
    const int tw = m_thumb.width();
    // Clicks left of the usable track give values below the minimum that the clamp catches: x 0
    // with tw 14, L 222, range −100 … 100 gives −7/222 × 200 − 100 = −106.3, truncated to −106,
    // then clamped to −100.
    const int p = static_cast<int>(
        double(x - tw / 2 - m_start) / double(length) * double(m_max - m_min) + m_min);
    return std::clamp(p, m_min, m_max);
}

QRect CUbSliderCtrl::ThumbRect() const
{
    const int tw = m_thumb.width();
    return QRect(ThumbCentre() - tw / 2, 0, tw, m_thumb.height());
}

CUbSliderCtrl *CUbSliderCtrl::MakeColourSlider(QWidget *parent, int id, const QRect &rect,
                                               int minimum, int maximum, int position)
{
    auto *slider = new CUbSliderCtrl(parent);
    slider->SetControlId(id);
    slider->setGeometry(rect);
    slider->SetRange(minimum, maximum);
    slider->SetPos(position);
    slider->SetTrackBitmaps(kColourTrackLeft, kColourTrackMiddle, kColourTrackRight);
    slider->SetFilledTrackBitmaps();
    slider->SetThumbBitmap(kColourThumb);
    return slider;
}

QImage CUbSliderCtrl::BuildTrack(const std::array<QImage, 3> &pieces, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Both track images are as large as the widget, so paintEvent can cut either one at the thumb
    // centre with matching source and target rectangles.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Plain copies, as with a bitmap blit: the right end replaces what the last middle tile
    // left under it instead of blending with it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage &left = pieces[0], &middle = pieces[1], &right = pieces[2];
    p.drawImage(0, 0, left);
    if (middle.width() > 0) {
        // The last tile may reach under the right end. With a width of 236, ends 5 wide and a tile
        // 4 wide, the tiles start at 5, 9 … 229, and the right end drawn at 231 then overwrites
        // the tile's last two columns.
        for (int x = left.width(); x < size.width() - right.width(); x += middle.width())
            p.drawImage(x, 0, middle);
    }
    p.drawImage(size.width() - right.width(), 0, right);
    return image;
}

void CUbSliderCtrl::RebuildTracks()
{
    m_trackImage = QImage();
    m_filledImage = QImage();
    // A zero-sized widget leaves both images null; m_rebuild is still cleared, and the next resize
    // sets it again.
    if (!m_track[0].isNull() && width() > 0 && height() > 0)
        m_trackImage = BuildTrack(m_track, size());
    if (m_filled && width() > 0 && height() > 0)
        m_filledImage = BuildTrack(m_filledTrack, size());
    m_rebuild = false;
}

void CUbSliderCtrl::paintEvent(QPaintEvent *)
{
    if (m_rebuild)
        RebuildTracks();
    QPainter p(this);
    // The slider sits on its parent's face: let the parent show through where no piece is.
    if (parentWidget())
        p.fillRect(rect(), parentWidget()->palette().window());
    const int centre = ThumbCentre();
    if (m_trackImage.isNull()) {
        p.fillRect(rect(), Qt::black);
    } else if (m_filledImage.isNull()) {
        p.drawImage(0, 0, m_trackImage);
    } else {
        // The split is only as tall as the thumb; below it the widget shows the parent's face
        // fill.
        const int h = m_thumb.isNull() ? height() : m_thumb.height();
        p.drawImage(QRect(0, 0, centre, h), m_filledImage, QRect(0, 0, centre, h));
        p.drawImage(QRect(centre, 0, width() - centre, h), m_trackImage,
                    QRect(centre, 0, width() - centre, h));
    }
    if (!m_thumb.isNull())
        p.drawImage(centre - m_thumb.width() / 2, 0, m_thumb);
}

void CUbSliderCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a size change needs new images, because the tracks are stretched to the widget's width.
    if (!m_track[0].isNull())
        m_rebuild = true;
}

void CUbSliderCtrl::Post(int code)
{
    if (!m_notifying)
        return;
    // Queued, like a posted message: the listener runs after this event has been handled and
    // the slider has repainted. Dropped if the slider is gone by then.
    const int id = m_controlId;
    // The control id is captured now, so a later SetControlId does not change what an already
    // queued notification carries.
    QMetaObject::invokeMethod(
        this, [this, code, id] { emit Notification(code, id); }, Qt::QueuedConnection);
}

void CUbSliderCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // A press on the thumb only starts a drag; nothing is posted until the position actually
    // changes.
    if (!m_thumb.isNull() && ThumbRect().contains(point)) {
        m_lastPoint = point;
        m_dragging = true;
        m_moved = false;
        return; // Qt holds the mouse for us until the release
    }
    const int position = PositionForX(point.x());
    // A press on the track jumps the thumb. repaint draws it at once and the finished code
    // follows, since there is no drag to end.
    if (position != m_pos) {
        m_pos = position;
        repaint();
        Post(kNotifyFinished);
    }
}

void CUbSliderCtrl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The button went up where we could not see it: the drag ends as if released.
        EndDrag();
        return;
    }
    const QPoint point = event->position().toPoint();
    // Moves within the same pixel, or ones that map to the same position, post nothing;
    // m_lastPoint still follows the cursor.
    if (point != m_lastPoint) {
        const int position = PositionForX(point.x());
        if (position != m_pos) {
            m_pos = position;
            Post(kNotifyDragging);
            m_moved = true;
            repaint();
        }
        m_lastPoint = point;
    }
}

void CUbSliderCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton)
        EndDrag();
}

void CUbSliderCtrl::EndDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    // A drag that never changed the position ends silently, so the listener gets a finished code
    // only after at least one dragging code.
    if (m_moved)
        Post(kNotifyFinished);
    m_moved = false;
}

void CUbSliderCtrl::hideEvent(QHideEvent *event)
{
    // A hidden or disabled slider receives no release, so the drag is closed here instead of
    // staying open.
    EndDrag();
    QWidget::hideEvent(event);
}

void CUbSliderCtrl::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        EndDrag();
    QWidget::changeEvent(event);
}
