// The main window driven as a user drives it: a real CMainDlg on the offscreen platform, real
// photographs in temporary folders, the file dialog and the message boxes answered by the test.
#include "CanvasCommands.h"
#include "DensityMetadata.h"
#include "DialogAnswerer.h"
#include "DrComment.h"
#include "EffectDlg.h"
#include "ExportFlow.h"
#include "MainDlg.h"
#include "MainLayout.h"
#include "MeasureSizeDlg.h"
#include "ProductCommands.h"
#include "PropCommentDlg.h"
#include "SheetCardMeasureDlg.h"
#include "SheetMeasureDlg.h"
#include "UbImgButton.h"
#include "VmEditCtrl.h"
#include "VmMeasureCtrl.h"
#include "VmSheetDlg.h"
#include "VmThumbnailCtrl.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace MainLayout;

// Walks every descendant of `parent` (findChildren searches recursively by default) and returns
// the first CUbImgButton whose ControlId equals `id`, or nullptr when none matches; the colour
// popup's button is reached this way because the test has no direct accessor for it.
CUbImgButton *ButtonWithId(QWidget *parent, int id)
{
    const QList<CUbImgButton *> buttons = parent->findChildren<CUbImgButton *>();
    for (CUbImgButton *button : buttons) {
        if (button->ControlId() == id)
            return button;
    }
    return nullptr;
}

// Returns the SHA-1 of the whole file, read into memory at once; a file that cannot be opened
// gives an empty array, so two missing files would compare equal, and tests use it only to check
// that a working copy stayed byte for byte the same.
QByteArray FileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// Each test gets a fresh temporary folder, session folders inside it and seams that answer from
// the fixture's own members instead of real dialogs and storage. The window takes the session and
// seams when it is built, so a test that changes `calibration` or a seam afterwards must build a
// new window, as the calibration tests do.
class MainWindow : public ::testing::Test
{
public: // the undo cases' edits reach in from outside
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The working folder lies inside the QTemporaryDir, so everything the window writes there
        // is removed with it when the fixture is destroyed.
        session.tempFolder = dir.filePath(QStringLiteral("__temp__"));
        session.downFolder = session.tempFolder + QStringLiteral("/__down__");
        // mkpath creates both the working folder and the nested download folder in one call.
        ASSERT_TRUE(QDir().mkpath(session.downFolder));
        // The file dialog is replaced: it ignores its parent and returns whatever `chosen` holds
        // at the moment of the call, so AddPhotos sets `chosen` just before running the command,
        // and an empty list means the user chose nothing.
        seams.choosePhotoFiles = [this](QWidget *) {
            return chosen;
        };
        // Returns the fixture's `calibration` at call time; a test that wants a different starting
        // calibration assigns it and then rebuilds the window.
        seams.loadCalibration = [this] {
            return calibration;
        };
        // Saving always reports success without writing anything, so CmdSave only marks the
        // product saved, which Save() relies on.
        seams.saveProduct = [](QWidget *, CProduct &) {
            return true;
        };
        window = std::make_unique<CMainDlg>(session, seams);
        // Showing the window and waiting for it to be exposed comes before any input, because
        // mouse and key events sent to an unexposed window would not reach its widgets.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // A photograph file of the given size and colour; `format` by suffix.
    QString MakePhoto(const QString &name, QSize size = QSize(400, 300),
                      QColor colour = QColor(150, 90, 40))
    {
        // `name` may include subfolders, such as "one/a.jpg", so the file's own parent folder is
        // created, not only the photos folder.
        const QString folder = dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        // Paints a white rectangle over the middle half: for the default 400x300 it starts at
        // (100, 75) and is 200x150. A crop or a colour change therefore alters the picture's size
        // or mean grey in a way the assertions can see.
        QPainter(&image).fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2),
                                  Qt::white);
        const QString path = folder + QLatin1Char('/') + name;
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void; the image format follows the suffix of `name`.
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Returns how many photos the command added, not the new total; files the window rejects are
    // not counted. processEvents lets any queued work of the command finish before counting.
    int AddPhotos(const QStringList &paths)
    {
        chosen = paths;
        const int before = window->Editor().Product().Count();
        window->RunCommand(CmdAddPhotos);
        QCoreApplication::processEvents();
        return window->Editor().Product().Count() - before;
    }

    CImgFile *Photo(int index) { return window->Editor().Product().PhotoAt(index); }
    CVmEditCtrl *Canvas() { return window->Canvas(); }

    // Marks the product saved, as a successful upload does.
    void Save()
    {
        window->RunCommand(CmdSave);
        ASSERT_FALSE(window->Editor().IsModified());
    }

    // Member order matters: `dir` is destroyed last and `window` first, so the window is gone
    // before its folders are removed, and the three references below are bound to `answerer`,
    // which is constructed before them.
    QTemporaryDir dir;
    MainSession session;
    MainWindowSeams seams;
    QStringList chosen;
    DialogAnswerer answerer; // the window's message boxes, answered
    // Aliases into `answerer`, so tests read the questions asked and messages shown, and set the
    // yes/no answer, without naming it.
    QStringList &questions = answerer.questions;
    QStringList &messages = answerer.messages;
    bool &answerYes = answerer.answerYes;
    ScreenCalibration calibration;
    // Recreated by tests that need different seams or calibration; the old window is destroyed
    // when the new pointer replaces it.
    std::unique_ptr<CMainDlg> window;
};

TEST_F(MainWindow, StartsEmptyAndKeepsItsMinimumSize)
{
    EXPECT_EQ(window->CounterText(), QStringLiteral("0 / 0"));
    EXPECT_FALSE(window->Button(CmdStripBack)->isEnabled());
    EXPECT_FALSE(window->Button(CmdStripForward)->isEnabled());
    // A resize below the minimum is clamped, so 800x500 becomes the 950x600 minimum.
    window->resize(800, 500);
    EXPECT_EQ(window->size(), QSize(950, 600));

    // Dragging the grip cannot make it smaller either.
    window->resize(1280, 768);
    // The grip point is 10 pixels in from the bottom-right corner of the 1280x768 window.
    const QPoint grip(1270, 758);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, grip);
    // Built by hand so the move carries LeftButton as held; dragging 600 pixels up and left would
    // leave about 680x168 if nothing held the minimum.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(600, 600)),
                     window->mapToGlobal(QPointF(grip - QPoint(600, 600))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &move);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, grip - QPoint(600, 600));
    EXPECT_GE(window->width(), 950);
    EXPECT_GE(window->height(), 600);

    // Escape must not close the main window.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindow, AddsPhotosInDialogOrderAndShowsTheFirst)
{
    // The files are given out of alphabetical order (b, a, c), so the check below proves that the
    // dialog's order is kept rather than sorted.
    const QStringList files
        = {MakePhoto(QStringLiteral("b.jpg")), MakePhoto(QStringLiteral("a.png")),
           MakePhoto(QStringLiteral("c.bmp"))};
    ASSERT_EQ(AddPhotos(files), 3);
    EXPECT_EQ(window->Editor().Product().state, CProduct::NewProduct);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Photo(i)->sourcePath, files[i]);
    EXPECT_EQ(window->Editor().CurrentPhoto(), 0);
    EXPECT_EQ(window->Strip()->Selection(), 0);
    // The canvas shows the working copy in the session folder, not the source file.
    EXPECT_EQ(Canvas()->GetImagePath(), Photo(0)->workingPath);
    EXPECT_EQ(window->CounterText(), QStringLiteral("1 / 3"));
    EXPECT_TRUE(window->Editor().IsModified());

    // More photos keep the current one.
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("d.jpg"))}), 1);
    EXPECT_EQ(window->Editor().CurrentPhoto(), 0);
}

TEST_F(MainWindow, KeepsSameNamesAndReportsUnreadableFilesTogether)
{
    // Both files are named a.jpg; the second has a different size, so its contents differ from the
    // first's.
    const QString first = MakePhoto(QStringLiteral("one/a.jpg"));
    const QString second = MakePhoto(QStringLiteral("two/a.jpg"), QSize(200, 100));
    QFile junk(dir.filePath(QStringLiteral("photos/broken.jpg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    QFile junk2(dir.filePath(QStringLiteral("photos/empty.png")));
    ASSERT_TRUE(junk2.open(QIODevice::WriteOnly));
    junk2.close();

    // Four paths in, two photographs out: the text file and the empty file are refused.
    EXPECT_EQ(AddPhotos({first, junk.fileName(), second, junk2.fileName()}), 2);
    EXPECT_NE(Photo(0)->workingPath, Photo(1)->workingPath);
    // The working copy of the second a.jpg is byte for byte its own source, so the name clash did
    // not make it overwrite or reuse the first copy.
    EXPECT_EQ(FileHash(Photo(1)->workingPath), FileHash(second));
    // Both unreadable files are named in a single message, not one message each.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("broken.jpg")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("empty.png")));
    // Nothing of the unreadable files stays in the working folder.
    EXPECT_EQ(QDir(session.tempFolder).entryList(QDir::Files).size(), 2);
}

TEST_F(MainWindow, DeleteRemovesThePhotoAndItsCopy)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg")), MakePhoto(QStringLiteral("b.jpg"))}),
              2);
    // Saving first makes the modified flag checked at 243 come from the deletion alone.
    Save();
    const QString copy = Photo(0)->workingPath;
    window->RunCommand(CmdDeletePhoto);
    // "0 / 1": one photo remains and none is current after the deletion.
    EXPECT_EQ(window->CounterText(), QStringLiteral("0 / 1"));
    EXPECT_FALSE(Canvas()->HasImage());
    EXPECT_EQ(window->Strip()->ItemCount(), 1);
    EXPECT_TRUE(window->Editor().IsModified());
    // The copy stays while undo can bring the photograph back, and goes with the history.
    EXPECT_TRUE(QFile::exists(copy));
    // CmdNew asks for the new product's photographs through the same seam, so clearing `chosen`
    // makes it start empty.
    chosen.clear(); // the new product's photographs are asked for: none
    window->RunCommand(CmdNew);
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(MainWindow, OnlyChangedPixelsRewriteTheWorkingCopy)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg")), MakePhoto(QStringLiteral("b.png")),
                         MakePhoto(QStringLiteral("c.jpg"))}),
              3);
    // Hash of photo 0's working copy before it gets an annotation, compared after the window has
    // moved to another photo.
    const QByteArray before = FileHash(Photo(0)->workingPath);

    // An annotation only: the annotations travel, the picture file stays byte for byte.
    ASSERT_TRUE(Canvas()->AddComment());
    // Switching photos is where the canvas's state is stored back into photo 0's entry, as both
    // checks that follow show.
    ASSERT_TRUE(window->Editor().SelectPhoto(2));
    EXPECT_EQ(Photo(0)->annotations.Count(), 1);
    EXPECT_EQ(FileHash(Photo(0)->workingPath), before);

    // A crop of the PNG rewrites it, still as a PNG.
    ASSERT_TRUE(window->Editor().SelectPhoto(1));
    Canvas()->SetTool(CVmEditCtrl::ToolCrop);
    Canvas()->CropOk();
    // The crop's notification is queued, so events are processed before leaving the photo.
    QCoreApplication::processEvents();
    // Leaving photo 1 is where the cropped picture is written back to its working copy.
    ASSERT_TRUE(window->Editor().SelectPhoto(0));
    QFile png(Photo(1)->workingPath);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The first bytes of a PNG file are 0x89 followed by "PNG", so the rewritten file kept its
    // format.
    EXPECT_TRUE(png.read(8).startsWith("\x89PNG"));
    // The original width was 400, so a narrower file proves the crop was written.
    EXPECT_LT(QImage(Photo(1)->workingPath).width(), 400);

    // Picking the current photo again does nothing.
    const QByteArray now = FileHash(Photo(0)->workingPath);
    EXPECT_TRUE(window->Editor().SelectPhoto(0));
    EXPECT_EQ(FileHash(Photo(0)->workingPath), now);
}

TEST_F(MainWindow, CropKeepsTheMeasuringLineOnItsFeature)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"), QSize(800, 600))}), 1);
    // The two points lie 200 image pixels apart and stand for 20 mm, which gives the 10 px/mm
    // scale checked at 294.
    ASSERT_TRUE(window->Editor().ApplyMeasurement(QPointF(300, 300), QPointF(500, 300), 20.0, 1));
    EXPECT_TRUE(window->Strip()->IsMarked(0));
    Canvas()->SetTool(CVmEditCtrl::ToolCrop);
    Canvas()->CropOk();
    QCoreApplication::processEvents(); // the crop's notification is queued
    const QSize cropped = Canvas()->GetImageSize();
    ASSERT_LT(cropped.width(), 800);
    // The crop removes columns on the left, so both ends of the line move left by the same amount;
    // the line stays 200 pixels long, which keeps the scale.
    const double shift = 300 - Photo(0)->MeasureX1;
    EXPECT_GT(shift, 0);
    EXPECT_DOUBLE_EQ(500 - Photo(0)->MeasureX2, shift);
    EXPECT_DOUBLE_EQ(Photo(0)->ImagePixelPerMilli, 10.0); // the scale is unchanged
}

TEST_F(MainWindow, AppliesOnlyPermutationsAsOrder)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg")), MakePhoto(QStringLiteral("b.jpg")),
                         MakePhoto(QStringLiteral("c.jpg"))}),
              3);
    const QString third = Photo(2)->sourcePath;
    // Rejected orders: too short, a repeated index, and index 3 with only three photos.
    for (const std::vector<int> &bad :
         {std::vector<int> {0, 1}, std::vector<int> {0, 0, 1}, std::vector<int> {0, 1, 3}})
        EXPECT_FALSE(window->Editor().ApplyOrder(bad));
    // Position 0 takes the photo that was at index 2, as the next check confirms; the current
    // index stays 0, and the canvas shows the photo now in that place.
    ASSERT_TRUE(window->Editor().ApplyOrder({2, 0, 1}));
    EXPECT_EQ(Photo(0)->sourcePath, third);
    EXPECT_EQ(window->Editor().CurrentPhoto(), 0);
    EXPECT_EQ(Canvas()->GetImagePath(), Photo(0)->workingPath);
}

TEST_F(MainWindow, APhotoThatFailsToLoadLeavesThePreviousOneShown)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg")), MakePhoto(QStringLiteral("b.jpg"))}),
              2);
    // The comment on photo 0 must still be on the canvas after the failed switch.
    ASSERT_TRUE(Canvas()->AddComment());
    QFile broken(Photo(1)->workingPath);
    // Truncating photo 1's working copy to zero bytes makes it unreadable when the window tries to
    // load it.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.close();

    // The click on the strip tries to select photo 1; the checks that follow show that photo 0
    // stays current and shown, its annotation survives, and one message reports the failure.
    QTest::mouseClick(window->Strip(), Qt::LeftButton, {}, QPoint(1 + 69 + 30, 20));
    EXPECT_EQ(window->Editor().CurrentPhoto(), 0);
    EXPECT_EQ(window->Strip()->Selection(), 0);
    EXPECT_EQ(Canvas()->GetImagePath(), Photo(0)->workingPath);
    EXPECT_EQ(Canvas()->GetAnnotations().Count(), 1);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(MainWindow, ClosingAModifiedProductAsksFirst)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    // With "no" as the answer, the close is refused after exactly one discard question.
    answerYes = false;
    window->RunCommand(CmdClose);
    EXPECT_EQ(questions, QStringList {QString::fromUtf8(CProductCommands::DiscardQuestion)});
    EXPECT_TRUE(window->isVisible());
    answerYes = true;
    window->RunCommand(CmdClose);
    EXPECT_FALSE(window->isVisible());
    // Closing after "yes" removes the working copies from the session folder.
    EXPECT_TRUE(QDir(session.tempFolder).entryList(QDir::Files).isEmpty());
}

TEST_F(MainWindow, ZoomStepsGoToTheNeighbouringLevel)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    // Each row sets a zoom, runs one step and expects a level. 1.2 and 1.3 both lie between levels
    // yet step to 1.5 and 2.0, so the step depends on where the value sits; the last two rows show
    // that 0.01 is the lowest level and 100 a level reached from 70.
    const struct
    {
        double from;
        int command;
        double to;
    } rows[] = {{1.2, CmdZoomIn, 1.5},
                {1.3, CmdZoomIn, 2.0},
                {0.012, CmdZoomOut, 0.01},
                {0.01, CmdZoomOut, 0.01},
                {70, CmdZoomIn, 100}};
    for (const auto &row : rows) {
        Canvas()->SetZoom(row.from);
        window->RunCommand(row.command);
        EXPECT_DOUBLE_EQ(Canvas()->GetZoom(), row.to) << row.from;
    }
    // After the last row the zoom is 100, shown as 100 × 100 = 10000 percent.
    EXPECT_EQ(window->PercentText(), QStringLiteral("10000 %"));
}

TEST_F(MainWindow, RealSizeNeedsACalibrationAndAUsableScale)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    // The fixture's default calibration makes the window ask for the card size first.
    window->RunCommand(CmdRealSize);
    EXPECT_EQ(messages.value(0), QString::fromUtf8(CCanvasCommands::SetCardSizeMessage));
    window->SetCalibration(ScreenCalibration {4.0, 4.0});
    // Zero, negative, NaN and infinite scales are each refused with a message, and the view is not
    // switched; messages.value(0) gives an empty string when no message came, so a missing message
    // fails the comparison instead of reading out of range.
    for (double scale : {0.0, -2.0, std::nan(""), HUGE_VAL}) {
        messages.clear();
        Photo(0)->ImagePixelPerMilli = scale;
        window->RunCommand(CmdRealSize);
        EXPECT_EQ(messages.value(0), QString::fromUtf8(CCanvasCommands::EnterRealSizeMessage))
            << scale;
        EXPECT_NE(Canvas()->GetViewMode(), int(CVmEditCtrl::ViewRealSize));
    }
    Photo(0)->ImagePixelPerMilli = 8.0;
    window->RunCommand(CmdRealSize);
    EXPECT_EQ(Canvas()->GetViewMode(), int(CVmEditCtrl::ViewRealSize));
    // Real size is the screen's 4 px/mm over the image's 8 px/mm: 4 / 8 = 0.5.
    EXPECT_DOUBLE_EQ(Canvas()->GetZoom(), 0.5);
    EXPECT_TRUE(window->Button(CmdRealSize)->IsLatched());
    EXPECT_EQ(window->PercentText(), QString::fromUtf8("×1")) << "never an ambiguous 100 %";

    // The keys of the other views that could each be called "100 %", and what they show.
    struct Row
    {
        QKeySequence keys;
        double zoom;
        const char *label;
    } rows[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_2), 1.0, "×2"},
        {QKeySequence(Qt::CTRL | Qt::Key_5), 0.25, "×½"},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1), 1.0, "1:1"},
    };
    // The message boxes above had the focus; a window system gives it back to the window.
    window->activateWindow();
    // The key sequences reach the window's shortcuts only while it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const Row &row : rows) {
        QTest::keySequence(window.get(), row.keys);
        EXPECT_DOUBLE_EQ(Canvas()->GetZoom(), row.zoom) << row.label;
        EXPECT_EQ(window->PercentText(), QString::fromUtf8(row.label));
    }
}

TEST_F(MainWindow, CalibrationOfAnotherMonitorIsNamedNotHidden)
{
    // Set before the window is rebuilt, so the new window starts with a calibration recorded for
    // another screen.
    calibration = ScreenCalibration {4.0, 4.0, QStringLiteral("elsewhere"), {3840, 2160}};
    window = std::make_unique<CMainDlg>(session, seams);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    Photo(0)->ImagePixelPerMilli = 8.0;
    window->RunCommand(CmdRealSize);
    // The message names the other monitor, yet the view still switches to real size.
    EXPECT_EQ(messages.value(0), QString::fromUtf8(CCanvasCommands::OtherMonitorMessage));
    EXPECT_EQ(Canvas()->GetViewMode(), int(CVmEditCtrl::ViewRealSize));

    // Calibrating again makes it this monitor's.
    window->SetCalibration(ScreenCalibration {4.0, 4.0});
    // Calibrating from this window records this window's screen name.
    EXPECT_EQ(window->Calibration().ScreenName, window->screen()->name());
    messages.clear();
    // CmdFit leaves the real-size view first, so the next CmdRealSize enters it anew; no message
    // now.
    window->RunCommand(CmdFit);
    window->RunCommand(CmdRealSize);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainWindow, ColourCancelPutsBackWhatTheDialogOpenedWith)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    window->Editor().SetColour(30, 0);
    window->RunCommand(CmdColour);
    CEffectDlg *popup = window->ColourPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    // Emitting the popup's signal changes the canvas at once, before any button is pressed.
    emit popup->colourChanged(80, 20);
    EXPECT_EQ(Canvas()->GetBrightness(), 80);
    // Pressing the button with this id puts back the 30/0 the popup opened with and hides it.
    QTest::mouseClick(ButtonWithId(popup, 1010), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(Canvas()->GetBrightness(), 30);
    EXPECT_EQ(Canvas()->GetContrast(), 0);
    EXPECT_FALSE(popup->isVisible());

    // Opened on a saved photo, a cancelled change leaves the product unmodified.
    window->Editor().SetColour(0, 0);
    Save();
    window->RunCommand(CmdColour);
    // The pointer from the first opening is reused, so this relies on CmdColour showing the same
    // popup again.
    emit popup->colourChanged(50, 0);
    EXPECT_TRUE(window->Editor().IsModified());
    QTest::mouseClick(ButtonWithId(popup, 1010), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The product was saved when the popup opened, so putting the colour back also clears the
    // modified flag.
    EXPECT_FALSE(window->Editor().IsModified());

    // Another edit while the popup was open stays an edit after its Cancel.
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("b.jpg"))}), 1);
    Save();
    window->RunCommand(CmdColour);
    emit popup->colourChanged(50, 0);
    // A deletion made while the popup is open must stay an edit, so the press that follows must
    // not clear the modified flag.
    window->RunCommand(CmdDeletePhoto);
    QTest::mouseClick(ButtonWithId(popup, 1010), Qt::LeftButton);
    EXPECT_TRUE(window->Editor().IsModified());
}

TEST_F(MainWindow, OneSheetAtATimeOverTheWorkArea)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);

    window->RunCommand(CmdPrint);
    ASSERT_NE(window->Sheet(), nullptr);
    EXPECT_EQ(window->CurrentSheetKind(), CSheetHost::Kind::Print);
    EXPECT_FALSE(Canvas()->isVisible());
    // The sheet covers the area that SheetArea computes for the window's current size, in place of
    // the canvas.
    EXPECT_EQ(window->Sheet()->geometry(), SheetArea(window->size()));
    // Keys and commands of the hidden work area wait for the sheet to close.
    QTest::keyClick(window.get(), Qt::Key_Delete);
    window->RunCommand(CmdDeletePhoto);
    // Both the Delete key and the delete command were held back, so no photo was removed.
    EXPECT_EQ(window->Editor().Product().Count(), 1);
    window->RunCommand(CmdImageOrder); // another sheet replaces it
    EXPECT_EQ(window->CurrentSheetKind(), CSheetHost::Kind::ImageOrder);
    window->RunCommand(CmdImageOrder); // its own command closes it
    EXPECT_EQ(window->Sheet(), nullptr);
    EXPECT_TRUE(Canvas()->isVisible());

    window->RunCommand(CmdCalibrationSheet);
    ASSERT_NE(window->Sheet(), nullptr);
    EXPECT_EQ(window->CurrentSheetKind(), CSheetHost::Kind::Calibration);
    // Product commands close the open sheet first, so the calibration sheet is gone afterwards.
    window->RunCommand(CmdSave); // product commands close a sheet first
    EXPECT_EQ(window->Sheet(), nullptr);
    EXPECT_EQ(window->CurrentSheetKind(), CSheetHost::Kind::None);
}

TEST_F(MainWindow, MeasuringSheetMeasuresTheCurrentPhotoAndShowsItAgain)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    Save();
    window->RunCommand(CmdMeasure);
    auto *sheet = qobject_cast<CSheetMeasureDlg *>(window->Sheet());
    ASSERT_NE(sheet, nullptr);
    sheet->MeasureCtrl()->ShowLine(QPointF(100, 150), QPointF(300, 150));
    // Runs the length dialog in place: it types 20 and confirms, and reports success only when the
    // dialog's result is Confirmed.
    sheet->runLengthDialog = [](CMeasureSizeDlg &dialog) {
        dialog.show();
        dialog.LengthEdit()->setText(QStringLiteral("20"));
        dialog.OnOK();
        return dialog.result() == CMeasureSizeDlg::Confirmed;
    };
    QTest::mouseClick(sheet->Button(CSheetMeasureDlg::kOkId), Qt::LeftButton);
    // The sheet closes after the click returns, so QTRY_COMPARE polls until it is gone.
    QTRY_COMPARE(window->Sheet(), nullptr);
    EXPECT_NEAR(Photo(0)->ImagePixelPerMilli, 10.0, 1e-9); // 200 image pixels over 20 mm
    EXPECT_EQ(Photo(0)->LengthMm, 20.0);
    // The confirmed length is added to the window's length history once.
    EXPECT_EQ(window->LengthHistory().Count(), 1);
    EXPECT_TRUE(window->Editor().IsModified());
    EXPECT_TRUE(Canvas()->isVisible());

    // Opened again, the sheet shows that line; cancelling keeps the measurement.
    Save();
    window->RunCommand(CmdMeasure);
    sheet = qobject_cast<CSheetMeasureDlg *>(window->Sheet());
    ASSERT_NE(sheet, nullptr);
    // The sheet reopens with the stored line and length, read back from the photo's measurement.
    EXPECT_NEAR(sheet->LineA().x(), 100, 1e-6);
    EXPECT_NEAR(sheet->LineB().x(), 300, 1e-6);
    EXPECT_EQ(sheet->InputLength(), 20.0);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_COMPARE(window->Sheet(), nullptr);
    EXPECT_NEAR(Photo(0)->ImagePixelPerMilli, 10.0, 1e-9);
    // Escape closes the sheet without a change, so the product saved at 512 stays unmodified.
    EXPECT_FALSE(window->Editor().IsModified());
}

TEST_F(MainWindow, CalibrationSheetTakesTheCardAsItStands)
{
    ScreenCalibration saved;
    // The seam is set before the window is rebuilt, because the window takes its seams when it is
    // built; it records what the window saves.
    seams.saveCalibration = [&saved](const ScreenCalibration &calibration) {
        saved = calibration;
        return true;
    };
    window = std::make_unique<CMainDlg>(session, seams);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->RunCommand(CmdCalibrationSheet);
    auto *sheet = qobject_cast<CSheetCardMeasureDlg *>(window->Sheet());
    ASSERT_NE(sheet, nullptr);
    sheet->runMonitorDialog = [](CMonitorSetupDlg &) {
        return 3; // "set by card"
    };
    // The card mode starts once the monitor dialog has been answered, so the test waits for it.
    QTRY_VERIFY(sheet->CardMode());
    // Each Right key widens the card by one device pixel, as the +2 in the expected width shows.
    QTest::keyClick(sheet, Qt::Key_Right);
    QTest::keyClick(sheet, Qt::Key_Right);
    const double ratio = sheet->devicePixelRatioF();
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->OkZone().center());
    QTRY_COMPARE(window->Sheet(), nullptr);
    // The card moves in device pixels: two steps right of the default picture.
    const ScreenCalibration expected
        = FromCardRectangle(RoundHalfUp(413 * ratio) + 2, RoundHalfUp(260 * ratio));
    EXPECT_DOUBLE_EQ(window->Calibration().PixelPerMilliX, expected.PixelPerMilliX);
    EXPECT_DOUBLE_EQ(window->Calibration().PixelPerMilliY, expected.PixelPerMilliY);
    EXPECT_EQ(window->Calibration().Source, CalibrationSource::Card);
    // The saved calibration matches the window's and carries the name of its screen.
    EXPECT_EQ(saved, window->Calibration());
    EXPECT_EQ(saved.ScreenName, window->screen()->name());
}

TEST_F(MainWindow, CommentPanelEditsTheNewCommentThroughTheWindow)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    Save();
    window->RunCommand(CmdText);
    auto *panel = window->findChild<CPropCommentDlg *>();
    ASSERT_NE(panel, nullptr);
    QTRY_VERIFY(panel->isVisible());
    // The text command selects the comment it has just created.
    auto *comment = dynamic_cast<CDrComment *>(Canvas()->GetSelection());
    ASSERT_NE(comment, nullptr);
    panel->Editor()->setPlainText(QStringLiteral("scratch\nleft corner"));
    QTest::mouseClick(panel->ApplyButton(), Qt::LeftButton);
    // The panel's newline is stored as a carriage return and line feed; the change arrives
    // asynchronously, so the test polls for it.
    QTRY_COMPARE(comment->Text(), QStringLiteral("scratch\r\nleft corner"));
    EXPECT_TRUE(window->Editor().IsModified());
}

TEST_F(MainWindow, DroppedImageFilesAreAdded)
{
    // Neither event owns the mime data, so it must outlive both and is deleted at the end;
    // notes.txt does not exist, and only the image should be added.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(MakePhoto(QStringLiteral("a.jpg"))),
                   QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt")))});
    // A drop reaches the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    // Accepting the entry is what lets the drop reach the window.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(600, 400), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    QTRY_COMPARE(window->Editor().Product().Count(), 1); // added once the drop has returned
    EXPECT_EQ(window->Editor().CurrentPhoto(), 0);
    delete mime;
}

// ---- undo ----

// Everything an edit can change, as one text: the photographs in order with their picture
// size and mean grey (colour and crops show there), annotations and measurement, and the
// header's title. The current photograph is read from the canvas, the others from their entries
// and working copies, so the text does not depend on which one is current.
std::string ProductState(CMainDlg &window)
{
    // The header title comes first, so a title edit shows in the text.
    QStringList parts {window.Editor().Product().header.title};
    for (int i = 0; i < window.Editor().Product().Count(); ++i) {
        const CImgFile *photo = window.Editor().Product().PhotoAt(i);
        const bool current = i == window.Editor().CurrentPhoto();
        // The current photo comes from the canvas because its edits may not yet be in its working
        // copy.
        const QImage picture
            = current ? window.Canvas()->GetWorkingImage() : QImage(photo->workingPath);
        // scaled(32, 32) ignores the aspect ratio; the picture's own size is recorded separately,
        // so this only averages the content.
        const QImage small = picture.scaled(32, 32).convertToFormat(QImage::Format_Grayscale8);
        qint64 grey = 0;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x)
                grey += qGray(small.pixel(x, y));
        }
        const int annotations
            = current ? window.Canvas()->GetAnnotations().Count() : photo->annotations.Count();
        parts.append(QStringLiteral("%1 %2x%3 grey%4 a%5 m%6/%7")
                         .arg(QFileInfo(photo->sourcePath).fileName())
                         .arg(picture.width())
                         .arg(picture.height())
                         .arg(grey / (32 * 32) / 4)
                         .arg(annotations)
                         .arg(photo->MeasureX1)
                         .arg(photo->LengthMm));
    }
    return parts.join(QLatin1Char('|')).toStdString();
}

// Declared ahead because UndoCase's function takes a MainWindowUndo reference before the class is
// defined.
class MainWindowUndo;

// One undo case: `name` becomes the test's suffix and `edit` makes the single change to be undone.
struct UndoCase
{
    const char *name;
    std::function<void(MainWindowUndo &)> edit;
};

class MainWindowUndo : public MainWindow, public ::testing::WithParamInterface<UndoCase>
{
public:
    // A crop with the tool's default rectangle, then the queued notification is processed so the
    // crop is complete before the test goes on.
    void Crop()
    {
        Canvas()->SetTool(CVmEditCtrl::ToolCrop);
        Canvas()->CropOk();
        QCoreApplication::processEvents();
    }
};

TEST_P(MainWindowUndo, UndoGoesBackAndRedoForward)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"), QSize(800, 600)),
                         MakePhoto(QStringLiteral("b.png")), MakePhoto(QStringLiteral("c.jpg"))}),
              3);
    // Before saving, photo 1 gets a 200-pixel, 20 mm measurement and a comment, then photo 0
    // becomes current again, so the saved state has a measured, annotated photo that is not on
    // screen.
    ASSERT_TRUE(window->Editor().SelectPhoto(1));
    ASSERT_TRUE(window->Editor().ApplyMeasurement(QPointF(50, 50), QPointF(250, 50), 20.0, 1));
    ASSERT_TRUE(Canvas()->AddComment());
    ASSERT_TRUE(window->Editor().SelectPhoto(0));
    Save();
    const std::string saved = ProductState(*window);

    GetParam().edit(*this);
    const std::string edited = ProductState(*window);
    // An edit that leaves the text unchanged would make the undo checks prove nothing.
    ASSERT_NE(edited, saved);
    EXPECT_TRUE(window->Editor().IsModified());

    ASSERT_TRUE(window->Undo());
    EXPECT_EQ(ProductState(*window), saved);
    EXPECT_FALSE(window->Editor().IsModified()) << "back at the saved state";
    ASSERT_TRUE(window->Redo());
    EXPECT_EQ(ProductState(*window), edited);
    EXPECT_TRUE(window->Editor().IsModified());
    // Once more, from another photograph: the step brings its own photograph back.
    if (window->Editor().Product().Count() > 2) {
        ASSERT_TRUE(window->Editor().SelectPhoto(2));
    }
    ASSERT_TRUE(window->Undo());
    EXPECT_EQ(ProductState(*window), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, MainWindowUndo,
    ::testing::Values(UndoCase {"AddComment",
                                [](MainWindowUndo &t) {
                                    ASSERT_TRUE(t.Canvas()->AddComment());
                                }},
                      UndoCase {"Colour",
                                [](MainWindowUndo &t) {
                                    // Brightness 60 and contrast 20 change the current photo's
                                    // mean grey.
                                    t.window->Editor().SetColour(60, 20);
                                }},
                      UndoCase {"Crop",
                                [](MainWindowUndo &t) {
                                    t.Crop();
                                }},
                      // The cropped picture is written back and the window moves on: the picture
                      // before the crop is rebuilt from the version of the file it came from.
                      UndoCase {"CropWrittenBack",
                                [](MainWindowUndo &t) {
                                    t.Crop();
                                    // Leaving photo 0 writes the cropped picture into its working
                                    // copy.
                                    ASSERT_TRUE(t.window->Editor().SelectPhoto(2));
                                }},
                      UndoCase {"CropOfAMeasuredPhotoWithAComment",
                                [](MainWindowUndo &t) {
                                    // The crop falls on photo 1, which carries the measurement and
                                    // the comment, so both must move back with the undo.
                                    ASSERT_TRUE(t.window->Editor().SelectPhoto(1));
                                    t.Crop();
                                }},
                      UndoCase {"Measurement",
                                [](MainWindowUndo &t) {
                                    // A 400-pixel line over 2 mm replaces photo 0's measurement.
                                    ASSERT_TRUE(t.window->Editor().ApplyMeasurement(
                                        QPointF(0, 0), QPointF(400, 0), 2.0, 2));
                                }},
                      UndoCase {"Order",
                                [](MainWindowUndo &t) {
                                    ASSERT_TRUE(t.window->Editor().ApplyOrder({2, 0, 1}));
                                }},
                      UndoCase {"Header",
                                [](MainWindowUndo &t) {
                                    // The header is copied, changed and set back as a whole.
                                    CItemInfo header = t.window->Editor().Product().header;
                                    header.title = QStringLiteral("가방");
                                    t.window->Editor().SetHeader(header);
                                }},
                      UndoCase {"DeleteMeasuredPhoto",
                                [](MainWindowUndo &t) {
                                    ASSERT_TRUE(t.window->Editor().SelectPhoto(1));
                                    // Leaves two photos, so the test does not select photo 2
                                    // afterwards.
                                    ASSERT_TRUE(t.window->Editor().DeletePhoto());
                                }},
                      UndoCase {"AddPhotos",
                                [](MainWindowUndo &t) {
                                    ASSERT_EQ(t.AddPhotos({t.MakePhoto(QStringLiteral("d.jpg"))}),
                                              1);
                                }}),
    [](const ::testing::TestParamInfo<UndoCase> &info) { return info.param.name; });

TEST_F(MainWindow, UndoneDeletionIsTheSamePhotographAtItsPlace)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg")), MakePhoto(QStringLiteral("b.jpg")),
                         MakePhoto(QStringLiteral("c.jpg"))}),
              3);
    ASSERT_TRUE(window->Editor().SelectPhoto(1));
    CImgFile *middle = Photo(1);
    const QByteArray copy = FileHash(middle->workingPath);
    ASSERT_TRUE(window->Editor().DeletePhoto());
    ASSERT_TRUE(window->Undo());
    // The same CImgFile object is back at index 1, not a newly made entry.
    EXPECT_EQ(Photo(1), middle);
    EXPECT_EQ(window->Editor().CurrentPhoto(), 1);
    // The working copy kept its bytes through the deletion and its undo.
    EXPECT_EQ(FileHash(middle->workingPath), copy);
    EXPECT_EQ(window->Strip()->ItemCount(), 3);
    EXPECT_EQ(window->Strip()->Selection(), 1);
}

TEST_F(MainWindow, ADeletionWhoseEditsCannotBeWrittenIsRefused)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"), QSize(800, 600)),
                         MakePhoto(QStringLiteral("b.jpg"))}),
              2);
    Canvas()->SetTool(CVmEditCtrl::ToolCrop);
    Canvas()->CropOk();
    QCoreApplication::processEvents();
    const QSize cropped = Canvas()->GetImageSize();
    ASSERT_LT(cropped.width(), 800);
    // The crop cannot be written (a full disk, say): a folder stands where it is written first.
    const QFileInfo copy(Photo(0)->workingPath);
    ASSERT_TRUE(
        QDir().mkpath(copy.absolutePath() + QStringLiteral("/.writing.") + copy.fileName()));

    // The deletion is refused because the crop cannot be written, so the photo and its edit stay.
    EXPECT_FALSE(window->Editor().DeletePhoto());
    EXPECT_EQ(window->Editor().Product().Count(), 2);
    EXPECT_EQ(window->Editor().CurrentPhoto(), 0);
    EXPECT_EQ(Canvas()->GetImageSize(), cropped) << "the edit is still on screen";
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(MainWindow, AScannersResolutionIsOfferedAsTheScaleAndCanBeUndone)
{
    // Qt's writer states the image's density in the JFIF header.
    const auto scanned = [this](const QString &name, int dotsPerMetre) {
        // QImage keeps dots per metre; 11811 is 11.811 px/mm, about 300 dpi (300 / 25.4), and 2835
        // is about 72 dpi.
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(Qt::gray);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    };
    const QString at300 = scanned(QStringLiteral("scan.jpg"), 11811);
    const QString at72 = scanned(QStringLiteral("camera.jpg"), 2835);

    // Answering "no": the scale is offered once and the photo stays unmeasured.
    answerYes = false;
    ASSERT_EQ(AddPhotos({at300}), 1);
    ASSERT_EQ(questions.size(), 1) << "asked, never applied silently";
    EXPECT_TRUE(questions[0].contains(QStringLiteral("300 dpi (11.811 px/mm)")));
    EXPECT_FALSE(CProduct::IsMeasured(*Photo(0)));

    answerYes = true;
    // The 72 dpi file raises no question; only the scanned one does, and "yes" applies its scale.
    ASSERT_EQ(AddPhotos({at72, at300}), 2);
    ASSERT_EQ(questions.size(), 2) << "one question for the scanned one only";
    EXPECT_FALSE(CProduct::IsMeasured(*Photo(1)));
    EXPECT_NEAR(Photo(2)->ImagePixelPerMilli, 300 / 25.4, 1e-3);
    EXPECT_TRUE(window->Strip()->IsMarked(2));
    ASSERT_TRUE(window->Undo());
    // The scale is undone on its own: the added photos stay, and only the measurement goes.
    EXPECT_FALSE(CProduct::IsMeasured(*Photo(2))) << "the scale is one step of its own";
    EXPECT_EQ(window->Editor().Product().Count(), 3);
}

TEST_F(MainWindow, ExportWritesTheChosenPhotographsAndSaysSo)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"), QSize(800, 600)),
                         MakePhoto(QStringLiteral("b.jpg"))}),
              2);
    // 400 pixels over 40 mm is the 10 px/mm written into the exported file's density.
    ASSERT_TRUE(window->Editor().ApplyMeasurement(QPointF(0, 0), QPointF(400, 0), 40, 1));
    const QString out = dir.filePath(QStringLiteral("export"));
    ASSERT_TRUE(QDir().mkpath(out));
    ExportChoice choice;
    choice.options.folder = out;

    // With the default choice exactly one photograph is written, and it carries the scale.
    CPhotoExport::Result result = window->Export().Export(choice);
    ASSERT_EQ(result.written.size(), 1);
    EXPECT_NEAR(CDensityMetadata::ReadFile(result.written[0])->pixelsPerMmX, 10, 1e-3);
    EXPECT_EQ(window->StatusText(), QString::fromUtf8("사진 1장을 내보냈습니다."));
    EXPECT_TRUE(messages.isEmpty());

    choice.allPhotos = true;
    choice.options.format = CPhotoExport::Format::Png;
    result = window->Export().Export(choice);
    EXPECT_EQ(result.written.size(), 2);
    // Exporting all photos in PNG writes both and names the one without a scale in one message.
    ASSERT_EQ(messages.size(), 1) << "the photograph without a scale is named";
    EXPECT_TRUE(messages[0].contains(QStringLiteral("b.jpg")));
}

TEST_F(MainWindow, UndoReachesOnlyTheOpenProduct)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    ASSERT_TRUE(Canvas()->AddComment());
    EXPECT_TRUE(window->Editor().History().CanUndo());
    chosen.clear();
    // The new product starts with an empty history, so undo can no longer reach the old product.
    window->RunCommand(CmdNew);
    EXPECT_FALSE(window->Editor().History().CanUndo());
    EXPECT_FALSE(window->Undo());
    EXPECT_FALSE(window->Editor().IsModified());
}

TEST_F(MainWindow, TheKeysUndoAndRedo)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    ASSERT_TRUE(Canvas()->AddComment());
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Canvas()->GetAnnotations().Count(), 0);
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Canvas()->GetAnnotations().Count(), 1);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    // After the undo at 843, Ctrl+Shift+Z redoes just as Ctrl+Y does.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Canvas()->GetAnnotations().Count(), 1);
}

TEST_F(MainWindow, ADragIsOneStep)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"), QSize(800, 600))}), 1);
    ASSERT_TRUE(Canvas()->AddComment());
    QCoreApplication::processEvents();
    auto *comment = static_cast<CDrComment *>(Canvas()->GetSelection());
    ASSERT_NE(comment, nullptr);
    // The comment is given text before the drag, and the history count is read after it, so only
    // the drag is counted.
    ASSERT_TRUE(window->Editor().SetCommentText(comment, QStringLiteral("hinge")));
    const QPoint from = comment->GetScreenRect(Canvas()->GetView()).ToQRect().center();
    const double x = comment->X;
    const int steps = window->Editor().History().Count();

    QTest::mousePress(Canvas(), Qt::LeftButton, Qt::NoModifier, from);
    // Five moves of (12, 6) each, ending at (60, 30), the release point; all of them together must
    // make one history step.
    for (int i = 1; i <= 5; ++i) {
        const QPointF at(from + QPoint(12 * i, 6 * i));
        QMouseEvent move(QEvent::MouseMove, at, at, Canvas()->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &move);
    }
    QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 30));
    ASSERT_EQ(Canvas()->GetAnnotations().Count(), 1);
    auto *moved = static_cast<CDrComment *>(Canvas()->GetAnnotations().GetAt(0));
    ASSERT_NE(moved->X, x);
    EXPECT_EQ(window->Editor().History().Count(), steps + 1);

    ASSERT_TRUE(window->Undo());
    ASSERT_EQ(Canvas()->GetAnnotations().Count(), 1);
    // The undo puts the comment back at the X it had before the drag.
    EXPECT_DOUBLE_EQ(static_cast<CDrComment *>(Canvas()->GetAnnotations().GetAt(0))->X, x);
}

TEST_F(MainWindow, KeptPicturesCountAgainstTheBudget)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"), QSize(800, 600)),
                         MakePhoto(QStringLiteral("b.jpg"))}),
              2);
    // The size of the working copy before the crop, the least that keeping the earlier picture
    // should cost.
    const qint64 fileBytes = QFileInfo(Photo(0)->workingPath).size();
    Canvas()->SetTool(CVmEditCtrl::ToolCrop);
    Canvas()->CropOk();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Canvas()->AddComment());
    const qint64 before = window->Editor().History().Bytes();
    ASSERT_TRUE(
        window->Editor().SelectPhoto(1)); // the crop is written: the picture before it is kept
    // Keeping the pre-crop picture adds at least the file's size to the history's byte count.
    EXPECT_GE(window->Editor().History().Bytes() - before, fileBytes);

    const int steps = window->Editor().History().Count();
    // A budget of half a file drops older steps but keeps the newest one, which is the comment.
    window->Editor().History().SetBudget(fileBytes / 2);
    EXPECT_LT(window->Editor().History().Count(), steps);
    EXPECT_EQ(window->Editor().History().Count(), 1) << "the newest step stays whatever it costs";
    EXPECT_TRUE(window->Undo());
    // Undoing that step brings photo 0 back without its comment.
    EXPECT_EQ(Canvas()->GetAnnotations().Count(), 0);
}

TEST_F(MainWindow, AVersionThatCannotBeKeptEndsTheHistoryNotTheEditor)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg"), QSize(800, 600)),
                         MakePhoto(QStringLiteral("b.jpg"), QSize(800, 600))}),
              2);
    Canvas()->SetTool(CVmEditCtrl::ToolCrop);
    Canvas()->CropOk();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->Editor().SelectPhoto(1));
    Canvas()->SetTool(CVmEditCtrl::ToolCrop);
    Canvas()->CropOk();
    QCoreApplication::processEvents();
    // No earlier picture can be kept from now on (a full disk, say): a file stands where the
    // history's folder would be made.
    const QString historyFolder = session.tempFolder + QStringLiteral("/__undo__");
    // A file is created where the history's folder would be, after removing any existing folder
    // there.
    QDir(historyFolder).removeRecursively();
    QFile blocker(historyFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The undo that switches photographs writes the crop back and cannot keep what it replaced.
    window->Undo();
    window->Undo();
    QCoreApplication::processEvents();
    // The history is emptied both ways, yet the editor stays usable, modified, with both working
    // copies readable.
    EXPECT_FALSE(window->Editor().History().CanUndo());
    EXPECT_FALSE(window->Editor().History().CanRedo());
    EXPECT_TRUE(window->Editor().IsModified());
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(QImage(Photo(i)->workingPath).isNull()) << i;
}

TEST_F(MainWindow, AForgottenDeletionRemovesOnlyTheFileItHeld)
{
    ASSERT_EQ(AddPhotos({MakePhoto(QStringLiteral("a.jpg")), MakePhoto(QStringLiteral("b.jpg"))}),
              2);
    const QString copy = Photo(0)->workingPath;
    ASSERT_TRUE(window->Editor().DeletePhoto());
    // Another product's photograph now lies under that name (an opened package reuses names).
    ASSERT_TRUE(QFile::remove(copy));
    // A different 50x40 image now lies under the deleted photo's name.
    ASSERT_TRUE(QImage(QSize(50, 40), QImage::Format_RGB32).save(copy));
    window->Editor().History().Clear();
    // Clearing the history must not remove that newer file.
    EXPECT_TRUE(QFile::exists(copy));
}

} // namespace

TEST_F(MainWindow, TheCaptionNamesTheProductAndADoubleClickMaximises)
{
    // Without a product the caption is only "VmEditor".
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VmEditor"));
    ASSERT_TRUE(window->NewProduct());
    CItemInfo header = window->Editor().Product().header;
    header.title = QString::fromUtf8("가죽 숄더백");
    window->Editor().SetHeader(header);
    // The header's title is placed before the application name, separated by " - ".
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("가죽 숄더백 - VmEditor"));
    ASSERT_TRUE(window->Editor().Undo());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VmEditor"));

    const QPoint caption(300, 12);
    // The point must lie in the window's caption area, which IsCaptionPoint confirms before the
    // double clicks.
    ASSERT_TRUE(IsCaptionPoint(caption));
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, caption);
    EXPECT_TRUE(window->isMaximized());
    // A second double click restores the window from maximised.
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, caption);
    EXPECT_FALSE(window->isMaximized());
}
