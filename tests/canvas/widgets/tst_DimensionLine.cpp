// A dimension line drawn on the canvas as a user draws it: armed, then pressed and dragged over
// the photograph. Its label follows the photograph's scale. The picture is kept in the build
// folder, and in $VM_SCREENSHOT_DIR when set.
#include "DrDimension.h"
#include "VmEditCtrl.h"
#include "helper_Canvas.h"

#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

TEST(DimensionLine, DrawnWithTheMouseAndLabelledAtThePhotographsScale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("bag.jpg"));
    ASSERT_TRUE(MakeProductPhoto(3000, 2000).save(photo, "JPEG", 92));

    CVmEditCtrl canvas;
    canvas.resize(900, 600);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    ASSERT_TRUE(canvas.LoadImage(photo));
    canvas.SetPhotoScale(10); // 3000 x 2000 image pixels of a 300 x 200 mm bag

    canvas.ArmDimension(LengthUnit::Millimetre);
    const QPoint from(150, 520);
    const QPoint to(750, 520);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), QPointF(canvas.mapToGlobal(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &move);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, to);

    ASSERT_EQ(canvas.GetAnnotations().Count(), 1);
    const auto *dimension = dynamic_cast<const CDrDimension *>(canvas.GetAnnotations().GetAt(0));
    ASSERT_NE(dimension, nullptr);
    EXPECT_EQ(dimension->Kind(), DrawKind::Dimension);
    // 600 screen pixels at the fit's scale are that many image pixels over 10 per millimetre.
    const double imagePixels = 600 / canvas.GetView().ScaleX;
    EXPECT_NEAR(dimension->ImageLength(), imagePixels, 1 / canvas.GetView().ScaleX);
    EXPECT_EQ(CDrDimension::Label(dimension->ImageLength(), 10, dimension->Unit),
              QStringLiteral("%1 mm").arg(dimension->ImageLength() / 10, 0, 'f', 1));

    // The properties panel styles it as a line.
    canvas.Select(canvas.GetAnnotations().GetAt(0));
    CLinePropInfo style;
    style.Color = 0x2020E0;
    style.Thickness = 2;
    EXPECT_TRUE(canvas.ApplyLineStyle(style));
    EXPECT_EQ(dimension->Properties.Color, 0x2020E0);

    canvas.Select(nullptr);
    const QImage shot = canvas.grab().toImage();
    const QString file = QStringLiteral("dimension-line-x%1.png").arg(canvas.devicePixelRatioF());
    ASSERT_TRUE(shot.save(QStringLiteral(VM_TEST_BINARY_DIR "/") + file));
    const QString keep = qEnvironmentVariable("VM_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        ASSERT_TRUE(shot.save(keep + QLatin1Char('/') + file));
    }
}
