/*
 * Keeps the thumbs and a list of selected grid positions, lays them out with the
 * ThumbOrderGeometry helpers and rearranges the list by mouse drag or Ctrl+arrow keys. A left
 * press starts Item mode on a thumb or Band mode on empty space. TrackPointer then turns an Item
 * press into a drag once the pointer leaves the threshold square, or grows the rubber band.
 * Release commits the click selection, the band's hits or the drop. Drops and key moves both get a
 * permutation from the geometry helpers and hand it to ApplyOrder. EndPress clears the press state
 * after every press, and also on hide or when the release is lost.
 */
#include "VmThumbOrderCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

using namespace ThumbOrderGeometry;

namespace {

const QColor kRed(255, 0, 0);
const QColor kFrameGrey(102, 102, 102);
const QColor kStripFill(242, 242, 244);
const QColor kStripLine(186, 189, 192);
const QColor kDragStripFill(0xD0, 0xD2, 0xD7);
const QColor kDragStripLine(0xBA, 0xBB, 0xC0);
constexpr int kStripTop = 46; // the number strip starts 2 pixels below the image area
constexpr int kDragStripTop = 45;
// The drag picture is drawn at about 39 percent opacity.
constexpr double kDragOpacity = 100.0 / 255.0;

// A one-pixel outline just inside the rectangle.
void Outline(QPainter &painter, const QRect &rect, const QColor &colour)
{
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws drawRect one pixel past the right and bottom edges, so the rectangle
    // is shrunk by one to keep the line inside.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

QRect CentredIn(const QRect &box, QSize size)
{
    // Integer division puts an odd leftover pixel on the right or bottom. For example, a 61-wide
    // image in a 100-wide box starts 19 in, leaving 20. A larger image gets a negative offset and
    // spills over both sides evenly.
    return QRect(box.left() + (box.width() - size.width()) / 2,
                 box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
}

} // namespace

CVmThumbOrderCtrl::CVmThumbOrderCtrl(QWidget *parent)
    : CUbScrollWnd(parent)
{
    setObjectName(QStringLiteral("thumbOrderGrid"));
    setFocusPolicy(Qt::StrongFocus);
    // The wheel scrolls whatever keys are held.
    SetWheelIgnoresModifiers(true);
    viewport()->setCursor(Qt::ArrowCursor);
    m_autoScroll.setInterval(kAutoScrollInterval);
    connect(&m_autoScroll, &QTimer::timeout, this, &CVmThumbOrderCtrl::AutoScrollStep);
    // Sets m_columns and the scroll range before any thumbs arrive, so hit tests and painting work
    // on an empty grid.
    UpdateLayout();
}

void CVmThumbOrderCtrl::SetThumbs(std::vector<CThumb> thumbs)
{
    // The press ends first, so a drag or band in progress cannot carry positions from the old list
    // into the new one.
    EndPress();
    m_thumbs = std::move(thumbs);
    m_selection.clear();
    UpdateLayout();
    viewport()->update();
}

std::vector<int> CVmThumbOrderCtrl::Order() const
{
    std::vector<int> order;
    order.reserve(m_thumbs.size());
    for (const CThumb &thumb : m_thumbs)
        order.push_back(thumb.photoIndex);
    return order;
}

void CVmThumbOrderCtrl::SetSelection(const std::vector<int> &positions)
{
    m_selection.clear();
    for (int position : positions) {
        // Out-of-range and repeated positions are dropped and the given order is kept. For
        // example, {3, 3, -1, 1} with five thumbs gives {3, 1}.
        if (position >= 0 && position < Count() && !IsSelected(position))
            m_selection.push_back(position);
    }
    viewport()->update();
}

bool CVmThumbOrderCtrl::IsSelected(int position) const
{
    return std::find(m_selection.begin(), m_selection.end(), position) != m_selection.end();
}

int CVmThumbOrderCtrl::LayoutWidth() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return std::max(0, width() - bar);
}

QRect CVmThumbOrderCtrl::VisibleCellRect(int position) const
{
    // The grid scrolls only vertically, so only y is shifted.
    return CellRect(position, m_columns).translated(0, -ScrollPosition().y());
}

QPoint CVmThumbOrderCtrl::ContentPoint(QPoint client) const
{
    return client + QPoint(0, ScrollPosition().y());
}

int CVmThumbOrderCtrl::HitTest(QPoint client) const
{
    return ThumbOrderGeometry::HitTest(ContentPoint(client), Count(), m_columns);
}

void CVmThumbOrderCtrl::UpdateLayout()
{
    const int width = LayoutWidth();
    m_columns = ThumbOrderGeometry::Columns(width);
    // The content height follows the row count for the new column count, so a resize that changes
    // the columns also changes the scroll range.
    SetScrollSizes(QSize(width, kStepY), width, ContentHeight(Count(), m_columns));
}

void CVmThumbOrderCtrl::resizeEvent(QResizeEvent *event)
{
    CUbScrollWnd::resizeEvent(event);
    UpdateLayout();
    viewport()->update();
}

void CVmThumbOrderCtrl::EnsureVisible(int position)
{
    if (position < 0 || position >= Count())
        return;
    // The cell is widened by kMargin above and below so the gap around it comes into view too.
    const QRect cell = CellRect(position, m_columns).adjusted(0, -kMargin, 0, kMargin);
    const int top = ScrollPosition().y();
    const int height = viewport()->height();
    int dy = 0;
    // Below the view, it scrolls just enough to show the cell's bottom, but never past putting its
    // top at the view's top. For example, with view top 0, height 100 and a cell at 80..149, it
    // scrolls 50. With a cell at 80..279, it scrolls only 80.
    if (cell.top() < top)
        dy = cell.top() - top;
    else if (cell.bottom() + 1 > top + height)
        dy = std::min(cell.bottom() + 1 - (top + height), cell.top() - top);
    if (dy != 0 && OnScrollBy(QSize(0, dy), true))
        viewport()->update();
}

void CVmThumbOrderCtrl::ApplyOrder(const std::vector<int> &order, const std::vector<int> &movedTo)
{
    bool changed = false;
    std::vector<CThumb> arranged;
    arranged.reserve(m_thumbs.size());
    // order[n] is the old position that lands at n, and each old thumb is moved out once, so order
    // must hold each position exactly once. For example, {2, 0, 1} gives old 2, old 0, old 1. An
    // order equal to the identity emits no orderChanged but still replaces the selection.
    for (int n = 0; n < int(order.size()); ++n) {
        arranged.push_back(std::move(m_thumbs[order[n]]));
        changed = changed || order[n] != n;
    }
    m_thumbs = std::move(arranged);
    m_selection = movedTo;
    viewport()->update();
    if (changed)
        emit orderChanged();
}

bool CVmThumbOrderCtrl::MoveSelection(DropTarget target)
{
    // Returns true whenever the new order is applied, even if no thumb changes place.
    if (m_selection.empty() || !target.IsValid() || target.position >= Count())
        return false;
    std::vector<int> movedTo;
    const std::vector<int> order = MovedOrder(Count(), m_selection, target, &movedTo);
    ApplyOrder(order, movedTo);
    return true;
}

bool CVmThumbOrderCtrl::ShiftSelection(int delta)
{
    // Refused while the mouse is pressed, so keys cannot reorder the list under a drag or band. It
    // scrolls to the first moved position.
    if (m_selection.empty() || m_pressed)
        return false;
    std::vector<int> movedTo;
    const std::vector<int> order = ShiftedOrder(Count(), m_selection, delta, &movedTo);
    ApplyOrder(order, movedTo);
    if (!movedTo.empty())
        EnsureVisible(movedTo.front());
    return true;
}

void CVmThumbOrderCtrl::mousePressEvent(QMouseEvent *event)
{
    // Other buttons, and any press while one is already held, are swallowed without touching
    // state.
    if (event->button() != Qt::LeftButton || m_pressed) {
        event->accept();
        return;
    }
    const QPoint client = event->position().toPoint();
    const Qt::KeyboardModifiers keys = event->modifiers();
    const bool shift = keys & Qt::ShiftModifier;
    const bool ctrl = keys & Qt::ControlModifier;
    const int k = HitTest(client);
    if (k < 0) {
        m_mode = Mode::Band;
        // A plain press on empty space drops the selection. With Shift or Ctrl the selection is
        // kept, and the band's hits are added on release.
        if (!shift && !ctrl)
            m_selection.clear();
    } else {
        // Emitted on every press on a thumb, before any selection rule, including a Shift-press
        // that returns just below.
        emit thumbPressed(m_thumbs[k].photoIndex);
        if (shift) {
            // With nothing to anchor on, the press ends here with m_pressed still false, so the
            // following moves and release are ignored.
            if (m_selection.empty())
                return;
            // The range replaces the selection in ascending order, so the next anchor is its
            // larger end. For example, selection {7, 2} with anchor 2 and a press on 5 gives {2,
            // 3, 4, 5}, and 5 anchors next.
            const int anchor = m_selection.back();
            m_selection.clear();
            for (int i = std::min(anchor, k); i <= std::max(anchor, k); ++i)
                m_selection.push_back(i);
        } else if (!ctrl && !IsSelected(k)) {
            m_selection.clear();
        }
        m_mode = Mode::Item;
    }
    m_pressedPosition = k;
    // Press and last points are kept in content coordinates so the band and drag threshold stay
    // right while the view scrolls. m_cursor stays in client coordinates for auto-scroll.
    m_start = m_last = ContentPoint(client);
    m_cursor = client;
    m_pressed = true;
    m_dragging = false;
    m_drop = {};
    m_bandHits.clear();
    viewport()->update();
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void CVmThumbOrderCtrl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (the grab was taken away): forget the press.
        EndPress();
        return;
    }
    TrackPointer(event->position().toPoint());
    event->accept();
}

void CVmThumbOrderCtrl::TrackPointer(QPoint client)
{
    m_cursor = client;
    const QPoint content = ContentPoint(client);
    if (content == m_last)
        return;
    if (m_mode == Mode::Item) {
        if (m_dragging) {
            // The forbidden cursor shows wherever FindDropTarget returns no valid gap.
            m_drop = FindDropTarget(client, ScrollPosition().y(), viewport()->size(), Count(),
                                    m_columns, [this](int p) { return IsSelected(p); });
            viewport()->setCursor(m_drop.IsValid() ? Qt::ArrowCursor : Qt::ForbiddenCursor);
        } else if (std::abs(content.x() - m_start.x()) < kDragThreshold
                   && std::abs(content.y() - m_start.y()) < kDragThreshold) {
            return; // still a click
        } else {
            // A press on a thumb that was already selected keeps its one place in the list.
            if (!IsSelected(m_pressedPosition))
                m_selection.push_back(m_pressedPosition);
            // The drag picture shows only the pressed thumb, however many are selected.
            m_dragImage = MakeDragImage(m_pressedPosition);
            m_dragging = true;
        }
    } else {
        // Hits are recomputed on every move, but the selection itself is untouched until release.
        const QRect band = QRect(m_start, content).normalized();
        std::vector<int> hits = PositionsIn(band, Count(), m_columns);
        if (hits != m_bandHits)
            m_bandHits = std::move(hits);
    }
    viewport()->update();

    // Auto-scroll runs only while the pointer is above or below the viewport and the vertical bar
    // is shown. The first step runs at once instead of waiting a timer tick.
    const bool outside = client.y() < 0 || client.y() >= viewport()->height();
    if (outside && IsBarShown(Qt::Vertical)) {
        AutoScrollStep();
        // The pointer may rest out there: keep scrolling until it comes back or is released.
        if (!m_autoScroll.isActive())
            m_autoScroll.start();
    } else {
        m_autoScroll.stop();
    }
    // Taken again instead of reusing content, because AutoScrollStep may have just scrolled.
    m_last = ContentPoint(client);
}

void CVmThumbOrderCtrl::AutoScrollStep()
{
    // The timer stops itself once the press has ended or the bar has gone.
    if (!m_pressed || !IsBarShown(Qt::Vertical)) {
        m_autoScroll.stop();
        return;
    }
    int dy = 0;
    // Each tick moves 10 pixels toward the pointer's side. At one tick per 50 ms that is up to 200
    // pixels a second.
    if (m_cursor.y() < 0)
        dy = -kAutoScrollStep;
    else if (m_cursor.y() >= viewport()->height())
        dy = kAutoScrollStep;
    // Nothing else happens when the pointer is back inside or OnScrollBy returns false.
    if (dy == 0 || !OnScrollBy(QSize(0, dy), true))
        return;
    if (m_mode == Mode::Band) {
        // The same pointer now lies over other content, so the band's hits are refreshed without
        // any mouse movement.
        const QRect band = QRect(m_start, ContentPoint(m_cursor)).normalized();
        m_bandHits = PositionsIn(band, Count(), m_columns);
    }
    m_last = ContentPoint(m_cursor);
    viewport()->update();
}

void CVmThumbOrderCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (m_mode == Mode::Item) {
        if (m_dragging) {
            // A drop outside any valid gap ends the drag with the order unchanged.
            if (m_drop.IsValid())
                MoveSelection(m_drop);
        } else if (keys & Qt::ShiftModifier) {
            // the range was selected on the press
        } else if (keys & Qt::ControlModifier) {
            // Ctrl-click toggles the pressed thumb here on release, because the press left the
            // selection as it was.
            const auto found = std::find(m_selection.begin(), m_selection.end(), m_pressedPosition);
            if (found != m_selection.end())
                m_selection.erase(found);
            else
                m_selection.push_back(m_pressedPosition);
        } else {
            // A plain click, even on a thumb that is already selected, leaves it as the only
            // selection.
            m_selection = {m_pressedPosition};
        }
    } else {
        // Band hits are appended after the existing selection in PositionsIn's order, skipping
        // ones already there.
        for (int hit : m_bandHits) {
            if (!IsSelected(hit))
                m_selection.push_back(hit);
        }
    }
    EndPress();
    event->accept();
}

void CVmThumbOrderCtrl::EndPress()
{
    // Only press-time state is reset; m_selection and m_mode stay as they are.
    m_autoScroll.stop();
    m_pressed = false;
    m_dragging = false;
    m_drop = {};
    m_bandHits.clear();
    m_dragImage = QImage();
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update();
}

void CVmThumbOrderCtrl::hideEvent(QHideEvent *event)
{
    // A press cut off by hiding would otherwise leave the drag, band or auto-scroll timer half
    // finished.
    if (m_pressed)
        EndPress();
    CUbScrollWnd::hideEvent(event);
}

void CVmThumbOrderCtrl::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        // Home and End select the first or last thumb, scroll to it and emit thumbPressed like a
        // click does. They are ignored during a press.
        if (Count() > 0 && !m_pressed) {
            const int position = event->key() == Qt::Key_Home ? 0 : Count() - 1;
            SetSelection({position});
            EnsureVisible(position);
            emit thumbPressed(m_thumbs[position].photoIndex);
        }
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrl) {
            // Ctrl+Up and Ctrl+Down move the block a whole row. For example, with 4 columns
            // Ctrl+Down moves it 4 places later. Arrows without Ctrl go to the base class.
            const int row = m_columns;
            const int delta = event->key() == Qt::Key_Left ? -1
                : event->key() == Qt::Key_Right            ? 1
                : event->key() == Qt::Key_Up               ? -row
                                                           : row;
            ShiftSelection(delta);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Ignoring the event lets Qt pass these keys on to the parent.
        event->ignore(); // the sheet's
        return;
    default:
        break;
    }
    CUbScrollWnd::keyPressEvent(event);
}

void CVmThumbOrderCtrl::DrawCell(QPainter &painter, const CThumb &thumb, const QRect &cell,
                                 bool selected, bool withNumber) const
{
    const QRect image(cell.topLeft(), QSize(kCellWidth, kImageHeight));
    if (!thumb.cell.isNull())
        painter.drawImage(CentredIn(image, thumb.cell.size()), thumb.cell);
    // Three nested outlines: a selected thumb gets a two-pixel red frame inside a white line, and
    // an unselected one a grey line with two white ones.
    Outline(painter, image, selected ? kRed : kFrameGrey);
    Outline(painter, image.adjusted(1, 1, -1, -1), selected ? kRed : QColor(Qt::white));
    Outline(painter, image.adjusted(2, 2, -2, -2), Qt::white);
    if (!withNumber)
        return;
    const QRect strip(cell.left(), cell.top() + kStripTop, kCellWidth, kCellHeight - kStripTop);
    painter.fillRect(strip, kStripFill);
    Outline(painter, strip, kStripLine);
    painter.setPen(Qt::black);
    // Photo index 0 shows as 1.
    painter.drawText(strip, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                     QString::number(thumb.photoIndex + 1));
}

QImage CVmThumbOrderCtrl::MakeDragImage(int position) const
{
    // A position out of range gives a plain white picture. Otherwise it shows a selected frame
    // without a number, and a grey strip stands in the number's place.
    QImage picture(kCellWidth, kCellHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (position < 0 || position >= Count())
        return picture;
    QPainter painter(&picture);
    DrawCell(painter, m_thumbs[position], picture.rect(), true, false);
    const QRect strip(0, kDragStripTop, kCellWidth, kCellHeight - kDragStripTop);
    painter.fillRect(strip, kDragStripFill);
    Outline(painter, strip, kDragStripLine);
    return picture;
}

void CVmThumbOrderCtrl::Draw(QPainter &painter)
{
    const QRect client = viewport()->rect();
    painter.fillRect(client, Qt::white);
    QFont font(QString::fromUtf8("굴림"));
    // Nine points at the logical DPI, rounded half up. At 96 dpi, (864 + 36) / 72 gives 12 pixels.
    font.setPixelSize(std::max(1, (9 * logicalDpiY() + 36) / 72));
    painter.setFont(font);
    const bool band = m_pressed && m_mode == Mode::Band;
    for (int k = 0; k < Count(); ++k) {
        const QRect cell = VisibleCellRect(k);
        if (!cell.intersects(client))
            continue;
        // While a band is open its hits are drawn as selected, before release commits them.
        const bool selected = IsSelected(k)
            || (band && std::find(m_bandHits.begin(), m_bandHits.end(), k) != m_bandHits.end());
        DrawCell(painter, m_thumbs[k], cell, selected, true);
    }
    if (band) {
        const int scroll = ScrollPosition().y();
        // The band is kept in content coordinates and moved back by the scroll position for
        // drawing.
        const QRect rect = QRect(m_start, m_last).normalized().translated(0, -scroll);
        Outline(painter, rect, Qt::black);
    }
    if (m_dragging) {
        if (m_drop.IsValid()) {
            const QRect cell = VisibleCellRect(m_drop.position);
            const int x
                = m_drop.after ? cell.left() + kCellWidth + kGapX / 2 : cell.left() - kGapX / 2;
            painter.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(x, cell.top(), x, cell.top() + cell.height());
        }
        painter.setOpacity(kDragOpacity);
        // Centring in an empty rectangle at the pointer puts the picture's middle under the
        // pointer.
        painter.drawImage(CentredIn(QRect(m_cursor, QSize(0, 0)), m_dragImage.size()), m_dragImage);
        painter.setOpacity(1.0);
    }
}
