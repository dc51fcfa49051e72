// The length dialog: what it accepts, what it refuses, the history it offers and what it tells
// the user about the scale before OK.
#include "DialogAnswerer.h"
#include "LengthInput.h"
#include "MeasureSizeArray.h"
#include "MeasureSizeDlg.h"
#include "UbImgButton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct LengthRow
{
    const char *name;
    const char *text;
    int unit;
    bool closes;
    double length; // when it closes
    const char *message; // "" for a silent refusal
};

class LengthEntry : public ::testing::TestWithParam<LengthRow>
{
};

TEST_P(LengthEntry, OkClosesOnlyWithAPlausibleLength)
{
    const LengthRow &row = GetParam();
    CMeasureSizeArray history;
    // The arguments are the starting length, the unit (1 shows mm, 2 shows inch) and false for the
    // horizontal header.
    CMeasureSizeDlg dialog(0, row.unit, false, history);
    DialogAnswerer answerer;
    // Every refusal text the dialog shows while the answerer exists is collected here and compared
    // below.
    const QStringList &messages = answerer.messages;
    dialog.show();
    // The click only lands once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.LengthEdit()->setText(QString::fromUtf8(row.text));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton, Qt::NoModifier,
                      dialog.OkButton()->rect().center());
    // A closing row must leave no message at all, so a warning on an accepted length would also
    // fail it.
    if (row.closes) {
        EXPECT_EQ(dialog.result(), CMeasureSizeDlg::Confirmed);
        EXPECT_NEAR(dialog.Length(), row.length, 1e-12);
        EXPECT_EQ(dialog.Unit(), row.unit);
        EXPECT_TRUE(messages.isEmpty());
    } else {
        EXPECT_TRUE(dialog.isVisible());
        // An empty row message means the refusal is silent, which is an empty list. Otherwise
        // exactly that one text is expected.
        EXPECT_EQ(messages,
                  QString::fromUtf8(row.message).isEmpty()
                      ? QStringList()
                      : QStringList {QString::fromUtf8(row.message)});
    }
}

// The expected refusals are compared in full, so any change to the dialog's wording must be made
// here too.
const char *const kNotANumber = "숫자를 입력하십시오.";
const char *const kTooLarge = "100 m 이하의 길이를 입력하십시오.";
const char *const kNotPositive = "0보다 큰 길이를 입력하십시오.";
const char *const kTooSmall = "0.001 mm 이상의 길이를 입력하십시오.";
const char *const kGrouped
    = "천 단위 구분 기호 없이, 소수점은 한 번만 쓰십시오 (예: 1000 또는 85.6).";

INSTANTIATE_TEST_SUITE_P(
    Texts, LengthEntry,
    ::testing::Values(LengthRow {"Whole", "100", 1, true, 100, ""},
                      LengthRow {"CommaDecimals", "85,6", 1, true, 85.6, ""},
                      LengthRow {"Padded", " 85.6 ", 1, true, 85.6, ""},
                      LengthRow {"Inch", "2", 2, true, 2, ""},
                      LengthRow {"Letters", "abc", 1, false, 0, kNotANumber},
                      LengthRow {"Empty", "", 1, false, 0, kNotANumber},
                      LengthRow {"Zero", "0", 1, false, 0, kNotPositive},
                      LengthRow {"Negative", "-5", 1, false, 0, kNotPositive},
                      // A comma before three digits may be thousands: never read as 1 mm.
                      LengthRow {"Thousands", "1,000", 1, false, 0, kGrouped},
                      LengthRow {"TwoSeparators", "1.000,5", 1, false, 0, kGrouped},
                      LengthRow {"CommaHalf", "1,5", 1, true, 1.5, ""},
                      LengthRow {"LeadingZeroComma", "0,125", 1, true, 0.125, ""},
                      LengthRow {"PointThousand", "1.000", 1, true, 1.0, ""},
                      LengthRow {"BelowAThousandth", "0.0005", 1, false, 0, kTooSmall},
                      LengthRow {"Infinity", "inf", 1, false, 0, kNotANumber},
                      LengthRow {"NotANumber", "nan", 1, false, 0, kNotANumber},
                      LengthRow {"Huge", "1e308", 1, false, 0, kTooLarge},
                      // So small the scale would overflow to infinity.
                      LengthRow {"Tiny", "1e-310", 1, false, 0, kTooSmall},
                      // 4000 inch is 101.6 m: the limit applies after the unit conversion.
                      LengthRow {"HugeInInch", "4000", 2, false, 0, kTooLarge},
                      LengthRow {"LargestInInch", "3937", 2, true, 3937, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LengthDialog, OpensWithTheSheetsLengthUnitAndOrientation)
{
    CMeasureSizeArray history;
    CMeasureSizeDlg horizontal(0, 1, false, history);
    EXPECT_EQ(horizontal.HeaderText(), QString::fromUtf8("실물 가로크기 입력"));
    EXPECT_EQ(horizontal.LengthEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(horizontal.UnitCombo()->currentText(), QStringLiteral("mm"));
    // The vertical flag changes the header, and unit 2 selects inch in the combo.
    CMeasureSizeDlg vertical(3.5, 2, true, history);
    EXPECT_EQ(vertical.HeaderText(), QString::fromUtf8("실물 세로크기 입력"));
    EXPECT_EQ(vertical.LengthEdit()->text(), QStringLiteral("3.5"));
    EXPECT_EQ(vertical.UnitCombo()->currentText(), QStringLiteral("inch"));
}

TEST(LengthDialog, HistoryKeepsFirstConfirmationsAndChoosingALineFillsTheFields)
{
    CMeasureSizeArray history;
    EXPECT_TRUE(history.Remember(85.6, 1));
    // The same length in the same unit is refused as a repeat. The same length in another unit is
    // a new entry.
    EXPECT_FALSE(history.Remember(85.6, 1));
    EXPECT_TRUE(history.Remember(85.6, 2));
    CMeasureSizeDlg dialog(0, 1, false, history);
    ASSERT_EQ(dialog.HistoryList()->count(), 2);
    // History lines show three decimals and the unit, in the order they were remembered.
    EXPECT_EQ(dialog.HistoryList()->item(0)->text(), QStringLiteral("85.600 (mm)"));
    EXPECT_EQ(dialog.HistoryList()->item(1)->text(), QStringLiteral("85.600 (inch)"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Tabbing into the list makes a row current; that alone must not replace a typed length.
    dialog.LengthEdit()->setText(QStringLiteral("120"));
    dialog.HistoryList()->setFocus();
    dialog.HistoryList()->setCurrentRow(0);
    EXPECT_EQ(dialog.LengthEdit()->text(), QStringLiteral("120"));
    QListWidget *list = dialog.HistoryList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    // A click on a row puts the length in the field without the padding zeros, and sets its unit.
    EXPECT_EQ(dialog.LengthEdit()->text(), QStringLiteral("85.6"));
    EXPECT_EQ(dialog.Unit(), 2);
}

struct UncertaintyRow
{
    double linePixels;
    double expected;
    bool warns;
};

TEST(LengthDialog, UncertaintyIsHalfAPixelAtEachEndAndWarnsAboveOnePercent)
{
    // The expected values are √(0.5² + 0.5²) / linePixels. For 70 pixels that gives 0.7071 / 70 =
    // 0.0101, above 1 %, while 71 pixels stays just under. Half a pixel would give 1.41, which is
    // capped at 1.
    const UncertaintyRow rows[] = {
        {333.75, 0.0021186, false},
        {71, 0.0099593, false},
        {70, 0.0101015, true},
        {0.5, 1.0, true}, // under a pixel there is no scale to speak of
    };
    for (const UncertaintyRow &row : rows) {
        SCOPED_TRACE(row.linePixels);
        EXPECT_NEAR(CLengthInput::Uncertainty(row.linePixels), row.expected, 1e-7);
        CMeasureSizeArray history;
        CMeasureSizeDlg dialog(0, 1, false, history);
        // SetLine takes the measured line in pixels and the photograph's size in pixels.
        dialog.SetLine(row.linePixels, QSize(1000, 500));
        EXPECT_EQ(dialog.InfoText().contains(QString::fromUtf8(
                      "측정선이 짧아 오차가 1 %를 넘습니다. 확대해서 더 길게 재세요.")),
                  row.warns);
    }
}

TEST(LengthDialog, ShowsThePhotographSizeAsTheUserTypes)
{
    CMeasureSizeArray history;
    CMeasureSizeDlg dialog(0, 1, false, history);
    // A 250-pixel line on a 1000 × 500 photo: 100 mm makes 0.4 mm a pixel, so 400 × 200 mm. 4 inch
    // gives 16 × 8 inch.
    dialog.SetLine(250, QSize(1000, 500));
    EXPECT_FALSE(dialog.InfoText().contains(QString::fromUtf8("사진 크기")));
    // Typing key by key checks that the information follows each edit, not only OK.
    QTest::keyClicks(dialog.LengthEdit(), QStringLiteral("100"));
    EXPECT_TRUE(dialog.InfoText().contains(QString::fromUtf8("사진 크기: 400.0 × 200.0 mm")))
        << dialog.InfoText().toStdString();
    dialog.UnitCombo()->setCurrentIndex(1);
    dialog.LengthEdit()->setText(QStringLiteral("4"));
    EXPECT_TRUE(dialog.InfoText().contains(QString::fromUtf8("사진 크기: 16.00 × 8.00 inch")))
        << dialog.InfoText().toStdString();
    // 0.7071 / 250 = 0.00283, shown as ±0.28 %.
    EXPECT_TRUE(dialog.InfoText().contains(QString::fromUtf8("±0.28 %")));
}

TEST(LengthDialog, EnterConfirmsAndEscapeCancels)
{
    CMeasureSizeArray history;
    // The dialog is shown but not waited for, since key events are sent straight to the line edit.
    CMeasureSizeDlg confirm(0, 1, false, history);
    confirm.show();
    confirm.LengthEdit()->setText(QStringLiteral("12"));
    QTest::keyClick(confirm.LengthEdit(), Qt::Key_Return);
    EXPECT_EQ(confirm.result(), CMeasureSizeDlg::Confirmed);
    CMeasureSizeDlg cancel(0, 1, false, history);
    cancel.show();
    QTest::keyClick(cancel.LengthEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancel.result(), CMeasureSizeDlg::Cancelled);
    EXPECT_FALSE(cancel.isVisible());
}

} // namespace
