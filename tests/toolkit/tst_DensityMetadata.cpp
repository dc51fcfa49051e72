// The density written pictures state, read back by our reader and by programs nobody here wrote.
#include "DensityMetadata.h"
#include "ExternalTool.h"
#include "ImageFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ExternalTool::HaveTool;
using ExternalTool::RunTool;

QImage Picture()
{
    // A 400x300 picture in one flat colour; only the density written with it matters.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    return image;
}

int ExifBlocks(const QByteArray &jpeg)
{
    // Counts every occurrence of the bytes "Exif", searching again from one past each hit. It is a
    // plain byte match, so the text counts anywhere in the file.
    int count = 0;
    for (qsizetype at = jpeg.indexOf("Exif"); at >= 0; at = jpeg.indexOf("Exif", at + 1))
        ++count;
    return count;
}

TEST(DensityMetadata, WrittenDensityIsWhatEveryReaderSees)
{
    // Densities are in pixels per mm. 10 px/mm × 25.4 gives 254 dpi, and 300/25.4 px/mm goes back
    // to 300 dpi. In the fractional row, 10.012 × 25.4 = 254.3048. In the PNG row, 10 px/mm shows
    // as 100 px/cm and no EXIF is expected.
    struct Row
    {
        const char *name;
        const char *format;
        ImageDensity density;
        const char *identify; // identify -format "%x %y %U"
        const char *exif; // exiftool -n XResolution YResolution ResolutionUnit; "" for none
    } rows[] = {
        {"10 px/mm", "jpg", {10, 10}, "254 254 PixelsPerInch", "254 254 2"},
        {"300 dpi", "jpg", ImageDensity::Uniform(300 / 25.4), "300 300 PixelsPerInch", "300 300 2"},
        {"uneven axes", "jpg", {100 / 25.4, 200 / 25.4}, "100 200 PixelsPerInch", "100 200 2"},
        // JFIF holds whole dots per inch; EXIF keeps the fraction, and ImageMagick reads it.
        {"fractional", "jpg", ImageDensity::Uniform(10.012), "254.3048 254.3048 PixelsPerInch",
         "254.3048 254.3048 2"},
        {"png", "png", {10, 10}, "100 100 PixelsPerCentimeter", ""},
    };
    // One folder serves every row. The JPEG rows all write p.jpg, and each overwrites the last.
    QTemporaryDir dir;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QStringLiteral("p.") + QLatin1String(row.format));
        ASSERT_TRUE(SaveImageFile(95, Picture(), path, QLatin1String(row.format), row.density));
        const std::optional<ImageDensity> read = CDensityMetadata::ReadFile(path);
        ASSERT_TRUE(read.has_value());
        // The reader must give back the written density within 1e-4 px/mm on each axis.
        EXPECT_NEAR(read->pixelsPerMmX, row.density.pixelsPerMmX, 1e-4);
        EXPECT_NEAR(read->pixelsPerMmY, row.density.pixelsPerMmY, 1e-4);
        // Each external tool check runs only when HaveTool finds that tool. Without it, the row is
        // checked by the reader alone.
        if (HaveTool(QStringLiteral("identify"))) {
            // Numbers as ImageMagick prints them: compared as numbers.
            const auto run = RunTool(QStringLiteral("identify"), {"-format", "%x %y %U", path});
            // simplified() trims the trailing newline and folds the spaces, so the split yields
            // exactly three fields.
            const QList<QByteArray> seen = run.output.simplified().split(' ');
            const QList<QByteArray> wanted = QByteArray(row.identify).split(' ');
            ASSERT_EQ(seen.size(), 3) << run.output.constData();
            EXPECT_NEAR(seen[0].toDouble(), wanted[0].toDouble(), 1e-6);
            EXPECT_NEAR(seen[1].toDouble(), wanted[1].toDouble(), 1e-6);
            EXPECT_EQ(seen[2], wanted[2]);
        }
        // The PNG row's exif text is empty, so its first character is the terminator and exiftool
        // is never run for it.
        if (*row.exif && HaveTool(QStringLiteral("exiftool"))) {
            const auto run
                = RunTool(QStringLiteral("exiftool"),
                          {"-s3", "-n", "-XResolution", "-YResolution", "-ResolutionUnit", path});
            EXPECT_EQ(run.output.simplified(), QByteArray(row.exif));
        }
    }
}

TEST(DensityMetadata, StampingIsIdempotentAndLeavesOtherBytesAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    // No density argument is given, so the file must carry no EXIF block.
    ASSERT_TRUE(SaveImageFile(90, Picture(), path, QStringLiteral("jpg")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray plain = file.readAll();
    EXPECT_EQ(ExifBlocks(plain), 0) << "no density asked for, none claimed";
    // A second stamp with another density leaves a single EXIF block of the same total size, and
    // it reads as the new density. The second stamp therefore replaces the block rather than
    // adding one, and the result still decodes.
    const QByteArray once = CDensityMetadata::StampJpeg(plain, {10, 10});
    const QByteArray twice = CDensityMetadata::StampJpeg(once, {20, 20});
    EXPECT_EQ(ExifBlocks(twice), 1);
    EXPECT_NEAR(CDensityMetadata::ReadHeader(twice)->pixelsPerMmX, 20, 1e-9);
    EXPECT_EQ(twice.size(), once.size());
    EXPECT_FALSE(QImage::fromData(twice).isNull());
    // Non-JPEG bytes and an empty array come back unchanged. A default-constructed density counts
    // as unknown and also leaves the file as it was.
    for (const QByteArray &other : {QByteArray("GIF89a...."), QByteArray()})
        EXPECT_EQ(CDensityMetadata::StampJpeg(other, {10, 10}), other);
    EXPECT_EQ(CDensityMetadata::StampJpeg(plain, {}), plain) << "unknown density";
}

TEST(DensityMetadata, DamagedOrNeutralHeadersStateNothing)
{
    // Most rows share this header prefix. Every row must yield no density, rather than a wrong
    // one.
    const QByteArray jfif("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13);
    struct Row
    {
        const char *name;
        QByteArray head;
    } rows[] = {
        {"empty", QByteArray()},
        {"aspect ratio only", jfif + QByteArray("\x00\x00\x01\x00\x01\x00\x00", 7)},
        {"zero density", jfif + QByteArray("\x01\x00\x00\x00\x00\x00\x00", 7)},
        {"cut short", jfif + QByteArray("\x01\x01", 2)},
        {"length past the end", QByteArray("\xFF\xD8\xFF\xE0\xFF\xF0JFIF\x00", 11)},
        {"broken EXIF",
         QByteArray("\xFF\xD8\xFF\xE1\x00\x0A"
                    "Exif\x00\x00\xFF\xFF",
                    14)},
        {"png without unit",
         QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x09pHYs\x00\x00\x27\x10\x00\x00\x27\x10\x00",
                    25)},
        {"png chunk past the end", QByteArray("\x89PNG\r\n\x1a\n\x7F\xFF\xFF\xFFpHYs", 16)},
    };
    for (const Row &row : rows)
        EXPECT_FALSE(CDensityMetadata::ReadHeader(row.head).has_value()) << row.name;
}

// Inputs the fuzzer once found troublesome stay here and are read again on every run.
TEST(DensityMetadata, KeptInputsReadWithoutHarm)
{
    // VM_TEST_DATA_DIR is a compile-time path literal joined with "/density". An empty folder
    // fails the test, so a missing data set cannot pass unnoticed.
    const QFileInfoList files
        = QDir(QStringLiteral(VM_TEST_DATA_DIR "/density")).entryInfoList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QFileInfo &file : files) {
        QFile in(file.filePath());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const std::optional<ImageDensity> read = CDensityMetadata::ReadHeader(bytes);
        // Reading may find nothing, but whatever it finds must be a known density.
        EXPECT_TRUE(!read || read->IsKnown()) << qPrintable(file.fileName());
        const QByteArray stamped = CDensityMetadata::StampJpeg(bytes, {3, 4});
        // Only when stamping changed the bytes must the new density read back, here Y = 4 px/mm
        // within 1e-3.
        if (stamped != bytes) {
            EXPECT_NEAR(CDensityMetadata::ReadHeader(stamped)->pixelsPerMmY, 4, 1e-3);
        }
    }
}

TEST(DensityMetadata, OnlyAScannersResolutionLooksScanned)
{
    struct Row
    {
        double dpiX, dpiY;
        bool scanned;
    } rows[] = {{300, 300, true},    {150, 150, true}, {4800, 4800, true},
                {72, 72, false},     {96, 96, false},  {149, 149, false},
                {9600, 9600, false}, {300, 72, false}, {600, 1200, true}};
    for (const Row &row : rows) {
        // Dots per inch are turned into px/mm. In these rows, 150 to 4800 dpi on both axes counts
        // as scanned, while 149 and 9600 do not. Both 300 x 72 and 72 x 72 fail, but unequal axes
        // such as 600 x 1200 still pass.
        const ImageDensity density {row.dpiX / 25.4, row.dpiY / 25.4};
        EXPECT_EQ(CDensityMetadata::LooksScanned(density), row.scanned)
            << row.dpiX << " x " << row.dpiY;
    }
}

} // namespace
