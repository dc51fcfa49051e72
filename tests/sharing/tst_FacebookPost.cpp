// Announcing a product on the social network, offline: the local content service and its
// social stand-in over TLS run in process; the real sign-in dialog runs with a scripted browser
// that walks the stand-in's sign-in page and comes back to the editor's loopback address.
#include "DialogAnswerer.h"
#include "FacebookPost.h"
#include "Product.h"
#include "SocialStandInServer.h"
#include "helper_ServiceFixture.h"

#include <QApplication>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FacebookPostTest : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        if (!social.MakeCertificate())
            GTEST_SKIP() << "openssl cannot make a test certificate";
        ASSERT_TRUE(social.Start());
        settings.webHost = settings.graphHost = settings.apiHost = social.Host();
        settings.caFile = social.CertificateFile();
        settings.caption = QStringLiteral("http://maker.example/");
        seams.openBrowser = [this](const QUrl &url) {
            ++signIns;
            lastLogin = url;
            social.Browse(url.toString(QUrl::FullyEncoded), allow);
            return true;
        };
    }

    // The product as the save flow leaves it after a successful upload.
    bool UploadProduct()
    {
        const QString itemId = NewItem();
        PackageContent content;
        content.title = QStringLiteral("A B 가방");
        const ServiceReply reply = Upload(DemoFileName(), MakePackage(itemId, content));
        if (AnswerText(reply.body, QStringLiteral("Result")) != QLatin1String("Success"))
            return false;
        product.header.itemId = itemId;
        product.header.title = content.title;
        product.publication.vmiUrl = AnswerText(reply.body, QStringLiteral("VmiUrl"));
        product.publication.vmiPath = AnswerText(reply.body, QStringLiteral("VmiPath"));
        return true;
    }

    bool Post() { return PostToFacebook(nullptr, product, Host(), settings, token, seams); }

    SocialStandInServer social;
    FacebookSettings settings;
    FacebookPostSeams seams;
    CFacebookToken token;
    CProduct product;
    bool allow = true;
    int signIns = 0;
    QUrl lastLogin;
    DialogAnswerer answerer; // tells the post's message boxes OK
    QStringList &messages = answerer.messages;
};

TEST_F(FacebookPostTest, PostsAndRegistersTheCommentSigningInOnce)
{
    ASSERT_TRUE(UploadProduct());
    ASSERT_TRUE(Post());
    EXPECT_EQ(signIns, 1);
    // The answer came to the loopback address, with the PKCE challenge sent along.
    const QUrlQuery login(lastLogin);
    EXPECT_TRUE(login.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                    .startsWith(QLatin1String("http://127.0.0.1:")));
    EXPECT_EQ(login.queryItemValue(QStringLiteral("code_challenge_method")), u"S256");
    social.Join();
    EXPECT_TRUE(social.endPage.contains(QString::fromUtf8("편집기로 돌아가셔도 됩니다")));
    EXPECT_TRUE(token.HasToken());
    EXPECT_TRUE(messages.isEmpty());

    const std::optional<CSocialStandIn::Post> posted = social.standIn->FindPost(1);
    ASSERT_TRUE(posted.has_value());
    EXPECT_EQ(posted->name, QStringLiteral("A B 가방"));
    EXPECT_EQ(posted->link, product.publication.vmiUrl);
    EXPECT_EQ(posted->source, product.publication.vmiPath);
    EXPECT_TRUE(posted->description.isEmpty());
    EXPECT_EQ(posted->caption, QStringLiteral("http://maker.example/"));

    QList<CServiceComment> comments = service->Database().Comments(product.header.itemId);
    ASSERT_EQ(comments.size(), 1);
    const QString uid = QString::number(CSocialStandIn::kDemoUid);
    EXPECT_EQ(comments.first().cmtTyp, QStringLiteral("02"));
    EXPECT_EQ(comments.first().snsUserId, QLatin1String(CSocialStandIn::kDemoEmail));
    EXPECT_EQ(comments.first().snsUserNm, QString::fromUtf8(CSocialStandIn::kDemoName));
    EXPECT_EQ(comments.first().snsId, uid + QStringLiteral("_1"));
    EXPECT_EQ(comments.first().snsImage,
              QStringLiteral("https://%1/picture/%2.png?type=large").arg(social.Host(), uid));

    // The second post of the run reuses the sign-in.
    product.header.explanation = QStringLiteral("소가죽\r\n수제");
    ASSERT_TRUE(Post());
    EXPECT_EQ(signIns, 1);
    comments = service->Database().Comments(product.header.itemId);
    ASSERT_EQ(comments.size(), 2);
    EXPECT_EQ(comments.last().snsId, uid + QStringLiteral("_2"));
    EXPECT_EQ(social.standIn->FindPost(2)->description, QStringLiteral("소가죽\r\n수제"));
}

TEST_F(FacebookPostTest, DeclinedSignInPostsNothingAndSaysNothing)
{
    ASSERT_TRUE(UploadProduct());
    allow = false;
    EXPECT_FALSE(Post());
    EXPECT_EQ(signIns, 1);
    EXPECT_FALSE(token.HasToken());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(social.standIn->PostCount(), 0);
    // A sign-in that ends nowhere (the user closed the dialog) is the same.
    seams.openBrowser = [](const QUrl &) {
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        return true;
    };
    EXPECT_FALSE(Post());
    EXPECT_EQ(social.standIn->PostCount(), 0);
}

TEST_F(FacebookPostTest, RejectedTokenIsForgottenAndTheNextPostSignsInAgain)
{
    ASSERT_TRUE(UploadProduct());
    ASSERT_TRUE(Post());
    social.standIn->RevokeTokens();
    EXPECT_FALSE(Post());
    EXPECT_EQ(messages, QStringList({QStringLiteral("error-1")}));
    EXPECT_FALSE(token.HasToken());
    EXPECT_EQ(service->Database().Comments(product.header.itemId).size(), 1);
    ASSERT_TRUE(Post());
    EXPECT_EQ(signIns, 2);
    EXPECT_EQ(service->Database().Comments(product.header.itemId).size(), 2);
}

TEST_F(FacebookPostTest, UntrustedCertificateSendsNothing)
{
    ASSERT_TRUE(UploadProduct());
    token.Set(QStringLiteral("kept"), QString());
    settings.caFile.clear(); // the system's authorities do not know the test certificate
    EXPECT_FALSE(Post());
    EXPECT_EQ(messages, QStringList({QStringLiteral("error-1")}));
    // Not the network's refusal: the token stays.
    EXPECT_TRUE(token.HasToken());
    EXPECT_EQ(social.standIn->PostCount(), 0);
}

} // namespace
