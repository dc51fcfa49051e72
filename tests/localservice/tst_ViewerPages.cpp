// The HTML5 viewer page other sites frame, and the stand-in files older embed codes and link
// buttons point at.
#include "ProductPage.h"
#include "StandInArt.h"
#include "helper_ServiceFixture.h"

#include <QImage>
#include <QRegularExpression>

namespace {

class ViewerPagesTest : public ServiceFixture
{
protected:
    struct Reply
    {
        int status = 0;
        std::string contentType;
        QByteArray body;
        std::string policy;
    };

    Reply Fetch(const QString &pathAndQuery)
    {
        httplib::Client client("127.0.0.1", port);
        const auto result = client.Get(pathAndQuery.toStdString());
        Reply reply;
        if (!result)
            return reply;
        reply.status = result->status;
        reply.contentType = result->get_header_value("Content-Type");
        reply.policy = result->get_header_value("Content-Security-Policy");
        reply.body = QByteArray::fromStdString(result->body);
        return reply;
    }

    // Three photographs of different sizes, the second one measured (600 px over 150 mm).
    PackageContent ThreePhotos(Publication publication) const
    {
        PackageContent content;
        content.title = QStringLiteral("<i>지갑</i> & 벨트");
        content.publication = publication;
        content.photos = {PackagePhoto {QSize(320, 240)},
                          PackagePhoto {QSize(1200, 800), {0, 10}, {600, 10}, 150},
                          PackagePhoto {QSize(200, 300)}};
        return content;
    }

    // Uploads the product; its key1 (empty on failure).
    QString UploadProduct(const QString &itemId, const PackageContent &content)
    {
        const ServiceReply upload = Upload(DemoFileName(), MakePackage(itemId, content));
        if (AnswerText(upload.body, QStringLiteral("Result")) != QLatin1String("Success"))
            return QString();
        return AnswerText(upload.body, QStringLiteral("key1"));
    }
};

QStringList Matches(const QString &html, const QString &pattern)
{
    QStringList found;
    for (const QRegularExpressionMatch &m : QRegularExpression(pattern).globalMatch(html))
        found.append(m.captured(1));
    return found;
}

TEST_F(ViewerPagesTest, ListsThePhotographsInOrderWithTheirRealSize)
{
    const QString itemId = NewItem();
    ASSERT_FALSE(UploadProduct(itemId, ThreePhotos(Publication::Public)).isEmpty());
    const Reply page = Fetch(QStringLiteral("/GetProductViewerAction.uvm?itemId=") + itemId);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=UTF-8");
    // Framed by other sites, it may load only its own pictures.
    EXPECT_NE(page.policy.find("default-src 'none'"), std::string::npos);
    const QString html = QString::fromUtf8(page.body);
    ASSERT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>&lt;i&gt;지갑&lt;/i&gt; &amp; 벨트</title>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<i>")));

    const QStringList sources = Matches(html, QStringLiteral("<img src=\"([^\"]+)\""));
    ASSERT_EQ(sources.size(), 3);
    for (int n = 1; n <= 3; ++n) {
        const QString member = QStringLiteral("%1_%2.vmi").arg(itemId).arg(n, 4, 10, QChar(u'0'));
        EXPECT_EQ(sources[n - 1], QStringLiteral("/vmi/%1/%2").arg(itemId, member));
    }
    // Numbered in the same order; only the measured one has a size: 0.25 mm a pixel.
    EXPECT_EQ(
        Matches(html, QStringLiteral("<span class=\"index\">([^<]+)</span>")),
        QStringList({QStringLiteral("1 / 3"), QStringLiteral("2 / 3"), QStringLiteral("3 / 3")}));
    EXPECT_EQ(Matches(html, QStringLiteral("<span class=\"size\">([^<]+)</span>")),
              QStringList({QStringLiteral("실측되지 않은 사진"),
                           QStringLiteral("가로 300.0 mm × 세로 200.0 mm"),
                           QStringLiteral("실측되지 않은 사진")}));
    // The pictures it names are served.
    const Reply second = Fetch(sources[1]);
    EXPECT_EQ(second.status, 200);
    EXPECT_FALSE(QImage::fromData(second.body).isNull());
}

// An item that is not public shows only with its key1 (or the owner's key), like its product
// page, and its picture links carry the key1.
TEST_F(ViewerPagesTest, PrivateItemNeedsKey1LikeItsProductPage)
{
    const QString itemId = NewItem();
    const QString key1 = UploadProduct(itemId, ThreePhotos(Publication::Private));
    ASSERT_FALSE(key1.isEmpty());
    const QString viewer = QStringLiteral("/GetProductViewerAction.uvm?itemId=") + itemId;
    const QString detail = QStringLiteral("/GetProductDtlAction.uvm?viewMode=0&itemId=") + itemId;
    const struct
    {
        const char *name;
        QString query;
        int status;
    } rows[] = {
        {"NoKey", QString(), 404},
        {"OtherKey1", QStringLiteral("&key1=") + QString(key1.size(), u'0'), 404},
        {"Key1AsTheOldCodesNameIt", QStringLiteral("&key=") + key1, 404},
        {"Key1", QStringLiteral("&key1=") + key1, 200},
        {"Owner", QStringLiteral("&key=") + QLatin1String(kDemoKey), 200},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Fetch(viewer + row.query).status, row.status) << row.name;
        EXPECT_EQ(Fetch(detail + row.query).status, row.status) << row.name;
    }
    const QString html = QString::fromUtf8(Fetch(viewer + QStringLiteral("&key1=") + key1).body);
    const QStringList sources = Matches(html, QStringLiteral("<img src=\"([^\"]+)\""));
    ASSERT_EQ(sources.size(), 3);
    for (const QString &source : sources) {
        EXPECT_TRUE(source.endsWith(QStringLiteral("?key1=") + key1)) << qPrintable(source);
        EXPECT_EQ(Fetch(source).status, 200) << qPrintable(source);
    }
    // A missing item and an item never uploaded look the same as a hidden one.
    EXPECT_EQ(Fetch(QStringLiteral("/GetProductViewerAction.uvm?itemId=424242")).status, 404);
    EXPECT_EQ(Fetch(QStringLiteral("/GetProductViewerAction.uvm?itemId=") + NewItem()).status, 404);
}

TEST_F(ViewerPagesTest, StandInsForTheOlderCodesAreServed)
{
    for (int style = 1; style <= 3; ++style) {
        const Reply button = Fetch(QStringLiteral("/images/vmi0%1.png").arg(style));
        ASSERT_EQ(button.status, 200) << style;
        EXPECT_EQ(button.contentType, "image/png");
        const QImage picture = QImage::fromData(button.body, "PNG");
        EXPECT_EQ(picture.size(), QSize(CStandInArt::kButtonWidth, CStandInArt::kButtonHeight));
    }
    // The three styles look different.
    EXPECT_NE(CStandInArt::LinkButtonPng(1), CStandInArt::LinkButtonPng(2));
    EXPECT_NE(CStandInArt::LinkButtonPng(2), CStandInArt::LinkButtonPng(3));
    EXPECT_EQ(Fetch(QStringLiteral("/images/vmi04.png")).status, 404);
    EXPECT_EQ(Fetch(QStringLiteral("/images/vmi00.png")).status, 404);

    // The movie is fetched with the query the codes give it.
    const Reply movie = Fetch(QStringLiteral("/images/swf/VarimetImageViewer.swf?productID=1"
                                             "&viewMode=0&key=abc&share=%221%22"));
    ASSERT_EQ(movie.status, 200);
    EXPECT_EQ(movie.contentType, "application/x-shockwave-flash");
    ASSERT_GE(movie.body.size(), 8);
    EXPECT_TRUE(movie.body.startsWith("FWS"));
    const auto *bytes = reinterpret_cast<const uchar *>(movie.body.constData());
    const quint32 declared
        = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (quint32(bytes[7]) << 24);
    EXPECT_EQ(declared, quint32(movie.body.size()));
    // The stage: 5 bits of field size (15), then x from 0 to 8000 twips (400 px).
    EXPECT_EQ(bytes[8] >> 3, 15);
    // The file ends with the end tag.
    EXPECT_TRUE(movie.body.endsWith(QByteArray("\x00\x00", 2)));
}

TEST(ViewerPage, ItemWithoutPhotographsSaysSo)
{
    CServiceItem item;
    item.itemId = QStringLiteral("7");
    const QString html = QString::fromUtf8(CProductPage::RenderViewer(item, {}));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>상품 7</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("사진이 없습니다.")));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
}

} // namespace
