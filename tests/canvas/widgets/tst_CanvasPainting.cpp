// What the canvas paints around and over a photograph: white margins beside a fitted photo,
// and the crop tool's rectangle lightening the photo behind it.
#include "ScreenRect.h"
#include "UbImgButton.h"
#include "VmEditCtrl.h"
#include "helper_Canvas.h"

#include <gtest/gtest.h>

TEST(CanvasPainting, MarginsStayWhiteAndTheCropRectangleLightensThePhoto)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("bag.jpg"));
    ASSERT_TRUE(MakeProductPhoto(3000, 2000).save(photo, "JPEG", 92));

    CVmEditCtrl canvas;
    canvas.resize(900, 560);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    ASSERT_TRUE(canvas.LoadImage(photo));
    canvas.SetTool(CVmEditCtrl::ToolCrop);
    ASSERT_TRUE(canvas.CropOkButton()->isVisible());
    const QImage shot = canvas.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(900, 560));

    // White margins left and right of the fitted 3:2 photo (scale 0.28, 840 wide).
    EXPECT_EQ(shot.pixel(5, 280), qRgb(255, 255, 255));
    // The crop rectangle sits over the dark body of the bag and lightens it.
    const QPoint inside
        = canvas.CropFrame().GetScreenRect(canvas.GetView()).ToQRect().topLeft() + QPoint(8, 8);
    EXPECT_GT(qGray(shot.pixel(inside)), 150);
}
