/*
 * Tests for the screen calibration helpers, run against the user-scope settings store. They cover
 * storing and loading a calibration and a monitor diagonal through CVmReg, parsing typed
 * diagonals, and converting between card rectangles, densities and scale factors. They also cover
 * the uncertainty each way of calibrating carries, the text that describes a calibration, and
 * rounding. The StoredCalibration fixture empties the store before each test and opens a fresh
 * CVmReg, so no test reads what another wrote. The remaining tests are pure calculations and need
 * no store.
 */
#include "PrimaryScreen.h"
#include "ScopedLocale.h"
#include "ScreenCalibration.h"
#include "VmReg.h"

#include <QLocale>
#include <QSettings>

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Reference densities are given to seven decimals, such as 3.6136929, so half a unit in the
// seventh decimal is the widest gap that still agrees.
constexpr double kTolerance = 5e-8;

// Each test gets an empty INI store and an opened CVmReg, in that order, so Open sees only what
// the test itself writes.
class StoredCalibration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store lives under the temporary HOME that the test main sets up, so clearing it
        // touches nothing outside the test.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvern"),
                           QStringLiteral("VmEditor"));
        // clear() alone only changes this QSettings object; sync() writes the empty state to disk
        // before CVmReg opens its own view.
        settings.clear();
        settings.sync();
        // An ASSERT in SetUp ends the test before its body runs when the store cannot be opened.
        ASSERT_TRUE(reg.Open());
    }
    CVmReg reg;
};

TEST_F(StoredCalibration, RoundTripKeepsSixDecimals)
{
    // The brace order is X density then Y density; the remaining members keep their defaults.
    ASSERT_TRUE(SaveCalibration(reg, {3.6136929, 3.6136929}));
    // Six decimals are kept: 3.6136929 is written as "3.613693", so the loaded value below is the
    // rounded one, not the value saved.
    EXPECT_EQ(reg.ReadString(QLatin1String(CVmReg::kPixelPerMilliX)), QStringLiteral("3.613693"));
    // A second, newly opened CVmReg reads the record, which shows the values reached the store and
    // were not only held by reg.
    CVmReg later;
    ASSERT_TRUE(later.Open());
    const ScreenCalibration loaded = LoadCalibration(later);
    EXPECT_EQ(loaded, (ScreenCalibration {3.613693, 3.613693}));
}

TEST_F(StoredCalibration, DecimalPointDoesNotFollowTheUserLocale)
{
    // In German the decimal separator is a comma, so "4.250000" with a point shows that writing
    // ignores both the C locale and Qt's locale.
    const ScopedLocale german("de_DE.UTF-8", QLocale(QLocale::German));
    ASSERT_TRUE(SaveCalibration(reg, {4.25, 3.5}));
    EXPECT_EQ(reg.ReadString(QLatin1String(CVmReg::kPixelPerMilliX)), QStringLiteral("4.250000"));
    EXPECT_EQ(LoadCalibration(reg), (ScreenCalibration {4.25, 3.5}));
    // CApplied() is false when the system lacks that C locale; the checks above still ran with
    // Qt's locale switched.
    if (!german.CApplied())
        GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; only Qt's locale was switched";
}

TEST_F(StoredCalibration, RemembersTheMonitor)
{
    // The third and fourth members are the monitor's name and its size in pixels.
    ScreenCalibration calibration {
        4.25, 3.5, QStringLiteral("Office monitor (DP-1)"), {1920, 1200}};
    ASSERT_TRUE(SaveCalibration(reg, calibration));
    EXPECT_EQ(LoadCalibration(reg), calibration);
    // A damaged record leaves the monitor unknown but keeps the densities.
    ASSERT_TRUE(
        reg.WriteString(QLatin1String(CVmReg::kCalibrationScreen), QStringLiteral("axb DP-1")));
    // The stored size part "axb" is not numeric, so the record loads with the name and the size
    // both empty while the densities are kept.
    EXPECT_EQ(LoadCalibration(reg), (ScreenCalibration {4.25, 3.5}));
}

TEST_F(StoredCalibration, RemembersHowItWasMadeAndReadsRecordsWithoutIt)
{
    ScreenCalibration ruler {3.614, 3.612, QStringLiteral("DP-1"), {1920, 1080}};
    ruler.Source = CalibrationSource::Ruler;
    ruler.Uncertainty = 0.00098;
    ASSERT_TRUE(SaveCalibration(reg, ruler));
    EXPECT_EQ(LoadCalibration(reg), ruler);

    // A null source means neither key is overwritten, so that row reads back what SaveCalibration
    // stored for a default source and uncertainty.
    struct Row
    {
        const char *name;
        const char *source;
        const char *uncertainty;
        CalibrationSource loadedSource;
        double loadedUncertainty;
    };
    // Records of the previous version have neither value; damaged ones fall back to unknown.
    const Row rows[] = {
        {"previous version", nullptr, nullptr, CalibrationSource::Unknown, 0.0},
        {"card", "card", "0.0023", CalibrationSource::Card, 0.0023},
        {"diagonal", "diagonal", "0.0032", CalibrationSource::Diagonal, 0.0032},
        {"unknown word", "laser", "abc", CalibrationSource::Unknown, 0.0},
        {"uncertainty over 100 %", "ruler", "3", CalibrationSource::Ruler, 0.0},
    };
    // Each row first writes a full record, so a row starts from a known state and not from the
    // previous row's damage.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(SaveCalibration(reg, {3.5, 3.5, QStringLiteral("DP-1"), {1920, 1080}}));
        if (row.source) {
            reg.WriteString(QLatin1String(CVmReg::kCalibrationSource), QLatin1String(row.source));
            reg.WriteString(QLatin1String(CVmReg::kCalibrationUncertainty),
                            QLatin1String(row.uncertainty));
        }
        const ScreenCalibration loaded = LoadCalibration(reg);
        EXPECT_EQ(loaded.PixelPerMilliX, 3.5);
        EXPECT_EQ(loaded.Source, row.loadedSource);
        EXPECT_EQ(loaded.Uncertainty, row.loadedUncertainty);
    }
}

// CVmReg's own two-argument SaveCalibration writes only densities; the free SaveCalibration writes
// the full record, and only that record loads as calibrated.
TEST_F(StoredCalibration, DensitiesOfEarlierVersionsAreNotTakenAsTrue)
{
    // Earlier versions wrote the two densities alone.
    ASSERT_TRUE(reg.SaveCalibration(4.25, 3.5));
    EXPECT_FALSE(IsCalibrated(LoadCalibration(reg)));
    ASSERT_TRUE(SaveCalibration(reg, {4.25, 3.5}));
    EXPECT_TRUE(IsCalibrated(LoadCalibration(reg)));
}

// One valid and one zero density do not give half a calibration: the whole loaded value equals a
// default ScreenCalibration.
TEST_F(StoredCalibration, HalfValidPairIsUncalibrated)
{
    ASSERT_TRUE(reg.WriteString(QLatin1String(CVmReg::kPixelPerMilliX), QStringLiteral("3.5")));
    ASSERT_TRUE(reg.WriteString(QLatin1String(CVmReg::kPixelPerMilliY), QStringLiteral("0")));
    const ScreenCalibration loaded = LoadCalibration(reg);
    EXPECT_FALSE(IsCalibrated(loaded));
    EXPECT_EQ(loaded, ScreenCalibration());
}

TEST_F(StoredCalibration, MonitorInch)
{
    // -1 means that no diagonal is stored.
    EXPECT_EQ(LoadMonitorInch(reg), -1);
    // Zero and negative diagonals are refused and leave the store as it was.
    EXPECT_FALSE(SaveMonitorInch(reg, 0));
    EXPECT_FALSE(SaveMonitorInch(reg, -3));
    EXPECT_EQ(LoadMonitorInch(reg), -1);
    ASSERT_TRUE(SaveMonitorInch(reg, 27));
    EXPECT_EQ(LoadMonitorInch(reg), 27);
    // A refused save keeps the 27 stored before it.
    EXPECT_FALSE(SaveMonitorInch(reg, -1));
    EXPECT_EQ(LoadMonitorInch(reg), 27);
    // A laptop's 15.6 inch keeps its decimal; earlier versions still find 16 where they look.
    ASSERT_TRUE(SaveMonitorInch(reg, 15.6));
    EXPECT_DOUBLE_EQ(LoadMonitorInch(reg), 15.6);
    EXPECT_EQ(reg.ReadDword(QLatin1String(CVmReg::kMonitorInch)), 16u);
    ASSERT_TRUE(reg.WriteString(QLatin1String(CVmReg::kMonitorDiagonal), QStringLiteral("bad")));
    // When the decimal string cannot be parsed, loading falls back to the whole inches under
    // kMonitorInch.
    EXPECT_EQ(LoadMonitorInch(reg), 16) << "a damaged decimal falls back to the whole inches";
}

// A refused text maps to 0 through value_or(0). A comma counts as a decimal point, surrounding
// spaces and a trailing " inch" are accepted, and zero, negative, two separators, letters, empty
// text and "inf" are refused.
TEST(Calibration, DiagonalsAsTypedAndTheirDensity)
{
    struct Row
    {
        const char *text;
        double inches; // 0: refused
    } rows[]
        = {{"15.6", 15.6}, {"15,6", 15.6}, {" 24 ", 24}, {"23.8 inch", 23.8}, {"0", 0}, {"-3", 0},
           {"1,5.6", 0},   {"abc", 0},     {"", 0},      {"inf", 0}};
    for (const Row &row : rows)
        EXPECT_EQ(ParseDiagonalInches(QString::fromUtf8(row.text)).value_or(0), row.inches)
            << row.text;
    // 1920 x 1080 has a 2202.9-pixel diagonal: 15.6 inch is 141.2 ppi, 156 inch 14.1 ppi.
    EXPECT_NEAR(DiagonalPixelsPerInch(15.6, QSize(1920, 1080)), 141.21, 0.01);
    EXPECT_NEAR(DiagonalPixelsPerInch(156, QSize(1920, 1080)), 14.12, 0.01);
    // A zero diagonal gives zero pixels per inch, not a division by zero.
    EXPECT_EQ(DiagonalPixelsPerInch(0, QSize(1920, 1080)), 0);
    // The density a decimal gives, not the whole inch's: 15.6 and 16 differ by 2.5 %.
    EXPECT_NEAR(FromMonitorDiagonal(15.6, 1920, 1080) / FromMonitorDiagonal(16, 1920, 1080),
                16 / 15.6, 1e-12);
}

// The density is the diagonal in pixels over the diagonal in millimetres. For 24 inch: hypot(1920,
// 1080) = 2202.9 px over 24 × 25.4 = 609.6 mm gives 3.6137. For 19 inch: 1639.2 px over 482.6 mm
// gives 3.3966. Zero or negative inches give 0.
TEST(Calibration, FromMonitorDiagonal)
{
    struct Row
    {
        const char *name;
        int inches, width, height;
        double expected;
    };
    const Row rows[] = {
        {"FullHd24", 24, 1920, 1080, 3.6136929},
        {"Sxga19", 19, 1280, 1024, 3.3966013},
        {"ZeroInches", 0, 1920, 1080, 0.0},
        {"NegativeInches", -5, 1920, 1080, 0.0},
    };
    for (const Row &row : rows)
        EXPECT_NEAR(FromMonitorDiagonal(row.inches, row.width, row.height), row.expected,
                    kTolerance)
            << row.name;
}

TEST(Calibration, CardRectangleBothWays)
{
    // The card is the 85.60 x 53.98 mm ID-1 card a user really holds.
    const double density = FromMonitorDiagonal(19, 1280, 1024);
    // The card's sides times the density, rounded: 85.60 × 3.3966 = 290.75 → 291, and 53.98 ×
    // 3.3966 = 183.35 → 183.
    EXPECT_EQ(CardRectangleSize({density, density}), QSize(291, 183));

    // The reverse: 400 / 85.60 = 4.6729 and 250 / 53.98 = 4.6313 px/mm, each axis on its own.
    const ScreenCalibration card = FromCardRectangle(400, 250);
    EXPECT_NEAR(card.PixelPerMilliX, 4.6728972, kTolerance);
    EXPECT_NEAR(card.PixelPerMilliY, 4.6313449, kTolerance);
    EXPECT_EQ(CardRectangleSize(card), QSize(400, 250));

    // The default picture, and what it would give if confirmed as it is.
    EXPECT_EQ(CardRectangleSize({}), QSize(413, 260));
    EXPECT_EQ(CardRectangleSize({3.5, 0.0}), QSize(413, 260));
    const ScreenCalibration fromDefault = FromCardRectangle(413, 260);
    EXPECT_NEAR(fromDefault.PixelPerMilliX, 4.8247664, kTolerance);
    EXPECT_NEAR(fromDefault.PixelPerMilliY, 4.8165987, kTolerance);

    // A tiny density would make a card under one pixel; the size is held at 10 × 10.
    EXPECT_EQ(CardRectangleSize({0.01, 0.01}), QSize(10, 10));
    // A huge density is clamped to INT_MAX instead of overflowing the int.
    EXPECT_EQ(CardRectangleSize({1e300, 1e300}), QSize(INT_MAX, INT_MAX));
}

// The card's logical size times the ratio gives device pixels: 320 × 1.25 = 400 and 125 × 2 = 250,
// so every row stores the density of 400 × 250. LogicalDensity divides that density by the ratio.
TEST(Calibration, DensitiesAreDevicePixelsAtAnyScaleFactor)
{
    struct Row
    {
        double ratio;
        QSize logicalCard;
    };
    // The same physical card covers fewer logical pixels as the scale factor grows; the stored
    // density must not change with it.
    const Row rows[] = {{1.0, {400, 250}}, {1.25, {320, 200}}, {2.0, {200, 125}}};
    for (const Row &row : rows) {
        const ScreenCalibration card
            = FromCardRectangle(row.logicalCard.width(), row.logicalCard.height(), row.ratio);
        EXPECT_NEAR(card.PixelPerMilliX, 4.6728972, kTolerance) << row.ratio;
        EXPECT_NEAR(card.PixelPerMilliY, 4.6313449, kTolerance) << row.ratio;
        EXPECT_EQ(CardRectangleSize(card, row.ratio), row.logicalCard) << row.ratio;
        EXPECT_NEAR(LogicalDensity(card, row.ratio).PixelPerMilliX, 4.6728972 / row.ratio,
                    kTolerance);
    }
    // A ratio Qt never reports counts as 1 rather than dividing by zero.
    EXPECT_EQ(LogicalDensity({4.0, 5.0}, 0.0), (ScreenCalibration {4.0, 5.0}));
}

TEST(Calibration, SuggestedDiagonal)
{
    struct Row
    {
        const char *name;
        QSizeF physicalMm;
        QSize pixels;
        int expected;
    };
    const Row rows[] = {
        {"24-inch 1080p panel", {531, 299}, {1920, 1080}, 24},
        {"13-inch 2x laptop", {286, 179}, {2560, 1600}, 13},
        {"nothing reported", {0, 0}, {1920, 1080}, 0},
        {"a projector's 3 m picture", {3000, 1690}, {1920, 1080}, 0},
        {"virtual screen 1 mm per pixel", {1920, 1080}, {1920, 1080}, 0},
        {"shape 20 % off", {531, 360}, {1920, 1080}, 0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SuggestedDiagonalInches(row.physicalMm, row.pixels), row.expected) << row.name;
}

// A calibration without a name or a size belongs to every screen; once both are set, both must
// match.
TEST(Calibration, BelongsToScreen)
{
    ScreenCalibration calibration {4.0, 4.0};
    EXPECT_TRUE(BelongsToScreen(calibration, QStringLiteral("DP-1"), {1920, 1080}));
    calibration.ScreenName = QStringLiteral("DP-1");
    calibration.ScreenPixels = {1920, 1080};
    EXPECT_TRUE(BelongsToScreen(calibration, QStringLiteral("DP-1"), {1920, 1080}));
    EXPECT_FALSE(BelongsToScreen(calibration, QStringLiteral("HDMI-1"), {1920, 1080}));
    EXPECT_FALSE(BelongsToScreen(calibration, QStringLiteral("DP-1"), {3840, 2160}));
}

// Both densities must be above zero; a default, a zero and a negative axis all count as
// uncalibrated.
TEST(Calibration, IsCalibrated)
{
    EXPECT_TRUE(IsCalibrated({3.6, 3.6}));
    EXPECT_FALSE(IsCalibrated({}));
    EXPECT_FALSE(IsCalibrated({3.5, 0.0}));
    EXPECT_FALSE(IsCalibrated({0.0, 3.5}));
    EXPECT_FALSE(IsCalibrated({-1.0, 3.5}));
}

TEST(Calibration, Conversions)
{
    EXPECT_DOUBLE_EQ(LengthToMm(2, LengthUnit::Inch), 50.8);
    EXPECT_DOUBLE_EQ(LengthToMm(2, LengthUnit::Millimetre), 2.0);

    const ScreenCalibration screen {4.0, 5.0};
    // The factor is screen density over photo scale: 4 / 10 = 0.4 on X and 5 / 10 = 0.5 on Y.
    EXPECT_DOUBLE_EQ(RealSizeFactor(screen, 10.0), 0.4);
    EXPECT_DOUBLE_EQ(RealSizeFactorY(screen, 10.0), 0.5);
    EXPECT_DOUBLE_EQ(RealSizeWidth(1000, screen, 10.0), 400.0);
    // Both rows equal three times the real width: 1000 × 0.4 × 3 = 1200, and 1001 / 6 × 3 = 500.5,
    // which rounds up to 501.
    EXPECT_EQ(DescriptionRealWidth(1000, screen, 10.0), 1200);
    EXPECT_EQ(DescriptionRealWidth(1001, {1.0, 1.0}, 6.0), 501); // 500.5 rounds up

    // A 100-pixel line over 2 inches: 100 / 50.8 image pixels per millimetre.
    const double scale = PhotoScale(100.0, LengthToMm(2, LengthUnit::Inch));
    // 100 / 50.8 = 1.9685 image pixels per millimetre.
    EXPECT_NEAR(scale, 1.9685039, kTolerance);
    EXPECT_NEAR(ImagePixelsToMm(100.0, scale), 50.8, 1e-9);
    EXPECT_NEAR(MmToImagePixels(50.8, scale), 100.0, 1e-9);

    // A printer with 4960 dots over 210 mm.
    const double printer = DeviceDensity(4960, 210);
    EXPECT_NEAR(MmToDevicePixels(210, printer), 4960, 1e-9);
    // 1000 image pixels at 10 per millimetre are 100 mm, so 100 × printer dots.
    EXPECT_NEAR(ImagePixelsToDevicePixels(1000, printer, 10.0), 100 * printer, 1e-9);

    // Unmeasured photographs and empty lengths never yield infinities.
    EXPECT_EQ(RealSizeFactor(screen, 0.0), 0.0);
    EXPECT_EQ(ImagePixelsToMm(10, 0.0), 0.0);
    EXPECT_EQ(PhotoScale(10, 0.0), 0.0);
    EXPECT_EQ(ImagePixelsToDevicePixels(10, printer, -1.0), 0.0);
    EXPECT_EQ(DeviceDensity(4960, 0), 0.0);
}

// Placement allows half a pixel at each end, 0.7071 px in all: 0.7071 / 309 = 0.00229 and 0.7071 /
// 723 = 0.00098, and a span under a pixel is held at 1.0. A card counts its shorter side, 0.7071 /
// 195. A diagonal counts half a unit of its last typed digit.
TEST(Calibration, UncertaintyOfEachWayOfCalibrating)
{
    struct Row
    {
        const char *name;
        double value;
        double expected;
    };
    // Half a pixel at each end; a typed diagonal to half its last digit.
    const Row rows[] = {
        {"card width at 24 inch full HD (309 px)", PlacementUncertainty(309), 0.0022884},
        {"ruler 200 mm at 24 inch full HD (723 px)", PlacementUncertainty(723), 0.000978},
        {"under one pixel", PlacementUncertainty(0.5), 1.0},
        {"card: the shorter side counts", CardUncertainty({309, 195}), 0.0036262},
        {"15.6 inch", DiagonalUncertainty(15.6), 0.05 / 15.6},
        {"24 inch", DiagonalUncertainty(24), 0.5 / 24},
        {"23.85 inch", DiagonalUncertainty(23.85), 0.005 / 23.85},
        {"no diagonal", DiagonalUncertainty(0), 0.0},
    };
    for (const Row &row : rows)
        EXPECT_NEAR(row.value, row.expected, 1e-6) << row.name;
}

// ppi is px/mm × 25.4: 3.6137 gives 91.8 and 3.7 gives 94.0. An uncertainty of 0.0023 shows as
// 0.23 %. Unequal axes are listed apiece, an unknown source and monitor are left out, and an empty
// calibration gives one fixed sentence.
TEST(Calibration, DescribesTheCalibrationInForce)
{
    ScreenCalibration card {3.6137, 3.6137, QStringLiteral("DP-1"), {1920, 1080}};
    card.Source = CalibrationSource::Card;
    card.Uncertainty = 0.0023;
    ScreenCalibration uneven {3.6137, 3.7, {}, {}};
    struct Row
    {
        const char *name;
        ScreenCalibration calibration;
        const char *expected;
    };
    const Row rows[] = {
        {"card on a named monitor", card,
         "3.614 px/mm (91.8 ppi), 카드로 설정, 오차 ±0.23 %\n모니터: DP-1 (1920 × 1080)"},
        {"axes that differ, unknown origin", uneven,
         "가로 3.614 px/mm (91.8 ppi), 세로 3.700 px/mm (94.0 ppi)"},
        {"none", {}, "보정되지 않았습니다."},
    };
    for (const Row &row : rows)
        EXPECT_EQ(DescribeCalibration(row.calibration), QString::fromUtf8(row.expected))
            << row.name;
    EXPECT_TRUE(IsPlausibleDensity(3.6137));
    // 1.5 px/mm is 38 ppi and 16 px/mm is 406 ppi; both are refused.
    EXPECT_FALSE(IsPlausibleDensity(1.5)); // 38 ppi
    EXPECT_FALSE(IsPlausibleDensity(16)); // 406 ppi
}

TEST(Calibration, RoundHalfUp)
{
    // Exactly .5 goes up, NaN gives 0 and a value beyond int gives INT_MAX.
    EXPECT_EQ(RoundHalfUp(288.5), 289);
    EXPECT_EQ(RoundHalfUp(288.49), 288);
    EXPECT_EQ(RoundHalfUp(0.0), 0);
    EXPECT_EQ(RoundHalfUp(std::nan("")), 0);
    EXPECT_EQ(RoundHalfUp(1e20), INT_MAX);
}

TEST(Calibration, PrimaryScreenSizeIsThatOfTheScreen)
{
    const QSize size = PrimaryScreenSize();
    ASSERT_FALSE(size.isEmpty());
    // 609.6 is 24 × 25.4 mm, so the helper must divide the reported screen's pixel diagonal by the
    // diagonal in millimetres.
    EXPECT_NEAR(FromMonitorDiagonal(24, size.width(), size.height()),
                std::hypot(size.width(), size.height()) / 609.6, 1e-12);
}

} // namespace
