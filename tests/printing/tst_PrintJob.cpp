// Printing into PDF files at 600 dpi and measuring what came out: the paper, the photograph's
// size and place on it, and the clipping at the printable area less its 10 mm margin.
#include "DrDimension.h"
#include "PrintJob.h"
#include "helper_PdfProbe.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <iostream>

namespace {

constexpr int kDpi = 600;
constexpr double kPixelsPerMm = kDpi / 25.4;

struct PdfRow
{
    const char *name;
    QPageSize::PageSizeId paper;
    QPageLayout::Orientation orientation;
    QMarginsF marginsMm; // what the printer cannot reach
    QSize photo;
    bool realSize;
    QSizeF paperMm; // expected, orientation applied
    QRectF visibleMm; // where the photograph shows on the paper
};

void PrintTo(const PdfRow &row, std::ostream *out)
{
    *out << row.name;
}

class PrintingToPdf : public ::testing::TestWithParam<PdfRow>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        photoPath = folder.filePath(QStringLiteral("photo.png"));
        pdfPath = folder.filePath(QStringLiteral("out.pdf"));
    }

    void Configure(QPrinter &printer, const PdfRow &row) const
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        printer.setResolution(kDpi);
        printer.setPageLayout(QPageLayout(QPageSize(row.paper), row.orientation, row.marginsMm,
                                          QPageLayout::Millimeter));
    }

    QTemporaryDir folder;
    QString photoPath;
    QString pdfPath;
};

// The photograph is 10 image pixels per millimetre throughout.
TEST_P(PrintingToPdf, ThePhotographLandsWhereItShould)
{
    const PdfRow &row = GetParam();
    ASSERT_TRUE(WriteDarkPhoto(photoPath, row.photo));
    QPrinter printer(QPrinter::HighResolution);
    Configure(printer, row);
    PrintJob job(printer);
    const PrintJob::Outcome outcome = job.Print({{photoPath, 10.0, row.realSize}});
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(outcome.pagesPrinted, 1);

    EXPECT_EQ(PdfPageCount(pdfPath), 1);
    EXPECT_EQ(PdfTitle(pdfPath), QStringLiteral("VmEditor Print"));
    // The file states its page in whole points (A4 is 595 x 842 pt, 209.9 x 297.04 mm); every
    // position is taken from the top-left corner, which that rounding does not move.
    const QSizeF paper = PdfPageSizeMm(pdfPath);
    EXPECT_NEAR(paper.width(), row.paperMm.width(), 0.2);
    EXPECT_NEAR(paper.height(), row.paperMm.height(), 0.2);

    // The photograph goes into the file as it is: never resampled into a page bitmap.
    const std::vector<PdfImage> images = PdfImages(pdfPath);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, row.photo.width());
    EXPECT_EQ(images[0].height, row.photo.height());

    // Rendered at the printer's own resolution, one rendered pixel is one printer pixel; the
    // rendering rounds image edges outwards, so each edge may be a pixel out.
    const QRectF expected(row.visibleMm.x() * kPixelsPerMm, row.visibleMm.y() * kPixelsPerMm,
                          row.visibleMm.width() * kPixelsPerMm,
                          row.visibleMm.height() * kPixelsPerMm);
    const QImage page = RenderPdfPage(pdfPath, 1, kDpi);
    ASSERT_FALSE(page.isNull());
    const QRect box = DarkBox(page);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.left(), expected.left(), 1.0);
    EXPECT_NEAR(box.top(), expected.top(), 1.0);
    EXPECT_NEAR(box.right() + 1, expected.right(), 1.0);
    EXPECT_NEAR(box.bottom() + 1, expected.bottom(), 1.0);
    // Measured at half a printer pixel, the size is right within one printer pixel.
    const QRectF fine = FineDarkBox(pdfPath, 1, kDpi, expected, 2 * kDpi);
    ASSERT_FALSE(fine.isEmpty());
    EXPECT_NEAR(fine.width(), expected.width(), 1.0);
    EXPECT_NEAR(fine.height(), expected.height(), 1.0);
    EXPECT_NEAR(fine.center().x(), expected.center().x(), 1.0);
    EXPECT_NEAR(fine.center().y(), expected.center().y(), 1.0);
    std::cout << "[ measured ] " << row.name << ": " << fine.width() << " x " << fine.height()
              << " printer pixels (expected " << expected.width() << " x " << expected.height()
              << ") = " << fine.width() / kPixelsPerMm << " x " << fine.height() / kPixelsPerMm
              << " mm at (" << fine.left() / kPixelsPerMm << ", " << fine.top() / kPixelsPerMm
              << ") mm on " << paper.width() << " x " << paper.height() << " mm\n";
}

const QMarginsF kNoMargins(0, 0, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Rows, PrintingToPdf,
    ::testing::Values(
        // 2000 x 1500 pixels at 10 per millimetre: 200 x 150 mm, centred on the page as the
        // file has it (A4 is 595 x 842 pt, 209.90 x 297.04 mm), not on the nominal 210 x 297 mm.
        PdfRow {"A4LandscapeRealSize", QPageSize::A4, QPageLayout::Landscape, kNoMargins,
                QSize(2000, 1500), true, QSizeF(297, 210), QRectF(48.519, 29.951, 200, 150)},
        PdfRow {"LetterLandscapeRealSize", QPageSize::Letter, QPageLayout::Landscape, kNoMargins,
                QSize(2000, 1500), true, QSizeF(279.4, 215.9), QRectF(39.7, 32.95, 200, 150)},
        PdfRow {"A4PortraitRealSize", QPageSize::A4, QPageLayout::Portrait, kNoMargins,
                QSize(1500, 2000), true, QSizeF(210, 297), QRectF(29.951, 48.519, 150, 200)},
        PdfRow {"LetterPortraitRealSize", QPageSize::Letter, QPageLayout::Portrait, kNoMargins,
                QSize(1500, 2000), true, QSizeF(215.9, 279.4), QRectF(32.95, 39.7, 150, 200)},
        // Centred in what the printer can reach, not on the paper.
        PdfRow {"A4LandscapeUnevenMargins", QPageSize::A4, QPageLayout::Landscape,
                QMarginsF(20, 5, 5, 5), QSize(2000, 1500), true, QSizeF(297, 210),
                QRectF(56.019, 29.951, 200, 150)},
        // 200 mm across a 189.90 mm area: 5.05 mm cut on each side, the height untouched.
        PdfRow {"A4PortraitRealSizeClipped", QPageSize::A4, QPageLayout::Portrait, kNoMargins,
                QSize(2000, 1500), true, QSizeF(210, 297), QRectF(10, 73.519, 189.903, 150)},
        // Fitted fills the area's width: 189.90 x 142.43 mm.
        PdfRow {"A4PortraitFitted", QPageSize::A4, QPageLayout::Portrait, kNoMargins,
                QSize(2000, 1500), false, QSizeF(210, 297), QRectF(10, 77.306, 189.903, 142.427)},
        // 259.4 x 194.55 mm in a 259.4 x 195.9 mm area.
        PdfRow {"LetterLandscapeFitted", QPageSize::Letter, QPageLayout::Landscape, kNoMargins,
                QSize(2000, 1500), false, QSizeF(279.4, 215.9), QRectF(10, 10.675, 259.4, 194.55)}),
    [](const ::testing::TestParamInfo<PdfRow> &info) { return std::string(info.param.name); });

TEST(PrintJob, APhotographThatCannotBeLoadedStopsTheJobAndSaysSo)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(WriteDarkPhoto(photo, QSize(400, 300)));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("out.pdf")));
    printer.setResolution(kDpi);
    PrintJob job(printer);
    const PrintJob::Outcome outcome
        = job.Print({{photo, 0, false},
                     {folder.filePath(QStringLiteral("gone.png")), 0, false},
                     {photo, 0, false}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.pagesPrinted, 1);
    EXPECT_EQ(outcome.message, QString::fromUtf8(PrintJob::kAllocFailed));
}

// The bars in the margins measure 100 mm with the printer's own resolution, and 101 mm along
// the paper's short edge on a printer corrected by 1 % there. The factors belong to the paper:
// in landscape that edge runs down the page.
TEST(PrintJob, VerificationBarsInTheMargins)
{
    struct Row
    {
        const char *name;
        QPageLayout::Orientation orientation;
        PrinterCorrection correction;
        double acrossMm;
        double downMm;
    } rows[] = {
        {"uncorrected", QPageLayout::Portrait, {1, 1}, 100, 100},
        {"corrected", QPageLayout::Portrait, {1.01, 0.99}, 101, 99},
        {"corrected, landscape", QPageLayout::Landscape, {1.01, 0.99}, 99, 101},
    };
    for (const Row &row : rows) {
        QTemporaryDir folder;
        const QString photo = folder.filePath(QStringLiteral("photo.png"));
        const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
        ASSERT_TRUE(WriteDarkPhoto(photo, QSize(400, 300)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(kDpi);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), row.orientation, QMarginsF(),
                                          QPageLayout::Millimeter));
        PrintJob job(printer);
        job.SetCorrection(row.correction);
        job.SetVerificationBars(true);
        ASSERT_TRUE(job.Print({{photo, 10, true}}).ok) << row.name;

        // Where the bars should be: below and left of the area (10 mm in from the paper's edges).
        const bool landscape = row.orientation == QPageLayout::Landscape;
        const double height = (landscape ? 595 : 842) * 25.4 / 72; // the page in points
        const double x = kPixelsPerMm * row.acrossMm / 100;
        const double y = kPixelsPerMm * row.downMm / 100;
        const QRectF across(10 * x, (height - 5.5) * y, 100 * x, 1 * y);
        const QRectF down(4.5 * x, (height - 110) * y, 1 * x, 100 * y);
        const QRectF acrossBar = FineDarkBox(pdf, 1, kDpi, across, 2 * kDpi);
        EXPECT_NEAR(acrossBar.width(), row.acrossMm * kPixelsPerMm, 1.0) << row.name;
        EXPECT_NEAR(acrossBar.left(), across.left(), 1.0) << row.name;
        const QRectF downBar = FineDarkBox(pdf, 1, kDpi, down, 2 * kDpi);
        EXPECT_NEAR(downBar.height(), row.downMm * kPixelsPerMm, 1.0) << row.name;
        EXPECT_NEAR(downBar.bottom(), (height - 10) * y, 1.0) << row.name;
    }
}

// A 300 x 200 mm photograph tiled with 10 mm overlap on A4 and Letter, both ways round. The
// pages are the printer's own (A4 is 595 x 842 pt, 209.90 x 297.04 mm); the area is 10 mm in
// from the paper's edges; neighbouring areas repeat 10 mm of each other and together hold the
// photograph centred. Every edge of the photograph shown on each sheet is measured.
TEST(PrintJob, ATiledPhotographPrintsTrueOnEverySheetWithItsOverlap)
{
    constexpr double kMmPerPoint = 25.4 / 72;
    constexpr double kOverlapMm = 10;
    const QSizeF photoMm(300, 200);
    const struct
    {
        const char *name;
        QPageSize::PageSizeId paper;
        QPageLayout::Orientation orientation;
        QSizeF paperPoints; // orientation applied
        int columns;
        int rows;
    } rows[] = {
        {"A4 portrait", QPageSize::A4, QPageLayout::Portrait, QSizeF(595, 842), 2, 1},
        {"A4 landscape", QPageSize::A4, QPageLayout::Landscape, QSizeF(842, 595), 2, 2},
        {"Letter portrait", QPageSize::Letter, QPageLayout::Portrait, QSizeF(612, 792), 2, 1},
        {"Letter landscape", QPageSize::Letter, QPageLayout::Landscape, QSizeF(792, 612), 2, 2},
    };
    for (const auto &row : rows) {
        QTemporaryDir folder;
        const QString photo = folder.filePath(QStringLiteral("photo.png"));
        const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
        // One image pixel a millimetre keeps the pages quick to render.
        ASSERT_TRUE(WriteDarkPhoto(photo, photoMm.toSize()));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(kDpi);
        printer.setPageLayout(QPageLayout(QPageSize(row.paper), row.orientation, QMarginsF(),
                                          QPageLayout::Millimeter));
        PrintJob job(printer);
        PrintJob::Page page {photo, 1, true};
        page.tiled = true;
        page.overlapMm = kOverlapMm;
        const PrintJob::Outcome outcome = job.Print({page});
        const int sheets = row.columns * row.rows;
        ASSERT_TRUE(outcome.ok) << row.name << outcome.message.toStdString();
        EXPECT_EQ(outcome.pagesPrinted, sheets) << row.name;
        ASSERT_EQ(PdfPageCount(pdf), sheets) << row.name;

        const QSizeF paperMm = row.paperPoints * kMmPerPoint;
        const QRectF areaMm(10, 10, paperMm.width() - 20, paperMm.height() - 20);
        const QSizeF stepMm(areaMm.width() - kOverlapMm, areaMm.height() - kOverlapMm);
        // The photograph's corner on the first sheet: centred on what the sheets cover.
        const QPointF cornerMm(
            areaMm.left() + (row.columns * stepMm.width() + kOverlapMm - photoMm.width()) / 2,
            areaMm.top() + (row.rows * stepMm.height() + kOverlapMm - photoMm.height()) / 2);
        QString error;
        const QString text = QString::fromUtf8(
            RunPdfTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}, &error));
        double shownAcrossMm = 0;
        double shownDownMm = 0;
        for (int sheet = 0; sheet < sheets; ++sheet) {
            const int column = sheet % row.columns;
            const int line = sheet / row.columns;
            const QRectF photoOnSheet(cornerMm.x() - column * stepMm.width(),
                                      cornerMm.y() - line * stepMm.height(), photoMm.width(),
                                      photoMm.height());
            const QRectF shownMm = photoOnSheet & areaMm;
            const QRectF expected(shownMm.x() * kPixelsPerMm, shownMm.y() * kPixelsPerMm,
                                  shownMm.width() * kPixelsPerMm, shownMm.height() * kPixelsPerMm);
            const QRectF fine = FineDarkBox(pdf, sheet + 1, kDpi, expected, 2 * kDpi);
            ASSERT_FALSE(fine.isEmpty()) << row.name << " sheet " << sheet + 1;
            // Within one printer pixel: 1/600 inch.
            EXPECT_NEAR(fine.left(), expected.left(), 1.0) << row.name << " sheet " << sheet + 1;
            EXPECT_NEAR(fine.top(), expected.top(), 1.0) << row.name << " sheet " << sheet + 1;
            EXPECT_NEAR(fine.right(), expected.right(), 1.0) << row.name << " sheet " << sheet + 1;
            EXPECT_NEAR(fine.bottom(), expected.bottom(), 1.0)
                << row.name << " sheet " << sheet + 1;
            if (line == 0)
                shownAcrossMm += fine.width() / kPixelsPerMm;
            if (column == 0)
                shownDownMm += fine.height() / kPixelsPerMm;
            const QString label
                = PrintJob::TileLabel(PrintTile {column, line, row.columns, row.rows});
            EXPECT_TRUE(text.contains(label)) << row.name << " " << label.toStdString();
        }
        // Laid over each other by the overlap, the parts make the photograph's true size.
        const double acrossMm = shownAcrossMm - (row.columns - 1) * kOverlapMm;
        const double downMm = shownDownMm - (row.rows - 1) * kOverlapMm;
        EXPECT_NEAR(acrossMm, photoMm.width(), 2 / kPixelsPerMm) << row.name;
        EXPECT_NEAR(downMm, photoMm.height(), 2 / kPixelsPerMm) << row.name;
        std::cout << "[ measured ] " << row.name << ": 300 x 200 mm over " << row.columns << " x "
                  << row.rows << " sheets, shown " << shownAcrossMm << " x " << shownDownMm
                  << " mm, less the 10 mm overlaps " << acrossMm << " x " << downMm << " mm\n";
    }
    EXPECT_EQ(PrintJob::TileLabel(PrintTile {1, 0, 3, 2}), QStringLiteral("2/6, row 1 column 2"));
}

TEST(PrintJob, NoPageSendsNoDocument)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    PrintJob job(printer);
    const PrintJob::Outcome outcome = job.Print({});
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

// A dimension line prints where its photograph detail prints, its ticks and label at the size
// they have on a screen, its length from the photograph's scale; other annotations do not print.
TEST(PrintJob, DimensionLinesPrintOverTheirPhotograph)
{
    // 192 dots per inch, twice a screen's 96: every drawn pixel is two dots.
    PrintPlacement placement;
    placement.pixelPerMilliX = placement.pixelPerMilliY = 192 / 25.4;
    placement.scaleX = placement.scaleY = placement.pixelPerMilliX / 10; // 10 px/mm photograph
    placement.target = QRectF(20, 10, 3000 * placement.scaleX, 2000 * placement.scaleY);
    CDrMgr annotations;
    auto *line = new CDrLine(&annotations);
    line->X1 = 100;
    line->Y1 = 300;
    line->X2 = 1100;
    line->Y2 = 300;
    annotations.AddTail(line);
    auto *dimension = new CDrDimension(&annotations);
    dimension->X1 = 100;
    dimension->Y1 = 100;
    dimension->X2 = 1100;
    dimension->Y2 = 100; // 100 mm
    annotations.AddTail(dimension);

    QImage page(1000, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        PrintJob::DrawDimensions(painter, annotations, placement, 10);
    }
    const auto dark = [&page](int x, int y) {
        return page.pixelColor(x, y).lightness() < 128;
    };
    // The dimension runs 100 mm from x 95.6 to 851.5 at y 85.6; a tick of 12 pixels is 24 dots.
    EXPECT_TRUE(dark(470, 85));
    EXPECT_TRUE(dark(96, 76));
    EXPECT_TRUE(dark(851, 95));
    EXPECT_FALSE(dark(470, 95)) << "nothing drawn below the line";
    // The plain line at y 236 does not print.
    EXPECT_FALSE(dark(470, 236));
    int label = 0;
    for (int y = 40; y < 82; ++y)
        for (int x = 400; x < 540; ++x)
            label += dark(x, y);
    EXPECT_GT(label, 40) << "the label \"100.0 mm\" above the line";
}

} // namespace
