#pragma once

#include "ProductPage.h"
#include "ServiceDatabase.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

// The bundled content service: one SQLite database and one folder of stored packages under a
// data folder, and the handlers of every action the editor uses, registered on an HTTP server.
// Every request is checked; a bad one gets a failure answer and changes nothing.
class CLocalService
{
public:
    // The version the editor compares its own with.
    static constexpr const char *kCurrentVersion = "1209250";
    // Largest package accepted and stored.
    static constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;

    explicit CLocalService(const QString &dataFolder);
    ~CLocalService();
    CLocalService(const CLocalService &) = delete;
    CLocalService &operator=(const CLocalService &) = delete;

    // Creates the data folder, its package and upload folders and the database when missing,
    // and makes the stored packages agree with the rows a stop may have left them out of step
    // with: a package file no row names is removed, and an item whose file is missing has no
    // package any more.
    bool Open(QString *error);
    // Adds the action handlers and the request limits to the server.
    void Register(httplib::Server &server);
    // Where the service is reached: the address it listens on and its port, and further names
    // it may be reached under (a public host name). Requests naming any other host are refused,
    // and links in answers name the first public host, else the listening address. Without
    // this, only the address and port a connection arrived at are accepted and linked.
    void SetAddresses(const QString &listenHost, int port, const QStringList &publicHosts = {});

    const QString &DataFolder() const { return m_dataFolder; }
    // Where the item's package is stored: the file its row names, else "<itemId>.zip" (where
    // CServiceDatabase::StoreUpload without a file name expects it).
    QString PackagePath(const QString &itemId);
    // Whether fileName is one the item's package may be stored under: "<itemId>.zip" or
    // "<itemId>.<serial>.zip", so a name read back from the database stays in the package folder.
    static bool IsPackageFileName(const QString &itemId, const QString &fileName);
    // Where a picture of a stored package is served, relative to the host.
    static QString ImagePath(const QString &itemId, const QString &member);
    CServiceDatabase &Database() { return m_db; }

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
    // The lock an item's uploads take while they replace its package and row.
    std::mutex &UploadLock(const QString &itemId);
    // The path of one of the item's package file names; empty for any other name.
    QString PackageFilePath(const QString &itemId, const QString &fileName) const;
    // A package file name for the item's next upload that no file has.
    QString NextPackageFile(const CServiceItem &item) const;
    // Removes package files no row names and forgets the packages whose file is gone.
    void Reconcile();
    // Hands open the path of the item's stored package until it returns true; false when the
    // item has no package or its file cannot be opened.
    bool OpenPackage(const CServiceItem &item, const std::function<bool(const QString &)> &open);

    QString m_dataFolder;
    QString m_packageFolder;
    QString m_incomingFolder;
    CServiceDatabase m_db;
    QString m_linkHost; // "host:port"; empty: the connection's own address
    QStringList m_hostNames; // lower case, without port
    int m_port = 0;
    std::array<std::mutex, 64> m_uploadLocks;
};
