// The product model: owning containers, header copies, the product's state rules.
#include "DrComment.h"
#include "Product.h"
#include "helper_QtPrint.h"

#include <QImage>

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Counts live instances so ownership mistakes (leaks, double or early deletes) show up.
struct Tracked
{
    // Shared by all Tracked objects and kept from one test to the next, so each test that reads it
    // sets it to 0 first.
    static inline int alive = 0;
    explicit Tracked(int v = 0)
        : value(v)
    {
        ++alive;
    }
    // Each destruction lowers the count, so a value above the expected one shows a leak and a
    // value below it shows an extra delete.
    ~Tracked() { --alive; }
    int value;
};

// A CDrComment subclass that can go into a photo's annotation list. Its count shows whether
// deleting a photo, clearing a product or resetting a file also deletes the annotations.
class TrackedObject : public CDrComment
{
public:
    static inline int alive = 0;
    TrackedObject() { ++alive; }
    // Marked override, so deleting through a CDrComment pointer reaches this destructor and lowers
    // the count.
    ~TrackedObject() override { --alive; }
};

// Returns a heap photo with the given name and that many tracked annotations; the caller hands it
// to a product or deletes it.
CImgFile *MakePhoto(const QString &name, int annotations = 0)
{
    auto *photo = new CImgFile;
    photo->fileName = name;
    for (int i = 0; i < annotations; ++i)
        photo->annotations.AddTail(new TrackedObject);
    return photo;
}

} // namespace

// Follows RemoveAt, RemoveAll and destruction through Tracked::alive to see which of them delete
// elements.
TEST(SafeTypedPtrArray, OwnsWhatItHoldsUntilHandedBack)
{
    Tracked::alive = 0;
    Tracked *kept = nullptr;
    {
        CUbSafeTypedPtrArray<Tracked> array;
        EXPECT_EQ(array.Append(new Tracked(1)), 0);
        EXPECT_EQ(array.Append(new Tracked(2)), 1);
        EXPECT_EQ(array.Append(new Tracked(3)), 2);
        // RemoveAt gives the element back instead of deleting it; the test deletes it itself at
        // the end.
        kept = array.RemoveAt(1);
        EXPECT_EQ(Tracked::alive, 3) << "RemoveAt must not delete";
        ASSERT_EQ(array.Count(), 2);
        // The elements after the removed one move down one place: the one holding 3 was at index 2
        // and is now at 1.
        EXPECT_EQ(array.At(1)->value, 3);
        // RemoveAll deletes the two elements still held. Only the removed one stays alive, so the
        // count goes from 3 to 1.
        array.RemoveAll();
        EXPECT_EQ(array.Count(), 0);
        EXPECT_EQ(Tracked::alive, 1);
        // Appended so that the end of the scope shows the destructor deleting what the array still
        // holds.
        array.Append(new Tracked(4));
    }
    EXPECT_EQ(Tracked::alive, 1) << "destruction deletes the remaining element";
    EXPECT_EQ(kept->value, 2);
    delete kept;
}

TEST(SafeTypedPtrArray, ReorderPutsOldIndicesAtNewPositions)
{
    CUbSafeTypedPtrArray<Tracked> array;
    for (int v : {10, 11, 12, 13})
        array.Append(new Tracked(v));
    // Entry i of the order names the old index that moves to position i: old 2 (12) goes first,
    // then old 0 (10), old 3 (13) and old 1 (11).
    array.Reorder({2, 0, 3, 1});
    std::string order;
    for (const Tracked *t : array)
        order += std::to_string(t->value) + " ";
    EXPECT_EQ(order, "12 10 13 11 ");
}

// One death case: a name for the test instance, the access that must abort, and a regular
// expression the abort message must match.
struct FatalAccess
{
    const char *name;
    std::function<void()> access;
    const char *message;
};

class SafeTypedPtrArrayDeath : public ::testing::TestWithParam<FatalAccess>
{
};

TEST_P(SafeTypedPtrArrayDeath, AbortsWithMessage)
{
    // EXPECT_DEATH runs the access in a child process and matches the message against its standard
    // error as a regular expression, which is why the parentheses in one expected message are
    // escaped.
    EXPECT_DEATH(GetParam().access(), GetParam().message);
}

namespace {

// Builds a two-element array and hands it to the access, so index 2 is one past the end. The
// array's destructor runs only if the access returns.
void WithTwo(const std::function<void(CUbSafeTypedPtrArray<Tracked> &)> &f)
{
    CUbSafeTypedPtrArray<Tracked> array;
    array.Append(new Tracked);
    array.Append(new Tracked);
    f(array);
}

} // namespace

// The lambda at the end turns each case's name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Index, SafeTypedPtrArrayDeath,
    ::testing::Values(
        FatalAccess {"AtCount", [] { WithTwo([](auto &a) { a.At(2); }); },
                     "At: invalid argument: index out of range \\(index 2, limit 2\\)"},
        FatalAccess {"AtMinusOne", [] { WithTwo([](auto &a) { a.At(-1); }); },
                     "At: invalid argument"},
        FatalAccess {"AtOnEmpty", [] { CUbSafeTypedPtrArray<Tracked>().At(0); },
                     "index 0, limit 0"},
        FatalAccess {"RemoveAtCount", [] { WithTwo([](auto &a) { a.RemoveAt(2); }); },
                     "RemoveAt: invalid argument"},
        FatalAccess {"InsertPastEnd", [] { WithTwo([](auto &a) { a.InsertAt(3, nullptr); }); },
                     "InsertAt: invalid argument"},
        FatalAccess {"ReorderDuplicate", [] { WithTwo([](auto &a) {
                                                  // Both positions name old index 1, so old index 0
                                                  // would have no place.
                                                  a.Reorder({1, 1});
                                              }); },
                     "index given twice"},
        FatalAccess {"ReorderShort", [] { WithTwo([](auto &a) { a.Reorder({0}); }); },
                     "order size does not match"},
        FatalAccess {"ProductPhotoAtCount",
                     [] {
                         CProduct product;
                         product.AppendPhoto(MakePhoto(QStringLiteral("a.jpg")));
                         // Count() is one past the last photo. The expected message is the array's
                         // At message, so the product reaches its photos through the same index
                         // check.
                         product.PhotoAt(product.Count());
                     },
                     "At: invalid argument"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ItemInfo, CopyDuplicatesCategoriesAndResetEmptiesAll)
{
    CItemInfo original;
    original.title = QStringLiteral("가방");
    original.itemId = QStringLiteral("I-7");
    original.publication = Publication::Private;
    original.saveOptionsSet = 1;
    auto *category = new CCategory;
    // JoinPathName puts a '|' between parent and child, as the path name checked below shows; with
    // an empty parent only the child remains.
    category->pathName = CCategory::JoinPathName(QStringLiteral("패션"), QStringLiteral("가방"));
    category->id = QStringLiteral("12");
    original.categories.Append(category);

    // The copy must own new category objects, so a later change to or reset of the original cannot
    // reach it.
    CItemInfo copy(original);
    ASSERT_EQ(copy.categories.Count(), 1);
    EXPECT_NE(copy.categories.At(0), original.categories.At(0)) << "categories are duplicated";
    EXPECT_EQ(copy.categories.At(0)->pathName, QStringLiteral("패션|가방"));
    // Changing the original's category and then resetting it checks two things: the copy keeps its
    // own id "12", and Reset does not delete objects the copy holds.
    original.categories.At(0)->id = QStringLiteral("99");
    original.Reset();
    EXPECT_EQ(copy.categories.At(0)->id, QStringLiteral("12"));
    EXPECT_EQ(copy.title, QStringLiteral("가방"));
    EXPECT_EQ(copy.publication, Publication::Private);

    EXPECT_TRUE(original.title.isEmpty());
    EXPECT_TRUE(original.itemId.isEmpty());
    EXPECT_EQ(original.categories.Count(), 0);
    EXPECT_EQ(original.saveOptionsSet, 0);
    EXPECT_EQ(original.publication, Publication::Unknown);

    // Self-assignment must not free the categories before copying them from itself; the count
    // staying 1 shows they survive.
    copy = copy; // self-assignment must not empty the categories
    EXPECT_EQ(copy.categories.Count(), 1);
    EXPECT_EQ(CCategory::JoinPathName(QString(), QStringLiteral("top")), QStringLiteral("top"));
}

TEST(Product, ClearDeletesPhotosWithTheirAnnotationsAndResetsState)
{
    // Resets the shared annotation count left by earlier tests.
    TrackedObject::alive = 0;
    CProduct product;
    product.state = CProduct::OpenedProduct;
    product.header.title = QStringLiteral("t");
    product.header.saveOptionsSet = 1;
    product.publication.success = 1;
    product.publication.key1 = QStringLiteral("k");
    // Two annotations on the first photo and one on the second make the three live objects
    // asserted below.
    product.AppendPhoto(MakePhoto(QStringLiteral("a.jpg"), 2));
    // AppendPhoto returns the new photo's index, 1 for the second.
    EXPECT_EQ(product.AppendPhoto(MakePhoto(QStringLiteral("b.jpg"), 1)), 1);
    product.currentPhoto = 1;
    product.modified = true;
    ASSERT_EQ(TrackedObject::alive, 3);

    // Clear is expected to do all of the following: delete both photos with their annotations,
    // return the state to NoProduct, unselect the photo (-1), drop the modified flag, and empty
    // the header and publication fields.
    product.Clear();
    EXPECT_EQ(product.Count(), 0);
    EXPECT_EQ(TrackedObject::alive, 0);
    EXPECT_EQ(product.state, CProduct::NoProduct);
    EXPECT_EQ(product.currentPhoto, -1);
    EXPECT_FALSE(product.modified);
    EXPECT_EQ(product.header.saveOptionsSet, 0);
    EXPECT_TRUE(product.header.title.isEmpty());
    EXPECT_EQ(product.publication.success, 0);
    EXPECT_TRUE(product.publication.key1.isEmpty());
}

TEST(Product, RemovePhotoHandsTheEntryBackAndKeepsModified)
{
    TrackedObject::alive = 0;
    CProduct product;
    product.AppendPhoto(MakePhoto(QStringLiteral("a.jpg"), 1));
    product.AppendPhoto(MakePhoto(QStringLiteral("b.jpg")));
    // First round: photos a (one annotation) and b. Removing a leaves its annotation alive, so the
    // count is 1, since the caller owns it. Second round: photos b and c. Removing b, which has
    // none, leaves 0. In both rounds the modified flag keeps the value set before the call.
    for (bool modified : {false, true}) {
        product.modified = modified;
        CImgFile *removed = product.RemovePhotoAt(0);
        EXPECT_EQ(product.modified, modified);
        EXPECT_EQ(TrackedObject::alive, modified ? 0 : 1) << "the entry is the caller's";
        // Deleting the returned photo also deletes its annotations, so the next round starts from
        // 0.
        delete removed;
        product.AppendPhoto(MakePhoto(QStringLiteral("c.jpg")));
    }
    // After both rounds the product holds the two c.jpg photos appended in the loop.
    EXPECT_EQ(product.PhotoAt(0)->fileName, QStringLiteral("c.jpg"));
}

TEST(Product, MeasuredMeansLengthNotZeroWhateverTheLine)
{
    struct Row
    {
        const char *name;
        double lengthMm;
        double x2;
        bool measured;
    } rows[] = {
        {"line drawn, no length", 0.0, 500.0, false},
        {"ten inches", 10 * 25.4, 0.0, true},
        {"tiny length", 1e-9, 10.0, true},
    };
    // MeasureX1 is 10 in every row and only the length decides. A 490 pixel line with length 0 is
    // unmeasured, while a length of 1e-9 mm counts as measured.
    for (const Row &row : rows) {
        CImgFile photo;
        photo.MeasureX1 = 10;
        photo.MeasureX2 = row.x2;
        photo.LengthMm = row.lengthMm;
        EXPECT_EQ(CProduct::IsMeasured(photo), row.measured) << row.name;
    }
}

TEST(ImgFile, ThumbnailSetsSizeAndResetReturnsToNew)
{
    TrackedObject::alive = 0;
    CImgFile photo;
    // SetThumbnail takes the width and height from the image, 140 by 105.
    photo.SetThumbnail(QImage(140, 105, QImage::Format_RGB32));
    EXPECT_EQ(photo.width, 140);
    EXPECT_EQ(photo.height, 105);
    photo.workingPath = QStringLiteral("/tmp/x.jpg");
    photo.LengthMm = 5;
    photo.ImagePixelPerMilli = 3;
    photo.resizeFlag = 1;
    photo.resizeScale = 0.5;
    photo.timeStamp = QDateTime::currentDateTime();
    photo.annotations.AddTail(new TrackedObject);

    // Reset is expected to clear the thumbnail, sizes, working path, scale fields, resize settings
    // and time stamp. It also deletes the annotation it held, bringing the count to 0.
    photo.Reset();
    EXPECT_TRUE(photo.thumbnail.isNull());
    EXPECT_EQ(photo.width, 0);
    EXPECT_EQ(photo.height, 0);
    EXPECT_TRUE(photo.workingPath.isEmpty());
    EXPECT_EQ(photo.LengthMm, 0);
    EXPECT_EQ(photo.ImagePixelPerMilli, 0);
    EXPECT_EQ(photo.resizeFlag, 0);
    EXPECT_EQ(photo.resizeScale, 0);
    EXPECT_FALSE(photo.timeStamp.isValid());
    EXPECT_EQ(photo.annotations.Count(), 0);
    EXPECT_EQ(TrackedObject::alive, 0);
}

// The visibility's stored forms: the description's flag both ways and the settings' number.
TEST(Publication, StoredFormsMapBothWays)
{
    struct Row
    {
        Publication publication;
        char flag;
        qint64 number;
    };
    // Each visibility is checked against its one-letter description flag and its settings number:
    // Public is 'Y' and 1, Private 'N' and 2, Temporary 'T' and 3.
    for (const Row &row : {Row {Publication::Public, 'Y', 1}, Row {Publication::Private, 'N', 2},
                           Row {Publication::Temporary, 'T', 3}}) {
        EXPECT_EQ(TempSaveFlag(row.publication), row.flag);
        EXPECT_EQ(PublicationFromTempSave(QString(QLatin1Char(row.flag))), row.publication);
        EXPECT_EQ(PublicationFromNumber(row.number), row.publication);
    }
    // What names no visibility is unknown, and unknown is saved as temporarily saved.
    EXPECT_EQ(TempSaveFlag(Publication::Unknown), 'T');
    // Unknown is written as 'T', which reads back as Temporary. Only the exact upper-case single
    // letters are recognised: empty text, lower case, an unknown letter and two letters all give
    // Unknown.
    for (const char *flag : {"", "y", "X", "YN"})
        EXPECT_EQ(PublicationFromTempSave(QString::fromLatin1(flag)), Publication::Unknown) << flag;
    // Numbers outside 1 to 3, including 0, a negative and a large value, all give Unknown.
    for (qint64 number : {0LL, -1LL, 4LL, 0xFFFFFFFFLL})
        EXPECT_EQ(PublicationFromNumber(number), Publication::Unknown) << number;
}
