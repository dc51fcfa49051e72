// Pictures made in lent memory: the memory goes round only when no copy of a picture is left,
// and a decode into it carries nothing of the picture that had it before.
#include "ImageFiles.h"
#include "JpegCodec.h"
#include "PictureMemory.h"

#include <QColorSpace>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A new picture reuses the old pixels only when no QImage still shares them and the size matches.
// The three rows cover the reuse case and one blocker of each kind.
TEST(PictureMemory, MemoryGoesRoundOnlyWhenTheLastCopyIsGone)
{
    const QSize size(64, 48);
    const struct
    {
        const char *rowName;
        bool keepACopy;
        QSize nextSize;
        bool reused;
    } rows[] = {
        {"same size, no copy left", false, size, true},
        {"a copy still shown", true, size, false},
        {"another size", false, QSize(48, 65), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rowName);
        // One picture's worth of memory per row, so any reuse can only be of the first picture's
        // pixels.
        CPictureMemory memory(1);
        QImage copy;
        // Remembers the first picture's pixel address. Reuse is judged by address identity, not by
        // pixel values.
        const uchar *first = nullptr;
        {
            // The inner block ends the picture's life, so its memory can go back unless the copy
            // still shares it.
            QImage picture = memory.NewPicture(size, QImage::Format_RGB32);
            ASSERT_FALSE(picture.isNull());
            picture.fill(Qt::red);
            first = picture.constBits();
            if (row.keepACopy)
                copy = picture;
        }
        const QImage next = memory.NewPicture(row.nextSize, QImage::Format_RGB32);
        ASSERT_FALSE(next.isNull());
        // In the other-size row 48×65 differs from 64×48, so new memory is expected even though no
        // copy is left.
        EXPECT_EQ(next.constBits() == first, row.reused);
        if (row.keepACopy) {
            // The copy still reads red, so the second picture did not take the memory out from
            // under it.
            EXPECT_EQ(copy.pixel(0, 0), qRgb(255, 0, 0));
        }
    }
}

TEST(PictureMemory, PicturesMayOutliveIt)
{
    QImage kept;
    {
        // With a count of 2, a third NewPicture while both earlier pictures are alive returns a
        // null image.
        CPictureMemory memory(2);
        QImage given = memory.NewPicture(QSize(8, 8), QImage::Format_ARGB32);
        kept = memory.NewPicture(QSize(8, 8), QImage::Format_RGB32);
        EXPECT_TRUE(memory.NewPicture(QSize(8, 8), QImage::Format_Indexed8).isNull());
    }
    // kept is written after the CPictureMemory that made it is destroyed. Its pixels must still be
    // valid memory.
    kept.fill(Qt::blue); // the leak checker and the address checker watch this one's memory
    EXPECT_EQ(kept.pixel(7, 7), qRgb(0, 0, 255));
}

TEST(PictureMemory, ADecodeInLentMemoryCarriesOnlyItsOwnMetadata)
{
    // The JPEG path is turned on first; without TurboJPEG the test cannot decode in lent memory
    // and skips.
    JpegCodec::SetEnabled(true);
    if (!JpegCodec::IsAvailable())
        GTEST_SKIP() << "built without TurboJPEG";
    QTemporaryDir dir;
    // This picture carries a Display P3 colour space and a 600 dpi density. The plain one carries
    // neither, so anything left over from the first would show in the second.
    QImage stated(40, 30, QImage::Format_RGB32);
    stated.fill(qRgb(200, 120, 40));
    stated.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    stated.setDotsPerMeterX(23622); // 600 dpi
    stated.setDotsPerMeterY(23622);
    QImage plain(40, 30, QImage::Format_RGB32);
    plain.fill(qRgb(20, 60, 220));
    const QString statedPath = dir.filePath(QStringLiteral("stated.jpg"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(SaveImageFile(95, stated, statedPath, QStringLiteral("jpg")));
    ASSERT_TRUE(SaveImageFile(95, plain, plainPath, QStringLiteral("jpg")));
    QByteArray statedBytes, plainBytes;
    ASSERT_TRUE(ReadImageFileBytes(statedPath, &statedBytes));
    ASSERT_TRUE(ReadImageFileBytes(plainPath, &plainBytes));

    // A single buffer, so the plain decode lands in the memory the stated decode just gave back.
    CPictureMemory memory(1);
    const uchar *first = nullptr;
    {
        const QImage decoded = DecodeUprightImage(statedBytes, QSize(), &memory);
        ASSERT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
        first = decoded.constBits();
    }
    const QImage reused = DecodeUprightImage(plainBytes, QSize(), &memory);
    const QImage fresh = DecodeUprightImage(plainBytes);
    // The same address proves the memory was reused. The checks after it compare pixels, colour
    // space and density with a decode into new memory, so nothing of the P3, 600 dpi picture leaks
    // through.
    EXPECT_EQ(reused.constBits(), first);
    EXPECT_EQ(reused, fresh);
    EXPECT_EQ(reused.colorSpace(), fresh.colorSpace());
    EXPECT_EQ(reused.dotsPerMeterX(), fresh.dotsPerMeterX());
    EXPECT_EQ(reused.dotsPerMeterY(), fresh.dotsPerMeterY());
}
