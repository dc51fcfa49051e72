// The canvas as the document's surface with decoded pictures: a JPEG far larger than the
// canvas is shown from a rendition first, and its full image replaces it when decoded.
#include "CanvasSurface.h"
#include "ImgFile.h"
#include "PhotoCache.h"
#include "VmEditCtrl.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(CanvasSurface, ShowsARenditionUntilTheFullImageComes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(2400, 1600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    CImgFile photo;
    photo.workingPath = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(picture.save(photo.workingPath, "JPEG", 90));

    CVmEditCtrl canvas;
    canvas.resize(600, 400);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    CPhotoCache pictures;
    CCanvasSurface surface(canvas);
    ASSERT_TRUE(surface.Show(photo, pictures));
    EXPECT_TRUE(canvas.ShowsRendition());
    EXPECT_EQ(surface.PixelSize(), QSize(2400, 1600));
    EXPECT_EQ(surface.ShownPath(), photo.workingPath);

    pictures.KeepAround({photo.workingPath});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.ShowsRendition(); }, 5000));
    EXPECT_EQ(surface.Pixels().size(), QSize(2400, 1600));
}
