// The open product without a window: the document against a surface that keeps the current
// photograph as a plain picture and real files in a temporary folder.

#include "DrComment.h"
#include "ImgFile.h"
#include "PhotoCache.h"
#include "PhotoSurface.h"
#include "ProductEditor.h"
#include "Prompts.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The current photograph as pixels, annotations and colour values, nothing drawn.
class PictureSurface : public CPhotoSurface
{
public:
    // When set, SavePixels fails, so a step that has to write edits back first can be made to
    // fail.
    bool refuseToWrite = false;

    // Takes the full image for the working path from the cache. A null picture, for example for a
    // removed file, returns false before anything is replaced, so the photograph shown before
    // stays shown. A successful Show resets the colour values and both modified flags.
    bool Show(const CImgFile &photo, CPhotoCache &pictures) override
    {
        const QImage picture = pictures.Full(photo.workingPath);
        if (picture.isNull())
            return false;
        m_path = photo.workingPath;
        m_base = picture;
        m_pixels = picture;
        CDrMgr::CopyList(photo.annotations, m_annotations);
        m_brightness = m_contrast = 0;
        m_modified = m_pixelsModified = false;
        return true;
    }
    void Clear() override
    {
        m_path.clear();
        m_pixels = QImage();
        m_annotations.RemoveAll();
    }
    QString ShownPath() const override { return m_path; }
    void EndEdit() override { }
    bool IsModified() const override { return m_modified; }
    bool PixelsModified() const override { return m_pixelsModified; }
    void MarkWritten() override { m_modified = m_pixelsModified = false; }
    // Always writes PNG, whatever extension the path has.
    bool SavePixels(const QString &path) const override
    {
        return !refuseToWrite && m_pixels.save(path, "PNG");
    }
    QImage Pixels() const override { return m_pixels; }
    QSize PixelSize() const override { return m_pixels.size(); }
    // Fits the pixels into a 140 by 140 box keeping their shape: 400 by 300 gives 140 by 105, and
    // a 300 by 200 crop gives 140 by 93.
    QImage Thumbnail() const override
    {
        return m_pixels.isNull() ? QImage() : m_pixels.scaled(140, 140, Qt::KeepAspectRatio);
    }
    const CDrMgr &Annotations() const override { return m_annotations; }
    void SetAnnotations(const CDrMgr &annotations) override
    {
        CDrMgr::CopyList(annotations, m_annotations);
    }
    bool SetCommentText(CDrComment *, const QString &) override { return false; }
    int Brightness() const override { return m_brightness; }
    int Contrast() const override { return m_contrast; }
    // Marks both flags and reports a colour edit to the editor when one is attached, as the canvas
    // does; the failing rows use it to leave an unwritten pixel edit behind.
    void SetColour(int brightness, int contrast) override
    {
        m_brightness = brightness;
        m_contrast = contrast;
        m_modified = m_pixelsModified = true;
        if (editor)
            editor->RecordEdit(CanvasEdit::Colour);
    }
    // Puts back a picture with its colour values, and counts as a change of the pixels.
    bool RestorePixels(const QImage &base, int brightness, int contrast) override
    {
        m_base = m_pixels = base;
        m_brightness = brightness;
        m_contrast = contrast;
        m_modified = m_pixelsModified = true;
        return true;
    }
    void ScaleChanged(const CImgFile &) override { }

    // What the canvas does on a crop: the pixels shrink, then the edit is reported.
    void Crop(const QRect &rect)
    {
        // The pixels shrink before the editor is told, so the editor sees the cropped picture when
        // it records the edit.
        m_pixels = m_pixels.copy(rect);
        m_modified = m_pixelsModified = true;
        editor->NoteCrop(rect);
        editor->RecordEdit(CanvasEdit::Crop);
    }

    // Set in SetUp once the editor exists; Crop uses it without a check, so Crop works only after
    // SetUp.
    CProductEditor *editor = nullptr;

private:
    QString m_path;
    QImage m_base;
    QImage m_pixels;
    CDrMgr m_annotations;
    int m_brightness = 0;
    int m_contrast = 0;
    bool m_modified = false;
    bool m_pixelsModified = false;
};

// Records every message and answers every question with no.
class AnsweringPrompts : public CPrompts
{
public:
    void Tell(const QString &text) override { told.append(text); }
    bool Ask(const QString &) override { return false; }
    QStringList told;
};

class ProductEditor : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The editor is given these two folders as its temporary and download folders.
        QDir(folder.path()).mkpath(QStringLiteral("temp"));
        QDir(folder.path()).mkpath(QStringLiteral("down"));
        editor = std::make_unique<CProductEditor>(folder.filePath(QStringLiteral("temp")),
                                                  folder.filePath(QStringLiteral("down")), surface,
                                                  prompts);
        // The surface needs the editor to report its edits, so it is attached before the product
        // is started.
        surface.editor = editor.get();
        editor->StartProduct(CItemInfo());
    }

    // A working copy in the temporary folder, as an import leaves it.
    std::unique_ptr<CImgFile> Photo(const QString &name, QColor colour = Qt::red)
    {
        auto photo = std::make_unique<CImgFile>();
        photo->workingPath = folder.filePath(QStringLiteral("temp/") + name);
        photo->sourcePath = photo->workingPath;
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(colour);
        picture.save(photo->workingPath, "PNG");
        photo->SetThumbnail(picture.scaled(140, 105));
        return photo;
    }

    // Returns how many photographs the editor added; the names it did not add are not looked at.
    int Add(std::initializer_list<const char *> names)
    {
        std::vector<std::unique_ptr<CImgFile>> photos;
        for (const char *name : names)
            photos.push_back(Photo(QString::fromUtf8(name)));
        QStringList notAdded;
        return editor->AddPhotos(std::move(photos), &notAdded);
    }

    QTemporaryDir folder;
    PictureSurface surface;
    AnsweringPrompts prompts;
    std::unique_ptr<CProductEditor> editor;
};

TEST_F(ProductEditor, AddingDeletingAndReorderingAreStepsThatComeBack)
{
    ASSERT_EQ(Add({"a.png", "b.png", "c.png"}), 3);
    EXPECT_EQ(editor->CurrentPhoto(), 0);
    EXPECT_TRUE(editor->IsModified());
    const CImgFile *b = editor->Product().PhotoAt(1);

    // Entry i names the old index of the photo that goes to place i: with {2, 0, 1}, b moves from
    // index 1 to index 2.
    ASSERT_TRUE(editor->ApplyOrder({2, 0, 1}));
    EXPECT_EQ(editor->Product().PhotoAt(2), b);
    // Repeated indexes and lists of the wrong length are both refused.
    EXPECT_FALSE(editor->ApplyOrder({0, 0, 1})) << "not a permutation";
    EXPECT_FALSE(editor->ApplyOrder({0, 1}));

    ASSERT_TRUE(editor->SelectPhoto(2));
    ASSERT_TRUE(editor->DeletePhoto());
    EXPECT_EQ(editor->Product().Count(), 2);
    EXPECT_TRUE(QFileInfo::exists(b->workingPath)) << "kept while undo can bring it back";

    ASSERT_TRUE(editor->Undo()); // the deletion
    EXPECT_EQ(editor->Product().PhotoAt(2), b);
    EXPECT_EQ(editor->CurrentPhoto(), 2);
    ASSERT_TRUE(editor->Undo()); // the order
    EXPECT_EQ(editor->Product().PhotoAt(1), b);
    // Adding the three photographs was a single step, so one undo takes all of them away.
    ASSERT_TRUE(editor->Undo()); // the photographs
    EXPECT_EQ(editor->Product().Count(), 0);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_FALSE(editor->Undo()) << "nothing left";
    ASSERT_TRUE(editor->Redo());
    EXPECT_EQ(editor->Product().Count(), 3);
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join(u'\n').toStdString();
}

TEST_F(ProductEditor, AFailedStepChangesNothing)
{
    struct Row
    {
        const char *name;
        std::function<bool(ProductEditor &)> act;
        int photosAfter;
        int currentAfter;
        const char *told;
    };
    // Every row must fail and leave two photographs with the first one current and shown; told is
    // the one message expected, or none.
    const Row rows[] = {
        {"a photo whose edits cannot be written is not deleted",
         [](ProductEditor &t) {
             // An unwritten colour edit that cannot be saved: deleting has to write it back first,
             // and the write fails.
             t.surface.SetColour(20, 0);
             t.surface.refuseToWrite = true;
             return t.editor->DeletePhoto();
         },
         2, 0, CProductEditor::SaveFailedMessage},
        {"nor left for another",
         [](ProductEditor &t) {
             t.surface.SetColour(20, 0);
             t.surface.refuseToWrite = true;
             return t.editor->SelectPhoto(1);
         },
         2, 0, CProductEditor::SaveFailedMessage},
        {"a photo that cannot be read leaves the previous one shown",
         [](ProductEditor &t) {
             // The working file of photo 1 is removed, so Show gets no picture for it.
             QFile::remove(t.editor->Product().PhotoAt(1)->workingPath);
             return t.editor->SelectPhoto(1);
         },
         2, 0, CProductEditor::LoadFailedMessage},
        {"a photo without a thumbnail is not added",
         [](ProductEditor &t) {
             std::vector<std::unique_ptr<CImgFile>> photos;
             photos.push_back(t.Photo(QStringLiteral("empty.png")));
             // A photograph without a thumbnail is refused without any message.
             photos.back()->thumbnail = QImage();
             QStringList notAdded;
             return t.editor->AddPhotos(std::move(photos), &notAdded) > 0;
         },
         2, 0, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty product with writing allowed and no messages recorded.
        editor->Clear();
        editor->StartProduct(CItemInfo());
        surface.refuseToWrite = false;
        prompts.told.clear();
        ASSERT_EQ(Add({"a.png", "b.png"}), 2);
        EXPECT_FALSE(row.act(*this));
        EXPECT_EQ(editor->Product().Count(), row.photosAfter);
        EXPECT_EQ(editor->CurrentPhoto(), row.currentAfter);
        // The surface must still show the photograph the editor calls current.
        EXPECT_EQ(surface.ShownPath(), editor->Product().PhotoAt(row.currentAfter)->workingPath);
        EXPECT_EQ(prompts.told,
                  row.told ? QStringList {QString::fromUtf8(row.told)} : QStringList {});
    }
}

TEST_F(ProductEditor, ACropMovesTheMeasuringLineAndUndoRebuildsThePicture)
{
    ASSERT_EQ(Add({"a.png"}), 1);
    // The line is 200 pixels long for 20 mm, which gives the 10 pixels per mm checked below.
    ASSERT_TRUE(editor->ApplyMeasurement(QPointF(100, 50), QPointF(300, 50), 20.0, 1));
    const CImgFile *photo = editor->Product().PhotoAt(0);
    EXPECT_DOUBLE_EQ(photo->ImagePixelPerMilli, 10.0);

    QSignalSpy thumbnails(editor.get(), &CProductEditor::photoPixelsChanged);
    // The crop starts at (50, 10), so the measuring points move by that offset: X1 goes from 100
    // to 50 and Y2 from 50 to 40. Nothing is resampled, so the scale stays the same.
    surface.Crop(QRect(50, 10, 300, 200));
    EXPECT_EQ(thumbnails.count(), 1) << "the strip and the order sheet follow the crop";
    EXPECT_EQ(photo->thumbnail.size(), QSize(140, 93));
    EXPECT_DOUBLE_EQ(photo->MeasureX1, 50.0);
    EXPECT_DOUBLE_EQ(photo->MeasureY2, 40.0);
    EXPECT_DOUBLE_EQ(photo->ImagePixelPerMilli, 10.0) << "a crop keeps the scale";
    // The write-back puts the 300 by 200 pixels into the working file.
    ASSERT_TRUE(editor->WriteBack(CProductEditor::WriteBackMode::ForSave));
    EXPECT_EQ(QImage(photo->workingPath).size(), QSize(300, 200));

    // Undoing the crop brings back the 400 by 300 pixels, the 140 by 105 thumbnail and the
    // measuring line at its old place.
    ASSERT_TRUE(editor->Undo());
    EXPECT_EQ(surface.PixelSize(), QSize(400, 300)) << "rebuilt from the version kept aside";
    EXPECT_EQ(photo->thumbnail.size(), QSize(140, 105));
    EXPECT_DOUBLE_EQ(photo->MeasureX1, 100.0);
    // The next undo removes the measurement, so the length goes back to 0.
    ASSERT_TRUE(editor->Undo());
    EXPECT_EQ(photo->LengthMm, 0.0);
}

// The neighbours are decoded ahead: a photo cropped, written back, undone or deleted in between
// is never shown as it was.
TEST_F(ProductEditor, ASwitchNeverShowsAnEarlierPictureOfAPhoto)
{
    ASSERT_EQ(Add({"a.png", "b.png", "c.png"}), 3);
    CPhotoCache &pictures = editor->Pictures();
    // Waiting first lets every decode ahead land in the cache, so a stale picture would already be
    // there to be shown.
    const auto switchTo = [&](int index) {
        pictures.WaitUntilIdle(); // the neighbours' decodes have landed
        EXPECT_TRUE(editor->SelectPhoto(index));
        return surface.PixelSize();
    };
    switchTo(1);
    // Photo 1 is cropped to 200 by 100 and then left, and must come back cropped.
    surface.Crop(QRect(0, 0, 200, 100));
    EXPECT_EQ(switchTo(0), QSize(400, 300)) << "the crop is written back on the way";
    EXPECT_EQ(switchTo(1), QSize(200, 100));
    switchTo(2);
    ASSERT_TRUE(editor->Undo()); // the crop, on photo 1 again
    EXPECT_EQ(surface.PixelSize(), QSize(400, 300));
    // After the undo, photo 1 must come back at 400 by 300, although a 200 by 100 decode of it may
    // have been made earlier.
    EXPECT_EQ(switchTo(2), QSize(400, 300));
    EXPECT_EQ(switchTo(1), QSize(400, 300));

    // A photo put in the place of a deleted one at its path.
    const QString path = editor->Product().PhotoAt(2)->workingPath;
    // Photo 2 is deleted and a 120 by 80 picture is written to its path and added again; the
    // switch must show the new size, not the old 400 by 300.
    switchTo(2);
    ASSERT_TRUE(editor->DeletePhoto());
    ASSERT_TRUE(editor->SelectPhoto(1));
    QImage other(120, 80, QImage::Format_RGB32);
    other.fill(Qt::blue);
    ASSERT_TRUE(other.save(path, "PNG"));
    auto photo = std::make_unique<CImgFile>();
    photo->workingPath = photo->sourcePath = path;
    photo->SetThumbnail(other);
    std::vector<std::unique_ptr<CImgFile>> photos;
    photos.push_back(std::move(photo));
    // Passing null for the list of names not added is accepted.
    ASSERT_EQ(editor->AddPhotos(std::move(photos), nullptr), 1);
    EXPECT_EQ(switchTo(2), QSize(120, 80));
}

TEST_F(ProductEditor, TheColourPopupsCancelForgetsOnlyItsOwnSteps)
{
    ASSERT_EQ(Add({"a.png"}), 1);
    // Marking the product saved first means IsModified then reflects only the colour session.
    editor->MarkSaved();
    editor->BeginColourSession();
    QSignalSpy thumbnails(editor.get(), &CProductEditor::photoPixelsChanged);
    editor->SetColour(30, 0);
    editor->SetColour(40, 10);
    EXPECT_EQ(thumbnails.count(), 2) << "the thumbnail follows the colour";
    EXPECT_TRUE(editor->IsModified());
    // Cancelling with the starting values drops the session's own steps, so the history ends at
    // its current position and the product is unmodified again.
    editor->CancelColourSession(0, 0);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(editor->History().Position(), editor->History().Count());

    // With another edit in between, going back is a step of its own.
    editor->BeginColourSession();
    editor->SetColour(30, 0);
    // With another step after the colour steps they cannot be dropped, so the cancel adds one step
    // that puts brightness back to 0.
    ASSERT_TRUE(editor->ApplyMeasurement(QPointF(0, 0), QPointF(100, 0), 10.0, 1));
    const int steps = editor->History().Position();
    editor->CancelColourSession(0, 0);
    EXPECT_EQ(editor->History().Position(), steps + 1);
    EXPECT_EQ(surface.Brightness(), 0);
}

TEST_F(ProductEditor, UndoingTheHeaderKeepsWhatBelongsToTheService)
{
    CItemInfo header;
    header.title = QStringLiteral("first");
    editor->SetHeader(header);
    header.title = QStringLiteral("second");
    editor->SetHeader(header);
    // Set directly on the product, not as an editing step, the way a save fills it in.
    editor->Product().header.itemId = QStringLiteral("4711"); // a save obtained it
    // Undoing the second header step brings back the first title but leaves the item id in place.
    ASSERT_TRUE(editor->Undo());
    EXPECT_EQ(editor->Product().header.title, QStringLiteral("first"));
    EXPECT_EQ(editor->Product().header.itemId, QStringLiteral("4711"));
}

} // namespace
