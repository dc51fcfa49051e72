// The dimension line: its label at known scales, after a crop, and as a copy.
#include "DrDimension.h"
#include "DrMgr.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(DrDimension, LabelsItsRealLength)
{
    struct Row
    {
        const char *name;
        double imagePixels, photoScale;
        LengthUnit unit;
        const char *label;
    };
    const Row rows[] = {
        {"a card's width at 10 px/mm", 856, 10, LengthUnit::Millimetre, "85.6 mm"},
        {"rounded to a tenth", 1000.4, 3, LengthUnit::Millimetre, "333.5 mm"},
        {"inches", 254, 10, LengthUnit::Inch, "1.00 inch"},
        {"a scale typed in inches states millimetres", 1000, 39.37, LengthUnit::Millimetre,
         "25.4 mm"},
        {"an unmeasured photograph", 856, 0, LengthUnit::Millimetre, "축척 없음"},
        {"a damaged scale", 856, std::nan(""), LengthUnit::Inch, "축척 없음"},
    };
    // The row name is streamed after each check so that a failure names its row.
    for (const Row &row : rows)
        EXPECT_EQ(CDrDimension::Label(row.imagePixels, row.photoScale, row.unit),
                  QString::fromUtf8(row.label))
            << row.name;
}

TEST(DrDimension, KeepsItsLengthThroughACropAndACopy)
{
    CDrMgr list;
    // The list is both the owner passed in and the container that receives the object.
    auto *dimension = new CDrDimension(&list, LengthUnit::Inch);
    dimension->X1 = 300;
    dimension->Y1 = 400;
    dimension->X2 = 600;
    dimension->Y2 = 800; // 500 image pixels
    list.AddTail(dimension);
    // A crop moves the picture's origin: the line moves with the detail it lies on.
    dimension->Offset(-250, -350);
    // Offset shifts both ends by the same amount, 300 - 250 = 50 and 800 - 350 = 450, so only the
    // position changes.
    EXPECT_EQ(QLineF(dimension->X1, dimension->Y1, dimension->X2, dimension->Y2),
              QLineF(50, 50, 350, 450));
    // The length is the straight distance between the ends, √(300² + 400²) = 500, so a crop leaves
    // it unchanged.
    EXPECT_DOUBLE_EQ(dimension->ImageLength(), 500);

    CDrMgr copy;
    CDrMgr::CopyList(list, copy);
    // A dynamic_cast checks that the copy is still a dimension and not just a base object.
    const auto *copied = dynamic_cast<const CDrDimension *>(copy.GetAt(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Kind(), DrawKind::Dimension);
    EXPECT_EQ(copied->Unit, LengthUnit::Inch);
    // At 19.685 pixels per millimetre, 500 pixels are 25.4 mm, so the copy kept both its length
    // and its inch unit.
    EXPECT_EQ(CDrDimension::Label(copied->ImageLength(), 19.685, copied->Unit),
              QStringLiteral("1.00 inch"));
}

TEST(DrDimension, DrawsItsTicksAndLabelBesideTheLine)
{
    // No unit is given here, and the failure message expects 160 pixels over PhotoScale 2, which
    // is "80.0 mm".
    CDrDimension dimension;
    dimension.X1 = 20;
    dimension.Y1 = 100;
    dimension.X2 = 180;
    dimension.Y2 = 100;
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        ViewTransform view;
        view.PhotoScale = 2;
        dimension.Draw(painter, view);
    }
    // The ticks cross the line at both ends; the label sits above the middle, clear of it.
    EXPECT_EQ(picture.pixelColor(20, 96), QColor(Qt::black));
    // The ticks reach at least 4 pixels above the start and 4 pixels below the end of the line at
    // y = 100.
    EXPECT_EQ(picture.pixelColor(180, 104), QColor(Qt::black));
    int inked = 0;
    // This counts dark pixels, with lightness under 128, in a band 40 pixels wide around the
    // midpoint x = 100, just above the line.
    for (int y = 70; y < 97; ++y)
        for (int x = 80; x < 120; ++x)
            inked += picture.pixelColor(x, y).lightness() < 128;
    EXPECT_GT(inked, 10) << "the label \"80.0 mm\" above the line";
    int below = 0;
    // The same band below the line must stay blank, so the label is drawn on one side only.
    for (int y = 105; y < 130; ++y)
        for (int x = 80; x < 120; ++x)
            below += picture.pixelColor(x, y).lightness() < 128;
    EXPECT_EQ(below, 0);
}

} // namespace
