// The editing canvas driven the way a user drives it: real widget, offscreen platform, mouse
// and key events, a 2000 x 1000 photograph in an 800 x 600 client (fit scale 0.4, corner at
// client (0, 100)).
#include "DrComment.h"
#include "DrLine.h"
#include "DrTextBox.h"
#include "DrTextCtrl.h"
#include "UbImgButton.h"
#include "VmEditCtrl.h"
#include "helper_Canvas.h"

#include <QDialog>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test loads a freshly written photograph into a shown 800 x 600 canvas, exposed before
// LoadImage. The photo path is kept for tests that load it again.
class Canvas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        photo = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(MakeProductPhoto(2000, 1000).save(photo));
        canvas.resize(800, 600);
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
        ASSERT_TRUE(canvas.LoadImage(photo));
    }

    // Client position of an image point.
    QPoint At(double ix, double iy) const
    {
        // Maps through the current view, so it stays right after zooms, pans and real size;
        // toPoint rounds to the nearest pixel.
        return canvas.GetView().ToScreen(QPointF(ix, iy)).toPoint();
    }

    QTemporaryDir dir;
    QString photo;
    CVmEditCtrl canvas;
};

TEST_F(Canvas, LoadFitsTheWholePhoto)
{
    EXPECT_EQ(canvas.GetImageSize().width(), 2000);
    EXPECT_EQ(canvas.GetImageSize().height(), 1000);
    EXPECT_EQ(canvas.GetViewMode(), CVmEditCtrl::ViewFit);
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.4);
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleY, 0.4);
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetX, 0);
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetY, 100);
    EXPECT_FALSE(canvas.IsModified());

    // Fitting follows the window while the mode is fit.
    canvas.resize(1000, 600);
    // At 1000 x 600 the fit is min(1000 / 2000, 600 / 1000) = 0.5. The image is then 500 high,
    // centred at (600 - 500) / 2 = 50.
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.5);
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetX, 0);
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetY, 50);

    // Loading another photo forgets the annotations and tells the parent the selection is gone.
    ASSERT_TRUE(canvas.AddComment());
    // AddComment selects the new comment; the text keeps it from being dropped as empty.
    static_cast<CDrComment *>(canvas.GetSelection())->SetText(QStringLiteral("old"));
    QSignalSpy notes(&canvas, &CVmEditCtrl::selectionChanged);
    ASSERT_TRUE(canvas.LoadImage(photo));
    EXPECT_EQ(canvas.GetSelection(), nullptr);
    EXPECT_EQ(canvas.GetAnnotations().Count(), 0);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).value<CDrObject *>(), nullptr);

    // A file that cannot be decoded leaves the canvas empty.
    const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
    // Text bytes under a .jpg name make decoding fail despite the extension.
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // The failed load also discards the photo loaded before it.
    EXPECT_FALSE(canvas.LoadImage(junk));
    EXPECT_FALSE(canvas.HasImage());
    EXPECT_EQ(canvas.GetImageSize().width(), 0);
}

TEST_F(Canvas, ZoomStepsFromTheFitScale)
{
    // 0.4 counts as level 0.5: in gives 0.7, out 0.3; the client centre stays on its point.
    const QPointF centre(400, 300);
    const QPointF under = canvas.GetView().ToImage(centre);
    // ZoomIn switches to free mode and keeps the image point under the client centre within 1e-9.
    EXPECT_TRUE(canvas.ZoomIn());
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.7);
    EXPECT_EQ(canvas.GetViewMode(), CVmEditCtrl::ViewFree);
    EXPECT_NEAR(canvas.GetView().ToImage(centre).x(), under.x(), 1e-9);
    EXPECT_NEAR(canvas.GetView().ToImage(centre).y(), under.y(), 1e-9);
    // Back to fit at 0.4, so ZoomOut starts from the same level.
    canvas.FitToWindow();
    EXPECT_TRUE(canvas.ZoomOut());
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.3);

    // The test treats 100 and 0.01 as the ends: a step beyond them returns false and leaves the
    // scale as it was.
    canvas.SetZoom(100);
    EXPECT_FALSE(canvas.ZoomIn());
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 100);
    canvas.SetZoom(0.01);
    EXPECT_FALSE(canvas.ZoomOut());
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.01);
}

TEST_F(Canvas, RealSizeNeedsCalibrationAndScale)
{
    EXPECT_FALSE(canvas.ShowRealSize(10)); // no calibration
    canvas.SetScreenCalibration(4, 4);
    // Zero, negative, NaN and infinite photo scales are refused, leaving fit mode and a stored
    // photo scale of 0.
    for (const double scale : {0.0, -10.0, qQNaN(), qInf()}) {
        EXPECT_FALSE(canvas.ShowRealSize(scale)) << scale;
        EXPECT_EQ(canvas.GetViewMode(), CVmEditCtrl::ViewFit) << scale;
        EXPECT_EQ(canvas.GetPhotoScale(), 0.0) << scale;
    }
    QSignalSpy views(&canvas, &CVmEditCtrl::viewChanged);
    // 4 pixels per millimetre over 10 image pixels per millimetre gives 0.4 on both axes.
    // viewChanged fires once, with the mode in argument 2.
    EXPECT_TRUE(canvas.ShowRealSize(10));
    EXPECT_EQ(canvas.GetViewMode(), CVmEditCtrl::ViewRealSize);
    ASSERT_EQ(views.count(), 1);
    EXPECT_EQ(views.at(0).at(2).toInt(), int(CVmEditCtrl::ViewRealSize));
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.4);
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleY, 0.4);
    // A resize keeps real size and re-centres.
    canvas.resize(1000, 600);
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.4);
    // The 800-pixel-wide image at 0.4 is centred in 1000: (1000 - 800) / 2 = 100.
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetX, 100);
}

TEST_F(Canvas, PressOutsideThePhotoClearsTheSelectionAndStartsNoDrag)
{
    ASSERT_TRUE(canvas.AddComment());
    static_cast<CDrComment *>(canvas.GetSelection())->SetText(QStringLiteral("stays"));
    QSignalSpy notes(&canvas, &CVmEditCtrl::selectionChanged);
    const ViewTransform before = canvas.GetView();
    // Client y 50 is above the photo, whose top is at y 100.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(600, 50)); // above it
    EXPECT_EQ(canvas.GetSelection(), nullptr);
    EXPECT_FALSE(canvas.IsDragging());
    // After a press off the photo, the move and release change no offset.
    SendMouse(&canvas, QEvent::MouseMove, QPoint(650, 80), Qt::LeftButton);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(650, 80));
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetX, before.OffsetX);
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetY, before.OffsetY);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).value<CDrObject *>(), nullptr);
    EXPECT_EQ(canvas.GetAnnotations().Count(), 1); // a comment with text survives deselection
}

TEST_F(Canvas, DraggingOnThePhotoPansWithTheFastPath)
{
    const double x0 = canvas.GetView().OffsetX, y0 = canvas.GetView().OffsetY;
    // A press on the photo with nothing under it starts a pan, painted with the fast path while it
    // lasts.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    EXPECT_TRUE(canvas.IsDragging());
    EXPECT_TRUE(canvas.DrawsFast());
    SendMouse(&canvas, QEvent::MouseMove, QPoint(430, 310), Qt::LeftButton);
    SendMouse(&canvas, QEvent::MouseMove, QPoint(450, 320), Qt::LeftButton);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(450, 320));
    EXPECT_FALSE(canvas.IsDragging());
    EXPECT_FALSE(canvas.DrawsFast());
    // Offsets follow the total travel, (450, 320) - (400, 300) = (50, 20).
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetX, x0 + 50);
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetY, y0 + 20);
    EXPECT_EQ(canvas.GetViewMode(), CVmEditCtrl::ViewFit); // panning does not change the mode

    // A release that never arrives (button let go elsewhere, window hidden) ends the drag.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    // A move arriving with no button held means the release was missed: the drag ends there
    // without panning.
    SendMouse(&canvas, QEvent::MouseMove, QPoint(410, 300), Qt::NoButton);
    EXPECT_FALSE(canvas.IsDragging());
    EXPECT_FALSE(canvas.DrawsFast());
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetX, x0 + 50); // that move did not pan
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    // Hiding the canvas also ends a drag in progress.
    canvas.hide();
    EXPECT_FALSE(canvas.IsDragging());
    canvas.show();
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));

    // The pan tool pans anywhere, also outside the photo.
    canvas.SetTool(CVmEditCtrl::ToolPan);
    // (10, 10) to (0, 0) pans by (-10, -10), from x0 + 50, y0 + 20 to x0 + 40, y0 + 10. The press
    // at y 10 lies above the photo's top, now at 120.
    Drag(&canvas, QPoint(10, 10), QPoint(0, 0));
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetX, x0 + 40);
    EXPECT_DOUBLE_EQ(canvas.GetView().OffsetY, y0 + 10);
}

TEST_F(Canvas, TextBoxKeepsItsScreenSizeAtScaleTwo)
{
    // At zoom 2 a new box is 250 x 40 on screen, centred on (400, 300): left 275, top 280. In the
    // image that is 250 / 2 by 40 / 2.
    canvas.SetZoom(2);
    ASSERT_TRUE(canvas.AddTextBox(CTextBoxPropInfo()));
    auto *box = dynamic_cast<CDrTextBox *>(canvas.GetSelection());
    ASSERT_NE(box, nullptr);
    const ScreenRect r = box->GetScreenRect(canvas.GetView());
    EXPECT_EQ(r.Width(), 250);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_EQ(r.left, 400 - 125);
    EXPECT_EQ(r.top, 300 - 20);
    const QRectF image = box->GetImageRect(canvas.GetView());
    EXPECT_DOUBLE_EQ(image.width(), 125);
    EXPECT_DOUBLE_EQ(image.height(), 20);
    // The editor lies over the box, 6 pixels inside it.
    ASSERT_NE(canvas.Editor(), nullptr);
    EXPECT_TRUE(canvas.IsEditing());
    // The inset is 6 on each side: 250 - 12 = 238 wide, 40 - 12 = 28 high.
    EXPECT_EQ(canvas.Editor()->geometry(), QRect(r.left + 6, r.top + 6, 238, 28));
    EXPECT_EQ(canvas.Editor()->GetControlId(), 4096);
}

TEST_F(Canvas, EnterInTheEditorMakesTwoLinesAndAClickOutsideStoresThem)
{
    ASSERT_TRUE(canvas.AddTextBox(CTextBoxPropInfo()));
    auto *box = static_cast<CDrTextBox *>(canvas.GetSelection());
    CDrTextCtrl *editor = canvas.Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("bag"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("30 cm"));
    EXPECT_EQ(editor->GetText(), QStringLiteral("bag\n30 cm"));
    EXPECT_TRUE(box->Text.isEmpty()); // reaches the box only when editing ends

    // A click on the photo away from the box ends editing, removes the editor and copies its text
    // into the box.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
    EXPECT_FALSE(canvas.IsEditing());
    EXPECT_EQ(canvas.Editor(), nullptr);
    EXPECT_EQ(box->Text, QStringLiteral("bag\n30 cm"));
    EXPECT_TRUE(box->Text.contains(QLatin1Char('\n')));

    // The box draws the text on two lines: about twice the inked height of one line.
    box->Height = 120;
    box->Properties.BackColor = 0xFFFFFF;
    // Counts screen rows inside the box, 2 pixels in from each edge, that hold any pixel darker
    // than grey 96. The white background leaves the text as what gets counted.
    const auto inkedRows = [&] {
        const QImage shot = canvas.grab().toImage();
        const ScreenRect r = box->GetScreenRect(canvas.GetView());
        int rows = 0;
        for (int y = r.top + 2; y < r.bottom - 2; ++y) {
            bool ink = false;
            for (int x = r.left + 2; x < r.right - 2 && !ink; ++x)
                ink = qGray(shot.pixel(x, y)) < 96;
            rows += ink;
        }
        return rows;
    };
    const int two = inkedRows();
    box->Text = QStringLiteral("bag 30 cm");
    const int one = inkedRows();
    EXPECT_GT(one, 3);
    // Two lines must ink more than one and a half times the rows of the same words on one line,
    // and one line more than 3 rows.
    EXPECT_GT(two, one * 3 / 2);

    // Double-clicking the box opens the editor again with its text.
    canvas.Select(box);
    const ScreenRect r = box->GetScreenRect(canvas.GetView());
    // (100, 20) from the box's corner lies in its body; a double click there reopens the editor
    // with the stored text.
    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 100, r.top + 20));
    ASSERT_NE(canvas.Editor(), nullptr);
    EXPECT_EQ(canvas.Editor()->GetText(), box->Text);
}

TEST_F(Canvas, EndingTheEditKeepsTheTextAlsoOnEscapeInADialog)
{
    QDialog dialog;
    dialog.resize(800, 600);
    // A QDialog closes on Escape. Here Escape in the editor must only end the edit, keep the typed
    // text and leave the dialog open.
    canvas.setParent(&dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy edits(&canvas, &CVmEditCtrl::contentEdited);
    ASSERT_TRUE(canvas.AddTextBox(CTextBoxPropInfo()));
    QTest::keyClicks(canvas.Editor(), QStringLiteral("30 cm"));
    QTest::keyClick(canvas.Editor(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(canvas.IsEditing());
    ASSERT_EQ(canvas.GetAnnotations().Count(), 1);
    EXPECT_EQ(static_cast<CDrTextBox *>(canvas.GetAnnotations().GetAt(0))->Text,
              QStringLiteral("30 cm"));
    // Two edits: the box being added, then its text when the edit ended.
    ASSERT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.at(0).at(0).value<CanvasEdit>(), CanvasEdit::AnnotationAdded);
    EXPECT_EQ(edits.at(1).at(0).value<CanvasEdit>(), CanvasEdit::Text);
    // The local dialog would delete its child canvas when destroyed; reparenting to null leaves
    // the canvas to the fixture.
    canvas.setParent(nullptr);
}

TEST_F(Canvas, OnlyAFinishedChangeIsAnEdit)
{
    ASSERT_TRUE(canvas.AddComment());
    auto *comment = static_cast<CDrComment *>(canvas.GetSelection());
    comment->SetText(QStringLiteral("흠집"));
    canvas.Select(nullptr);
    canvas.ClearModified();
    QSignalSpy edits(&canvas, &CVmEditCtrl::contentEdited);
    // Returns the recorded edit kinds as ints and empties the spy, so each check sees only what
    // happened since the last call.
    const auto kinds = [&] {
        QList<int> out;
        for (const auto &args : edits)
            out.append(int(args.at(0).value<CanvasEdit>()));
        edits.clear();
        return out;
    };

    // A press selects without changing anything; a drag away and back changes nothing either.
    Drag(&canvas, At(1000, 500), At(1000, 500), 1);
    EXPECT_EQ(canvas.GetSelection(), comment);
    // 30 screen pixels at 0.4 move the comment 75 image pixels, to (1075, 500). The next kinds()
    // call discards this move's edits.
    Drag(&canvas, At(1000, 500), At(1000, 500) + QPoint(30, 0), 2);
    kinds();
    // Press, move away, move back, release: the comment ends where it began, so no edit is
    // reported.
    SendMouse(&canvas, QEvent::MouseButtonPress, At(1075, 500), Qt::LeftButton, Qt::LeftButton);
    SendMouse(&canvas, QEvent::MouseMove, At(1100, 520), Qt::LeftButton);
    SendMouse(&canvas, QEvent::MouseMove, At(1075, 500), Qt::LeftButton);
    SendMouse(&canvas, QEvent::MouseButtonRelease, At(1075, 500), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(kinds(), QList<int> {});

    canvas.ClearModified();
    // A net 20 x 20 move is one AnnotationChanged. It marks the document modified, but not its
    // pixels.
    Drag(&canvas, At(1075, 500), At(1075, 500) + QPoint(20, 20), 3);
    EXPECT_EQ(kinds(), QList<int> {int(CanvasEdit::AnnotationChanged)});
    EXPECT_TRUE(canvas.IsModified());
    EXPECT_FALSE(canvas.PixelsModified());

    // An armed line needs a drag to exist; a click leaves nothing behind.
    canvas.ArmLine();
    // With the line armed, a click without travel adds nothing and reports nothing.
    Drag(&canvas, At(300, 300), At(300, 300), 1);
    EXPECT_EQ(canvas.GetAnnotations().Count(), 1);
    EXPECT_EQ(kinds(), QList<int> {});
    canvas.ArmLine();
    Drag(&canvas, At(300, 300), At(800, 300));
    EXPECT_EQ(kinds(), QList<int> {int(CanvasEdit::AnnotationAdded)});

    // Annotations put in by the main window are no edit and select nothing.
    CDrMgr other;
    other.AddTail(new CDrComment(&other));
    // SetAnnotations replaces the list wholesale: one comment, no selection, no edit.
    canvas.SetAnnotations(other);
    EXPECT_EQ(canvas.GetSelection(), nullptr);
    EXPECT_EQ(canvas.GetAnnotations().Count(), 1);
    EXPECT_EQ(kinds(), QList<int> {});
}

TEST_F(Canvas, ColourPreviewAdjustsOnlyTheScreenCopy)
{
    const QPoint at = At(1000, 20);
    const QRgb original = canvas.GetWorkingImage().pixel(1000, 20);
    const auto shownRed = [&] {
        return qRed(canvas.grab().toImage().pixel(at));
    };
    canvas.PreviewColour(60, 0);
    // The repaint after a first preview builds the scaled copy, so the count taken next covers
    // only the second preview.
    canvas.repaint();
    const int built = canvas.ScaledView().RebuildCount();
    canvas.PreviewColour(40, 0);
    EXPECT_NEAR(shownRed(), std::min(255, qRed(original) + 40), 3);
    // The photograph itself was neither processed nor changed by the preview.
    EXPECT_EQ(canvas.ScaledView().RebuildCount(), built);
    EXPECT_EQ(canvas.GetWorkingImage().pixel(1000, 20), original);
    EXPECT_EQ(canvas.GetBrightness(), 0);
    EXPECT_FALSE(canvas.IsModified());

    canvas.CancelColourPreview();
    EXPECT_NEAR(shownRed(), qRed(original), 3);

    QSignalSpy edits(&canvas, &CVmEditCtrl::contentEdited);
    canvas.PreviewColour(40, 0);
    // SetColour writes the adjustment into the working image. The repeated identical call is no
    // edit, so one Colour edit is counted.
    canvas.SetColour(40, 0);
    EXPECT_EQ(qRed(canvas.GetWorkingImage().pixel(1000, 20)), std::min(255, qRed(original) + 40));
    EXPECT_NEAR(shownRed(), std::min(255, qRed(original) + 40), 3);
    canvas.SetColour(40, 0);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).value<CanvasEdit>(), CanvasEdit::Colour);
    // ClearModified makes the current pixels the saved state, so going back to 0, 0 counts as a
    // pixel change.
    canvas.ClearModified();
    EXPECT_FALSE(canvas.PixelsModified()); // the file now holds these pixels
    canvas.SetColour(0, 0);
    EXPECT_TRUE(canvas.PixelsModified());
}

TEST_F(Canvas, SavedWorkingCopyKeepsTheFormatOfItsName)
{
    const struct
    {
        const char *name;
        QByteArray magic;
    } rows[] = {
        {"copy.png", QByteArray("\x89PNG")},
        {"copy.PNG", QByteArray("\x89PNG")},
        {"copy.bmp", QByteArray("BM")},
        {"copy.jpg", QByteArray("\xFF\xD8\xFF")},
    };
    // The format follows the extension, upper case included. The first bytes are compared with the
    // PNG, BMP and JPEG signatures.
    for (const auto &row : rows) {
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        ASSERT_TRUE(canvas.SaveWorkingImage(path)) << row.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.name;
        EXPECT_TRUE(file.read(8).startsWith(row.magic)) << row.name;
    }
}

TEST_F(Canvas, DeleteInTheEditorDeletesACharacterOutsideItTheSelection)
{
    ASSERT_TRUE(canvas.AddTextBox(CTextBoxPropInfo()));
    CDrObject *box = canvas.GetSelection();
    CDrTextCtrl *editor = canvas.Editor();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Home);
    // Inside the editor, Delete removes the character after the cursor, and the box stays
    // selected.
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->GetText(), QStringLiteral("bc"));
    EXPECT_EQ(canvas.GetAnnotations().Count(), 1);
    EXPECT_EQ(canvas.GetSelection(), box);

    canvas.EndEdit();
    QSignalSpy notes(&canvas, &CVmEditCtrl::selectionChanged);
    QSignalSpy removing(&canvas, &CVmEditCtrl::objectAboutToBeRemoved);
    // With editing ended, the key goes to the canvas and removes the selected box. One removal
    // notice carries it and one selectionChanged carries null.
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_EQ(canvas.GetAnnotations().Count(), 0);
    EXPECT_EQ(canvas.GetSelection(), nullptr);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).value<CDrObject *>(), nullptr);
    ASSERT_EQ(removing.count(), 1);
    EXPECT_EQ(removing.at(0).at(0).value<CDrObject *>(), box);
}

TEST_F(Canvas, LineIsDrawnOutWithTheMouseAndDraggedByItsBody)
{
    CLinePropInfo style = canvas.LineStyle();
    style.Color = 0x0000FF;
    style.Thickness = 3;
    canvas.ApplyLineStyle(style);
    canvas.ArmLine();
    // Drag from image (500, 500) to (1500, 500) creates the line with the style set above, selects
    // it and disarms the tool.
    Drag(&canvas, At(500, 500), At(1500, 500));
    ASSERT_EQ(canvas.GetAnnotations().Count(), 1);
    auto *line = dynamic_cast<CDrLine *>(canvas.GetSelection());
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(canvas.IsLineArmed());
    EXPECT_TRUE(canvas.IsModified());
    EXPECT_DOUBLE_EQ(line->X1, 500);
    EXPECT_DOUBLE_EQ(line->Y1, 500);
    EXPECT_DOUBLE_EQ(line->X2, 1500);
    EXPECT_DOUBLE_EQ(line->Y2, 500);
    EXPECT_EQ(line->Properties.Color, 0x0000FF);
    EXPECT_EQ(line->Properties.Thickness, 3);

    // The body moves the whole line by the image-space mouse difference (40 px = 100 image px).
    Drag(&canvas, At(1000, 500), At(1000, 500) + QPoint(40, -20));
    // 40 / 0.4 = 100 and -20 / 0.4 = -50, so both ends move: x 600 and 1600, y 450.
    EXPECT_DOUBLE_EQ(line->X1, 600);
    EXPECT_DOUBLE_EQ(line->Y1, 450);
    EXPECT_DOUBLE_EQ(line->X2, 1600);
    // The end handle follows the mouse.
    Drag(&canvas, At(1600, 450), At(1600, 800));
    EXPECT_DOUBLE_EQ(line->X2, 1600);
    EXPECT_DOUBLE_EQ(line->Y2, 800);
    EXPECT_EQ(canvas.GetAnnotations().Count(), 1);
}

// Real size on a panel whose two densities differ scales the axes differently (0.4 across,
// 0.6 down here): drawing, grabbing, the text box and the crop all stay on the image.
TEST_F(Canvas, ANonSquareViewKeepsEveryToolOnTheImage)
{
    // 4 and 6 pixels per millimetre over 10 image pixels per millimetre give 0.4 across and 0.6
    // down.
    canvas.SetScreenCalibration(4, 6);
    ASSERT_TRUE(canvas.ShowRealSize(10));
    ASSERT_DOUBLE_EQ(canvas.GetView().ScaleX, 0.4);
    ASSERT_DOUBLE_EQ(canvas.GetView().ScaleY, 0.6);
    // One screen pixel is 2.5 image pixels across and 1.67 down.
    constexpr double kSlack = 2.5;

    canvas.ArmLine();
    Drag(&canvas, At(500, 400), At(1500, 400));
    auto *line = dynamic_cast<CDrLine *>(canvas.GetSelection());
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->X1, 500, kSlack);
    EXPECT_NEAR(line->Y1, 400, kSlack);
    EXPECT_NEAR(line->X2, 1500, kSlack);
    // Grabbed by its body and moved 30 screen pixels down: 50 image pixels.
    const double y = line->Y1;
    Drag(&canvas, At(1000, y), At(1000, y) + QPoint(0, 30));
    EXPECT_NEAR(line->Y1, y + 50, 0.01);
    // Off the line by 9 screen pixels down misses it, though that is 15 image pixels.
    canvas.Select(nullptr);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, At(1000, line->Y1) + QPoint(0, 9));
    EXPECT_EQ(canvas.GetSelection(), nullptr);

    // A text box keeps its screen size; in the image it is taller than it is on a square view.
    ASSERT_TRUE(canvas.AddTextBox(CTextBoxPropInfo()));
    auto *box = dynamic_cast<CDrTextBox *>(canvas.GetSelection());
    ASSERT_NE(box, nullptr);
    const ScreenRect r = box->GetScreenRect(canvas.GetView());
    EXPECT_EQ(r.Width(), 250);
    EXPECT_EQ(r.Height(), 40);
    // 250 / 0.4 = 625 image pixels wide; 40 / 0.6 is about 66.7 high.
    EXPECT_NEAR(box->GetImageRect(canvas.GetView()).width(), 250 / 0.4, kSlack);
    EXPECT_NEAR(box->GetImageRect(canvas.GetView()).height(), 40 / 0.6, kSlack);
    canvas.EndEdit();

    // The crop takes the image rectangle it shows.
    canvas.SetTool(CVmEditCtrl::ToolCrop);
    // A 1000 x 500 image rectangle set directly, cut as given despite the unequal axes.
    canvas.SetCropFrame(QRectF(QPointF(100, 100), QPointF(1100, 600)));
    canvas.CropOk();
    EXPECT_NEAR(canvas.GetImageSize().width(), 1000, kSlack);
    EXPECT_NEAR(canvas.GetImageSize().height(), 500, kSlack);
}

TEST_F(Canvas, TextBoxMovesByItsBodyAndResizesByItsMarks)
{
    ASSERT_TRUE(canvas.AddTextBox(CTextBoxPropInfo()));
    auto *box = static_cast<CDrTextBox *>(canvas.GetSelection());
    const double x = box->X, y = box->Y;
    // A press on the body ends editing and moves the box.
    const ScreenRect r = box->GetScreenRect(canvas.GetView());
    // 40 right and 20 down from a body point move the box 100 and 50 image pixels and end the
    // edit. The width, 250, does not change.
    Drag(&canvas, QPoint(r.left + 60, r.top + 20), QPoint(r.left + 100, r.top + 40));
    EXPECT_FALSE(canvas.IsEditing());
    EXPECT_NEAR(box->X, x + 100, 1e-9); // 40 screen px at scale 0.4
    EXPECT_NEAR(box->Y, y + 50, 1e-9);
    EXPECT_DOUBLE_EQ(box->Width, 250);

    // The right-middle mark resizes in screen pixels and never below 50 wide.
    const ScreenRect moved = box->GetScreenRect(canvas.GetView());
    // my is the middle row of the moved box, where the right-middle mark lies.
    const int my = moved.top + (moved.bottom - moved.top - 1) / 2;
    // From the last column, 50 pixels right widen the box from 250 to 300.
    Drag(&canvas, QPoint(moved.right - 1, my), QPoint(moved.right + 49, my));
    EXPECT_NEAR(box->Width, 300, 1);
    // Dragging the edge to 10 pixels past the left edge would leave about 10; the width stops at
    // 50.
    Drag(&canvas, QPoint(box->GetScreenRect(canvas.GetView()).right - 1, my),
         QPoint(moved.left + 10, my));
    EXPECT_NEAR(box->Width, 50, 1);
}

TEST_F(Canvas, CommentMovesAndAnEmptyOneDisappearsOnDeselection)
{
    ASSERT_TRUE(canvas.AddComment());
    auto *comment = static_cast<CDrComment *>(canvas.GetSelection());
    // AddComment without a point places the comment at the image centre.
    EXPECT_DOUBLE_EQ(comment->X, 1000);
    EXPECT_DOUBLE_EQ(comment->Y, 500);
    comment->SetText(QStringLiteral("흠집"));
    // -40 and +20 screen pixels are -100 and +50 image pixels at 0.4.
    Drag(&canvas, At(1000, 500), At(1000, 500) + QPoint(-40, 20));
    EXPECT_DOUBLE_EQ(comment->X, 900);
    EXPECT_DOUBLE_EQ(comment->Y, 550);

    // A fresh comment left empty is removed when the user clicks elsewhere.
    ASSERT_TRUE(canvas.AddComment());
    EXPECT_EQ(canvas.GetAnnotations().Count(), 2);
    // (50, 150) is on the photo and away from both comments. The press deselects the empty
    // comment, which is removed, while the one with text stays.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(50, 150));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(50, 150));
    EXPECT_EQ(canvas.GetAnnotations().Count(), 1);
    EXPECT_EQ(canvas.GetAnnotations().GetAt(0), comment);

    // Double-clicking the comment asks the main window for its panel.
    canvas.Select(comment);
    QSignalSpy panel(&canvas, &CVmEditCtrl::CommentActivated);
    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, At(900, 550));
    EXPECT_EQ(panel.count(), 1);
}

TEST_F(Canvas, CropLeftOfThePhotoDoesNothing)
{
    QSignalSpy notes(&canvas, &CVmEditCtrl::cropFinished);
    canvas.SetTool(CVmEditCtrl::ToolCrop);
    EXPECT_TRUE(canvas.CropOkButton()->isVisible());
    EXPECT_TRUE(canvas.CropCancelButton()->isVisible());
    // Drag the crop body far to the left of the photo.
    const ScreenRect r = canvas.CropFrame().GetScreenRect(canvas.GetView());
    // 800 screen pixels left carry the frame past the photo's left edge, so its Right is negative.
    Drag(&canvas, QPoint(r.left + 30, r.top + 30), QPoint(r.left + 30 - 800, r.top + 30));
    EXPECT_LT(canvas.CropFrame().Right, 0);
    // OK on a frame that misses the photo cuts nothing, stays in the crop tool, reports nothing
    // and leaves the document unmodified.
    QTest::mouseClick(canvas.CropOkButton(), Qt::LeftButton, Qt::NoModifier,
                      canvas.CropOkButton()->rect().center());
    EXPECT_EQ(canvas.GetImageSize().width(), 2000);
    EXPECT_EQ(canvas.GetTool(), CVmEditCtrl::ToolCrop);
    EXPECT_EQ(notes.count(), 0);
    EXPECT_FALSE(canvas.IsModified());

    // Cancel leaves the crop tool, deactivates the frame, hides the buttons and reports false with
    // an empty rectangle.
    QTest::mouseClick(canvas.CropCancelButton(), Qt::LeftButton, Qt::NoModifier,
                      canvas.CropCancelButton()->rect().center());
    EXPECT_EQ(canvas.GetTool(), CVmEditCtrl::ToolSelect);
    EXPECT_EQ(canvas.CropFrame().Active, 0);
    EXPECT_FALSE(canvas.CropOkButton()->isVisible());
    ASSERT_EQ(notes.count(), 1);
    EXPECT_FALSE(notes.at(0).at(0).toBool());
    EXPECT_EQ(notes.at(0).at(1).toRect(), QRect());
}

TEST_F(Canvas, CropShiftsAnnotationsByItsOriginAndDropsThoseLeftOff)
{
    canvas.ArmLine();
    // The line runs from image (100, 100) to (600, 300). The comment is then moved to (100, 900),
    // which a crop starting at x 500 leaves outside.
    Drag(&canvas, At(100, 100), At(600, 300));
    auto *line = static_cast<CDrLine *>(canvas.GetSelection());
    ASSERT_TRUE(canvas.AddComment());
    auto *offPicture = static_cast<CDrComment *>(canvas.GetSelection());
    offPicture->SetText(QStringLiteral("left of the crop"));
    offPicture->X = 100;
    offPicture->Y = 900;
    QSignalSpy notes(&canvas, &CVmEditCtrl::cropFinished);
    QSignalSpy removing(&canvas, &CVmEditCtrl::objectAboutToBeRemoved);
    QSignalSpy selection(&canvas, &CVmEditCtrl::selectionChanged);

    canvas.SetTool(CVmEditCtrl::ToolCrop);
    // The middle half of the client: x 200 ... 600, y 150 ... 450 → image 500 ... 1500, 125 ...
    // 875.
    EXPECT_DOUBLE_EQ(canvas.CropFrame().Left, 500);
    EXPECT_DOUBLE_EQ(canvas.CropFrame().Top, 125);
    // The buttons sit side by side, 5 apart, centred on the rectangle.
    const QRect ok = canvas.CropOkButton()->geometry();
    const QRect cancel = canvas.CropCancelButton()->geometry();
    // OK's right edge and cancel's left edge are 5 apart, and the pair's midpoint is the client
    // centre x 400, within 1.
    EXPECT_EQ(cancel.left() - (ok.left() + ok.width()), 5);
    EXPECT_NEAR((ok.left() + cancel.left() + cancel.width()) / 2.0, 400, 1);

    // Enlarge by the bottom-right mark beyond the photo: clamped to its edge.
    Drag(&canvas, QPoint(599, 449), QPoint(810, 590));
    QTest::mouseClick(canvas.CropOkButton(), Qt::LeftButton, Qt::NoModifier,
                      canvas.CropOkButton()->rect().center());
    EXPECT_EQ(canvas.GetImageSize().width(), 1500);
    EXPECT_EQ(canvas.GetImageSize().height(), 875);
    EXPECT_EQ(canvas.GetBaseImage().size(), QSize(1500, 875));
    EXPECT_EQ(canvas.GetTool(), CVmEditCtrl::ToolSelect);
    EXPECT_TRUE(canvas.PixelsModified());
    ASSERT_EQ(notes.count(), 1);
    EXPECT_TRUE(notes.at(0).at(0).toBool());
    // cropFinished carries true and the cut as left, top, width, height.
    EXPECT_EQ(notes.at(0).at(1).toRect(), QRect(500, 125, 1500, 875));
    EXPECT_DOUBLE_EQ(canvas.GetView().ScaleX, std::min(800.0 / 1500, 600.0 / 875));

    // The line still crosses the picture, on the same detail; the comment now lies left of it
    // and goes, the parent told first and the selection dropped with it.
    ASSERT_EQ(canvas.GetAnnotations().Count(), 1);
    EXPECT_EQ(canvas.GetAnnotations().GetAt(0), line);
    // Shifting by minus the origin (500, 125): (100, 100) becomes (-400, -25), and (600, 300)
    // becomes (100, 175). The comment would be at (-400, 775), left of the picture, so it is
    // removed.
    EXPECT_DOUBLE_EQ(line->X1, -400);
    EXPECT_DOUBLE_EQ(line->Y1, -25);
    EXPECT_DOUBLE_EQ(line->X2, 100);
    EXPECT_DOUBLE_EQ(line->Y2, 175);
    ASSERT_EQ(removing.count(), 1);
    EXPECT_EQ(removing.at(0).at(0).value<CDrObject *>(), offPicture);
    EXPECT_EQ(canvas.GetSelection(), nullptr);
    ASSERT_FALSE(selection.isEmpty());
    EXPECT_EQ(selection.last().at(0).value<CDrObject *>(), nullptr);
}

TEST_F(Canvas, CropAtRealSizeShowsTheFitAndSaysSo)
{
    canvas.SetScreenCalibration(4, 4);
    ASSERT_TRUE(canvas.ShowRealSize(10));
    QSignalSpy views(&canvas, &CVmEditCtrl::viewChanged);
    canvas.SetTool(CVmEditCtrl::ToolCrop);
    // CropOk leaves real size for fit. The last viewChanged reports the new zoom in argument 0 and
    // fit in argument 2.
    canvas.CropOk();
    EXPECT_EQ(canvas.GetViewMode(), CVmEditCtrl::ViewFit);
    ASSERT_FALSE(views.isEmpty());
    EXPECT_DOUBLE_EQ(views.last().at(0).toDouble(), canvas.GetZoom());
    EXPECT_EQ(views.last().at(2).toInt(), int(CVmEditCtrl::ViewFit));
}

TEST_F(Canvas, AnotherPhotoLeavesTheCropToolAndTheArmedLine)
{
    canvas.SetTool(CVmEditCtrl::ToolCrop);
    QSignalSpy crops(&canvas, &CVmEditCtrl::cropFinished);
    // Loading during the crop tool returns to the select tool, hides the buttons and reports one
    // cropFinished(false).
    ASSERT_TRUE(canvas.LoadImage(photo));
    EXPECT_EQ(canvas.GetTool(), CVmEditCtrl::ToolSelect);
    EXPECT_FALSE(canvas.CropOkButton()->isVisible());
    ASSERT_EQ(crops.count(), 1);
    EXPECT_FALSE(crops.at(0).at(0).toBool());
    // The old rectangle no longer cuts anything.
    canvas.CropOk();
    EXPECT_EQ(canvas.GetImageSize(), QSize(2000, 1000));
    EXPECT_EQ(crops.count(), 1);

    canvas.ArmLine();
    // Loading also disarms the line, so the drag below adds no annotation.
    ASSERT_TRUE(canvas.LoadImage(photo));
    Drag(&canvas, At(500, 500), At(900, 500));
    EXPECT_EQ(canvas.GetAnnotations().Count(), 0);
}

TEST_F(Canvas, NewCropRectangleIsDrawnWithTheMouse)
{
    canvas.SetTool(CVmEditCtrl::ToolCrop);
    canvas.SetCropFrame(QRectF()); // no frame yet
    // Client (100, 200) and (300, 400) map to image (100 / 0.4, (200 - 100) / 0.4) = (250, 250)
    // and to (750, 750).
    Drag(&canvas, QPoint(100, 200), QPoint(300, 400));
    EXPECT_EQ(canvas.CropFrame().Active, 1);
    EXPECT_DOUBLE_EQ(canvas.CropFrame().Left, 250);
    EXPECT_DOUBLE_EQ(canvas.CropFrame().Top, 250);
    EXPECT_DOUBLE_EQ(canvas.CropFrame().Right, 750);
    EXPECT_DOUBLE_EQ(canvas.CropFrame().Bottom, 750);
    EXPECT_TRUE(canvas.CropOkButton()->isVisible());
}

TEST_F(Canvas, TitleTextAndCursorFollowTheMouse)
{
    QSignalSpy title(&canvas, &CVmEditCtrl::TitleTextChanged);
    // Client (401, 303) is image (401 / 0.4, 203 / 0.4) = (1002.5, 507.5); the title shows both
    // with the .5 dropped.
    SendMouse(&canvas, QEvent::MouseMove, QPoint(401, 303), Qt::NoButton);
    ASSERT_EQ(title.count(), 1);
    EXPECT_EQ(title.at(0).at(0).toString(), QStringLiteral("(401, 303) => (1002, 507)"));

    ASSERT_TRUE(canvas.AddTextBox(CTextBoxPropInfo()));
    const ScreenRect r = canvas.GetSelection()->GetScreenRect(canvas.GetView());
    // Corners, the middle of the left edge (19 of 40 down), the middle of the bottom edge (124 of
    // 250 across), the body and a point off the box each give their cursor.
    const struct
    {
        QPoint at;
        Qt::CursorShape shape;
    } rows[] = {
        {QPoint(r.left, r.top), Qt::SizeFDiagCursor},
        {QPoint(r.right - 1, r.top), Qt::SizeBDiagCursor},
        {QPoint(r.left, r.top + 19), Qt::SizeHorCursor},
        {QPoint(r.left + 124, r.bottom - 1), Qt::SizeVerCursor},
        {QPoint(r.left + 60, r.top + 20), Qt::SizeAllCursor},
        {QPoint(20, 580), Qt::ArrowCursor},
    };
    for (const auto &row : rows) {
        SendMouse(&canvas, QEvent::MouseMove, row.at, Qt::NoButton);
        EXPECT_EQ(canvas.cursor().shape(), row.shape) << row.at.x() << "," << row.at.y();
    }
    // SetSelectCursor replaces the arrow shown by the select tool off any annotation; the pan tool
    // shows the open hand there instead.
    canvas.SetSelectCursor(QCursor(Qt::CrossCursor));
    SendMouse(&canvas, QEvent::MouseMove, QPoint(20, 580), Qt::NoButton);
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    canvas.SetTool(CVmEditCtrl::ToolPan);
    SendMouse(&canvas, QEvent::MouseMove, QPoint(20, 580), Qt::NoButton);
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(Canvas, BrightnessRebuildsTheWorkingImageThatIsSaved)
{
    const QRgb before = canvas.GetWorkingImage().pixel(10, 10);
    // Brightness goes into the working image, which is what gets saved; the base image keeps the
    // loaded pixels.
    canvas.SetBrightness(40);
    EXPECT_TRUE(canvas.IsModified());
    EXPECT_TRUE(canvas.PixelsModified());
    EXPECT_EQ(canvas.GetBaseImage().pixel(10, 10), before);
    EXPECT_EQ(qRed(canvas.GetWorkingImage().pixel(10, 10)), std::min(255, qRed(before) + 40));

    const QImage thumb = canvas.MakeThumbnail();
    // The thumbnail keeps the 2:1 aspect.
    EXPECT_EQ(thumb.size(), QSize(140, 70));
    const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(canvas.SaveWorkingImage(saved));
    const QImage back(saved);
    EXPECT_EQ(back.size(), QSize(2000, 1000));
    // JPEG is lossy, hence the tolerance of 3 on the saved red.
    EXPECT_NEAR(qRed(back.pixel(10, 10)), qRed(canvas.GetWorkingImage().pixel(10, 10)), 3);

    // After Clear there is no image: the save is refused, the thumbnail is null and brightness is
    // back to 0.
    canvas.Clear();
    EXPECT_FALSE(canvas.SaveWorkingImage(saved));
    EXPECT_TRUE(canvas.MakeThumbnail().isNull());
    EXPECT_EQ(canvas.GetBrightness(), 0);
    EXPECT_TRUE(QFileInfo::exists(saved)); // a refused save leaves the old file alone
}

TEST_F(Canvas, RestingPaintReusesTheScaledCopy)
{
    canvas.repaint();
    const int built = canvas.ScaledView().RebuildCount();
    EXPECT_GE(built, 1);
    canvas.repaint();
    canvas.repaint();
    EXPECT_EQ(canvas.ScaledView().RebuildCount(), built);
    // During a pan no smooth copy is made; at rest again one is.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    SendMouse(&canvas, QEvent::MouseMove, QPoint(420, 300), Qt::LeftButton);
    canvas.repaint();
    EXPECT_EQ(canvas.ScaledView().RebuildCount(), built);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(420, 300));
    canvas.repaint();
    EXPECT_EQ(canvas.ScaledView().RebuildCount(), built + 1);
    canvas.SetContrast(20);
    canvas.repaint();
    EXPECT_EQ(canvas.ScaledView().RebuildCount(), built + 2);
}

} // namespace

TEST_F(Canvas, NewAnnotationsGoWhereTheUserClickedAndNeverOnTopOfAnother)
{
    // The photo (2000 x 1000) is fitted at 0.4: image (1000, 500) is the view's centre.
    const auto commentAt = [this](std::optional<QPoint> at) {
        canvas.SetTool(CVmEditCtrl::ToolSelect);
        EXPECT_TRUE(canvas.AddComment(at));
        auto *comment = static_cast<CDrComment *>(canvas.GetSelection());
        comment->SetText(QStringLiteral("x")); // an empty one would go with the selection
        return QPointF(comment->X, comment->Y);
    };
    EXPECT_EQ(commentAt(At(300, 200)), QPointF(300, 200));
    // The same point is now taken, so the second comment moves down and to the right of it.
    const QPointF second = commentAt(At(300, 200));
    EXPECT_GT(second.x(), 300.0) << "moved on from the first";
    EXPECT_GT(second.y(), 200.0);
    EXPECT_EQ(commentAt(std::nullopt), QPointF(1000, 500)) << "the button: the centre";
    // The second button press finds the centre taken and places the comment elsewhere.
    EXPECT_NE(commentAt(std::nullopt), QPointF(1000, 500));
    // Client (400, 5) is image (1000, -237.5); y is clamped to the photo's top, 0.
    const QPointF outside = commentAt(QPoint(400, 5)); // above the photo
    EXPECT_EQ(outside, QPointF(1000, 0)) << "kept inside the photograph";

    // The given client point becomes the box's top-left corner in the image, within a pixel.
    ASSERT_TRUE(canvas.AddTextBox(CTextBoxPropInfo(), At(1500, 700)));
    const QRectF box = canvas.GetSelection()->GetImageRect(canvas.GetView());
    EXPECT_NEAR(box.left(), 1500, 1.0);
    EXPECT_NEAR(box.top(), 700, 1.0);
}
