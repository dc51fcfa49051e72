// Where a photograph lands on the paper: true size from the printer's resolution, fitted into
// the printable area less its margin, clipping, and which pages a job sends.
#include "PrintLayout.h"

#include <QPageSize>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double kTolerance = 1e-6;

struct PlaceRow
{
    const char *name;
    PrintPageGeometry page;
    QSize photo;
    double photoPixelPerMilli;
    bool realSizeWanted;
    // Expected, in printer pixels.
    bool realSize;
    QRectF area;
    QRectF target;
    bool clipped;
};

void PrintTo(const PlaceRow &row, std::ostream *out)
{
    *out << row.name;
}

// 600 dpi is 600 / 25.4 = 23.6220... printer pixels per millimetre.
constexpr double k600 = 600 / 25.4;

// The printable area 4800 x 6600 pixels at 600 dpi (203.2 x 279.4 mm) on Letter paper. Whole
// millimetres (203 and 279) would give 23.645 and 23.656 pixels per millimetre instead.
const PrintPageGeometry kLetterPrinter {QSizeF(215.9, 279.4), QRectF(6.35, 0, 203.2, 279.4), 600,
                                        600};
const QRectF kLetterArea((6.35 + 10) * k600, 10 * k600, 183.2 * k600, 259.4 * k600);
const PrintPageGeometry kA4Landscape {QSizeF(297, 210), QRectF(0, 0, 297, 210), 600, 600};
const QRectF kA4LandscapeArea(10 * k600, 10 * k600, 277 * k600, 190 * k600);

QRectF Centred(const QRectF &area, double width, double height)
{
    return QRectF(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

class Placing : public ::testing::TestWithParam<PlaceRow>
{
};

TEST_P(Placing, PutsThePhotographWhereItPrints)
{
    const PlaceRow &row = GetParam();
    const PrintPlacement placement
        = PrintLayout::Place(row.page, row.photo, row.photoPixelPerMilli, row.realSizeWanted);
    ASSERT_TRUE(placement.valid);
    EXPECT_EQ(placement.realSize, row.realSize);
    EXPECT_NEAR(placement.area.left(), row.area.left(), kTolerance);
    EXPECT_NEAR(placement.area.top(), row.area.top(), kTolerance);
    EXPECT_NEAR(placement.area.width(), row.area.width(), kTolerance);
    EXPECT_NEAR(placement.area.height(), row.area.height(), kTolerance);
    EXPECT_NEAR(placement.target.left(), row.target.left(), kTolerance);
    EXPECT_NEAR(placement.target.top(), row.target.top(), kTolerance);
    EXPECT_NEAR(placement.target.width(), row.target.width(), kTolerance);
    EXPECT_NEAR(placement.target.height(), row.target.height(), kTolerance);
    EXPECT_EQ(placement.clipped, row.clipped);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Placing,
    ::testing::Values(
        // 200 x 150 mm is 4724.4 x 3543.3 pixels: wider than the 4327.6 pixel area, so about
        // 198 pixels are cut on each side.
        PlaceRow {"RealSizeFromTheResolution", kLetterPrinter, QSize(2000, 1500), 10, true, true,
                  kLetterArea, Centred(kLetterArea, 200 * k600, 150 * k600), true},
        PlaceRow {"FittedFillsTheAreaWidth", kLetterPrinter, QSize(2000, 1500), 10, false, false,
                  kLetterArea, Centred(kLetterArea, 183.2 * k600, 137.4 * k600), false},
        PlaceRow {"UnmeasuredIsFitted", kLetterPrinter, QSize(2000, 1500), 0, true, false,
                  kLetterArea, Centred(kLetterArea, 183.2 * k600, 137.4 * k600), false},
        // A tall photograph fitted by its height.
        PlaceRow {"FittedByHeight", kLetterPrinter, QSize(1000, 3000), 10, false, false,
                  kLetterArea, Centred(kLetterArea, 259.4 / 3 * k600, 259.4 * k600), false},
        PlaceRow {"RealSizeInsideTheArea", kA4Landscape, QSize(2000, 1500), 10, true, true,
                  kA4LandscapeArea, Centred(kA4LandscapeArea, 200 * k600, 150 * k600), false},
        // Exactly the area's size is not cut.
        PlaceRow {"RealSizeMeetingTheEdges", kA4Landscape, QSize(2770, 1900), 10, true, true,
                  kA4LandscapeArea, kA4LandscapeArea, false},
        PlaceRow {"RealSizeTallerThanTheArea", kA4Landscape, QSize(1000, 2000), 10, true, true,
                  kA4LandscapeArea, Centred(kA4LandscapeArea, 100 * k600, 200 * k600), true},
        // Each axis keeps its own resolution: 600 across, 1200 down.
        PlaceRow {
            "RealSizeWithTwoResolutions",
            PrintPageGeometry {QSizeF(297, 210), QRectF(0, 0, 297, 210), 600, 1200},
            QSize(2000, 1500), 10, true, true, QRectF(10 * k600, 20 * k600, 277 * k600, 380 * k600),
            Centred(QRectF(10 * k600, 20 * k600, 277 * k600, 380 * k600), 200 * k600, 300 * k600),
            false},
        // Fitted keeps the photograph's proportions on paper (190 mm high, 253.3 mm wide).
        PlaceRow {"FittedWithTwoResolutions",
                  PrintPageGeometry {QSizeF(297, 210), QRectF(0, 0, 297, 210), 600, 1200},
                  QSize(2000, 1500), 10, false, false,
                  QRectF(10 * k600, 20 * k600, 277 * k600, 380 * k600),
                  Centred(QRectF(10 * k600, 20 * k600, 277 * k600, 380 * k600),
                          190 * 4.0 / 3 * k600, 380 * k600),
                  false},
        // A printer measured 0.5 % short across and 0.2 % long down gets more pixels per
        // millimetre across and fewer down, margins included.
        PlaceRow {
            "CorrectedPrinter",
            PrintPageGeometry {QSizeF(297, 210), QRectF(0, 0, 297, 210), 600, 600, 1.005, 0.998},
            QSize(2000, 1500), 10, true, true,
            QRectF(10 * k600 * 1.005, 10 * k600 * 0.998, 277 * k600 * 1.005, 190 * k600 * 0.998),
            Centred(QRectF(10 * k600 * 1.005, 10 * k600 * 0.998, 277 * k600 * 1.005,
                           190 * k600 * 0.998),
                    200 * k600 * 1.005, 150 * k600 * 0.998),
            false},
        // Centred in the printable area, not on the paper, when the printer's edges differ.
        PlaceRow {"CentredInAnUnevenPrintableArea",
                  PrintPageGeometry {QSizeF(297, 210), QRectF(20, 5, 272, 200), 600, 600},
                  QSize(2000, 1500), 10, true, true,
                  QRectF(30 * k600, 15 * k600, 252 * k600, 180 * k600),
                  QRectF(56 * k600, 30 * k600, 200 * k600, 150 * k600), false}),
    [](const ::testing::TestParamInfo<PlaceRow> &info) { return std::string(info.param.name); });

TEST(PrintLayout, NothingIsPlacedWithoutAResolutionRoomOrPhotograph)
{
    struct Row
    {
        const char *name;
        PrintPageGeometry page;
        QSize photo;
    } rows[] = {
        {"no resolution", PrintPageGeometry {QSizeF(297, 210), QRectF(0, 0, 297, 210), 0, 0},
         QSize(2000, 1500)},
        {"margins meet", PrintPageGeometry {QSizeF(20, 20), QRectF(0, 0, 20, 20), 600, 600},
         QSize(2000, 1500)},
        {"no photograph", kA4Landscape, QSize()},
        {"no correction",
         PrintPageGeometry {QSizeF(297, 210), QRectF(0, 0, 297, 210), 600, 600, 0, 1},
         QSize(2000, 1500)},
    };
    for (const Row &row : rows)
        EXPECT_FALSE(PrintLayout::Place(row.page, row.photo, 10, true).valid) << row.name;
}

// Real size needs a scale that is positive and finite, and a true size that fits on the
// earth: 2000 pixels at 1e-5 per millimetre would be 200 km, at 1e-300 beyond any number.
TEST(PrintLayout, OtherScalesAreFitted)
{
    for (double scale : {-10.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), 1e-5, 1e-300}) {
        const PrintPlacement placement
            = PrintLayout::Place(kLetterPrinter, QSize(2000, 1500), scale, true);
        EXPECT_FALSE(placement.realSize) << scale;
        EXPECT_NEAR(placement.target.width(), 183.2 * k600, kTolerance) << scale;
        EXPECT_FALSE(placement.clipped) << scale;
    }
    // 100 m still prints at its true size (in tiles, or cut).
    EXPECT_TRUE(PrintLayout::Place(kLetterPrinter, QSize(2000, 1500), 0.02, true).realSize);
}

// Tiled, the areas put edge to edge hold the whole photograph at its true size, centred on them.
TEST(PrintLayout, ALargePhotographIsSpreadOverSheets)
{
    const PrintPageGeometry a4 {QSizeF(210, 297), QRectF(0, 0, 210, 297), 600, 600};
    const QRectF area(10 * k600, 10 * k600, 190 * k600, 277 * k600);
    struct Row
    {
        const char *name;
        QSize photo; // at 10 image pixels per millimetre
        bool realSizeWanted;
        int columns;
        int rows;
        QPointF cornerMm; // the photograph's corner on the areas put edge to edge
        double overlapMm = 0;
    } rows[] = {
        // 500 x 300 mm: 3 x 2 areas of 190 x 277 mm make 570 x 554 mm.
        {"three across, two down", QSize(5000, 3000), true, 3, 2, QPointF(35, 127)},
        // Overlapping by 10 mm they cover 3 x 180 + 10 by 2 x 267 + 10 mm.
        {"overlapping", QSize(5000, 3000), true, 3, 2, QPointF(25, 122), 10},
        // 370 mm: two areas less their overlap, exactly.
        {"two overlapping areas exactly", QSize(3700, 1000), true, 2, 1, QPointF(0, 88.5), 10},
        // Exactly two areas wide: no third column for a rounding error.
        {"two areas exactly", QSize(3800, 1000), true, 2, 1, QPointF(0, 88.5)},
        {"fits: one sheet", QSize(1900, 2770), true, 1, 1, QPointF(0, 0)},
        {"fitted: one sheet", QSize(5000, 3000), false, 1, 1, QPointF(0, 0)},
    };
    for (const Row &row : rows) {
        const std::vector<PrintPlacement> tiles
            = PrintLayout::PlaceTiled(a4, row.photo, 10, row.realSizeWanted, row.overlapMm);
        ASSERT_EQ(tiles.size(), size_t(row.columns * row.rows)) << row.name;
        const double width = row.realSizeWanted ? row.photo.width() / 10.0 * k600 : 0;
        const double height = row.realSizeWanted ? row.photo.height() / 10.0 * k600 : 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const PrintPlacement &tile = tiles[i];
            const int column = int(i) % row.columns;
            const int line = int(i) / row.columns;
            EXPECT_TRUE(tile.valid) << row.name << " sheet " << i;
            EXPECT_FALSE(tile.clipped) << row.name << " sheet " << i;
            EXPECT_EQ(tile.tile, (PrintTile {column, line, row.columns, row.rows}))
                << row.name << " sheet " << i;
            EXPECT_NEAR(tile.area.left(), area.left(), kTolerance) << row.name;
            if (row.columns * row.rows == 1)
                continue;
            EXPECT_NEAR(tile.target.width(), width, kTolerance) << row.name;
            EXPECT_NEAR(tile.target.height(), height, kTolerance) << row.name;
            // Each sheet shows the part of the photograph that lies over its own area.
            const double stepX = 190 - row.overlapMm;
            const double stepY = 277 - row.overlapMm;
            EXPECT_NEAR(tile.target.left(),
                        area.left() + (row.cornerMm.x() - column * stepX) * k600, 1e-6)
                << row.name << " sheet " << i;
            EXPECT_NEAR(tile.target.top(), area.top() + (row.cornerMm.y() - line * stepY) * k600,
                        1e-6)
                << row.name << " sheet " << i;
        }
    }
}

// A scale typed wrong would make a poster of thousands of sheets: it stays one cut sheet.
TEST(PrintLayout, TilingStopsAtTheSheetLimit)
{
    const PrintPageGeometry a4 {QSizeF(210, 297), QRectF(0, 0, 210, 297), 600, 600};
    // 9 x 8 = 72 sheets at 0.1 image pixels per millimetre.
    const std::vector<PrintPlacement> tiles
        = PrintLayout::PlaceTiled(a4, QSize(170, 220), 0.1, true, 0);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_TRUE(tiles[0].clipped);
    EXPECT_EQ(tiles[0].tile.Count(), 1);
    // 8 x 8 = 64 sheets are still a poster.
    EXPECT_EQ(PrintLayout::PlaceTiled(a4, QSize(150, 220), 0.1, true, 0).size(), 64u);
}

TEST(PrintLayout, GeometryFromAPageLayoutHasTheOrientationApplied)
{
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                             QMarginsF(5, 6, 7, 8), QPageLayout::Millimeter);
    const PrintPageGeometry page = PrintPageGeometry::FromPageLayout(layout, 600, 300);
    // The page as printers and PDF files have it: 842 x 595 pt, not the nominal 297 x 210 mm.
    EXPECT_NEAR(page.paperMm.width(), 297.039, 0.001);
    EXPECT_NEAR(page.paperMm.height(), 209.903, 0.001);
    EXPECT_NEAR(page.printableMm.left(), 5, 0.01);
    EXPECT_NEAR(page.printableMm.top(), 6, 0.01);
    EXPECT_NEAR(page.printableMm.right(), 290.039, 0.001);
    EXPECT_NEAR(page.printableMm.bottom(), 201.903, 0.001);
    EXPECT_EQ(page.dpiX, 600);
    EXPECT_EQ(page.dpiY, 300);
}

TEST(PrintLayout, CopiesTypedByTheUser)
{
    struct Row
    {
        const char *text;
        int copies;
    } rows[] = {{"1", 1},  {" 3 ", 3}, {"999", 999}, {"1000", 0}, {"0", 0},
                {"-2", 0}, {"abc", 0}, {"", 0},      {"2.5", 0}};
    for (const Row &row : rows)
        EXPECT_EQ(PrintLayout::ParseCopies(QString::fromUtf8(row.text)), row.copies) << row.text;
}

struct PlanRow
{
    const char *name;
    bool allPhotos;
    int currentPhoto;
    bool realSizeWanted;
    int copies;
    bool printerMakesCopies;
    std::vector<PlannedPage> pages;
    int printerCopies;
};

void PrintTo(const PlanRow &row, std::ostream *out)
{
    *out << row.name;
}

class Planning : public ::testing::TestWithParam<PlanRow>
{
};

// Three photographs, only the second measured.
TEST_P(Planning, SendsThePagesOfTheRange)
{
    const PlanRow &row = GetParam();
    const std::vector<double> scales {0, 10, 0};
    const PrintPlan plan
        = PrintLayout::PlanPages(scales, row.allPhotos, row.currentPhoto, row.realSizeWanted,
                                 row.copies, row.printerMakesCopies);
    EXPECT_EQ(plan.pages, row.pages);
    if (!row.pages.empty()) {
        EXPECT_EQ(plan.printerCopies, row.printerCopies);
    }
}

const PlannedPage kFit0 {0, false};
const PlannedPage kReal1 {1, true};
const PlannedPage kFit1 {1, false};
const PlannedPage kFit2 {2, false};

INSTANTIATE_TEST_SUITE_P(
    Rows, Planning,
    ::testing::Values(
        PlanRow {"AllFitRealFit", true, 0, true, 1, true, {kFit0, kReal1, kFit2}, 1},
        PlanRow {"AllFittedWhenFitChosen", true, 0, false, 1, true, {kFit0, kFit1, kFit2}, 1},
        PlanRow {"CurrentOnly", false, 1, true, 1, true, {kReal1}, 1},
        PlanRow {"NoCurrentPhotograph", false, -1, true, 1, true, {}, 1},
        PlanRow {"CurrentOutsideTheProduct", false, 3, true, 1, true, {}, 1},
        PlanRow {"ThreeCopiesByThePrinter", true, 0, true, 3, true, {kFit0, kReal1, kFit2}, 3},
        PlanRow {"ThreeCopiesByTheProgram",
                 true,
                 0,
                 true,
                 3,
                 false,
                 {kFit0, kReal1, kFit2, kFit0, kReal1, kFit2, kFit0, kReal1, kFit2},
                 1},
        PlanRow {"NoCopies", true, 0, true, 0, true, {}, 1},
        PlanRow {"TooManyCopies", true, 0, true, 1000, false, {}, 1}),
    [](const ::testing::TestParamInfo<PlanRow> &info) { return std::string(info.param.name); });

} // namespace
