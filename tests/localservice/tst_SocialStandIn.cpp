// The social network's stand-in served over TLS, and the content service's comment
// registration that follows a post.
#include "SocialStandInServer.h"
#include "UbHttpDown.h"
#include "UrlEncodeUtf8.h"
#include "helper_ServiceFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Client id sent in every login URL and decision query below, raw and unencoded.
const char *const kAppId = "100000000000001";

class SocialStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The certificate must exist before Start; without openssl the test is skipped rather than
        // failed, and Start is never reached.
        if (!social.MakeCertificate())
            GTEST_SKIP() << "openssl cannot make a test certificate";
        ASSERT_TRUE(social.Start());
    }

    QString Redirect() const
    {
        return QStringLiteral("https://%1/connect/login_success.html").arg(social.Host());
    }
    QString LoginUrl(const QString &redirect) const
    {
        // The multi-argument arg() fills %1 to %3 in one pass, so a '%' inside the host or
        // redirect is not substituted again. The redirect goes in as given, not percent-encoded.
        return QStringLiteral("https://%1/dialog/oauth?client_id=%2&type=user_agent&display=popup"
                              "&redirect_uri=%3&scope=email,publish_stream")
            .arg(social.Host(), QLatin1String(kAppId), redirect);
    }
    // The token the sign-in hands out.
    QString Token() const
    {
        // SignIn with allow set returns the URL the sign-in ends on; the fragment is taken fully
        // encoded so the token keeps the escaping the server gave it.
        const QUrl end(social.SignIn(LoginUrl(Redirect()), true));
        const QString fragment = end.fragment(QUrl::FullyEncoded);
        if (!fragment.startsWith(QLatin1String("access_token=")))
            return QString();
        // mid(13) skips the 13 characters of "access_token=" and section stops at the first '&',
        // so "access_token=abc&expires_in=0" gives "abc". Any other fragment gives an empty
        // string, which callers assert against.
        return fragment.mid(13).section(u'&', 0, 0);
    }
    httplib::Result Feed(const std::string &body) const
    {
        return social.Client()->Post("/me/feed", body, "application/x-www-form-urlencoded");
    }

    SocialStandInServer social;
};

TEST_F(SocialStandInTest, AllowRedirectsWithATokenInTheFragment)
{
    // On allow, the token comes back in the fragment, not the query.
    const QString end = social.SignIn(LoginUrl(Redirect()), true);
    ASSERT_TRUE(end.startsWith(Redirect() + QStringLiteral("#access_token="))) << end.toStdString();
    EXPECT_TRUE(end.endsWith(QLatin1String("&expires_in=0")));
    // The fixed text "#access_token=" (14) plus "&expires_in=0" (13) is 27 characters, so a length
    // over the redirect plus 30 means a token of at least 4 characters.
    EXPECT_GT(end.size(), Redirect().size() + 30);
    // The redirect page itself is served.
    const httplib::Result page = social.Client()->Get("/connect/login_success.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(SocialStandInTest, DenyRedirectsWithTheErrorQuery)
{
    // On deny, the error comes back as a query on the redirect, and no token appears anywhere.
    const QString end = social.SignIn(LoginUrl(Redirect()), false);
    EXPECT_TRUE(end.startsWith(Redirect()
                               + QStringLiteral("?error_reason=user_denied"
                                                "&error=access_denied")))
        << end.toStdString();
    EXPECT_FALSE(end.contains(QLatin1String("access_token")));
}

TEST_F(SocialStandInTest, DialogRedirectsOnlyToItsOwnPage)
{
    // Each redirect differs from the accepted page in one respect: the host, the scheme (http), or
    // the path.
    for (const QString &redirect :
         {QStringLiteral("https://evil.example/connect/login_success.html"),
          QStringLiteral("http://%1/connect/login_success.html").arg(social.Host()),
          QStringLiteral("https://%1/other").arg(social.Host())}) {
        EXPECT_TRUE(social.SignIn(LoginUrl(redirect), true).isEmpty()) << redirect.toStdString();
        // The decision endpoint is also called directly with allow=1, so skipping the dialog page
        // cannot get a redirect either; the redirect is percent-encoded as a query value.
        const std::string decision = "/dialog/oauth/decision?client_id=" + std::string(kAppId)
            + "&redirect_uri=" + QUrl::toPercentEncoding(redirect).toStdString() + "&allow=1";
        const httplib::Result answer = social.Client()->Get(decision);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        EXPECT_FALSE(answer->has_header("Location"));
    }
}

// The sign-in's redirect and picture links name the stand-in's own address: a Host header naming
// another site gets neither a sign-in page nor a token sent there.
TEST_F(SocialStandInTest, HostHeaderCannotRedirectTheToken)
{
    const QString evil = QStringLiteral("https://evil.example/connect/login_success.html");
    const httplib::Headers host = {{"Host", "evil.example"}};
    const QUrl login(LoginUrl(evil));
    const auto client = social.Client();
    // Only the path and encoded query of the login URL are sent, so the URL's host plays no part
    // and only the header names another site.
    const httplib::Result dialog = client->Get(
        QString(login.path() + u'?' + login.query(QUrl::FullyEncoded)).toStdString(), host);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->status, 400);
    const httplib::Result decision
        = client->Get("/dialog/oauth/decision?client_id=" + std::string(kAppId) + "&redirect_uri="
                          + QUrl::toPercentEncoding(evil).toStdString() + "&allow=1",
                      host);
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->status, 400);
    EXPECT_FALSE(decision->has_header("Location"));
}

// The desktop sign-in's redirect is the registered loopback address on any port, rebuilt from
// that port alone: nothing else a request names, its Host header included, receives the code.
TEST_F(SocialStandInTest, CodeFlowRedirectsOnlyToTheLoopbackPattern)
{
    // Forty-three characters, the shortest code challenge PKCE accepts, so the challenge itself is
    // never why a row is refused.
    const std::string challenge(43, 'A');
    // Builds a code-flow approval for one redirect; state and challenge stay the same for every
    // row.
    const auto decision = [&](const QString &redirect) {
        return "/dialog/oauth/decision?client_id=" + std::string(kAppId)
            + "&response_type=code&redirect_uri=" + QUrl::toPercentEncoding(redirect).toStdString()
            + "&state=s1&code_challenge=" + challenge + "&allow=1";
    };
    // Only the first row is accepted. Each other row changes one thing: https, a host name, a
    // longer host, a path with "..", an extra query, port 70000 (above 65535), or no port.
    const struct
    {
        const char *redirect;
        bool accepted;
    } rows[] = {
        {"http://127.0.0.1:50123/vmeditor/signin", true},
        {"https://127.0.0.1:50123/vmeditor/signin", false},
        {"http://localhost:50123/vmeditor/signin", false},
        {"http://127.0.0.1.evil.example:50123/vmeditor/signin", false},
        {"http://127.0.0.1:50123/vmeditor/signin/../../steal", false},
        {"http://127.0.0.1:50123/vmeditor/signin?next=http://evil.example", false},
        {"http://127.0.0.1:70000/vmeditor/signin", false},
        {"http://127.0.0.1/vmeditor/signin", false},
    };
    // The foreign Host header goes on every row, so the accepted Location cannot have been built
    // from it.
    const httplib::Headers host = {{"Host", "evil.example"}};
    for (const auto &row : rows) {
        // Labels any failure inside the loop with the row's redirect.
        SCOPED_TRACE(row.redirect);
        const httplib::Result answer
            = social.Client()->Get(decision(QString::fromLatin1(row.redirect)), host);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.accepted ? 302 : 400);
        const std::string location = answer->get_header_value("Location");
        // rfind at position 0 is a prefix test: the Location must begin with the rebuilt loopback
        // address followed by the code.
        if (row.accepted)
            EXPECT_EQ(location.rfind("http://127.0.0.1:50123/vmeditor/signin?code=", 0), 0u)
                << location;
        else
            EXPECT_TRUE(location.empty()) << location;
    }
}

// Request heads are bounded in line count and size, as on the service's own port.
TEST_F(SocialStandInTest, OversizedHeadsAreRefused)
{
    // ManyLines sends 2000 one-byte headers; ManyBytes sends 40 headers of 4000 bytes, about
    // 160000 bytes of values in all.
    const struct
    {
        const char *name;
        int lines;
        int valueLength;
    } rows[] = {{"ManyLines", 2000, 1}, {"ManyBytes", 40, 4000}};
    for (const auto &row : rows) {
        httplib::Headers headers;
        for (int i = 0; i < row.lines; ++i)
            headers.emplace("X-Filler-" + std::to_string(i), std::string(row.valueLength, 'a'));
        const httplib::Result page = social.Client()->Get("/connect/login_success.html", headers);
        // A dropped connection and a non-200 answer both count as refused.
        EXPECT_TRUE(!page || page->status != 200) << row.name;
    }
}

// Connections that never finish their handshake or head hold no worker for long, and while
// they are open everyone else is served.
TEST_F(SocialStandInTest, SlowAndIdleClientsDoNotStallOthers)
{
    // All 40 connections stay open for the rest of the test, while the ordinary request below is
    // made.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 40; ++i) {
        held.push_back(std::make_unique<RawConnection>(social.Port()));
        // Eight send the first byte of a handshake and then wait; the rest send nothing.
        if (i < 8) {
            ASSERT_TRUE(held.back()->Send(QByteArray(1, '\x16')));
        }
    }
    const auto client = social.Client();
    // With three-second timeouts, a stalled server fails the test instead of hanging it.
    client->set_connection_timeout(3);
    client->set_read_timeout(3);
    const httplib::Result page = client->Get("/connect/login_success.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    bool closed = false;
    // The first connection sent one byte; after the server's header time plus three seconds it
    // must have been closed by the server, which Receive reports through the flag.
    held.front()->Receive(social.server->limits().headerTime + std::chrono::seconds(3), &closed);
    EXPECT_TRUE(closed);
}

TEST_F(SocialStandInTest, FeedPostIsStoredAndNamed)
{
    const QString token = Token();
    ASSERT_FALSE(token.isEmpty());
    // The link, name and caption values are percent-encoded here, so the stored post must hold
    // their decoded forms.
    const httplib::Result answer
        = Feed("access_token=" + UrlEncodeUtf8(token, 4096).toStdString()
               + "&link=http%3A%2F%2Fh%2Fp&name=A%20B&caption=http%3A%2F%2Fm%2F");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const QJsonObject post
        = QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object();
    // The id is the demo user's uid joined by '_' to the post number, which is 1 for the first
    // post.
    EXPECT_EQ(post.value(QStringLiteral("id")).toString(),
              QStringLiteral("%1_1").arg(CSocialStandIn::kDemoUid));
    const std::optional<CSocialStandIn::Post> stored = social.standIn->FindPost(1);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, QStringLiteral("A B"));
    EXPECT_EQ(stored->link, QStringLiteral("http://h/p"));
    // No description was sent, and the caption does not end up in the description.
    EXPECT_TRUE(stored->description.isEmpty());
}

TEST_F(SocialStandInTest, UnknownOrRevokedTokenGetsTheOAuthError)
{
    const QString token = Token();
    ASSERT_FALSE(token.isEmpty());
    // The token was valid a moment ago; after the revoke, the loop tries it, a token never issued,
    // and no token at all.
    social.standIn->RevokeTokens();
    for (const std::string &body :
         {"access_token=" + token.toStdString() + "&name=x",
          std::string("access_token=nope&name=x"), std::string("name=x")}) {
        const httplib::Result answer = Feed(body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        const QJsonObject error = QJsonDocument::fromJson(QByteArray::fromStdString(answer->body))
                                      .object()
                                      .value(QStringLiteral("error"))
                                      .toObject();
        EXPECT_EQ(error.value(QStringLiteral("type")).toString(), QStringLiteral("OAuthException"));
    }
    // The query endpoint refuses the revoked token as well, and no post was stored by any attempt.
    const httplib::Result query = social.Client()->Get(
        "/method/fql.query?access_token=" + token.toStdString() + "&format=json&query=x");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->status, 400);
    EXPECT_EQ(social.standIn->PostCount(), 0);
}

TEST_F(SocialStandInTest, FeedBodyIsBounded)
{
    const QString token = Token();
    ASSERT_FALSE(token.isEmpty());
    const std::string prefix = "access_token=" + token.toStdString() + "&name=";
    // Beyond the 8 KiB the server library parses forms up to.
    const httplib::Result fits
        = Feed(prefix + std::string(CSocialStandIn::kMaxFeedValue, 'a')
               + "&description=" + std::string(CSocialStandIn::kMaxFeedValue, 'b'));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
    const std::optional<CSocialStandIn::Post> stored = social.standIn->FindPost(1);
    ASSERT_TRUE(stored.has_value());
    // The description is stored whole, not cut short.
    EXPECT_EQ(stored->description.size(), CSocialStandIn::kMaxFeedValue);
    // The name alone here is kMaxFeedBody characters, so the body is larger than the feed's limit.
    const httplib::Result tooLarge = Feed(prefix + std::string(CSocialStandIn::kMaxFeedBody, 'a'));
    // Refused before it is read: the answer may not even reach a client still sending.
    EXPECT_TRUE(!tooLarge || tooLarge->status == 413);
    // Only the feed post takes a body at all.
    const httplib::Result elsewhere = social.Client()->Post("/method/fql.query", std::string("x=1"),
                                                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 413);
    // Only the post that fit was stored.
    EXPECT_EQ(social.standIn->PostCount(), 1);
}

TEST_F(SocialStandInTest, UserQueryAnswersTheSignedInUser)
{
    const QString token = Token();
    ASSERT_FALSE(token.isEmpty());
    // Through the editor's own client, over the checked TLS connection.
    CUbHttpDown down(QStringLiteral("UbHttpDown"));
    down.SetTrustedCertificates(social.CertificateFile());
    ASSERT_TRUE(down.OpenUrl(QStringLiteral("https://%1/method/fql.query?access_token=%2"
                                            "&format=json&query=select%20uid%20from%20user")
                                 .arg(social.Host(), UrlEncodeUtf8(token, 4096)),
                             true));
    const CUbHttpBuffer body = down.ReadAll(20480, 20480, true, 1024);
    ASSERT_TRUE(body);
    const QJsonArray users = QJsonDocument::fromJson(body.toByteArray()).array();
    ASSERT_EQ(users.size(), 1);
    const QJsonObject user = users.first().toObject();
    EXPECT_EQ(user.value(QStringLiteral("uid")).toInteger(), CSocialStandIn::kDemoUid);
    EXPECT_EQ(user.value(QStringLiteral("name")).toString(),
              QString::fromUtf8(CSocialStandIn::kDemoName));
    EXPECT_EQ(user.value(QStringLiteral("email")).toString(),
              QLatin1String(CSocialStandIn::kDemoEmail));
    EXPECT_TRUE(user.value(QStringLiteral("pic_big"))
                    .toString()
                    .startsWith(QStringLiteral("https://%1/picture/").arg(social.Host())));
}

// The comment registration on the content service.
class SocialCommentTest : public ServiceFixture
{
protected:
    // Creates an item and uploads a package for it; returns the id only when the upload answers
    // Success, otherwise an empty string that callers assert against.
    QString PublicItem()
    {
        const QString itemId = NewItem();
        if (itemId.isEmpty())
            return QString();
        const ServiceReply reply = Upload(DemoFileName(), MakePackage(itemId));
        return AnswerText(reply.body, QStringLiteral("Result")) == QLatin1String("Success")
            ? itemId
            : QString();
    }
};

// One comment request: a test name, the query tail, and the snsUserId and snsImage the database
// must hold afterwards.
struct CommentRow
{
    const char *name;
    const char *query; // after "itemId=<id>&cmtTyp=02&"
    const char *snsUserId;
    const char *snsImage;
};

class SocialCommentValues : public SocialCommentTest,
                            public ::testing::WithParamInterface<CommentRow>
{
};

TEST_P(SocialCommentValues, TakesTheValuesAsTheClientSendsThem)
{
    const CommentRow &row = GetParam();
    const QString itemId = PublicItem();
    ASSERT_FALSE(itemId.isEmpty());
    // The row's query is appended raw, exactly as a client would send it.
    const ServiceReply reply
        = Get(QStringLiteral("InsertEdiItemComments.uvm?itemId=%1&cmtTyp=02&").arg(itemId)
              + QString::fromUtf8(row.query));
    ASSERT_TRUE(reply.ok) << reply.status;
    const QList<CServiceComment> comments = service->Database().Comments(itemId);
    ASSERT_EQ(comments.size(), 1);
    EXPECT_EQ(comments.first().cmtTyp, QStringLiteral("02"));
    EXPECT_EQ(comments.first().snsUserId, QString::fromUtf8(row.snsUserId));
    // In every row, the user name is sent as percent escapes and must be stored as this decoded
    // text.
    EXPECT_EQ(comments.first().snsUserNm, QString::fromUtf8("홍길동"));
    EXPECT_EQ(comments.first().snsId, QStringLiteral("1_2"));
    EXPECT_EQ(comments.first().snsImage, QString::fromUtf8(row.snsImage));
}

// Raw keeps "?type=large" in the image but splits off "&size=2" as its own parameter;
// RawEqualsInValue splits only at the first '='; PercentEncoded decodes every value, so "1%5F2"
// becomes "1_2"; PlusStaysPlus keeps '+' instead of turning it into a space. Each instance is
// named after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, SocialCommentValues,
    ::testing::Values(
        CommentRow {"Raw",
                    "snsUserId=a@b.kr&snsUserNm=%ED%99%8D%EA%B8%B8%EB%8F%99&snsId=1_2"
                    "&snsImage=https://p.example/pic.png?type=large&size=2",
                    "a@b.kr", "https://p.example/pic.png?type=large"},
        CommentRow {"RawEqualsInValue",
                    "snsUserId=a@b.kr&snsUserNm=%ED%99%8D%EA%B8%B8%EB%8F%99&snsId=1_2"
                    "&snsImage=https://p.example/p?a=b=c",
                    "a@b.kr", "https://p.example/p?a=b=c"},
        CommentRow {"PercentEncoded",
                    "snsUserId=a%40b.kr&snsUserNm=%ED%99%8D%EA%B8%B8%EB%8F%99&snsId=1%5F2"
                    "&snsImage=https%3A%2F%2Fp.example%2Fpic.png%3Ftype%3Dlarge",
                    "a@b.kr", "https://p.example/pic.png?type=large"},
        CommentRow {"PlusStaysPlus",
                    "snsUserId=a+b@c.kr&snsUserNm=%ED%99%8D%EA%B8%B8%EB%8F%99&snsId=1_2"
                    "&snsImage=x",
                    "a+b@c.kr", "x"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SocialCommentTest, OnlyAPublicItemTakesComments)
{
    const QString itemId = PublicItem();
    ASSERT_FALSE(itemId.isEmpty());
    const QString tail = QStringLiteral("&cmtTyp=02&snsUserId=a&snsUserNm=b&snsId=1_2&snsImage=c");
    // No item has this id, so the comment is refused.
    EXPECT_FALSE(Get(QStringLiteral("InsertEdiItemComments.uvm?itemId=999999") + tail).ok);
    const QString unuploaded = NewItem();
    // This item exists but nothing was uploaded for it, so it also takes no comment.
    EXPECT_FALSE(Get(QStringLiteral("InsertEdiItemComments.uvm?itemId=") + unuploaded + tail).ok);
    // A value twice is refused, not one of them picked.
    EXPECT_FALSE(Get(QStringLiteral("InsertEdiItemComments.uvm?itemId=") + itemId + tail
                     + QStringLiteral("&snsId=9_9"))
                     .ok);
    // None of the three refused requests stored a comment on the uploaded item.
    EXPECT_TRUE(service->Database().Comments(itemId).isEmpty());
}

} // namespace
