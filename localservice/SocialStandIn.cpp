#include "SocialStandIn.h"

#include "SqliteStatement.h"
#include "StandInArt.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

#include <httplib.h>
#include <sqlite3.h>

namespace {

const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tokens(
  token TEXT PRIMARY KEY,
  uid INTEGER NOT NULL,
  issued TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS posts(
  post_no INTEGER PRIMARY KEY AUTOINCREMENT,
  uid INTEGER NOT NULL,
  link TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  source TEXT NOT NULL,
  caption TEXT NOT NULL,
  posted TEXT NOT NULL);
)sql";

const char *const kHtmlType = "text/html; charset=UTF-8";
const char *const kJsonType = "application/json; charset=UTF-8";
const char *const kFeedPath = "/me/feed";
// Pages of our own only: no script but the redirect page's, nothing loaded from elsewhere.
const char *const kPagePolicy = "default-src 'none'; style-src 'unsafe-inline'";

using Statement = CSqliteStatement;

QString Now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// One value: present exactly once, valid UTF-8, at most maxLength characters.
bool Param(const httplib::Request &req, const char *name, QString &value, int maxLength)
{
    if (req.get_param_value_count(name) != 1)
        return false;
    const std::string raw = req.get_param_value(name);
    if (raw.size() > static_cast<size_t>(maxLength) * 4)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    value = decoder(QByteArray::fromStdString(raw));
    return !decoder.hasError() && value.size() <= maxLength;
}

// A value that may be missing (then empty).
bool OptionalParam(const httplib::Request &req, const char *name, QString &value, int maxLength)
{
    value.clear();
    return !req.has_param(name) || Param(req, name, value, maxLength);
}

// The pairs of a form body: split at "&", each at its first "=", "+" a blank and %XX decoded.
// The server library's own form parsing stops at 8 KiB, below what a post may carry.
QMultiHash<QString, QByteArray> FormPairs(const QByteArray &body)
{
    QMultiHash<QString, QByteArray> pairs;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        auto decode = [](QByteArray text) {
            return QByteArray::fromPercentEncoding(text.replace('+', ' '));
        };
        pairs.insert(QString::fromLatin1(decode(equals < 0 ? pair : pair.left(equals))),
                     equals < 0 ? QByteArray() : decode(pair.mid(equals + 1)));
    }
    return pairs;
}

// One form value, at most once (missing: empty), valid UTF-8, at most maxLength characters.
bool FormValue(const QMultiHash<QString, QByteArray> &pairs, const char *name, QString &value,
               int maxLength)
{
    value.clear();
    const QString key = QLatin1String(name);
    const qsizetype count = pairs.count(key);
    if (count == 0)
        return true;
    if (count > 1)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    value = decoder(pairs.value(key));
    return !decoder.hasError() && value.size() <= maxLength;
}

bool IsAppId(const QString &text)
{
    if (text.size() != 15)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

void Json(httplib::Response &res, int status, const QJsonDocument &document)
{
    res.status = status;
    res.set_content(document.toJson(QJsonDocument::Compact).toStdString(), kJsonType);
}

// What the network answers for a token it does not know.
void TokenRefused(httplib::Response &res)
{
    QJsonObject error;
    error.insert(QStringLiteral("message"), QStringLiteral("Invalid OAuth access token."));
    error.insert(QStringLiteral("type"), QStringLiteral("OAuthException"));
    error.insert(QStringLiteral("code"), 190);
    Json(res, 400, QJsonDocument(QJsonObject {{QStringLiteral("error"), error}}));
}

void BadRequest(httplib::Response &res, const char *why)
{
    QJsonObject error;
    error.insert(QStringLiteral("message"), QString::fromUtf8(why));
    error.insert(QStringLiteral("type"), QStringLiteral("GraphMethodException"));
    error.insert(QStringLiteral("code"), 100);
    Json(res, 400, QJsonDocument(QJsonObject {{QStringLiteral("error"), error}}));
}

void Page(httplib::Response &res, int status, const QString &title, const QString &body,
          const char *policy = kPagePolicy)
{
    res.status = status;
    res.set_header("Content-Security-Policy", policy);
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"ko\"><head><meta "
                                        "charset=\"utf-8\"><title>%1</title><style>body{font-"
                                        "family:sans-serif;margin:2em}a.b{display:inline-block;"
                                        "padding:.5em 1.5em;margin-right:1em;border:1px solid "
                                        "#888;text-decoration:none}</style></head><body>%2"
                                        "</body></html>\n")
                             .arg(title.toHtmlEscaped(), body);
    res.set_content(html.toStdString(), kHtmlType);
}

} // namespace

CSocialStandIn::CSocialStandIn(const QString &dataFolder)
    : m_dataFolder(QDir::cleanPath(QDir(dataFolder).absolutePath()))
{ }

CSocialStandIn::~CSocialStandIn()
{
    if (m_db)
        sqlite3_close(m_db);
}

bool CSocialStandIn::Exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CSocialStandIn::Open(QString *error)
{
    std::lock_guard guard(m_lock);
    if (!QDir().mkpath(m_dataFolder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(m_dataFolder);
        return false;
    }
    const QString path = m_dataFolder + QStringLiteral("/social.db");
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW
                            | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
            != SQLITE_OK
        || (sqlite3_busy_timeout(m_db, 5000), !Exec(kSchema))) {
        if (error)
            *error = QStringLiteral("cannot open the database %1: %2")
                         .arg(path, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "no memory"));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

QString CSocialStandIn::OwnBase(const httplib::Request &req) const
{
    if (!m_ownAddress.isEmpty())
        return QStringLiteral("https://") + m_ownAddress;
    const QString local = QString::fromStdString(req.local_addr);
    return QStringLiteral("https://%1:%2")
        .arg(local.contains(u':') ? u'[' + local + u']' : local)
        .arg(req.local_port);
}

void CSocialStandIn::Register(httplib::Server &server)
{
    server.set_payload_max_length(kMaxFeedBody);
    server.set_read_timeout(5);
    server.set_write_timeout(10);
    server.set_keep_alive_timeout(1);
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, const std::exception_ptr &) {
            BadRequest(res, "server error");
            res.status = 500;
        });
    // The server library reads a body whole before routing: only the feed post may carry one,
    // of a known and small length, and none may be compressed.
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        const std::string length = req.get_header_value("Content-Length");
        const bool hasBody
            = (!length.empty() && length != "0") || req.has_header("Transfer-Encoding");
        const bool feed = req.method == "POST" && req.path == kFeedPath;
        bool allowed = !hasBody;
        if (feed && !req.has_header("Transfer-Encoding") && !length.empty()) {
            const QByteArray digits = QByteArray::fromStdString(length);
            bool ok = false;
            const qulonglong size = digits.toULongLong(&ok);
            allowed = ok && size <= kMaxFeedBody;
        }
        if (req.has_header("Content-Encoding") || !allowed) {
            res.status = 413;
            res.set_content("request body refused", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto bind
        = [this](void (CSocialStandIn::*handler)(const httplib::Request &, httplib::Response &)) {
              return [this, handler](const httplib::Request &req, httplib::Response &res) {
                  (this->*handler)(req, res);
              };
          };
    server.Get("/dialog/oauth", bind(&CSocialStandIn::Dialog));
    server.Get("/dialog/oauth/decision", bind(&CSocialStandIn::Decision));
    server.Get(kRedirectPath, bind(&CSocialStandIn::RedirectPage));
    server.Post(kFeedPath,
                [this](const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader &reader) { Feed(req, res, reader); });
    server.Get("/method/fql.query", bind(&CSocialStandIn::UserQuery));
    server.Get(R"(/picture/([0-9]{1,20})\.png)", bind(&CSocialStandIn::Picture));
}

void CSocialStandIn::Dialog(const httplib::Request &req, httplib::Response &res)
{
    QString clientId, type, redirect, scope, display;
    const QString expected = OwnBase(req) + QLatin1String(kRedirectPath);
    if (!Param(req, "client_id", clientId, 15) || !IsAppId(clientId)
        || !Param(req, "type", type, 32) || type != QLatin1String("user_agent")
        || !Param(req, "redirect_uri", redirect, 1024) || expected.isEmpty() || redirect != expected
        || !Param(req, "scope", scope, 1024) || !OptionalParam(req, "display", display, 32)) {
        Page(res, 400, QStringLiteral("로그인 오류"),
             QStringLiteral("<h1>잘못된 로그인 요청입니다.</h1>"));
        return;
    }
    const QString decision
        = QStringLiteral("/dialog/oauth/decision?client_id=%1&redirect_uri=%2")
              .arg(clientId, QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    QString permissions;
    for (const QString &name : scope.split(u',', Qt::SkipEmptyParts))
        permissions += QStringLiteral("<li>%1</li>").arg(name.toHtmlEscaped());
    Page(res, 200, QStringLiteral("페이스북 로그인"),
         QStringLiteral("<h1>로컬 소셜 네트워크</h1><p><b>%1</b>(으)로 로그인합니다. 앱 %2이(가) "
                        "다음 권한을 요청합니다:</p><ul>%3</ul><p><a class=\"b\" id=\"allow\" "
                        "href=\"%4&amp;allow=1\">허용</a><a class=\"b\" id=\"deny\" "
                        "href=\"%4&amp;allow=0\">거부</a></p>")
             .arg(QString::fromUtf8(kDemoName).toHtmlEscaped(), clientId, permissions,
                  decision.toHtmlEscaped()));
}

void CSocialStandIn::Decision(const httplib::Request &req, httplib::Response &res)
{
    QString clientId, redirect, allow;
    const QString expected = OwnBase(req) + QLatin1String(kRedirectPath);
    if (!Param(req, "client_id", clientId, 15) || !IsAppId(clientId)
        || !Param(req, "redirect_uri", redirect, 1024) || expected.isEmpty() || redirect != expected
        || !Param(req, "allow", allow, 1) || (allow != u'1' && allow != u'0')) {
        Page(res, 400, QStringLiteral("로그인 오류"),
             QStringLiteral("<h1>잘못된 로그인 요청입니다.</h1>"));
        return;
    }
    QString location;
    if (allow == u'1') {
        const QString token = IssueToken(kDemoUid);
        if (token.isEmpty()) {
            Page(res, 500, QStringLiteral("로그인 오류"),
                 QStringLiteral("<h1>서버 오류가 발생했습니다.</h1>"));
            return;
        }
        location
            = redirect + QStringLiteral("#access_token=") + token + QStringLiteral("&expires_in=0");
    } else {
        location = redirect
            + QStringLiteral("?error_reason=user_denied&error=access_denied"
                             "&error_description=Permissions+error#_=_");
    }
    res.status = 302;
    res.set_header("Location", location.toStdString());
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
}

void CSocialStandIn::RedirectPage(const httplib::Request &, httplib::Response &res)
{
    // The address with its fragment is what the editor needs: shown ready to copy.
    Page(res, 200, QStringLiteral("Success"),
         QStringLiteral("<h1>Success</h1><p>이 페이지의 주소 전체를 복사해 VmEditor의 로그인 창에 "
                        "붙여 넣으세요.</p><p><input id=\"address\" readonly size=\"100\"></p>"
                        "<script>document.getElementById('address').value = "
                        "window.location.href;</script>"),
         "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'");
}

void CSocialStandIn::Feed(const httplib::Request &req, httplib::Response &res,
                          const httplib::ContentReader &reader)
{
    QByteArray body;
    bool tooLarge = false;
    const bool read = reader([&](const char *data, size_t length) {
        if (static_cast<size_t>(body.size()) + length > kMaxFeedBody) {
            tooLarge = true;
            return false;
        }
        body.append(data, static_cast<qsizetype>(length));
        return true;
    });
    if (tooLarge) {
        res.status = 413;
        res.set_content("request body refused", "text/plain");
        return;
    }
    if (!read
        || req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return BadRequest(res, "a form body was expected");
    const QMultiHash<QString, QByteArray> form = FormPairs(body);
    QString token;
    if (!FormValue(form, "access_token", token, 2048) || token.isEmpty())
        return TokenRefused(res);
    const std::optional<qint64> uid = TokenUser(token);
    if (!uid)
        return TokenRefused(res);
    Post post;
    post.uid = *uid;
    if (!FormValue(form, "link", post.link, kMaxFeedValue)
        || !FormValue(form, "name", post.name, kMaxFeedValue)
        || !FormValue(form, "description", post.description, kMaxFeedValue)
        || !FormValue(form, "source", post.source, kMaxFeedValue)
        || !FormValue(form, "caption", post.caption, kMaxFeedValue))
        return BadRequest(res, "invalid post arguments");
    if (post.link.isEmpty() && post.name.isEmpty() && post.description.isEmpty())
        return BadRequest(res, "an empty post");
    qint64 number = 0;
    {
        std::lock_guard guard(m_lock);
        Statement insert(m_db,
                         "INSERT INTO posts(uid, link, name, description, source, caption, posted) "
                         "VALUES(?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, post.uid)
            .bind(2, post.link)
            .bind(3, post.name)
            .bind(4, post.description)
            .bind(5, post.source)
            .bind(6, post.caption)
            .bind(7, Now());
        if (insert.step() != SQLITE_DONE) {
            res.status = 500;
            return;
        }
        number = sqlite3_last_insert_rowid(m_db);
    }
    Json(res, 200,
         QJsonDocument(QJsonObject {
             {QStringLiteral("id"), QStringLiteral("%1_%2").arg(post.uid).arg(number)}}));
}

void CSocialStandIn::UserQuery(const httplib::Request &req, httplib::Response &res)
{
    QString token, format, query;
    if (!Param(req, "access_token", token, 2048))
        return TokenRefused(res);
    const std::optional<qint64> uid = TokenUser(token);
    if (!uid)
        return TokenRefused(res);
    if (!Param(req, "format", format, 8) || format != QLatin1String("json")
        || !Param(req, "query", query, 2048) || query.trimmed().isEmpty())
        return BadRequest(res, "invalid query");
    QJsonObject user;
    user.insert(QStringLiteral("uid"), *uid);
    user.insert(QStringLiteral("name"), QString::fromUtf8(kDemoName));
    user.insert(QStringLiteral("pic_big"),
                QStringLiteral("%1/picture/%2.png?type=large").arg(OwnBase(req)).arg(*uid));
    user.insert(QStringLiteral("email"), QString::fromLatin1(kDemoEmail));
    user.insert(QStringLiteral("username"), QString::fromLatin1(kDemoUsername));
    Json(res, 200, QJsonDocument(QJsonArray {user}));
}

void CSocialStandIn::Picture(const httplib::Request &, httplib::Response &res)
{
    res.set_content(CStandInArt::LinkButtonPng(1).toStdString(), "image/png");
}

std::optional<qint64> CSocialStandIn::TokenUser(const QString &token)
{
    std::lock_guard guard(m_lock);
    Statement s(m_db, "SELECT uid FROM tokens WHERE token = ? AND revoked = 0");
    s.bind(1, token);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return s.integer(0);
}

QString CSocialStandIn::IssueToken(qint64 uid)
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QString token = QStringLiteral("EAAL")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words)
                                  .toBase64(QByteArray::Base64UrlEncoding
                                            | QByteArray::OmitTrailingEquals));
    std::lock_guard guard(m_lock);
    Statement s(m_db, "INSERT INTO tokens(token, uid, issued) VALUES(?, ?, ?)");
    s.bind(1, token).bind(2, uid).bind(3, Now());
    return s.step() == SQLITE_DONE ? token : QString();
}

void CSocialStandIn::RevokeTokens()
{
    std::lock_guard guard(m_lock);
    Exec("UPDATE tokens SET revoked = 1;");
}

int CSocialStandIn::PostCount()
{
    std::lock_guard guard(m_lock);
    Statement s(m_db, "SELECT COUNT(*) FROM posts");
    return s.step() == SQLITE_ROW ? static_cast<int>(s.integer(0)) : 0;
}

std::optional<CSocialStandIn::Post> CSocialStandIn::FindPost(qint64 number)
{
    std::lock_guard guard(m_lock);
    Statement s(
        m_db, "SELECT uid, link, name, description, source, caption FROM posts WHERE post_no = ?");
    s.bind(1, number);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return Post {s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)};
}
