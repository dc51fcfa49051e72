// Photographs exported at their real size, checked by programs nobody here wrote: the density
// the files state, and the size of the page a PDF maker gives them.
#include "DensityMetadata.h"
#include "ExternalTool.h"
#include "ImageFiles.h"
#include "PhotoExport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ExternalTool::HaveTool;
using ExternalTool::RunTool;

// Makes a solid-coloured JPEG of the given pixel size inside the temporary folder and returns its
// path. The save is checked with EXPECT because an ASSERT cannot leave a function that returns a
// value, so a failed save is recorded and the path still comes back.
QString WritePhoto(const QTemporaryDir &dir, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 170, 120));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(SaveImageFile(95, image, path, QStringLiteral("jpg")));
    return path;
}

// The first page's size in millimetres as pdfinfo reports it.
QSizeF PdfPageMm(const QString &pdf)
{
    // pdfinfo states the page in points, 72 to the inch, so multiplying by 25.4 / 72 gives
    // millimetres: a 566.93 pt side is 200 mm. When the output has no such line, the empty 0 x 0
    // size comes back and the callers' EXPECT_NEAR checks fail.
    const auto info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch match = size.match(QString::fromUtf8(info.output));
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toDouble() * 25.4 / 72, match.captured(2).toDouble() * 25.4 / 72};
}

// One 2000 x 1500 photo is exported three times, in two formats and at two densities, into one
// output folder.
TEST(PhotoExport, FilesStateTheScaleAndPrintAtTrueSize)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // 2000 x 1500 pixels at 10 px/mm and at 300 dpi: 200 x 150 mm and 169.33 x 127 mm.
    const QString photo = WritePhoto(dir, QStringLiteral("bag.jpg"), QSize(2000, 1500));
    struct Row
    {
        const char *name;
        CPhotoExport::Format format;
        double pixelsPerMm;
    } rows[] = {
        {"jpeg", CPhotoExport::Format::Jpeg, 10},
        {"png", CPhotoExport::Format::Png, 10},
        {"jpeg at 300 dpi", CPhotoExport::Format::Jpeg, 300 / 25.4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // One source: the photo file, the name it is written under, its number and a density equal
        // in both directions. There is no scale bar, so only the stated density and the page size
        // are under test.
        const CPhotoExport::Result result = CPhotoExport::Run(
            {{photo, QStringLiteral("bag.jpg"), 1, ImageDensity::Uniform(row.pixelsPerMm)}},
            {out, row.format, CPhotoExport::ScaleBar::None});
        // ASSERT, because the next line reads the first written path.
        ASSERT_EQ(result.written.size(), 1);
        const QString written = result.written.first();
        EXPECT_TRUE(written.startsWith(out + QLatin1Char('/')));
        const std::optional<ImageDensity> read = CDensityMetadata::ReadFile(written);
        ASSERT_TRUE(read.has_value());
        // The density read back from the written file must match the one given to within a
        // thousandth of a pixel per millimetre.
        EXPECT_NEAR(read->pixelsPerMmX, row.pixelsPerMm, 1e-3);
        // The page-size check runs only where both outside programs are installed; without them
        // the row still checks the stated density.
        if (HaveTool(QStringLiteral("img2pdf")) && HaveTool(QStringLiteral("pdfinfo"))) {
            const QString pdf = written + QStringLiteral(".pdf");
            ASSERT_EQ(RunTool(QStringLiteral("img2pdf"), {written, "-o", pdf}).exitCode, 0);
            const QSizeF page = PdfPageMm(pdf);
            // The tolerance is 0.1 percent of the expected side. 2000 px at 10 px/mm is 200 mm,
            // allowed 0.2 mm off; at 300 dpi it is 169.33 mm, allowed about 0.17 mm.
            EXPECT_NEAR(page.width(), 2000 / row.pixelsPerMm, 2000 / row.pixelsPerMm * 0.001);
            EXPECT_NEAR(page.height(), 1500 / row.pixelsPerMm, 1500 / row.pixelsPerMm * 0.001);
        }
    }
    // Three exports of one name: three files, none overwritten.
    EXPECT_EQ(QDir(out).entryList({QStringLiteral("bag*.jpg")}, QDir::Files).size(), 2);
    // Two rows were JPEG and one PNG, so after the loop the folder holds two bag*.jpg files and
    // one bag*.png.
    EXPECT_EQ(QDir(out).entryList({QStringLiteral("bag*.png")}, QDir::Files).size(), 1);
}

// Checks the names Run gives, its unmeasured and failed lists, and a run into an output folder
// that does not exist.
TEST(PhotoExport, NamesStayInTheFolderAndProblemsAreNamed)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // A 300 x 200 pixel source shared by the first two entries; the third entry names a file that
    // does not exist.
    const QString photo = WritePhoto(dir, QStringLiteral("a.jpg"), QSize(300, 200));
    const std::vector<CPhotoExport::Source> sources = {
        {photo, QStringLiteral("../../escape.jpg"), 1, ImageDensity::Uniform(4)},
        {photo, QString(), 2, ImageDensity()},
        {dir.filePath(QStringLiteral("missing.jpg")), QStringLiteral("gone.jpg"), 3, {}},
    };
    const CPhotoExport::Result result = CPhotoExport::Run(
        sources, {out, CPhotoExport::Format::Jpeg, CPhotoExport::ScaleBar::None});
    QStringList names;
    for (const QString &path : result.written)
        names << QFileInfo(path).fileName();
    // The path parts of the first name are dropped, so it lands in the output folder as
    // escape.jpg. The entry with an empty name gets a default name built from its number 2, padded
    // to two digits.
    EXPECT_EQ(names,
              (QStringList {QStringLiteral("escape.jpg"), QString::fromUtf8("사진-02.jpg")}));
    // Both entries without a density are reported as unmeasured. When the given name is empty, the
    // source file's name is used instead. The missing file is listed here as well as under failed.
    EXPECT_EQ(result.unmeasured,
              (QStringList {QStringLiteral("a.jpg"), QStringLiteral("gone.jpg")}));
    EXPECT_EQ(result.failed, QStringList {QStringLiteral("gone.jpg")});
    // Only files are listed, so the out folder is not counted and the photo is the single entry; a
    // file written one level above the output folder would raise the count to 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "nothing beside the photo";

    // This output folder was never created. The test expects Run not to create it, to write
    // nothing, and to report the one source as failed.
    const CPhotoExport::Result nowhere
        = CPhotoExport::Run({sources.front()},
                            {dir.filePath(QStringLiteral("none")), CPhotoExport::Format::Png,
                             CPhotoExport::ScaleBar::None});
    EXPECT_TRUE(nowhere.written.isEmpty());
    EXPECT_EQ(nowhere.failed.size(), 1);
}

// Each row gives the width available in millimetres, the bar kind, and the length and label
// ScaleBarLength is expected to choose; a length of 0 with an empty label means no bar.
TEST(PhotoExport, TheScaleBarIsTheLongestRoundLengthThatFits)
{
    struct Row
    {
        double widthMm;
        CPhotoExport::ScaleBar kind;
        double lengthMm;
        const char *label;
    } rows[] = {
        {300, CPhotoExport::ScaleBar::Metric, 100, "10 cm"},
        {100, CPhotoExport::ScaleBar::Metric, 50, "5 cm"},
        {20, CPhotoExport::ScaleBar::Metric, 10, "1 cm"},
        {10, CPhotoExport::ScaleBar::Metric, 0, ""},
        {300, CPhotoExport::ScaleBar::Imperial, 101.6, "4 in"},
        {40, CPhotoExport::ScaleBar::Imperial, 25.4, "1 in"},
        {300, CPhotoExport::ScaleBar::None, 0, ""},
    };
    for (const Row &row : rows) {
        QString label;
        // EXPECT_DOUBLE_EQ allows only a few units in the last place, so 4 in must come out as
        // exactly 101.6 mm. The label comes back through the pointer.
        EXPECT_DOUBLE_EQ(CPhotoExport::ScaleBarLength(row.widthMm, row.kind, &label), row.lengthMm)
            << row.widthMm;
        EXPECT_EQ(label, QString::fromUtf8(row.label));
    }

    // Drawn at the photograph's scale: at 5 px/mm the 10 cm bar covers 500 pixels of a row.
    QImage image(1500, 600, QImage::Format_RGB32);
    // At 5 px/mm the 1500 pixel width is 300 mm, the first row's width, so a 10 cm bar is
    // expected, covering 500 pixels.
    image.fill(Qt::white);
    ASSERT_TRUE(CPhotoExport::DrawScaleBar(image, ImageDensity::Uniform(5),
                                           CPhotoExport::ScaleBar::Metric));
    // 600 - 15 - 5 = 580: the middle row of a 10 pixel high bar whose bottom edge sits 15 pixels
    // above the image bottom.
    const int row = image.height() - 15 - 5; // inside the bar: margin 15, height 10
    int dark = 0, first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        // A qGray value below 128 counts a pixel as dark; first and last mark the ends of the dark
        // run along the row.
        if (qGray(image.pixel(x, row)) < 128) {
            ++dark;
            first = first < 0 ? x : first;
            last = x;
        }
    }
    // The span from the first to the last dark pixel is the bar length, allowed 2 pixels either
    // way for edges and rounding.
    EXPECT_NEAR(last - first + 1, 500, 2);
    // Half the bar is dark, so about 250 of its 500 pixels; 12 pixels of slack cover the drawn
    // edges.
    EXPECT_NEAR(dark, 250, 12) << "five black centimetres of ten";
    // A default-constructed density gives no scale, and drawing is expected to be refused.
    EXPECT_FALSE(CPhotoExport::DrawScaleBar(image, ImageDensity(), CPhotoExport::ScaleBar::Metric));
}

} // namespace
