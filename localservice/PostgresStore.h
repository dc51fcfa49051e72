#pragma once

#include "ServerLimits.h"
#include "ServiceStore.h"

#include <condition_variable>
#include <mutex>
#include <vector>

struct pg_conn;

// The store for many sellers: users, categories, items, comments and the packages themselves
// in one PostgreSQL database, which any number of service processes on any machines share.
// A package is a large object written in pieces from the checked upload and named by its
// item's row in the same transaction, so a package and its row commit together or not at all;
// a process stopped mid-upload leaves nothing behind. Packages are served from a local cache
// folder of whole files, filled from the database in pieces and named by the large object, so
// a re-upload is never served stale. Connections come from a small pool of this process's own.
class CPostgresStore : public CServiceStore
{
public:
    // Connections one process holds at most: one per server worker, as a request holds at most
    // one at a time, so no request waits behind another for a connection. Requests beyond (from
    // other servers of the process) wait for one.
    static constexpr int kMaxConnections = CServerLimits {}.workers;
    // Packages and bytes kept in the cache folder; the least recently served go first.
    static constexpr int kMaxCachedPackages = 256;
    static constexpr qint64 kMaxCacheBytes = 2LL * 1024 * 1024 * 1024;

    // connection: a libpq connection string; cacheFolder: where served packages are cached.
    CPostgresStore(const QString &connection, const QString &cacheFolder);
    ~CPostgresStore() override;
    CPostgresStore(const CPostgresStore &) = delete;
    CPostgresStore &operator=(const CPostgresStore &) = delete;

    // Connects, and creates the tables and seed rows when missing (one process at a time).
    bool Open(QString *error);

    bool AddUser(const QString &userId, const QString &password, const QString &pnsCd) override;
    std::optional<CServiceUser> FindUser(const QString &userId) override;
    std::optional<CServiceUser> FindUserByPnsCd(const QString &pnsCd) override;
    QList<CServiceCategory> Categories(const QString &parentId) override;
    QString NewItem(const QString &userId, const QString &pnsCd) override;
    std::optional<CServiceItem> FindItem(const QString &itemId) override;
    std::pair<std::optional<CServiceUser>, std::optional<CServiceItem>>
    FindUserAndItem(const QString &userId, const QString &itemId) override;
    std::optional<CServiceItem> StoreUpload(const QString &itemId, qint64 packageSize,
                                            const CServiceItemSummary &summary,
                                            const QList<CServicePhoto> &photos = {}) override;
    std::optional<CServiceItem> StorePackage(const QString &itemId, const QString &incomingPath,
                                             qint64 size, const CServiceItemSummary &summary,
                                             const QList<CServicePhoto> &photos) override;
    bool OpenPackage(const CServiceItem &item,
                     const std::function<bool(const QString &path)> &open) override;
    QList<CServicePhoto> Photos(const QString &itemId) override;
    CServiceItemPage ListItems(const QString &pnsCd, const QString &title, QChar useTyp, int page,
                               int pageSize) override;
    CommentOutcome AddComment(const QString &itemId, const QString &cmtTyp,
                              const QString &snsUserId, const QString &snsUserNm,
                              const QString &snsId, const QString &snsImage,
                              const QString &client) override;
    int CommentCount(const QString &itemId) override;
    QList<CServiceComment> Comments(const QString &itemId) override;

private:
    class Lease;
    friend class Lease;

    // A connection for one operation; null when none can be had.
    pg_conn *Acquire();
    // Returns a connection: kept when it is sound and outside a transaction, else closed.
    void Release(pg_conn *conn);
    pg_conn *Connect(QString *error) const;
    bool CreateSchema(pg_conn *conn, QString *error);
    // Writes the upload's row, photographs and package large object (0: none) in the open
    // transaction, replacing the large object the row named before (given in replacedOid).
    std::optional<CServiceItem> WriteUpload(pg_conn *conn, qint64 itemNo, unsigned int packageOid,
                                            qint64 packageSize, const CServiceItemSummary &summary,
                                            const QList<CServicePhoto> &photos,
                                            unsigned int *replacedOid = nullptr);
    // The cache file of the item's package stored as that large object.
    QString CachePath(const QString &itemId, unsigned int oid) const;
    // Copies the large object into a cache file; its path, or empty when it is gone.
    QString FetchPackage(const QString &itemId, unsigned int oid);
    // Counts a file of that size put into the cache, and trims the cache once it holds more
    // than its bounds: listing the folder on every fill cost a stat of every cached file.
    void CacheFilled(qint64 bytes);
    // Removes a cached file, and counts it gone.
    void RemoveCached(const QString &path);
    // Removes the least recently used files beyond seven eighths of the bounds, and counts what
    // is left.
    void TrimCache();

    QByteArray m_connection;
    QString m_cacheFolder;
    std::mutex m_lock;
    std::condition_variable m_returned;
    std::vector<pg_conn *> m_idle;
    int m_open = 0; // connections made and not closed, idle or leased
    std::mutex m_cacheLock;
    // What the cache folder holds (emptied when the store opens), as counted by this process.
    int m_cachedPackages = 0;
    qint64 m_cachedBytes = 0;
};
