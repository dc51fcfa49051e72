// The decoded pictures kept for switching photos, on real JPEG files in a temporary folder:
// a rendition first and the full image after it, only the neighbours' full images kept, and
// never a picture of an earlier version of a file.

#include "PhotoCache.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

// The screen size a rendition is made for; the first test expects a rendition at least this wide
// but narrower than the 1600-pixel photograph.
const QSize kScreen(200, 150);

class PhotoCache : public ::testing::Test
{
protected:
    // Every test writes its photographs into this folder, so a folder that could not be made stops
    // the test before anything is written.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Writes a single-colour JPEG at quality 90, 1600 by 1200 unless a size is given, and returns
    // its path; a failed save is recorded as a failure but the path is still returned.
    QString Write(const QString &name, QColor colour, QSize size = QSize(1600, 1200))
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(picture.save(path, "JPEG", 90));
        return path;
    }

    // JPEG is lossy, so the centre pixel is compared channel by channel with a tolerance below 8
    // rather than exactly: red read back as (250, 3, 2) still counts as red. A null image shows no
    // colour at all.
    static bool Shows(const QImage &image, QColor colour)
    {
        if (image.isNull())
            return false;
        const QColor shown = image.pixelColor(image.width() / 2, image.height() / 2);
        return std::abs(shown.red() - colour.red()) < 8
            && std::abs(shown.green() - colour.green()) < 8
            && std::abs(shown.blue() - colour.blue()) < 8;
    }

    QTemporaryDir folder;
    CPhotoCache cache;
};

TEST_F(PhotoCache, ShowsARenditionFirstAndItsFullImageFollows)
{
    const QString path = Write(QStringLiteral("a.jpg"), Qt::red);
    // The spy is set up before the first Take, so a full image decoded straight away is not
    // missed.
    QSignalSpy ready(&cache, &CPhotoCache::fullImageReady);
    const CPhotoCache::Picture first = cache.Take(path, kScreen);
    EXPECT_FALSE(first.IsFull());
    EXPECT_EQ(first.fullSize, QSize(1600, 1200));
    EXPECT_GE(first.image.width(), kScreen.width());
    EXPECT_LT(first.image.width(), 1600);
    EXPECT_TRUE(Shows(first.image, Qt::red));

    cache.KeepAround({path});
    // The signal may already have arrived while KeepAround ran, so the wait is entered only when
    // nothing has been recorded yet.
    ASSERT_TRUE(ready.count() > 0 || ready.wait());
    // The signal's second argument must carry the version of the rendition handed out, and its
    // third the full image at its true size.
    EXPECT_EQ(ready.at(0).at(1).value<quint64>(), first.version);
    EXPECT_EQ(ready.at(0).at(2).value<QImage>().size(), QSize(1600, 1200));
    const CPhotoCache::Picture again = cache.Take(path, kScreen);
    EXPECT_TRUE(again.IsFull());
    EXPECT_TRUE(Shows(again.image, Qt::red));
}

TEST_F(PhotoCache, KeepsTheFullImagesOfTheNeighboursOnly)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << Write(QStringLiteral("p%1.jpg").arg(i), Qt::blue);
    cache.Take(paths[0], kScreen);
    // Photos in the second list are expected to yield only a rendition, and photos in the first
    // list their full images.
    cache.KeepAround({paths[0], paths[1]}, {paths[2], paths[3]});
    cache.WaitUntilIdle();
    EXPECT_TRUE(cache.Take(paths[1], kScreen).IsFull());
    const CPhotoCache::Picture far = cache.Take(paths[3], kScreen);
    EXPECT_FALSE(far.IsFull()) << "only a rendition of a photo further away";
    EXPECT_FALSE(far.IsNull());

    // Moving on to p3 with p2 beside it leaves p0 outside the kept set, so its full image has to
    // be dropped.
    cache.KeepAround({paths[3], paths[2]});
    cache.WaitUntilIdle();
    EXPECT_FALSE(cache.Take(paths[0], kScreen).IsFull()) << "left behind";
    EXPECT_TRUE(cache.Take(paths[2], kScreen).IsFull());
    // Two full images of 1600 by 1200 at 4 bytes a pixel, 7,680,000 bytes each, plus the rendition
    // budget.
    EXPECT_LE(cache.Bytes(), 2 * 1600 * 1200 * 4 + CPhotoCache::RenditionBudget);
}

// A photograph decoded ahead as blue, then changed as each row says; what is shown of it next.
TEST_F(PhotoCache, NeverHandsOutAnEarlierVersionOfAFile)
{
    // One case: how the next photograph is changed after its blue version was decoded ahead, and
    // the colour that must be shown afterwards.
    struct Row
    {
        const char *name;
        bool waitFirst; // the decode ahead has finished before the change
        std::function<void(const QString &path)> change;
        QColor shown; // invalid: nothing can be shown
    };
    // Rewrites the file in green. A different size makes the new file differ in length as well as
    // in content.
    const auto rewrite = [this](const QString &path, QSize size) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::green);
        ASSERT_TRUE(picture.save(path, "JPEG", 90));
    };
    const std::vector<Row> rows {
        {"written while its decode runs", false,
         [&](const QString &path) {
             // The decode of the blue file may still be running at this point, and Forget is
             // called while it runs.
             rewrite(path, QSize(1200, 900));
             cache.Forget(path);
         },
         Qt::green},
        {"written without a word", true,
         [&](const QString &path) { rewrite(path, QSize(1200, 900)); }, Qt::green},
        {"written at the same size and time", true,
         [&](const QString &path) {
             // The modification time is read first and put back after the rewrite, and the size
             // stays 1600 by 1200, so only the content tells the two versions apart.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             const QDateTime time = file.fileTime(QFileDevice::FileModificationTime);
             file.close();
             rewrite(path, QSize(1600, 1200));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.setFileTime(time, QFileDevice::FileModificationTime);
             file.close();
             cache.Forget(path);
         },
         Qt::green},
        {"deleted with its photograph", true,
         [&](const QString &path) {
             // The cache is told first, and then the file goes away, so nothing can be decoded for
             // it any more.
             cache.Forget(path);
             QFile::remove(path);
         },
         QColor()},
    };
    // Every row writes fresh files under the same two names, so a picture kept from an earlier row
    // would be an earlier version of the same path; Clear at the end of the row starts the next
    // one empty.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString current = Write(QStringLiteral("current.jpg"), Qt::red);
        const QString next = Write(QStringLiteral("next.jpg"), Qt::blue);
        // Red is current and blue is decoded ahead as its neighbour.
        cache.Take(current, kScreen);
        cache.KeepAround({current, next});
        // Without this wait the change can happen while the blue decode is still running.
        if (row.waitFirst)
            cache.WaitUntilIdle();
        row.change(next);
        // Taken straight after the change, before any decode of the new content has been waited
        // for.
        const CPhotoCache::Picture picture = cache.Take(next, kScreen);
        cache.KeepAround({next, current});
        cache.WaitUntilIdle();
        // An invalid colour marks the deleted case, where neither a rendition nor a full image may
        // come back.
        if (!row.shown.isValid()) {
            EXPECT_TRUE(picture.IsNull());
            EXPECT_TRUE(cache.Full(next).isNull());
        } else {
            EXPECT_TRUE(Shows(picture.image, row.shown));
            EXPECT_TRUE(Shows(cache.Full(next), row.shown));
            EXPECT_TRUE(Shows(cache.Take(next, kScreen).image, row.shown));
        }
        cache.Clear();
    }
}

} // namespace
