// The monitor-size dialog and the calibration screen driven with real mouse and key events:
// what the dialog preselects and accepts, how the card is sized, and how both uses of the
// screen end. The monitor step is answered through the screen's seam, without a nested loop,
// except where the nested loop itself is under test.
#include "DialogAnswerer.h"
#include "MonitorSetupDlg.h"
#include "PrimaryScreen.h"
#include "ScreenCalibration.h"
#include "SheetCardMeasureDlg.h"
#include "UbImgButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// True only once the window is both exposed and active, so key events sent afterwards reach it.
bool ShowAndWait(QWidget *widget)
{
    widget->show();
    widget->activateWindow();
    return QTest::qWaitForWindowExposed(widget) && QTest::qWaitForWindowActive(widget);
}

void Click(QWidget *widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void Click(QWidget *widget)
{
    // Without a point, the click lands in the middle of the widget.
    Click(widget, widget->rect().center());
}

// QTest's own move does not carry the held button everywhere, so the drag is made here.
void Drag(QWidget *widget, QPoint from, QPoint by)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint to = from + by;
    // The button argument is NoButton because a move presses nothing; the buttons mask LeftButton
    // tells the widget the button is held while moving.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), QPointF(widget->mapToGlobal(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    // The release lands at the end point, where the drag's result is taken.
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

// Keeps what the screen shows, scaled to a width a page can hold: in the build folder, and in
// $VM_SCREENSHOT_DIR when set. The name says the scale factor it ran at.
void KeepPicture(QWidget &widget, const char *name)
{
    QImage shot = widget.grab().toImage();
    // scaledToWidth keeps the aspect ratio.
    if (shot.width() > 1280)
        shot = shot.scaledToWidth(1280, Qt::SmoothTransformation);
    // Names come out as, for example, "calibration-ruler-x1.25.png".
    const QString file
        = QStringLiteral("%1-x%2.png").arg(QLatin1String(name)).arg(widget.devicePixelRatioF());
    EXPECT_TRUE(shot.save(QStringLiteral(VM_TEST_BINARY_DIR "/") + file));
    const QString keep = qEnvironmentVariable("VM_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        EXPECT_TRUE(shot.save(keep + QLatin1Char('/') + file));
    }
}

void TypeDiagonal(CMonitorSetupDlg &dialog, const QString &text)
{
    // The click gives the edit focus, which also latches typing mode; selectAll makes the typed
    // text replace the preset instead of adding to it.
    Click(dialog.DiagonalEdit());
    dialog.DiagonalEdit()->selectAll();
    QTest::keyClicks(dialog.DiagonalEdit(), text);
}

QScreen *Screen()
{
    return QGuiApplication::primaryScreen();
}

// stored -1 is nothing stored and reported 0 is no report. listed is the list's entry, useList the
// latched mode, typed the edit's text, and note whether the note on the reported size shows. A
// stored diagonal beats a report, and a value off the list goes to the edit while the list stays
// on 19.
TEST(MonitorSetupDlg, PreselectsTheStoredTheReportedOrTheDefaultDiagonal)
{
    struct Row
    {
        const char *name;
        double stored;
        int reported;
        const char *listed;
        bool useList;
        const char *typed;
        bool note;
    };
    const Row rows[] = {
        {"stored 27 opens on its entry", 27, 0, "27 inch", true, "", false},
        {"stored 55 is beyond the list", 55, 0, "19 inch", false, "55", false},
        {"a stored decimal is typed", 15.6, 0, "19 inch", false, "15.6", false},
        {"nothing stored gives 19", -1, 0, "19 inch", true, "", false},
        {"nothing stored takes the report", -1, 24, "24 inch", true, "", true},
        {"a stored diagonal beats the report", 27, 24, "27 inch", true, "", false},
        {"a report beyond the list is typed", 0, 55, "19 inch", false, "55", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CMonitorSetupDlg dialog(Screen());
        dialog.SetMonitorInch(row.stored);
        dialog.SetSuggestedInch(row.reported);
        ASSERT_TRUE(ShowAndWait(&dialog));
        EXPECT_EQ(dialog.DiagonalList()->currentText(), QLatin1String(row.listed));
        EXPECT_EQ(dialog.UseList(), row.useList);
        EXPECT_EQ(dialog.ListModeButton()->IsLatched(), row.useList);
        EXPECT_EQ(dialog.TypeModeButton()->IsLatched(), !row.useList);
        EXPECT_EQ(dialog.DiagonalEdit()->text(), QLatin1String(row.typed));
        EXPECT_EQ(dialog.SuggestionNote()->isVisible(), row.note);
        if (row.note) {
            // The note gives the reported size in whole inches.
            EXPECT_EQ(dialog.SuggestionNote()->text(),
                      QStringLiteral("모니터가 알려 준 크기: %1 inch").arg(row.reported));
        }
    }
}

// 9 to 40 inclusive is 32 entries; the text pads one-digit sizes with a space and the item data
// holds the whole inches. Focus alone switches the mode, and the two buttons latch one at a time.
TEST(MonitorSetupDlg, ListsNineToFortyInchesAndFocusChoosesTheMode)
{
    CMonitorSetupDlg dialog(Screen());
    dialog.SetMonitorInch(27);
    ASSERT_TRUE(ShowAndWait(&dialog));
    QComboBox *list = dialog.DiagonalList();
    ASSERT_EQ(list->count(), 32);
    EXPECT_EQ(list->itemText(0), QStringLiteral(" 9 inch"));
    EXPECT_EQ(list->itemData(0).toInt(), 9);
    EXPECT_EQ(list->itemText(31), QStringLiteral("40 inch"));
    EXPECT_EQ(list->itemData(31).toInt(), 40);

    Click(dialog.DiagonalEdit());
    EXPECT_FALSE(dialog.UseList());
    EXPECT_TRUE(dialog.TypeModeButton()->IsLatched());
    dialog.DiagonalList()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(dialog.UseList());
    Click(dialog.TypeModeButton());
    EXPECT_FALSE(dialog.UseList());
    Click(dialog.ListModeButton());
    EXPECT_TRUE(dialog.UseList());
    EXPECT_FALSE(dialog.TypeModeButton()->IsLatched());
}

// "156" is 14.1 ppi and "5" is 441 ppi at 1920 × 1080, both outside what OK takes.
TEST(MonitorSetupDlg, OkTakesOnlyAPlausibleDiagonal)
{
    struct Row
    {
        const char *name;
        double stored;
        const char *typed; // nullptr: leave the edit as it opened
        double confirmedInch; // 0: refused, with a message
    };
    // The monitor is 1920 x 1080 (CMakeLists.txt): 40 to 400 pixels per inch are 5.5 to 55 inch.
    const Row rows[] = {
        {"the list's entry", 27, nullptr, 27},
        {"stored 55 kept as typed", 55, nullptr, 55},
        {"a laptop's decimal", 27, "15.6", 15.6},
        {"a decimal comma", 27, "23,8", 23.8},
        {"stored with decimals opens typed", 15.6, nullptr, 15.6},
        {"156 for 15.6", 27, "156", 0},
        {"a phone's diagonal", 27, "5", 0},
        {"typed 0", 27, "0", 0},
        {"typed negative", 27, "-3", 0},
        {"typed letters", 27, "abc", 0},
        {"two separators", 27, "1.5.6", 0},
    };
    // Device pixels, the same ones the dialog's density counts.
    const QSize pixels = ScreenDevicePixels(Screen());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CMonitorSetupDlg dialog(Screen());
        // Collects the text of every message box raised while it lives.
        DialogAnswerer answerer;
        const QStringList &messages = answerer.messages;
        dialog.SetMonitorInch(row.stored);
        ASSERT_TRUE(ShowAndWait(&dialog));
        if (row.typed)
            TypeDiagonal(dialog, QString::fromUtf8(row.typed));
        Click(dialog.OkButton());
        // A refusal keeps the dialog open with no density and exactly one message.
        if (row.confirmedInch == 0) {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.PixelPerMilli(), 0.0);
            EXPECT_EQ(messages.size(), 1) << "never a silent no-op";
            continue;
        }
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), CMonitorSetupDlg::Confirmed);
        EXPECT_EQ(dialog.MonitorInch(), row.confirmedInch);
        // The density follows the confirmed decimal, 15.6 and not 16.
        EXPECT_DOUBLE_EQ(dialog.PixelPerMilli(),
                         FromMonitorDiagonal(row.confirmedInch, pixels.width(), pixels.height()));
    }
}

// 3.6137 × 25.4 = 91.8 ppi, and an uncertainty of 0.00098 shows as 0.10 %.
TEST(MonitorSetupDlg, ShowsTheCalibrationInForce)
{
    ScreenCalibration inForce {3.6137, 3.6137, QStringLiteral("DP-1"), {1920, 1080}};
    inForce.Source = CalibrationSource::Ruler;
    inForce.Uncertainty = 0.00098;
    CMonitorSetupDlg dialog(Screen());
    dialog.SetCalibrationInForce(inForce);
    ASSERT_TRUE(ShowAndWait(&dialog));
    EXPECT_TRUE(dialog.InForceNote()->isVisible());
    EXPECT_EQ(dialog.InForceNote()->text(),
              QString::fromUtf8("현재 설정: 3.614 px/mm (91.8 ppi), 자로 설정, 오차 ±0.10 %\n"
                                "모니터: DP-1 (1920 × 1080)"));
    KeepPicture(dialog, "calibration-monitor-in-force");
}

// Cancel and Escape end with the same result; card and ruler each end with a result of their own.
TEST(MonitorSetupDlg, CardRulerCancelAndEscapeCloseWithTheirResults)
{
    for (int way = 0; way < 4; ++way) {
        CMonitorSetupDlg dialog(Screen());
        ASSERT_TRUE(ShowAndWait(&dialog));
        if (way == 0)
            Click(dialog.ByCardButton());
        else if (way == 1)
            Click(dialog.CancelButton());
        else if (way == 2)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            Click(dialog.ByRulerButton());
        EXPECT_FALSE(dialog.isVisible());
        const int expected[] = {3, 2, 2, 4};
        EXPECT_EQ(dialog.result(), expected[way]) << way;
    }
}

// The three hooks replace the stored diagonal, its saving and the monitor dialog's exec, so no
// test reaches the store. Unless a test sets answer, the monitor step reports the card choice
// without showing anything.
class CardScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sheet.loadMonitorInch = [this] {
            return storedInch;
        };
        sheet.saveMonitorInch = [this](double inches) {
            savedInch = inches;
        };
        sheet.runMonitorDialog = [this](CMonitorSetupDlg &dialog) {
            // Counts each monitor step, so tests can tell whether a mode was reached directly or
            // through the dialog.
            ++monitorSteps;
            return answer ? answer(dialog) : int(CMonitorSetupDlg::SetByCard);
        };
    }

    // Opens the screen and lets the monitor step choose the card.
    void OpenInCardMode(double pixelPerMilliX = 0.0, double pixelPerMilliY = 0.0)
    {
        // The densities are set before showing because the card is sized from them when the sheet
        // opens.
        sheet.PixelPerMilliX = pixelPerMilliX;
        sheet.PixelPerMilliY = pixelPerMilliY;
        ASSERT_TRUE(ShowAndWait(&sheet));
        // Card mode is reached only some time after show(), so the wait keeps processing events
        // until it is.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.CardMode(); }));
    }

    // Densities and the card count device pixels; the mouse moves in the widget's logical
    // pixels. CTest runs this program at the scale factors 1, 1.25 and 2.
    double Dpr() const { return sheet.devicePixelRatioF(); }

    // Full screen on the primary screen, built anew for each test as a fixture member.
    CSheetCardMeasureDlg sheet {nullptr, CSheetCardMeasureDlg::Use::FullScreen, Screen()};
    // -1 answers like LoadMonitorInch with nothing stored; savedInch staying 0 shows that the save
    // hook never ran.
    double storedInch = -1;
    double savedInch = 0;
    int monitorSteps = 0;
    std::function<int(CMonitorSetupDlg &)> answer;
};

TEST_F(CardScreen, CoversItsMonitorAndConfirmsTheMonitorDialogsDensity)
{
    storedInch = 24;
    // The real dialog is shown and must open on 24 inch, the value from storedInch.
    answer = [](CMonitorSetupDlg &dialog) {
        EXPECT_TRUE(ShowAndWait(&dialog));
        EXPECT_EQ(dialog.DiagonalList()->currentText(), QStringLiteral("24 inch"));
        Click(dialog.OkButton());
        return dialog.result();
    };
    QSignalSpy closed(&sheet, &CSheetCardMeasureDlg::closed);
    // If the flow stalls, the sheet ends with 99 after five seconds, so exec() returns and the
    // check below fails instead of hanging.
    QTimer::singleShot(5000, &sheet, [this] { sheet.EndSheet(99); }); // never hang
    EXPECT_EQ(sheet.exec(), CSheetCardMeasureDlg::Confirmed);
    EXPECT_EQ(sheet.geometry(), Screen()->geometry());
    const QSize pixels = ScreenDevicePixels(Screen());
    const double density = FromMonitorDiagonal(24, pixels.width(), pixels.height());
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, density);
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliY, density);
    EXPECT_EQ(savedInch, 24);
    // One closed signal, carrying true for a confirmed end.
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
}

TEST_F(CardScreen, CancellingTheMonitorDialogCancelsTheScreen)
{
    // A cancelled monitor step ends the whole sheet, leaving the preset 3.0 and never calling the
    // save hook.
    answer = [](CMonitorSetupDlg &) {
        return int(CMonitorSetupDlg::Cancelled);
    };
    QTimer::singleShot(5000, &sheet, [this] { sheet.EndSheet(99); });
    sheet.PixelPerMilliX = sheet.PixelPerMilliY = 3.0;
    EXPECT_EQ(sheet.exec(), CSheetCardMeasureDlg::Cancelled);
    EXPECT_EQ(sheet.PixelPerMilliX, 3.0);
    EXPECT_EQ(savedInch, 0);
}

TEST_F(CardScreen, DraggingASideOrTheCornerSizesTheCardInDevicePixels)
{
    struct Row
    {
        const char *name;
        // The card's right edge is at 413 and its bottom at 260, so 416 and 264 sit just outside
        // them, and 408, 256 sits inside.
        QPoint press; // logical pixels, multiples of 4 so they are whole device pixels at 1.25
        QPoint by;
        bool width, height; // which sides move
    };
    // The default card is 413 x 260 logical pixels: 516 x 325 device pixels at 1.25.
    const Row rows[] = {
        {"corner", {416, 264}, {20, 12}, true, true},
        {"right side only", {416, 100}, {20, 12}, true, false},
        {"bottom side only", {100, 264}, {20, 12}, false, true},
        {"inside the card", {408, 256}, {20, 12}, false, false},
    };
    // At 1.25: 413 × 1.25 = 516.25 → 516 and 260 × 1.25 = 325.
    const QSize opened(RoundHalfUp(413 * Dpr()), RoundHalfUp(260 * Dpr()));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OpenInCardMode(); // each opening starts from the default card
        ASSERT_EQ(sheet.CardRect().size(), opened);
        Drag(&sheet, row.press, row.by);
        // The moved sides grow by the drag in device pixels, 20 × 1.25 = 25 across and 12 × 1.25 =
        // 15 down.
        const QSize card(opened.width() + (row.width ? RoundHalfUp(row.by.x() * Dpr()) : 0),
                         opened.height() + (row.height ? RoundHalfUp(row.by.y() * Dpr()) : 0));
        EXPECT_EQ(sheet.CardRect(), QRect(QPoint(0, 0), card));
        // The release ends the drag.
        EXPECT_EQ(sheet.DragKind(), CSheetCardMeasureDlg::Drag::None);
        const bool moved = card != opened;
        // An untouched card leaves the opening densities, here 0; a resized one gives its size
        // over the card's millimetres.
        EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, moved ? card.width() / 85.60 : 0.0);
        EXPECT_DOUBLE_EQ(sheet.PixelPerMilliY, moved ? card.height() / 53.98 : 0.0);
        // Hidden so the next OpenInCardMode shows the sheet again from the default card.
        sheet.hide();
    }
    OpenInCardMode();
    Drag(&sheet, {416, 264}, {-500, -500});
    // 413 − 500 would be negative; the card stops at ten device pixels a side.
    EXPECT_EQ(sheet.CardRect().size(), QSize(10, 10)) << "never below ten device pixels";
}

// Run at the scale factors 1, 1.25 and 2: a key is one device pixel whatever the scale.
TEST_F(CardScreen, ArrowKeysMoveOneDevicePixelAndTenWithShift)
{
    // These densities open the card at exactly 12 × 30 device pixels.
    OpenInCardMode(12 / 85.60, 30 / 53.98);
    ASSERT_EQ(sheet.CardRect().size(), QSize(12, 30));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&sheet, Qt::Key_Left);
    // Five steps left from 12 stop at the 10-pixel minimum.
    EXPECT_EQ(sheet.CardRect().size(), QSize(10, 30));
    QTest::keyClick(&sheet, Qt::Key_Down);
    EXPECT_EQ(sheet.CardRect().size(), QSize(10, 31));
    QTest::keyClick(&sheet, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&sheet, Qt::Key_Down, Qt::ShiftModifier);
    // Shift adds ten a key: 10 + 10 = 20 and 31 + 10 = 41.
    EXPECT_EQ(sheet.CardRect().size(), QSize(20, 41));
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, 20 / 85.60);
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliY, 41 / 53.98);
}

// The readout and the stored density of a card a real card's size on a 24-inch full HD
// monitor (309 x 195 device pixels), reached with the keys at every scale factor.
TEST_F(CardScreen, TheReadoutShowsWhatTheCardGivesAndWhatIsInForce)
{
    ScreenCalibration inForce {3.6, 3.6, QStringLiteral("DP-1"), {1920, 1080}};
    inForce.Source = CalibrationSource::Diagonal;
    inForce.Uncertainty = 0.0021;
    sheet.SetCalibration(inForce);
    ASSERT_TRUE(ShowAndWait(&sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.CardMode(); }));
    const QSize opened = sheet.CardRect().size();
    ASSERT_EQ(opened, QSize(308, 194)); // 3.6 x 85.60 = 308.2, 3.6 x 53.98 = 194.3
    // One step each way turns 308 × 194 into 309 × 195.
    QTest::keyClick(&sheet, Qt::Key_Right);
    QTest::keyClick(&sheet, Qt::Key_Down);
    const QStringList readout = sheet.Readout();
    KeepPicture(sheet, "calibration-card-readout");
    ASSERT_EQ(readout.size(), 2);
    // 309 / 85.60 = 3.610 and 195 / 53.98 = 3.612; the error uses the shorter side, 0.7071 / 195 =
    // 0.36 %.
    EXPECT_EQ(readout[0],
              QString::fromUtf8("카드 309 × 195 px: 가로 3.610 px/mm (91.7 ppi), 세로 "
                                "3.612 px/mm (91.8 ppi), 카드로 설정, 오차 ±0.36 %"));
    // 3.6 × 25.4 = 91.4 ppi, with the in-force source, error and monitor on one line.
    EXPECT_EQ(readout[1],
              QString::fromUtf8("현재 설정: 3.600 px/mm (91.4 ppi), 모니터 크기로 설정, "
                                "오차 ±0.21 % · 모니터: DP-1 (1920 × 1080)"));
    Click(&sheet, sheet.OkZone().center());
    const ScreenCalibration made = sheet.Calibration();
    EXPECT_DOUBLE_EQ(made.PixelPerMilliX, 309 / 85.60);
    EXPECT_DOUBLE_EQ(made.PixelPerMilliY, 195 / 53.98);
    EXPECT_EQ(made.Source, CalibrationSource::Card);
    // 0.7071 is half a pixel at each end, and 195 is the card's shorter side.
    EXPECT_NEAR(made.Uncertainty, 0.7071 / 195, 1e-6);
}

TEST_F(CardScreen, OkTakesTheCardAsItStandsAndEscapeCancels)
{
    OpenInCardMode();
    QSignalSpy closed(&sheet, &CSheetCardMeasureDlg::closed);
    Click(&sheet, sheet.OkZone().center());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), CSheetCardMeasureDlg::Confirmed);
    // The untouched default card is confirmed as it stands: 413 × Dpr device pixels over 85.60 mm.
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, RoundHalfUp(413 * Dpr()) / 85.60);
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliY, RoundHalfUp(260 * Dpr()) / 53.98);

    OpenInCardMode(5.0, 5.0);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), CSheetCardMeasureDlg::Cancelled);
    // The spy follows both openings: true for OK, then false for Escape.
    ASSERT_EQ(closed.count(), 2);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    EXPECT_FALSE(closed.at(1).at(0).toBool());
}

// Cancel, Escape and closing the window keep the calibration in force, whatever the card or
// the ruler showed meanwhile.
TEST_F(CardScreen, CancelEscapeAndClosingKeepTheCalibrationInForce)
{
    // More digits than a whole-pixel card can express, so any rounding back from the card would
    // show in the comparison.
    ScreenCalibration inForce {3.7791234, 3.8012345};
    inForce.Source = CalibrationSource::Card;
    inForce.Uncertainty = 0.0019;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        sheet.SetCalibration(inForce);
        ASSERT_TRUE(ShowAndWait(&sheet));
        // A card calibration opens straight in card mode, so no wait is needed.
        ASSERT_TRUE(sheet.CardMode());
        QTest::keyClick(&sheet, Qt::Key_Right, Qt::ShiftModifier);
        // Checks that Shift-Right really changed the shown density before the screen is left.
        ASSERT_NE(sheet.PixelPerMilliX, inForce.PixelPerMilliX);
        if (way == 0)
            Click(&sheet, sheet.CancelZone().center());
        else if (way == 1)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            sheet.close();
        EXPECT_EQ(sheet.result(), CSheetCardMeasureDlg::Cancelled);
        const ScreenCalibration kept = sheet.Calibration();
        EXPECT_EQ(kept.PixelPerMilliX, inForce.PixelPerMilliX);
        EXPECT_EQ(kept.PixelPerMilliY, inForce.PixelPerMilliY);
        EXPECT_EQ(kept.Source, CalibrationSource::Card);
        EXPECT_EQ(kept.Uncertainty, inForce.Uncertainty);
    }
    // The Card source never went through the monitor step.
    EXPECT_EQ(monitorSteps, 0);
}

// Run at the scale factors 1, 1.25 and 2: no drift from rounding the card to whole pixels.
TEST_F(CardScreen, OkOnAnUntouchedCardKeepsTheCalibrationInForce)
{
    // At ratio 1, 3.7791234 × 85.60 = 323.49 → 323, and 323 / 85.60 = 3.7734; exact equality shows
    // OK on an untouched card keeps the in-force value instead of reading it back from the card.
    const double x = 3.7791234, y = 3.8012345;
    OpenInCardMode(x, y);
    Click(&sheet, sheet.OkZone().center());
    EXPECT_EQ(sheet.PixelPerMilliX, x);
    EXPECT_EQ(sheet.PixelPerMilliY, y);

    // Touched and put back, it is still the same card.
    OpenInCardMode(x, y);
    QTest::keyClick(&sheet, Qt::Key_Right);
    QTest::keyClick(&sheet, Qt::Key_Left);
    Click(&sheet, sheet.OkZone().center());
    EXPECT_EQ(sheet.PixelPerMilliX, x);

    // A changed card is what it now shows.
    OpenInCardMode(x, y);
    const QSize opened = sheet.CardRect().size();
    QTest::keyClick(&sheet, Qt::Key_Right);
    Click(&sheet, sheet.OkZone().center());
    // Once changed, the density is the card's new width over 85.60.
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, (opened.width() + 1) / 85.60);

    // A card calibration confirmed untouched keeps its source and uncertainty too.
    ScreenCalibration card {x, y};
    card.Source = CalibrationSource::Card;
    card.Uncertainty = 0.0023;
    sheet.SetCalibration(card);
    ASSERT_TRUE(ShowAndWait(&sheet));
    Click(&sheet, sheet.OkZone().center());
    EXPECT_EQ(sheet.Calibration().PixelPerMilliX, x);
    EXPECT_EQ(sheet.Calibration().Source, CalibrationSource::Card);
    EXPECT_EQ(sheet.Calibration().Uncertainty, 0.0023);
}

// Card and ruler calibrations open in their own mode without a monitor step. Diagonal and unknown
// ones run the monitor step once, which is cancelled here, so the sheet closes.
TEST_F(CardScreen, OpensInTheWayTheCalibrationInForceWasMade)
{
    struct Row
    {
        const char *name;
        CalibrationSource source;
        CSheetCardMeasureDlg::Mode mode;
        int monitorSteps;
    };
    const Row rows[] = {
        {"card", CalibrationSource::Card, CSheetCardMeasureDlg::Mode::Card, 0},
        {"ruler", CalibrationSource::Ruler, CSheetCardMeasureDlg::Mode::Ruler, 0},
        {"diagonal", CalibrationSource::Diagonal, CSheetCardMeasureDlg::Mode::Monitor, 1},
        {"earlier version", CalibrationSource::Unknown, CSheetCardMeasureDlg::Mode::Monitor, 1},
    };
    answer = [](CMonitorSetupDlg &dialog) {
        // EnsureInitialised builds the dialog's contents without showing it, so the note can be
        // read.
        EXPECT_TRUE(dialog.EnsureInitialised());
        EXPECT_TRUE(dialog.InForceNote()->text().contains(QStringLiteral("3.600 px/mm")));
        return int(CMonitorSetupDlg::Cancelled);
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        monitorSteps = 0;
        ScreenCalibration inForce {3.6, 3.6};
        inForce.Source = row.source;
        sheet.SetCalibration(inForce);
        ASSERT_TRUE(ShowAndWait(&sheet));
        EXPECT_EQ(sheet.CurrentMode(), row.mode);
        if (row.monitorSteps) {
            // The cancelled monitor step closes the sheet only after it opens, so the test waits
            // for it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }));
        }
        EXPECT_EQ(monitorSteps, row.monitorSteps);
        // Hidden so the next row's show opens it afresh.
        sheet.hide();
    }
}

// The ruler mode as a user works it: the marks moved with the keys and the mouse, horizontally
// and then vertically, OK twice. Run at the scale factors 1, 1.25 and 2.
TEST_F(CardScreen, TheRulerGivesTheDensityOfItsMarks)
{
    using Axis = CRulerCalibration::Axis;
    using Mark = CRulerCalibration::Mark;
    answer = [](CMonitorSetupDlg &dialog) {
        EXPECT_TRUE(ShowAndWait(&dialog));
        Click(dialog.ByRulerButton());
        return dialog.result();
    };
    ASSERT_TRUE(ShowAndWait(&sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.RulerMode(); }));
    // A reference, so every later read sees the marks as they now stand.
    const CRulerCalibration &ruler = sheet.Ruler();
    ASSERT_EQ(sheet.RulerAxis(), Axis::Horizontal);
    const int spanX = ruler.Span(Axis::Horizontal);
    const int endX = ruler.MarkAt(Axis::Horizontal, Mark::End);

    // Tab takes the end mark; one device pixel a key, ten with Shift.
    QTest::keyClick(&sheet, Qt::Key_Tab);
    ASSERT_EQ(sheet.SelectedMark(), Mark::End);
    QTest::keyClick(&sheet, Qt::Key_Right);
    QTest::keyClick(&sheet, Qt::Key_Right, Qt::ShiftModifier);
    // One plain step and one Shift step move the end mark 1 + 10 = 11 device pixels.
    EXPECT_EQ(ruler.MarkAt(Axis::Horizontal, Mark::End), endX + 11);
    EXPECT_EQ(ruler.Span(Axis::Horizontal), spanX + 11);
    EXPECT_TRUE(sheet.Readout()[0].startsWith(QString::fromUtf8("가로 %1 px / %2 mm")
                                                  .arg(spanX + 11)
                                                  .arg(ruler.BaselineMm(Axis::Horizontal))));

    // The first OK moves on to the vertical axis and keeps the sheet open.
    Click(&sheet, sheet.OkZone().center());
    ASSERT_EQ(sheet.RulerAxis(), Axis::Vertical);
    ASSERT_TRUE(sheet.isVisible());
    // The zero mark dragged 8 logical pixels up: its device pixel moves with the mouse.
    const int zeroY = ruler.MarkAt(Axis::Vertical, Mark::Zero);
    const int spanY = ruler.Span(Axis::Vertical);
    // MarkPosition is in logical pixels, so pressing on it grabs the zero mark.
    const QPoint on(400, RoundHalfUp(sheet.MarkPosition(Mark::Zero)));
    Drag(&sheet, on, {0, -8});
    const int movedBy = zeroY - ruler.MarkAt(Axis::Vertical, Mark::Zero);
    // 8 logical pixels are 8, 10 or 16 device pixels at 1, 1.25 or 2; one pixel of slack allows
    // for rounding.
    EXPECT_NEAR(movedBy, 8 * Dpr(), 1.0);
    // The zero mark moved up, away from the end mark, so the span grows by the same amount.
    EXPECT_EQ(ruler.Span(Axis::Vertical), spanY + movedBy);

    KeepPicture(sheet, "calibration-ruler");
    Click(&sheet, sheet.OkZone().center());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), CSheetCardMeasureDlg::Confirmed);
    const ScreenCalibration made = sheet.Calibration();
    // Each density is that axis's span in device pixels over its baseline in millimetres.
    EXPECT_DOUBLE_EQ(made.PixelPerMilliX, (spanX + 11) / ruler.BaselineMm(Axis::Horizontal));
    EXPECT_DOUBLE_EQ(made.PixelPerMilliY, (spanY + movedBy) / ruler.BaselineMm(Axis::Vertical));
    EXPECT_EQ(made.Source, CalibrationSource::Ruler);
    EXPECT_DOUBLE_EQ(made.Uncertainty, ruler.Result().Uncertainty);
}

TEST_F(CardScreen, AnImplausibleRulerIsRefusedWithAMessage)
{
    DialogAnswerer answerer;
    ScreenCalibration inForce {3.6, 3.6};
    inForce.Source = CalibrationSource::Ruler;
    sheet.SetCalibration(inForce);
    ASSERT_TRUE(ShowAndWait(&sheet));
    ASSERT_TRUE(sheet.RulerMode());
    // The end mark laid on the zero mark's neighbour: one pixel for the whole baseline.
    QTest::keyClick(&sheet, Qt::Key_Tab);
    // 300 Shift steps are 3000 device pixels, more than the marks stand apart.
    for (int i = 0; i < 300; ++i)
        QTest::keyClick(&sheet, Qt::Key_Left, Qt::ShiftModifier);
    // Two Returns act as two confirmations; by their end the sheet is still open, with a message
    // naming ppi and the in-force density unchanged.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    const QString said = answerer.messages.value(0);
    EXPECT_TRUE(said.contains(QStringLiteral("ppi"))) << said.toStdString();
    EXPECT_EQ(sheet.Calibration().PixelPerMilliX, 3.6);
}

TEST_F(CardScreen, TheMonitorZoneRunsTheMonitorStepAgain)
{
    // Opening already ran the monitor step once; the zone runs it a second time, and cancelling
    // that ends the sheet.
    OpenInCardMode();
    answer = [](CMonitorSetupDlg &) {
        return int(CMonitorSetupDlg::Cancelled);
    };
    Click(&sheet, sheet.MonitorZone().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(monitorSteps, 2);
    EXPECT_EQ(sheet.result(), CSheetCardMeasureDlg::Cancelled);
}

TEST(CardSheet, AChildSheetReportsItsEndAndKeepsItsZonesInside)
{
    QWidget window;
    window.resize(900, 700);
    auto *sheet = new CSheetCardMeasureDlg(&window, CSheetCardMeasureDlg::Use::ChildSheet);
    // The hook answers with the card at once, so no real dialog runs for the child sheet.
    sheet->runMonitorDialog = [](CMonitorSetupDlg &) {
        return int(CMonitorSetupDlg::SetByCard);
    };
    sheet->setGeometry(0, 0, 900, 700);
    ASSERT_TRUE(ShowAndWait(&window));
    sheet->show(); // the owner lays the sheet over its work area
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->CardMode(); }));
    // At each size, every zone lies inside the sheet, and OK and Cancel do not overlap.
    for (const QSize size : {QSize(900, 700), QSize(640, 480), QSize(420, 300)}) {
        sheet->resize(size);
        for (const QRect &zone :
             {sheet->MonitorZone(), sheet->OkZone(), sheet->CancelZone(), sheet->InstructionRect()})
            EXPECT_TRUE(sheet->rect().contains(zone)) << size.width() << " " << zone.x();
        EXPECT_FALSE(sheet->OkZone().intersects(sheet->CancelZone()));
    }
    QSignalSpy closed(sheet, &CSheetCardMeasureDlg::closed);
    Click(sheet, sheet->OkZone().center());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    // A confirmed child sheet reports true but stays shown.
    EXPECT_TRUE(sheet->isVisible()) << "the owner removes a child sheet";
    EXPECT_DOUBLE_EQ(sheet->PixelPerMilliX, RoundHalfUp(413 * sheet->devicePixelRatioF()) / 85.60);
}

TEST(CardSheet, TakingTheSheetAwayUnderTheOpenMonitorDialogIsSafe)
{
    // One pass deletes the sheet and one only hides it, both while the monitor dialog's own exec()
    // is running.
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        QWidget window;
        window.resize(900, 700);
        // QPointer turns null when the sheet is deleted, so the checks after the wait stay valid
        // on both passes.
        QPointer<CSheetCardMeasureDlg> sheet
            = new CSheetCardMeasureDlg(&window, CSheetCardMeasureDlg::Use::ChildSheet);
        sheet->setGeometry(window.rect());
        QSignalSpy closed(sheet.data(), &CSheetCardMeasureDlg::closed);
        // The real exec() of the monitor dialog runs; the owner takes the sheet away under it.
        bool takenAway = false;
        QTimer poll;
        // Every 10 ms, until the monitor dialog is the active modal widget; then the poll stops
        // and the sheet is taken away once.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (qobject_cast<CMonitorSetupDlg *>(QApplication::activeModalWidget())) {
                poll.stop();
                if (destroy)
                    delete sheet.data();
                else
                    sheet->hide();
                takenAway = true;
            }
        });
        poll.start(10);
        ASSERT_TRUE(ShowAndWait(&window));
        sheet->show();
        // Waits until the sheet is taken away and either gone or no longer running its monitor
        // step.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return takenAway && (!sheet || !sheet->IsMonitorStepRunning()); }));
        // No modal dialog is left behind, and the closed signal never fired.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(sheet.isNull(), destroy);
        EXPECT_EQ(closed.count(), 0) << "nobody asked for an answer any more";
    }
}

} // namespace
