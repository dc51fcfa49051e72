// The monitor-size dialog and the calibration screen driven with real mouse and key events:
// what the dialog preselects and accepts, how the card is sized, and how both uses of the
// screen end. The monitor step is answered through the screen's seam, without a nested loop,
// except where the nested loop itself is under test.
#include "MonitorSetupDlg.h"
#include "PrimaryScreen.h"
#include "ScreenCalibration.h"
#include "SheetCardMeasureDlg.h"
#include "UbImgButton.h"

#include <QApplication>
#include <QComboBox>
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
    Click(widget, widget->rect().center());
}

// QTest's own move does not carry the held button everywhere, so the drag is made here.
void Drag(QWidget *widget, QPoint from, QPoint by)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint to = from + by;
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), QPointF(widget->mapToGlobal(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

void TypeDiagonal(CMonitorSetupDlg &dialog, const QString &text)
{
    Click(dialog.DiagonalEdit());
    dialog.DiagonalEdit()->selectAll();
    QTest::keyClicks(dialog.DiagonalEdit(), text);
}

QScreen *Screen()
{
    return QGuiApplication::primaryScreen();
}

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
            EXPECT_EQ(dialog.SuggestionNote()->text(),
                      QStringLiteral("모니터가 알려 준 크기: %1 inch").arg(row.reported));
        }
    }
}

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
    const QSize pixels = ScreenDevicePixels(Screen());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CMonitorSetupDlg dialog(Screen());
        QStringList messages;
        dialog.showMessage = [&messages](const QString &text) {
            messages << text;
        };
        dialog.SetMonitorInch(row.stored);
        ASSERT_TRUE(ShowAndWait(&dialog));
        if (row.typed)
            TypeDiagonal(dialog, QString::fromUtf8(row.typed));
        Click(dialog.OkButton());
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
        EXPECT_DOUBLE_EQ(dialog.PixelPerMilli(),
                         FromMonitorDiagonal(row.confirmedInch, pixels.width(), pixels.height()));
    }
}

TEST(MonitorSetupDlg, CardCancelAndEscapeCloseWithTheirResults)
{
    for (int way = 0; way < 3; ++way) {
        CMonitorSetupDlg dialog(Screen());
        ASSERT_TRUE(ShowAndWait(&dialog));
        if (way == 0)
            Click(dialog.ByCardButton());
        else if (way == 1)
            Click(dialog.CancelButton());
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), way == 0 ? 3 : 2) << way;
    }
}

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
            ++monitorSteps;
            return answer ? answer(dialog) : int(CMonitorSetupDlg::SetByCard);
        };
    }

    // Opens the screen and lets the monitor step choose the card.
    void OpenInCardMode(double pixelPerMilliX = 0.0, double pixelPerMilliY = 0.0)
    {
        sheet.PixelPerMilliX = pixelPerMilliX;
        sheet.PixelPerMilliY = pixelPerMilliY;
        ASSERT_TRUE(ShowAndWait(&sheet));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.CardMode(); }));
    }

    // Densities count device pixels; the card is sized in the widget's logical pixels. CTest
    // runs this program at the scale factors 1, 1.25 and 2.
    double Dpr() const { return sheet.devicePixelRatioF(); }

    CSheetCardMeasureDlg sheet {nullptr, CSheetCardMeasureDlg::Use::FullScreen, Screen()};
    double storedInch = -1;
    double savedInch = 0;
    int monitorSteps = 0;
    std::function<int(CMonitorSetupDlg &)> answer;
};

TEST_F(CardScreen, CoversItsMonitorAndConfirmsTheMonitorDialogsDensity)
{
    storedInch = 24;
    answer = [](CMonitorSetupDlg &dialog) {
        EXPECT_TRUE(ShowAndWait(&dialog));
        EXPECT_EQ(dialog.DiagonalList()->currentText(), QStringLiteral("24 inch"));
        Click(dialog.OkButton());
        return dialog.result();
    };
    QSignalSpy closed(&sheet, &CSheetCardMeasureDlg::closed);
    QTimer::singleShot(5000, &sheet, [this] { sheet.EndSheet(99); }); // never hang
    EXPECT_EQ(sheet.exec(), CSheetCardMeasureDlg::Confirmed);
    EXPECT_EQ(sheet.geometry(), Screen()->geometry());
    const QSize pixels = ScreenDevicePixels(Screen());
    const double density = FromMonitorDiagonal(24, pixels.width(), pixels.height());
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, density);
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliY, density);
    EXPECT_EQ(savedInch, 24);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
}

TEST_F(CardScreen, CancellingTheMonitorDialogCancelsTheScreen)
{
    answer = [](CMonitorSetupDlg &) {
        return int(CMonitorSetupDlg::Cancelled);
    };
    QTimer::singleShot(5000, &sheet, [this] { sheet.EndSheet(99); });
    sheet.PixelPerMilliX = sheet.PixelPerMilliY = 3.0;
    EXPECT_EQ(sheet.exec(), CSheetCardMeasureDlg::Cancelled);
    EXPECT_EQ(sheet.PixelPerMilliX, 3.0);
    EXPECT_EQ(savedInch, 0);
}

TEST_F(CardScreen, DraggingASideOrTheCornerSizesTheCard)
{
    struct Row
    {
        const char *name;
        QPoint press;
        QPoint by;
        QSize card;
    };
    // The default card covers x 0..412 and y 0..259.
    const Row rows[] = {
        {"corner", {415, 263}, {20, 10}, {433, 270}},
        {"right side only", {413, 100}, {20, 10}, {433, 260}},
        {"bottom side only", {100, 260}, {20, 10}, {413, 270}},
        {"inside the card", {412, 259}, {20, 10}, {413, 260}},
        {"not below ten pixels", {415, 263}, {-500, -500}, {10, 10}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OpenInCardMode(); // each opening starts from the default card
        Drag(&sheet, row.press, row.by);
        EXPECT_EQ(sheet.CardRect(), QRect(QPoint(0, 0), row.card));
        EXPECT_EQ(sheet.DragKind(), CSheetCardMeasureDlg::Drag::None);
        const bool moved = row.card != QSize(413, 260);
        EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, moved ? row.card.width() * Dpr() / 85.60 : 0.0);
        EXPECT_DOUBLE_EQ(sheet.PixelPerMilliY, moved ? row.card.height() * Dpr() / 53.98 : 0.0);
        sheet.hide();
    }
}

TEST_F(CardScreen, ArrowKeysSizeTheCardDownToTenPixels)
{
    const double dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
    OpenInCardMode(12 * dpr / 85.60, 30 * dpr / 53.98);
    ASSERT_EQ(sheet.CardRect().size(), QSize(12, 30));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&sheet, Qt::Key_Left);
    EXPECT_EQ(sheet.CardRect().size(), QSize(10, 30));
    QTest::keyClick(&sheet, Qt::Key_Down);
    EXPECT_EQ(sheet.CardRect().size(), QSize(10, 31));
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, 10 * Dpr() / 85.60);
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliY, 31 * Dpr() / 53.98);
}

TEST_F(CardScreen, OkTakesTheCardAsItStandsAndEscapeCancels)
{
    OpenInCardMode();
    QSignalSpy closed(&sheet, &CSheetCardMeasureDlg::closed);
    Click(&sheet, sheet.OkZone().center());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), CSheetCardMeasureDlg::Confirmed);
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, 413 * Dpr() / 85.60);
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliY, 260 * Dpr() / 53.98);

    OpenInCardMode(5.0, 5.0);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), CSheetCardMeasureDlg::Cancelled);
    ASSERT_EQ(closed.count(), 2);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    EXPECT_FALSE(closed.at(1).at(0).toBool());
}

// Run at the scale factors 1, 1.25 and 2: no drift from rounding the card to whole pixels.
TEST_F(CardScreen, OkOnAnUntouchedCardKeepsTheCalibrationInForce)
{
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
    EXPECT_DOUBLE_EQ(sheet.PixelPerMilliX, (opened.width() + 1) * Dpr() / 85.60);
}

TEST_F(CardScreen, TheMonitorZoneRunsTheMonitorStepAgain)
{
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
    sheet->runMonitorDialog = [](CMonitorSetupDlg &) {
        return int(CMonitorSetupDlg::SetByCard);
    };
    sheet->setGeometry(0, 0, 900, 700);
    ASSERT_TRUE(ShowAndWait(&window));
    sheet->show(); // the owner lays the sheet over its work area
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->CardMode(); }));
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
    EXPECT_TRUE(sheet->isVisible()) << "the owner removes a child sheet";
    EXPECT_DOUBLE_EQ(sheet->PixelPerMilliX, 413 * sheet->devicePixelRatioF() / 85.60);
}

TEST(CardSheet, TakingTheSheetAwayUnderTheOpenMonitorDialogIsSafe)
{
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        QWidget window;
        window.resize(900, 700);
        QPointer<CSheetCardMeasureDlg> sheet
            = new CSheetCardMeasureDlg(&window, CSheetCardMeasureDlg::Use::ChildSheet);
        sheet->setGeometry(window.rect());
        QSignalSpy closed(sheet.data(), &CSheetCardMeasureDlg::closed);
        // The real exec() of the monitor dialog runs; the owner takes the sheet away under it.
        bool takenAway = false;
        QTimer poll;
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
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return takenAway && (!sheet || !sheet->IsMonitorStepRunning()); }));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(sheet.isNull(), destroy);
        EXPECT_EQ(closed.count(), 0) << "nobody asked for an answer any more";
    }
}

} // namespace
