#include "FacebookApi.h"

#include "UrlEncodeUtf8.h"

#include <QUrl>

#include <json/json.h>
#include <memory>
#include <string>

namespace FacebookApi {

namespace {

// Answers larger than this are not read as JSON at all.
constexpr qsizetype kMaxJsonBytes = 1024 * 1024;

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

QString StringMember(const Json::Value &object, const char *name)
{
    const Json::Value &value = object[name];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

// Whether a JSON answer is an error object; rejected tells whether it blames the token.
bool IsErrorObject(const Json::Value &root, bool *rejected)
{
    *rejected = false;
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
    const QString fragment = address.fragment(QUrl::FullyEncoded);
    bool present = false;
    PairValue(query, QStringLiteral("error"), &present);
    if (!present)
        PairValue(fragment, QStringLiteral("error"), &present);
    if (present) {
        result.outcome = LoginAddress::Outcome::Cancelled;
        return result;
    }
    QString token = PairValue(fragment, QStringLiteral("access_token"), &present);
    if (!present)
        token = PairValue(query, QStringLiteral("access_token"), &present);
    QString code = PairValue(query, QStringLiteral("code"), &present);
    if (!present)
        code = PairValue(fragment, QStringLiteral("code"), &present);
    result.code = code;
    // A token is one printable ASCII word; anything else is not one we could send back.
    bool tokenOk = !token.isEmpty() && token.size() <= kMaxTokenLength;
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
    return QStringLiteral("https://%1/method/fql.query?access_token=%2&format=json&query=%3")
        .arg(settings.apiHost, UrlEncodeUtf8(accessToken, kMaxTokenLength),
             UrlEncodeUtf8(query, kFeedValueBytes));
}

bool IsTokenRejected(int status, const QByteArray &body)
{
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

} // namespace FacebookApi
