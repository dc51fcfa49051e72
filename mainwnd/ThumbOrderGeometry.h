#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

// The arithmetic of the thumbnail order grid, without the widget. Content coordinates: client
// coordinates with the vertical scroll position added to y. Example: a client 420 pixels wide
// holds (16 + 420 - 18 - 18) / 75 = 5 columns, and 12 thumbs then need 3 rows, a content height
// of 3 * 81 + 16 = 259.
namespace ThumbOrderGeometry {

inline constexpr int kMargin = 18; // left, top, right and bottom
inline constexpr int kCellWidth = 59;
inline constexpr int kCellHeight = 61;
inline constexpr int kImageHeight = 44; // the picture's part of a cell; the number strip follows
inline constexpr int kGapX = 16;
inline constexpr int kGapY = 20;
inline constexpr int kStepX = kCellWidth + kGapX; // 75
inline constexpr int kStepY = kCellHeight + kGapY; // 81
inline constexpr int kDragThreshold = 10;

// Columns that fit in a client of that width, never fewer than one.
int Columns(int clientWidth);
// Rows of `count` thumbs in `columns` columns, times a row, plus the margins less one row gap.
int ContentHeight(int count, int columns);
// The cell of a position in content coordinates.
QRect CellRect(int position, int columns);
// The first position among `count` whose cell contains the point, or -1.
int HitTest(QPoint content, int count, int columns);
// Every position among `count` whose cell meets the rectangle (content coordinates), in order.
std::vector<int> PositionsIn(const QRect &band, int count, int columns);

struct DropTarget
{
    int position = -1; // the thumb the gap is next to; -1 for none
    bool after = false; // the gap is after that thumb rather than before it
    bool IsValid() const { return position >= 0; }
};

// The gap a drag over client point `client` would drop into. None outside the client, past the
// last thumb, and next to a selected thumb (dropping there would change nothing).
DropTarget FindDropTarget(QPoint client, int scrollY, QSize clientSize, int count, int columns,
                          const std::function<bool(int position)> &isSelected);

// The order after moving the selected positions, in selection order, as one block into the gap
// of `target`: entry n is the old position of the thumb that goes to position n. The new
// positions of the moved thumbs, in selection order, go to `movedTo`. Positions out of range
// and repeats in the selection are skipped; a target that is itself selected (or none) leaves
// the order as it is.
std::vector<int> MovedOrder(int count, const std::vector<int> &selection, DropTarget target,
                            std::vector<int> *movedTo = nullptr);

// The order after moving the selection as one block by `delta` places (keyboard): the block
// starts `delta` places from where its first thumb stands, clamped to the grid.
std::vector<int> ShiftedOrder(int count, const std::vector<int> &selection, int delta,
                              std::vector<int> *movedTo = nullptr);

} // namespace ThumbOrderGeometry
