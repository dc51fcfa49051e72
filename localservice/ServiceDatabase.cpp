/*
 * Keeps the service's users, categories, items, photos and comments in one SQLite file, and the
 * item packages as zip files in m_packageFolder. Each public method holds m_lock while it uses the
 * connection. Open holds it while it creates the schema, migrates older data folders and seeds
 * fixed rows, and the calls nested inside take it again. A package reaches an item through
 * StorePackage: the upload is renamed into the folder under a new serial name, StoreUpload
 * switches the row to that name in one transaction, and only then is the old file removed.
 * Reconcile squares rows with files after a stop, and OpenPackage follows a row that changed while
 * it was being read.
 */
#include "ServiceDatabase.h"

#include "ServiceKey.h"
#include "ServiceRows.h"
#include "SqliteStatement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcServiceDatabase, "vm.localservice.sqlite")

namespace {

using Statement = CSqliteStatement;
using Rows = CServiceRows;

// Every statement uses IF NOT EXISTS, so running this on each Open leaves existing tables and rows
// alone; columns added later come from Migrate. items uses AUTOINCREMENT, which is what makes the
// sqlite_sequence table that Seed writes.
const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  user_id TEXT PRIMARY KEY,
  service_key TEXT NOT NULL,
  pns_cd TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS categories(
  cate_id TEXT PRIMARY KEY,
  parent_id TEXT NOT NULL,
  type INTEGER NOT NULL,
  name TEXT NOT NULL,
  sort INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS items(
  item_no INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users(user_id),
  pns_cd TEXT NOT NULL,
  item_nm TEXT NOT NULL DEFAULT '',
  cate_nm TEXT NOT NULL DEFAULT '',
  explanation TEXT NOT NULL DEFAULT '',
  thumbnail TEXT NOT NULL DEFAULT '',
  use_typ TEXT NOT NULL DEFAULT 'T',
  photo_cnt INTEGER NOT NULL DEFAULT 0,
  measured_cnt INTEGER NOT NULL DEFAULT 0,
  key1 TEXT NOT NULL DEFAULT '',
  key2 TEXT NOT NULL DEFAULT '',
  key3 TEXT NOT NULL DEFAULT '',
  package_size INTEGER NOT NULL DEFAULT 0,
  reg_dtm TEXT NOT NULL DEFAULT '',
  uploaded INTEGER NOT NULL DEFAULT 0,
  package_file TEXT NOT NULL DEFAULT '',
  html_description TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS items_by_partner ON items(pns_cd, uploaded, item_no);
CREATE TABLE IF NOT EXISTS photos(
  item_no INTEGER NOT NULL REFERENCES items(item_no),
  number INTEGER NOT NULL,
  member TEXT NOT NULL,
  width_px INTEGER NOT NULL,
  height_px INTEGER NOT NULL,
  x1 REAL NOT NULL, y1 REAL NOT NULL, x2 REAL NOT NULL, y2 REAL NOT NULL,
  length_mm REAL NOT NULL,
  PRIMARY KEY(item_no, number));
CREATE TABLE IF NOT EXISTS comments(
  comment_no INTEGER PRIMARY KEY AUTOINCREMENT,
  item_no INTEGER NOT NULL REFERENCES items(item_no),
  cmt_typ TEXT NOT NULL,
  sns_user_id TEXT NOT NULL,
  sns_user_nm TEXT NOT NULL,
  sns_id TEXT NOT NULL,
  sns_image TEXT NOT NULL,
  reg_dtm TEXT NOT NULL,
  client TEXT NOT NULL DEFAULT '');
)sql";

// This column order is what ReadItem reads by index; the two change together.
const char *const kItemColumns
    = "item_no, user_id, pns_cd, item_nm, cate_nm, explanation, thumbnail, use_typ, photo_cnt, "
      "measured_cnt, key1, key2, key3, package_size, reg_dtm, uploaded, package_file, "
      "html_description";

// Reads a row selected with kItemColumns, by position. item_no becomes the decimal item id, and an
// empty use_typ reads as T, the column default.
CServiceItem ReadItem(const Statement &s)
{
    CServiceItem item;
    item.itemId = QString::number(s.integer(0));
    item.userId = s.text(1);
    item.pnsCd = s.text(2);
    item.itemNm = s.text(3);
    item.cateNm = s.text(4);
    item.explanation = s.text(5);
    item.thumbnail = s.text(6);
    const QString typ = s.text(7);
    item.useTyp = typ.isEmpty() ? QChar(u'T') : typ.at(0);
    item.photoCnt = static_cast<int>(s.integer(8));
    item.measuredCnt = static_cast<int>(s.integer(9));
    item.key1 = s.text(10);
    item.key2 = s.text(11);
    item.key3 = s.text(12);
    item.packageSize = s.integer(13);
    item.regDtm = s.text(14);
    item.uploaded = s.integer(15) != 0;
    item.packageFile = s.text(16);
    item.htmlDescription = s.text(17);
    return item;
}

} // namespace

CServiceDatabase::~CServiceDatabase()
{
    Close();
}

// Leaves m_db null, so later calls find no connection and return their empty results; a second
// call does nothing.
void CServiceDatabase::Close()
{
    std::lock_guard guard(m_lock);
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

// Runs one or more statements that return no rows and reports only success; callers read the
// reason afterwards with sqlite3_errmsg. Callers here already hold m_lock.
bool CServiceDatabase::Exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A connection already open is closed first, so Open can switch to another file.
bool CServiceDatabase::Open(const QString &path, QString *error)
{
    std::lock_guard guard(m_lock);
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    const QByteArray file = path.toUtf8();
    // NOFOLLOW makes the open fail when the path is a symbolic link. sqlite3_open_v2 can fail and
    // still return a handle, so its message is read before Close releases it.
    if (sqlite3_open_v2(file.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("cannot open the database %1: %2")
                         .arg(path, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "no memory"));
        Close();
        return false;
    }
    // Waits up to five seconds on a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(m_db, 5000);
    if (!Exec("PRAGMA foreign_keys = ON;") || !Exec(kSchema) || !Migrate() || !Seed()) {
        if (error)
            *error = QStringLiteral("cannot prepare the database %1: %2")
                         .arg(path, QString::fromUtf8(sqlite3_errmsg(m_db)));
        Close();
        return false;
    }
    return true;
}

bool CServiceDatabase::HasColumn(const char *table, const char *name)
{
    Statement columns(m_db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
    columns.bind(1, QString::fromLatin1(table)).bind(2, QString::fromLatin1(name));
    return columns.step() == SQLITE_ROW && columns.integer(0) > 0;
}

// Adding a column and filling it share one transaction. If the ALTER committed and the fill then
// failed, HasColumn would report the column on the next Open and the fill would never run again.
// fillSql may be null.
bool CServiceDatabase::AddColumn(const char *addSql, const char *fillSql)
{
    if (!Exec("BEGIN"))
        return false;
    if (!Exec(addSql) || (fillSql && !Exec(fillSql)) || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return false;
    }
    return true;
}

bool CServiceDatabase::Migrate()
{
    // A data folder from before package files were named per upload kept each item's package
    // as "<itemId>.zip"; its rows adopt that name.
    if (!HasColumn("items", "package_file")
        && !AddColumn("ALTER TABLE items ADD COLUMN package_file TEXT NOT NULL DEFAULT ''",
                      "UPDATE items SET package_file = item_no || '.zip' WHERE uploaded = 1"))
        return false;
    // Items stored before the HTML description was kept show none until their next upload.
    if (!HasColumn("items", "html_description")
        && !AddColumn("ALTER TABLE items ADD COLUMN html_description TEXT NOT NULL DEFAULT ''",
                      nullptr))
        return false;
    // Comments stored before senders were bounded count for no sender.
    if (!HasColumn("comments", "client")
        && !AddColumn("ALTER TABLE comments ADD COLUMN client TEXT NOT NULL DEFAULT ''", nullptr))
        return false;
    // Indexes for the per-item count and the per-client hourly count in AddComment; they come
    // after the migrations because the client column may only now exist.
    return Exec("CREATE INDEX IF NOT EXISTS comments_by_item ON comments(item_no);"
                "CREATE INDEX IF NOT EXISTS comments_by_client ON comments(client, reg_dtm);");
}

bool CServiceDatabase::Seed()
{
    if (!Exec("BEGIN"))
        return false;
    bool ok = true;
    const QList<CServiceRows::SeedCategory> categories = Rows::SeedCategories();
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const CServiceRows::SeedCategory &c = categories.at(i);
        // INSERT OR IGNORE keeps rows already present, so seeding on every Open neither duplicates
        // nor overwrites categories. sort is the position in the seed list.
        Statement s(m_db,
                    "INSERT OR IGNORE INTO categories(cate_id, parent_id, type, name, sort) "
                    "VALUES(?, ?, ?, ?, ?)");
        s.bind(1, c.id)
            .bind(2, c.parent)
            .bind(3, static_cast<qint64>(c.type))
            .bind(4, c.name)
            .bind(5, static_cast<qint64>(i));
        // After a failure the remaining statements are not stepped, and the whole batch is rolled
        // back below.
        ok = ok && s.step() == SQLITE_DONE;
    }
    // The sequence starts so that the first item gets kFirstItemNo.
    Statement seq(m_db, "SELECT COUNT(*) FROM sqlite_sequence WHERE name = 'items'");
    // Only when items has no sequence row yet. Seeding it with kFirstItemNo − 1 makes
    // AUTOINCREMENT hand out kFirstItemNo next; later Opens find the row and leave it.
    if (seq.step() == SQLITE_ROW && seq.integer(0) == 0) {
        Statement init(m_db, "INSERT INTO sqlite_sequence(name, seq) VALUES('items', ?)");
        init.bind(1, Rows::kFirstItemNo - 1);
        ok = ok && init.step() == SQLITE_DONE;
    }
    if (!ok) {
        Exec("ROLLBACK");
        return false;
    }
    if (!Exec("COMMIT"))
        return false;
    // The demo account the README names; added once, never overwritten.
    if (!FindUser(QLatin1String(Rows::kDemoUserId)))
        AddUser(QLatin1String(Rows::kDemoUserId), QLatin1String(Rows::kDemoPassword),
                QLatin1String(Rows::kDemoPnsCd));
    return true;
}

// Stores MakeServiceKey's result for the id and password, not the password itself. Fails on an
// empty id or code, and on a user_id or pns_cd already taken, through the table's key and UNIQUE
// constraint.
bool CServiceDatabase::AddUser(const QString &userId, const QString &password, const QString &pnsCd)
{
    std::lock_guard guard(m_lock);
    if (!m_db || userId.isEmpty() || pnsCd.isEmpty())
        return false;
    Statement s(m_db, "INSERT INTO users(user_id, service_key, pns_cd) VALUES(?, ?, ?)");
    s.bind(1, userId).bind(2, MakeServiceKey(userId, password)).bind(3, pnsCd);
    return s.step() == SQLITE_DONE;
}

// sql must select user_id, service_key and pns_cd in that order and take one parameter; the first
// matching row is returned.
std::optional<CServiceUser> CServiceDatabase::FindUserWhere(const char *sql, const QString &value)
{
    std::lock_guard guard(m_lock);
    if (!m_db)
        return std::nullopt;
    Statement s(m_db, sql);
    s.bind(1, value);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return CServiceUser {s.text(0), s.text(1), s.text(2)};
}

std::optional<CServiceUser> CServiceDatabase::FindUser(const QString &userId)
{
    return FindUserWhere("SELECT user_id, service_key, pns_cd FROM users WHERE user_id = ?",
                         userId);
}

std::optional<CServiceUser> CServiceDatabase::FindUserByPnsCd(const QString &pnsCd)
{
    return FindUserWhere("SELECT user_id, service_key, pns_cd FROM users WHERE pns_cd = ?", pnsCd);
}

// Children of parentId in seed order; an unknown parent gives an empty list.
QList<CServiceCategory> CServiceDatabase::Categories(const QString &parentId)
{
    std::lock_guard guard(m_lock);
    QList<CServiceCategory> out;
    if (!m_db)
        return out;
    Statement s(m_db,
                "SELECT cate_id, type, name FROM categories WHERE parent_id = ? ORDER BY sort");
    s.bind(1, parentId);
    while (s.step() == SQLITE_ROW)
        out.append({s.text(0), static_cast<int>(s.integer(1)), s.text(2)});
    return out;
}

// Creates a row with only its owner and partner code. Every other column keeps its default until
// an upload, and since uploaded stays 0, ListItems skips the item. Returns the new item_no as
// text, or empty on failure.
QString CServiceDatabase::NewItem(const QString &userId, const QString &pnsCd)
{
    std::lock_guard guard(m_lock);
    if (!m_db)
        return QString();
    Statement s(m_db, "INSERT INTO items(user_id, pns_cd) VALUES(?, ?)");
    s.bind(1, userId).bind(2, pnsCd);
    if (s.step() != SQLITE_DONE)
        return QString();
    return QString::number(sqlite3_last_insert_rowid(m_db));
}

// The caller holds m_lock. An id that Rows::ItemNo does not accept finds nothing, without a query.
std::optional<CServiceItem> CServiceDatabase::FindItemLocked(const QString &itemId)
{
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    if (!m_db || !no)
        return std::nullopt;
    const QByteArray sql = QByteArray("SELECT ") + kItemColumns + " FROM items WHERE item_no = ?";
    Statement s(m_db, sql.constData());
    s.bind(1, *no);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return ReadItem(s);
}

std::optional<CServiceItem> CServiceDatabase::FindItem(const QString &itemId)
{
    std::lock_guard guard(m_lock);
    return FindItemLocked(itemId);
}

// Rewrites the row for a package kept under its current name, or under "<itemId>.zip" when none is
// named yet; no file is touched here.
std::optional<CServiceItem> CServiceDatabase::StoreUpload(const QString &itemId, qint64 packageSize,
                                                          const CServiceItemSummary &summary,
                                                          const QList<CServicePhoto> &photos)
{
    std::lock_guard guard(m_lock);
    const std::optional<CServiceItem> item = FindItemLocked(itemId);
    if (!item)
        return std::nullopt;
    const QString file
        = item->packageFile.isEmpty() ? item->itemId + QStringLiteral(".zip") : item->packageFile;
    // The inner overload takes m_lock again and reads the item again within the same hold, so the
    // name chosen here is the one it stores.
    return StoreUpload(itemId, file, packageSize, summary, photos);
}

std::optional<CServiceItem>
CServiceDatabase::StoreUpload(const QString &itemId, const QString &packageFile, qint64 packageSize,
                              const CServiceItemSummary &summary,
                              const QList<CServicePhoto> &photos, QString *replacedFile)
{
    std::lock_guard guard(m_lock);
    std::optional<CServiceItem> item = FindItemLocked(itemId);
    if (!item || packageFile.isEmpty())
        return std::nullopt;
    // Keys are drawn only on the first upload. Later uploads keep them, since an item with key1
    // set keeps all three.
    if (item->key1.isEmpty()) {
        item->key1 = Rows::RandomKey();
        item->key2 = Rows::RandomKey();
        item->key3 = Rows::RandomKey();
    }
    if (!Exec("BEGIN"))
        return std::nullopt;
    // FindItemLocked accepted itemId, so it parses as the row's item_no.
    const qint64 itemNo = itemId.toLongLong();
    bool ok;
    {
        Statement s(m_db,
                    "UPDATE items SET item_nm = ?, cate_nm = ?, explanation = ?, use_typ = ?, "
                    "photo_cnt = ?, measured_cnt = ?, key1 = ?, key2 = ?, key3 = ?, "
                    "package_size = ?, reg_dtm = ?, thumbnail = ?, uploaded = 1, package_file = ?, "
                    "html_description = ? WHERE item_no = ?");
        s.bind(1, summary.itemNm)
            .bind(2, summary.cateNm)
            .bind(3, summary.explanation)
            .bind(4, QString(summary.useTyp))
            .bind(5, static_cast<qint64>(summary.photoCnt))
            .bind(6, static_cast<qint64>(summary.measuredCnt))
            .bind(7, item->key1)
            .bind(8, item->key2)
            .bind(9, item->key3)
            .bind(10, packageSize)
            .bind(11, Rows::Now())
            .bind(12, summary.thumbnail)
            .bind(13, packageFile)
            .bind(14, summary.htmlDescription)
            .bind(15, itemNo);
        ok = s.step() == SQLITE_DONE;
        // The old photo rows go before the new set is inserted, so the item's photos are exactly
        // those of this upload.
        Statement clear(m_db, "DELETE FROM photos WHERE item_no = ?");
        clear.bind(1, itemNo);
        ok = ok && clear.step() == SQLITE_DONE;
    }
    // A failed insert stops the loop, and with ok false the transaction is rolled back below; the
    // row then keeps its previous upload.
    for (const CServicePhoto &photo : photos) {
        if (!ok)
            break;
        Statement s(m_db,
                    "INSERT INTO photos(item_no, number, member, width_px, height_px, x1, y1, x2, "
                    "y2, length_mm) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, itemNo)
            .bind(2, static_cast<qint64>(photo.number))
            .bind(3, photo.member)
            .bind(4, static_cast<qint64>(photo.widthPx))
            .bind(5, static_cast<qint64>(photo.heightPx))
            .bind(6, photo.x1)
            .bind(7, photo.y1)
            .bind(8, photo.x2)
            .bind(9, photo.y2)
            .bind(10, photo.lengthMm);
        ok = s.step() == SQLITE_DONE;
    }
    if (!ok || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return std::nullopt;
    }
    // Set only after the commit: the name the row held before, which may be empty or equal to
    // packageFile. StorePackage removes that file.
    if (replacedFile)
        *replacedFile = item->packageFile;
    // Read again so the result carries what was stored, reg_dtm included.
    return FindItemLocked(itemId);
}

// Maps item id to package file name for every row that names a file; Reconcile works from this
// map.
QHash<QString, QString> CServiceDatabase::PackageFiles()
{
    std::lock_guard guard(m_lock);
    QHash<QString, QString> out;
    if (!m_db)
        return out;
    Statement s(m_db, "SELECT item_no, package_file FROM items WHERE package_file <> ''");
    while (s.step() == SQLITE_ROW)
        out.insert(QString::number(s.integer(0)), s.text(1));
    return out;
}

// Clears what an upload wrote about the package and deletes its photos in one transaction. The
// name, category, explanation, description, keys and comments stay.
bool CServiceDatabase::ForgetPackage(const QString &itemId)
{
    std::lock_guard guard(m_lock);
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    if (!m_db || !no || !Exec("BEGIN"))
        return false;
    bool ok;
    {
        Statement row(m_db,
                      "UPDATE items SET uploaded = 0, package_file = '', package_size = 0, "
                      "thumbnail = '', photo_cnt = 0, measured_cnt = 0 WHERE item_no = ?");
        row.bind(1, *no);
        Statement photos(m_db, "DELETE FROM photos WHERE item_no = ?");
        photos.bind(1, *no);
        ok = row.step() == SQLITE_DONE && photos.step() == SQLITE_DONE;
    }
    if (!ok || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return false;
    }
    return true;
}

// Ordered by photo number; empty for an unknown or unparsable id.
QList<CServicePhoto> CServiceDatabase::Photos(const QString &itemId)
{
    std::lock_guard guard(m_lock);
    QList<CServicePhoto> out;
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    if (!m_db || !no)
        return out;
    Statement s(m_db,
                "SELECT number, member, width_px, height_px, x1, y1, x2, y2, length_mm "
                "FROM photos WHERE item_no = ? ORDER BY number");
    s.bind(1, *no);
    while (s.step() == SQLITE_ROW) {
        CServicePhoto photo;
        photo.number = static_cast<int>(s.integer(0));
        photo.member = s.text(1);
        photo.widthPx = static_cast<int>(s.integer(2));
        photo.heightPx = static_cast<int>(s.integer(3));
        photo.x1 = s.real(4);
        photo.y1 = s.real(5);
        photo.x2 = s.real(6);
        photo.y2 = s.real(7);
        photo.lengthMm = s.real(8);
        out.append(photo);
    }
    return out;
}

CServiceItemPage CServiceDatabase::ListItems(const QString &pnsCd, const QString &title,
                                             QChar useTyp, int page, int pageSize)
{
    std::lock_guard guard(m_lock);
    CServiceItemPage out;
    // A page or page size below 1 returns an empty page with zero counts.
    if (!m_db || page < 1 || pageSize < 1)
        return out;
    // A null useTyp binds an empty string, and "?3 = ''" then matches every type.
    const QString typ = useTyp.isNull() ? QString() : QString(useTyp);
    // Numbered parameters let the count and the page query share this clause and bind the same
    // values.
    const char *const where = " FROM items WHERE pns_cd = ?1 AND uploaded = 1"
                              " AND item_nm LIKE ?2 ESCAPE '\\'"
                              " AND (?3 = '' OR use_typ = ?3)";
    const QByteArray countSql = QByteArray("SELECT COUNT(*)") + where;
    Statement count(m_db, countSql.constData());
    // Rows::ContainsPattern turns the title into the LIKE pattern, which is matched with backslash
    // as its escape character.
    count.bind(1, pnsCd).bind(2, Rows::ContainsPattern(title)).bind(3, typ);
    if (count.step() != SQLITE_ROW)
        return out;
    out.totCnt = static_cast<int>(count.integer(0));
    out.pageSize = pageSize;
    out.curPageNo = page;
    // Rounded up: 45 items in pages of 20 give maxPage 3, and no items give 0.
    out.maxPage = (out.totCnt + pageSize - 1) / pageSize;

    const QByteArray pageSql = QByteArray("SELECT ") + kItemColumns + where
        + " ORDER BY item_no DESC LIMIT ?4 OFFSET ?5";
    Statement s(m_db, pageSql.constData());
    // Newest first, by descending item_no. The offset is computed in qint64: page 3 of 20 skips 40
    // rows.
    s.bind(1, pnsCd)
        .bind(2, Rows::ContainsPattern(title))
        .bind(3, typ)
        .bind(4, static_cast<qint64>(pageSize))
        .bind(5, static_cast<qint64>(page - 1) * pageSize);
    while (s.step() == SQLITE_ROW)
        out.items.append(ReadItem(s));
    return out;
}

CommentOutcome CServiceDatabase::AddComment(const QString &itemId, const QString &cmtTyp,
                                            const QString &snsUserId, const QString &snsUserNm,
                                            const QString &snsId, const QString &snsImage,
                                            const QString &client)
{
    std::lock_guard guard(m_lock);
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    // Fails for a malformed id or an item that does not exist.
    if (!m_db || !no || !FindItemLocked(itemId))
        return CommentOutcome::Failed;
    Statement perItem(m_db, "SELECT COUNT(*) FROM comments WHERE item_no = ?");
    perItem.bind(1, *no);
    if (perItem.step() != SQLITE_ROW)
        return CommentOutcome::Failed;
    // At or above m_maxCommentsPerItem the comment is refused with ItemFull.
    if (perItem.integer(0) >= m_maxCommentsPerItem)
        return CommentOutcome::ItemFull;
    const QString now = Rows::Now();
    // Comments of this client with a reg_dtm after hourAgo count toward
    // m_maxCommentsPerClientHour. Counting and inserting happen under one hold of m_lock, so two
    // calls on this object cannot both pass a cap that has one place left.
    const QString hourAgo = Rows::Now(3600);
    Statement perClient(m_db, "SELECT COUNT(*) FROM comments WHERE client = ? AND reg_dtm > ?");
    perClient.bind(1, client).bind(2, hourAgo);
    if (perClient.step() != SQLITE_ROW)
        return CommentOutcome::Failed;
    if (perClient.integer(0) >= m_maxCommentsPerClientHour)
        return CommentOutcome::ClientBusy;
    Statement s(m_db,
                "INSERT INTO comments(item_no, cmt_typ, sns_user_id, sns_user_nm, sns_id, "
                "sns_image, reg_dtm, client) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, *no)
        .bind(2, cmtTyp)
        .bind(3, snsUserId)
        .bind(4, snsUserNm)
        .bind(5, snsId)
        .bind(6, snsImage)
        .bind(7, now)
        .bind(8, client);
    return s.step() == SQLITE_DONE ? CommentOutcome::Stored : CommentOutcome::Failed;
}

// Returns 0 both for an item without comments and on any failure.
int CServiceDatabase::CommentCount(const QString &itemId)
{
    std::lock_guard guard(m_lock);
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    if (!m_db || !no)
        return 0;
    Statement s(m_db, "SELECT COUNT(*) FROM comments WHERE item_no = ?");
    s.bind(1, *no);
    return s.step() == SQLITE_ROW ? static_cast<int>(s.integer(0)) : 0;
}

// Oldest first, by comment_no.
QList<CServiceComment> CServiceDatabase::Comments(const QString &itemId)
{
    std::lock_guard guard(m_lock);
    QList<CServiceComment> comments;
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    if (!m_db || !no)
        return comments;
    Statement s(m_db,
                "SELECT cmt_typ, sns_user_id, sns_user_nm, sns_id, sns_image FROM comments "
                "WHERE item_no = ? ORDER BY comment_no");
    s.bind(1, *no);
    while (s.step() == SQLITE_ROW)
        comments.append({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    return comments;
}

// Accepts "<itemId>.zip" or "<itemId>.<1 to 18 digits>.zip": for item 1000001, "1000001.zip" and
// "1000001.12.zip" pass, while "1000001..zip" and "1000001.x.zip" fail. Eighteen digits keep a
// serial within qint64 for NextPackageFile.
bool CServiceDatabase::IsPackageFileName(const QString &itemId, const QString &fileName)
{
    if (!Rows::ItemNo(itemId) || !fileName.startsWith(itemId + u'.')
        || !fileName.endsWith(QLatin1String(".zip")))
        return false;
    if (fileName.size() == itemId.size() + 4)
        return true; // "<itemId>.zip"
    // The length of what lies between "<itemId>." and ".zip"; "1000001..zip" gives 0.
    const qsizetype serialLength = fileName.size() - itemId.size() - 5;
    if (serialLength < 1 || serialLength > 18)
        return false;
    const QStringView serial = QStringView(fileName).mid(itemId.size() + 1, serialLength);
    for (const QChar c : serial) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Empty for any name IsPackageFileName refuses; every caller treats empty as no file.
QString CServiceDatabase::PackageFilePath(const QString &itemId, const QString &fileName) const
{
    return IsPackageFileName(itemId, fileName) ? m_packageFolder + u'/' + fileName : QString();
}

QString CServiceDatabase::PackagePath(const QString &itemId)
{
    // Item ids are digits only (checked where they come in), so the name stays in the folder.
    const std::optional<CServiceItem> item = FindItem(itemId);
    // Falls back to "<itemId>.zip" when the item is unknown or its row names no acceptable file.
    const QString named = item ? PackageFilePath(itemId, item->packageFile) : QString();
    return named.isEmpty() ? m_packageFolder + u'/' + itemId + QStringLiteral(".zip") : named;
}

// The serial continues from the current name: no name or "7.zip" gives "7.1.zip", and "7.3.zip"
// gives "7.4.zip", or a higher serial when that file already exists.
QString CServiceDatabase::NextPackageFile(const CServiceItem &item) const
{
    qint64 serial = 0;
    const qsizetype serialLength = item.packageFile.size() - item.itemId.size() - 5;
    if (serialLength > 0 && IsPackageFileName(item.itemId, item.packageFile))
        serial
            = QStringView(item.packageFile).mid(item.itemId.size() + 1, serialLength).toLongLong();
    // A file of the next name can only be one an upload cut off by a stop left before the row
    // named it; it is passed over rather than replaced all the same.
    QString name;
    do {
        name = QStringLiteral("%1.%2.zip").arg(item.itemId).arg(++serial);
    } while (QFileInfo::exists(m_packageFolder + u'/' + name));
    return name;
}

std::mutex &CServiceDatabase::UploadLock(const QString &itemId)
{
    // Picks one of a fixed set of mutexes by the id's hash. One item always maps to the same
    // mutex, while different items may share one and then wait for each other.
    return m_uploadLocks[qHash(itemId) % m_uploadLocks.size()];
}

void CServiceDatabase::Reconcile()
{
    // An upload stores its package under a new name, switches the row to it in one transaction
    // and then removes the old file; a stop in between leaves one file more than the rows name.
    QSet<QString> named;
    const QHash<QString, QString> files = PackageFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = PackageFilePath(it.key(), it.value());
        const QFileInfo file(path);
        // A row keeps its package only if the name passes IsPackageFileName and the file is a
        // regular file, not a symbolic link.
        if (!path.isEmpty() && file.isFile() && !file.isSymLink()) {
            named.insert(it.value());
            continue;
        }
        qCWarning(lcServiceDatabase, "the package of item %s is missing; the item has none now",
                  qPrintable(it.key()));
        // Otherwise ForgetPackage clears the row, so the item reads as not uploaded.
        if (!ForgetPackage(it.key()))
            qCWarning(lcServiceDatabase, "cannot record that item %s has no package",
                      qPrintable(it.key()));
    }
    // Only names of the two package forms are candidates; other files in the folder are left
    // alone. Any file of package form that no row kept above is removed, including one whose row
    // was just cleared.
    static const QRegularExpression packageName(
        QStringLiteral("^[0-9]{1,18}(\\.[0-9]{1,18})?\\.zip$"));
    QDir folder(m_packageFolder);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (packageName.match(name).hasMatch() && !named.contains(name)) {
            qCInfo(lcServiceDatabase, "removing the package file %s no item names",
                   qPrintable(name));
            folder.remove(name);
        }
    }
}

std::optional<CServiceItem> CServiceDatabase::StorePackage(const QString &itemId,
                                                           const QString &incomingPath, qint64 size,
                                                           const CServiceItemSummary &summary,
                                                           const QList<CServicePhoto> &photos)
{
    // One upload of an item at a time stores its package and switches the row, so the row always
    // describes the package that is stored: the last to get here wins both. The package goes in
    // under a name of its own and the row names it in the transaction that writes the rest of
    // the upload; the old file goes only after that committed. A stop at any moment leaves the
    // row naming a whole package and at most one file no row names, which the next start
    // removes.
    std::lock_guard guard(UploadLock(itemId));
    // Read under the upload lock, so the next name follows the one the last finished upload of
    // this item stored.
    const std::optional<CServiceItem> current = FindItem(itemId);
    if (!current)
        return std::nullopt;
    const QString fileName = NextPackageFile(*current);
    const QString target = PackageFilePath(itemId, fileName);
    // rename moves the file without copying it. On failure the incoming file stays where it was
    // and nothing is stored.
    if (std::rename(QFile::encodeName(incomingPath).constData(),
                    QFile::encodeName(target).constData())
        != 0) {
        qCWarning(lcServiceDatabase, "cannot move the upload of item %s into the package folder",
                  qPrintable(itemId));
        return std::nullopt;
    }
    QString replaced;
    std::optional<CServiceItem> stored
        = StoreUpload(itemId, fileName, size, summary, photos, &replaced);
    if (!stored) {
        // The row still names the old package, so only the new file is removed.
        QFile::remove(target);
        return std::nullopt;
    }
    // An empty previous name, or one equal to the new name, removes nothing; PackageFilePath gives
    // empty for the empty name.
    if (replaced != fileName && !PackageFilePath(itemId, replaced).isEmpty())
        QFile::remove(PackageFilePath(itemId, replaced));
    return stored;
}

bool CServiceDatabase::OpenPackage(const CServiceItem &item,
                                   const std::function<bool(const QString &)> &open)
{
    // An upload committing meanwhile removes the file the row named a moment before; the row is
    // then read again for the file that replaced it.
    QString name = item.packageFile;
    // At most four tries; open returns true once it has opened the path it was given.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString path = PackageFilePath(item.itemId, name);
        if (path.isEmpty())
            return false;
        if (open(path))
            return true;
        const std::optional<CServiceItem> now = FindItem(item.itemId);
        // Gives up when the item is gone, no longer uploaded, or still names the file that just
        // failed to open, since reading the row again could not find another.
        if (!now || !now->uploaded || now->packageFile == name)
            return false;
        name = now->packageFile;
    }
    return false;
}
