#pragma once

#include "ProductPage.h"
#include "ServiceStore.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

class CServiceDatabase;

// The bundled content service: the handlers of every action the editor uses, registered on an
// HTTP server, over a store. By default the store is one SQLite database and one folder of
// stored packages under a data folder; given a PostgreSQL connection string, it is that
// database, shared with any other service process using it, and the data folder only holds
// uploads while they are checked and a cache of packages being served. Every request is
// checked; a bad one gets a failure answer and changes nothing.
class CLocalService
{
public:
    // The version the editor compares its own with.
    static constexpr const char *kCurrentVersion = "1209250";
    // Largest package accepted and stored.
    static constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;

    // database: empty for the embedded store in the data folder, else a PostgreSQL connection
    // string ("postgresql://…" or "key=value …").
    explicit CLocalService(const QString &dataFolder, const QString &database = QString());
    ~CLocalService();
    CLocalService(const CLocalService &) = delete;
    CLocalService &operator=(const CLocalService &) = delete;

    // Creates the data folder, its package and upload folders and the database when missing,
    // and makes the stored packages agree with the rows a stop may have left them out of step
    // with: a package file no row names is removed, and an item whose file is missing has no
    // package any more. The folder and what the service writes in it are its owner's alone.
    bool Open(QString *error);
    // Adds the action handlers and the request limits to the server.
    void Register(httplib::Server &server);
    // Where the service is reached: the address it listens on and its port, and further names
    // it may be reached under (a public host name). Requests naming any other host are refused,
    // and links in answers name the first public host, else the listening address. Without
    // this, only the address and port a connection arrived at are accepted and linked.
    void SetAddresses(const QString &listenHost, int port, const QStringList &publicHosts = {});

    // Addresses of load balancers in front of the service: for a request from one of them, the
    // sender (whose comments are bounded) is the last address of its X-Forwarded-For header.
    void SetTrustedProxies(const QStringList &addresses) { m_trustedProxies = addresses; }

    const QString &DataFolder() const { return m_dataFolder; }
    // Whether the store is the embedded one (SQLite and the package folder).
    bool Embedded() const { return m_sqlite != nullptr; }
    // Where the item's package is stored in the embedded store: the file its row names, else
    // "<itemId>.zip" (where StoreUpload without a file name expects it); empty for PostgreSQL.
    QString PackagePath(const QString &itemId);
    // Where a picture of a stored package is served, relative to the host.
    static QString ImagePath(const QString &itemId, const QString &member);
    CServiceStore &Database() { return *m_db; }

private:
    void VersionFile(const httplib::Request &req, httplib::Response &res);
    void Login(const httplib::Request &req, httplib::Response &res);
    void GetCategories(const httplib::Request &req, httplib::Response &res);
    void GetProductKey(const httplib::Request &req, httplib::Response &res);
    void GetItemList(const httplib::Request &req, httplib::Response &res);
    void Download(const httplib::Request &req, httplib::Response &res);
    void Upload(const httplib::Request &req, httplib::Response &res,
                const httplib::ContentReader &reader);
    void Comment(const httplib::Request &req, httplib::Response &res);
    void ProductPage(const httplib::Request &req, httplib::Response &res, bool preview);
    // The HTML5 viewer page other sites show in a frame; guarded like the product page.
    void ViewerPage(const httplib::Request &req, httplib::Response &res);
    // GET /images/vmi0<n>.png and the viewer movie: the stand-ins older embed codes point at.
    void LinkButtonPicture(const httplib::Request &req, httplib::Response &res);
    void ViewerMovie(const httplib::Request &req, httplib::Response &res);
    // GET /vmi/<itemId>/<member>: one picture of a stored package.
    void PackageImage(const httplib::Request &req, httplib::Response &res);

    // The user named by userId whose service key is key; empty when either is wrong.
    std::optional<CServiceUser> Authenticate(const QString &userId, const QString &key);
    // Who sent the request: its peer, or what a trusted load balancer says the peer was.
    QString Sender(const httplib::Request &req) const;
    // Whether the request's Host names this service.
    bool KnownHost(const httplib::Request &req) const;
    // "http://host:port" of this service, for links in answers.
    QString LinkBase(const httplib::Request &req) const;
    // Whether the request may see the item: it is public, or the request carries the item's
    // key1 or its owner's service key.
    bool MayView(const httplib::Request &req, const CServiceItem &item);
    // The item named by the request's itemId when it is uploaded and the request may see it.
    std::optional<CServiceItem> ViewableItem(const httplib::Request &req);
    // The item's photographs as its pages show them, in order.
    QList<CProductPagePhoto> PagePhotos(const CServiceItem &item);

    QString m_dataFolder;
    QString m_packageFolder;
    QString m_incomingFolder;
    QString m_database;
    std::unique_ptr<CServiceStore> m_db;
    CServiceDatabase *m_sqlite = nullptr; // m_db when it is the embedded store
    QString m_linkHost; // "host:port"; empty: the connection's own address
    QStringList m_hostNames; // lower case, without port
    QStringList m_trustedProxies;
    int m_port = 0;
};
