/*
 * Tests the product description file in four ways: writing it byte for byte against expected files
 * in the test data folder, choosing each photograph's downscale, reading a photograph's upright
 * pixel size, and reading a description back from a download folder into a product. Builders fill
 * a CProduct header and its photographs. WriteDescription turns the product into text, and
 * SaveDescriptionFile stores it. LayOutAsDownloaded places that file and each working copy under
 * the package's member names, so ReadDescription can open them using the temporary folder as its
 * working area. The MissingElement fixture starts from a minimal valid description and removes one
 * piece at a time, showing that any absent required element fails the whole read.
 */
#include "PackageNames.h"
#include "ProductDescription.h"
#include "XmlDocument.h"
#include "helper_QtPrint.h"
#include "tst_PackageTools.h"

#include <QImageWriter>

#include <functional>
#include <gtest/gtest.h>

using namespace PackageTest;

namespace {

// Holds the expected files that the writer's output is compared with; VM_TEST_DATA_DIR is supplied
// by the build.
const QString kDataDir = QStringLiteral(VM_TEST_DATA_DIR "/description/");
// A screen calibration of 2.0 by 2.0, used wherever a test needs the calibrated resize rules; an
// empty ScreenCalibration {} stands for the uncalibrated case.
const ScreenCalibration kCalibrated {2.0, 2.0};

// Reads an expected file's bytes by its name inside kDataDir.
QByteArray Expected(const char *name)
{
    return ReadBytes(kDataDir + QLatin1String(name));
}

// Fills only the id and the title and leaves saveOptionsSet at its default, so no save-options
// block is expected in the output.
void PlainHeader(CProduct &product, const QString &itemId, const QString &title)
{
    product.header.itemId = itemId;
    product.header.title = title;
}

// Item 100: two categories, a link with "&", a two-line explanation, publication type 2, and
// three photographs: measured 3000 x 2000 with a line and a comment, unmeasured 100 x 50 without
// annotations, unmeasured 3000 x 2000.
void RichProduct(CProduct &product, const Folders &folders)
{
    CItemInfo &h = product.header;
    h.itemId = QStringLiteral("100");
    h.title = QStringLiteral("가방 Bag");
    h.link = QStringLiteral("http://shop.example/item?x=1&y=2");
    h.tag = QStringLiteral("leather");
    h.explanation = QStringLiteral("line one\r\nline two");
    AddCategory(h, QStringLiteral("12"), QStringLiteral("Fashion"));
    AddCategory(h, QStringLiteral("34"), QStringLiteral("Fashion|Bags"));
    // With saveOptionsSet at 1 the writer emits the save-options block with the chosen
    // publication; without it the publication is not written, as the OptionsNotSetNoBlock row
    // shows.
    h.saveOptionsSet = 1;
    h.publication = Publication::Private;
    CImgFile *measured = AddPhoto(product, folders, QStringLiteral("a.jpg"), 3000, 2000);
    // The line from x 100 to x 1100 is 1000 image pixels long; with 100 in unit 1, the read-back
    // test expects LengthMm 100 and ImagePixelPerMilli 10, and the resize test expects a real-size
    // scale of 0.6.
    CMeasurement::ApplyMeasurement(*measured, {100, 50}, {1100, 50}, 100, 1);
    AddLine(*measured, 1, 2, 3.5, 4, 0x0000FF, 2);
    AddComment(*measured, 12.5, 30, QStringLiteral("see here"));
    AddPhoto(product, folders, QStringLiteral("b.jpg"), 100, 50);
    AddPhoto(product, folders, QStringLiteral("c.jpg"), 3000, 2000);
}

// One row of the byte-for-byte writing test: a display name, the expected file, a builder that
// fills an empty product, and a function applied to the expected bytes before comparing, so one
// expected file can serve several publications.
struct FileCase
{
    const char *name;
    const char *expectedFile;
    std::function<void(CProduct &, const Folders &)> build;
    std::function<QByteArray(QByteArray)> adjustExpected;
};

// Lets gtest print a row by its name in messages and parameter listings, instead of dumping the
// struct's bytes.
void PrintTo(const FileCase &row, std::ostream *out)
{
    *out << row.name;
}

// Leaves the expected bytes as they are.
QByteArray Unchanged(QByteArray bytes)
{
    return bytes;
}

// Returns an adjuster that swaps the expected file's tempSave="Y" attribute for the given letter;
// for example, TempSave("N") turns tempSave="Y" into tempSave="N". The letter pointer is captured
// by value, so it must outlive the lambda, which the string literals passed here do.
std::function<QByteArray(QByteArray)> TempSave(const char *letter)
{
    return [letter](QByteArray bytes) -> QByteArray {
        const QByteArray replacement = QByteArray("tempSave=\"") + letter + '"';
        return bytes.replace("tempSave=\"Y\"", replacement);
    };
}

// Builds the product for the save-options rows: item 78 titled "Options", with saveOptionsSet on
// and the given publication.
std::function<void(CProduct &, const Folders &)> WithOptions(Publication publication)
{
    return [publication](CProduct &product, const Folders &) {
        PlainHeader(product, QStringLiteral("78"), QStringLiteral("Options"));
        product.header.saveOptionsSet = 1;
        product.header.publication = publication;
    };
}

class DescriptionFile : public ::testing::TestWithParam<FileCase>
{
};

// Builds the row's product, writes it for the calibrated screen, saves it as out.vmd in the
// temporary folder, and compares the saved bytes with the adjusted expected file.
TEST_P(DescriptionFile, IsWrittenByteForByte)
{
    const FileCase &row = GetParam();
    Folders folders;
    CProduct product;
    row.build(product, folders);
    // WriteDescription also stores each photograph's resize choice in the product, as the next
    // test checks.
    const QString text = CProductDescription::WriteDescription(product, kCalibrated);
    const QString path = folders.tempFolder + QStringLiteral("/out.vmd");
    ASSERT_TRUE(CProductDescription::SaveDescriptionFile(path, text));
    const QByteArray expected = row.adjustExpected(Expected(row.expectedFile));
    // Fails the row when the expected file reads as empty, rather than only comparing the output
    // with empty bytes.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ReadBytes(path), expected);
}

// save-options-1.vmd is written for the public choice: "Public" keeps tempSave="Y", "Private"
// expects "N", and both "Temporary" and "Unknown" expect "T". The rows whose header never set
// saveOptionsSet share no-categories.vmd, whatever publication was picked.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionFile,
    ::testing::Values(
        FileCase {"NoCategoriesNoPhotos", "no-categories.vmd",
                  [](CProduct &p, const Folders &) {
                      PlainHeader(p, QStringLiteral("77"), QStringLiteral("Plain"));
                  },
                  Unchanged},
        FileCase {"OptionsNotSetNoBlock", "no-categories.vmd",
                  [](CProduct &p, const Folders &) {
                      PlainHeader(p, QStringLiteral("77"), QStringLiteral("Plain"));
                      p.header.publication
                          = Publication::Public; // chosen, but the dialog was not confirmed
                  },
                  Unchanged},
        FileCase {"Public", "save-options-1.vmd", WithOptions(Publication::Public), Unchanged},
        FileCase {"Private", "save-options-1.vmd", WithOptions(Publication::Private),
                  TempSave("N")},
        FileCase {"Temporary", "save-options-1.vmd", WithOptions(Publication::Temporary),
                  TempSave("T")},
        FileCase {"Unknown", "save-options-1.vmd", WithOptions(Publication::Unknown),
                  TempSave("T")},
        FileCase {"RichMeasuredAndUnmeasured", "rich.vmd", RichProduct, Unchanged}),
    [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

// Traced through RichProduct, assuming the real-size rule 3 x width x 2 / px per mm from the
// resize rows. Photo 0 is 3000 px wide at 10 px/mm, so its real size is 3 x 3000 x 2 / 10 = 1800
// px and its scale is 1800 / 3000 = 0.6. Photo 1, at 100 x 50, needs no resize. Photo 2 is
// unmeasured and is fitted to 2048 px, giving 2048 / 3000.
TEST(Description, WriteRecordsTheResizeChoiceInEachPhotograph)
{
    Folders folders;
    CProduct product;
    RichProduct(product, folders);
    CProductDescription::WriteDescription(product, kCalibrated);
    EXPECT_EQ(product.PhotoAt(0)->resizeFlag, 1);
    EXPECT_DOUBLE_EQ(product.PhotoAt(0)->resizeScale, 0.6);
    EXPECT_EQ(product.PhotoAt(1)->resizeFlag, 0);
    EXPECT_EQ(product.PhotoAt(2)->resizeFlag, 1);
    EXPECT_DOUBLE_EQ(product.PhotoAt(2)->resizeScale, 2048.0 / 3000.0);
    // The width and height fields stay the thumbnail's size.
    EXPECT_EQ(product.PhotoAt(0)->width, 140);
    EXPECT_EQ(product.PhotoAt(0)->height, 93);
}

// One row of the resize rule: the photo's pixel size, whether the calibrated screen is used, the
// measured length and pixels per millimetre, and the expected flag and scale. A flag of 0 comes
// with an expected scale of 0.
struct ResizeCase
{
    const char *name;
    QSize pixels;
    bool calibrated;
    double lengthMm; // 0: not measured
    double pixelPerMilli;
    int flag;
    double scale;
};

class ResizeRule : public ::testing::TestWithParam<ResizeCase>
{
};

TEST_P(ResizeRule, ChoosesTheDownscale)
{
    const ResizeCase &row = GetParam();
    CImgFile photo;
    photo.LengthMm = row.lengthMm;
    photo.ImagePixelPerMilli = row.pixelPerMilli;
    // ChooseResize sees only the pixel size, the photo's length and scale, and the calibration, so
    // a bare CImgFile with those two fields set is enough.
    const auto choice = CProductDescription::ChooseResize(
        row.pixels, photo, row.calibrated ? kCalibrated : ScreenCalibration {});
    EXPECT_EQ(choice.flag, row.flag);
    EXPECT_NEAR(choice.scale, row.scale, 1e-12);
}

// Unmeasured photos are fitted so that the longer side becomes 2048 px: 4000 x 3000 gives 2048 /
// 4000 = 0.512, and 3000 x 6000 gives 2048 / 6000 = 1024 / 3000. A photo 2048 px wide, or an empty
// size, is left alone. For a measured photo on the calibrated screen, the fit is 1024 px across
// (4000 x 0.256) and the larger of the fit and the real size wins. A real size beyond the photo
// itself means no resize, and zero pixels per millimetre falls back to the fit.
INSTANTIATE_TEST_SUITE_P(
    Rows, ResizeRule,
    ::testing::Values(
        ResizeCase {"SmallUnmeasured", {2048, 1000}, true, 0, 0, 0, 0},
        ResizeCase {"WideUnmeasured", {4000, 3000}, true, 0, 0, 1, 0.512},
        ResizeCase {"TallUnmeasured", {3000, 6000}, true, 0, 0, 1, 1024.0 / 3000.0},
        ResizeCase {"UncalibratedMeasuredUsesTheFit", {4000, 3000}, false, 100, 10, 1, 0.512},
        // 3 x 4000 x 2 / 10 = 2400 beats the 1024 fit.
        ResizeCase {"MeasuredRealSizeWins", {4000, 3000}, true, 100, 10, 1, 0.6},
        // 3 x 4000 x 2 / 100 = 240 loses to the 1024 fit.
        ResizeCase {"MeasuredFitWins", {4000, 3000}, true, 10, 100, 1, 0.256},
        ResizeCase {"MeasuredRealSizeLargerThanPhoto", {4000, 3000}, true, 100, 1, 0, 0},
        ResizeCase {"ZeroLengthLineUsesTheFit", {4000, 3000}, true, 5, 0, 1, 0.256},
        ResizeCase {"NoPicture", {0, 0}, true, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ResizeCase> &info) { return std::string(info.param.name); });

// Sizes come from the picture file itself in four cases: a plain JPEG, one turned by its
// orientation tag (stored 64 x 32, reported 32 x 64), one copied under a ".vmi" name, and a
// missing file, which yields an empty size.
TEST(Description, PixelSizeComesFromTheHeaderUpright)
{
    Folders folders;
    const QString path = WritePicture(folders.tempFolder + QStringLiteral("/p.jpg"), 640, 480);
    EXPECT_EQ(CProductDescription::PhotoPixelSize(path), QSize(640, 480));
    // A photograph stored on its side with an orientation tag is measured upright.
    const QString turned = folders.tempFolder + QStringLiteral("/turned.jpg");
    QImageWriter writer(turned, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(TestPicture(64, 32)));
    // Must agree with a full load through LoadImageCopy, so both follow the same orientation
    // handling.
    EXPECT_EQ(CProductDescription::PhotoPixelSize(turned), LoadImageCopy(turned).size());
    EXPECT_EQ(CProductDescription::PhotoPixelSize(turned), QSize(32, 64));
    // Working copies of opened products carry the package's extension.
    const QString vmi = folders.tempFolder + QStringLiteral("/1_0001.vmi");
    ASSERT_TRUE(QFile::copy(path, vmi));
    EXPECT_EQ(CProductDescription::PhotoPixelSize(vmi), QSize(640, 480));
    EXPECT_TRUE(CProductDescription::PhotoPixelSize(folders.tempFolder + QStringLiteral("/none"))
                    .isEmpty());
}

// Writes the product's description and each working copy as the package's "vmi" member into
// the folder, the way an unpacked package lies in the download folder.
void LayOutAsDownloaded(CProduct &product, const QString &folder)
{
    // Writes the description uncalibrated and names members by their 1-based position, so the
    // first photo of item 100 lands as 100_0001.vmi.
    const QString itemId = product.header.itemId;
    ASSERT_TRUE(CProductDescription::SaveDescriptionFile(
        folder + QLatin1Char('/') + CPackageNames::DescriptionFileName(itemId),
        CProductDescription::WriteDescription(product, {})));
    for (int i = 0; i < product.Count(); ++i) {
        ASSERT_TRUE(
            QFile::copy(product.PhotoAt(i)->workingPath,
                        folder + QLatin1Char('/')
                            + CPackageNames::MemberFileName(itemId, i + 1, QStringLiteral("vmi"))));
    }
}

TEST(Description, RichProductReadsBack)
{
    Folders folders;
    CProduct original;
    RichProduct(original, folders);
    LayOutAsDownloaded(original, folders.downFolder);

    CProduct product;
    int accepted = 0;
    // The callback runs once for each photograph read, three times here, and returning true lets
    // the read go on.
    ASSERT_TRUE(CProductDescription::ReadDescription(product, folders.downFolder,
                                                     QStringLiteral("100"), folders.tempFolder,
                                                     [&accepted](CImgFile &) {
                                                         ++accepted;
                                                         return true;
                                                     }));
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(product.state, CProduct::OpenedProduct);
    const CItemInfo &h = product.header;
    EXPECT_EQ(h.itemId, QStringLiteral("100"));
    EXPECT_EQ(h.title, original.header.title);
    EXPECT_EQ(h.link, original.header.link);
    EXPECT_EQ(h.tag, original.header.tag);
    EXPECT_EQ(h.explanation, original.header.explanation);
    ASSERT_EQ(h.categories.Count(), 2);
    EXPECT_EQ(h.categories[1]->id, QStringLiteral("34"));
    EXPECT_EQ(h.categories[1]->pathName, QStringLiteral("Fashion|Bags"));
    EXPECT_EQ(h.saveOptionsSet, 0); // the block is not read
    ASSERT_EQ(product.Count(), 3);

    const CImgFile &measured = *product.PhotoAt(0);
    EXPECT_EQ(measured.MeasureX1, 100);
    EXPECT_EQ(measured.MeasureX2, 1100);
    EXPECT_EQ(measured.LengthMm, 100);
    EXPECT_DOUBLE_EQ(measured.ImagePixelPerMilli, 10);
    EXPECT_EQ(measured.InputUnit, 1);
    // The typed length is not kept: InputLength reads back as 0, as it does after
    // RestoreMeasurement.
    EXPECT_EQ(measured.InputLength, 0);
    // The line and the comment come back in the order they were written.
    ASSERT_EQ(measured.annotations.Count(), 2);
    const auto *line = dynamic_cast<const CDrLine *>(measured.annotations.GetAt(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->X2, 3.5);
    EXPECT_EQ(line->Properties.Color, 0x0000FF);
    const auto *comment = dynamic_cast<const CDrComment *>(measured.annotations.GetAt(1));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Text(), QStringLiteral("see here"));
    EXPECT_EQ(comment->X, 12.5);

    const CImgFile &small = *product.PhotoAt(1);
    EXPECT_EQ(small.LengthMm, 0);
    EXPECT_EQ(small.ImagePixelPerMilli, 0);
    EXPECT_TRUE(small.annotations.IsEmpty());
    // A photograph read from a package has two paths: its member in the download folder as the
    // source, and a same-named copy in the temporary folder as the working file. It has no
    // original file name.
    EXPECT_EQ(small.sourcePath, folders.downFolder + QStringLiteral("/100_0002.vmi"));
    EXPECT_EQ(small.workingPath, folders.tempFolder + QStringLiteral("/100_0002.vmi"));
    EXPECT_TRUE(small.fileName.isEmpty());
    EXPECT_EQ(ReadBytes(small.workingPath), ReadBytes(small.sourcePath));
    // The thumbnail fits 100 x 50 to a width of 140, which gives 140 x 70.
    EXPECT_EQ(QSize(small.width, small.height), QSize(140, 70));
}

// Header texts, a category and a comment that hold markup, "]]>", a lone carriage return and
// characters outside any 8-bit code page must still give a description that parses as XML and
// reads back unchanged.
TEST(Description, TextsWithMarkupStayWellFormedAndReadBackUnchanged)
{
    Folders folders;
    CProduct original;
    CItemInfo &h = original.header;
    h.itemId = QStringLiteral("5");
    h.title = QStringLiteral("<b>Tom & Jerry</b> ]]> end \r mid");
    h.link = QStringLiteral("http://x.example/?a=<1>&b=]]>");
    // Characters no 8-bit code page holds reach the file as themselves.
    h.tag = QStringLiteral("a&b <c> \"q\" 'r' \U0001F600 \u265E \u00E9");
    h.explanation = QStringLiteral("first ]]> second\r\n<third> & ]]]]>\r\nlast");
    h.codes = QStringLiteral("<iframe src=\"x?a=1&b=2\"></iframe>");
    h.saveOptionsSet = 1;
    AddCategory(h, QStringLiteral("1&2"), QStringLiteral("A<B|C]]>D"));
    CImgFile *photo = AddPhoto(original, folders, QStringLiteral("p.jpg"), 64, 48);
    AddComment(*photo, 1, 2, QStringLiteral("x ]]> y"));

    // Parsing the written text with CXmlDocument proves it is well formed before it is laid out
    // and read back.
    const QString text = CProductDescription::WriteDescription(original, {});
    CXmlDocument document;
    ASSERT_TRUE(document.LoadXml(text)) << qPrintable(text);
    // Shows how element text is escaped: "<" becomes "&lt;", "&" becomes "&amp;", the ">" of "]]>"
    // becomes "&gt;", and a carriage return becomes "&#13;", so XML line-end handling does not
    // turn it into a line feed.
    EXPECT_TRUE(text.contains(QStringLiteral("<text>&lt;b>Tom &amp; Jerry&lt;/b> ]]&gt; end "
                                             "&#13; mid</text>")));

    LayOutAsDownloaded(original, folders.downFolder);
    CProduct product;
    ASSERT_TRUE(CProductDescription::ReadDescription(product, folders.downFolder,
                                                     QStringLiteral("5"), folders.tempFolder));
    EXPECT_EQ(product.header.title, h.title);
    EXPECT_EQ(product.header.link, h.link);
    EXPECT_EQ(product.header.tag, h.tag);
    EXPECT_EQ(product.header.explanation, h.explanation);
    ASSERT_EQ(product.header.categories.Count(), 1);
    EXPECT_EQ(product.header.categories[0]->id, QStringLiteral("1&2"));
    EXPECT_EQ(product.header.categories[0]->pathName, QStringLiteral("A<B|C]]>D"));
    ASSERT_EQ(product.Count(), 1);
    const auto *comment
        = dynamic_cast<const CDrComment *>(product.PhotoAt(0)->annotations.GetAt(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Text(), QStringLiteral("x ]]> y"));
}

// A link is escaped in full, so a link that already holds "&amp;" is written as "&amp;amp;".
TEST(Description, LinkAmpersandRule)
{
    Folders folders;
    CProduct original;
    original.header.itemId = QStringLiteral("6");
    original.header.link = QStringLiteral("x=1&amp;y=2");
    const QString text = CProductDescription::WriteDescription(original, {});
    EXPECT_TRUE(text.contains(QStringLiteral("<link>x=1&amp;amp;y=2</link>")));
    LayOutAsDownloaded(original, folders.downFolder);
    CProduct product;
    ASSERT_TRUE(CProductDescription::ReadDescription(product, folders.downFolder,
                                                     QStringLiteral("6"), folders.tempFolder));
    // A link that held "&amp;" itself comes back with a plain "&" there.
    EXPECT_EQ(product.header.link, QStringLiteral("x=1&y=2"));
}

// Each parameter is the HTML text itself.
class HtmlDescription : public ::testing::TestWithParam<QString>
{
};

// The HTML description is one optional element after the explanation, read back exactly.
TEST_P(HtmlDescription, IsWrittenOnceAndReadBackUnchanged)
{
    Folders folders;
    CProduct original;
    PlainHeader(original, QStringLiteral("7"), QStringLiteral("T"));
    original.header.htmlDescription = GetParam();
    const QString text = CProductDescription::WriteDescription(original, {});
    CXmlDocument document;
    ASSERT_TRUE(document.LoadXml(text)) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("<htmlDescription>")), 1);
    // The HTML follows the explanation's CDATA section directly, one tab in, and is itself written
    // in CDATA. The parameters put "]]>", bare carriage returns and lone line feeds inside it to
    // show that they still read back exactly.
    EXPECT_TRUE(text.contains(QStringLiteral("]]></explanation>\r\n\t<htmlDescription><![CDATA[")));

    LayOutAsDownloaded(original, folders.downFolder);
    CProduct product;
    ASSERT_TRUE(CProductDescription::ReadDescription(product, folders.downFolder,
                                                     QStringLiteral("7"), folders.tempFolder));
    EXPECT_EQ(product.header.htmlDescription, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HtmlDescription,
    ::testing::Values(QStringLiteral("<p align=\"center\"><b>굵게</b> &amp; more</p>"),
                      QStringLiteral("a ]]> b ]]]]> c"),
                      QStringLiteral("crlf\r\nlf\nlone cr\rend\r"),
                      QStringLiteral("\U0001F600 \u20AC \u00F1")));

// The smallest description the reader accepts: one category and one photograph item whose
// measuring values are all zero, so the photo is unmeasured. The MissingElement rows delete exact
// substrings of it, so its whitespace must stay exactly as it is.
const char *const kValidDescription = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                      "<product>\r\n"
                                      "<productHeader>\r\n"
                                      "\t<itemID>9</itemID>\r\n"
                                      "\t<productTitle>\r\n"
                                      "\t\t<text>T</text>\r\n"
                                      "\t\t<link>L</link>\r\n"
                                      "\t</productTitle>\r\n"
                                      "\t<categories>\r\n"
                                      "\t\t<category>\r\n"
                                      "\t\t\t<itemID>C</itemID>\r\n"
                                      "\t\t\t<itemName>N</itemName>\r\n"
                                      "\t\t</category>\r\n"
                                      "\t</categories>\r\n"
                                      "\t<tag>G</tag>\r\n"
                                      "\t<explanation><![CDATA[E]]></explanation>\r\n"
                                      "</productHeader>\r\n"
                                      "<productBody>\r\n"
                                      "<list>\r\n"
                                      "\t<item>\r\n"
                                      "\t\t<type>0</type>\r\n"
                                      "\t\t<x1>0.000</x1>\r\n"
                                      "\t\t<y1>0.000</y1>\r\n"
                                      "\t\t<x2>0.000</x2>\r\n"
                                      "\t\t<y2>0.000</y2>\r\n"
                                      "\t\t<length>0.000</length>\r\n"
                                      "\t\t<resize_list>\r\n"
                                      "\t\t</resize_list>\r\n"
                                      "\t</item>\r\n"
                                      "</list>\r\n"
                                      "</productBody>\r\n"
                                      "</product>\r\n";

// One element to take out, given as the exact text to delete from kValidDescription.
struct MissingCase
{
    const char *name;
    const char *removed; // exact text taken out of the valid description
};

// Fixture whose download folder holds a 32 x 24 picture as 9_0001.vmi, the member for the
// description's single item.
class MissingElement : public ::testing::TestWithParam<MissingCase>
{
protected:
    void SetUp() override
    {
        WritePicture(folders.downFolder + QStringLiteral("/9_0001.vmi"), 32, 24);
    }
    // Stores the given bytes as 9.vmd in the download folder and reads item 9 from there into the
    // fixture's product.
    bool Read(const QByteArray &description)
    {
        EXPECT_TRUE(WriteBytes(folders.downFolder + QStringLiteral("/9.vmd"), description));
        return CProductDescription::ReadDescription(product, folders.downFolder,
                                                    QStringLiteral("9"), folders.tempFolder);
    }
    Folders folders;
    CProduct product;
};

TEST_F(MissingElement, CompleteDescriptionReads)
{
    ASSERT_TRUE(Read(kValidDescription));
    EXPECT_EQ(product.Count(), 1);
    EXPECT_EQ(product.header.categories[0]->pathName, QStringLiteral("N"));
}

// The removed text must be found, or the row would test the complete description; removing any
// required element must fail the read and leave the product unopened.
TEST_P(MissingElement, FailsTheWholeRead)
{
    QByteArray description(kValidDescription);
    const QByteArray removed(GetParam().removed);
    const qsizetype at = description.indexOf(removed);
    ASSERT_GE(at, 0);
    description.remove(at, removed.size());
    EXPECT_FALSE(Read(description));
    EXPECT_NE(product.state, CProduct::OpenedProduct);
}

// "ProductBody" deletes only the opening body and list tags, and "NotWellFormed" deletes the
// closing product tag, so both rows leave unmatched tags.
INSTANTIATE_TEST_SUITE_P(
    Elements, MissingElement,
    ::testing::Values(MissingCase {"HeaderItemId", "\t<itemID>9</itemID>\r\n"},
                      MissingCase {"ProductTitle",
                                   "\t<productTitle>\r\n\t\t<text>T</text>\r\n"
                                   "\t\t<link>L</link>\r\n\t</productTitle>\r\n"},
                      MissingCase {"TitleText", "\t\t<text>T</text>\r\n"},
                      MissingCase {"Link", "\t\t<link>L</link>\r\n"},
                      MissingCase {"Categories",
                                   "\t<categories>\r\n\t\t<category>\r\n\t\t\t<itemID>C</itemID>"
                                   "\r\n\t\t\t<itemName>N</itemName>\r\n\t\t</category>\r\n\t"
                                   "</categories>\r\n"},
                      MissingCase {"CategoryItemId", "\t\t\t<itemID>C</itemID>\r\n"},
                      MissingCase {"CategoryItemName", "\t\t\t<itemName>N</itemName>\r\n"},
                      MissingCase {"Tag", "\t<tag>G</tag>\r\n"},
                      MissingCase {"Explanation", "\t<explanation><![CDATA[E]]></explanation>\r\n"},
                      MissingCase {"ProductBody", "<productBody>\r\n<list>\r\n"},
                      MissingCase {"Type", "\t\t<type>0</type>\r\n"},
                      MissingCase {"X1", "\t\t<x1>0.000</x1>\r\n"},
                      MissingCase {"Y1", "\t\t<y1>0.000</y1>\r\n"},
                      MissingCase {"X2", "\t\t<x2>0.000</x2>\r\n"},
                      MissingCase {"Y2", "\t\t<y2>0.000</y2>\r\n"},
                      MissingCase {"Length", "\t\t<length>0.000</length>\r\n"},
                      MissingCase {"NotWellFormed", "</product>\r\n"}),
    [](const ::testing::TestParamInfo<MissingCase> &info) { return std::string(info.param.name); });

// The body element is present under another name, so the reader finds a header but no productBody.
TEST_F(MissingElement, HeaderWithoutBody)
{
    QByteArray description(kValidDescription);
    description.replace("<productBody>", "<productBodies>");
    description.replace("</productBody>", "</productBodies>");
    EXPECT_FALSE(Read(description));
}

TEST_F(MissingElement, BodyWithoutList)
{
    QByteArray description(kValidDescription);
    description.replace("<list>", "<lists>");
    description.replace("</list>", "</lists>");
    EXPECT_FALSE(Read(description));
}

// An empty list is valid: the product opens with no photographs, and the header is still read.
TEST_F(MissingElement, EmptyListOpensInState3)
{
    QByteArray description(kValidDescription);
    const qsizetype start = description.indexOf("\t<item>");
    const qsizetype end = description.indexOf("</list>");
    description.remove(start, end - start);
    ASSERT_TRUE(Read(description));
    EXPECT_EQ(product.state, CProduct::OpenedProduct);
    EXPECT_EQ(product.Count(), 0);
    EXPECT_EQ(product.header.tag, QStringLiteral("G"));
}

// The description holds one item, so a missing member file fails the read and no photograph is
// kept.
TEST_F(MissingElement, MissingImageFileFails)
{
    QFile::remove(folders.downFolder + QStringLiteral("/9_0001.vmi"));
    EXPECT_FALSE(Read(kValidDescription));
    EXPECT_EQ(product.Count(), 0);
}

// A member that is not a picture fails the read and leaves no working copy in the temporary
// folder.
TEST_F(MissingElement, ImageThatIsNoPictureFailsAndLeavesNoCopy)
{
    ASSERT_TRUE(WriteBytes(folders.downFolder + QStringLiteral("/9_0001.vmi"), "not a picture"));
    EXPECT_FALSE(Read(kValidDescription));
    EXPECT_FALSE(QFile::exists(folders.tempFolder + QStringLiteral("/9_0001.vmi")));
}

// A callback that refuses the photograph fails the read the same way, with no photograph and no
// copy.
TEST_F(MissingElement, RefusedByTheStripLeavesNoCopy)
{
    ASSERT_TRUE(WriteBytes(folders.downFolder + QStringLiteral("/9.vmd"), kValidDescription));
    EXPECT_FALSE(CProductDescription::ReadDescription(product, folders.downFolder,
                                                      QStringLiteral("9"), folders.tempFolder,
                                                      [](CImgFile &) { return false; }));
    EXPECT_EQ(product.Count(), 0);
    EXPECT_FALSE(QFile::exists(folders.tempFolder + QStringLiteral("/9_0001.vmi")));
}

// The read first empties the temporary folder of earlier files, but leaves the download folder and
// its description in place.
TEST_F(MissingElement, ReadEmptiesTheTemporaryFolderButKeepsTheDownloadFolder)
{
    const QString stale = folders.tempFolder + QStringLiteral("/old.jpg");
    ASSERT_TRUE(WriteBytes(stale, "x"));
    ASSERT_TRUE(Read(kValidDescription));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(folders.downFolder + QStringLiteral("/9.vmd")));
}

// Empty ids and ids with parent steps or path separators are refused.
TEST_F(MissingElement, ItemIdThatIsNoFileNameIsRefused)
{
    for (const char *itemId : {"", "..", "../9", "a/b", "a\\b"}) {
        EXPECT_FALSE(CProductDescription::ReadDescription(
            product, folders.downFolder, QString::fromLatin1(itemId), folders.tempFolder))
            << itemId;
    }
}

} // namespace

// Descriptions the fuzzer found troublesome are kept in data/description-kept (scripts/fuzz puts
// them there) and read again on every run, as "100.vmd" of a downloaded package.
TEST(Description, KeptFuzzInputsReadWithoutHarm)
{
    // Each read's result is ignored; the test only requires every kept input to be read through to
    // the end without crashing.
    const QFileInfoList kept
        = QDir(QStringLiteral(VM_TEST_DATA_DIR "/description-kept")).entryInfoList(QDir::Files);
    for (const QFileInfo &file : kept) {
        SCOPED_TRACE(file.fileName().toStdString());
        Folders folders;
        ASSERT_TRUE(QFile::copy(file.filePath(), folders.downFolder + QStringLiteral("/100.vmd")));
        CProduct product;
        CProductDescription::ReadDescription(product, folders.downFolder, QStringLiteral("100"),
                                             folders.tempFolder);
    }
}
