/*
 * Shows a horizontal strip of thumbnail cells with one selected index and a pixel scroll offset.
 * Cell rectangles, visible counts and scroll limits all come from m_geometry. Images are scaled
 * once on insert or replace. A click or SelectFirst changes the selection only when
 * m_selectionHandler accepts the index. Inserts and removals shift the selection so it stays on
 * the same photograph. scrollStateChanged is emitted after changes to the item count or the scroll
 * offset.
 */
#include "VmThumbnailCtrl.h"

#include "ImageFiles.h"

#include <QMouseEvent>
#include <QPainter>

CVmThumbnailCtrl::CVmThumbnailCtrl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VmThumbnailCtrl"));
    // paintEvent fills the whole rectangle white first, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize CVmThumbnailCtrl::sizeHint() const
{
    // Seven cells wide and one cell high, with the top margin added above and below.
    return QSize(m_geometry.WidthForCells(7), m_geometry.cellHeight + 2 * m_geometry.topMargin);
}

QImage CVmThumbnailCtrl::ScaledForCell(const QImage &image) const
{
    // Made at the cell size times the screen's density so the picture is sharp on HiDPI screens;
    // painting draws it back at the cell's logical size.
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    // The box is never smaller than the cell. For example, a cell of 80 by 60 on a 1.5 screen
    // gives a 120 by 90 box.
    const int boxWidth = qRound(m_geometry.cellWidth * ratio);
    const int boxHeight = qRound(m_geometry.cellHeight * ratio);
    QImage scaled = ScaleImageToFit(image, boxWidth, boxHeight);
    if (!scaled.isNull())
        scaled.setDevicePixelRatio(ratio);
    return scaled;
}

bool CVmThumbnailCtrl::InsertItem(int index, const QImage &image)
{
    // index may equal Count() to append. An image that scales to null adds nothing.
    if (index < 0 || index > m_items.Count())
        return false;
    QImage scaled = ScaledForCell(image);
    if (scaled.isNull())
        return false;
    auto *item = new CFileInfo;
    item->image = std::move(scaled);
    m_items.InsertAt(index, item);
    // A selection at or after the insert point moves up one. For example, selected 3 plus an
    // insert at 3 gives 4, the same photograph.
    if (m_selection >= 0 && index <= m_selection)
        ++m_selection;
    update();
    emit scrollStateChanged();
    return true;
}

bool CVmThumbnailCtrl::RemoveItem(int index)
{
    if (index < 0 || index >= m_items.Count())
        return false;
    // RemoveAt hands back the removed item, which is deleted here.
    delete m_items.RemoveAt(index);
    if (index == m_selection)
        m_selection = -1;
    else if (index < m_selection)
        --m_selection; // the same photograph stays selected
    // Fewer items can leave the offset past the new end, so it is clamped before repainting.
    ClampScroll();
    update();
    emit scrollStateChanged();
    return true;
}

void CVmThumbnailCtrl::RemoveAll()
{
    m_items.RemoveAll();
    m_selection = -1;
    m_scrollOffset = 0;
    update();
    emit scrollStateChanged();
}

bool CVmThumbnailCtrl::ReplaceImage(int index, const QImage &image)
{
    if (index < 0 || index >= m_items.Count())
        return false;
    QImage scaled = ScaledForCell(image);
    if (scaled.isNull())
        return false;
    m_items.At(index)->image = std::move(scaled);
    update();
    return true;
}

bool CVmThumbnailCtrl::SetMarked(int index, bool marked)
{
    if (index < 0 || index >= m_items.Count())
        return false;
    // No repaint here; the badge changes on the next paint.
    m_items.At(index)->marked = marked;
    return true;
}

bool CVmThumbnailCtrl::IsMarked(int index) const
{
    return index >= 0 && index < m_items.Count() && m_items.At(index)->marked;
}

QImage CVmThumbnailCtrl::ItemImage(int index) const
{
    if (index < 0 || index >= m_items.Count())
        return QImage();
    return m_items.At(index)->image;
}

bool CVmThumbnailCtrl::Reorder(const std::vector<int> &order)
{
    // Checked here so a bad order is refused rather than fatal in the owning array.
    if (!m_items.IsPermutation(order))
        return false;
    // update() runs because the items are now in new cells.
    m_items.Reorder(order);
    update();
    return true;
}

void CVmThumbnailCtrl::Scroll(bool forward)
{
    const int offset = m_geometry.ScrolledOffset(forward, width(), m_items.Count(), m_scrollOffset);
    // No repaint or signal when the offset cannot move.
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    update();
    emit scrollStateChanged();
}

void CVmThumbnailCtrl::ClampScroll()
{
    m_scrollOffset = m_geometry.ClampedOffset(width(), m_items.Count(), m_scrollOffset);
}

bool CVmThumbnailCtrl::CanScrollBack() const
{
    return m_geometry.CanScrollBack(m_scrollOffset, m_items.Count());
}

bool CVmThumbnailCtrl::CanScrollForward() const
{
    return m_geometry.CanScrollForward(width(), m_items.Count(), m_scrollOffset);
}

bool CVmThumbnailCtrl::SelectFirst()
{
    // Fails without a handler, or when the handler refuses index 0.
    if (m_items.IsEmpty() || !m_selectionHandler || !m_selectionHandler(0))
        return false;
    SetSelection(0);
    return true;
}

void CVmThumbnailCtrl::SetSelection(int index)
{
    // An out-of-range index clears the selection to -1.
    m_selection = (index >= 0 && index < m_items.Count()) ? index : -1;
    if (m_selection >= 0) {
        // The red frame stays in view (paging through photos moves it past the last cell).
        const int visible = std::max(1, m_geometry.VisibleCount(width()));
        const int first = m_geometry.FirstVisible(m_scrollOffset);
        int wanted = first;
        if (m_selection < first)
            wanted = m_selection;
        else if (m_selection >= first + visible)
            wanted = m_selection - visible + 1;
        if (wanted != first) {
            m_scrollOffset = wanted * m_geometry.Step();
            emit scrollStateChanged();
        }
    }
    update();
}

void CVmThumbnailCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wider strip can leave the offset past the end, so it is clamped before listeners are told.
    ClampScroll();
    emit scrollStateChanged();
}

void CVmThumbnailCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // At least as many frames as fit the width are painted, so empty slots still show their
    // frames.
    const int cells = std::max(m_geometry.VisibleCount(width()), m_items.Count());
    for (int i = 0; i < cells; ++i) {
        const QRect cell = m_geometry.CellRect(i, m_scrollOffset);
        if (cell.right() < 0 || cell.left() > width())
            continue;
        painter.setPen(QColor(0, 0, 0));
        painter.setBrush(Qt::NoBrush);
        // A black frame is drawn just outside the cell, with a white one a pixel further out.
        painter.drawRect(cell.adjusted(-1, -1, 0, 0));
        painter.setPen(Qt::white);
        painter.drawRect(cell.adjusted(-2, -2, 1, 1));
        if (i < m_items.Count()) {
            const CFileInfo *item = m_items.At(i);
            // The image was made at the screen's density, so its logical size is used to centre
            // it.
            const QSize shown = item->image.deviceIndependentSize().toSize();
            const QPoint at(cell.left() + (cell.width() - shown.width()) / 2,
                            cell.top() + (cell.height() - shown.height()) / 2);
            painter.drawImage(at, item->image);
            if (item->marked && !m_badge.isNull())
                painter.drawImage(cell.topLeft() + QPoint(2, 2), m_badge);
        } else {
            painter.fillRect(cell, Qt::white);
        }
    }
    if (m_selection >= 0 && m_selection < m_items.Count()) {
        const QRect cell = m_geometry.CellRect(m_selection, m_scrollOffset);
        // The selected cell gets a two-pixel red frame inside its edge, with a white line just
        // inside that.
        QPen red(QColor(255, 0, 0));
        red.setWidth(2);
        painter.setPen(red);
        painter.drawRect(cell.adjusted(1, 1, -1, -1));
        painter.setPen(Qt::white);
        painter.drawRect(cell.left() + 1, cell.top() + 1, cell.width() - 4, cell.height() - 4);
    }
}

void CVmThumbnailCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int cells = std::max(m_geometry.VisibleCount(width()), m_items.Count());
    // Empty slots past the items count as misses. A click on one, or on the selected cell, does
    // nothing, and the handler may still refuse the index.
    int index = m_geometry.HitTest(event->position().toPoint(), cells, m_scrollOffset);
    if (index >= m_items.Count())
        index = -1;
    if (index == -1 || index == m_selection)
        return;
    if (m_selectionHandler && m_selectionHandler(index))
        SetSelection(index);
}
