#include "RulerCalibration.h"

#include <gtest/gtest.h>

namespace {

using Axis = CRulerCalibration::Axis;
using Mark = CRulerCalibration::Mark;

// A 24-inch full HD monitor: 3.6136929 device pixels per millimetre on both axes.
constexpr double kFullHd24 = 3.6136929;

TEST(RulerCalibration, StartsWithTheLongestBaselineThatFits)
{
    struct Row
    {
        const char *name;
        QSize pixels;
        double density;
        double horizontalMm, verticalMm;
    };
    const Row rows[] = {
        // 200 mm is 723 px; 300 mm (1084 px) needs more than 84 % of 1080.
        {"24 inch full HD", {1920, 1080}, kFullHd24, 300, 200},
        // 15.6 inch full HD, 5.56 px/mm: 200 mm (1112 px) does not fit upright.
        {"15.6 inch full HD", {1920, 1080}, 5.5596, 200, 150},
        {"small window", {300, 250}, kFullHd24, 50, 50},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CRulerCalibration ruler;
        ruler.Start(row.pixels, row.density, row.density);
        EXPECT_EQ(ruler.BaselineMm(Axis::Horizontal), row.horizontalMm);
        EXPECT_EQ(ruler.BaselineMm(Axis::Vertical), row.verticalMm);
        // The marks stand where the guess puts the ruler's lines, inside the monitor.
        for (const Axis axis : {Axis::Horizontal, Axis::Vertical}) {
            EXPECT_NEAR(ruler.Density(axis), row.density, 1.0 / ruler.BaselineMm(axis));
            EXPECT_LT(ruler.MarkAt(axis, Mark::End), ruler.Extent(axis));
        }
    }
}

TEST(RulerCalibration, DensityAndUncertaintyFromTheMarks)
{
    struct Row
    {
        const char *name;
        int zeroX, endX, zeroY, endY;
        double baselineX, baselineY;
        double densityX, densityY, uncertainty;
    };
    const Row rows[] = {
        // Within half a device pixel at each end: 0.71 px in 723 is 0.098 %.
        {"200 mm at 24 inch", 100, 823, 80, 803, 200, 200, 3.615, 3.615, 0.000978},
        // The shorter baseline sets the uncertainty: 0.71 px in 361 is 0.196 %.
        {"100 mm upright", 100, 823, 80, 441, 200, 100, 3.615, 3.61, 0.001959},
        // Marks laid right to left measure the same.
        {"end left of zero", 823, 100, 80, 803, 200, 200, 3.615, 3.615, 0.000978},
        {"marks on one another", 100, 100, 80, 803, 200, 200, 0.0, 3.615, 1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CRulerCalibration ruler;
        ruler.Start({1920, 1080}, kFullHd24, kFullHd24);
        ruler.SetBaselineMm(Axis::Horizontal, row.baselineX);
        ruler.SetBaselineMm(Axis::Vertical, row.baselineY);
        ruler.SetMark(Axis::Horizontal, Mark::Zero, row.zeroX);
        ruler.SetMark(Axis::Horizontal, Mark::End, row.endX);
        ruler.SetMark(Axis::Vertical, Mark::Zero, row.zeroY);
        ruler.SetMark(Axis::Vertical, Mark::End, row.endY);
        const ScreenCalibration result = ruler.Result();
        EXPECT_DOUBLE_EQ(result.PixelPerMilliX, row.densityX);
        EXPECT_DOUBLE_EQ(result.PixelPerMilliY, row.densityY);
        EXPECT_EQ(result.Source, CalibrationSource::Ruler);
        EXPECT_NEAR(result.Uncertainty, row.uncertainty, 1e-6);
    }
}

TEST(RulerCalibration, MarksStayOnTheMonitorAndFollowTheBaseline)
{
    CRulerCalibration ruler;
    ruler.Start({1920, 1080}, kFullHd24, kFullHd24);
    EXPECT_TRUE(ruler.SetMark(Axis::Horizontal, Mark::End, 5000));
    EXPECT_EQ(ruler.MarkAt(Axis::Horizontal, Mark::End), 1919);
    EXPECT_FALSE(ruler.MoveMark(Axis::Horizontal, Mark::End, 1)) << "already at the edge";
    EXPECT_TRUE(ruler.MoveMark(Axis::Vertical, Mark::Zero, -5000));
    EXPECT_EQ(ruler.MarkAt(Axis::Vertical, Mark::Zero), 0);

    // A new baseline moves the end mark to where the marks' density puts that line.
    ruler.SetMark(Axis::Horizontal, Mark::Zero, 100);
    ruler.SetMark(Axis::Horizontal, Mark::End, 461); // 361 px over 300 mm
    ruler.SetBaselineMm(Axis::Horizontal, 100);
    EXPECT_EQ(ruler.MarkAt(Axis::Horizontal, Mark::End), 100 + 120);
    EXPECT_EQ(ruler.NextBaselineMm(Axis::Horizontal), 150);
    ruler.SetBaselineMm(Axis::Horizontal, 300);
    EXPECT_EQ(ruler.NextBaselineMm(Axis::Horizontal), 50) << "round to the first";
}

} // namespace
