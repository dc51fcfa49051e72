// Image files and pixel operations: encoder lookup, saving safely, private copies, orientation,
// fitting, brightness/contrast and alpha merge.
#include "ImageFiles.h"
#include "JpegCodec.h"
#include "PixelTable.h"
#include "SkinLookup.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Tests the image helpers: encoder lookup, saving and replacing files, private decoded copies,
// EXIF orientation, fitting into a box, brightness/contrast tables, alpha merging and the
// row-mapping kernels. JPEG-sensitive tests are parameterised on `Codec`, and the `WithCodec`
// fixture switches the global `JpegCodec` enabled flag for each run, so both decoders face the
// same checks. Small helpers build test pictures, compare colours with a tolerance, read and write
// raw bytes, patch JPEG headers by hand and count open descriptors. Most tests write a file with
// `SaveImageFile`, then read it back through `LoadImageCopy`, `ScaleImageToFit` or
// `LoadImageFromMemory` and check sizes, formats and sample pixels. Tests that switch the codec
// flag set it back to enabled on their normal path.
enum class Codec { TurboJpeg, Qt };

// Gives each parameterised instance a readable suffix, "TurboJpeg" or "Qt", instead of gtest's
// default index number.
std::string CodecName(const testing::TestParamInfo<Codec> &info)
{
    return info.param == Codec::TurboJpeg ? "TurboJpeg" : "Qt";
}

// Runs a test once with each JPEG codec, so both give the same results.
class WithCodec : public testing::TestWithParam<Codec>
{
protected:
    // The temporary directory is checked first, before the codec flag is touched. `GTEST_SKIP`
    // inside `SetUp` skips the test body, so the TurboJpeg instance passes as skipped on builds
    // without that library.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (GetParam() == Codec::TurboJpeg) {
            JpegCodec::SetEnabled(true);
            if (!JpegCodec::IsAvailable())
                GTEST_SKIP() << "built without TurboJPEG";
        } else {
            JpegCodec::SetEnabled(false);
        }
    }
    // Sets the global flag back on after every instance, including the Qt one, so tests that run
    // later start with the codec enabled.
    void TearDown() override { JpegCodec::SetEnabled(true); }
    // Every file a fixture test writes goes into its own `QTemporaryDir`, which deletes it
    // together with the fixture.
    QString Path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

// Smooth colour ramps: compresses like a photograph and survives JPEG nearly unchanged.
QImage Gradient(int width, int height)
{
    // Red rises with x from 0 to 255, green rises with y, and blue stays at 128. The `std::max(1,
    // …)` guards a one-pixel side from dividing by zero. For width 64, x = 32 gives 32 × 255 / 63
    // = 129, so the middle is close to grey (128, 128, 128), which the fit tests sample.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128);
    }
    return image;
}

// Four flat quadrants: red, green / blue, yellow.
QImage Quadrants(int width, int height)
{
    // For odd sizes the right and bottom parts take the larger half. For example, width 5 gives
    // columns 0–1 and 2–4, so every pixel is painted.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::yellow);
    return image;
}

// Compares only the colour channels, ignoring alpha. The default 40 per channel allows for JPEG's
// lossy shifts at flat colour edges.
bool Near(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened, so a missing file reads the same as
    // an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only if every byte was written. An empty array still creates, or truncates, the
    // file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The DC entry of the first (luminance) quantisation table: 1 at quality 100, 8 at quality 75.
int FirstQuantisationEntry(const QByteArray &jpeg)
{
    // Starts at 2 to skip the start-of-image marker, and `i + 5 < size` keeps `jpeg[i + 5]` in
    // range. The first DQT found wins. The result is -1 if there is none.
    for (qsizetype i = 2; i + 5 < jpeg.size(); ++i) {
        if (quint8(jpeg[i]) == 0xFF && quint8(jpeg[i + 1]) == 0xDB)
            return quint8(jpeg[i + 5]); // marker, 2 length bytes, precision/table byte
    }
    return -1;
}

// A JPEG whose APP1 segment carries an EXIF orientation tag, written by hand after SOI.
QByteArray WithOrientation(const QByteArray &jpeg, int orientation)
{
    // The payload is 6 + 8 + 2 + 8 + 2 + 2 + 4 = 32 bytes. Each orientation value fits the single
    // low byte of the SHORT, because the high byte is written as 0.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8); // big-endian TIFF header, IFD0 at offset 8
    exif += QByteArray("\0\x01", 2); // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4); // no next IFD
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment length counts its own two length bytes but not the marker: 32 + 2 = 34,
    // written as the bytes 0x00 and 0x22.
    const int length = int(exif.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    // The segment goes directly after SOI, ahead of every segment the encoder wrote, so readers
    // meet this orientation first.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

int OpenDescriptorsFor(const QString &path)
{
    // The `/proc/self/fd` links are compared against the absolute path. Where that directory does
    // not exist, the listing is empty and the count is 0.
    const QString canonical = QFileInfo(path).absoluteFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // `QDir::System` is needed so entries whose links point at sockets, pipes or other non-regular
    // targets are listed at all.
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : entries) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        // Linux reports a descriptor on an unlinked file with " (deleted)" appended, so a handle
        // kept on a removed file still counts.
        if (target == canonical || target == canonical + QStringLiteral(" (deleted)"))
            ++count;
    }
    return count;
}

} // namespace

TEST(ImageEncoder, FindsByNameWithoutRegardToCase)
{
    // Rows with a null `found` must give no encoder. A leading space, "jpe", "webp" and the empty
    // string show that the match is whole-name and case-insensitive, not a prefix or trimmed
    // match.
    const struct
    {
        const char *name;
        const char *found; // nullptr: none
    } rows[] = {
        {"JPG", "JPEG"}, {"jpg", "JPEG"},  {"Jpeg", "JPEG"},   {"jpeg", "JPEG"},
        {"png", "PNG"},  {"PNG", "PNG"},   {"bmp", "BMP"},     {"webp", nullptr},
        {"", nullptr},   {"jpe", nullptr}, {" jpeg", nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto encoder = FindImageEncoder(QString::fromLatin1(row.name));
        if (!row.found) {
            EXPECT_FALSE(encoder.has_value());
        } else {
            ASSERT_TRUE(encoder.has_value());
            // The lookup is expected to report one description per format: "JPEG" for both the jpg
            // and jpeg spellings.
            EXPECT_EQ(encoder->description, QString::fromLatin1(row.found));
        }
    }
}

// Each row overwrites the same file. A quality of 0 or below must behave like the default, which
// the rows fix at DC entry 8. Values above 100 must be capped, giving the same entry 1 as quality
// 100.
TEST_P(WithCodec, JpegQualityReachesTheFile)
{
    const struct
    {
        const char *rowName;
        int quality;
        int dcEntry;
    } rows[] = {
        {"quality 100", 100, 1},
        {"quality 95", 95, 2},
        {"quality 0 is the default", 0, 8},
        {"negative is the default", -5, 8},
        {"above 100 is capped", 150, 1},
    };
    const QImage image = Gradient(64, 48);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rowName);
        const QString path = Path(QStringLiteral("q.jpg"));
        ASSERT_TRUE(SaveImageFile(row.quality, image, path, QStringLiteral("jpg")));
        EXPECT_EQ(FirstQuantisationEntry(ReadAll(path)), row.dcEntry);
    }
}

// Each 32 × 16 quadrant is sampled 4 pixels in from its outer corner, away from the colour edges
// where JPEG blocks blend neighbours. The alpha check confirms the loaded copy is opaque.
TEST_P(WithCodec, SavedJpegKeepsColoursAndSize)
{
    const QString path = Path(QStringLiteral("colours.jpeg"));
    ASSERT_TRUE(SaveImageFile(100, Quadrants(64, 32), path, QStringLiteral("jpeg")));
    const QImage loaded = LoadImageCopy(path);
    ASSERT_EQ(loaded.size(), QSize(64, 32));
    EXPECT_EQ(loaded.format(), QImage::Format_RGB32);
    EXPECT_TRUE(Near(loaded.pixel(4, 4), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(loaded.pixel(60, 4), qRgb(0, 255, 0)));
    EXPECT_TRUE(Near(loaded.pixel(4, 28), qRgb(0, 0, 255)));
    EXPECT_TRUE(Near(loaded.pixel(60, 28), qRgb(255, 255, 0)));
    EXPECT_EQ(qAlpha(loaded.pixel(10, 10)), 255);
}

TEST_P(WithCodec, DensityAndColourSpaceSurviveAWriteAndARead)
{
    const struct
    {
        const char *rowName;
        int dpiX, dpiY;
        QColorSpace space;
    } rows[] = {
        {"screen density, no profile", 96, 96, {}},
        {"scanner density with a profile", 600, 600, QColorSpace(QColorSpace::DisplayP3)},
        {"unequal axes", 300, 150, QColorSpace(QColorSpace::AdobeRgb)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rowName);
        QImage image = Gradient(32, 24);
        // Dots per inch become dots per metre: 96 / 0.0254 = 3779.5, which rounds to 3780. Reading
        // back gives 3780 × 0.0254 = 96.01, which rounds to 96 again.
        image.setDotsPerMeterX(int(std::lround(row.dpiX / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(row.dpiY / 0.0254)));
        // A default-constructed `QColorSpace` stands for "no profile". The test expects the file
        // to carry none, so both readers report the same invalid space.
        image.setColorSpace(row.space);
        const QString path = Path(QStringLiteral("meta.jpg"));
        ASSERT_TRUE(SaveImageFile(90, image, path, QStringLiteral("jpg")));
        // What this codec reads back, and what Qt's reader finds in the file, are the same.
        QImage viaQt;
        ASSERT_TRUE(viaQt.load(path, "jpeg"));
        // The codec's own reader and Qt's plain reader must agree on density and profile. This
        // catches one writer storing metadata the other cannot find.
        for (const QImage &loaded : {LoadImageCopy(path), viaQt}) {
            EXPECT_EQ(std::lround(loaded.dotsPerMeterX() * 0.0254), row.dpiX);
            EXPECT_EQ(std::lround(loaded.dotsPerMeterY() * 0.0254), row.dpiY);
            EXPECT_EQ(loaded.colorSpace(), row.space);
        }
    }
}

// The last `Encode` argument is the strip height in MCU rows. `1 << 20` exceeds every picture
// here, so it gives one pass. The rows' values give several strips, and 0 leaves the split to the
// encoder. Both outputs must decode to identical pixels, through the codec and through Qt.
TEST(JpegCodec, StripsDecodeToThePixelsOfOnePass)
{
    JpegCodec::SetEnabled(true);
    if (!JpegCodec::IsAvailable())
        GTEST_SKIP() << "built without TurboJPEG";
    const struct
    {
        const char *rowName;
        QSize size;
        int stripMcuRows;
    } rows[] = {
        {"two strips", {640, 480}, 15},
        {"more strips than restart numbers, ragged edges", {1203, 1001}, 5},
        {"strips of one MCU row, last strip short", {333, 70}, 1},
        {"a large picture splits by itself", {2000, 1500}, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rowName);
        QImage image = Gradient(row.size.width(), row.size.height());
        // Detail in every block, so a misplaced or mispredicted block shows.
        QRandomGenerator random(7);
        // The fixed seed 7 makes the same noise on every run, and `| 0xFF000000u` keeps the noise
        // opaque.
        for (int i = 0; i < 2000; ++i)
            image.setPixel(int(random.bounded(row.size.width())),
                           int(random.bounded(row.size.height())), random.generate() | 0xFF000000u);
        QByteArray whole, strips;
        ASSERT_TRUE(JpegCodec::Encode(image, 95, &whole, 1 << 20));
        ASSERT_TRUE(JpegCodec::Encode(image, 95, &strips, row.stripMcuRows));
        // Different bytes prove the strip path really ran. Equal decoded images then prove it
        // joined the strips without seams.
        EXPECT_NE(whole, strips);
        const QImage expected = JpegCodec::Decode(whole, {}, kMaxDecodedImageBytes);
        ASSERT_EQ(expected.size(), row.size);
        EXPECT_EQ(JpegCodec::Decode(strips, {}, kMaxDecodedImageBytes), expected);
        // Qt's decode is converted to RGB32 because `QImage` equality also compares formats.
        QImage viaQt = QImage::fromData(strips, "jpeg").convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(viaQt, expected);
    }
}

// Values 5–8 swap width and height, which the `turned` column records. Each row lists the colours
// expected at the upright corners after the quadrants picture is turned or mirrored.
TEST_P(WithCodec, OrientationTagGivesTheUprightPicture)
{
    // Stored corners: red, green / blue, yellow. Expected upright corners for each tag value.
    const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), Y = qRgb(255, 255, 0);
    const struct
    {
        int orientation;
        bool turned;
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    } rows[] = {
        {1, false, R, G, B, Y}, {2, false, G, R, Y, B}, {3, false, Y, B, G, R},
        {4, false, B, Y, R, G}, {5, true, R, B, G, Y},  {6, true, B, R, Y, G},
        {7, true, Y, G, B, R},  {8, true, G, Y, R, B},
    };
    QByteArray plain;
    {
        const QString path = Path(QStringLiteral("plain.jpg"));
        ASSERT_TRUE(SaveImageFile(100, Quadrants(64, 32), path, QStringLiteral("jpg")));
        plain = ReadAll(path);
    }
    for (const auto &row : rows) {
        SCOPED_TRACE(row.orientation);
        const QString path = Path(QStringLiteral("turned.jpg"));
        ASSERT_TRUE(WriteAll(path, WithOrientation(plain, row.orientation)));
        const QImage image = LoadImageCopy(path);
        const QSize expected = row.turned ? QSize(32, 64) : QSize(64, 32);
        ASSERT_EQ(image.size(), expected);
        // Corners are sampled 3–4 pixels in from each edge, inside the flat colour, with the same
        // margin on every side for both shapes.
        const int r = image.width() - 4, b = image.height() - 4;
        EXPECT_TRUE(Near(image.pixel(3, 3), row.topLeft));
        EXPECT_TRUE(Near(image.pixel(r, 3), row.topRight));
        EXPECT_TRUE(Near(image.pixel(3, b), row.bottomLeft));
        EXPECT_TRUE(Near(image.pixel(r, b), row.bottomRight));

        // The memory decode and the thumbnail path see the same upright picture.
        QImage fromMemory;
        ASSERT_TRUE(LoadImageFromMemory(QFile(path).size(), ReadAll(path).constData(), fromMemory));
        EXPECT_EQ(fromMemory.size(), expected);
        QSize fitted;
        // A 16 × 16 box holds a 64 × 32 picture at 16 × 8, and a turned 32 × 64 picture at 8 × 16.
        // The wider tolerance of 60 allows for averaging in the small thumbnail.
        const QImage thumb = ScaleImageToFit(path, 16, 16, &fitted);
        EXPECT_EQ(fitted, row.turned ? QSize(8, 16) : QSize(16, 8));
        EXPECT_EQ(thumb.size(), fitted);
        EXPECT_TRUE(Near(thumb.pixel(1, 1), row.topLeft, 60));
    }
}

// These sizes match the `FitSizeInBox` rule tested further down: 46 × 3000 / 4000 = 34.5 truncates
// to 34, and 3999 × 3000 / 4000 = 2999.25 truncates to 2999. The PNG row shows a picture smaller
// than the box is enlarged, not kept.
TEST_P(WithCodec, FilePathFitGivesTheSizesOfTheRule)
{
    const QString jpeg = Path(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(SaveImageFile(90, Gradient(4000, 3000), jpeg, QStringLiteral("jpg")));
    const QString png = Path(QStringLiteral("small.png"));
    ASSERT_TRUE(SaveImageFile(0, Gradient(100, 50), png, QStringLiteral("png")));
    const struct
    {
        const char *rowName;
        QString path;
        int boxWidth, boxHeight;
        QSize expected;
    } rows[] = {
        {"wide box", jpeg, 192, 1024, {192, 144}},
        {"truncated height", jpeg, 46, 75, {46, 34}},
        {"thumbnail", jpeg, 140, 140, {140, 105}},
        {"full size", jpeg, 4000, 3000, {4000, 3000}},
        {"just below full size", jpeg, 3999, 3000, {3999, 2999}},
        {"enlarged", png, 192, 1024, {192, 96}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rowName);
        QSize fitted;
        const QImage image = ScaleImageToFit(row.path, row.boxWidth, row.boxHeight, &fitted);
        EXPECT_EQ(fitted, row.expected);
        EXPECT_EQ(image.size(), row.expected);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        // The gradient's colour at the middle survives the reduced decode.
        EXPECT_TRUE(
            Near(image.pixel(image.width() / 2, image.height() / 2), qRgb(128, 128, 128), 12));
    }
}

// Runs every `TEST_P` of `WithCodec` twice, once per value, whether it appears above or below this
// line.
INSTANTIATE_TEST_SUITE_P(Codecs, WithCodec, testing::Values(Codec::TurboJpeg, Codec::Qt),
                         CodecName);

// The rows fit a scale equal to the smaller of box/source over width and height, with each side
// truncated and raised to at least 1. For example, a 20 × 4000 strip in a 140 box scales by 140 /
// 4000, and 20 × 0.035 = 0.7 becomes 1. A box side of zero or less gives an empty size.
TEST(ScaleImageToFit, SizesFollowTheRule)
{
    const struct
    {
        const char *rowName;
        QSize source;
        int boxWidth, boxHeight;
        QSize expected; // empty: no image
    } rows[] = {
        {"4000 x 3000 into 192 x 1024", {4000, 3000}, 192, 1024, {192, 144}},
        {"46 / 4000 x 3000 = 34.5 truncates", {4000, 3000}, 46, 75, {46, 34}},
        {"smaller picture is enlarged", {100, 50}, 192, 1024, {192, 96}},
        {"thumbnail", {4000, 3000}, 140, 140, {140, 105}},
        {"portrait thumbnail", {3000, 4000}, 140, 140, {105, 140}},
        {"height decides", {100, 100}, 300, 50, {50, 50}},
        {"empty box", {100, 100}, 0, 50, {}},
        {"negative box", {100, 100}, -5, 50, {}},
        {"a side rounding to nothing keeps one pixel", {10000, 1}, 100, 100, {100, 1}},
        {"tall strip", {20, 4000}, 140, 140, {1, 140}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rowName);
        EXPECT_EQ(FitSizeInBox(row.source, row.boxWidth, row.boxHeight), row.expected);
        QImage source(row.source, QImage::Format_RGB32);
        source.fill(Qt::darkCyan);
        // The -7 sentinel shows that a failed fit leaves the out-parameter untouched.
        QSize fitted(-7, -7);
        const QImage scaled = ScaleImageToFit(source, row.boxWidth, row.boxHeight, &fitted);
        if (row.expected.isEmpty()) {
            EXPECT_TRUE(scaled.isNull());
            EXPECT_EQ(fitted, QSize(-7, -7));
        } else {
            EXPECT_EQ(scaled.size(), row.expected);
            EXPECT_EQ(fitted, row.expected);
            EXPECT_EQ(scaled.format(), QImage::Format_RGB32);
            EXPECT_EQ(scaled.pixel(0, 0), QColor(Qt::darkCyan).rgb());
        }
    }
    // A null source gives a null result rather than an empty image of some format.
    EXPECT_TRUE(ScaleImageToFit(QImage(), 10, 10).isNull());
}

TEST(ScaleImageToFit, TransparencyBecomesWhite)
{
    // The transparent picture has one opaque black pixel in the corner. After fitting, transparent
    // areas must read white and the black corner must stay dark after smoothing.
    QImage source(10, 10, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixel(9, 9, qRgba(0, 0, 0, 255));
    const QImage scaled = ScaleImageToFit(source, 20, 20);
    ASSERT_EQ(scaled.size(), QSize(20, 20));
    EXPECT_FALSE(scaled.hasAlphaChannel());
    EXPECT_EQ(scaled.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_LT(qRed(scaled.pixel(19, 19)), 64);
}

// `Format_ARGB32` is not premultiplied, so the PNG stores the raw colours even at alpha 0. The
// loader must drop the alpha without blending onto a background, which differs from
// `ScaleImageToFit`'s white fill.
TEST(LoadImageCopy, DropsAlphaAndKeepsStoredColours)
{
    QTemporaryDir dir;
    QImage source(4, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(10, 20, 30, 0));
    source.setPixel(1, 0, qRgba(200, 100, 50, 128));
    source.setPixel(2, 0, qRgba(1, 2, 3, 255));
    source.setPixel(3, 0, qRgba(255, 255, 255, 7));
    const QString path = dir.filePath(QStringLiteral("alpha.png"));
    ASSERT_TRUE(SaveImageFile(0, source, path, QStringLiteral("png")));
    const QImage loaded = LoadImageCopy(path);
    ASSERT_EQ(loaded.format(), QImage::Format_RGB32);
    EXPECT_FALSE(loaded.hasAlphaChannel());
    EXPECT_EQ(loaded.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(loaded.pixel(1, 0), qRgb(200, 100, 50));
    EXPECT_EQ(loaded.pixel(2, 0), qRgb(1, 2, 3));
    EXPECT_EQ(loaded.pixel(3, 0), qRgb(255, 255, 255));
}

// Descriptors are counted straight after both calls, under each codec setting. Afterwards the file
// is removed while the image lives on. The pixel at (319, 0) still has gradient red 255, green 0
// and blue 128, so the copy owns its pixels.
TEST(LoadImageCopy, NoFileStaysOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(SaveImageFile(0, Gradient(320, 240), path, QStringLiteral("jpg")));
    for (bool turbo : {true, false}) {
        SCOPED_TRACE(turbo ? "TurboJPEG" : "Qt");
        JpegCodec::SetEnabled(turbo);
        const QImage image = LoadImageCopy(path);
        const QImage thumb = ScaleImageToFit(path, 64, 64);
        EXPECT_EQ(OpenDescriptorsFor(path), 0);
        ASSERT_FALSE(image.isNull());
        ASSERT_FALSE(thumb.isNull());
    }
    JpegCodec::SetEnabled(true);
    const QImage image = LoadImageCopy(path);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(image.size(), QSize(320, 240));
    EXPECT_TRUE(Near(image.pixel(319, 0), qRgb(255, 0, 128), 12));
}

// Five inputs must all give null from both entry points: a valid start marker followed by text, an
// empty file, the first 20 bytes of a good JPEG, a missing path, and a directory.
TEST(LoadImageCopy, UnreadableInputGivesNull)
{
    QTemporaryDir dir;
    QByteArray jpeg;
    {
        const QString path = dir.filePath(QStringLiteral("ok.jpg"));
        ASSERT_TRUE(SaveImageFile(0, Gradient(64, 64), path, QStringLiteral("jpg")));
        jpeg = ReadAll(path);
    }
    const QString garbage = dir.filePath(QStringLiteral("garbage.jpg"));
    ASSERT_TRUE(WriteAll(garbage, QByteArray("\xFF\xD8\xFF\xE0not a jpeg at all", 22)));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    ASSERT_TRUE(WriteAll(empty, QByteArray()));
    const QString headerOnly = dir.filePath(QStringLiteral("header.jpg"));
    ASSERT_TRUE(WriteAll(headerOnly, jpeg.left(20)));
    for (const QString &path :
         {garbage, empty, headerOnly, dir.filePath(QStringLiteral("none")), dir.path()}) {
        SCOPED_TRACE(qPrintable(path));
        EXPECT_TRUE(LoadImageCopy(path).isNull());
        EXPECT_TRUE(ScaleImageToFit(path, 10, 10).isNull());
    }
    // A file cut short still decodes to a picture of the stated size (the rest grey) or nothing.
    const QString truncated = dir.filePath(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(WriteAll(truncated, jpeg.left(jpeg.size() / 2)));
    const QImage cut = LoadImageCopy(truncated);
    // Half a file may be rejected or padded, but any picture returned keeps the stated 64 × 64.
    EXPECT_TRUE(cut.isNull() || cut.size() == QSize(64, 64));
}

TEST(SaveImageFile, UnknownFormatOrNullImageWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.webp"));
    EXPECT_FALSE(SaveImageFile(95, Gradient(8, 8), path, QStringLiteral("webp")));
    EXPECT_FALSE(SaveImageFile(95, QImage(), dir.filePath(QStringLiteral("null.jpg")),
                               QStringLiteral("jpg")));
    // The listing checks that the directory stays empty, so neither failure leaves a partial or
    // temporary file behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(SaveImageFile, ReplacesAnExistingFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(SaveImageFile(100, Gradient(300, 200), path, QStringLiteral("jpg")));
    ASSERT_TRUE(SaveImageFile(100, Quadrants(40, 20), path, QStringLiteral("jpg")));
    EXPECT_EQ(LoadImageCopy(path).size(), QSize(40, 20));
    // `QDir::Hidden` is included so a dot-named leftover from the replacement would be counted.
    // Exactly one file must remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Random opaque noise hardly compresses, so its 512 × 512 PNG is far larger than the 64 KiB limit
// set below. The small gradient that is saved first stays under that limit.
TEST(SaveImageFile, FailedWriteKeepsTheOldFile)
{
    QImage noise(512, 512, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random->generate() | 0xFF000000u);

    // Both write modes must keep the old file on failure and leave no stray files.
    for (const FileWrite write : {FileWrite::Durable, FileWrite::Scratch}) {
        SCOPED_TRACE(write == FileWrite::Durable ? "durable" : "scratch");
        QTemporaryDir dir;
        // A parent that is a regular file fails even for root.
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        // A parent path that is a regular file makes the open fail whatever the permissions, and
        // the blocker itself must stay unchanged.
        ASSERT_TRUE(WriteAll(blocker, "x"));
        EXPECT_FALSE(SaveImageFile(95, Gradient(8, 8), blocker + QStringLiteral("/a.jpg"),
                                   QStringLiteral("jpg"), {}, write));
        EXPECT_EQ(ReadAll(blocker), QByteArray("x"));

        // A write that runs out of room (the file size limit stands in for a full disk).
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(0, Gradient(16, 16), path, QStringLiteral("png"), {}, write));
        const QByteArray before = ReadAll(path);
        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With `SIGXFSZ` ignored, exceeding `RLIMIT_FSIZE` makes the write fail with an error
        // instead of ending the process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool saved_ok = SaveImageFile(0, noise, path, QStringLiteral("png"), {}, write);
        // The limit and the signal handler are restored before any expectation, so a failing check
        // does not leave them in force for later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(saved_ok);
        EXPECT_EQ(ReadAll(path), before);
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // `entryList` sorts by name, so the list must be exactly these two files. Any temporary
        // file from the failed save would show up here.
        EXPECT_EQ(left, QStringList({QStringLiteral("blocker"), QStringLiteral("photo.png")}));
        // A good write replaces the file whole.
        ASSERT_TRUE(SaveImageFile(0, Gradient(4, 4), path, QStringLiteral("png"), {}, write));
        EXPECT_EQ(QImage(path).size(), QSize(4, 4));
    }
}

// The rows fit 128 + (byte − 128) × (100 + contrast) / 100, plus brightness, then rounded and
// clamped to 0..255. For example, contrast -50 maps 1 to 128 − 63.5 = 64.5, which rounds to 65,
// and contrast -200 inverts 255 to 1. The ±2000000000 rows require clamping without the sum
// wrapping.
TEST(BrightnessContrast, TableValues)
{
    const struct
    {
        const char *rowName;
        int brightness, contrast;
        std::vector<std::pair<int, int>> entries; // byte -> result
    } rows[] = {
        {"identity", 0, 0, {{0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}}},
        {"brighter clamps at 255", 50, 0, {{0, 50}, {100, 150}, {205, 255}, {250, 255}}},
        {"darker clamps at 0", -50, 0, {{0, 0}, {49, 0}, {50, 0}, {51, 1}, {255, 205}}},
        {"no contrast is flat grey", 0, -100, {{0, 128}, {128, 128}, {255, 128}}},
        {"half contrast rounds", 0, -50, {{0, 64}, {1, 65}, {255, 192}}},
        {"double contrast", 0, 100, {{0, 0}, {64, 0}, {128, 128}, {130, 132}, {200, 255}}},
        {"inverted beyond -100", 0, -200, {{0, 255}, {128, 128}, {255, 1}}},
        {"huge brightness", 2000000000, 0, {{0, 255}, {255, 255}}},
        {"huge darkness", -2000000000, 0, {{0, 0}, {255, 0}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rowName);
        const auto table = BrightnessContrastTable(row.brightness, row.contrast);
        for (const auto &[from, to] : row.entries)
            EXPECT_EQ(table[size_t(from)], to) << "byte " << from;
    }
}

TEST(BrightnessContrast, ChangesColourChannelsOnly)
{
    const auto table = BrightnessContrastTable(30, 40);
    // Big enough to take the two-thread path, with an odd height and a padded stride.
    QImage rgb(1201, 1001, QImage::Format_RGB32);
    QImage argb(7, 5, QImage::Format_ARGB32);
    auto *random = QRandomGenerator::global();
    for (QImage *image : {&rgb, &argb}) {
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                image->setPixel(x, y,
                                image->hasAlphaChannel() ? random->generate()
                                                         : (random->generate() | 0xFF000000u));
        const QImage before = image->copy();
        // The second owner must keep the old pixels. This proves the adjustment detaches shared
        // data before writing.
        const QImage shared = *image; // another owner of the same pixels
        ASSERT_TRUE(AdjustBrightnessContrast(*image, 30, 40));
        EXPECT_EQ(shared, before);
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                const QRgb was = before.pixel(x, y);
                // Reading raw scan-line words bypasses `pixel()`'s conversion, so any change to
                // the stored alpha byte would show.
                const QRgb now = reinterpret_cast<const QRgb *>(image->constScanLine(y))[x];
                ASSERT_EQ(
                    now,
                    qRgba(table[qRed(was)], table[qGreen(was)], table[qBlue(was)], qAlpha(was)))
                    << x << "," << y;
            }
        }
    }
    // RGB888 has no alpha byte, yet every channel must still be mapped.
    QImage rgb888(3, 2, QImage::Format_RGB888);
    rgb888.fill(qRgb(10, 128, 250));
    ASSERT_TRUE(AdjustBrightnessContrast(rgb888, 30, 40));
    EXPECT_EQ(rgb888.pixel(2, 1), qRgb(table[10], table[128], table[250]));

    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(100);
    const QImage greyBefore = grey.copy();
    // Grayscale8 is refused and left untouched, and a null image is refused as well.
    EXPECT_FALSE(AdjustBrightnessContrast(grey, 50, 0));
    EXPECT_EQ(grey, greyBefore);
    QImage empty;
    EXPECT_FALSE(AdjustBrightnessContrast(empty, 50, 0));
}

TEST(CopyAlpha, MergesTranslucentSourcePixelsOverTheCommonArea)
{
    // The area compared is the overlap, 3 wide by 4 high. Source pixel (1, 5) lies below the
    // destination. Column 3 has no source pixels, so it keeps alpha 255. Only alpha moves; the
    // destination colours stay.
    QImage destination(4, 4, QImage::Format_ARGB32);
    destination.fill(qRgba(10, 20, 30, 255));
    QImage source(3, 6, QImage::Format_ARGB32);
    source.fill(qRgba(200, 200, 200, 255));
    source.setPixel(0, 0, qRgba(1, 2, 3, 0));
    source.setPixel(2, 3, qRgba(1, 2, 3, 77));
    source.setPixel(1, 5, qRgba(1, 2, 3, 5)); // outside the destination
    ASSERT_TRUE(CopyAlpha(destination, source));
    EXPECT_EQ(destination.pixel(0, 0), qRgba(10, 20, 30, 0));
    EXPECT_EQ(destination.pixel(2, 3), qRgba(10, 20, 30, 77));
    EXPECT_EQ(destination.pixel(1, 1), qRgba(10, 20, 30, 255));
    EXPECT_EQ(destination.pixel(3, 3), qRgba(10, 20, 30, 255));

    QImage rgb(4, 4, QImage::Format_RGB32);
    // An RGB32 image on either side is refused.
    EXPECT_FALSE(CopyAlpha(rgb, source));
    EXPECT_FALSE(CopyAlpha(destination, rgb));
}

TEST(ImageSlots, FailuresLeaveTheSlotAsItWas)
{
    // Each failing call must leave `slot` holding the 3 × 3 marker: a zero side, a 100000 × 100000
    // request, a zero size, a null pointer, unreadable bytes, a null source and an unknown
    // resource number.
    const QImage marker = Gradient(3, 3);
    QImage slot = marker;
    EXPECT_FALSE(CreateBlankImage(slot, 0, 10));
    EXPECT_FALSE(CreateBlankImage(slot, 100000, 100000));
    EXPECT_FALSE(LoadImageFromMemory(0, "abc", slot));
    EXPECT_FALSE(LoadImageFromMemory(3, nullptr, slot));
    EXPECT_FALSE(LoadImageFromMemory(3, "abc", slot));
    EXPECT_FALSE(CloneImage(QImage(), slot));
    EXPECT_FALSE(LoadPngResource(slot, 9999)); // no picture has that number
    EXPECT_EQ(slot, marker);
    EXPECT_EQ(GetImageSize(QImage()), QSize(0, 0));

    // A blank image is opaque black RGB32 of the requested size.
    ASSERT_TRUE(CreateBlankImage(slot, 5, 4));
    EXPECT_EQ(slot.format(), QImage::Format_RGB32);
    EXPECT_EQ(GetImageSize(slot), QSize(5, 4));
    EXPECT_EQ(slot.pixel(4, 3), qRgb(0, 0, 0));

    QImage copy;
    // The clone must not share pixels with the marker, as the write to `copy` shows.
    ASSERT_TRUE(CloneImage(marker, copy));
    copy.setPixel(0, 0, qRgb(1, 1, 1));
    EXPECT_NE(marker.pixel(0, 0), copy.pixel(0, 0));
    EXPECT_EQ(copy.format(), marker.format());
}

TEST(ImageSlots, MemoryAndSkinPicturesKeepTheirAlpha)
{
    QImage picture(6, 6, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 255, 100));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(SaveImageFile(0, picture, path, QStringLiteral("png")));
    const QByteArray png = ReadAll(path);
    QImage slot;
    // Decoding from memory keeps the alpha channel, unlike `LoadImageCopy`, which drops it.
    ASSERT_TRUE(LoadImageFromMemory(png.size(), png.constData(), slot));
    EXPECT_EQ(slot.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(slot.pixel(2, 2)), 100);

    // The resolver replaces the skin lookup. It answers only Png 316, so 317 and the bitmap kind
    // with 316 both fail.
    SetSkinPictureResolver([&](SkinPictureKind kind, int id) {
        return kind == SkinPictureKind::Png && id == 316 ? picture : QImage();
    });
    QImage ring;
    EXPECT_TRUE(LoadPngResource(ring, 316));
    EXPECT_EQ(ring.size(), QSize(6, 6));
    EXPECT_FALSE(LoadPngResource(ring, 317));
    EXPECT_FALSE(LoadBitmapResource(ring, 316));
    // An empty function clears the resolver. Number 316 then comes from the skin, at 200 × 200.
    SetSkinPictureResolver({});
    // Without a resolver the pictures come from the skin itself.
    EXPECT_TRUE(LoadPngResource(ring, 316));
    EXPECT_EQ(ring.size(), QSize(200, 200));
}

TEST(PixelTable, VectorAndPortableKernelsAgree)
{
    // Row lengths around the 64-byte vector width, with a stride wider than the row.
    const auto table = BrightnessContrastTable(-20, 65);
    auto *random = QRandomGenerator::global();
    for (const bool fourth : {true, false}) {
        // Row lengths just below, at and above one and two 64-byte vectors exercise the remainder
        // handling. The extra 12 bytes of stride must never be touched.
        for (const qsizetype rowBytes : {4, 60, 64, 68, 124, 128, 132, 1000}) {
            SCOPED_TRACE(testing::Message() << rowBytes << (fourth ? " keeping" : " all"));
            const qsizetype stride = rowBytes + 12;
            const int height = 3;
            std::vector<uchar> original(size_t(stride * height));
            for (uchar &byte : original)
                byte = uchar(random->bounded(256));
            std::vector<uchar> best = original, portable = original;
            PixelTable::MapRows(best.data(), stride, rowBytes, height, table, fourth,
                                PixelTable::Kernel::Best);
            PixelTable::MapRows(portable.data(), stride, rowBytes, height, table, fourth,
                                PixelTable::Kernel::Portable);
            EXPECT_EQ(best, portable);
            for (int y = 0; y < height; ++y) {
                for (qsizetype i = 0; i < stride; ++i) {
                    const size_t at = size_t(y * stride + i);
                    // With `fourth` set, the byte at index 3 of each group of four is left alone.
                    // Padding past `rowBytes` is never mapped.
                    const bool mapped = i < rowBytes && !(fourth && i % 4 == 3);
                    ASSERT_EQ(portable[at], mapped ? table[original[at]] : original[at])
                        << "row " << y << " byte " << i;
                }
            }
        }
    }
}

TEST_P(WithCodec, DamagedFilesNeverCrash)
{
    QByteArray jpeg, png;
    {
        const QString path = Path(QStringLiteral("seed.jpg"));
        ASSERT_TRUE(SaveImageFile(80, Quadrants(48, 40), path, QStringLiteral("jpg")));
        jpeg = ReadAll(path);
        const QString pngPath = Path(QStringLiteral("seed.png"));
        ASSERT_TRUE(SaveImageFile(0, Quadrants(48, 40), pngPath, QStringLiteral("png")));
        png = ReadAll(pngPath);
    }
    // The fixed seed 1234 makes the damage repeatable. Each round replaces 1–8 random bytes, and
    // every fifth round also cuts the file at a random length.
    QRandomGenerator random(1234);
    const QString path = Path(QStringLiteral("damaged"));
    for (const QByteArray &seed : {jpeg, png}) {
        for (int round = 0; round < 150; ++round) {
            QByteArray damaged = seed;
            const int changes = 1 + int(random.bounded(8));
            for (int i = 0; i < changes; ++i)
                damaged[qsizetype(random.bounded(int(damaged.size())))] = char(random.bounded(256));
            if (round % 5 == 0)
                damaged.truncate(qsizetype(random.bounded(int(damaged.size()))));
            ASSERT_TRUE(WriteAll(path, damaged));
            const QImage image = LoadImageCopy(path);
            // Damaged input may give null, but never a crash, another format, or a thumbnail
            // larger than the 20 × 20 box.
            EXPECT_TRUE(image.isNull() || image.format() == QImage::Format_RGB32);
            const QImage thumb = ScaleImageToFit(path, 20, 20);
            EXPECT_TRUE(thumb.isNull() || (thumb.width() <= 20 && thumb.height() <= 20));
        }
    }
}

TEST_P(WithCodec, HugeStatedSizeIsRefusedOrBounded)
{
    // A small file whose frame header claims 65000 × 65000: the full decode would need 16 GB.
    QByteArray jpeg;
    {
        const QString path = Path(QStringLiteral("small.jpg"));
        ASSERT_TRUE(SaveImageFile(80, Quadrants(16, 16), path, QStringLiteral("jpg")));
        jpeg = ReadAll(path);
    }
    // In SOF0 the marker takes 2 bytes, the length 2 and the precision 1, so the height starts at
    // offset 5 and the width at offset 7.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int i = 0; i < 4; ++i)
        jpeg[sof + 5 + i] = char(i % 2 == 0 ? 0xFD : 0xE8); // height, width = 65000
    const QString path = Path(QStringLiteral("huge.jpg"));
    ASSERT_TRUE(WriteAll(path, jpeg));
    EXPECT_TRUE(LoadImageCopy(path).isNull());
    QSize fitted;
    const QImage thumb = ScaleImageToFit(path, 140, 140, &fitted);
    // Refusal is allowed. Any thumbnail must fit the stated square size into the box as exactly
    // 140 × 140.
    EXPECT_TRUE(thumb.isNull() || thumb.size() == QSize(140, 140));
}
