// The canvas showing a half-size rendition of a 2000 x 1000 photograph in an 800 x 600 client:
// it fits like the full image, and whatever needs the pixels gets the full image first.
#include "VmEditCtrl.h"
#include "helper_Canvas.h"

#include <QTest>

#include <functional>
#include <gtest/gtest.h>

namespace {

// The version is handed over with the rendition, and full images supplied for any other version
// are refused.
constexpr quint64 kVersion = 7;

// Every test starts with an 800 × 600 canvas showing the 1000 × 500 rendition of a 2000 × 1000
// photograph. `asked` counts each time the canvas calls the loader for the full image.
class CanvasRendition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        canvas.resize(800, 600);
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
        ShowRendition();
    }

    void ShowRendition()
    {
        // The count is reset so that each row checks its own single load.
        asked = 0;
        ASSERT_TRUE(
            canvas.ShowPicture(QStringLiteral("photo"), rendition, full.size(), kVersion, [this] {
                ++asked;
                return full;
            }));
    }

    QTemporaryDir dir;
    // `full` is declared before `rendition`, which is scaled from it, so this member order must
    // stay.
    const QImage full = MakeProductPhoto(2000, 1000);
    const QImage rendition
        = full.scaled(1000, 500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    CVmEditCtrl canvas;
    int asked = 0;
};

TEST_F(CanvasRendition, FitsAndPaintsLikeTheFullImageWithoutIt)
{
    EXPECT_TRUE(canvas.ShowsRendition());
    EXPECT_EQ(canvas.GetImageSize(), QSize(2000, 1000));
    // Fitting uses the full size: 800 / 2000 = 0.4, and 1000 × 0.4 = 400 high, centred at (600 -
    // 400) / 2 = 100.
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.4);
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetY, 100);
    canvas.repaint();
    // At 0.4 the half-size rendition is drawn at 0.8 of its own pixels, so it is never enlarged
    // and the loader is not needed.
    EXPECT_EQ(asked, 0) << "the fitted view does not enlarge the rendition";
    EXPECT_TRUE(canvas.ShowsRendition());

    EXPECT_FALSE(canvas.SupplyFullImage(kVersion + 1, full)) << "of another file version";
    EXPECT_FALSE(canvas.SupplyFullImage(kVersion, rendition)) << "not the photograph's size";
    EXPECT_TRUE(canvas.ShowsRendition());
    // A full image of the right version and size is accepted, replaces the rendition without
    // copying its pixels, and leaves the loader uncalled.
    EXPECT_TRUE(canvas.SupplyFullImage(kVersion, full));
    EXPECT_FALSE(canvas.ShowsRendition());
    EXPECT_EQ(canvas.GetBaseImage().cacheKey(), full.cacheKey());
    EXPECT_EQ(asked, 0);
}

// Each action starts again from the rendition. It must call the loader exactly once and leave the
// canvas on the full image, whose size afterwards is given per row.
TEST_F(CanvasRendition, WhatNeedsThePixelsGetsTheFullImage)
{
    struct Row
    {
        const char *name;
        std::function<void()> act;
        QSize pixels; // of the picture afterwards
    };
    const QString saved = dir.filePath(QStringLiteral("saved.png"));
    const std::vector<Row> rows {
        {"colour", [&] { canvas.SetColour(20, 0); }, QSize(2000, 1000)},
        {"crop in image pixels",
         [&] {
             canvas.SetTool(CVmEditCtrl::ToolCrop);
             // The frame is in full-image pixels, so the crop yields 1000 × 500 even though the
             // rendition has only half that.
             canvas.SetCropFrame(QRectF(100, 100, 1000, 500));
             canvas.CropOk();
         },
         QSize(1000, 500)},
        {"save",
         [&] {
             ASSERT_TRUE(canvas.SaveWorkingImage(saved));
             EXPECT_EQ(QImage(saved).size(), QSize(2000, 1000));
         },
         QSize(2000, 1000)},
        {"thumbnail", [&] { EXPECT_EQ(canvas.MakeThumbnail().size(), QSize(140, 70)); },
         QSize(2000, 1000)},
        {"zoom past the rendition",
         [&] {
             // Zoom 1.0 shows more pixels than the half-size rendition holds, so painting needs
             // the full image.
             canvas.SetZoom(1.0);
             canvas.repaint();
         },
         QSize(2000, 1000)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ShowRendition();
        row.act();
        EXPECT_FALSE(canvas.ShowsRendition());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(canvas.GetBaseImage().size(), row.pixels);
    }
}

} // namespace
