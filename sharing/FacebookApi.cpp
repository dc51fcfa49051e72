/*
 * Builds the social network's sign-in addresses, feed post and user query requests, and reads
 * their answers, as pure functions with no network access. The user-agent sign-in goes through
 * WatchLoginAddress, which picks the token out of the redirect address. The loopback sign-in
 * chains NewCodeVerifier and NewState, CodeChallenge, CodeLoginUrl, ReadCodeAddress or
 * ReadCodeAnswer, then TokenUrl, TokenArguments and ParseTokenAnswer. Every JSON answer goes
 * through ParseJson first, and IsErrorObject decides both whether an answer is an error and
 * whether it blames the token.
 */
#include "FacebookApi.h"

#include "UrlEncodeUtf8.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <json/json.h>
#include <memory>
#include <string>

namespace FacebookApi {

namespace {

// Answers larger than this are not read as JSON at all.
constexpr qsizetype kMaxJsonBytes = 1024 * 1024;

// An empty or oversized body gives nothing without parsing; stackLimit bounds nesting depth to 64,
// so a deeply nested answer fails to parse instead of recursing without end.
std::optional<Json::Value> ParseJson(const QByteArray &body)
{
    if (body.isEmpty() || body.size() > kMaxJsonBytes)
        return std::nullopt;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(body.constData(), body.constData() + body.size(), &root, &errors))
        return std::nullopt;
    return root;
}

// A missing member reads as null and a number reads as empty text, so callers only need to test
// for emptiness.
QString StringMember(const Json::Value &object, const char *name)
{
    const Json::Value &value = object[name];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

// Whether a JSON answer is an error object; rejected tells whether it blames the token.
bool IsErrorObject(const Json::Value &root, bool *rejected)
{
    *rejected = false;
    // An "error" member wins over "error_code"; either one marks the answer as an error whatever
    // its value. Only OAuthException or code 190 or 102 sets rejected, so {"error":{"code":4}} is
    // an error that keeps the token.
    if (!root.isObject())
        return false;
    if (root.isMember("error")) {
        const Json::Value &error = root["error"];
        *rejected = error.isObject()
            && ((error["type"].isString() && error["type"].asString() == "OAuthException")
                || (error["code"].isIntegral()
                    && (error["code"].asLargestInt() == 190
                        || error["code"].asLargestInt() == 102)));
        return true;
    }
    if (root.isMember("error_code")) {
        const Json::Value &code = root["error_code"];
        *rejected = code.isIntegral() && (code.asLargestInt() == 190 || code.asLargestInt() == 102);
        return true;
    }
    return false;
}

// The value of key among "k=v&k=v" pairs, percent-decoded; present tells whether it was there.
QString PairValue(const QString &pairs, const QString &key, bool *present)
{
    *present = false;
    // Names are compared whole: in "error_code=5&code=abc" with key "code", the first pair's name
    // "error_code" is skipped and the second gives "abc". A bare "error" with no "=" counts as
    // present with an empty value.
    for (const QString &pair : pairs.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString name = equals < 0 ? pair : pair.left(equals);
        if (name != key)
            continue;
        *present = true;
        const QString raw = equals < 0 ? QString() : pair.mid(equals + 1);
        return QUrl::fromPercentEncoding(raw.toUtf8());
    }
    return QString();
}

} // namespace

QString RedirectUri(const FacebookSettings &settings)
{
    return QStringLiteral("https://") + settings.webHost + QLatin1String(kRedirectPath);
}

QString LoginUrl(const FacebookSettings &settings)
{
    return QStringLiteral("https://%1/dialog/oauth?client_id=%2&type=user_agent&display=popup"
                          "&redirect_uri=%3&scope=%4")
        .arg(settings.webHost, settings.appId, RedirectUri(settings), QLatin1String(kPermissions));
}

LoginAddress WatchLoginAddress(const QString &url, const QString &redirectUri)
{
    LoginAddress result;
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return result;
    const QUrl address(trimmed, QUrl::StrictMode);
    const QUrl redirect(redirectUri, QUrl::StrictMode);
    if (!address.isValid() || !redirect.isValid() || address.scheme() != redirect.scheme()
        || address.host() != redirect.host()
        || address.port(redirect.scheme() == QLatin1String("https") ? 443 : 80)
            != redirect.port(redirect.scheme() == QLatin1String("https") ? 443 : 80)
        || address.path() != redirect.path())
        return result;

    // The keys as the address carries them, before any decoding.
    const QString query = address.query(QUrl::FullyEncoded);
    // Fully encoded text is split first and decoded per value in PairValue, so an encoded "&" or
    // "=" inside a value cannot create or end a pair.
    const QString fragment = address.fragment(QUrl::FullyEncoded);
    bool present = false;
    // An error in either part outranks a token, so an address carrying both counts as Cancelled.
    PairValue(query, QStringLiteral("error"), &present);
    if (!present)
        PairValue(fragment, QStringLiteral("error"), &present);
    if (present) {
        result.outcome = LoginAddress::Outcome::Cancelled;
        return result;
    }
    // The token is looked up in the fragment first, where this flow puts it, and the code in the
    // query first; the code is stored whatever the outcome.
    QString token = PairValue(fragment, QStringLiteral("access_token"), &present);
    if (!present)
        token = PairValue(query, QStringLiteral("access_token"), &present);
    QString code = PairValue(query, QStringLiteral("code"), &present);
    if (!present)
        code = PairValue(fragment, QStringLiteral("code"), &present);
    result.code = code;
    // A token is one printable ASCII word; anything else is not one we could send back.
    bool tokenOk = !token.isEmpty() && token.size() <= kMaxTokenLength;
    // Only 0x21 … 0x7E pass, so a token holding a blank, a control character or non-ASCII text
    // gives Failed.
    for (const QChar c : token)
        tokenOk = tokenOk && c.unicode() > 0x20 && c.unicode() < 0x7F;
    if (tokenOk) {
        result.accessToken = token;
        result.outcome = LoginAddress::Outcome::SignedIn;
    } else {
        result.outcome = LoginAddress::Outcome::Failed;
    }
    return result;
}

QList<QPair<QString, QString>> FeedArguments(const FeedPost &post)
{
    QList<QPair<QString, QString>> arguments;
    // The value is encoded with the kFeedValueBytes limit; a value that encodes to nothing is
    // dropped unless always is set, and then it is sent empty.
    auto add = [&arguments](const char *name, const QString &value, bool always) {
        const QString encoded = UrlEncodeUtf8(value, kFeedValueBytes);
        if (always || !encoded.isEmpty())
            arguments.append({QLatin1String(name), encoded});
    };
    add("access_token", post.accessToken, true);
    add("link", post.link, false);
    add("name", post.name, false);
    add("description", post.description, false);
    add("source", post.source, false);
    add("caption", post.caption, true);
    return arguments;
}

QString FeedUrl(const FacebookSettings &settings)
{
    return QStringLiteral("https://") + settings.graphHost + QStringLiteral("/me/feed");
}

QString UserQueryUrl(const FacebookSettings &settings, const QString &accessToken,
                     const QString &query)
{
    if (accessToken.isEmpty())
        return QString();
    // The token is encoded with its own kMaxTokenLength limit and the query with the feed limit.
    return QStringLiteral("https://%1/method/fql.query?access_token=%2&format=json&query=%3")
        .arg(settings.apiHost, UrlEncodeUtf8(accessToken, kMaxTokenLength),
             UrlEncodeUtf8(query, kFeedValueBytes));
}

bool IsTokenRejected(int status, const QByteArray &body)
{
    // A 400 or 401 settles the question without reading the body, which is why callers pass an
    // empty body when the request itself failed.
    if (status == 400 || status == 401)
        return true;
    const std::optional<Json::Value> root = ParseJson(body);
    bool rejected = false;
    return root && IsErrorObject(*root, &rejected) && rejected;
}

std::optional<QString> ParseFeedAnswer(const QByteArray &body)
{
    const std::optional<Json::Value> root = ParseJson(body);
    bool rejected = false;
    // An error object gives nothing even when it also carries an "id".
    if (!root || !root->isObject() || IsErrorObject(*root, &rejected))
        return std::nullopt;
    const Json::Value &id = (*root)["id"];
    if (!id.isString() || id.asString().empty())
        return std::nullopt;
    return QString::fromStdString(id.asString());
}

std::optional<SocialUser> ParseUserQuery(const QByteArray &body)
{
    const std::optional<Json::Value> root = ParseJson(body);
    if (!root || !root->isArray() || root->empty())
        return std::nullopt;
    const Json::Value &first = (*root)[Json::ArrayIndex(0)];
    if (!first.isObject() || !first.isMember("uid") || first["uid"].isNull())
        return std::nullopt;
    const Json::Value &uid = first["uid"];
    SocialUser user;
    // A uid of 12345 becomes "12345"; a uid that is a float, bool, array or object gives nothing.
    if (uid.isString())
        user.uid = QString::fromStdString(uid.asString());
    else if (uid.isIntegral())
        user.uid = QString::number(uid.asLargestInt());
    else
        return std::nullopt;
    user.name = StringMember(first, "name");
    user.email = StringMember(first, "email");
    user.picture = StringMember(first, "pic_big");
    return user;
}

namespace {

QString RandomUnreserved(int length)
{
    // 26 + 26 + 10 + 4 = 66 characters; bounded(66) draws 0 … 65, so the terminating NUL at index
    // 66 is never picked.
    static const char kAlphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(66)]);
    return text;
}

QString Encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString NewCodeVerifier()
{
    return RandomUnreserved(64);
}

QString NewState()
{
    return RandomUnreserved(32);
}

QString CodeChallenge(const QString &verifier)
{
    // SHA-256 gives 32 bytes, which is 43 base64url characters once the one "=" of padding is left
    // out.
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString CodeLoginUrl(const FacebookSettings &settings, const QString &redirectUri,
                     const QString &state, const QString &challenge)
{
    // The permissions go in as they are while the other three values are percent-encoded, since
    // only these can carry ":" or "/".
    return QStringLiteral("https://%1/dialog/oauth?client_id=%2&response_type=code&redirect_uri=%3"
                          "&scope=%4&state=%5&code_challenge=%6&code_challenge_method=S256")
        .arg(settings.webHost, settings.appId, Encoded(redirectUri), QLatin1String(kPermissions),
             Encoded(state), Encoded(challenge));
}

CodeAnswer ReadCodeAnswer(const QList<QPair<QString, QString>> &query, const QString &state)
{
    QString answeredState, code, error;
    int states = 0;
    // A key that appears again overwrites the earlier value; only state is counted.
    for (const auto &[key, value] : query) {
        if (key == u"state") {
            answeredState = value;
            ++states;
        } else if (key == u"code") {
            code = value;
        } else if (key == u"error") {
            error = value;
        }
    }
    CodeAnswer answer;
    // A missing or repeated state, or an empty expected state, leaves the answer at Waiting, so it
    // never matches a sign-in that has no state.
    if (states != 1 || state.isEmpty() || answeredState != state)
        return answer;
    // An error outranks a code; a code longer than kMaxTokenLength counts as Failed, not as Code.
    if (!error.isEmpty()) {
        answer.outcome = CodeAnswer::Outcome::Cancelled;
    } else if (!code.isEmpty() && code.size() <= kMaxTokenLength) {
        answer.outcome = CodeAnswer::Outcome::Code;
        answer.code = code;
    } else {
        answer.outcome = CodeAnswer::Outcome::Failed;
    }
    return answer;
}

CodeAnswer ReadCodeAddress(const QString &url, const QString &redirectUri, const QString &state)
{
    const QUrl seen(url.trimmed(), QUrl::StrictMode);
    const QUrl expected(redirectUri, QUrl::StrictMode);
    if (!seen.isValid() || !expected.isValid() || seen.scheme() != expected.scheme()
        || seen.host() != expected.host() || seen.port() != expected.port()
        || seen.path() != expected.path())
        return CodeAnswer();
    return ReadCodeAnswer(QUrlQuery(seen).queryItems(QUrl::FullyDecoded), state);
}

QString TokenUrl(const FacebookSettings &settings)
{
    return QStringLiteral("https://%1%2").arg(settings.graphHost, QLatin1String(kTokenPath));
}

QList<QPair<QString, QString>> TokenArguments(const FacebookSettings &settings, const QString &code,
                                              const QString &redirectUri, const QString &verifier)
{
    // The grant_type literal holds only unreserved characters, so it needs no encoding.
    return {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("client_id"), Encoded(settings.appId)},
            {QStringLiteral("code"), Encoded(code)},
            {QStringLiteral("redirect_uri"), Encoded(redirectUri)},
            {QStringLiteral("code_verifier"), Encoded(verifier)}};
}

std::optional<QString> ParseTokenAnswer(const QByteArray &body)
{
    const std::optional<Json::Value> root = ParseJson(body);
    if (!root || !root->isObject())
        return std::nullopt;
    const QString token = StringMember(*root, "access_token");
    // A non-string token reads as empty and is refused like a missing one.
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return std::nullopt;
    return token;
}

} // namespace FacebookApi
