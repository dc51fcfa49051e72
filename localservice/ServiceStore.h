#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

struct CServiceUser
{
    QString userId;
    QString serviceKey; // MakeServiceKey of id and password; the password itself is never kept
    QString pnsCd;
};

struct CServiceCategory
{
    QString id;
    int type = 0; // 1: has sub-categories, 2: a leaf
    QString name;
};

// One product on the service. An item exists from the moment its key is handed out; it has a
// package (and shows in lists) once one was uploaded.
struct CServiceItem
{
    QString itemId;
    QString userId;
    QString pnsCd;
    QString itemNm;
    QString cateNm;
    QString explanation;
    QString thumbnail;
    QChar useTyp = u'T'; // 'Y' public, 'N' private, 'T' temporarily saved
    int photoCnt = 0;
    int measuredCnt = 0;
    QString key1;
    QString key2;
    QString key3;
    qint64 packageSize = 0;
    QString regDtm; // "yyyy-MM-dd hh:mm:ss" of the last upload, UTC
    bool uploaded = false;
    // The stored package's file name in the service's package folder; empty while it has none.
    QString packageFile;
    // The seller's HTML description as the package carried it (unsanitised; pages clean it).
    QString htmlDescription;
};

// What an uploaded package says about its product, stored beside the item.
struct CServiceItemSummary
{
    QString itemNm;
    QString cateNm;
    QString explanation;
    QString thumbnail; // member name of the first photograph's thumbnail rendition, or empty
    QString htmlDescription;
    QChar useTyp = u'Y';
    int photoCnt = 0;
    int measuredCnt = 0;
};

// One photograph of a stored package, as its pages show it.
struct CServicePhoto
{
    int number = 0; // from 1, in product order
    QString member; // its full image inside the stored package, "<itemId>_nnnn.vmi"
    int widthPx = 0; // upright pixel size of that image
    int heightPx = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // the measuring line in image pixels
    double lengthMm = 0; // 0 when never measured
};

struct CServiceItemPage
{
    int totCnt = 0;
    int pageSize = 0;
    int curPageNo = 0;
    int maxPage = 0;
    QList<CServiceItem> items;
};

// One social comment on an item, as registered.
struct CServiceComment
{
    QString cmtTyp;
    QString snsUserId;
    QString snsUserNm;
    QString snsId;
    QString snsImage;
};

// What became of a comment sent for registration.
enum class CommentOutcome {
    Stored,
    ItemFull, // the item holds as many comments as it may
    ClientBusy, // the sender registered as many as it may for now
    Failed,
};

// Where the service keeps its users, categories, items, comments and packages. Two kinds: a
// SQLite database with a folder of package files on one machine (CServiceDatabase), and a
// PostgreSQL database holding the packages too, shared by any number of service processes
// (CPostgresStore). Every operation may be called from several server threads at once.
class CServiceStore
{
public:
    // Comments an item keeps, and comments one sender may register within an hour: comments
    // come from anonymous pages, so both are bounded.
    static constexpr int kMaxCommentsPerItem = 1000;
    static constexpr int kMaxCommentsPerClientHour = 60;

    virtual ~CServiceStore() = default;

    // Other bounds than the ones above (for tests).
    void SetCommentBounds(int perItem, int perClientHour)
    {
        m_maxCommentsPerItem = perItem;
        m_maxCommentsPerClientHour = perClientHour;
    }

    virtual bool AddUser(const QString &userId, const QString &password, const QString &pnsCd) = 0;
    virtual std::optional<CServiceUser> FindUser(const QString &userId) = 0;
    virtual std::optional<CServiceUser> FindUserByPnsCd(const QString &pnsCd) = 0;

    // The categories directly below parentId ("0" for the top level), in display order.
    virtual QList<CServiceCategory> Categories(const QString &parentId) = 0;

    // A new, unique item id owned by the user; empty on failure. Ids are never reused.
    virtual QString NewItem(const QString &userId, const QString &pnsCd) = 0;
    virtual std::optional<CServiceItem> FindItem(const QString &itemId) = 0;
    // FindUser and FindItem at once, for a request naming both; a store over a network looks
    // both up in one round trip.
    virtual std::pair<std::optional<CServiceUser>, std::optional<CServiceItem>>
    FindUserAndItem(const QString &userId, const QString &itemId)
    {
        return {FindUser(userId), FindItem(itemId)};
    }
    // Records an upload's row alone, as if its package were stored: size, summary, time, and
    // the viewer keys (made on the first upload and kept afterwards); the package's
    // photographs replace the ones stored before, in the same transaction. Returns the item as
    // stored.
    virtual std::optional<CServiceItem> StoreUpload(const QString &itemId, qint64 packageSize,
                                                    const CServiceItemSummary &summary,
                                                    const QList<CServicePhoto> &photos = {})
        = 0;
    // Stores the checked package in the file at incomingPath (which the store may move or
    // remove) as the item's package and records the upload as StoreUpload does, all or nothing:
    // a stop at any moment leaves the item with its earlier package and row, or with both new.
    // Uploads of one item racing each other end with one of them stored whole.
    virtual std::optional<CServiceItem>
    StorePackage(const QString &itemId, const QString &incomingPath, qint64 size,
                 const CServiceItemSummary &summary, const QList<CServicePhoto> &photos)
        = 0;
    // Hands open a local path holding the item's stored package until it returns true; false
    // when the item has no package or none can be opened. The package stays readable through
    // what open opened, even once a re-upload replaces it.
    virtual bool OpenPackage(const CServiceItem &item,
                             const std::function<bool(const QString &path)> &open)
        = 0;
    // The photographs of the item's last upload, in product order.
    virtual QList<CServicePhoto> Photos(const QString &itemId) = 0;
    // Uploaded items of one partner, newest first; title holds the search text (may be empty),
    // useTyp 0 means every visibility.
    virtual CServiceItemPage ListItems(const QString &pnsCd, const QString &title, QChar useTyp,
                                       int page, int pageSize)
        = 0;
    // Registers a comment from client (the sender's address), within the bounds above.
    virtual CommentOutcome AddComment(const QString &itemId, const QString &cmtTyp,
                                      const QString &snsUserId, const QString &snsUserNm,
                                      const QString &snsId, const QString &snsImage,
                                      const QString &client)
        = 0;
    virtual int CommentCount(const QString &itemId) = 0;
    // The item's comments in the order they came.
    virtual QList<CServiceComment> Comments(const QString &itemId) = 0;

protected:
    int m_maxCommentsPerItem = kMaxCommentsPerItem;
    int m_maxCommentsPerClientHour = kMaxCommentsPerClientHour;
};
