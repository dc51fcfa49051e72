#pragma once

#include "FacebookSettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The requests the editor makes to the social network and what it reads from the answers, as
// pure functions: no network, no widgets. PostToFacebook strings them together.
namespace FacebookApi {

inline constexpr const char *kRedirectPath = "/connect/login_success.html";
// The permissions asked for, in this order.
inline constexpr const char *kPermissions = "user_about_me,user_activities,user_birthday,"
                                            "user_photos,email,offline_access,publish_stream";
inline constexpr const char *kUserQuery
    = "select uid, name, pic_big, email, username from user where uid=me()";
// Longest value of a feed post and longest user name, in UTF-8 bytes before encoding.
inline constexpr int kFeedValueBytes = 10240;
inline constexpr int kNameBytes = 1024;
// Longest access token taken from a redirect address.
inline constexpr int kMaxTokenLength = 2048;

// "https://<web host>/connect/login_success.html": the page the sign-in dialog ends on.
QString RedirectUri(const FacebookSettings &settings);
// "https://<web host>/dialog/oauth?client_id=…&type=user_agent&display=popup&redirect_uri=…
// &scope=…" with the app id, the redirect address and the permissions as they are (none of
// them holds a character a query must not carry).
QString LoginUrl(const FacebookSettings &settings);

// What one address the sign-in browser showed means.
struct LoginAddress
{
    enum class Outcome {
        Waiting, // not the redirect page: the user is still signing in
        SignedIn, // the redirect page with an access token
        Cancelled, // the redirect page with an "error" answer: the user declined
        Failed, // the redirect page without a token (a code alone is of no use to us)
    };
    Outcome outcome = Outcome::Waiting;
    QString accessToken;
    QString code;
};

// Watches the addresses the sign-in browser reaches. Only the redirect page itself (same
// scheme, host, port and path) ends the sign-in; its query and fragment are split into
// key=value pairs and the keys compared whole, so "error_code=" is never read as "code=" and
// a page elsewhere that merely mentions "access_token=" in its address ends nothing.
LoginAddress WatchLoginAddress(const QString &url, const QString &redirectUri);

// The desktop sign-in: the system browser, an authorisation code sent to a loopback address
// the editor listens on for that one answer, and PKCE, so a code caught on the way is of no use
// without the verifier that stays in the editor.
inline constexpr const char *kLoopbackPath = "/vmeditor/signin";
inline constexpr const char *kTokenPath = "/oauth/access_token";

// A fresh PKCE code verifier (64 unreserved characters) or state (32), from the system's
// random source.
QString NewCodeVerifier();
QString NewState();
// The S256 challenge of a verifier: base64url of its SHA-256, without padding.
QString CodeChallenge(const QString &verifier);

// "https://<web host>/dialog/oauth?client_id=…&response_type=code&redirect_uri=…&scope=…
// &state=…&code_challenge=…&code_challenge_method=S256", the redirect address percent-encoded.
QString CodeLoginUrl(const FacebookSettings &settings, const QString &redirectUri,
                     const QString &state, const QString &challenge);

// What the answer at the loopback address (or an address the user pasted) means.
struct CodeAnswer
{
    enum class Outcome {
        Waiting, // not the answer to this sign-in (another address, or another state)
        Code, // a code to exchange for a token
        Cancelled, // the user declined
        Failed, // the answer to this sign-in carries neither a code nor an error
    };
    Outcome outcome = Outcome::Waiting;
    QString code;
};

// Judges the query of the answer; only one carrying state is this sign-in's.
CodeAnswer ReadCodeAnswer(const QList<QPair<QString, QString>> &query, const QString &state);
// Judges a whole address: it must be redirectUri itself (scheme, host, port and path) with
// the answer in its query.
CodeAnswer ReadCodeAddress(const QString &url, const QString &redirectUri, const QString &state);

// "https://<graph host>/oauth/access_token", and the form arguments that exchange code for a
// token, each percent-encoded.
QString TokenUrl(const FacebookSettings &settings);
QList<QPair<QString, QString>> TokenArguments(const FacebookSettings &settings, const QString &code,
                                              const QString &redirectUri, const QString &verifier);
// The "access_token" string member of the token answer, at most kMaxTokenLength characters.
std::optional<QString> ParseTokenAnswer(const QByteArray &body);

// The values of one feed post, as they come from the product and the settings.
struct FeedPost
{
    QString accessToken;
    QString link; // the product page
    QString name; // the product title
    QString description; // the product explanation
    QString source; // the product's picture
    QString caption; // the maker's web site
};

// The form arguments of the feed post in the order sent: access_token and caption always, the
// others only when not empty. Every value is percent-encoded as UTF-8 (the token too: a "&" in
// it would otherwise start another argument); a value longer than kFeedValueBytes is left out
// rather than sent cut.
QList<QPair<QString, QString>> FeedArguments(const FeedPost &post);

// "https://<graph host>/me/feed".
QString FeedUrl(const FacebookSettings &settings);
// "https://<api host>/method/fql.query?access_token=…&format=json&query=…", the token and the
// query percent-encoded; empty when the token is empty.
QString UserQueryUrl(const FacebookSettings &settings, const QString &accessToken,
                     const QString &query);

// Whether an answer says the access token is no good: a status of 400 or 401, or an error
// object of type "OAuthException" (or error code 102 or 190) even under a 2xx status.
bool IsTokenRejected(int status, const QByteArray &body);

// The post id of a feed answer: the string member "id" of a JSON object. Nothing for anything
// else, an error object included.
std::optional<QString> ParseFeedAnswer(const QByteArray &body);

// The signed-in user, as the user query answers it.
struct SocialUser
{
    QString uid;
    QString name;
    QString email;
    QString picture; // pic_big
};

// Element 0 of the user query's JSON array when it has a non-null "uid"; its "name", "email"
// and "pic_big" read as text when they are strings, else empty. Nothing otherwise.
std::optional<SocialUser> ParseUserQuery(const QByteArray &body);

} // namespace FacebookApi
