// What the editor sends to the social network and how it reads the answers: the sign-in
// address watcher, the feed arguments, the post id and the user query.
#include "FacebookApi.h"

#include <gtest/gtest.h>

namespace {

using Outcome = FacebookApi::LoginAddress::Outcome;

// The redirect has an explicit port, so the rows below can differ from it in scheme, host or port
// alone.
const char *const kRedirect = "https://social.example:8443/connect/login_success.html";

struct WatchRow
{
    const char *name;
    const char *url;
    Outcome outcome;
    // Expected token, empty when none is given back.
    const char *token;
    // Expected code from the query, reported even when the sign-in fails.
    const char *code;
};

class WatchTest : public ::testing::TestWithParam<WatchRow>
{
};

TEST_P(WatchTest, JudgesTheAddress)
{
    const WatchRow &row = GetParam();
    // The outcome depends only on the address seen and the redirect it is matched against.
    const FacebookApi::LoginAddress seen
        = FacebookApi::WatchLoginAddress(QString::fromUtf8(row.url), QLatin1String(kRedirect));
    EXPECT_EQ(seen.outcome, row.outcome);
    EXPECT_EQ(seen.accessToken, QString::fromLatin1(row.token));
    EXPECT_EQ(seen.code, QString::fromLatin1(row.code));
}

// Scheme, host, port and path must all equal the redirect's, or the outcome is Waiting whatever
// keys the address carries. On the redirect, a non-empty access_token found anywhere in the
// fragment signs in; its value is percent-decoded, so "%7C" reads "|". An error answer cancels.
// Keys matched only as a suffix, an empty token, or a token decoding to one with a blank all fail.
INSTANTIATE_TEST_SUITE_P(
    Table, WatchTest,
    ::testing::Values(
        WatchRow {"TokenBeforeExpiresIn",
                  "https://social.example:8443/connect/login_success.html"
                  "#access_token=AAAB12xyz&expires_in=0",
                  Outcome::SignedIn, "AAAB12xyz", ""},
        WatchRow {"TokenLastInFragment",
                  "https://social.example:8443/connect/login_success.html#expires_in=0"
                  "&access_token=Tok",
                  Outcome::SignedIn, "Tok", ""},
        WatchRow {"PercentEncodedToken",
                  "https://social.example:8443/connect/login_success.html#access_token=a%7Cb",
                  Outcome::SignedIn, "a|b", ""},
        WatchRow {"TokenWithCode",
                  "https://social.example:8443/connect/login_success.html?code=C1"
                  "#access_token=T1&expires_in=0",
                  Outcome::SignedIn, "T1", "C1"},
        WatchRow {"NeitherKeyKeepsWaiting",
                  "https://social.example:8443/dialog/oauth?client_id=100000000000001",
                  Outcome::Waiting, "", ""},
        WatchRow {"EmptyKeepsWaiting", "", Outcome::Waiting, "", ""},
        WatchRow {"NotAnAddressKeepsWaiting", "access_token=abc", Outcome::Waiting, "", ""},
        // A page elsewhere mentioning the key in its address is not the end of the sign-in.
        WatchRow {"TokenOnAnotherPage", "https://social.example:8443/phish?x#access_token=stolen",
                  Outcome::Waiting, "", ""},
        WatchRow {"TokenOnAnotherHost",
                  "https://evil.example:8443/connect/login_success.html#access_token=x",
                  Outcome::Waiting, "", ""},
        WatchRow {"TokenOnAnotherPort",
                  "https://social.example:9443/connect/login_success.html#access_token=x",
                  Outcome::Waiting, "", ""},
        WatchRow {"PlainSchemeIsNotTheRedirect",
                  "http://social.example:8443/connect/login_success.html#access_token=x",
                  Outcome::Waiting, "", ""},
        // "error_code=" is not "code=": the declined sign-in is a cancel.
        WatchRow {"ErrorAnswerCancels",
                  "https://social.example:8443/connect/login_success.html?error_reason=user_denied"
                  "&error=access_denied&error_code=200&error_description=Permissions+error#_=_",
                  Outcome::Cancelled, "", ""},
        WatchRow {"CodeWithoutTokenFails",
                  "https://social.example:8443/connect/login_success.html?code=AQBx",
                  Outcome::Failed, "", "AQBx"},
        WatchRow {"SuffixedKeyIsNoToken",
                  "https://social.example:8443/connect/login_success.html#my_access_token=x",
                  Outcome::Failed, "", ""},
        WatchRow {
            "EmptyTokenFails",
            "https://social.example:8443/connect/login_success.html#access_token=&expires_in=0",
            Outcome::Failed, "", ""},
        WatchRow {"BlankInTokenFails",
                  "https://social.example:8443/connect/login_success.html#access_token=a%20b",
                  Outcome::Failed, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FacebookApi, LoginUrlCarriesTheFieldsInOrder)
{
    // Only the web host and app id are set; the rest of the settings stay at their defaults.
    FacebookSettings settings;
    settings.webHost = QStringLiteral("social.example:8443");
    settings.appId = QStringLiteral("123456789012345");
    // The redirect_uri is built from the web host plus a fixed path, and is not percent-encoded
    // here. The scope is a fixed comma-separated list.
    EXPECT_EQ(FacebookApi::LoginUrl(settings),
              QStringLiteral("https://social.example:8443/dialog/oauth?client_id=123456789012345"
                             "&type=user_agent&display=popup&redirect_uri=https://"
                             "social.example:8443/connect/login_success.html&scope=user_about_me,"
                             "user_activities,user_birthday,user_photos,email,offline_access,"
                             "publish_stream"));
}

// Every field is set. The token holds "&" and "=", so encoding of the token itself can be checked.
FacebookApi::FeedPost FullPost()
{
    FacebookApi::FeedPost post;
    post.accessToken = QStringLiteral("T&k=1");
    post.link = QStringLiteral("http://h/p?itemId=7");
    post.name = QStringLiteral("A B");
    post.description = QStringLiteral("설명");
    post.source = QStringLiteral("http://h/i.jpg");
    post.caption = QStringLiteral("http://maker/");
    return post;
}

QStringList Names(const QList<QPair<QString, QString>> &arguments)
{
    QStringList names;
    for (const auto &argument : arguments)
        names.append(argument.first);
    return names;
}

TEST(FacebookApi, FeedArgumentsInOrderAndEncoded)
{
    const QList<QPair<QString, QString>> arguments = FacebookApi::FeedArguments(FullPost());
    // ASSERT stops the test here, so the at() calls below never run on a shorter list.
    ASSERT_EQ(Names(arguments),
              QStringList({QStringLiteral("access_token"), QStringLiteral("link"),
                           QStringLiteral("name"), QStringLiteral("description"),
                           QStringLiteral("source"), QStringLiteral("caption")}));
    // The token too: a raw "&" or "=" in it would split the form body.
    EXPECT_EQ(arguments.at(0).second, QStringLiteral("T%26k%3D1"));
    // A blank becomes "%20", not "+".
    EXPECT_EQ(arguments.at(2).second, QStringLiteral("A%20B"));
    // Non-ASCII text is sent as its UTF-8 bytes, with uppercase hex.
    EXPECT_EQ(arguments.at(3).second, QStringLiteral("%EC%84%A4%EB%AA%85"));
    // The link is encoded whole, including ":", "/", "?" and "=".
    EXPECT_EQ(arguments.at(1).second, QStringLiteral("http%3A%2F%2Fh%2Fp%3FitemId%3D7"));
}

TEST(FacebookApi, EmptyValuesAreLeftOutButTokenAndCaptionAlwaysGo)
{
    FacebookApi::FeedPost post;
    post.name = QStringLiteral("제목");
    // With only the name set, the empty token and caption still appear, in their usual places
    // around it.
    EXPECT_EQ(Names(FacebookApi::FeedArguments(post)),
              QStringList({QStringLiteral("access_token"), QStringLiteral("name"),
                           QStringLiteral("caption")}));
    post = FullPost();
    post.description.clear();
    EXPECT_FALSE(Names(FacebookApi::FeedArguments(post)).contains(QStringLiteral("description")));
}

TEST(FacebookApi, OversizedValueIsLeftOutNotCut)
{
    FacebookApi::FeedPost post = FullPost();
    // "x" is one byte in UTF-8, so this value is exactly one byte over the limit.
    post.description = QString(FacebookApi::kFeedValueBytes + 1, u'x');
    EXPECT_FALSE(Names(FacebookApi::FeedArguments(post)).contains(QStringLiteral("description")));
}

TEST(FacebookApi, UserQueryUrlEncodesTokenAndQuery)
{
    FacebookSettings settings;
    settings.apiHost = QStringLiteral("api.example");
    // "+" in the token is encoded as "%2B", and the blanks in the query as "%20".
    EXPECT_EQ(FacebookApi::UserQueryUrl(settings, QStringLiteral("a+b"),
                                        QStringLiteral("select uid from user")),
              QStringLiteral("https://api.example/method/fql.query?access_token=a%2Bb&format=json"
                             "&query=select%20uid%20from%20user"));
    // Without a token no address is built at all.
    EXPECT_TRUE(FacebookApi::UserQueryUrl(settings, QString(), QStringLiteral("q")).isEmpty());
}

struct FeedRow
{
    const char *name;
    const char *body;
    const char *postId; // null: none
};

class FeedAnswerTest : public ::testing::TestWithParam<FeedRow>
{
};

TEST_P(FeedAnswerTest, ReadsThePostId)
{
    const FeedRow &row = GetParam();
    // The answer is read from the raw body bytes.
    const std::optional<QString> id = FacebookApi::ParseFeedAnswer(QByteArray(row.body));
    if (row.postId) {
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, QString::fromLatin1(row.postId));
    } else {
        // gtest evaluates the streamed message only on failure, when id holds a value, so the
        // dereference happens only then.
        EXPECT_FALSE(id.has_value()) << id->toStdString();
    }
}

// A post id needs a top-level object whose "id" is a non-empty string. A top-level "error" member,
// even beside such an id, gives none. So do numeric ids, arrays and cut-off text.
INSTANTIATE_TEST_SUITE_P(
    Table, FeedAnswerTest,
    ::testing::Values(
        FeedRow {"Id", R"({"id": "100001_7"})", "100001_7"},
        FeedRow {"IdAfterOtherMembers", R"({"ok": "x", "id": "9_1"})", "9_1"},
        FeedRow {"NoColon", "nothing here", nullptr}, FeedRow {"Empty", "", nullptr},
        FeedRow {"NumericId", R"({"id": 17})", nullptr},
        FeedRow {"EmptyId", R"({"id": ""})", nullptr},
        // An error answer names no post, whatever text stands between its first quotes.
        FeedRow {"ErrorObject",
                 R"({"error": {"message": "Invalid OAuth access token.", "type": "OAuthException",
                    "code": 190}})",
                 nullptr},
        FeedRow {"ErrorWithId", R"({"error": {"message": "x"}, "id": "1_1"})", nullptr},
        FeedRow {"Array", R"(["id", "1_1"])", nullptr},
        FeedRow {"Truncated", R"({"id": "1_)", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

struct RejectRow
{
    const char *name;
    int status;
    const char *body;
    bool rejected;
};

class RejectTest : public ::testing::TestWithParam<RejectRow>
{
};

TEST_P(RejectTest, TellsARejectedToken)
{
    const RejectRow &row = GetParam();
    // The HTTP status is judged first. 400 and 401 mean rejected whatever the body holds.
    EXPECT_EQ(FacebookApi::IsTokenRejected(row.status, QByteArray(row.body)), row.rejected);
}

// A 500 is not a rejection. In a 200 answer, an error whose type is OAuthException counts as one,
// and so does a top-level "error_code" of 190. An error of another type does not.
INSTANTIATE_TEST_SUITE_P(
    Table, RejectTest,
    ::testing::Values(
        RejectRow {"BadRequest", 400, "", true}, RejectRow {"Unauthorized", 401, "", true},
        RejectRow {"ServerError", 500, "", false},
        RejectRow {"Post", 200, R"({"id":"1_2"})", false},
        RejectRow {"OAuthExceptionIn200", 200,
                   R"({"error":{"message":"m","type":"OAuthException","code":190}})", true},
        RejectRow {"OtherErrorIn200", 200, R"({"error":{"message":"m","type":"Other","code":1}})",
                   false},
        RejectRow {"QueryErrorCode190", 200, R"({"error_code":190,"error_msg":"m"})", true}),
    [](const auto &info) { return std::string(info.param.name); });

struct UserRow
{
    const char *name;
    const char *body;
    bool found;
    const char *uid;
    const char *userName;
    const char *email;
    const char *picture;
};

class UserQueryTest : public ::testing::TestWithParam<UserRow>
{
};

TEST_P(UserQueryTest, ReadsTheFirstUser)
{
    const UserRow &row = GetParam();
    const std::optional<FacebookApi::SocialUser> user
        = FacebookApi::ParseUserQuery(QByteArray(row.body));
    // ASSERT returns before any dereference when no user was expected or found.
    ASSERT_EQ(user.has_value(), row.found);
    if (!row.found)
        return;
    EXPECT_EQ(user->uid, QString::fromUtf8(row.uid));
    EXPECT_EQ(user->name, QString::fromUtf8(row.userName));
    EXPECT_EQ(user->email, QString::fromUtf8(row.email));
    EXPECT_EQ(user->picture, QString::fromUtf8(row.picture));
}

// Only the first array element is read. "uid" may be a string or a number, and the 15-digit number
// comes back with every digit. Non-string name, email or picture read as empty, and the picture
// comes from "pic_big". A missing or null uid, an empty array, a non-object element, an object at
// top level or non-JSON text give no user.
INSTANTIATE_TEST_SUITE_P(
    Table, UserQueryTest,
    ::testing::Values(
        UserRow {"Full",
                 R"([{"uid": 100001234567890, "name": "데모 판매자", "pic_big":
                    "https://p.example/a.jpg?s=big", "email": "a@b.kr", "username": "demo"}])",
                 true, "100001234567890", "데모 판매자", "a@b.kr", "https://p.example/a.jpg?s=big"},
        UserRow {"StringUid", R"([{"uid": "42", "name": "N"}])", true, "42", "N", "", ""},
        UserRow {"NonStringMembersReadEmpty", R"([{"uid": 1, "name": 5, "email": null}])", true,
                 "1", "", "", ""},
        UserRow {"EmptyArray", "[]", false, "", "", "", ""},
        UserRow {"NoUid", R"([{"name": "N"}])", false, "", "", "", ""},
        UserRow {"NullUid", R"([{"uid": null}])", false, "", "", "", ""},
        UserRow {"ErrorObject", R"({"error_code": 190, "error_msg": "Invalid token"})", false, "",
                 "", "", ""},
        UserRow {"NotJson", "<html>", false, "", "", "", ""},
        UserRow {"ElementNotObject", R"([17])", false, "", "", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
