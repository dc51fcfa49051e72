/*
 * Serves login, posting and user-query endpoints shaped like a social network's API, kept in
 * SQLite. Open must run first, creating the folder, the database and its tables; Register then
 * routes requests to the handlers. The presence of response_type picks the login flow. In the code
 * flow, Dialog and CodeDecision issue a one-time code that AccessToken trades for a token after a
 * PKCE check. In the other flow, Decision puts a token straight into the redirect's fragment. Feed
 * and UserQuery accept only tokens whose row is unrevoked, and every use of m_db holds m_lock.
 */
#include "SocialStandIn.h"

#include "SqliteStatement.h"
#include "StandInArt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QRegularExpression>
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
CREATE TABLE IF NOT EXISTS codes(
  code TEXT PRIMARY KEY,
  uid INTEGER NOT NULL,
  client_id TEXT NOT NULL,
  redirect TEXT NOT NULL,
  challenge TEXT NOT NULL,
  issued INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0);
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
    // A missing name and a repeated name both fail here, so a second client_id cannot sit beside
    // the first.
    if (req.get_param_value_count(name) != 1)
        return false;
    const std::string raw = req.get_param_value(name);
    // This is a cheap bound before decoding: no accepted value needs more than four bytes per
    // character. For maxLength 15, any raw value over 60 bytes is refused without being decoded.
    if (raw.size() > static_cast<size_t>(maxLength) * 4)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    value = decoder(QByteArray::fromStdString(raw));
    // An invalid UTF-8 sequence and a decoded length over maxLength both refuse the value; the
    // length is counted in UTF-16 units.
    return !decoder.hasError() && value.size() <= maxLength;
}

// A value that may be missing (then empty).
bool OptionalParam(const httplib::Request &req, const char *name, QString &value, int maxLength)
{
    value.clear();
    // A value that is present must still pass Param, so a repeated or overlong optional value
    // fails instead of reading as missing.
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
            // '+' becomes a blank before percent decoding, so "a+b%2B" gives "a b+" and an encoded
            // plus survives.
            return QByteArray::fromPercentEncoding(text.replace('+', ' '));
        };
        // A pair without '=' keeps its decoded name with an empty value. Names are read as
        // Latin-1, and values stay bytes for FormValue to decode. Repeated names all stay, so
        // "code=x&code=y" holds two entries.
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
    // Two entries for one name fail rather than picking one. A missing name succeeds with an empty
    // value, so callers that need a value must test for empty or compare it.
    const qsizetype count = pairs.count(key);
    if (count == 0)
        return true;
    if (count > 1)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    value = decoder(pairs.value(key));
    return !decoder.hasError() && value.size() <= maxLength;
}

// The port of a registered loopback redirect, "http://127.0.0.1:<port>/vmeditor/signin"; 0 for
// any other address. The redirect is then rebuilt from the port alone.
int LoopbackPort(const QString &redirect)
{
    static const QRegularExpression pattern(
        QStringLiteral("^http://127\\.0\\.0\\.1:([0-9]{1,5})")
        + QRegularExpression::escape(QLatin1String(CSocialStandIn::kLoopbackPath)) + u'$');
    const QRegularExpressionMatch match = pattern.match(redirect);
    if (!match.hasMatch())
        return 0;
    const int port = match.captured(1).toInt();
    // Five digits allow up to 99999, so this range test drops 0 and anything above 65535.
    return port >= 1 && port <= 65535 ? port : 0;
}

QString LoopbackRedirect(int port)
{
    // Builds exactly the form LoopbackPort accepts, so LoopbackPort(LoopbackRedirect(8080)) gives
    // 8080 back.
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(port)
        .arg(QLatin1String(CSocialStandIn::kLoopbackPath));
}

// RFC 7636's unreserved characters only, within the given lengths.
bool IsUnreserved(const QString &text, int minLength, int maxLength)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._~-]*$"));
    // Used for state (1 to 256 characters) and for code_challenge and code_verifier (43 to 128).
    // Only ASCII can pass, which also lets these values go into URLs unencoded.
    return text.size() >= minLength && text.size() <= maxLength && pattern.match(text).hasMatch();
}

QString Base64UrlSha256(const QString &text)
{
    // Applies the S256 transform: SHA-256 of the verifier's bytes, base64url without padding, so
    // every verifier maps to 43 characters to compare with the stored challenge. toLatin1 loses
    // nothing, because the verifier has already passed IsUnreserved.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool IsAppId(const QString &text)
{
    // Requires exactly fifteen ASCII digits; digits from other scripts fall outside the range test
    // and fail.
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
    // Always status 400 with the same body, whether the token is unknown, revoked, empty or
    // missing.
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
    // Every page carries the given policy (kPagePolicy unless the caller passes its own), sends no
    // referrer and is not cached.
    res.set_header("Content-Security-Policy", policy);
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    // Only the title is HTML-escaped here; the body goes in raw, so callers must escape any
    // request text they place in it.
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

// The folder is stored absolute and cleaned, so social.db is found in the same place whatever the
// working directory later becomes.
CSocialStandIn::CSocialStandIn(const QString &dataFolder)
    : m_dataFolder(QDir::cleanPath(QDir(dataFolder).absolutePath()))
{ }

CSocialStandIn::~CSocialStandIn()
{
    // Open clears m_db on failure, so a handle is left to close only after a successful Open.
    if (m_db)
        sqlite3_close(m_db);
}

bool CSocialStandIn::Exec(const char *sql)
{
    // sqlite3_exec runs every statement in the text, which is how kSchema's three CREATE
    // statements go in with one call; only success or failure is reported back.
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
    // NOFOLLOW refuses a symbolic link as the database path. FULLMUTEX lets the connection be used
    // from several server threads.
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
    // This is the library's own body limit; the pre-routing check below applies the per-route
    // bounds for the feed and the token request.
    server.set_payload_max_length(kMaxFeedBody);
    server.set_read_timeout(5);
    server.set_write_timeout(10);
    // With a one-second keep-alive, a connection that sends nothing after a response is dropped
    // quickly.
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
        const bool tokenRequest = req.method == "POST" && req.path == kTokenPath;
        bool allowed = !hasBody;
        // Only the two POST routes with a numeric Content-Length can be allowed a body, each up to
        // its own bound. Example: a feed post with length 0 passes; a chunked feed post keeps
        // allowed false and is refused, as is a length like "abc".
        if ((feed || tokenRequest) && !req.has_header("Transfer-Encoding") && !length.empty()) {
            const QByteArray digits = QByteArray::fromStdString(length);
            bool ok = false;
            const qulonglong size = digits.toULongLong(&ok);
            allowed = ok && size <= (feed ? kMaxFeedBody : kMaxTokenBody);
        }
        // Any Content-Encoding is refused, even on a GET without a body. A refusal answers 413 and
        // ends routing before any handler runs.
        if (req.has_header("Content-Encoding") || !allowed) {
            res.status = 413;
            res.set_content("request body refused", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Wraps a member function pointer into a handler that calls it on this object, so each route
    // below fits on one line.
    auto bind
        = [this](void (CSocialStandIn::*handler)(const httplib::Request &, httplib::Response &)) {
              return [this, handler](const httplib::Request &req, httplib::Response &res) {
                  (this->*handler)(req, res);
              };
          };
    server.Get("/dialog/oauth", bind(&CSocialStandIn::Dialog));
    server.Get("/dialog/oauth/decision", bind(&CSocialStandIn::Decision));
    server.Get(kRedirectPath, bind(&CSocialStandIn::RedirectPage));
    // The feed uses the content-reader form, so Feed reads the body itself and counts bytes as
    // they arrive.
    server.Post(kFeedPath,
                [this](const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader &reader) { Feed(req, res, reader); });
    server.Post(kTokenPath, bind(&CSocialStandIn::AccessToken));
    server.Get("/method/fql.query", bind(&CSocialStandIn::UserQuery));
    // The path needs up to twenty digits and a .png suffix; Picture does not read the number.
    server.Get(R"(/picture/([0-9]{1,20})\.png)", bind(&CSocialStandIn::Picture));
}

void CSocialStandIn::Dialog(const httplib::Request &req, httplib::Response &res)
{
    // The presence of response_type alone picks the code flow; Decision applies the same test to
    // hand its request to CodeDecision.
    if (req.has_param("response_type")) {
        // The desktop application's code flow: a loopback redirect and a PKCE challenge.
        QString clientId, responseType, redirect, scope, state, challenge, method;
        // Each parameter must appear once and pass its check, and every failure shows the same
        // page. The redirect must match LoopbackPort's pattern, and the challenge method must be
        // S256.
        if (!Param(req, "client_id", clientId, 15) || !IsAppId(clientId)
            || !Param(req, "response_type", responseType, 16) || responseType != u"code"
            || !Param(req, "redirect_uri", redirect, 1024) || LoopbackPort(redirect) == 0
            || !Param(req, "scope", scope, 1024) || !Param(req, "state", state, 256)
            || !IsUnreserved(state, 1, 256) || !Param(req, "code_challenge", challenge, 128)
            || !IsUnreserved(challenge, 43, 128) || !Param(req, "code_challenge_method", method, 8)
            || method != u"S256") {
            Page(res, 400, QStringLiteral("로그인 오류"),
                 QStringLiteral("<h1>잘못된 로그인 요청입니다.</h1>"));
            return;
        }
        // The redirect is percent-encoded to fit inside one query value. Client id, state and
        // challenge have passed the digit or unreserved checks and need no encoding. Scope is not
        // carried into the link.
        const QString decision
            = QStringLiteral("/dialog/oauth/decision?client_id=%1&response_type="
                             "code&redirect_uri=%2&state=%3&code_challenge=%4")
                  .arg(clientId, QString::fromLatin1(QUrl::toPercentEncoding(redirect)), state,
                       challenge);
        QString permissions;
        // Empty entries between commas are skipped, and each name is escaped before it joins the
        // list.
        for (const QString &name : scope.split(u',', Qt::SkipEmptyParts))
            permissions += QStringLiteral("<li>%1</li>").arg(name.toHtmlEscaped());
        Page(res, 200, QStringLiteral("페이스북 로그인"),
             QStringLiteral(
                 "<h1>로컬 소셜 네트워크</h1><p><b>%1</b>(으)로 로그인합니다. 앱 %2이(가) "
                 "다음 권한을 요청합니다:</p><ul>%3</ul><p><a class=\"b\" id=\"allow\" "
                 "href=\"%4&amp;allow=1\">허용</a><a class=\"b\" id=\"deny\" "
                 "href=\"%4&amp;allow=0\">거부</a></p>")
                 .arg(QString::fromUtf8(kDemoName).toHtmlEscaped(), clientId, permissions,
                      decision.toHtmlEscaped()));
        return;
    }
    QString clientId, type, redirect, scope, display;
    // In the token flow, the redirect must equal this server's own redirect page address, built
    // from OwnBase, character for character.
    const QString expected = OwnBase(req) + QLatin1String(kRedirectPath);
    if (!Param(req, "client_id", clientId, 15) || !IsAppId(clientId)
        || !Param(req, "type", type, 32) || type != QLatin1String("user_agent")
        || !Param(req, "redirect_uri", redirect, 1024) || expected.isEmpty() || redirect != expected
        || !Param(req, "scope", scope, 1024) || !OptionalParam(req, "display", display, 32)) {
        Page(res, 400, QStringLiteral("로그인 오류"),
             QStringLiteral("<h1>잘못된 로그인 요청입니다.</h1>"));
        return;
    }
    // Unlike the code flow, only the client id and the redirect go into the decision link.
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
    if (req.has_param("response_type"))
        return CodeDecision(req, res);
    QString clientId, redirect, allow;
    const QString expected = OwnBase(req) + QLatin1String(kRedirectPath);
    // These are the same checks as Dialog's token flow, plus allow, which must be exactly "1" or
    // "0".
    if (!Param(req, "client_id", clientId, 15) || !IsAppId(clientId)
        || !Param(req, "redirect_uri", redirect, 1024) || expected.isEmpty() || redirect != expected
        || !Param(req, "allow", allow, 1) || (allow != u'1' && allow != u'0')) {
        Page(res, 400, QStringLiteral("로그인 오류"),
             QStringLiteral("<h1>잘못된 로그인 요청입니다.</h1>"));
        return;
    }
    QString location;
    if (allow == u'1') {
        // Every approval issues a token for kDemoUid.
        const QString token = IssueToken(kDemoUid);
        if (token.isEmpty()) {
            Page(res, 500, QStringLiteral("로그인 오류"),
                 QStringLiteral("<h1>서버 오류가 발생했습니다.</h1>"));
            return;
        }
        // The token travels in the fragment, which browsers do not send to servers; RedirectPage
        // shows the whole address so it can be copied.
        location
            = redirect + QStringLiteral("#access_token=") + token + QStringLiteral("&expires_in=0");
    } else {
        // A refusal goes in the query string, followed by a fragment.
        location = redirect
            + QStringLiteral("?error_reason=user_denied&error=access_denied"
                             "&error_description=Permissions+error#_=_");
    }
    // A 302 with no-store and no referrer: neither the address carrying the token nor this
    // decision link is cached or passed on.
    res.status = 302;
    res.set_header("Location", location.toStdString());
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
}

void CSocialStandIn::CodeDecision(const httplib::Request &req, httplib::Response &res)
{
    QString clientId, responseType, redirect, state, challenge, allow;
    // All checks are gathered into one flag. The port test below then covers both a bad request
    // and a redirect outside the loopback pattern, and both get the same page.
    const bool valid = Param(req, "client_id", clientId, 15) && IsAppId(clientId)
        && Param(req, "response_type", responseType, 16) && responseType == u"code"
        && Param(req, "redirect_uri", redirect, 1024) && Param(req, "state", state, 256)
        && IsUnreserved(state, 1, 256) && Param(req, "code_challenge", challenge, 128)
        && IsUnreserved(challenge, 43, 128) && Param(req, "allow", allow, 1)
        && (allow == u'1' || allow == u'0');
    const int port = valid ? LoopbackPort(redirect) : 0;
    if (port == 0) {
        Page(res, 400, QStringLiteral("로그인 오류"),
             QStringLiteral("<h1>잘못된 로그인 요청입니다.</h1>"));
        return;
    }
    // Rebuilt from the registered pattern and the port: nothing else of the request (its Host
    // header least of all) reaches the address the code goes to.
    const QString target = LoopbackRedirect(port);
    QString location;
    if (allow == u'1') {
        // The code is stored with the rebuilt target, and AccessToken later requires the token
        // request's redirect_uri to equal it exactly.
        const QString code = IssueCode(kDemoUid, clientId, target, challenge);
        if (code.isEmpty()) {
            Page(res, 500, QStringLiteral("로그인 오류"),
                 QStringLiteral("<h1>서버 오류가 발생했습니다.</h1>"));
            return;
        }
        // state passed IsUnreserved and the code is base64url, so both go into the query
        // unencoded.
        location = target + QStringLiteral("?code=%1&state=%2").arg(code, state);
    } else {
        // A refusal carries state as well.
        location = target
            + QStringLiteral("?error=access_denied&error_reason=user_denied&state=%1").arg(state);
    }
    res.status = 302;
    res.set_header("Location", location.toStdString());
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
}

void CSocialStandIn::AccessToken(const httplib::Request &req, httplib::Response &res)
{
    // rfind at position 0 is a prefix test, so a charset parameter after the type is still
    // accepted.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return BadRequest(res, "a form body was expected");
    // The library has already read the body whole, capped by the pre-routing check at
    // kMaxTokenBody.
    const QMultiHash<QString, QByteArray> form = FormPairs(QByteArray::fromStdString(req.body));
    QString grant, clientId, code, redirect, verifier;
    // A missing field reads as empty. grant_type then fails here, client_id and redirect_uri fail
    // the comparison with the stored row, and an empty verifier falls below IsUnreserved's minimum
    // of 43.
    if (!FormValue(form, "grant_type", grant, 32) || grant != u"authorization_code"
        || !FormValue(form, "client_id", clientId, 15) || !FormValue(form, "code", code, 128)
        || !FormValue(form, "redirect_uri", redirect, 1024)
        || !FormValue(form, "code_verifier", verifier, 128) || !IsUnreserved(verifier, 43, 128))
        return BadRequest(res, "invalid token request");
    qint64 uid = 0;
    {
        // m_lock is held over both the lookup and the UPDATE, so two exchanges of one code in this
        // process cannot both find it unused.
        std::lock_guard guard(m_lock);
        Statement find(m_db,
                       "SELECT uid, client_id, redirect, challenge, issued FROM codes "
                       "WHERE code = ? AND used = 0");
        find.bind(1, code);
        if (find.step() != SQLITE_ROW)
            return TokenRefused(res);
        // The client, the redirect and the verifier's S256 hash must all match, and the code's age
        // must not exceed kCodeLifetimeSeconds. A code exchanged exactly kCodeLifetimeSeconds
        // after issue passes; one second later it fails.
        const bool matches = find.text(1) == clientId && find.text(2) == redirect
            && find.text(3) == Base64UrlSha256(verifier)
            && QDateTime::currentSecsSinceEpoch() - find.integer(4) <= kCodeLifetimeSeconds;
        uid = find.integer(0);
        // A code is good for one exchange, whether that one succeeds or not.
        Statement use(m_db, "UPDATE codes SET used = 1 WHERE code = ?");
        use.bind(1, code);
        // When the UPDATE fails, the request is refused too.
        if (use.step() != SQLITE_DONE || !matches)
            return TokenRefused(res);
    }
    // IssueToken takes m_lock itself, so it runs only after the block above has released the lock.
    const QString token = IssueToken(uid);
    if (token.isEmpty())
        return BadRequest(res, "server error");
    Json(res, 200,
         QJsonDocument(QJsonObject {{QStringLiteral("access_token"), token},
                                    {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                    {QStringLiteral("expires_in"), 5183944}}));
}

QString CSocialStandIn::IssueCode(qint64 uid, const QString &clientId, const QString &redirect,
                                  const QString &challenge)
{
    // Six 32-bit words give 24 random bytes, which base64url turns into exactly 32 characters
    // after the prefix.
    quint32 words[6];
    QRandomGenerator::system()->fillRange(words);
    const QString code = QStringLiteral("AQ")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words)
                                  .toBase64(QByteArray::Base64UrlEncoding
                                            | QByteArray::OmitTrailingEquals));
    std::lock_guard guard(m_lock);
    Statement s(m_db,
                "INSERT INTO codes(code, uid, client_id, redirect, challenge, issued) "
                "VALUES(?, ?, ?, ?, ?, ?)");
    s.bind(1, code)
        .bind(2, uid)
        .bind(3, clientId)
        .bind(4, redirect)
        .bind(5, challenge)
        .bind(6, QDateTime::currentSecsSinceEpoch());
    // An empty result, for example from an insert that hits an existing code, makes CodeDecision
    // answer with its error page.
    return s.step() == SQLITE_DONE ? code : QString();
}

// Ignores the request. This is the only page whose policy allows inline script, which copies
// location.href, fragment and token included, into the field, since the server never receives the
// fragment.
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
        // Each chunk is checked before it is appended, so the body never exceeds kMaxFeedBody even
        // if the stated length was wrong; returning false stops the reader.
        if (static_cast<size_t>(body.size()) + length > kMaxFeedBody) {
            tooLarge = true;
            return false;
        }
        body.append(data, static_cast<qsizetype>(length));
        return true;
    });
    // An overflow answers 413, like the pre-routing refusal.
    if (tooLarge) {
        res.status = 413;
        res.set_content("request body refused", "text/plain");
        return;
    }
    // A failed read and a wrong Content-Type give the same error; the type is checked only after
    // the body has been read.
    if (!read
        || req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return BadRequest(res, "a form body was expected");
    const QMultiHash<QString, QByteArray> form = FormPairs(body);
    QString token;
    // Here the token comes from the form body, not the query string; a missing or empty one is
    // refused like an unknown token.
    if (!FormValue(form, "access_token", token, 2048) || token.isEmpty())
        return TokenRefused(res);
    const std::optional<qint64> uid = TokenUser(token);
    if (!uid)
        return TokenRefused(res);
    Post post;
    post.uid = *uid;
    // Every field is optional, but each may appear at most once and must fit within kMaxFeedValue.
    if (!FormValue(form, "link", post.link, kMaxFeedValue)
        || !FormValue(form, "name", post.name, kMaxFeedValue)
        || !FormValue(form, "description", post.description, kMaxFeedValue)
        || !FormValue(form, "source", post.source, kMaxFeedValue)
        || !FormValue(form, "caption", post.caption, kMaxFeedValue))
        return BadRequest(res, "invalid post arguments");
    // source and caption alone are not enough: at least one of link, name or description must be
    // non-empty.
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
        // A failed insert answers 500 with no body.
        if (insert.step() != SQLITE_DONE) {
            res.status = 500;
            return;
        }
        // The row id is read while m_lock is still held, so no other insert through this object
        // can change it first.
        number = sqlite3_last_insert_rowid(m_db);
    }
    // The id joins the uid and the post number; uid 5 and post 12 give "5_12".
    Json(res, 200,
         QJsonDocument(QJsonObject {
             {QStringLiteral("id"), QStringLiteral("%1_%2").arg(post.uid).arg(number)}}));
}

void CSocialStandIn::UserQuery(const httplib::Request &req, httplib::Response &res)
{
    QString token, format, query;
    // In this handler the token comes from the query string. It is checked before anything else,
    // so a bad token is reported ahead of a bad query.
    if (!Param(req, "access_token", token, 2048))
        return TokenRefused(res);
    const std::optional<qint64> uid = TokenUser(token);
    if (!uid)
        return TokenRefused(res);
    // The query text only has to be non-blank; its content does not change the answer.
    if (!Param(req, "format", format, 8) || format != QLatin1String("json")
        || !Param(req, "query", query, 2048) || query.trimmed().isEmpty())
        return BadRequest(res, "invalid query");
    // One fixed user from the kDemo constants, with the uid taken from the token's row and a
    // picture address on this server's own base.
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
    // Returns the same image whatever number the path carries.
    res.set_content(CStandInArt::LinkButtonPng(1).toStdString(), "image/png");
}

std::optional<qint64> CSocialStandIn::TokenUser(const QString &token)
{
    // A revoked token counts as unknown.
    std::lock_guard guard(m_lock);
    Statement s(m_db, "SELECT uid FROM tokens WHERE token = ? AND revoked = 0");
    s.bind(1, token);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return s.integer(0);
}

QString CSocialStandIn::IssueToken(qint64 uid)
{
    // Eight words give 32 random bytes, which become 43 base64url characters after the prefix.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QString token = QStringLiteral("EAAL")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words)
                                  .toBase64(QByteArray::Base64UrlEncoding
                                            | QByteArray::OmitTrailingEquals));
    std::lock_guard guard(m_lock);
    Statement s(m_db, "INSERT INTO tokens(token, uid, issued) VALUES(?, ?, ?)");
    s.bind(1, token).bind(2, uid).bind(3, Now());
    // An empty string tells Decision and AccessToken to answer with an error.
    return s.step() == SQLITE_DONE ? token : QString();
}

void CSocialStandIn::RevokeTokens()
{
    std::lock_guard guard(m_lock);
    // Revokes every token issued so far; tokens issued afterwards are valid. Exec's result is not
    // reported.
    Exec("UPDATE tokens SET revoked = 1;");
}

int CSocialStandIn::PostCount()
{
    std::lock_guard guard(m_lock);
    Statement s(m_db, "SELECT COUNT(*) FROM posts");
    // Returns 0 both when there are no posts and when the query fails.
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
    // Returns the fields in table order; the posted time is not included.
    return Post {s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)};
}
