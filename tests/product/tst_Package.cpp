/*
 * Tests how a product is packaged: the member file names, saving a product into an archive with
 * its renditions and density metadata, the working and download folders the editor fills and
 * empties, and opening a saved archive again. SavePackage writes the description and each
 * photograph's renditions into the temporary folder and puts the archive there. OpenPackage
 * unpacks an "item.dat" archive into the download folder and reads the product from it. The
 * round-trip and hostile-archive tests check that an opened product matches the saved one and that
 * nothing lands outside the download folder.
 */
#include "DensityMetadata.h"
#include "PackageFiles.h"
#include "PackageFlows.h"
#include "PackageNames.h"
#include "ProductDescription.h"
#include "UbUnzip.h"
#include "helper_QtPrint.h"
#include "tst_PackageTools.h"
#include "tst_ZipTestTools.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace PackageTest;

namespace {

// The description is "<id>.vmd", and members are "<id>_<number>.<extension>", with the number
// padded to four digits but never cut, so 10000 stays whole. The saved full image adds "_sav.jpg".
// A name is refused when it is empty, "." or "..", holds a slash, backslash or line break, or is
// 256 characters long; dots at the start of a longer name are allowed.
TEST(PackageNames, FormsTheNamesOfEveryFile)
{
    EXPECT_EQ(CPackageNames::DescriptionFileName(QStringLiteral("100")), QStringLiteral("100.vmd"));
    EXPECT_EQ(CPackageNames::MemberFileName(QStringLiteral("100"), 1, QStringLiteral("vmi")),
              QStringLiteral("100_0001.vmi"));
    EXPECT_EQ(CPackageNames::MemberFileName(QStringLiteral("100"), 10000, QStringLiteral("vmt")),
              QStringLiteral("100_10000.vmt"));
    EXPECT_EQ(CPackageNames::SavedImageFileName(QStringLiteral("100"), 12),
              QStringLiteral("100_0012_sav.jpg"));
    EXPECT_EQ(CPackageNames::ArchiveFileName(QStringLiteral("kim"), QStringLiteral("P01"),
                                             QStringLiteral("k")),
              QStringLiteral("kim_P01_k"));
    for (const char *unsafe : {"", ".", "..", "a/b", "a\\b", "a\nb"})
        EXPECT_FALSE(CPackageNames::IsSafeFileName(QString::fromLatin1(unsafe))) << unsafe;
    EXPECT_FALSE(CPackageNames::IsSafeFileName(QString(256, QLatin1Char('a'))));
    EXPECT_TRUE(CPackageNames::IsSafeFileName(QStringLiteral("..x.vmd")));
}

// After the description, each photograph adds four members in a fixed order (.vmi, .vmt, .vmu,
// .vmv), photo by photo.
TEST(Package, MembersOfItem100WithThreePhotographsInOrder)
{
    Folders folders;
    CProduct product;
    product.header.itemId = QStringLiteral("100");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        AddPhoto(product, folders, QLatin1String(name), 200, 100);
    QString archive;
    ASSERT_EQ(CPackageFlows::SavePackage(product, Request(folders), &archive),
              CPackageFlows::SaveResult::Saved);
    EXPECT_EQ(archive, folders.tempFolder + QStringLiteral("/kim_P01_0123abcd"));
    const QStringList expected = {QStringLiteral("100.vmd"),      QStringLiteral("100_0001.vmi"),
                                  QStringLiteral("100_0001.vmt"), QStringLiteral("100_0001.vmu"),
                                  QStringLiteral("100_0001.vmv"), QStringLiteral("100_0002.vmi"),
                                  QStringLiteral("100_0002.vmt"), QStringLiteral("100_0002.vmu"),
                                  QStringLiteral("100_0002.vmv"), QStringLiteral("100_0003.vmi"),
                                  QStringLiteral("100_0003.vmt"), QStringLiteral("100_0003.vmu"),
                                  QStringLiteral("100_0003.vmv")};
    EXPECT_EQ(ArchiveNames(archive), expected);
    // Every package file stays in the temporary folder.
    for (const QString &name : expected) {
        // Only the members other than .vmi are checked as files left in the temporary folder.
        if (!name.endsWith(QLatin1String(".vmi"))) {
            EXPECT_TRUE(QFile::exists(folders.tempFolder + QLatin1Char('/') + name))
                << qPrintable(name);
        }
    }
    EXPECT_TRUE(QFile::exists(folders.tempFolder + QStringLiteral("/100_0003_sav.jpg")));
}

// The measured photo's line covers 1000 px for 100 in unit 1, giving 10 px/mm on the 1600 px wide
// image. Each rendition scales that by its width over 1600; for example, the 192 px column image
// gets 10 x 192 / 1600 = 1.2 px/mm.
TEST(Package, EveryPictureOfAMeasuredPhotographStatesItsScale)
{
    Folders folders;
    CProduct product;
    product.header.itemId = QStringLiteral("7");
    CImgFile *measured = AddPhoto(product, folders, QStringLiteral("a.jpg"), 1600, 1200);
    ASSERT_TRUE(CMeasurement::ApplyMeasurement(*measured, {0, 10}, {1000, 10}, 100, 1));
    AddPhoto(product, folders, QStringLiteral("b.jpg"), 800, 600);
    QString archive;
    ASSERT_EQ(CPackageFlows::SavePackage(product, Request(folders), &archive),
              CPackageFlows::SaveResult::Saved);
    const auto density = [&folders](const QString &name) {
        return CDensityMetadata::ReadFile(folders.tempFolder + QLatin1Char('/') + name);
    };
    // 10 px/mm on the full image; a rendition's scales with its width.
    struct Row
    {
        const char *file;
        double pixelsPerMm;
    } rows[] = {{"7_0001_sav.jpg", 10},
                {"7_0001.vmu", 10.0 * 192 / 1600},
                {"7_0001.vmv", 10.0 * 46 / 1600},
                {"7_0001.vmt", 10.0 * 140 / 1600}};
    for (const Row &row : rows) {
        const std::optional<ImageDensity> read = density(QLatin1String(row.file));
        ASSERT_TRUE(read.has_value()) << row.file;
        EXPECT_NEAR(read->pixelsPerMmX, row.pixelsPerMm, 1e-3) << row.file;
    }
    // The unmeasured photograph claims no scale of its own (no EXIF block).
    EXPECT_FALSE(
        ReadBytes(folders.tempFolder + QStringLiteral("/7_0002_sav.jpg")).contains("Exif"));
}

// The 4000 x 3000 photo gets a fifth member, .vi1, right after its .vmv at index 5 (the
// description, then four members). The 100 x 50 photo gets none, so there are 1 + 5 + 4 names.
TEST(Package, FlaggedPhotographAddsItsResizedRendition)
{
    Folders folders;
    CProduct product;
    product.header.itemId = QStringLiteral("7");
    AddPhoto(product, folders, QStringLiteral("big.jpg"), 4000, 3000);
    AddPhoto(product, folders, QStringLiteral("small.jpg"), 100, 50);
    QString archive;
    ASSERT_EQ(CPackageFlows::SavePackage(product, Request(folders), &archive),
              CPackageFlows::SaveResult::Saved);
    const QStringList names = ArchiveNames(archive);
    ASSERT_EQ(names.size(), 1 + 5 + 4);
    EXPECT_EQ(names[5], QStringLiteral("7_0001.vi1"));
    EXPECT_EQ(names[6], QStringLiteral("7_0002.vmi"));
    // 4000 x 3000 unmeasured: 2048 x 1536.
    EXPECT_EQ(GetImageSize(LoadImageCopy(folders.tempFolder + QStringLiteral("/7_0001.vi1"))),
              QSize(2048, 1536));
    EXPECT_FALSE(QFile::exists(folders.tempFolder + QStringLiteral("/7_0002.vi1")));
}

// Expected sizes for a photo's column image (.vmu) and small image (.vmv); the thumbnail (.vmt) is
// compared with the photo's own thumbnail instead.
struct RenditionCase
{
    const char *name;
    QSize photo;
    QSize column;
    QSize small;
};

class Renditions : public ::testing::TestWithParam<RenditionCase>
{
};

TEST_P(Renditions, HaveTheFittedSizes)
{
    const RenditionCase &row = GetParam();
    Folders folders;
    CProduct product;
    product.header.itemId = QStringLiteral("3");
    AddPhoto(product, folders, QStringLiteral("p.jpg"), row.photo.width(), row.photo.height());
    // WriteRenditions is given photograph number 1, as in the "3_0001" names; for these photos it
    // writes no .vi1.
    ASSERT_TRUE(CPackageFiles::WriteRenditions(product, 1, folders.tempFolder));
    auto size = [&folders](const char *extension) {
        return GetImageSize(LoadImageCopy(folders.tempFolder + QStringLiteral("/3_0001.")
                                          + QLatin1String(extension)));
    };
    EXPECT_EQ(size("vmu"), row.column);
    EXPECT_EQ(size("vmv"), row.small);
    EXPECT_EQ(size("vmt"), product.PhotoAt(0)->thumbnail.size());
    EXPECT_FALSE(QFile::exists(folders.tempFolder + QStringLiteral("/3_0001.vi1")));
}

// Renditions fit widths of 192 and 46 unless their height caps them. 4000 x 3000 becomes 192 x 144
// and 46 x 34, and 100 x 50 is enlarged to 192 x 96 and 46 x 23. The tall 300 x 3000 column image
// stops at 1024 px high (102 x 1024).
INSTANTIATE_TEST_SUITE_P(
    Sizes, Renditions,
    ::testing::Values(RenditionCase {"Large", {4000, 3000}, {192, 144}, {46, 34}},
                      RenditionCase {"SmallIsEnlarged", {100, 50}, {192, 96}, {46, 23}},
                      RenditionCase {"Tall", {300, 3000}, {102, 1024}, {7, 75}}),
    [](const ::testing::TestParamInfo<RenditionCase> &info) {
        return std::string(info.param.name);
    });

// With the working copy deleted, the renditions cannot be written, and SavePackage reports
// FilesFailed without leaving an archive.
TEST(Package, RenditionFailureStopsTheSave)
{
    Folders folders;
    CProduct product;
    product.header.itemId = QStringLiteral("8");
    CImgFile *photo = AddPhoto(product, folders, QStringLiteral("p.jpg"), 64, 48);
    ASSERT_TRUE(QFile::remove(photo->workingPath));
    EXPECT_FALSE(CPackageFiles::WriteRenditions(product, 1, folders.tempFolder));
    EXPECT_EQ(CPackageFlows::SavePackage(product, Request(folders), nullptr),
              CPackageFlows::SaveResult::FilesFailed);
    EXPECT_FALSE(QFile::exists(folders.tempFolder + QStringLiteral("/kim_P01_0123abcd")));
}

TEST(Package, ProductWithoutPhotographsHoldsTheDescriptionAlone)
{
    Folders folders;
    CProduct product;
    product.header.itemId = QStringLiteral("55");
    QString archive;
    ASSERT_EQ(CPackageFlows::SavePackage(product, Request(folders), &archive),
              CPackageFlows::SaveResult::Saved);
    EXPECT_EQ(ArchiveNames(archive), QStringList {QStringLiteral("55.vmd")});
}

// BuildPackage needs the description and every rendition in the folder; each failure here leaves
// no archive file behind.
TEST(Package, FailedBuildDeletesTheArchive)
{
    Folders folders;
    CProduct product;
    product.header.itemId = QStringLiteral("9");
    AddPhoto(product, folders, QStringLiteral("p.jpg"), 64, 48);
    ASSERT_TRUE(CPackageFiles::WriteRenditions(product, 1, folders.tempFolder));
    const QString archive = folders.tempFolder + QStringLiteral("/out");
    // No description file was written.
    EXPECT_FALSE(CPackageFiles::BuildPackage(product, archive, folders.tempFolder));
    EXPECT_FALSE(QFile::exists(archive));
    // Description there, a rendition missing.
    ASSERT_TRUE(WriteBytes(folders.tempFolder + QStringLiteral("/9.vmd"), "<product/>"));
    ASSERT_TRUE(QFile::remove(folders.tempFolder + QStringLiteral("/9_0001.vmv")));
    EXPECT_FALSE(CPackageFiles::BuildPackage(product, archive, folders.tempFolder));
    EXPECT_FALSE(QFile::exists(archive));
}

// An item id with ".." fails at the files stage, and a user id with ".." fails at the package
// stage. No path under the root holds "kim", and nothing escapes to the program folder.
TEST(Package, UnsafeNamesAreRefusedBeforeAnythingIsWritten)
{
    Folders folders;
    CProduct product;
    product.header.itemId = QStringLiteral("../escaped");
    EXPECT_EQ(CPackageFlows::SavePackage(product, Request(folders), nullptr),
              CPackageFlows::SaveResult::FilesFailed);
    product.header.itemId = QStringLiteral("10");
    CPackageFlows::SaveRequest request = Request(folders);
    request.userId = QStringLiteral("../../kim");
    EXPECT_EQ(CPackageFlows::SavePackage(product, request, nullptr),
              CPackageFlows::SaveResult::PackageFailed);
    EXPECT_EQ(ZipTest::ListTree(folders.root.path()).filter(QStringLiteral("kim")), QStringList());
    EXPECT_FALSE(QFile::exists(folders.exeFolder + QStringLiteral("/escaped.vmd")));
}

// The working copy keeps the source's file name in the temporary folder, so a second source with
// the same name is refused. The 40 x 30 picture gets a 140 x 105 thumbnail.
TEST(WorkingFolders, SecondPhotographOfTheSameNameIsNotAdded)
{
    Folders folders;
    const QString first = WritePicture(folders.sourceFolder + QStringLiteral("/one/a.jpg"), 40, 30);
    const QString second
        = WritePicture(folders.sourceFolder + QStringLiteral("/two/a.jpg"), 80, 20);
    auto photo = CWorkingFolders::MakePhotoFromFile(first, folders.tempFolder);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->fileName, QStringLiteral("a.jpg"));
    EXPECT_EQ(photo->workingPath, folders.tempFolder + QStringLiteral("/a.jpg"));
    EXPECT_EQ(QSize(photo->width, photo->height), QSize(140, 105));
    EXPECT_FALSE(CWorkingFolders::MakePhotoFromFile(second, folders.tempFolder));
    // The first copy is untouched.
    EXPECT_EQ(ReadBytes(photo->workingPath), ReadBytes(first));
}

// Even from a read-only source or a symbolic link, the working copy is a regular file that its
// owner can write, holding the target's bytes.
TEST(WorkingFolders, ReadOnlyOrLinkedPhotographGetsAWritableWorkingCopy)
{
    Folders folders;
    const QString original = WritePicture(folders.sourceFolder + QStringLiteral("/ro.jpg"), 40, 30);
    ASSERT_TRUE(QFile::setPermissions(original, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    auto photo = CWorkingFolders::MakePhotoFromFile(original, folders.tempFolder);
    ASSERT_TRUE(photo);
    // Edits are written back over the working copy, so it must be writable by its owner.
    EXPECT_TRUE(QFileInfo(photo->workingPath).permissions() & QFileDevice::WriteOwner);

    const QString link = folders.sourceFolder + QStringLiteral("/linked.jpg");
    const QString target = WritePicture(folders.root.path() + QStringLiteral("/t.jpg"), 40, 30);
    ASSERT_TRUE(QFile::link(target, link));
    auto linked = CWorkingFolders::MakePhotoFromFile(link, folders.tempFolder);
    ASSERT_TRUE(linked);
    EXPECT_FALSE(QFileInfo(linked->workingPath).isSymLink());
    EXPECT_EQ(ReadBytes(linked->workingPath), ReadBytes(target));
}

// A source that is not a picture is refused and leaves no copy.
TEST(WorkingFolders, FileThatIsNoPictureIsNotAddedAndLeavesNoCopy)
{
    Folders folders;
    const QString source = folders.sourceFolder + QStringLiteral("/notes.jpg");
    ASSERT_TRUE(WriteBytes(source, "text"));
    EXPECT_FALSE(CWorkingFolders::MakePhotoFromFile(source, folders.tempFolder));
    EXPECT_FALSE(QFile::exists(folders.tempFolder + QStringLiteral("/notes.jpg")));
}

// EmptyDownFolder removes plain files, hidden files and links, but keeps subfolders and the keep
// path.
TEST(WorkingFolders, EmptyingDeletesFilesOnly)
{
    Folders folders;
    const QString outside = folders.root.path() + QStringLiteral("/outside.txt");
    ASSERT_TRUE(WriteBytes(outside, "keep"));
    for (const char *name : {"a.jpg", ".hidden", "ITEM.DAT"})
        ASSERT_TRUE(WriteBytes(folders.downFolder + QLatin1Char('/') + QLatin1String(name), "x"));
    ASSERT_TRUE(QFile::link(outside, folders.downFolder + QStringLiteral("/link")));
    ASSERT_TRUE(QDir().mkpath(folders.downFolder + QStringLiteral("/sub")));
    ASSERT_TRUE(WriteBytes(folders.tempFolder + QStringLiteral("/t.jpg"), "x"));

    // The keep path is compared without regard to case.
    CWorkingFolders::EmptyDownFolder(folders.downFolder,
                                     folders.downFolder + QStringLiteral("/item.dat"));
    EXPECT_EQ(ZipTest::ListTree(folders.downFolder),
              (QStringList {QStringLiteral("ITEM.DAT"), QStringLiteral("sub")}));
    EXPECT_EQ(ReadBytes(outside), QByteArray("keep")); // the link went, not its target

    // EmptyTempFolder works only on the temporary folder; the download folder and its kept file
    // stay.
    CWorkingFolders::EmptyTempFolder(folders.tempFolder);
    EXPECT_FALSE(QFile::exists(folders.tempFolder + QStringLiteral("/t.jpg")));
    EXPECT_TRUE(QFileInfo(folders.downFolder).isDir());
    EXPECT_TRUE(QFile::exists(folders.downFolder + QStringLiteral("/ITEM.DAT")));
}

// Each MakeOpenFolder call returns a new folder under the temporary folder. Afterwards only an
// empty "__down__" and the untouched "mine" folder with its file remain. The open folders,
// "__undo__", "__open1__" and the "__open-link" link are gone, and the files behind both links are
// kept.
TEST(WorkingFolders, EmptyingTheWorkingFoldersReachesEveryFolderTheEditorMade)
{
    Folders folders;
    const QString outside = folders.root.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(WriteBytes(outside + QStringLiteral("/keep.jpg"), "keep"));
    const QString opened = CWorkingFolders::MakeOpenFolder(folders.tempFolder);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_NE(CWorkingFolders::MakeOpenFolder(folders.tempFolder), opened) << "a fresh one";
    for (const QString &file : QStringList {
             opened + QStringLiteral("/1_1.vmi"), opened + QStringLiteral("/__down__/item.dat"),
             folders.tempFolder + QStringLiteral("/__undo__/kept.jpg"),
             folders.tempFolder + QStringLiteral("/__open1__/old.vmi"),
             folders.downFolder + QStringLiteral("/1.vmd"),
             folders.tempFolder + QStringLiteral("/mine/notes.txt")}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(WriteBytes(file, "x")) << qPrintable(file);
    }
    // A link the editor did not make is removed, never followed.
    ASSERT_TRUE(QFile::link(outside, opened + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(outside, folders.tempFolder + QStringLiteral("/__open-link")));

    CWorkingFolders::EmptyWorkingFolders(folders.tempFolder, folders.downFolder);
    EXPECT_EQ(ZipTest::ListTree(folders.tempFolder),
              (QStringList {QStringLiteral("__down__"), QStringLiteral("mine"),
                            QStringLiteral("mine/notes.txt")}));
    EXPECT_EQ(ReadBytes(outside + QStringLiteral("/keep.jpg")), QByteArray("keep"));
}

// Saves a rich product, moves its archive to "item.dat" of a fresh download folder of another
// installation and opens it there.
TEST(PackageRoundTrip, OpenedProductEqualsTheSavedOne)
{
    Folders saving;
    CProduct original;
    CItemInfo &h = original.header;
    h.itemId = QStringLiteral("4711");
    h.title = QStringLiteral("지갑 & <wallet>");
    h.link = QStringLiteral("http://shop.example/?a=1&b=2");
    h.tag = QStringLiteral("tag ]]> tag");
    h.explanation = QStringLiteral("one\r\ntwo ]]> three");
    h.saveOptionsSet = 1;
    h.publication = Publication::Public;
    AddCategory(h, QStringLiteral("1"), QStringLiteral("Top"));
    AddCategory(h, QStringLiteral("2"), QStringLiteral("Top|Sub"));
    CImgFile *first = AddPhoto(original, saving, QStringLiteral("first.jpg"), 1600, 1200);
    // Only the first photograph is measured, so on opening the callback should see measured,
    // unmeasured, unmeasured.
    CMeasurement::ApplyMeasurement(*first, {10, 20}, {10, 520}, 2, 2);
    AddComment(*first, 100.25, 200.5, QStringLiteral("hinge\nsecond line"));
    // An empty comment and a two-line comment must both read back unchanged.
    AddComment(*first, 5, 6, QString());
    AddLine(*first, 0, 0, 10, 10, 0xFF, 3);
    AddPhoto(original, saving, QStringLiteral("second.png"), 300, 500);
    CImgFile *third = AddPhoto(original, saving, QStringLiteral("third.jpg"), 2500, 1000);
    AddComment(*third, 1, 1, QStringLiteral("x"));

    QString archive;
    ASSERT_EQ(CPackageFlows::SavePackage(original, Request(saving), &archive),
              CPackageFlows::SaveResult::Saved);
    // Tests the archive with an external unzip; an exit code of -1 skips the check, and any other
    // code must be 0.
    const ZipTest::ToolRun test = ZipTest::RunTool(QStringLiteral("unzip"), {"-tq", archive});
    if (test.exitCode != -1) {
        EXPECT_EQ(test.exitCode, 0) << test.output.constData();
    }

    Folders opening;
    const QString itemDat = opening.downFolder + QStringLiteral("/item.dat");
    ASSERT_TRUE(QFile::copy(archive, itemDat));
    // A stale file in the download folder, which the open must remove.
    ASSERT_TRUE(WriteBytes(opening.downFolder + QStringLiteral("/stale.vmd"), "old"));
    CProduct product;
    product.state = CProduct::NewProduct;
    std::vector<bool> measuredMarks;
    // OpenPackage gets the expected item id and a callback for each photograph that records
    // whether it is measured and accepts it.
    ASSERT_EQ(CPackageFlows::OpenPackage(product, itemDat, opening.downFolder, opening.tempFolder,
                                         h.itemId,
                                         [&measuredMarks](CImgFile &photo) {
                                             measuredMarks.push_back(CProduct::IsMeasured(photo));
                                             return true;
                                         }),
              CPackageFlows::OpenResult::Opened);
    EXPECT_EQ(measuredMarks, (std::vector<bool> {true, false, false}));
    EXPECT_EQ(product.state, CProduct::OpenedProduct);

    // The archive and the unpacked members stay in the download folder; the old file is gone.
    QStringList expectedDown = ArchiveNames(itemDat);
    expectedDown << QStringLiteral("item.dat");
    expectedDown.sort();
    EXPECT_EQ(ZipTest::ListTree(opening.downFolder), expectedDown);

    const CItemInfo &r = product.header;
    EXPECT_EQ(r.itemId, h.itemId);
    EXPECT_EQ(r.title, h.title);
    EXPECT_EQ(r.link, h.link);
    EXPECT_EQ(r.tag, h.tag);
    EXPECT_EQ(r.explanation, h.explanation);
    EXPECT_EQ(r.publication, h.publication) << "the next save offers it again";
    ASSERT_EQ(r.categories.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.categories[i]->id, h.categories[i]->id);
        EXPECT_EQ(r.categories[i]->pathName, h.categories[i]->pathName);
    }

    ASSERT_EQ(product.Count(), original.Count());
    for (int i = 0; i < product.Count(); ++i) {
        SCOPED_TRACE(i);
        const CImgFile &a = *original.PhotoAt(i);
        const CImgFile &b = *product.PhotoAt(i);
        EXPECT_EQ(b.MeasureX1, a.MeasureX1);
        EXPECT_EQ(b.MeasureY1, a.MeasureY1);
        EXPECT_EQ(b.MeasureX2, a.MeasureX2);
        EXPECT_EQ(b.MeasureY2, a.MeasureY2);
        // Lengths and scales pass through the description as decimal text, so they are compared
        // within a tolerance rather than exactly.
        EXPECT_NEAR(b.LengthMm, a.LengthMm, 0.0005);
        EXPECT_NEAR(b.ImagePixelPerMilli, a.ImagePixelPerMilli, 1e-4);
        EXPECT_EQ(QSize(b.width, b.height), QSize(a.width, a.height));
        // Comments and lines come back in order; text boxes write nothing.
        QList<const CDrObject *> written;
        for (const CDrObject *object : a.annotations) {
            if (dynamic_cast<const CDrComment *>(object) || dynamic_cast<const CDrLine *>(object))
                written << object;
        }
        ASSERT_EQ(b.annotations.Count(), written.size());
        for (int k = 0; k < written.size(); ++k) {
            const CDrObject *read = b.annotations.GetAt(k);
            if (const auto *line = dynamic_cast<const CDrLine *>(written[k])) {
                const auto *readLine = dynamic_cast<const CDrLine *>(read);
                ASSERT_NE(readLine, nullptr);
                EXPECT_EQ(QPointF(readLine->X2, readLine->Y2), QPointF(line->X2, line->Y2));
                continue;
            }
            const auto *comment = dynamic_cast<const CDrComment *>(read);
            const auto *original = dynamic_cast<const CDrComment *>(written[k]);
            ASSERT_NE(comment, nullptr);
            EXPECT_EQ(comment->Text(), original->Text());
            EXPECT_EQ(comment->X, original->X);
            EXPECT_EQ(comment->Y, original->Y);
        }
        // Whatever its name when saved, each opened working copy lies in the new temporary folder
        // under its member name.
        EXPECT_EQ(b.workingPath,
                  opening.tempFolder + QLatin1Char('/')
                      + CPackageNames::MemberFileName(h.itemId, i + 1, QStringLiteral("vmi")));
        const QImage before = LoadImageCopy(a.workingPath);
        const QImage after = LoadImageCopy(b.workingPath);
        ASSERT_EQ(after.size(), before.size());
        // One more JPEG generation at quality 95 with 4:2:0 chroma over a hard checker pattern.
        EXPECT_LT(MeanChannelDifference(before, after), 4.0);
        EXPECT_LT(MaxChannelDifference(before, after), 48);
    }
}

// An item.dat that is not an archive is deleted, and the product stays at NoProduct.
TEST(PackageRoundTrip, ArchiveThatCannotBeOpenedIsDeleted)
{
    Folders folders;
    const QString itemDat = folders.downFolder + QStringLiteral("/item.dat");
    ASSERT_TRUE(WriteBytes(itemDat, "<html>error page</html>"));
    CProduct product;
    EXPECT_EQ(CPackageFlows::OpenPackage(product, itemDat, folders.downFolder, folders.tempFolder,
                                         QStringLiteral("1")),
              CPackageFlows::OpenResult::ArchiveUnreadable);
    EXPECT_FALSE(QFile::exists(itemDat));
    EXPECT_EQ(product.state, CProduct::NoProduct);
}

// An archive without the "<id>.vmd" member gives NotReadable and leaves the product empty.
TEST(PackageRoundTrip, PackageWithoutItsDescriptionLeavesAnEmptyProduct)
{
    Folders folders;
    const QString itemDat = folders.downFolder + QStringLiteral("/item.dat");
    ASSERT_TRUE(ZipTest::WriteFile(
        itemDat, ZipTest::BuildArchive({ZipTest::RawEntry("other.vmd", "<product/>")}).bytes));
    CProduct product;
    EXPECT_EQ(CPackageFlows::OpenPackage(product, itemDat, folders.downFolder, folders.tempFolder,
                                         QStringLiteral("1")),
              CPackageFlows::OpenResult::NotReadable);
    EXPECT_EQ(product.state, CProduct::NoProduct);
    EXPECT_EQ(product.Count(), 0);
}

// The header's item id must match the requested id once white space is trimmed: " 7\r\n" opens as
// 7. An id of "8" or an empty id gives OtherItem, with the header id left empty and the state at
// NoProduct.
TEST(PackageRoundTrip, APackageNamingAnotherItemIsRefused)
{
    struct Row
    {
        const char *named;
        CPackageFlows::OpenResult result;
    } rows[] = {
        {"7", CPackageFlows::OpenResult::Opened},
        {" 7\r\n", CPackageFlows::OpenResult::Opened},
        {"8", CPackageFlows::OpenResult::OtherItem},
        {"", CPackageFlows::OpenResult::OtherItem},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.named);
        Folders folders;
        const QByteArray description = QByteArray("<product><productHeader><itemID>") + row.named
            + "</itemID><productTitle><text>t</text><link/></productTitle><categories/><tag/>"
              "<explanation/></productHeader><productBody><list/></productBody></product>";
        const QString itemDat = folders.downFolder + QStringLiteral("/item.dat");
        ASSERT_TRUE(ZipTest::WriteFile(
            itemDat, ZipTest::BuildArchive({ZipTest::RawEntry("7.vmd", description)}).bytes));
        CProduct product;
        EXPECT_EQ(CPackageFlows::OpenPackage(product, itemDat, folders.downFolder,
                                             folders.tempFolder, QStringLiteral("7")),
                  row.result);
        const bool opened = row.result == CPackageFlows::OpenResult::Opened;
        EXPECT_EQ(product.header.itemId, opened ? QStringLiteral("7") : QString());
        EXPECT_EQ(product.state, opened ? CProduct::OpenedProduct : CProduct::NoProduct);
    }
}

TEST(PackageRoundTrip, HostilePackageLeavesNothingOutsideTheDownloadFolder)
{
    Folders folders;
    const QStringList before = ZipTest::ListTree(folders.root.path());
    const QByteArray payload("owned");
    std::vector<ZipTest::RawEntry> entries;
    // Entry names use parent steps, absolute and drive paths, backslashes, and percent-encoded
    // dots. The open must not succeed, and every new path under the root must lie below the
    // download folder.
    for (const char *name :
         {"../evil1", "../../evil2", "/tmp/evil3", "sub/../../evil4", "..\\evil5", "C:\\evil6",
          "a/./../../evil7", "....//evil8", "%2e%2e/evil9"})
        entries.emplace_back(QByteArray(name), payload);
    entries.emplace_back(QByteArray("1.vmd"), QByteArray("<product/>"));
    const QString itemDat = folders.downFolder + QStringLiteral("/item.dat");
    ASSERT_TRUE(ZipTest::WriteFile(itemDat, ZipTest::BuildArchive(entries).bytes));

    CProduct product;
    const CPackageFlows::OpenResult result = CPackageFlows::OpenPackage(
        product, itemDat, folders.downFolder, folders.tempFolder, QStringLiteral("1"));
    EXPECT_NE(result, CPackageFlows::OpenResult::Opened);
    EXPECT_EQ(product.Count(), 0);
    // Whatever was unpacked lies below the download folder.
    const QString downRelative = QDir(folders.root.path()).relativeFilePath(folders.downFolder);
    for (const QString &path : ZipTest::ListTree(folders.root.path())) {
        if (!before.contains(path)) {
            EXPECT_TRUE(path.startsWith(downRelative + QLatin1Char('/'))) << qPrintable(path);
        }
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil3")));
    // Unpacking an archive that does not exist returns false.
    EXPECT_FALSE(CPackageFiles::UnpackPackage(folders.root.path() + QStringLiteral("/none"),
                                              folders.downFolder));
}

} // namespace
