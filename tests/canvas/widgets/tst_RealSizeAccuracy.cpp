// Real size as a ruler would check it: a photograph measured at 10 image pixels per millimetre
// with a 100 x 60 mm black feature, shown at real size after a card calibration, must cover
// 100 and 60 mm times the calibrated densities in device pixels. CTest runs this program at
// the scale factors 1, 1.25 and 2 (QT_SCALE_FACTOR), on a panel whose two densities differ.
#include "ScreenCalibration.h"
#include "VmEditCtrl.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr double kPhotoScale = 10.0; // image pixels per millimetre
const QRect kFeature(100, 100, 1000, 600); // image pixels: 100 x 60 mm

// Length of the dark run through `through` along a row (horizontal) or a column.
int DarkRun(const QImage &image, QPoint through, bool horizontal)
{
    const auto dark = [&](int x, int y) {
        return qGray(image.pixel(x, y)) < 128;
    };
    int run = 0;
    const int extent = horizontal ? image.width() : image.height();
    for (int i = 0; i < extent; ++i)
        run += horizontal ? dark(i, through.y()) : dark(through.x(), i);
    return run;
}

TEST(RealSizeAccuracy, HundredMillimetresAreHundredCalibratedMillimetres)
{
    QTemporaryDir dir;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(Qt::white);
    {
        QPainter painter(&photo);
        painter.fillRect(kFeature, Qt::black);
    }
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));

    CVmEditCtrl canvas;
    canvas.resize(800, 600);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    ASSERT_TRUE(canvas.LoadImage(path));
    const double ratio = canvas.devicePixelRatioF();

    // The user sized the card to 404 x 252 device pixels: 4.72 and 4.67 per millimetre.
    const ScreenCalibration card
        = FromCardRectangle(qRound(404 / ratio), qRound(252 / ratio), ratio);
    canvas.SetScreenCalibration(card.PixelPerMilliX, card.PixelPerMilliY);
    ASSERT_TRUE(canvas.ShowRealSize(kPhotoScale));

    const QImage shot = canvas.grab().toImage();
    const QPointF centre = canvas.GetView().ToScreen(QPointF(kFeature.center())) * ratio;
    const double width = DarkRun(shot, centre.toPoint(), true);
    const double height = DarkRun(shot, centre.toPoint(), false);
    EXPECT_NEAR(width, 100.0 * card.PixelPerMilliX, 1.0) << "scale factor " << ratio;
    EXPECT_NEAR(height, 60.0 * card.PixelPerMilliY, 1.0) << "scale factor " << ratio;
    RecordProperty("ScaleFactor", QString::number(ratio).toStdString());
    RecordProperty("WidthErrorDevicePixels",
                   QString::number(width - 100.0 * card.PixelPerMilliX).toStdString());
    RecordProperty("HeightErrorDevicePixels",
                   QString::number(height - 60.0 * card.PixelPerMilliY).toStdString());
}

// Half and twice the real size are the real size on a screen half and twice as dense; one image
// pixel on one device pixel is "actual pixels", whatever the scale factor.
TEST(RealSizeAccuracy, MultiplesOfRealSizeAndActualPixels)
{
    QTemporaryDir dir;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(Qt::white);
    QPainter(&photo).fillRect(kFeature, Qt::black);
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));
    CVmEditCtrl canvas;
    canvas.resize(800, 600);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    ASSERT_TRUE(canvas.LoadImage(path));
    const double ratio = canvas.devicePixelRatioF();
    canvas.SetScreenCalibration(4.0, 4.0);

    for (double multiple : {0.5, 2.0}) {
        SCOPED_TRACE(multiple);
        ASSERT_TRUE(canvas.ShowRealSize(kPhotoScale, multiple));
        EXPECT_EQ(canvas.GetRealSizeMultiple(), multiple);
        const QImage shot = canvas.grab().toImage();
        const QPointF centre = canvas.GetView().ToScreen(QPointF(kFeature.center())) * ratio;
        // 60 mm at 4 device pixels per millimetre, times the multiple (the height fits both).
        EXPECT_NEAR(DarkRun(shot, centre.toPoint(), false), 60.0 * 4.0 * multiple, 1.0);
        canvas.resize(700, 500); // a resize keeps the multiple
        EXPECT_EQ(canvas.GetViewMode(), int(CVmEditCtrl::ViewRealSize));
        EXPECT_DOUBLE_EQ(canvas.GetZoom(), 4.0 * multiple / ratio / kPhotoScale);
        canvas.resize(800, 600);
    }
    EXPECT_FALSE(canvas.ShowRealSize(kPhotoScale, 0.0));
    EXPECT_FALSE(canvas.IsActualPixels());
    canvas.ShowActualPixels();
    EXPECT_TRUE(canvas.IsActualPixels());
    EXPECT_DOUBLE_EQ(canvas.GetZoom() * ratio, 1.0);
}

} // namespace
