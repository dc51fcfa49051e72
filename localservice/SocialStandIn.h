#pragma once

#include <QString>

#include <mutex>
#include <optional>

struct sqlite3;

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
} // namespace httplib

// A stand-in for the social network the editor announces products on, so that the whole flow
// runs on one machine: the sign-in dialog with allow and deny, the redirect page it ends on,
// the feed post and the user query, for one demo user. Meant to be served over TLS on a port
// of its own (the editor sends its access token only over TLS). Tokens and posts are kept in
// "social.db" in the data folder.
//
// The sign-in redirects only to the redirect page at the stand-in's own address (never one a
// request names), so it hands a token to no other site. A desktop application signs in with an
// authorisation code instead: its redirect is a loopback address it listens on,
// "http://127.0.0.1:<port>/vmeditor/signin" and nothing else (the port is the only part taken
// from the request), and the code is exchanged for a token only with the PKCE verifier whose
// SHA-256 the sign-in was started with. Every request body but the feed post's and the token
// request's is refused before it is read; those are bounded by kMaxFeedBody and kMaxTokenBody.
class CSocialStandIn
{
public:
    static constexpr const char *kRedirectPath = "/connect/login_success.html";
    // The registered loopback redirect of the desktop application, on any port.
    static constexpr const char *kLoopbackPath = "/vmeditor/signin";
    static constexpr const char *kTokenPath = "/oauth/access_token";
    static constexpr size_t kMaxTokenBody = 4096;
    // How long an authorisation code can be exchanged.
    static constexpr int kCodeLifetimeSeconds = 600;
    static constexpr size_t kMaxFeedBody = 64 * 1024;
    // Longest value of one feed argument, in characters after decoding.
    static constexpr int kMaxFeedValue = 10240;
    // The one user every sign-in is for.
    static constexpr qint64 kDemoUid = 100001234567890;
    static constexpr const char *kDemoName = "데모 판매자";
    static constexpr const char *kDemoEmail = "demo.seller@social.example";
    static constexpr const char *kDemoUsername = "demo.seller";

    explicit CSocialStandIn(const QString &dataFolder);
    ~CSocialStandIn();
    CSocialStandIn(const CSocialStandIn &) = delete;
    CSocialStandIn &operator=(const CSocialStandIn &) = delete;

    // Creates the data folder and the database when missing.
    bool Open(QString *error);
    // Adds the handlers and the request limits to the server (a TLS server in use).
    void Register(httplib::Server &server);
    // The address the stand-in is reached under ("host:port"), which the redirect page and
    // pictures are linked at. Without it, the address the connection arrived at.
    void SetAddress(const QString &hostAndPort) { m_ownAddress = hostAndPort; }

    // Makes every token issued so far invalid, as when the user revokes the application.
    void RevokeTokens();
    // How many feed posts were stored.
    int PostCount();
    // One stored post's values by its number; nothing when there is none.
    struct Post
    {
        qint64 uid = 0;
        QString link;
        QString name;
        QString description;
        QString source;
        QString caption;
    };
    std::optional<Post> FindPost(qint64 number);

private:
    void Dialog(const httplib::Request &req, httplib::Response &res);
    void Decision(const httplib::Request &req, httplib::Response &res);
    void RedirectPage(const httplib::Request &req, httplib::Response &res);
    void Feed(const httplib::Request &req, httplib::Response &res,
              const httplib::ContentReader &reader);
    void AccessToken(const httplib::Request &req, httplib::Response &res);
    void CodeDecision(const httplib::Request &req, httplib::Response &res);
    QString IssueCode(qint64 uid, const QString &clientId, const QString &redirect,
                      const QString &challenge);
    void UserQuery(const httplib::Request &req, httplib::Response &res);
    void Picture(const httplib::Request &req, httplib::Response &res);

    // The uid of a token issued and not revoked.
    std::optional<qint64> TokenUser(const QString &token);
    QString IssueToken(qint64 uid);
    bool Exec(const char *sql);

    // "https://host:port" of the stand-in, for the redirect page and picture links.
    QString OwnBase(const httplib::Request &req) const;

    QString m_dataFolder;
    QString m_ownAddress;
    sqlite3 *m_db = nullptr;
    std::mutex m_lock;
};
