// The image order sheet and its thumbnail grid, driven with mouse and keys on real widgets.
#include "DialogAnswerer.h"
#include "MainDlg.h"
#include "MainLayout.h"
#include "SheetThumbOrderDlg.h"
#include "ThumbOrderGeometry.h"
#include "UbImgButton.h"
#include "VmThumbOrderCtrl.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace ThumbOrderGeometry;

QImage Picture(int i)
{
    // Each picture is a solid 120 × 90 fill whose hue steps 47 degrees per index, wrapping at 360,
    // so neighbouring thumbs differ visibly; for example, index 8 gets hue 376 % 360 = 16.
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 47) % 360, 160, 200));
    return image;
}

// Builds `count` thumbs, the i-th from Picture(i) with i as its last argument; the widget tests
// expect a fresh grid to report the order 0 … count-1.
std::vector<CThumb> Thumbs(int count)
{
    std::vector<CThumb> thumbs;
    for (int i = 0; i < count; ++i)
        thumbs.emplace_back(Picture(i), false, i);
    return thumbs;
}

// Make adds this to the 420-pixel width, so the client keeps the same width whether or not a
// vertical bar appears.
int BarWidth(const QWidget *widget)
{
    return widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget);
}

// Mouse events with the buttons and keys a user would hold, straight to the grid's client.
void Send(CVmThumbOrderCtrl &grid, QEvent::Type type, QPoint at, Qt::KeyboardModifiers keys = {})
{
    // A release reports no button held, while a press or move reports the left button held, as a
    // real drag would; only press and release name the button that changed.
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The local point is in viewport coordinates and the global point is mapped through the
    // viewport, because the event is delivered to the viewport synchronously.
    QMouseEvent event(type, QPointF(at), grid.viewport()->mapToGlobal(QPointF(at)), button, held,
                      keys);
    QApplication::sendEvent(grid.viewport(), &event);
}

void Click(CVmThumbOrderCtrl &grid, int position, Qt::KeyboardModifiers keys = {})
{
    // The press and release land on the same cell centre with no move between them, so the grid
    // never sees a drag.
    const QPoint at = grid.VisibleCellRect(position).center();
    Send(grid, QEvent::MouseButtonPress, at, keys);
    Send(grid, QEvent::MouseButtonRelease, at, keys);
}

// Gap before `position` (its cell's left half), or after it.
QPoint GapPoint(const CVmThumbOrderCtrl &grid, int position, bool after = false)
{
    // The point is five pixels inside the cell's edge; the DropTargets rows show that the left
    // half of a cell means before it and the right half means after it.
    const QRect cell = grid.VisibleCellRect(position);
    return QPoint(after ? cell.right() - 5 : cell.left() + 5, cell.center().y());
}

// Press on a thumb, start the drag, hover at `to`; the caller releases.
void DragTo(CVmThumbOrderCtrl &grid, int from, QPoint to)
{
    // The press is on the centre of the `from` cell; the last of the two moves lands exactly on
    // `to`, so the grid's current drop target is the one for that point.
    Send(grid, QEvent::MouseButtonPress, grid.VisibleCellRect(from).center());
    Send(grid, QEvent::MouseMove, to + QPoint(1, 1));
    Send(grid, QEvent::MouseMove, to);
}

void Drop(CVmThumbOrderCtrl &grid, int from, QPoint to)
{
    DragTo(grid, from, to);
    Send(grid, QEvent::MouseButtonRelease, to);
}

class Grid : public ::testing::Test
{
protected:
    // Each call replaces the grid, so loops that call Make start from the plain order with no
    // selection; waiting for exposure makes VisibleCellRect meaningful.
    void Make(int count, int height = 400)
    {
        grid = std::make_unique<CVmThumbOrderCtrl>();
        grid->SetThumbs(Thumbs(count));
        grid->resize(420 + BarWidth(grid.get()), height);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    std::unique_ptr<CVmThumbOrderCtrl> grid;
};

// Rows are 81 pixels high plus 16 in total, and empty rows are not counted: 12 thumbs in 6 columns
// make 2 rows, so 2 × 81 + 16 = 178, and no thumbs give 16.
TEST(ThumbOrderGeometry, ColumnsAndContentHeight)
{
    struct Row
    {
        int width, count, columns, height;
    } rows[] = {
        {420, 12, 5, 3 * 81 + 16},
        {419 + 75, 12, 6, 2 * 81 + 16}, // one pixel short of a seventh column
        {10, 3, 1, 3 * 81 + 16}, // never fewer than one column
        {420, 0, 5, 16},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Columns(row.width), row.columns) << row.width;
        EXPECT_EQ(ContentHeight(row.count, row.columns), row.height) << row.width;
    }
}

// The selected thumbs move as one block, in selection order, to the target. For example, {4, 1}
// before 0 of six gives 4, 1, 0, 2, 3, 5, and the block lands at {0, 1}. A target on a selected
// thumb leaves the order alone and reports the block's current places.
TEST(ThumbOrderGeometry, MovingTheSelectionAsABlock)
{
    struct Row
    {
        const char *what;
        int count;
        std::vector<int> selection;
        DropTarget target;
        std::vector<int> order, movedTo;
    } rows[] = {
        {"5 and 2 before 1", 6, {4, 1}, {0, false}, {4, 1, 0, 2, 3, 5}, {0, 1}},
        {"5 before 1 of five", 5, {4}, {0, false}, {4, 0, 1, 2, 3}, {0}},
        {"after the last", 4, {0, 1}, {3, true}, {2, 3, 0, 1}, {2, 3}},
        {"a repeated position moves once", 4, {2, 2, 0}, {3, true}, {1, 3, 2, 0}, {2, 3}},
        {"onto a selected thumb: nothing", 4, {1, 2}, {2, false}, {0, 1, 2, 3}, {1, 2}},
    };
    for (const Row &row : rows) {
        std::vector<int> movedTo;
        EXPECT_EQ(MovedOrder(row.count, row.selection, row.target, &movedTo), row.order)
            << row.what;
        EXPECT_EQ(movedTo, row.movedTo) << row.what;
    }
}

// The rows place the first cell at x 18 and cells 75 pixels apart, with the second row 81 pixels
// lower. Position 2 is selected, so both gaps beside it are refused. With seven thumbs, the point
// at column 2 of the second row would be position 7, which does not exist.
TEST(ThumbOrderGeometry, DropTargets)
{
    const QSize client(420, 300);
    const auto selected = [](int p) {
        return p == 2;
    };
    struct Row
    {
        const char *what;
        QPoint at;
        int position;
        bool after;
    } rows[] = {
        {"left half of 1", {18 + 75 + 5, 40}, 1, false},
        {"right half of 0", {18 + 50, 40}, 0, true},
        {"next to the selected 2", {18 + 75 + 50, 40}, -1, false},
        // Right of the last column is that column, not the next row's first thumb.
        {"right of the last column", {410, 40}, 4, true},
        {"past the last thumb", {18 + 2 * 75 + 5, 18 + 81 + 30}, -1, false},
        {"outside", {-3, 40}, -1, false},
    };
    for (const Row &row : rows) {
        const DropTarget target = FindDropTarget(row.at, 0, client, 7, 5, selected);
        EXPECT_EQ(target.position, row.position) << row.what;
        // A refused target's `after` flag carries no meaning, so it is only compared when the
        // target is valid.
        if (target.IsValid()) {
            EXPECT_EQ(target.after, row.after) << row.what;
        }
    }
}

// At height 300, 12 thumbs need 3 × 81 + 16 = 259 pixels and fit, while 60 thumbs need 12 × 81 +
// 16 = 988 and get a bar. The column count stays 5 in both cases because Make reserved the bar's
// width.
TEST_F(Grid, TheScrollBarNeverChangesTheColumns)
{
    for (int count : {12, 60}) {
        Make(count, 300);
        EXPECT_EQ(grid->Columns(), 5) << count;
        EXPECT_EQ(grid->IsBarShown(Qt::Vertical), count == 60);
        EXPECT_FALSE(grid->IsBarShown(Qt::Horizontal));
    }
    // This checks the grid left by the last Make, the one with 60 thumbs.
    EXPECT_EQ(grid->TotalSize().height(), ContentHeight(60, 5));
}

// A move of 9 pixels on each axis stays below the drag threshold, so the release acts as a plain
// click: it replaces the selection with {3}, emits thumbPressed once, and does not reorder.
TEST_F(Grid, AMoveUnderTenPixelsIsAClick)
{
    Make(6);
    grid->SetSelection({0, 1});
    QSignalSpy pressed(grid.get(), &CVmThumbOrderCtrl::thumbPressed);
    const QPoint at = grid->VisibleCellRect(3).center();
    Send(*grid, QEvent::MouseButtonPress, at);
    Send(*grid, QEvent::MouseMove, at + QPoint(9, -9));
    EXPECT_FALSE(grid->IsDragging());
    Send(*grid, QEvent::MouseButtonRelease, at + QPoint(9, -9));
    EXPECT_EQ(grid->Selection(), std::vector<int>({3}));
    EXPECT_EQ(grid->Order(), std::vector<int>({0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 3);
}

// Ctrl-clicks keep the order they were made in, not the grid order. Dropping before 6 gives 1, 3,
// 5, then the block 4, 0, 2, then 6, 7, so the block now sits at positions 3 to 5.
TEST_F(Grid, CtrlClicksThenADragKeepClickOrder)
{
    Make(8);
    for (int position : {4, 0, 2})
        Click(*grid, position, Qt::ControlModifier);
    EXPECT_EQ(grid->Selection(), std::vector<int>({4, 0, 2}));
    Drop(*grid, 2, GapPoint(*grid, 6));
    EXPECT_EQ(grid->Order(), std::vector<int>({1, 3, 5, 4, 0, 2, 6, 7}));
    EXPECT_EQ(grid->Selection(), std::vector<int>({3, 4, 5}));
}

// The selection is {4, 1}. The gap before 2 touches the selected 1, so the drop is refused. The
// second drop matches the first MovedOrder row, and orderChanged fires only for that one.
TEST_F(Grid, DropExampleAndNoEntryNextToTheSelection)
{
    Make(6);
    Click(*grid, 4);
    Click(*grid, 1, Qt::ControlModifier);
    QSignalSpy changed(grid.get(), &CVmThumbOrderCtrl::orderChanged);

    // Next to a selected thumb the drop is refused and the release changes nothing.
    DragTo(*grid, 1, GapPoint(*grid, 2));
    EXPECT_FALSE(grid->CurrentDropTarget().IsValid());
    EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::ForbiddenCursor);
    Send(*grid, QEvent::MouseButtonRelease, GapPoint(*grid, 2));
    EXPECT_EQ(changed.count(), 0);

    Drop(*grid, 1, GapPoint(*grid, 0));
    EXPECT_EQ(grid->Order(), std::vector<int>({4, 1, 0, 2, 3, 5}));
    EXPECT_EQ(grid->Selection(), std::vector<int>({0, 1}));
    EXPECT_EQ(changed.count(), 1);
}

// Pressing an already selected thumb, with or without Ctrl, must neither toggle it nor shrink the
// selection before the drag. Sorting the result proves that no photo was lost or duplicated.
TEST_F(Grid, PressOnASelectedThumbThenDragKeepsEveryPhotoOnce)
{
    struct Row
    {
        Qt::KeyboardModifiers keys;
    } rows[] = {{Qt::NoModifier}, {Qt::ControlModifier}};
    for (const Row &row : rows) {
        Make(6);
        grid->SetSelection({1, 3});
        const QPoint to = GapPoint(*grid, 0);
        Send(*grid, QEvent::MouseButtonPress, grid->VisibleCellRect(3).center(), row.keys);
        Send(*grid, QEvent::MouseMove, to + QPoint(1, 1), row.keys);
        Send(*grid, QEvent::MouseMove, to, row.keys);
        EXPECT_EQ(grid->Selection(), std::vector<int>({1, 3}));
        Send(*grid, QEvent::MouseButtonRelease, to, row.keys);
        std::vector<int> order = grid->Order();
        EXPECT_EQ(order, std::vector<int>({1, 3, 0, 2, 4, 5}));
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4, 5}));
    }
}

// The first shift-click has no anchor and selects nothing. After a plain click on 3, shift-click
// on 8 selects the range 3 to 8. The band ends at x 100, past cell 1's left edge at 18 + 75 = 93,
// so it catches cells 0 and 1 and replaces the range.
TEST_F(Grid, ShiftClickAndBandSelect)
{
    Make(12);
    Click(*grid, 8, Qt::ShiftModifier); // nothing to extend from
    EXPECT_TRUE(grid->Selection().empty());
    Click(*grid, 3);
    Click(*grid, 8, Qt::ShiftModifier);
    EXPECT_EQ(grid->Selection(), std::vector<int>({3, 4, 5, 6, 7, 8}));

    // A band from the left margin across the first row's first two cells.
    Send(*grid, QEvent::MouseButtonPress, QPoint(5, 5));
    Send(*grid, QEvent::MouseMove, QPoint(100, 30));
    Send(*grid, QEvent::MouseButtonRelease, QPoint(100, 30));
    EXPECT_EQ(grid->Selection(), std::vector<int>({0, 1}));
}

// The 200-pixel viewport holds only part of the 988-pixel content. The pointer rests at y 260,
// below the viewport. QTRY keeps the event loop running so auto-scroll can go on by at least three
// more steps with no new mouse event.
TEST_F(Grid, AutoScrollGoesOnWhileThePointerRestsBelow)
{
    Make(60, 200);
    ASSERT_TRUE(grid->IsBarShown(Qt::Vertical));
    DragTo(*grid, 0, QPoint(100, 260));
    EXPECT_TRUE(grid->IsDragging());
    const int first = grid->ScrollPosition().y();
    EXPECT_GT(first, 0);
    QTRY_VERIFY(grid->ScrollPosition().y() >= first + 3 * CVmThumbOrderCtrl::kAutoScrollStep);
    Send(*grid, QEvent::MouseButtonRelease, QPoint(100, 260));
    EXPECT_FALSE(grid->IsAutoScrolling());
    EXPECT_EQ(grid->Order()[0], 0); // released outside: nothing moved
}

// The rows run in sequence, and each one starts from the order and selection the previous row
// left. Ctrl+Down moves the selected thumb one row of five columns, from position 1 to 6.
TEST_F(Grid, Keys)
{
    Make(8);
    grid->setFocus();
    struct Row
    {
        int key;
        Qt::KeyboardModifiers keys;
        std::vector<int> order;
        std::vector<int> selection;
    } rows[] = {
        {Qt::Key_End, Qt::NoModifier, {0, 1, 2, 3, 4, 5, 6, 7}, {7}},
        {Qt::Key_Home, Qt::NoModifier, {0, 1, 2, 3, 4, 5, 6, 7}, {0}},
        {Qt::Key_Right, Qt::ControlModifier, {1, 0, 2, 3, 4, 5, 6, 7}, {1}},
        {Qt::Key_Down, Qt::ControlModifier, {1, 2, 3, 4, 5, 6, 0, 7}, {6}},
        {Qt::Key_Left, Qt::ControlModifier, {1, 2, 3, 4, 5, 0, 6, 7}, {5}},
    };
    for (const Row &row : rows) {
        QTest::keyClick(grid->viewport(), Qt::Key(row.key), row.keys);
        EXPECT_EQ(grid->Order(), row.order) << row.key;
        EXPECT_EQ(grid->Selection(), row.selection) << row.key;
    }
}

class Sheet : public ::testing::Test
{
protected:
    // Five 800 × 600 PNG files are written into the temporary directory, and their paths are given
    // to the sheet along with the five thumbs.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            paths.append(dir.filePath(QStringLiteral("%1.png").arg(i)));
            ASSERT_TRUE(Picture(i).scaled(800, 600).save(paths.last()));
        }
        sheet = std::make_unique<CSheetThumbOrderDlg>(Thumbs(5), paths);
        sheet->resize(1000, 500);
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }
    CVmThumbOrderCtrl &GridOf() { return *sheet->Grid(); }

    QTemporaryDir dir;
    std::unique_ptr<CSheetThumbOrderDlg> sheet;
};

TEST_F(Sheet, CounterRestoreAndKeys)
{
    EXPECT_EQ(sheet->CountText(), QString::fromUtf8("갯수: 5 개"));
    // The grid fills the sheet from x 432 and y 37 to the sheet's right and bottom edges: 568 ×
    // 463 pixels at this sheet size.
    EXPECT_EQ(sheet->Grid()->geometry(), QRect(432, 37, 1000 - 432, 500 - 37));
    Drop(GridOf(), 4, GapPoint(GridOf(), 0));
    EXPECT_EQ(sheet->Order(), std::vector<int>({4, 0, 1, 2, 3}));
    // Restore puts back the order 0 to 4 and clears the selection.
    QTest::mouseClick(sheet->Button(CSheetThumbOrderDlg::kRestoreId), Qt::LeftButton);
    EXPECT_EQ(sheet->Order(), std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_TRUE(GridOf().Selection().empty());

    QSignalSpy closed(sheet.get(), &CSheetThumbOrderDlg::closed);
    // Escape on the grid closes the sheet with a false argument.
    QTest::keyClick(GridOf().viewport(), Qt::Key_Escape);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_FALSE(closed.at(0).at(0).toBool());
}

TEST_F(Sheet, PreviewStepsInProductOrder)
{
    // No preview is shown until the drop. Afterwards the preview shows photo index 3, now first in
    // the grid.
    EXPECT_EQ(sheet->PreviewIndex(), -1);
    Drop(GridOf(), 3, GapPoint(GridOf(), 0)); // photo 4 now stands first in the grid
    EXPECT_EQ(sheet->PreviewIndex(), 3);
    // Decoded at the size it is shown, not at the file's 800 × 600.
    EXPECT_LE(sheet->PreviewImage().deviceIndependentSize().width(), 397);
    const QPoint next = sheet->NextArrowRect().center();
    const QPoint previous = sheet->PreviousArrowRect().center();
    struct Row
    {
        QPoint arrow;
        int index;
    } rows[] = {{next, 4}, {next, 4}, {previous, 3}};
    for (const Row &row : rows) {
        QTest::mouseClick(sheet.get(), Qt::LeftButton, {}, row.arrow);
        EXPECT_EQ(sheet->PreviewIndex(), row.index);
    }
}

TEST_F(Sheet, ScreenshotMidDrag)
{
    // The sheet from SetUp is replaced by one with 14 thumbs and no file paths.
    sheet = std::make_unique<CSheetThumbOrderDlg>(Thumbs(14), QStringList());
    sheet->resize(900, 420);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    Click(GridOf(), 6);
    Click(GridOf(), 2, Qt::ControlModifier);
    // Ten pixels below the gap point still gives a valid target, so the screenshot shows a drag in
    // progress.
    DragTo(GridOf(), 2, GapPoint(GridOf(), 8) + QPoint(0, 10));
    ASSERT_TRUE(GridOf().CurrentDropTarget().IsValid());
    const QImage shot = sheet->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(VM_TEST_BINARY_DIR "/order-sheet-drag.png")));
    const QString keep = qEnvironmentVariable("VM_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        EXPECT_TRUE(shot.save(keep + QStringLiteral("/order-sheet-drag.png")));
    }
    // Releasing ends the drag before the sheet is torn down.
    Send(GridOf(), QEvent::MouseButtonRelease, GapPoint(GridOf(), 8));
}

// The order the sheet hands over, applied to a real product through the main window.
TEST(ImageOrderSheet, OkReordersTheProduct)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary and download folders of the session lie inside the test's temporary directory.
    MainSession session;
    session.tempFolder = dir.filePath(QStringLiteral("__temp__"));
    session.downFolder = session.tempFolder + QStringLiteral("/__down__");
    ASSERT_TRUE(QDir().mkpath(session.downFolder));
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files.append(dir.filePath(QStringLiteral("p%1.jpg").arg(i)));
        ASSERT_TRUE(Picture(i).save(files.last()));
    }
    MainWindowSeams seams;
    DialogAnswerer answerer;
    CMainDlg window(session, seams);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.AddPhotoFiles(files), 3);
    const QString third = window.Editor().Product().PhotoAt(2)->sourcePath;

    window.RunCommand(MainLayout::CmdImageOrder);
    auto *sheet = qobject_cast<CSheetThumbOrderDlg *>(window.Sheet());
    ASSERT_NE(sheet, nullptr);
    CVmThumbOrderCtrl &grid = *sheet->Grid();
    // Position 2 is selected, and two Ctrl+Left presses move it to the front, giving 2, 0, 1.
    Click(grid, 2);
    QTest::keyClick(grid.viewport(), Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(grid.viewport(), Qt::Key_Left, Qt::ControlModifier);
    ASSERT_EQ(sheet->Order(), std::vector<int>({2, 0, 1}));
    // Return accepts the sheet, which the window then drops. QTRY waits for that, and afterwards
    // the photo that was third leads the product and the editor counts as modified.
    QTest::keyClick(grid.viewport(), Qt::Key_Return);
    QTRY_COMPARE(window.Sheet(), nullptr);
    EXPECT_EQ(window.Editor().Product().PhotoAt(0)->sourcePath, third);
    EXPECT_TRUE(window.Editor().IsModified());
}

} // namespace
