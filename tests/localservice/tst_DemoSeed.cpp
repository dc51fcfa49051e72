// The demo account's sample products: listed by the item list action as the item browser asks
// for them, each downloading and opening as the editor opens a product, stored once however
// often the seed runs. Also the upload answer's two links, which a client uses as they come.
#include "DemoSeed.h"
#include "OpenItemArray.h"
#include "PackageFlows.h"
#include "Product.h"
#include "ServiceApi.h"
#include "UpThread.h"
#include "UploadResult.h"
#include "helper_ServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace {

class DemoSeedTest : public ServiceFixture
{
protected:
    // The demo account's items as its own editor lists them (every visibility).
    COpenItemArray OwnList()
    {
        COpenItemArray items;
        EXPECT_TRUE(GetItemList(Host(), 1, QStringLiteral("P0001"), QString(), u'A', items,
                                QLatin1String(kDemoKey)));
        return items;
    }

    // Downloads the item's package and opens it as the editor does after the item browser.
    bool Open(const QString &itemId, CProduct &product)
    {
        const ServiceReply zip
            = Get(QStringLiteral("CommonGetZipDownAction.uvm?itemId=%1&userId=demo&key=%2")
                      .arg(itemId, QLatin1String(kDemoKey)));
        QTemporaryDir work;
        const QString down = work.filePath(QStringLiteral("down"));
        const QString temp = work.filePath(QStringLiteral("temp"));
        QFile archive(down + QStringLiteral("/package.zip"));
        if (!zip.ok || !QDir().mkpath(down) || !QDir().mkpath(temp)
            || !archive.open(QIODevice::WriteOnly) || archive.write(zip.body) != zip.body.size())
            return false;
        archive.close();
        return CPackageFlows::OpenPackage(product, archive.fileName(), down, temp, itemId)
            == CPackageFlows::OpenResult::Opened;
    }
};

TEST_F(DemoSeedTest, StoresBrowsableProductsOnce)
{
    const int count = CDemoSeed::ProductCount();
    ASSERT_GE(count, 3);
    ASSERT_LE(count, 5);
    const CDemoSeed::Outcome first = CDemoSeed::Seed(*service);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.stored, count);

    const COpenItemArray items = OwnList();
    ASSERT_EQ(items.totCnt, count);
    ASSERT_EQ(items.Count(), count);
    QStringList titles;
    int privateItems = 0;
    for (const COpenItem *item : items) {
        SCOPED_TRACE(item->itemNm.toStdString());
        titles << item->itemNm;
        privateItems += item->statusNm == QStringLiteral("비공개");
        // Every sample has a photograph measured against something of known size.
        EXPECT_GE(item->vmiCnt, 1);
        EXPECT_FALSE(item->thumbnail.isEmpty());

        CProduct product;
        ASSERT_TRUE(Open(item->itemId, product));
        EXPECT_EQ(product.header.title, item->itemNm);
        EXPECT_FALSE(product.header.explanation.isEmpty());
        EXPECT_EQ(product.Count(), item->totCnt);
        EXPECT_GE(product.Count(), 2);
        EXPECT_LE(product.Count(), 3);
        // A category of the service's own table, named by its path as the list shows it.
        ASSERT_EQ(product.header.categories.Count(), 1);
        const CCategory *category = product.header.categories[0];
        EXPECT_EQ(item->cateNm, category->pathName);
        const QString parent
            = category->id.size() > 2 ? category->id.chopped(2) : QStringLiteral("0");
        const QList<CServiceCategory> siblings = service->Database().Categories(parent);
        EXPECT_TRUE(std::any_of(siblings.cbegin(), siblings.cend(), [&](const auto &entry) {
            return entry.id == category->id && category->pathName.endsWith(entry.name);
        })) << category->id.toStdString();
    }
    titles.sort();
    QStringList expected = CDemoSeed::Titles();
    expected.sort();
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(privateItems, 1);

    // Anyone else sees the public ones only.
    COpenItemArray visible;
    ASSERT_TRUE(GetItemList(Host(), 1, QStringLiteral("P0001"), QString(), u'A', visible));
    EXPECT_EQ(visible.totCnt, count - 1);

    const CDemoSeed::Outcome second = CDemoSeed::Seed(*service);
    EXPECT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.stored, 0);
    EXPECT_EQ(OwnList().totCnt, count);
}

TEST_F(DemoSeedTest, LeavesAnAccountWithProductsAlone)
{
    ASSERT_TRUE(Upload(DemoFileName(), MakePackage(NewItem())).ok);
    const CDemoSeed::Outcome outcome = CDemoSeed::Seed(*service);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.stored, 0);
    EXPECT_EQ(OwnList().totCnt, 1);
}

// The upload answer as the editor's upload reads it: one raw read, never inflated, although the
// request offers gzip. VmiPath (the first photograph) and VmiUrl (the product page) are whole
// addresses that open as they are, a private item's with its key1 in them.
TEST_F(DemoSeedTest, UploadAnswerLinksOpenAsTheyCome)
{
    PackageContent content;
    content.publication = Publication::Private;
    const QByteArray body = "-----------------------------7d16d3Ubrik\r\n"
                            "Content-Disposition: form-data; name=\"SCRIPT_DOC_NM\"; filename=\""
        + DemoFileName() + "\"\r\nContent-Type: image/jpeg\r\n\r\n"
        + MakePackage(NewItem(), content) + "\r\n-----------------------------7d16d3Ubrik--\r\n";
    httplib::Client client("127.0.0.1", port);
    client.set_decompress(false);
    const auto upload = client.Post(
        "/CommonProductUploadAction.uvm", {{"Accept-Encoding", "gzip, deflate"}},
        body.toStdString(), "multipart/form-data; boundary=---------------------------7d16d3Ubrik");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->get_header_value("Content-Encoding"), "");
    CUploadResult result;
    QString error;
    ASSERT_TRUE(CUpThread::ReadAnswer(QByteArray::fromStdString(upload->body), result, error))
        << upload->body;
    for (const auto &[link, type] : {std::pair {result.vmiPath, "image/jpeg"},
                                     std::pair {result.vmiUrl, "text/html; charset=UTF-8"}}) {
        SCOPED_TRACE(link.toStdString());
        const QUrl url(link);
        ASSERT_EQ(url.scheme(), QStringLiteral("http"));
        EXPECT_TRUE(url.query().contains(QStringLiteral("key1=") + result.key1));
        const auto page
            = client.Get(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type"), type);
    }
}

} // namespace
