/*
 * Computes the order grid's layout, hit testing and reordering. Layout functions map positions to
 * cells in content coordinates. FindDropTarget turns a client point into a gap next to a thumb.
 * MovedOrder and ShiftedOrder turn that gap, or a keyboard shift, into a new order. Both first
 * clean the selection, then rebuild the order through WithBlockAt, which also reports where the
 * moved thumbs land.
 */
#include "ThumbOrderGeometry.h"

#include <algorithm>

namespace ThumbOrderGeometry {

namespace {

// The selection as it can be moved: in range, each position once, in selection order.
std::vector<int> CleanSelection(int count, const std::vector<int> &selection)
{
    std::vector<int> clean;
    // A negative count gives an empty table; the range test then drops every position, so seen is
    // never indexed out of range.
    std::vector<bool> seen(std::max(0, count), false);
    for (int position : selection) {
        if (position < 0 || position >= count || seen[position])
            continue;
        seen[position] = true;
        clean.push_back(position);
    }
    return clean;
}

// The unchanged order, returned whenever there is nothing to move.
std::vector<int> Identity(int count)
{
    std::vector<int> order(std::max(0, count));
    for (int i = 0; i < count; ++i)
        order[i] = i;
    return order;
}

// The others in their order with the block put in at `insertAt` (an index among the others).
std::vector<int> WithBlockAt(int count, const std::vector<int> &block, int insertAt,
                             std::vector<int> *movedTo)
{
    // Needs every block position in [0, count), which CleanSelection guarantees for both callers.
    std::vector<bool> inBlock(count, false);
    for (int position : block)
        inBlock[position] = true;
    std::vector<int> order;
    order.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (!inBlock[i])
            order.push_back(i);
    }
    // Clamping lets ShiftedOrder pass any delta: a block shifted past either end stops at the
    // first or last place.
    insertAt = std::clamp(insertAt, 0, int(order.size()));
    order.insert(order.begin() + insertAt, block.begin(), block.end());
    if (movedTo) {
        movedTo->clear();
        for (int k = 0; k < int(block.size()); ++k)
            movedTo->push_back(insertAt + k);
    }
    return order;
}

} // namespace

int Columns(int clientWidth)
{
    // One gap is added because n columns need only n - 1 gaps: 16 + 420 - 36 = 400, and 400 / 75
    // gives 5.
    const int room = kGapX + clientWidth - 2 * kMargin;
    return std::max(1, room / kStepX);
}

int ContentHeight(int count, int columns)
{
    columns = std::max(1, columns);
    const int rows = (std::max(0, count) + columns - 1) / columns;
    // The last row has no gap below it: 12 thumbs in 5 columns give 3 rows, so 3 * 81 + 36 - 20 =
    // 259.
    return rows * kStepY + 2 * kMargin - kGapY;
}

QRect CellRect(int position, int columns)
{
    columns = std::max(1, columns);
    return QRect(kMargin + (position % columns) * kStepX, kMargin + (position / columns) * kStepY,
                 kCellWidth, kCellHeight);
}

int HitTest(QPoint content, int count, int columns)
{
    for (int k = 0; k < count; ++k) {
        if (CellRect(k, columns).contains(content))
            return k;
    }
    return -1;
}

std::vector<int> PositionsIn(const QRect &band, int count, int columns)
{
    std::vector<int> hits;
    for (int k = 0; k < count; ++k) {
        if (CellRect(k, columns).intersects(band))
            hits.push_back(k);
    }
    return hits;
}

DropTarget FindDropTarget(QPoint client, int scrollY, QSize clientSize, int count, int columns,
                          const std::function<bool(int position)> &isSelected)
{
    // No columns, or a point outside the client, gives the invalid target.
    if (columns <= 0 || !QRect(QPoint(0, 0), clientSize).contains(client))
        return {};
    const int x = client.x();
    const int y = client.y() + scrollY;
    // Points in the top margin count as row 0.
    const int row = y > kMargin ? (y - kMargin) / kStepY : 0;
    int column = columns - 1;
    if (x <= kMargin)
        column = 0;
    else if (x < clientSize.width() - kMargin)
        column = (x - kMargin) / kStepX;
    // The space right of the last column belongs to it, not to the next row's first cell.
    column = std::min(column, columns - 1);
    const int d = column + row * columns;
    // The empty cells after the last thumb on the last row accept no drop.
    if (d >= count)
        return {};
    const QRect cell = CellRect(d, columns);
    // The cell's left half means the gap before it, the right half the gap after. In the second
    // column the cell spans x 93 to 151, so x = 100 means before, since 100 < 93 + 29.
    const bool after = x >= cell.left() + cell.width() / 2;
    const int before = after ? d : d - 1;
    const int next = after ? d + 1 : d;
    const auto selected = [&](int position) {
        return position >= 0 && position < count && isSelected && isSelected(position);
    };
    if (selected(before) || selected(next))
        return {};
    return {d, after};
}

std::vector<int> MovedOrder(int count, const std::vector<int> &selection, DropTarget target,
                            std::vector<int> *movedTo)
{
    const std::vector<int> block = CleanSelection(count, selection);
    const bool targetSelected
        = std::find(block.begin(), block.end(), target.position) != block.end();
    // An unusable target reports the cleaned selection as unmoved, so the caller's selection stays
    // on the same thumbs.
    if (block.empty() || target.position < 0 || target.position >= count || targetSelected) {
        if (movedTo)
            *movedTo = block;
        return Identity(count);
    }
    // The target's index among the thumbs that stay.
    int index = 0;
    // The gap's place among the thumbs that stay. For count 5, selection {3} and target {1,
    // before}, index is 1, giving [0, 3, 1, 2, 4] with movedTo {1}.
    for (int i = 0; i < target.position; ++i) {
        if (std::find(block.begin(), block.end(), i) == block.end())
            ++index;
    }
    return WithBlockAt(count, block, target.after ? index + 1 : index, movedTo);
}

std::vector<int> ShiftedOrder(int count, const std::vector<int> &selection, int delta,
                              std::vector<int> *movedTo)
{
    const std::vector<int> block = CleanSelection(count, selection);
    if (block.empty()) {
        if (movedTo)
            movedTo->clear();
        return Identity(count);
    }
    // For selection {2, 3} with delta -1 in 5 thumbs, the block goes in at 1 among [0, 1, 4],
    // giving [0, 2, 3, 1, 4].
    const int first = *std::min_element(block.begin(), block.end());
    return WithBlockAt(count, block, first + delta, movedTo);
}

} // namespace ThumbOrderGeometry
