// The save of a package as the main window drives it: prepared on worker threads, packed in
// product order, reported and cancellable, and changing the product only when it succeeds.
#include "PackageFiles.h"
#include "PackageFlows.h"
#include "PackageNames.h"
#include "ProductDescription.h"
#include "UbUnzip.h"
#include "helper_QtPrint.h"
#include "tst_PackageTools.h"

#include <QThread>

#include <gtest/gtest.h>
#include <thread>

using namespace PackageTest;

namespace {

// Progress counts start at 0, as the first call (0, 3) shows, so -1 never equals done and the row
// never cancels.
constexpr int kNoCancel = -1;

// Built from the Request fields: user "kim", partner "P01" and service key "0123abcd" joined by
// underscores, in the temporary folder.
QString ArchivePath(const Folders &folders)
{
    return folders.tempFolder + QStringLiteral("/kim_P01_0123abcd");
}

// Three photographs: a measured one the save marks for a "vi1" rendition, a transparent PNG and a
// small one. Everything a save could wrongly change is set to something recognisable.
void MakeProduct(CProduct &product, const Folders &folders)
{
    product.header.itemId = QStringLiteral("21");
    product.header.title = QStringLiteral("지갑");
    product.state = CProduct::NewProduct;
    product.modified = true;
    product.publication.key1 = QStringLiteral("k1");
    CImgFile *measured = AddPhoto(product, folders, QStringLiteral("m.jpg"), 1600, 1200);
    ASSERT_TRUE(measured);
    // The assertion keeps a photo without a measurement out of the product, since the later checks
    // expect this photo to get a vi1 member.
    ASSERT_TRUE(CMeasurement::ApplyMeasurement(*measured, {10, 20}, {10, 520}, 2, 2));
    QImage clear(300, 200, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QString png = folders.sourceFolder + QStringLiteral("/clear.png");
    ASSERT_TRUE(clear.save(png, "PNG"));
    // Unlike AddPhoto, this working copy comes from a PNG, so the save also meets a picture with
    // transparency.
    auto photo = CWorkingFolders::MakePhotoFromFile(png, folders.tempFolder);
    ASSERT_TRUE(photo);
    // release() stops the unique_ptr from deleting the entry when this scope ends.
    product.AppendPhoto(photo.release());
    ASSERT_TRUE(AddPhoto(product, folders, QStringLiteral("s.jpg"), 120, 90));
    // Every photo starts with flag 0 and scale 0.25, so a success can be seen setting flag 1 on
    // the measured photo only.
    for (CImgFile *entry : product.photos) {
        entry->resizeFlag = 0;
        entry->resizeScale = 0.25;
    }
}

// What a save must leave alone unless it succeeds.
QStringList Fingerprint(const CProduct &product)
{
    // Header fields, publication key, state and modified, then each photo's working path, resize
    // flag, scale and LengthMm in order, so a change to any of these or to photo order makes the
    // lists differ.
    QStringList out {product.header.itemId, product.header.title, product.publication.key1,
                     QString::number(product.state), QString::number(product.modified)};
    for (const CImgFile *photo : product.photos)
        out << photo->workingPath
            << QStringLiteral("%1 %2 %3")
                   .arg(photo->resizeFlag)
                   .arg(photo->resizeScale)
                   .arg(photo->LengthMm);
    return out;
}

struct StopCase
{
    const char *name;
    int cancelAtDone; // the progress call that answers false, kNoCancel for none
    int missingPhoto; // number of the photograph whose working copy is deleted, 0 for none
    // The result SavePackage must return for this row.
    CPackageFlows::SaveResult result;
};

class StoppedSave : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(StoppedSave, LeavesTheProductAsItWasAndNoArchive)
{
    const StopCase &row = GetParam();
    Folders folders;
    CProduct product;
    MakeProduct(product, folders);
    // missingPhoto is 1-based: row value 3 removes PhotoAt(2), the last of the three.
    if (row.missingPhoto > 0) {
        ASSERT_TRUE(QFile::remove(product.PhotoAt(row.missingPhoto - 1)->workingPath));
    }
    const QStringList before = Fingerprint(product);
    int callsAfterCancel = 0;
    bool cancelled = false;
    // Returns true until done equals cancelAtDone, then false on that call and every later one.
    // With cancelAtDone 1, (0, 3) returns true and (1, 3) returns false. Any later call counts in
    // callsAfterCancel, which must stay 0.
    const auto progress = [&](int done, int) {
        if (cancelled)
            ++callsAfterCancel;
        cancelled = cancelled || done == row.cancelAtDone;
        return !cancelled;
    };
    // Preset so the test sees that a stopped save leaves the archive out-parameter unwritten.
    QString archive = QStringLiteral("untouched");
    EXPECT_EQ(CPackageFlows::SavePackage(product, Request(folders), &archive, nullptr, progress),
              row.result);
    EXPECT_EQ(Fingerprint(product), before);
    EXPECT_EQ(callsAfterCancel, 0);
    EXPECT_EQ(archive, QStringLiteral("untouched"));
    EXPECT_FALSE(QFile::exists(ArchivePath(folders)));
}

// Cancels at done 0, 1 and 3 cover before work, mid-way and after all three photos. Missing first
// and last working copies must fail with FilesFailed even though nothing cancels.
INSTANTIATE_TEST_SUITE_P(
    Rows, StoppedSave,
    ::testing::Values(
        StopCase {"CancelledBeforeAnyWork", 0, 0, CPackageFlows::SaveResult::Cancelled},
        StopCase {"CancelledAfterFirstPhoto", 1, 0, CPackageFlows::SaveResult::Cancelled},
        StopCase {"CancelledWhenAllArePacked", 3, 0, CPackageFlows::SaveResult::Cancelled},
        StopCase {"FirstWorkingCopyMissing", kNoCancel, 1, CPackageFlows::SaveResult::FilesFailed},
        StopCase {"LastWorkingCopyMissing", kNoCancel, 3, CPackageFlows::SaveResult::FilesFailed}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

TEST(PackageSave, RunsOnAWorkerThreadReportingProgressThereUpToTotal)
{
    Folders folders;
    CProduct product;
    MakeProduct(product, folders);
    std::vector<std::pair<int, int>> calls;
    bool allOnSavingThread = true;
    CPackageFlows::SaveResult result = CPackageFlows::SaveResult::FilesFailed;
    QString archive;
    // SavePackage is called on a separate std::thread, and each progress call compares its thread
    // with the caller's. This shows progress is reported on the thread that called the save.
    std::thread saver([&] {
        const QThread *saving = QThread::currentThread();
        result = CPackageFlows::SavePackage(
            product, Request(folders), &archive, nullptr, [&](int done, int total) {
                allOnSavingThread = allOnSavingThread && QThread::currentThread() == saving;
                calls.emplace_back(done, total);
                return true;
            });
    });
    saver.join();
    ASSERT_EQ(result, CPackageFlows::SaveResult::Saved);
    EXPECT_TRUE(allOnSavingThread);
    ASSERT_FALSE(calls.empty());
    // Total is the photo count, 3. Reports run from 0 to 3 and done never decreases.
    EXPECT_EQ(calls.front(), std::make_pair(0, 3));
    EXPECT_EQ(calls.back(), std::make_pair(3, 3));
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i].first, calls[i - 1].first);
    // Success records the resize choice the description was written with.
    EXPECT_EQ(product.PhotoAt(0)->resizeFlag, 1);
    // The transparent PNG has no measurement and keeps flag 0.
    EXPECT_EQ(product.PhotoAt(1)->resizeFlag, 0);
    EXPECT_EQ(archive, ArchivePath(folders));
}

// The files come from one decode per photograph on worker threads; they must be what the
// one-file-at-a-time writers make: the same description bytes, members, order and sizes, and
// pictures that differ only by resampling.
TEST(PackageSave, OutputMatchesTheSequentialWriters)
{
    Folders folders;
    CProduct product;
    MakeProduct(product, folders);
    const CPackageFlows::SaveRequest request = Request(folders);
    QString archive;
    ASSERT_EQ(CPackageFlows::SavePackage(product, request, &archive),
              CPackageFlows::SaveResult::Saved);

    QStringList expectedNames;
    // Members lists the expected names in product order, and the archive must store them in that
    // same order.
    for (const PackageMember &member : CPackageFiles::Members(product, folders.tempFolder))
        expectedNames << member.name;
    EXPECT_EQ(ArchiveNames(archive), expectedNames);
    // Item id 21, photo number 1, extension vi1: the rendition the measurement asks for.
    EXPECT_TRUE(expectedNames.contains(QStringLiteral("21_0001.vi1")));
    // The description on disk must be byte-equal to the UTF-8 of the single-threaded writer's text
    // with the same calibration.
    EXPECT_EQ(ReadBytes(folders.tempFolder + QStringLiteral("/21.vmd")),
              CProductDescription::WriteDescription(product, request.calibration).toUtf8());

    // One rendition: its extension and the box its picture is fitted into.
    struct Box
    {
        const char *extension;
        int width, height;
    };
    for (int n = 1; n <= product.Count(); ++n) {
        const CImgFile &photo = *product.PhotoAt(n - 1);
        const QImage full = LoadImageCopy(photo.workingPath);
        // vi1 is the full size times resizeScale, rounded half up. For the measured 1600×1200
        // photo at 0.25 that gives 400×300.
        std::vector<Box> boxes = {{"vmu", 192, 1024}, {"vmv", 46, 75}};
        if (photo.resizeFlag == 1)
            boxes.push_back({"vi1", RoundHalfUp(photo.resizeScale * full.width()),
                             RoundHalfUp(photo.resizeScale * full.height())});
        for (const Box &box : boxes) {
            SCOPED_TRACE(
                qPrintable(QStringLiteral("%1 %2").arg(n).arg(QLatin1String(box.extension))));
            const QImage written = LoadImageCopy(CPackageNames::InFolder(
                folders.tempFolder,
                CPackageNames::MemberFileName(QStringLiteral("21"), n,
                                              QLatin1String(box.extension))));
            // Through the same JPEG encoder, so that only the resampling differs.
            const QString referencePath = folders.root.path() + QStringLiteral("/reference.jpg");
            // The reference is fitted to the same box and written through the same JPEG path.
            // Reloading it gives both pictures one encode, so a mean difference under 4 allows for
            // resampling only.
            ASSERT_TRUE(SaveImageFile(0, ScaleImageToFit(photo.workingPath, box.width, box.height),
                                      referencePath, QStringLiteral("jpg")));
            const QImage reference = LoadImageCopy(referencePath);
            ASSERT_EQ(written.size(), reference.size());
            EXPECT_LT(MeanChannelDifference(written, reference), 4.0);
        }
        // The full-size saved image must keep the working copy's size and stay within a mean
        // difference of 3.
        const QImage saved = LoadImageCopy(CPackageNames::InFolder(
            folders.tempFolder, CPackageNames::SavedImageFileName(QStringLiteral("21"), n)));
        ASSERT_EQ(saved.size(), full.size());
        EXPECT_LT(MeanChannelDifference(saved, full), 3.0);
    }
}

} // namespace
