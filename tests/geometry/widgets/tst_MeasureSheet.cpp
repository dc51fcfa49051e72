// The measuring sheet, its measuring control and the magnifier, driven with real mouse and key
// events on a 1000 x 500 photograph.
#include "DialogAnswerer.h"
#include "MagnifyDlg.h"
#include "MeasureSizeArray.h"
#include "MeasureSizeDlg.h"
#include "SheetMeasureDlg.h"
#include "Skin.h"
#include "UbImgButton.h"
#include "VmMeasureCtrl.h"
#include "ZoomSliderCtrl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Mouse events carrying the held button, as a real drag sends them.
void SendMouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
               Qt::MouseButton button = Qt::NoButton)
{
    // The global position comes from mapToGlobal, so code that reads the event's global position,
    // such as a popup placed at screen coordinates, sees where the widget really is. sendEvent
    // delivers the event at once, so the checks after each call see its effect.
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void Drag(QWidget *widget, QPointF from, QPointF to)
{
    // A drag that starts and ends on one point sends only a press and a release, so the widget
    // sees a plain click with no move.
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    if (to != from)
        SendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::LeftButton);
}

void ExpectPoint(QPointF actual, QPointF expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

QImage Photo()
{
    // The photograph is twice as wide as it is high; in an 800 x 600 control the width limits the
    // fit to 800 / 1000 = 0.8.
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(QColor(200, 180, 150));
    QPainter painter(&image);
    // The dark rectangle gives the photograph content that differs from the background.
    painter.fillRect(QRect(300, 100, 400, 300), QColor(90, 40, 20));
    return image;
}

class MeasureCtrl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every client-to-image number below depends on this size: zoom 0.8 makes the picture 800
        // x 400, centred with (600 - 400) / 2 = 100 pixels above it.
        ctrl.resize(800, 600);
        ctrl.SetImage(Photo());
        ctrl.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctrl));
    }

    CVmMeasureCtrl ctrl;
};

TEST_F(MeasureCtrl, FitsAndLaysTheLineAtOneAndTwoThirds)
{
    // The ends sit at client x 266 and 533, a third and two thirds of 800 with the fraction
    // dropped; divided by 0.8 these give 332.5 and 666.25. Client y 300 gives (300 - 100) / 0.8 =
    // 250.
    EXPECT_DOUBLE_EQ(ctrl.Zoom(), 0.8);
    EXPECT_EQ(ctrl.ViewMatrix().dx(), 0);
    EXPECT_EQ(ctrl.ViewMatrix().dy(), 100);
    ExpectPoint(ctrl.LineA(), {332.5, 250});
    ExpectPoint(ctrl.LineB(), {666.25, 250});
    // 666.25 - 332.5 = 333.75 image pixels, shown with one decimal.
    EXPECT_EQ(ctrl.LabelText(), QStringLiteral("333.8")) << "with its decimals, not cut";

    ctrl.SetVertical(true);
    // In the vertical case the ends are client y 200 and 400, which give (200 - 100) / 0.8 = 125
    // and (400 - 100) / 0.8 = 375; client x 400 gives image x 500.
    ExpectPoint(ctrl.LineA(), {500, 125});
    ExpectPoint(ctrl.LineB(), {500, 375});
    EXPECT_EQ(ctrl.LabelText(), QStringLiteral("250.0"));

    // Fitting again keeps the measuring points where they are on the photograph.
    ctrl.SetZoom(2.0);
    // The test checks that Fit brings back the fitted view without moving an end that the
    // orientation switch had laid.
    ctrl.Fit();
    ExpectPoint(ctrl.LineA(), {500, 125});
}

TEST_F(MeasureCtrl, ZoomKeepsThePointUnderTheCentre)
{
    // (400, 300) is the centre of the 800 x 600 control; this is the image point under it before
    // zooming.
    const QPointF centre = ctrl.InverseMatrix().map(QPointF(400, 300));
    // Slider position 10 maps to zoom 2.0, as the next check requires.
    ctrl.SetZoom(CZoomSliderCtrl::ZoomForPosition(10));
    EXPECT_DOUBLE_EQ(ctrl.Zoom(), 2.0);
    ExpectPoint(ctrl.InverseMatrix().map(QPointF(400, 300)), centre);
    // Setting a zoom by hand leaves fit mode.
    EXPECT_FALSE(ctrl.FitMode());
}

TEST_F(MeasureCtrl, RotationDragTurnsOneDegreePerThreePixels)
{
    ctrl.SetMode(CVmMeasureCtrl::ModeRotate);
    const QImage handle = CSkin::Png(194);
    const QRect rect = ctrl.RotateHandleRect();
    QPoint grip = rect.center();
    // When the centre of the handle rectangle falls on a transparent pixel of the skin image, the
    // loop walks down its middle column to the first opaque pixel, so the press lands on the drawn
    // handle.
    for (int y = 0; y < handle.height() && qAlpha(handle.pixel(grip - rect.topLeft())) == 0; ++y)
        grip = rect.topLeft() + QPoint(handle.width() / 2, y);
    ASSERT_NE(qAlpha(handle.pixel(grip - rect.topLeft())), 0);

    SendMouse(&ctrl, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(ctrl.DragTarget(), CVmMeasureCtrl::DragRotate);
    // Two pixels of movement stay below the three needed for a degree.
    SendMouse(&ctrl, QEvent::MouseMove, grip + QPoint(2, 0), Qt::LeftButton);
    EXPECT_EQ(ctrl.Rotation(), 0);
    SendMouse(&ctrl, QEvent::MouseMove, grip + QPoint(3, 0), Qt::LeftButton);
    EXPECT_EQ(ctrl.Rotation(), 1);
    // A turn by angle a at scale s puts s · sin(a) in m12, here 0.8 · sin(1°).
    EXPECT_NEAR(ctrl.ViewMatrix().m12(), 0.8 * std::sin(M_PI / 180), 1e-12);
    SendMouse(&ctrl, QEvent::MouseButtonRelease, grip + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
    // The line is laid again along the middle row of the turned view.
    EXPECT_NEAR(ctrl.ViewMatrix().map(ctrl.LineA()).y(), 300, 1e-9);
}

TEST_F(MeasureCtrl, PressGrabsAnEndWithinEightPixels)
{
    const struct
    {
        double x;
        int target;
    } rows[] = {{266 + 8, CVmMeasureCtrl::DragEndA},
                {266 - 8, CVmMeasureCtrl::DragEndA},
                {266 + 9, CVmMeasureCtrl::DragNothing},
                {533 + 8, CVmMeasureCtrl::DragEndB},
                {533 - 9, CVmMeasureCtrl::DragNothing}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.x);
        SendMouse(&ctrl, QEvent::MouseButtonPress, QPointF(row.x, 150), Qt::LeftButton,
                  Qt::LeftButton);
        EXPECT_EQ(ctrl.DragTarget(), row.target);
        // The release of a grabbed end opens the magnifier; this stub cancels it at once, so no
        // popup waits for input.
        ctrl.runMagnifier = [](CMagnifyDlg &) {
            return CMagnifyDlg::Cancelled;
        };
        SendMouse(&ctrl, QEvent::MouseButtonRelease, QPointF(row.x, 150), Qt::NoButton,
                  Qt::LeftButton);
        // With no move in between, every press-release pair leaves both ends where they started,
        // whether or not one was grabbed.
        ExpectPoint(ctrl.LineA(), {332.5, 250}); // a click with no move changes nothing
        ExpectPoint(ctrl.LineB(), {666.25, 250});
    }
}

// How the magnifier answers after an end is dropped, and where the end goes.
struct DropRow
{
    const char *name;
    double releaseX; // client x where end B is released
    int result;
    QPoint hairline; // where the user leaves the magnifier's hairline, lens pixels
    double expectedX; // image x of end B afterwards
};

class MeasureDrop : public MeasureCtrl, public ::testing::WithParamInterface<DropRow>
{
};

TEST_P(MeasureDrop, EndFollowsTheMagnifierThroughAFreshLens)
{
    const DropRow &row = GetParam();
    const double edge = 1000 - 1e-3; // a release beyond the photograph lands just inside it
    // Release x 600 gives 600 / 0.8 = 750 on the photograph, while 850 gives 1062.5, which is held
    // at 1000 - 1e-3.
    const double dropped = std::min(row.releaseX / 0.8, edge);
    bool asked = false;
    ctrl.runMagnifier = [&](CMagnifyDlg &magnifier) {
        asked = true;
        // The popup is centred on the clamped point and the lens shows the photograph there.
        const QPoint centre = ctrl.mapToGlobal(QPointF(dropped * 0.8, 300).toPoint());
        // For the 200-pixel square popup, QRect::center() rounds down to (99, 99) from its corner,
        // so one more pixel on each axis reaches the dropped point.
        EXPECT_EQ(magnifier.geometry().center() + QPoint(1, 1), centre);
        // The lens maps the dropped image point to its own centre, lens pixel (100, 100).
        ExpectPoint(ctrl.LensMatrix().map(QPointF(dropped, 250)), {100, 100}, 1e-6);
        // The lens pixel just left of and above the centre is photograph, even at the edge.
        EXPECT_EQ(qAlpha(ctrl.Lens().pixel(99, 99)), 255);
        magnifier.show();
        if (row.hairline != QPoint(100, 100))
            Drag(&magnifier, {100, 100}, row.hairline);
        return row.result;
    };
    // The drag grabs end B at client x 533 and releases it at row.releaseX; the magnifier stub
    // then runs before Drag returns.
    Drag(&ctrl, {533, 300}, {row.releaseX, 300});
    ASSERT_TRUE(asked);
    EXPECT_NEAR(ctrl.LineB().x(), row.expectedX, 1e-6);
    EXPECT_NEAR(ctrl.LineB().y(), 250, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MeasureDrop,
    ::testing::Values(
        // Inside the photograph: confirmed moves the end by a tenth of a client pixel per
        // lens pixel; cancelled keeps it where the drag left it.
        DropRow {"InsideConfirmed", 600, CMagnifyDlg::Confirmed, {105, 100}, 750 + 5 / 8.0},
        DropRow {"InsideCancelled", 600, CMagnifyDlg::Cancelled, {105, 100}, 750},
        // Beyond the right edge: the end lands on the edge, and the magnifier still works.
        DropRow {"OutsideConfirmed", 850, CMagnifyDlg::Confirmed, {95, 100}, 1000 - 1e-3 - 5 / 8.0},
        DropRow {"OutsideCancelled", 850, CMagnifyDlg::Cancelled, {100, 100}, 1000 - 1e-3},
        // The hairline dragged far past the circle still leaves the end on the photograph.
        DropRow {"OutsideCancelledFarOut", 850, CMagnifyDlg::Cancelled, {300, 100}, 1000 - 1e-3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MeasureCtrl, ArrowKeysNudgeTheLastGrabbedEndByImagePixels)
{
    // Stops the drag below from opening a real popup.
    ctrl.runMagnifier = [](CMagnifyDlg &) {
        return CMagnifyDlg::Cancelled;
    };
    QTest::keyClick(&ctrl, Qt::Key_Right);
    ExpectPoint(ctrl.LineB(), {666.25, 250}); // nothing grabbed yet
    // A click on end B, with no move, is enough to make it the end that the arrow keys nudge.
    Drag(&ctrl, {533, 300}, {533, 300});
    QTest::keyClick(&ctrl, Qt::Key_Right);
    // A plain arrow moves the end by one image pixel, and Shift moves it by ten: 667.25 - 10 =
    // 657.25.
    EXPECT_NEAR(ctrl.LineB().x(), 667.25, 1e-9);
    QTest::keyClick(&ctrl, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(ctrl.LineB().x(), 657.25, 1e-9);
    ExpectPoint(ctrl.LineA(), {332.5, 250});
    // Held down, the key stops at the photograph's edge as a drop does.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&ctrl, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(ctrl.LineB().x(), 1000 - 1e-3, 1e-6);
}

// Also run at the display scale factor 2 (CMakeLists.txt).
TEST_F(MeasureCtrl, TheLensIsDrawnInDevicePixels)
{
    ctrl.runMagnifier = [](CMagnifyDlg &) {
        return CMagnifyDlg::Cancelled;
    };
    SendMouse(&ctrl, QEvent::MouseButtonPress, {533, 300}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&ctrl, QEvent::MouseMove, {540, 300}, Qt::LeftButton);
    const qreal ratio = ctrl.devicePixelRatioF();
    EXPECT_EQ(ctrl.Lens().devicePixelRatio(), ratio);
    // At a display scale factor of 2 the lens has twice kLensSize pixels across but keeps the same
    // logical size.
    EXPECT_EQ(ctrl.Lens().width(), qRound(CVmMeasureCtrl::kLensSize * ratio));
    SendMouse(&ctrl, QEvent::MouseButtonRelease, {540, 300}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(MeasureCtrl, EscapeDuringADragPutsTheEndBack)
{
    SendMouse(&ctrl, QEvent::MouseButtonPress, {533, 300}, Qt::LeftButton, Qt::LeftButton);
    // Client x 600 puts end B at 600 / 0.8 = 750 while the button is still held.
    SendMouse(&ctrl, QEvent::MouseMove, {600, 300}, Qt::LeftButton);
    EXPECT_NEAR(ctrl.LineB().x(), 750, 1e-9);
    QTest::keyClick(&ctrl, Qt::Key_Escape);
    EXPECT_FALSE(ctrl.IsDragging());
    // Escape brings back the position from before the press.
    ExpectPoint(ctrl.LineB(), {666.25, 250});
}

// The magnifier on its own, opened at screen (500, 400) with a vertical hairline.
class Magnifier : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lens = QImage(200, 200, QImage::Format_ARGB32_Premultiplied);
        lens.fill(Qt::gray);
        magnifier.SetLens(&lens);
        magnifier.SetCentre({500, 400});
    }
    void Open()
    {
        magnifier.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&magnifier));
    }

    QImage lens;
    CMagnifyDlg magnifier;
};

TEST_F(Magnifier, OpensCentredOnTheDroppedPoint)
{
    // A 200 x 200 popup centred on screen point (500, 400) spans 400 to 599 on x and 300 to 499 on
    // y.
    EXPECT_EQ(magnifier.geometry(), QRect(QPoint(400, 300), QPoint(599, 499)));
    // Position is in lens pixels, so the hairline starts at the centre of the lens.
    EXPECT_EQ(magnifier.Position(), QPoint(100, 100));
}

TEST_F(Magnifier, GrabsTheHairlineWithinEightPixels)
{
    const struct
    {
        bool vertical;
        QPoint press;
        bool grabs;
    } rows[] = {{false, {108, 40}, true},
                {false, {91, 40}, false},
                {true, {40, 92}, true},
                {true, {40, 109}, false}};
    for (const auto &row : rows) {
        // Folds both press coordinates into one number to tell the rows apart in failure output.
        SCOPED_TRACE(row.press.x() * 1000 + row.press.y());
        CMagnifyDlg fresh;
        fresh.SetVertical(row.vertical);
        fresh.SetCentre({500, 400});
        SendMouse(&fresh, QEvent::MouseButtonPress, row.press, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(fresh.IsDragging(), row.grabs);
        // A grab moves the hairline to the press point itself; a missed press leaves it at the
        // centre.
        EXPECT_EQ(fresh.Position(), row.grabs ? row.press : QPoint(100, 100));
    }
}

TEST_F(Magnifier, ReleaseInsideConfirmsAndOutsideCancels)
{
    Open();
    Drag(&magnifier, {100, 100}, {105, 100});
    EXPECT_EQ(magnifier.result(), CMagnifyDlg::Confirmed);
    EXPECT_EQ(magnifier.Position(), QPoint(105, 100));

    Open();
    // (195, 195) is about 134 pixels from the centre at (100, 100), past the circle but within the
    // 200-pixel square.
    Drag(&magnifier, {100, 100}, {195, 195}); // in the square, outside the circle
    EXPECT_EQ(magnifier.result(), CMagnifyDlg::Cancelled);
    EXPECT_FALSE(magnifier.isVisible());
}

TEST_F(Magnifier, ClosesWhenThePointerLeavesOnlyAfterItWasInside)
{
    // Open is called with the pointer away from the popup, so it starts with the pointer outside
    // it.
    QCursor::setPos(QPoint(900, 900));
    Open();
    // The pointer could not be brought onto the dropped point: the popup waits for it.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !magnifier.isVisible(); }, 350));
    QCursor::setPos(QPoint(500, 400));
    QTRY_VERIFY(magnifier.HasBeenInside());
    EXPECT_TRUE(magnifier.isVisible());
    QCursor::setPos(QPoint(900, 900));
    // Once the pointer has been inside, leaving closes the popup with a Cancelled result.
    QTRY_VERIFY(!magnifier.isVisible());
    EXPECT_EQ(magnifier.result(), CMagnifyDlg::Cancelled);
}

// The sheet over a saved photograph file, 800 wide with a 600-pixel measuring control.
class MeasureSheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(Photo().save(path));
        sheet = std::make_unique<CSheetMeasureDlg>(path, history);
        // The stub counts the calls. With an empty answer it returns false, as a cancelled dialog
        // would. Otherwise it picks combo index 1 when answerUnit is 2 and index 0 for any other
        // value, types the answer and presses OK, so the dialog's own parsing and checks decide
        // the result.
        sheet->runLengthDialog = [this](CMeasureSizeDlg &dialog) {
            ++lengthDialogs;
            if (answer.isEmpty())
                return false;
            dialog.show();
            dialog.UnitCombo()->setCurrentIndex(answerUnit == 2 ? 1 : 0);
            dialog.LengthEdit()->setText(answer);
            dialog.OnOK();
            return dialog.result() == CMeasureSizeDlg::Confirmed;
        };
        // The toolbar height is added, so the measuring control gets the same 800 x 600 as the
        // MeasureCtrl fixture, and the same client and image numbers apply.
        sheet->resize(800, 600 + sheet->ToolbarHeight());
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        ASSERT_EQ(sheet->MeasureCtrl()->size(), QSize(800, 600));
    }
    void Click(int id)
    {
        CUbImgButton *button = sheet->Button(id);
        ASSERT_NE(button, nullptr);
        // Clicks the button's centre, as a user would.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    QTemporaryDir folder;
    CMeasureSizeArray history;
    std::unique_ptr<CSheetMeasureDlg> sheet;
    DialogAnswerer answerer; // tells the sheet's message boxes OK
    QStringList &messages = answerer.messages;
    int lengthDialogs = 0;
    QString answer;
    int answerUnit = 1;
};

TEST_F(MeasureSheet, OkWithoutALengthAsksForItAndCancellingThereConfirmsNothing)
{
    QSignalSpy closed(sheet.get(), &CSheetMeasureDlg::closed);
    Click(CSheetMeasureDlg::kOkId);
    EXPECT_EQ(lengthDialogs, 1);
    EXPECT_TRUE(closed.isEmpty());

    // The comma decimal separator is read as 85.6.
    answer = QStringLiteral("85,6");
    Click(CSheetMeasureDlg::kOkId);
    ASSERT_EQ(closed.count(), 1);
    // The signal's first argument is true for a confirmed measurement.
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    EXPECT_DOUBLE_EQ(sheet->InputLength(), 85.6);
    EXPECT_EQ(sheet->InputUnit(), 1);
    ExpectPoint(sheet->LineA(), {332.5, 250});
    EXPECT_EQ(sheet->MeasureCtrl()->LabelText(),
              QString::fromUtf8("333.8 px · 85.60 mm · 3.899 px/mm"));
    Click(CSheetMeasureDlg::kCancelId);
    // After the sheet has answered once, Cancel emits nothing more.
    EXPECT_EQ(closed.count(), 1) << "one answer per sheet";
}

TEST_F(MeasureSheet, LengthButtonRemembersEachLengthOnce)
{
    answer = QStringLiteral("85.6");
    Click(CSheetMeasureDlg::kLengthId);
    // The same length and unit entered twice give a single history entry; the same length in unit
    // 2 counts as a new one.
    Click(CSheetMeasureDlg::kLengthId);
    EXPECT_EQ(history.Count(), 1);
    answerUnit = 2;
    Click(CSheetMeasureDlg::kLengthId);
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(sheet->InputUnit(), 2);
}

TEST_F(MeasureSheet, ALineUnderOnePixelCannotBeConfirmed)
{
    // The line is 0.4 image pixels long; OK shows one message box, which the DialogAnswerer
    // confirms, and the sheet stays open.
    sheet->SetPreviousMeasurement({500, 250}, {500.4, 250}, 10, 1);
    QSignalSpy closed(sheet.get(), &CSheetMeasureDlg::closed);
    Click(CSheetMeasureDlg::kOkId);
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(MeasureSheet, PreviousMeasurementIsShownAsItWasMeasured)
{
    // A slanted line measured in a turned view comes back with the view turned to match.
    sheet->SetPreviousMeasurement({100, 400}, {900, 100}, 3, 2);
    ExpectPoint(sheet->LineA(), {100, 400}, 1e-6);
    ExpectPoint(sheet->LineB(), {900, 100}, 1e-6);
    // The line runs from (100, 400) to (900, 100), and the sheet still reports the horizontal
    // orientation.
    EXPECT_TRUE(sheet->IsHorizontal());
    EXPECT_DOUBLE_EQ(sheet->InputLength(), 3);
    QSignalSpy closed(sheet.get(), &CSheetMeasureDlg::closed);
    // The restored length is still valid for this line, so Return confirms without opening the
    // length dialog.
    QTest::keyClick(sheet->MeasureCtrl(), Qt::Key_Return);
    EXPECT_EQ(lengthDialogs, 0);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
}

TEST_F(MeasureSheet, AnEarlierLengthIsAskedAgainOnceTheLineMoved)
{
    sheet->SetPreviousMeasurement({100, 250}, {900, 250}, 80, 1);
    // Moving end B from 900 to 700 makes the stored length of 80 no longer apply.
    sheet->MeasureCtrl()->ShowLine({100, 250}, {700, 250});
    QSignalSpy closed(sheet.get(), &CSheetMeasureDlg::closed);
    QTest::keyClick(sheet->MeasureCtrl(), Qt::Key_Return); // the length dialog is cancelled
    EXPECT_EQ(lengthDialogs, 1);
    EXPECT_EQ(closed.count(), 0);
}

TEST_F(MeasureSheet, ToolbarSwitchesOrientationZoomsAndEscapeCancels)
{
    Click(CSheetMeasureDlg::kVerticalId);
    EXPECT_TRUE(sheet->Button(CSheetMeasureDlg::kVerticalId)->IsLatched());
    EXPECT_FALSE(sheet->Button(CSheetMeasureDlg::kHorizontalId)->IsLatched());
    ExpectPoint(sheet->LineA(), {500, 125});
    EXPECT_EQ(sheet->ZoomLabelText(), QStringLiteral("80 %"));
    // Zoom 0.8 is shown as 80 % and sits at slider position -20.
    EXPECT_EQ(sheet->ZoomSlider()->GetPos(), -20);
    for (const auto &[position, label] :
         {std::pair {-99, "1 %"}, std::pair {99, "1090 %"}, std::pair {-42, "58 %"}}) {
        sheet->MeasureCtrl()->SetZoom(CZoomSliderCtrl::ZoomForPosition(position));
        EXPECT_EQ(sheet->ZoomLabelText(), QString::fromLatin1(label));
    }
    Click(CSheetMeasureDlg::kFitId);
    EXPECT_EQ(sheet->ZoomLabelText(), QStringLiteral("80 %"));

    QSignalSpy closed(sheet.get(), &CSheetMeasureDlg::closed);
    QTest::keyClick(sheet->MeasureCtrl(), Qt::Key_Escape);
    ASSERT_EQ(closed.count(), 1);
    // Escape closes the sheet with false, the cancelled answer.
    EXPECT_FALSE(closed.at(0).at(0).toBool());
}

} // namespace
