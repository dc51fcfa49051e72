#pragma once

#include "Thumb.h"
#include "ThumbOrderGeometry.h"
#include "UbScrollWnd.h"

#include <QImage>
#include <QTimer>

#include <vector>

// The grid of the image order sheet: the product's thumbnails in rows, each numbered with its
// photograph's number. Click, Ctrl-click, Shift-click and a rubber band select; dragging moves
// the selected thumbnails as one block, in the order they were selected, to the gap they are
// dropped in. The grid only rearranges its own list; the sheet reads the order back.
//
// The column count is taken from the client width less the vertical bar's width, whether the
// bar is shown or not, so the bar coming and going never changes the columns (and with them the
// content height that decides whether the bar is needed).
class CVmThumbOrderCtrl : public CUbScrollWnd
{
    Q_OBJECT
public:
    using CThumb = ::CThumb;
    static constexpr int ControlId = 4097;
    static constexpr int kAutoScrollStep = 10;
    static constexpr int kAutoScrollInterval = 50; // ms

    explicit CVmThumbOrderCtrl(QWidget *parent = nullptr);

    // Replaces the thumbs (current order first to last) and clears the selection.
    void SetThumbs(std::vector<CThumb> thumbs);
    const std::vector<CThumb> &Thumbs() const { return m_thumbs; }
    int Count() const { return int(m_thumbs.size()); }
    // Photo index of each thumb, in the grid's order.
    std::vector<int> Order() const;

    // Positions in the order they were selected; the last one anchors Shift-click.
    const std::vector<int> &Selection() const { return m_selection; }
    void SetSelection(const std::vector<int> &positions);
    void ClearSelection() { SetSelection({}); }
    bool IsSelected(int position) const;

    int Columns() const { return m_columns; }
    // The width the columns are counted in: the client's with the bar's width kept aside.
    int LayoutWidth() const;
    // A position's cell in client coordinates (scroll position taken off).
    QRect VisibleCellRect(int position) const;
    int HitTest(QPoint client) const;
    bool IsDragging() const { return m_dragging; }
    ThumbOrderGeometry::DropTarget CurrentDropTarget() const { return m_drop; }
    bool IsAutoScrolling() const { return m_autoScroll.isActive(); }
    // Scrolls the least that brings the position's cell into view.
    void EnsureVisible(int position);
    // Moves the selection as a block: by delta places (keyboard) or into a drop gap.
    bool ShiftSelection(int delta);
    bool MoveSelection(ThumbOrderGeometry::DropTarget target);

signals:
    // A thumb was pressed (or chosen with Home/End): its photo index.
    void thumbPressed(int photoIndex);
    // Thumbs changed places.
    void orderChanged();

protected:
    void Draw(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Mode { Item, Band };

    void UpdateLayout();
    void ApplyOrder(const std::vector<int> &order, const std::vector<int> &movedTo);
    void TrackPointer(QPoint client);
    void AutoScrollStep();
    void EndPress();
    void DrawCell(QPainter &painter, const CThumb &thumb, const QRect &cell, bool selected,
                  bool withNumber) const;
    QImage MakeDragImage(int position) const;
    QPoint ContentPoint(QPoint client) const;

    std::vector<CThumb> m_thumbs;
    std::vector<int> m_selection;
    std::vector<int> m_bandHits;
    int m_columns = 1;
    bool m_pressed = false;
    Mode m_mode = Mode::Item;
    bool m_dragging = false;
    QPoint m_start; // content coordinates
    QPoint m_last; // content coordinates
    QPoint m_cursor; // client coordinates, last seen while pressed
    int m_pressedPosition = -1;
    ThumbOrderGeometry::DropTarget m_drop;
    QImage m_dragImage;
    QTimer m_autoScroll;
};
