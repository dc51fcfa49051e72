/*
 * Exercises the local service in-process through ServiceFixture. Requests go out through the
 * fixture's Get and Upload helpers, through CUbHttpDown with the editor's ServiceUrls builders, or
 * as raw bytes over RawConnection, and answers are read with AnswerText and ReadCategories.
 * Results are checked both in the answers and directly in the service's state, through
 * service->Database(), StoredPackage and the data folder under dataDir. Two parameterized tables
 * cover login answers and refused uploads; each UploadFault value selects one change to an
 * otherwise good upload. ItemListTest stores twenty item summaries straight into the database
 * before its listing tests run.
 */
#include "ServiceKey.h"
#include "ServiceUrls.h"
#include "UbHttpDown.h"
#include "UrlEncodeUtf8.h"
#include "helper_ServiceFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One Item element of a category answer. The tests expect type 1 for a category that has
// sub-categories and type 2 for a leaf.
struct Category
{
    QString id;
    int type;
    QString name;
};

// Collects every Item start element at any depth, in document order. A missing type attribute
// reads as 0 and an empty body gives an empty list. Malformed XML ends the loop at its first
// error, because atEnd is then true, and the items read before the error are kept.
QList<Category> ReadCategories(const QByteArray &xml)
{
    QList<Category> out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"Item") {
            const auto a = reader.attributes();
            out.append({a.value(QStringLiteral("id")).toString(),
                        a.value(QStringLiteral("type")).toInt(),
                        a.value(QStringLiteral("name")).toString()});
        }
    }
    return out;
}

// Builds a service key from UTF-8 literals, so that table rows can name users and passwords
// inline.
QString Key(const char *user, const char *password)
{
    return MakeServiceKey(QString::fromUtf8(user), QString::fromUtf8(password));
}

class LocalServiceTest : public ServiceFixture
{
protected:
    // Uploads a fresh package for a new demo item and returns the item id.
    QString UploadedItem(const QString &title = QStringLiteral("가죽 가방"))
    {
        // Returns an empty string when no item id could be obtained or when the upload's Result is
        // anything but Success. Callers then test isEmpty once instead of checking each step.
        const QString itemId = NewItem();
        if (itemId.isEmpty())
            return QString();
        const ServiceReply reply = Upload(DemoFileName(), MakePackage(itemId, title));
        return AnswerText(reply.body, QStringLiteral("Result")) == QLatin1String("Success")
            ? itemId
            : QString();
    }

    // Builds the list query for partner P0001, page 1, size 15, with an empty title search and the
    // demo key. extra is appended verbatim, so any text passed must begin with '&'.
    QString ListUrl(const QString &extra) const
    {
        return QStringLiteral("CommonGetItemListAction.uvm?pnsCd=P0001&itemNm=&curPageNo=1"
                              "&pageSize=15&key=")
            + QLatin1String(kDemoKey) + extra;
    }
};

TEST_F(LocalServiceTest, VersionFileNamesTheCurrentVersion)
{
    const ServiceReply reply = Get(QStringLiteral("editor/version_user.ini"));
    ASSERT_TRUE(reply.ok);
    // The answer must match byte for byte, including the CRLF line ends.
    EXPECT_EQ(reply.body, "[VmEditor]\r\nVersion=1209250\r\n");
}

const char *const kLoginFailed = "아이디 또는 비밀번호가 일치하지 않습니다.";

// name becomes the test name through the suite's name generator, and query is everything after the
// '?'. result and pnsCd are the expected texts of the Result and PnsCd elements; pnsCd is empty in
// every refused row.
struct LoginRow
{
    const char *name;
    QString query;
    const char *result;
    const char *pnsCd;
};

class LoginTest : public LocalServiceTest, public ::testing::WithParamInterface<LoginRow>
{
};

TEST_P(LoginTest, AnswersWithResult)
{
    const LoginRow &row = GetParam();
    const ServiceReply reply = Get(QStringLiteral("CommonLoginAction.uvm?") + row.query);
    ASSERT_TRUE(reply.ok) << reply.status;
    EXPECT_EQ(AnswerText(reply.body, QStringLiteral("Result")), QString::fromUtf8(row.result));
    EXPECT_EQ(AnswerText(reply.body, QStringLiteral("PnsCd")), QString::fromUtf8(row.pnsCd));
}

// KeyInCapitals shows the key is compared case-sensitively, and TwoUserIds shows a repeated
// parameter is refused rather than resolved to one value. A userTyp other than 01, a missing key
// and an id whose decoded bytes (%FF%FE) are not UTF-8 all get the malformed-request text.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginTest,
    ::testing::Values(
        LoginRow {"DemoUser", "userId=demo&key=" + Key("demo", "demo1234") + "&userTyp=01",
                  "Success", "P0001"},
        LoginRow {"WrongPassword", "userId=demo&key=" + Key("demo", "demo12345") + "&userTyp=01",
                  kLoginFailed, ""},
        LoginRow {"KeyInCapitals",
                  "userId=demo&key=" + Key("demo", "demo1234").toUpper() + "&userTyp=01",
                  kLoginFailed, ""},
        // An unknown id reads exactly like a wrong password.
        LoginRow {"UnknownUser", "userId=nobody&key=" + Key("nobody", "x") + "&userTyp=01",
                  kLoginFailed, ""},
        LoginRow {"MissingKey", "userId=demo&userTyp=01", "잘못된 요청입니다.", ""},
        LoginRow {"TwoUserIds",
                  "userId=demo&userId=x&key=" + Key("demo", "demo1234") + "&userTyp=01",
                  "잘못된 요청입니다.", ""},
        LoginRow {"WrongUserType", "userId=demo&key=" + Key("demo", "demo1234") + "&userTyp=02",
                  "잘못된 요청입니다.", ""},
        LoginRow {"BrokenUtf8", "userId=%FF%FE&key=" + Key("demo", "demo1234") + "&userTyp=01",
                  "잘못된 요청입니다.", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Walks the tree three levels deep from cateId 0, requesting the children of every category it
// finds. It needs at least three top-level categories and at least ten third-level ones, and every
// third-level category must be of type 2.
TEST_F(LocalServiceTest, CategoryTreeHasThreeLevelsOfTypesOneAndTwo)
{
    const ServiceReply top = Get(QStringLiteral("CommonGetCateAction.uvm?cateId=0&pnsCd=P0001"));
    ASSERT_TRUE(top.ok);
    const QList<Category> level1 = ReadCategories(top.body);
    ASSERT_GE(level1.size(), 3);
    // Counts third-level categories across the whole tree, not per branch.
    int deepest = 0;
    for (const Category &c1 : level1) {
        EXPECT_TRUE(c1.type == 1 || c1.type == 2);
        EXPECT_FALSE(c1.name.isEmpty());
        const QList<Category> level2
            = ReadCategories(Get("CommonGetCateAction.uvm?cateId=" + c1.id + "&pnsCd=P0001").body);
        // Type 1 has sub-categories, type 2 is a leaf.
        EXPECT_EQ(level2.isEmpty(), c1.type == 2) << c1.id.toStdString();
        for (const Category &c2 : level2) {
            const QList<Category> level3 = ReadCategories(
                Get("CommonGetCateAction.uvm?cateId=" + c2.id + "&pnsCd=P0001").body);
            EXPECT_EQ(level3.isEmpty(), c2.type == 2) << c2.id.toStdString();
            for (const Category &c3 : level3) {
                EXPECT_EQ(c3.type, 2);
                ++deepest;
            }
        }
    }
    EXPECT_GE(deepest, 10);
}

TEST_F(LocalServiceTest, CategoriesNeedAKnownPartner)
{
    // An unknown partner or a missing cateId is refused outright. Asking for the children of
    // cateId 101010 answers successfully with an empty list, so a known category without children
    // is not an error.
    EXPECT_FALSE(Get(QStringLiteral("CommonGetCateAction.uvm?cateId=0&pnsCd=P9999")).ok);
    EXPECT_FALSE(Get(QStringLiteral("CommonGetCateAction.uvm?pnsCd=P0001")).ok);
    const ServiceReply leaf
        = Get(QStringLiteral("CommonGetCateAction.uvm?cateId=101010&pnsCd=P0001"));
    ASSERT_TRUE(leaf.ok);
    EXPECT_TRUE(ReadCategories(leaf.body).isEmpty());
}

// Two consecutive keys must differ, and the first must be decimal digits only.
// DataSurvivesARestart additionally compares ids as numbers.
TEST_F(LocalServiceTest, ProductKeysAreNewEachTime)
{
    const QString first = NewItem();
    const QString second = NewItem();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+$")).match(first).hasMatch());
}

TEST_F(LocalServiceTest, ProductKeyRefusesWrongCredentials)
{
    // The format takes the partner and the key. The three requests cover a wrong password, a
    // partner that is not demo's (the login table gives demo P0001), and a missing key.
    const QString good = QStringLiteral("CommonGetProdKeyAction.uvm?userId=demo&pnsCd=%1&key=%2");
    EXPECT_FALSE(Get(good.arg(QStringLiteral("P0001"), Key("demo", "nope"))).ok);
    EXPECT_FALSE(Get(good.arg(QStringLiteral("P0002"), Key("demo", "demo1234"))).ok);
    EXPECT_FALSE(Get(QStringLiteral("CommonGetProdKeyAction.uvm?userId=demo&pnsCd=P0001")).ok);
}

// Uploads a package with one 800x600 photograph and follows it through the upload answer, the item
// list, the download and the stored file. All of them must agree.
TEST_F(LocalServiceTest, UploadListDownloadRoundTrip)
{
    const QString itemId = NewItem();
    ASSERT_FALSE(itemId.isEmpty());
    PackageContent content;
    content.photos = {PackagePhoto {QSize(800, 600)}};
    const QByteArray package = MakePackage(itemId, content);
    // With an 800x600 photograph the package must exceed 70000 bytes, and the download below must
    // return every byte of it.
    ASSERT_GT(package.size(), 70000);
    ASSERT_FALSE(package.isEmpty());

    const ServiceReply upload = Upload(DemoFileName(), package);
    ASSERT_TRUE(upload.ok);
    EXPECT_EQ(AnswerText(upload.body, QStringLiteral("Result")), QStringLiteral("Success"));
    // Both links are whole addresses: the first photograph, and the product page.
    EXPECT_EQ(AnswerText(upload.body, QStringLiteral("VmiPath")),
              QStringLiteral("http://%1/vmi/%2/%2_0001.vmi").arg(Host(), itemId));
    EXPECT_EQ(AnswerText(upload.body, QStringLiteral("VmiUrl")),
              QStringLiteral("http://%1/GetProductDtlAction.uvm?itemId=%2&viewMode=0")
                  .arg(Host(), itemId));
    // key1 is 32 characters long, key2 differs from it and key3 is present. The list answer must
    // repeat the same key1.
    const QString key1 = AnswerText(upload.body, QStringLiteral("key1"));
    EXPECT_EQ(key1.size(), 32);
    EXPECT_NE(key1, AnswerText(upload.body, QStringLiteral("key2")));
    EXPECT_FALSE(AnswerText(upload.body, QStringLiteral("key3")).isEmpty());

    const ServiceReply list = Get(ListUrl(QString()));
    ASSERT_TRUE(list.ok);
    // With one uploaded item and page size 15, totCnt and maxPage are both 1.
    EXPECT_EQ(AnswerText(list.body, QStringLiteral("totCnt")), QStringLiteral("1"));
    EXPECT_EQ(AnswerText(list.body, QStringLiteral("maxPage")), QStringLiteral("1"));
    EXPECT_EQ(AnswerText(list.body, QStringLiteral("itemId")), itemId);
    EXPECT_EQ(AnswerText(list.body, QStringLiteral("key1")), key1);

    CUbHttpDown down(QStringLiteral("VmEditor"));
    ASSERT_TRUE(down.OpenUrl(Host()
                                 + QStringLiteral("/CommonGetZipDownAction.uvm?itemId=%1&userId="
                                                  "demo&key=%2")
                                       .arg(itemId, QLatin1String(kDemoKey)),
                             true));
    // The announced Content-Length must equal the package size before any of the body is read.
    EXPECT_EQ(down.ContentLength(), package.size());
    const CUbHttpBuffer body = down.ReadAll(10240, 10240, false, 1024);
    ASSERT_TRUE(body);
    EXPECT_EQ(body.toByteArray(), package);

    // StoredPackage reads the file the service kept for the item, which must be the uploaded bytes
    // unchanged.
    EXPECT_EQ(StoredPackage(*service, itemId), package);
}

// The editor's own address builders against the service: every action answers.
TEST_F(LocalServiceTest, EditorAddressesReachTheService)
{
    // Opens one address with a fresh downloader and returns its body. It returns an empty array
    // when the address cannot be opened, so each later comparison fails on its own instead of
    // stopping the test.
    auto get = [](const QString &url) {
        CUbHttpDown down(QStringLiteral("VmEditor"));
        if (!down.OpenUrl(url, true))
            return QByteArray();
        return down.ReadAll(10240, 10240, false, 1024).toByteArray();
    };
    const QString key = MakeServiceKey(QStringLiteral("demo"), QStringLiteral("demo1234"));
    const QByteArray login = get(ServiceUrls::Login(Host(), QStringLiteral("demo"), key));
    EXPECT_EQ(AnswerText(login, QStringLiteral("PnsCd")), QStringLiteral("P0001"));
    EXPECT_FALSE(ReadCategories(get(ServiceUrls::Categories(Host(), QStringLiteral("0"),
                                                            QStringLiteral("P0001"))))
                     .isEmpty());
    // The product key request is built with ServiceUrls::ProductKey, and its answer carries the
    // new id in the ItemId element.
    const QString itemId = AnswerText(
        get(ServiceUrls::ProductKey(Host(), QStringLiteral("demo"), QStringLiteral("P0001"), key)),
        QStringLiteral("ItemId"));
    ASSERT_FALSE(itemId.isEmpty());
    const QByteArray package = MakePackage(itemId);
    // The package goes out under the file name built by ServiceUrls::UploadFileName. That name
    // carries user, partner and key, in the same form as DemoFileName.
    const ServiceReply upload = Upload(
        ServiceUrls::UploadFileName(QStringLiteral("demo"), QStringLiteral("P0001"), key), package);
    ASSERT_EQ(AnswerText(upload.body, QStringLiteral("Result")), QStringLiteral("Success"));
    const QByteArray list
        = get(ServiceUrls::ItemList(Host(), QStringLiteral("P0001"), QString(), 1, 15, u'A', key));
    EXPECT_EQ(AnswerText(list, QStringLiteral("itemId")), itemId);
    const QString key1 = AnswerText(list, QStringLiteral("key1"));
    EXPECT_FALSE(key1.isEmpty());
    EXPECT_EQ(get(ServiceUrls::Download(Host(), itemId, QStringLiteral("demo"), key)), package);
    // The product detail page and the preview, the latter both with and without key1, must answer
    // with an HTML document.
    EXPECT_TRUE(get(ServiceUrls::ProductDetail(Host(), itemId)).startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(get(ServiceUrls::Preview(Host(), itemId)).startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(get(ServiceUrls::Preview(Host(), itemId, key1)).startsWith("<!DOCTYPE html>"));
    // The comment address carries a mail-like id, a name with a space and non-ASCII letters, and
    // an image address, all encoded by the builder. The stored count of 1 below shows the comment
    // arrived intact enough to be stored.
    EXPECT_FALSE(get(ServiceUrls::SocialComment(Host(), itemId, QStringLiteral("a@b.kr"),
                                                QString::fromUtf8("홍 길동"), QStringLiteral("1_2"),
                                                QStringLiteral("http://x/p.png")))
                     .isEmpty());
    EXPECT_EQ(service->Database().CommentCount(itemId), 1);
    // The version file reached through the editor's builder must have the same bytes as the direct
    // request in VersionFileNamesTheCurrentVersion.
    EXPECT_EQ(get(ServiceUrls::VersionFile(Host())), "[VmEditor]\r\nVersion=1209250\r\n");
}

TEST_F(LocalServiceTest, UploadAgainReplacesThePackageAndKeepsTheKeys)
{
    // The first upload's Result is not checked here; only its key1 is compared with the second
    // answer.
    const QString itemId = NewItem();
    const ServiceReply first = Upload(DemoFileName(), MakePackage(itemId, QStringLiteral("first")));
    const QByteArray second = MakePackage(itemId, QStringLiteral("second version"));
    const ServiceReply again = Upload(DemoFileName(), second);
    ASSERT_EQ(AnswerText(again.body, QStringLiteral("Result")), QStringLiteral("Success"));
    EXPECT_EQ(AnswerText(again.body, QStringLiteral("key1")),
              AnswerText(first.body, QStringLiteral("key1")));
    EXPECT_EQ(StoredPackage(*service, itemId), second);
    EXPECT_EQ(AnswerText(Get(ListUrl(QString())).body, QStringLiteral("totCnt")),
              QStringLiteral("1"));
}

// Each value names one change made to an otherwise good upload in FailsAndStoresNothing. The table
// below pairs each value with the Result text the service must answer.
enum class UploadFault {
    WrongField,
    WrongKey,
    WrongPartner,
    NoSeparators,
    NotAZip,
    DescriptionNotFirst,
    NoDescription,
    DescriptionNotXml,
    DescriptionLacksTag,
    DescriptionNamesOtherItem,
    PhotoMissing,
    PhotoNotAPicture,
    StrayMember,
    MemberInFolder,
    MemberAboveTheFolder,
    MemberAboveWithBackslashes,
    MemberTwice,
    MemberDeclaresTooMuch,
    PhotoNotDescribed,
    DescriptionFromRoot,
    DescriptionThroughParent,
    DescriptionOnDrive,
    UnknownItem,
    SomeoneElsesItem,
};

// The members of a good package, changed by edit, packed again in their new order.
QByteArray Repacked(const QByteArray &package,
                    const std::function<void(QList<QPair<QString, QByteArray>> &)> &edit)
{
    // ZipMembers gives (name, bytes) pairs in archive order, and MakeZip packs them in list order,
    // so swaps and removals made by edit carry into the new archive. An empty member list is
    // reported without stopping the test.
    QList<QPair<QString, QByteArray>> members = ZipMembers(package);
    EXPECT_FALSE(members.isEmpty());
    edit(members);
    return MakeZip(members);
}

// The Result text expected for every package the service finds malformed, whatever the cause.
const char *const kBad = "상품 파일이 올바르지 않습니다.";

// The fields are the test name, the change to make, and the expected Result text.
struct UploadRow
{
    const char *name;
    UploadFault fault;
    const char *result;
};

class UploadFailureTest : public LocalServiceTest, public ::testing::WithParamInterface<UploadRow>
{
};

// Every row starts from a good upload: a fresh demo item, the demo file name in the form
// user_partner_key, and the form field SCRIPT_DOC_NM. The switch changes one of these or builds a
// faulty package. In MakePackage's layout the description is member 0 and the first photograph
// member 1. The user other on P0002 is added in every row but used only by SomeoneElsesItem.
TEST_P(UploadFailureTest, FailsAndStoresNothing)
{
    const UploadRow &row = GetParam();
    ASSERT_TRUE(service->Database().AddUser(QStringLiteral("other"), QStringLiteral("pw"),
                                            QStringLiteral("P0002")));
    QString itemId = NewItem();
    QByteArray fileName = DemoFileName();
    QByteArray field = "SCRIPT_DOC_NM";
    QByteArray package;
    switch (row.fault) {
    case UploadFault::WrongField:
        field = "FILE";
        break;
    // The file name keeps its form but carries the key for a wrong password, so the refusal comes
    // from the key check.
    case UploadFault::WrongKey:
        fileName = "demo_P0001_" + Key("demo", "guess").toLatin1();
        break;
    // demo's own key paired with P0002, which is not demo's partner, is answered with the same
    // text as a wrong key.
    case UploadFault::WrongPartner:
        fileName = "demo_P0002_" + QByteArray(kDemoKey);
        break;
    // A name without underscores cannot be split into user, partner and key, and it is refused as
    // a malformed request.
    case UploadFault::NoSeparators:
        fileName = "package.zip";
        break;
    case UploadFault::NotAZip:
        package = "this is not an archive at all";
        break;
    case UploadFault::DescriptionNotFirst:
        package = Repacked(MakePackage(itemId), [](auto &m) { m.swapItemsAt(0, 1); });
        break;
    case UploadFault::NoDescription:
        package = Repacked(MakePackage(itemId), [](auto &m) { m.removeFirst(); });
        break;
    case UploadFault::DescriptionNotXml:
        package = Repacked(MakePackage(itemId), [](auto &m) { m[0].second = "<product><<"; });
        break;
    // The line is removed exactly as MakePackage writes it, with its tab and CRLF. The EXPECT
    // confirms that the replacement matched.
    case UploadFault::DescriptionLacksTag:
        package = Repacked(MakePackage(itemId), [](auto &m) {
            m[0].second.replace("\t<tag></tag>\r\n", "");
            EXPECT_FALSE(m[0].second.contains("<tag>"));
        });
        break;
    case UploadFault::DescriptionNamesOtherItem:
        package = Repacked(MakePackage(itemId), [&itemId](auto &m) {
            const QByteArray own = ("<itemID>" + itemId + "</itemID>").toUtf8();
            EXPECT_TRUE(m[0].second.contains(own));
            m[0].second.replace(own, "<itemID>999999</itemID>");
        });
        break;
    case UploadFault::PhotoMissing:
        package = Repacked(MakePackage(itemId), [](auto &m) { m.removeAt(1); });
        break;
    case UploadFault::PhotoNotAPicture:
        package = Repacked(MakePackage(itemId), [](auto &m) { m[1].second = "not a picture"; });
        break;
    case UploadFault::StrayMember:
        package = Repacked(MakePackage(itemId), [](auto &m) {
            m.append({QStringLiteral("readme.txt"), "hello"});
        });
        break;
    // Adds a copy of the photograph under a subfolder. The next two cases add copies whose names
    // climb five levels up, one with slash and one with backslash separators.
    case UploadFault::MemberInFolder:
        package = Repacked(MakePackage(itemId), [](auto &m) {
            m.append({"sub/" + m[1].first, m[1].second});
        });
        break;
    case UploadFault::MemberAboveTheFolder:
        package = Repacked(MakePackage(itemId), [](auto &m) {
            m.append({"../../../../../" + m[1].first, m[1].second});
        });
        break;
    case UploadFault::MemberAboveWithBackslashes:
        package = Repacked(MakePackage(itemId), [](auto &m) {
            m.append({"..\\..\\..\\..\\..\\x" + m[1].first, m[1].second});
        });
        break;
    // Adds an exact duplicate of the photograph member, with the same name and the same bytes.
    case UploadFault::MemberTwice:
        package = Repacked(MakePackage(itemId), [](auto &m) {
            const auto copy = m.at(1);
            m.append(copy);
        });
        break;
    // The standard ZIP layout is used here. The end-of-central-directory record begins with
    // PK\x05\x06, and its offset 16 holds where the central directory starts. Each central entry
    // has 46 fixed bytes, then a name, an extra field and a comment whose lengths sit at offsets
    // 28, 30 and 32. Offset 24 of an entry holds the uncompressed size.
    case UploadFault::MemberDeclaresTooMuch: {
        // The photograph's directory entry claims 3.75 GiB unpacked.
        package = MakePackage(itemId);
        // Reads a little-endian number of the given width, starting from its last byte. For
        // example, bytes 2C 00 at at and at+1 give 44.
        auto le = [&package](qsizetype at, int bytes) {
            qint64 v = 0;
            for (int i = bytes - 1; i >= 0; --i)
                v = (v << 8) | static_cast<uchar>(package.at(at + i));
            return static_cast<qsizetype>(v);
        };
        // The record sits near the archive's end, so lastIndexOf finds it. ASSERT_GT rejects both
        // a missing record (-1) and one at offset 0.
        const qsizetype end = package.lastIndexOf("PK\x05\x06");
        ASSERT_GT(end, 0);
        const qsizetype first = le(end + 16, 4); // the description's entry
        // Skips the description's whole central entry to land on the photograph's. For example, a
        // 12-byte name with no extra field and no comment puts the next entry at first + 46 + 12 =
        // first + 58.
        const qsizetype central
            = first + 46 + le(first + 28, 2) + le(first + 30, 2) + le(first + 32, 2);
        // The signature check proves the walk landed on an entry header. Only then is the size at
        // offset 24 overwritten with 00 00 00 F0, which reads little-endian as 4026531840.
        ASSERT_EQ(package.mid(central, 4), QByteArray("PK\x01\x02"));
        package.replace(central + 24, 4, QByteArray("\x00\x00\x00\xF0", 4));
        break;
    }
    // Adds a second photograph, named in the item's _0002.vmi form, that the description does not
    // list.
    case UploadFault::PhotoNotDescribed:
        package = Repacked(MakePackage(itemId), [itemId](auto &m) {
            m.append({itemId + QStringLiteral("_0002.vmi"), m[1].second});
        });
        break;
    case UploadFault::DescriptionFromRoot:
    case UploadFault::DescriptionThroughParent:
    case UploadFault::DescriptionOnDrive: {
        // The description member's name gets a leading slash, a drive prefix, or a folder step
        // followed by .. that leads back to the top.
        const QString prefix = row.fault == UploadFault::DescriptionFromRoot ? QStringLiteral("/")
            : row.fault == UploadFault::DescriptionOnDrive                   ? QStringLiteral("C:/")
                                                           : itemId + QStringLiteral("/../");
        package = Repacked(MakePackage(itemId), [prefix](auto &m) { m[0].first.prepend(prefix); });
        break;
    }
    // The package names an item id that no NewItem call in this test returned.
    case UploadFault::UnknownItem:
        package = MakePackage(QStringLiteral("999999999"));
        break;
    case UploadFault::SomeoneElsesItem: {
        // The item is issued to other on P0002, so it exists but belongs to another user and
        // partner. demo's upload then names it.
        const ServiceReply key
            = Get("CommonGetProdKeyAction.uvm?userId=other&pnsCd=P0002&key=" + Key("other", "pw"));
        itemId = AnswerText(key.body, QStringLiteral("ItemId"));
        ASSERT_FALSE(itemId.isEmpty());
        break;
    }
    }
    // Rows that changed only the file name, the field or the item id get a good package for itemId
    // here.
    if (package.isEmpty())
        package = MakePackage(itemId);

    const ServiceReply reply = Upload(fileName, package, field);
    // Refusals still come back as answers with ok set, and the reason is carried in the Result
    // text. No key1 may be handed out with a refusal.
    ASSERT_TRUE(reply.ok) << reply.status;
    EXPECT_EQ(AnswerText(reply.body, QStringLiteral("Result")), QString::fromUtf8(row.result));
    EXPECT_FALSE(reply.body.contains("<key1>"));
    // PackagePath gives where the item's package would be stored. After a refused upload, nothing
    // may exist there.
    EXPECT_FALSE(QFile::exists(service->PackagePath(itemId)));
    // The upload and the folder it was checked in are gone, and nothing landed beside the data.
    EXPECT_TRUE(QDir(service->DataFolder() + QStringLiteral("/incoming")).isEmpty());
    // Nothing may appear beside the data folder in dataDir, hidden entries included.
    EXPECT_EQ(
        QDir(dataDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {QStringLiteral("data")});
    // The data folder's own files may be only service.db when Embedded() is true, and none at all
    // otherwise.
    EXPECT_EQ(QDir(service->DataFolder()).entryList(QDir::Files | QDir::Hidden),
              service->Embedded() ? QStringList {QStringLiteral("service.db")} : QStringList());
    // A total of 0 shows that no item was recorded as uploaded, including the one whose key was
    // handed out.
    EXPECT_EQ(AnswerText(Get(ListUrl(QString())).body, QStringLiteral("totCnt")),
              QStringLiteral("0"));
}

// WrongKey and WrongPartner share the password-mismatch text, and WrongField and NoSeparators get
// the malformed-request text. UnknownItem and SomeoneElsesItem each get a text of their own; every
// other row expects kBad.
INSTANTIATE_TEST_SUITE_P(
    Table, UploadFailureTest,
    ::testing::Values(
        UploadRow {"WrongField", UploadFault::WrongField, "잘못된 요청입니다."},
        UploadRow {"WrongKey", UploadFault::WrongKey, "비밀번호가 일치하지 않습니다."},
        UploadRow {"WrongPartner", UploadFault::WrongPartner, "비밀번호가 일치하지 않습니다."},
        UploadRow {"NoSeparators", UploadFault::NoSeparators, "잘못된 요청입니다."},
        UploadRow {"NotAZip", UploadFault::NotAZip, kBad},
        UploadRow {"DescriptionNotFirst", UploadFault::DescriptionNotFirst, kBad},
        UploadRow {"NoDescription", UploadFault::NoDescription, kBad},
        UploadRow {"DescriptionNotXml", UploadFault::DescriptionNotXml, kBad},
        UploadRow {"DescriptionLacksTag", UploadFault::DescriptionLacksTag, kBad},
        UploadRow {"DescriptionNamesOtherItem", UploadFault::DescriptionNamesOtherItem, kBad},
        UploadRow {"PhotoMissing", UploadFault::PhotoMissing, kBad},
        UploadRow {"PhotoNotAPicture", UploadFault::PhotoNotAPicture, kBad},
        UploadRow {"StrayMember", UploadFault::StrayMember, kBad},
        UploadRow {"MemberInFolder", UploadFault::MemberInFolder, kBad},
        UploadRow {"MemberAboveTheFolder", UploadFault::MemberAboveTheFolder, kBad},
        UploadRow {"MemberAboveWithBackslashes", UploadFault::MemberAboveWithBackslashes, kBad},
        UploadRow {"MemberTwice", UploadFault::MemberTwice, kBad},
        UploadRow {"MemberDeclaresTooMuch", UploadFault::MemberDeclaresTooMuch, kBad},
        UploadRow {"PhotoNotDescribed", UploadFault::PhotoNotDescribed, kBad},
        UploadRow {"DescriptionFromRoot", UploadFault::DescriptionFromRoot, kBad},
        UploadRow {"DescriptionThroughParent", UploadFault::DescriptionThroughParent, kBad},
        UploadRow {"DescriptionOnDrive", UploadFault::DescriptionOnDrive, kBad},
        UploadRow {"UnknownItem", UploadFault::UnknownItem, "상품을 찾을 수 없습니다."},
        UploadRow {"SomeoneElsesItem", UploadFault::SomeoneElsesItem, "권한이 없는 상품입니다."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LocalServiceTest, UploadThatIsNotMultipartFails)
{
    // The httplib client sends a form-urlencoded body, which the Upload helper does not produce.
    // The upload action must answer it with the malformed-request text.
    httplib::Client client("127.0.0.1", port);
    const auto result
        = client.Post("/CommonProductUploadAction.uvm", "a=b", "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(AnswerText(QByteArray::fromStdString(result->body), QStringLiteral("Result")),
              QStringLiteral("잘못된 요청입니다."));
}

TEST_F(LocalServiceTest, BodiesAreRefusedBeforeTheyAreRead)
{
    httplib::Client client("127.0.0.1", port);
    // Small enough to fit the socket buffers: the answer comes before the body is read.
    const std::string body(16 * 1024, 'x');
    // Only the upload reads a body, and it reads it as a stream; any other body is refused
    // before the server library would hold it in memory, and so is any compressed body.
    for (const char *path : {"/CommonLoginAction.uvm", "/nowhere"}) {
        // A 16 KiB body sent to the login action or to an unknown path gets 413.
        const auto result = client.Post(path, body, "application/octet-stream");
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 413) << path;
    }
    const httplib::Headers gzip = {{"Content-Encoding", "gzip"}};
    // A gzip Content-Encoding on the upload gets 413 as well, even with a multipart content type.
    const auto compressed
        = client.Post("/CommonProductUploadAction.uvm", gzip, "abc", "multipart/form-data");
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->status, 413);
    // Requests without a body are unaffected.
    const auto version = client.Get("/editor/version_user.ini");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
}

// A body refused unread ends its connection: what follows it is never taken for a request.
TEST_F(LocalServiceTest, RefusedBodyIsNotReadAsTheNextRequest)
{
    // smuggled is a complete GET for the version file, sent as the body of each request below. Had
    // the server read it as a request, a second status line and the Version= text would come back.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const QByteArray smuggled = "GET /editor/version_user.ini HTTP/1.1\r\n" + host + "\r\n";
    // Declares a body of exactly smuggled's length.
    const QByteArray length = "Content-Length: " + QByteArray::number(smuggled.size()) + "\r\n";
    // Wraps smuggled as one chunk: its size in hex, CRLF, the data, CRLF, and then the closing
    // zero-size chunk. For a five-digit port the host line is 23 bytes, so smuggled is 39 + 23 + 2
    // = 64 bytes and the size line reads 40.
    const QByteArray chunked
        = QByteArray::number(smuggled.size(), 16) + "\r\n" + smuggled + "\r\n0\r\n\r\n";
    const struct
    {
        const char *name;
        QByteArray request;
    } rows[] = {
        {"BodyOnAnAction",
         "POST /CommonLoginAction.uvm HTTP/1.1\r\n" + host + length + "\r\n" + smuggled},
        {"CompressedUpload",
         "POST /CommonProductUploadAction.uvm HTTP/1.1\r\n" + host + length
             + "Content-Encoding: gzip\r\n\r\n" + smuggled},
        {"ChunkedBody",
         "POST /nowhere HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + chunked},
        {"UploadOfNoForm",
         "POST /CommonProductUploadAction.uvm HTTP/1.1\r\n" + host + length
             + "Content-Type: text/plain\r\n\r\n" + smuggled},
    };
    // Each row gets its own connection. Exactly one status line within three seconds of reading
    // shows the body was dropped along with the connection.
    for (const auto &row : rows) {
        RawConnection connection(port);
        ASSERT_TRUE(connection.Send(row.request)) << row.name;
        const QByteArray answer = connection.Receive(std::chrono::seconds(3));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 ")) << row.name;
        EXPECT_EQ(answer.count("HTTP/1.1 "), 1) << row.name << ": " << answer.constData();
        EXPECT_FALSE(answer.contains("Version=")) << row.name;
    }
}

// Comments come from anonymous pages: an item keeps a bounded number, and one sender may
// register a bounded number an hour; what is refused is not stored.
TEST_F(LocalServiceTest, CommentsAreBoundedPerItemAndPerSender)
{
    // The first bound is per item and the second per sender. Three comments fill the first item,
    // and two on the second item use up the sender's five. The refused fourth comment is not
    // counted for the sender; otherwise SecondOnSecond would have been the sender's sixth request
    // and been refused.
    service->Database().SetCommentBounds(3, 5);
    const QString first = UploadedItem();
    const QString second = UploadedItem();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // The address carries every parameter except itemId, and snsImage is empty.
    const QString url = QStringLiteral("InsertEdiItemComments.uvm?itemId=%1&cmtTyp=02"
                                       "&snsUserId=a&snsUserNm=b&snsId=1_2&snsImage=");
    const struct
    {
        const char *name;
        const QString &itemId;
        bool stored;
    } rows[] = {
        {"FirstOnFirst", first, true},   {"SecondOnFirst", first, true},
        {"ThirdOnFirst", first, true},   {"ItemFull", first, false},
        {"FirstOnSecond", second, true}, {"SecondOnSecond", second, true},
        {"SenderBusy", second, false},
    };
    for (const auto &row : rows) {
        const ServiceReply reply = Get(url.arg(row.itemId));
        EXPECT_EQ(reply.ok, row.stored) << row.name;
        // A refused comment answers with status 429.
        EXPECT_EQ(reply.status, row.stored ? 200 : 429) << row.name;
    }
    EXPECT_EQ(service->Database().CommentCount(first), 3);
    EXPECT_EQ(service->Database().CommentCount(second), 2);
    // Behind a trusted load balancer the sender is the address the balancer saw, not the
    // balancer: the busy sender's bound does not hold for another.
    service->SetTrustedProxies({QStringLiteral("127.0.0.1")});
    httplib::Client client("127.0.0.1", port);
    const std::string path = "/" + url.arg(second).toStdString();
    const auto other = client.Get(path, {{"X-Forwarded-For", "203.0.113.9, 198.51.100.7"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    EXPECT_EQ(service->Database().CommentCount(second), 3);
}

// Connections that send part of a request head and then nothing hold no worker for long, and
// while they are open everyone else is served.
TEST_F(LocalServiceTest, SlowClientsDoNotStallOthers)
{
    // Eight connections each send a head that stops in the middle of the Host line, and then stay
    // silent.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(slow.back()->Send("GET /editor/version_user.ini HTTP/1.1\r\nHost: 127"));
    }
    httplib::Client client("127.0.0.1", port);
    // The 3-second timeouts make a stalled server fail this request instead of hanging the test.
    client.set_connection_timeout(3);
    client.set_read_timeout(3);
    const auto version = client.Get("/editor/version_user.ini");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    for (const auto &connection : slow) {
        bool closed = false;
        // Each slow connection must be closed by the server within its header time limit plus five
        // seconds.
        connection->Receive(server.limits().headerTime + std::chrono::seconds(5), &closed);
        EXPECT_TRUE(closed);
    }
}

// Request heads are bounded in line count and in size.
TEST_F(LocalServiceTest, OversizedHeadsAreRefused)
{
    // ManyLines adds 2000 filler lines of 13 bytes each, 26000 bytes in all. ManyBytes adds only
    // 40 lines, but each is 4012 bytes, about 160 KB together.
    const struct
    {
        const char *name;
        int lines;
        int valueLength;
    } rows[] = {{"ManyLines", 2000, 1}, {"ManyBytes", 40, 4000}};
    for (const auto &row : rows) {
        QByteArray request = "GET /editor/version_user.ini HTTP/1.1\r\nHost: 127.0.0.1:"
            + QByteArray::number(port) + "\r\n";
        for (int i = 0; i < row.lines; ++i)
            request += "X-Filler: " + QByteArray(row.valueLength, 'a') + "\r\n";
        RawConnection connection(port);
        ASSERT_TRUE(connection.Send(request + "\r\n")) << row.name;
        const QByteArray answer = connection.Receive(std::chrono::seconds(5));
        // Any answer other than 200 passes, including no answer at all when the server just closes
        // the connection.
        EXPECT_FALSE(answer.startsWith("HTTP/1.1 200")) << row.name;
    }
}

// An upload whose file name carries a wrong key is refused from its first bytes; the rest of a
// huge body is never waited for.
TEST_F(LocalServiceTest, UploadWithWrongKeyIsRefusedBeforeItsBody)
{
    // Only the part header is built; its filename carries a wrong key, and no closing boundary is
    // ever sent.
    const QByteArray part = "-----------------------------7d16d3Ubrik\r\n"
                            "Content-Disposition: form-data; name=\"SCRIPT_DOC_NM\"; "
                            "filename=\"demo_P0001_"
        + Key("demo", "wrong").toLatin1() + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
    // The head declares 300000000 body bytes, but only the part header and 64 KiB follow. The
    // answer must therefore come while most of the declared body is still unsent.
    const QByteArray head = "POST /CommonProductUploadAction.uvm HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(port)
        + "\r\nContent-Type: multipart/form-data; boundary=---------------------------7d16d3Ubrik"
          "\r\nContent-Length: 300000000\r\n\r\n";
    RawConnection connection(port);
    ASSERT_TRUE(connection.Send(head + part + QByteArray(64 * 1024, 'x')));
    const QByteArray answer = connection.Receive(std::chrono::seconds(5));
    EXPECT_TRUE(answer.contains("비밀번호가 일치하지 않습니다.")) << answer.left(200).constData();
}

// XML answers go out as they are, even to a client that offers to take them compressed.
TEST_F(LocalServiceTest, AnswersAreNotCompressed)
{
    httplib::Client client("127.0.0.1", port);
    const httplib::Headers offer = {{"Accept-Encoding", "gzip, deflate"}};
    // A complete multipart body for a fresh demo item, so that the upload succeeds.
    const QByteArray body = "-----------------------------7d16d3Ubrik\r\n"
                            "Content-Disposition: form-data; name=\"SCRIPT_DOC_NM\"; filename=\""
        + DemoFileName() + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + MakePackage(NewItem())
        + "\r\n-----------------------------7d16d3Ubrik--\r\n";
    const auto upload
        = client.Post("/CommonProductUploadAction.uvm", offer, body.toStdString(),
                      "multipart/form-data; boundary=---------------------------7d16d3Ubrik");
    const auto login = client.Get(
        QByteArray("/CommonLoginAction.uvm?userTyp=01&userId=demo&key=" + QByteArray(kDemoKey))
            .toStdString(),
        offer);
    // Both answers must carry no Content-Encoding header and must contain the Success result as
    // plain text.
    for (const auto *result : {&upload, &login}) {
        ASSERT_TRUE(*result);
        EXPECT_EQ((*result)->get_header_value("Content-Encoding"), "");
        EXPECT_NE((*result)->body.find("<Result>Success</Result>"), std::string::npos);
    }
}

// Items whose summaries were stored as the description reader will store them.
class ItemListTest : public LocalServiceTest
{
protected:
    // Stores 17 items titled 가방 0 to 가방 16, with useTyp Y for 0 to 11, N for 12 to 14 and T for 15
    // and 16. The three further titles keep the summary's default useTyp. The Public row's 12 + 3
    // = 15 shows that default lists as Y, for twenty stored items in all.
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        for (int i = 0; i < 17; ++i) {
            const QString itemId = NewItem();
            CServiceItemSummary summary;
            summary.itemNm = QStringLiteral("가방 %1").arg(i);
            summary.useTyp = i < 12 ? u'Y' : (i < 15 ? u'N' : u'T');
            ASSERT_TRUE(service->Database().StoreUpload(itemId, 100, summary));
        }
        for (const char *title : {"a&b 지갑", "50% 할인", "50 할인"}) {
            CServiceItemSummary summary;
            summary.itemNm = QString::fromUtf8(title);
            ASSERT_TRUE(service->Database().StoreUpload(NewItem(), 100, summary));
        }
        // A key handed out but never uploaded is not listed.
        NewItem();
    }

    // (totCnt, items on the page, maxPage)
    std::tuple<int, int, int> List(const QString &search, int page, const QString &useTyp,
                                   const QString &key = QLatin1String(kDemoKey))
    {
        // The search is UTF-8 percent-encoded, so & and % reach the service as literal text. key
        // and useTyp are left out when empty, which is how the anonymous rows send no key. A
        // refused query gives (-1, -1, -1), and the count of items on the page comes from counting
        // <item> in the body.
        QString url = QStringLiteral("CommonGetItemListAction.uvm?pnsCd=P0001&itemNm=%1"
                                     "&curPageNo=%2&pageSize=15")
                          .arg(UrlEncodeUtf8(search, 1024))
                          .arg(page);
        if (!key.isEmpty())
            url += QStringLiteral("&key=") + key;
        if (!useTyp.isEmpty())
            url += QStringLiteral("&useTyp=") + useTyp;
        const ServiceReply reply = Get(url);
        if (!reply.ok)
            return {-1, -1, -1};
        return {AnswerText(reply.body, QStringLiteral("totCnt")).toInt(),
                static_cast<int>(reply.body.count("<item>")),
                AnswerText(reply.body, QStringLiteral("maxPage")).toInt()};
    }
};

// Twenty items at 15 per page give maxPage 2, with 15 items on page 1, 5 on page 2 and none on
// page 3. 가방 matches only the 17 numbered titles. 50% matches one title, so % is not a wildcard
// that would also catch 50 할인. Without the demo key, or with another key, only public items are
// listed.
TEST_F(ItemListTest, PagesFiltersAndSearches)
{
    struct Row
    {
        const char *name;
        const char *search;
        int page;
        const char *useTyp;
        std::tuple<int, int, int> expected;
        // A row names a key only to replace the demo key; an empty key means no key is sent.
        const char *key = kDemoKey;
    } rows[] = {
        {"AllFirstPage", "", 1, "", {20, 15, 2}},
        {"AllSecondPage", "", 2, "", {20, 5, 2}},
        {"PastTheLastPage", "", 3, "", {20, 0, 2}},
        {"Public", "", 1, "Y", {15, 15, 1}},
        {"Private", "", 1, "N", {3, 3, 1}},
        {"Temporary", "", 1, "T", {2, 2, 1}},
        {"TitleSearch", "가방", 1, "", {17, 15, 2}},
        {"SearchWithAmpersand", "a&b", 1, "", {1, 1, 1}},
        {"PercentIsLiteral", "50%", 1, "", {1, 1, 1}},
        {"NothingFound", "없는상품", 1, "", {0, 0, 0}},
        // Without the partner's own key only public items are listed.
        {"AnonymousAll", "", 1, "", {15, 15, 1}, ""},
        {"AnonymousPrivate", "", 1, "N", {0, 0, 0}, ""},
        {"AnonymousTemporary", "", 1, "T", {0, 0, 0}, ""},
        {"SomeoneElsesKey",
         "",
         1,
         "N",
         {0, 0, 0},
         "0123456789abcdef0123456789abcdef0123456789abcdef"
         "0123456789abcdef"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(List(QString::fromUtf8(row.search), row.page, QString::fromLatin1(row.useTyp),
                       QLatin1String(row.key)),
                  row.expected)
            << row.name;
}

TEST_F(ItemListTest, MalformedQueriesFail)
{
    const QString base = QStringLiteral("CommonGetItemListAction.uvm?pnsCd=P0001&itemNm=");
    // Refused values are a page number that is 0, negative or not a number, a page size of 0 or
    // 100000, and a useTyp other than one of Y, N or T. An unknown partner and a query without
    // pnsCd are refused too.
    for (const char *extra :
         {"&curPageNo=x&pageSize=15", "&curPageNo=0&pageSize=15", "&curPageNo=1&pageSize=0",
          "&curPageNo=1&pageSize=100000", "&curPageNo=-1&pageSize=15",
          "&curPageNo=1&pageSize=15&useTyp=Q", "&curPageNo=1&pageSize=15&useTyp=YN"})
        EXPECT_FALSE(Get(base + QLatin1String(extra)).ok) << extra;
    EXPECT_FALSE(Get(QStringLiteral("CommonGetItemListAction.uvm?pnsCd=P0404&curPageNo=1")).ok);
    EXPECT_FALSE(Get(QStringLiteral("CommonGetItemListAction.uvm?itemNm=a")).ok);
}

// Only the item's owner with the right key may download it. Refused askers are another user on
// P0002, a wrong password, an item that was only issued a key, an id with encoded slashes leading
// to service.db, and an empty id.
TEST_F(LocalServiceTest, DownloadChecksWhoAsks)
{
    ASSERT_TRUE(service->Database().AddUser(QStringLiteral("other"), QStringLiteral("pw"),
                                            QStringLiteral("P0002")));
    const QString itemId = UploadedItem();
    ASSERT_FALSE(itemId.isEmpty());
    const QString unuploaded = NewItem();
    const QString url = QStringLiteral("CommonGetZipDownAction.uvm?itemId=%1&userId=%2&key=%3");
    const QString demoKey = QLatin1String(kDemoKey);
    EXPECT_TRUE(Get(url.arg(itemId, QStringLiteral("demo"), demoKey)).ok);
    EXPECT_FALSE(Get(url.arg(itemId, QStringLiteral("other"), Key("other", "pw"))).ok);
    EXPECT_FALSE(Get(url.arg(itemId, QStringLiteral("demo"), Key("demo", "x"))).ok);
    EXPECT_FALSE(Get(url.arg(unuploaded, QStringLiteral("demo"), demoKey)).ok);
    EXPECT_FALSE(
        Get(url.arg(QStringLiteral("..%2F..%2Fservice.db"), QStringLiteral("demo"), demoKey)).ok);
    EXPECT_FALSE(Get(url.arg(QString(), QStringLiteral("demo"), demoKey)).ok);
}

TEST_F(LocalServiceTest, SocialCommentIsStored)
{
    const QString itemId = UploadedItem();
    ASSERT_FALSE(itemId.isEmpty());
    const QString url
        = QStringLiteral("InsertEdiItemComments.uvm?itemId=%1&cmtTyp=02&snsUserId=a%40b.kr"
                         "&snsUserNm=%2&snsId=123_456&snsImage=http%3A%2F%2Fx%2Fp.png");
    // The name is percent-encoded UTF-8 here, while the mail id and the image address are already
    // encoded in url.
    EXPECT_TRUE(Get(url.arg(itemId, UrlEncodeUtf8(QStringLiteral("홍길동"), 1024))).ok);
    EXPECT_EQ(service->Database().CommentCount(itemId), 1);
    // A comment on an unknown item and one that carries none of the sns parameters are both
    // refused, and they leave the count at 1.
    EXPECT_FALSE(Get(url.arg(QStringLiteral("999999"), QStringLiteral("x"))).ok);
    EXPECT_FALSE(Get(QStringLiteral("InsertEdiItemComments.uvm?itemId=") + itemId).ok);
    EXPECT_EQ(service->Database().CommentCount(itemId), 1);
}

// The summary is stored directly, with markup, an ampersand, quotes and a CRLF in its texts. Both
// page actions must return those texts HTML-escaped.
TEST_F(LocalServiceTest, ProductPagesAreEscapedHtml)
{
    const QString itemId = NewItem();
    CServiceItemSummary summary;
    summary.itemNm = QStringLiteral("<b>가방</b> & 지갑");
    summary.explanation = QStringLiteral("가죽 \"소가죽\"\r\n수제");
    ASSERT_TRUE(service->Database().StoreUpload(itemId, 10, summary));
    for (const char *action :
         {"GetProductDtlAction.uvm?viewMode=0&itemId=", "GetProductPreviewPopMain.uvm?itemId="}) {
        const ServiceReply page = Get(QLatin1String(action) + itemId);
        ASSERT_TRUE(page.ok) << action;
        const QString html = QString::fromUtf8(page.body);
        EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;가방&lt;/b&gt; &amp; 지갑")));
        EXPECT_TRUE(html.contains(QStringLiteral("가죽 &quot;소가죽&quot;")));
        EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
        EXPECT_FALSE(html.contains(QStringLiteral("<object")));
    }
    // An unknown id and an item that was issued but never uploaded both get no page.
    EXPECT_FALSE(Get(QStringLiteral("GetProductDtlAction.uvm?itemId=424242&viewMode=0")).ok);
    EXPECT_FALSE(Get(QStringLiteral("GetProductDtlAction.uvm?itemId=") + NewItem()).ok);
}

// Besides one good upload, this tries a file name beginning with ../../ and a package for item 1.
// It then walks dataDir recursively.
TEST_F(LocalServiceTest, NothingIsWrittenOutsideTheDataFolder)
{
    ASSERT_FALSE(UploadedItem().isEmpty());
    Upload("../../evil_P0001_" + QByteArray(kDemoKey), MakePackage(NewItem()));
    Upload(DemoFileName(), MakePackage(QStringLiteral("1")));
    QStringList outside;
    QDirIterator it(dataDir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Comparing with the folder plus '/' keeps a sibling such as data2 from passing as inside. The
    // folder itself is admitted by the second comparison.
    const QString data = service->DataFolder() + u'/';
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(data) && path != service->DataFolder())
            outside.append(path);
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u' ').toStdString();
    if (!service->Embedded())
        return;
    // With the embedded database, exactly one package file may exist, from the one good upload,
    // named as digits, a dot, digits and .zip.
    const QStringList packages = QDir(data + QStringLiteral("packages")).entryList(QDir::Files);
    ASSERT_EQ(packages.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+\\.zip$"))
                    .match(packages.first())
                    .hasMatch());
}

TEST_F(LocalServiceTest, DataSurvivesARestart)
{
    const QString itemId = UploadedItem();
    ASSERT_FALSE(itemId.isEmpty());
    const QByteArray package = StoredPackage(*service, itemId);
    // The fixture's service is reset before a new CLocalService opens the same folder with the
    // fixture's Connection().
    service.reset();
    CLocalService again(dataDir.path() + QStringLiteral("/data"), Connection());
    QString error;
    ASSERT_TRUE(again.Open(&error)) << error.toStdString();
    const std::optional<CServiceItem> item = again.Database().FindItem(itemId);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->uploaded);
    EXPECT_EQ(StoredPackage(again, itemId), package);
    const QString next = again.Database().NewItem(QStringLiteral("demo"), QStringLiteral("P0001"));
    // Ids issued after the restart continue above the ones issued before, compared as numbers.
    EXPECT_GT(next.toLongLong(), itemId.toLongLong());
}

// An upload cut off by a stop leaves its file and check folder behind; the next start clears
// both and nothing else.
TEST_F(LocalServiceTest, StartClearsWhatAStoppedUploadLeft)
{
    // A leftover check folder with a nested file and a leftover upload file are planted under
    // incoming. A second CLocalService is then opened on the same folder.
    const QString itemId = UploadedItem();
    ASSERT_FALSE(itemId.isEmpty());
    const QString incoming = service->DataFolder() + QStringLiteral("/incoming");
    ASSERT_TRUE(QDir().mkpath(incoming + QStringLiteral("/check-abc123/package")));
    QFile left(incoming + QStringLiteral("/check-abc123/package/1.vmd"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    QFile upload(incoming + QStringLiteral("/upload-abc123"));
    ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
    upload.close();
    CLocalService again(service->DataFolder(), Connection());
    QString error;
    ASSERT_TRUE(again.Open(&error)) << error.toStdString();
    // Open empties incoming, while the stored package and the item's single photo record stay.
    EXPECT_TRUE(QDir(incoming).isEmpty());
    EXPECT_FALSE(StoredPackage(again, itemId).isEmpty());
    EXPECT_EQ(again.Database().Photos(itemId).size(), 1);
}

} // namespace
