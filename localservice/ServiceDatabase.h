#pragma once

#include "ServiceStore.h"

#include <array>
#include <mutex>

struct sqlite3;

// The embedded store: users, the category tree, items and social comments in one SQLite
// database, and each item's package as a file in a package folder beside it. One process
// only (the executable locks the data folder). Every row operation takes the one lock, so
// handlers on several server threads may call it at once.
class CServiceDatabase : public CServiceStore
{
public:
    CServiceDatabase() = default;
    ~CServiceDatabase() override;
    CServiceDatabase(const CServiceDatabase &) = delete;
    CServiceDatabase &operator=(const CServiceDatabase &) = delete;

    // Opens (creating when missing) the database file, its tables and the seed rows.
    bool Open(const QString &path, QString *error);
    void Close();
    // The folder the packages are stored in, "<itemId>.<serial>.zip" each (set before use).
    void SetPackageFolder(const QString &folder) { m_packageFolder = folder; }

    bool AddUser(const QString &userId, const QString &password, const QString &pnsCd) override;
    std::optional<CServiceUser> FindUser(const QString &userId) override;
    std::optional<CServiceUser> FindUserByPnsCd(const QString &pnsCd) override;
    QList<CServiceCategory> Categories(const QString &parentId) override;
    QString NewItem(const QString &userId, const QString &pnsCd) override;
    std::optional<CServiceItem> FindItem(const QString &itemId) override;
    // The item keeps the package file name it has, or gets "<itemId>.zip" when it has none.
    std::optional<CServiceItem> StoreUpload(const QString &itemId, qint64 packageSize,
                                            const CServiceItemSummary &summary,
                                            const QList<CServicePhoto> &photos = {}) override;
    // The same, recording packageFile as the item's package in that transaction; replacedFile
    // gets the file name the row named before (empty when none), which is no longer in use once
    // this returned the item.
    std::optional<CServiceItem> StoreUpload(const QString &itemId, const QString &packageFile,
                                            qint64 packageSize, const CServiceItemSummary &summary,
                                            const QList<CServicePhoto> &photos,
                                            QString *replacedFile = nullptr);
    std::optional<CServiceItem> StorePackage(const QString &itemId, const QString &incomingPath,
                                             qint64 size, const CServiceItemSummary &summary,
                                             const QList<CServicePhoto> &photos) override;
    bool OpenPackage(const CServiceItem &item,
                     const std::function<bool(const QString &path)> &open) override;
    // Every item's package file name, by item id, for the items that have one.
    QHash<QString, QString> PackageFiles();
    // The item has no package any more (its file is gone): it leaves the lists and its pages,
    // keeping its id and viewer keys for the next upload.
    bool ForgetPackage(const QString &itemId);
    // Makes the package folder agree with the rows a stop may have left them out of step
    // with: a package file no row names is removed, and an item whose file is missing has no
    // package any more.
    void Reconcile();
    // Where the item's package is stored: the file its row names, else "<itemId>.zip" (where
    // StoreUpload without a file name expects it).
    QString PackagePath(const QString &itemId);
    // Whether fileName is one the item's package may be stored under: "<itemId>.zip" or
    // "<itemId>.<serial>.zip", so a name read back from the database stays in the package folder.
    static bool IsPackageFileName(const QString &itemId, const QString &fileName);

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
    bool Exec(const char *sql);
    bool Migrate();
    bool HasColumn(const char *table, const char *name);
    bool AddColumn(const char *addSql, const char *fillSql);
    bool Seed();
    std::optional<CServiceItem> FindItemLocked(const QString &itemId);
    std::optional<CServiceUser> FindUserWhere(const char *sql, const QString &value);
    // The path of one of the item's package file names; empty for any other name.
    QString PackageFilePath(const QString &itemId, const QString &fileName) const;
    // A package file name for the item's next upload that no file has.
    QString NextPackageFile(const CServiceItem &item) const;
    // The lock an item's uploads take while they replace its package and row.
    std::mutex &UploadLock(const QString &itemId);

    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_lock;
    QString m_packageFolder;
    std::array<std::mutex, 64> m_uploadLocks;
};
