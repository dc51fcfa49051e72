/*
 * Keeps the service's users, categories, items, photographs and comments in PostgreSQL, and its
 * uploaded packages as large objects with a local file cache in front of them. Each operation
 * takes a pooled connection through a Lease, whose end rolls back any open transaction and then
 * pools or closes the connection; Acquire bounds the pool by kMaxConnections and waits for
 * returned ones. Each new connection prepares the statements of Prepared once, and the statements
 * of one step can go in a single pipelined round trip through RunTogether. An upload writes the
 * package, locks the item row, records the summary and photographs and commits; downloads go
 * through FetchPackage, which fills cache files named by item and large object, and TrimCache
 * keeps that cache within its bounds. Open must run first: it empties the cache folder and creates
 * the schema under an advisory lock.
 */
#include "PostgresStore.h"

#include "ServiceKey.h"
#include "ServiceRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <libpq/libpq-fs.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

// Warnings from this file go to this category, so they can be filtered apart from the rest of the
// service.
Q_LOGGING_CATEGORY(lcPostgresStore, "vm.localservice.postgres")

namespace {

using Rows = CServiceRows;

// Tables, made once by whichever process comes first (under kSchemaLock).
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
CREATE SEQUENCE IF NOT EXISTS items_item_no_seq START 100001;
CREATE TABLE IF NOT EXISTS items(
  item_no BIGINT PRIMARY KEY DEFAULT nextval('items_item_no_seq'),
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
  package_size BIGINT NOT NULL DEFAULT 0,
  reg_dtm TEXT NOT NULL DEFAULT '',
  uploaded INTEGER NOT NULL DEFAULT 0,
  package_oid OID,
  html_description TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS items_by_partner ON items(pns_cd, uploaded, item_no);
CREATE TABLE IF NOT EXISTS photos(
  item_no BIGINT NOT NULL REFERENCES items(item_no),
  number INTEGER NOT NULL,
  member TEXT NOT NULL,
  width_px INTEGER NOT NULL,
  height_px INTEGER NOT NULL,
  x1 DOUBLE PRECISION NOT NULL, y1 DOUBLE PRECISION NOT NULL,
  x2 DOUBLE PRECISION NOT NULL, y2 DOUBLE PRECISION NOT NULL,
  length_mm DOUBLE PRECISION NOT NULL,
  PRIMARY KEY(item_no, number));
CREATE TABLE IF NOT EXISTS comments(
  comment_no BIGSERIAL PRIMARY KEY,
  item_no BIGINT NOT NULL REFERENCES items(item_no),
  cmt_typ TEXT NOT NULL,
  sns_user_id TEXT NOT NULL,
  sns_user_nm TEXT NOT NULL,
  sns_id TEXT NOT NULL,
  sns_image TEXT NOT NULL,
  reg_dtm TEXT NOT NULL,
  client TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS comments_by_item ON comments(item_no);
CREATE INDEX IF NOT EXISTS comments_by_client ON comments(client, reg_dtm);
)sql";

// Advisory lock keys: the schema and seed, and one sender's comment count.
constexpr qint64 kSchemaLock = 0x766d736368656d61; // "vmschema"

// ReadItem reads these columns by their position here; the package oid is coalesced so an item
// without a package reads as 0 rather than null.
const char *const kItemColumns
    = "item_no, user_id, pns_cd, item_nm, cate_nm, explanation, thumbnail, use_typ, photo_cnt, "
      "measured_cnt, key1, key2, key3, package_size, reg_dtm, uploaded, "
      "COALESCE(package_oid, 0), html_description";
// The first column index after the item columns: FindUserAndItem puts the user there, and ListPage
// its total count.
constexpr int kItemColumnCount = 18;

// Pieces packages are written and read in.
constexpr int kPieceBytes = 256 * 1024;

// Lets std::unique_ptr free a result with PQclear, so every early return releases it.
struct ResultDeleter
{
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// One statement with text parameters; a null result stands for a failed connection.
Result Run(PGconn *conn, const char *sql, const QList<QByteArray> &params = {})
{
    // Parameters go as text with no lengths or formats, so each must be zero-terminated, as a
    // QByteArray's constData is.
    std::vector<const char *> values;
    values.reserve(static_cast<size_t>(params.size()));
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    // A null pointer comes back only when libpq could not produce a result at all; server errors
    // still yield a result whose status says so.
    Result r(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 0));
    return r;
}

// The statements requests run most, parsed and planned once per connection instead of once
// per request.
enum class Prepared {
    // The ordinal values give the statement names ("vm_0", "vm_1", ...), and None must stay last,
    // as PrepareStatements prepares every value below it.
    FindUser,
    FindUserByPnsCd,
    FindItem,
    FindUserAndItem,
    ListPage,
    CreatePackage,
    LockItem,
    RemoveEarlierPackage,
    RecordUpload,
    ClearPhotos,
    AddPhotos,
    None, // a statement sent as text
};

// Shared by ListPage and the separate count in ListItems, so both filter alike: $2 is a LIKE
// pattern with backslash as escape, and an empty $3 matches every use_typ.
const char *const kListWhere = " FROM items WHERE pns_cd = $1 AND uploaded = 1"
                               " AND item_nm LIKE $2 ESCAPE '\\'"
                               " AND ($3 = '' OR use_typ = $3)";

// Empty for None, which has no prepared form.
QByteArray PreparedSql(Prepared statement)
{
    switch (statement) {
    case Prepared::FindUser:
        return "SELECT user_id, service_key, pns_cd FROM users WHERE user_id = $1";
    case Prepared::FindUserByPnsCd:
        return "SELECT user_id, service_key, pns_cd FROM users WHERE pns_cd = $1";
    case Prepared::FindItem:
        return QByteArray("SELECT ") + kItemColumns + " FROM items WHERE item_no = $1";
    case Prepared::FindUserAndItem:
        // One row whatever is found: a missing user or item reads as nulls.
        return QByteArray("SELECT i.*, u.user_id, u.service_key, u.pns_cd FROM (SELECT 1) AS one "
                          "LEFT JOIN (SELECT ")
            + kItemColumns
            + " FROM items WHERE item_no = $2) AS i ON true LEFT JOIN users AS u ON u.user_id = $1";
    case Prepared::ListPage:
        // The page and the count in one statement, so they agree while uploads go on.
        return QByteArray("SELECT ") + kItemColumns + ", COUNT(*) OVER ()" + kListWhere
            + " ORDER BY item_no DESC LIMIT $4 OFFSET $5";
    case Prepared::CreatePackage:
        // Creates a large object holding the first piece and returns its oid; the 0 lets the
        // server choose the oid.
        return "SELECT lo_from_bytea(0, $1)";
    case Prepared::LockItem:
        // Locks the item row for the rest of the transaction and returns the package it named
        // before this upload, 0 when none.
        return "SELECT COALESCE(package_oid, 0) FROM items WHERE item_no = $1 FOR UPDATE";
    case Prepared::RemoveEarlierPackage:
        // Unlinks the old package only when a new one is given ($2 not 0) and the row names a
        // different one; with $2 = 0 nothing is removed.
        return "SELECT lo_unlink(package_oid) FROM items WHERE item_no = $1 AND $2::oid <> 0 "
               "AND package_oid <> $2::oid";
    // All three CASEs test key1, and SET expressions see the row as it was before the update, so
    // key2 and key3 are replaced exactly when key1 is; a $13 of 0 keeps the stored package_oid.
    case Prepared::RecordUpload:
        // The viewer keys are made on the first upload and kept afterwards.
        return "UPDATE items SET item_nm = $1, cate_nm = $2, explanation = $3, use_typ = $4, "
               "photo_cnt = $5, measured_cnt = $6, "
               "key1 = CASE WHEN key1 = '' THEN $7 ELSE key1 END, "
               "key2 = CASE WHEN key1 = '' THEN $8 ELSE key2 END, "
               "key3 = CASE WHEN key1 = '' THEN $9 ELSE key3 END, package_size = $10, "
               "reg_dtm = $11, thumbnail = $12, uploaded = 1, "
               "package_oid = COALESCE(NULLIF($13::oid, 0), package_oid), "
               "html_description = $14 WHERE item_no = $15 "
               "RETURNING user_id, pns_cd, key1, key2, key3, COALESCE(package_oid, 0)";
    case Prepared::ClearPhotos:
        return "DELETE FROM photos WHERE item_no = $1";
    // WriteUpload builds the nine arrays from the same photograph list, so unnest yields one row
    // per photograph, each with item $1.
    case Prepared::AddPhotos:
        // All photographs in one statement, as arrays of their columns.
        return "INSERT INTO photos(item_no, number, member, width_px, height_px, x1, y1, x2, y2, "
               "length_mm) SELECT $1, * FROM unnest($2::integer[], $3::text[], $4::integer[], "
               "$5::integer[], $6::float8[], $7::float8[], $8::float8[], $9::float8[], "
               "$10::float8[])";
    case Prepared::None:
        break;
    }
    return QByteArray();
}

QByteArray PreparedName(Prepared statement)
{
    // ListPage, the fifth value, is prepared as "vm_4".
    return "vm_" + QByteArray::number(static_cast<int>(statement));
}

// A statement of a batch, prepared or as text; the parameter at rawParam (if any) is sent as
// raw bytes.
struct Query
{
    // rawParam picks the one parameter sent in binary format, used for package bytes; -1 sends
    // every parameter as text.
    Query(Prepared prepared, QList<QByteArray> values, int raw = -1)
        : statement(prepared)
        , params(std::move(values))
        , rawParam(raw)
    { }
    Query(const char *text, QList<QByteArray> values, int raw = -1)
        : sql(text)
        , params(std::move(values))
        , rawParam(raw)
    { }

    // None sends the text in sql; any other value sends the statement by its prepared name.
    Prepared statement = Prepared::None;
    const char *sql = nullptr;
    QList<QByteArray> params;
    int rawParam = -1;
};

// Queues one statement without waiting for its answer; lengths are passed for every parameter, but
// libpq reads them only for the binary one.
bool Send(PGconn *conn, const Query &q)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (qsizetype i = 0; i < q.params.size(); ++i) {
        values.push_back(q.params.at(i).constData());
        lengths.push_back(static_cast<int>(q.params.at(i).size()));
        formats.push_back(i == q.rawParam ? 1 : 0);
    }
    const int count = static_cast<int>(values.size());
    if (q.statement != Prepared::None)
        return PQsendQueryPrepared(conn, PreparedName(q.statement).constData(), count,
                                   values.data(), lengths.data(), formats.data(), 0)
            == 1;
    return PQsendQueryParams(conn, q.sql, count, nullptr, values.data(), lengths.data(),
                             formats.data(), 0)
        == 1;
}

// Statements sent at once and answered at once, one round trip for all: under load every
// round trip waits for the database and this thread to be scheduled again. One result per
// statement, each null when it was not answered; a statement after a failed one is not run
// (its result is PGRES_PIPELINE_ABORTED). A connection the batch could not finish on stays in
// pipeline mode, so it is closed when returned to the pool.
std::vector<Result> RunTogether(PGconn *conn, const std::vector<Query> &queries)
{
    // Every result starts null, so an early return leaves unsent or unanswered statements reading
    // as failures in Check.
    std::vector<Result> results(queries.size());
    if (PQenterPipelineMode(conn) != 1)
        return results;
    for (const Query &q : queries) {
        if (!Send(conn, q))
            return results;
    }
    if (PQpipelineSync(conn) != 1)
        return results;
    // Each statement's results end with a null from PQgetResult; the inner loop reads up to it so
    // the next call returns the next statement's result.
    for (Result &result : results) {
        result.reset(PQgetResult(conn));
        if (!result)
            return results;
        // The end of this statement's results.
        while (PGresult *more = PQgetResult(conn))
            PQclear(more);
    }
    // Only a confirmed sync point ends pipeline mode; otherwise the connection stays in it and
    // Release closes it.
    const Result sync(PQgetResult(conn));
    if (sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC)
        PQexitPipelineMode(conn);
    return results;
}

// One prepared statement with text parameters.
Result Run(PGconn *conn, Prepared statement, const QList<QByteArray> &params)
{
    std::vector<const char *> values;
    values.reserve(static_cast<size_t>(params.size()));
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    return Result(PQexecPrepared(conn, PreparedName(statement).constData(),
                                 static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                                 0));
}

// Prepares every statement of Prepared on a new connection, in one round trip.
bool PrepareStatements(PGconn *conn)
{
    // Every prepare is queued, then one sync is sent; failing to queue any returns with the
    // connection still in pipeline mode, and Acquire then closes it.
    if (PQenterPipelineMode(conn) != 1)
        return false;
    constexpr int kCount = static_cast<int>(Prepared::None);
    for (int i = 0; i < kCount; ++i) {
        const auto statement = static_cast<Prepared>(i);
        if (PQsendPrepare(conn, PreparedName(statement).constData(),
                          PreparedSql(statement).constData(), 0, nullptr)
            != 1)
            return false;
    }
    if (PQpipelineSync(conn) != 1)
        return false;
    bool ok = true;
    // Results are read for all statements even after one failed, so the sync can still be reached;
    // ok records whether any failed.
    for (int i = 0; i < kCount; ++i) {
        const Result r(PQgetResult(conn));
        if (!r)
            return false;
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            qCWarning(lcPostgresStore, "preparing a statement failed: %s",
                      PQresultErrorMessage(r.get()));
            ok = false;
        }
        while (PGresult *more = PQgetResult(conn))
            PQclear(more);
    }
    const Result sync(PQgetResult(conn));
    // True only when every prepare succeeded and the connection left pipeline mode.
    return sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC
        && PQexitPipelineMode(conn) == 1 && ok;
}

// A null result or any other status, including that of a statement an aborted pipeline skipped,
// counts as failure.
bool Ok(const Result &r)
{
    if (!r)
        return false;
    const ExecStatusType status = PQresultStatus(r.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Logs why a statement failed, once, with the server's own words.
bool Check(PGconn *conn, const Result &r, const char *what)
{
    if (Ok(r))
        return true;
    // Without a result, the connection's own error message is all there is to log.
    qCWarning(lcPostgresStore, "%s failed: %s", what,
              r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn));
    return false;
}

QByteArray Utf8(const QString &text)
{
    return text.toUtf8();
}

QByteArray Number(qint64 value)
{
    return QByteArray::number(value);
}

// Seventeen significant digits let a double come back unchanged when the server parses the text.
QByteArray Real(double value)
{
    return QByteArray::number(value, 'g', 17);
}

QString Text(const Result &r, int row, int column)
{
    // PQgetlength gives the byte count, so the value is decoded without relying on its terminator.
    return QString::fromUtf8(PQgetvalue(r.get(), row, column), PQgetlength(r.get(), row, column));
}

qint64 Integer(const Result &r, int row, int column)
{
    // libpq returns an empty string for a null field, which converts to 0 here.
    return QByteArray(PQgetvalue(r.get(), row, column)).toLongLong();
}

double Double(const Result &r, int row, int column)
{
    return QByteArray(PQgetvalue(r.get(), row, column)).toDouble();
}

CServiceItem ReadItem(const Result &r, int row)
{
    CServiceItem item;
    item.itemId = Text(r, row, 0);
    item.userId = Text(r, row, 1);
    item.pnsCd = Text(r, row, 2);
    item.itemNm = Text(r, row, 3);
    item.cateNm = Text(r, row, 4);
    item.explanation = Text(r, row, 5);
    item.thumbnail = Text(r, row, 6);
    const QString typ = Text(r, row, 7);
    // An empty use_typ reads as 'T', the column's default.
    item.useTyp = typ.isEmpty() ? QChar(u'T') : typ.at(0);
    item.photoCnt = static_cast<int>(Integer(r, row, 8));
    item.measuredCnt = static_cast<int>(Integer(r, row, 9));
    item.key1 = Text(r, row, 10);
    item.key2 = Text(r, row, 11);
    item.key3 = Text(r, row, 12);
    item.packageSize = Integer(r, row, 13);
    item.regDtm = Text(r, row, 14);
    item.uploaded = Integer(r, row, 15) != 0;
    // The large object holding the package, as text; "0" while there is none.
    const qint64 oid = Integer(r, row, 16);
    item.packageFile = oid > 0 ? QString::number(oid) : QString();
    item.htmlDescription = Text(r, row, 17);
    return item;
}

// With forUpdate the row stays locked until the caller's transaction ends, so it belongs inside
// one; that statement is sent as text, as it is not among the prepared ones.
std::optional<CServiceItem> FindItemOn(PGconn *conn, qint64 itemNo, bool forUpdate)
{
    const QByteArray forUpdateSql
        = QByteArray("SELECT ") + kItemColumns + " FROM items WHERE item_no = $1 FOR UPDATE";
    const Result r = forUpdate ? Run(conn, forUpdateSql.constData(), {Number(itemNo)})
                               : Run(conn, Prepared::FindItem, {Number(itemNo)});
    // Anything but exactly one row, a missing item included, gives nullopt.
    if (!Check(conn, r, "reading an item") || PQntuples(r.get()) != 1)
        return std::nullopt;
    return ReadItem(r, 0);
}

} // namespace

// A pooled connection held for one operation; a transaction left open is rolled back when the
// lease ends, so an early return never leaves one behind.
class CPostgresStore::Lease
{
public:
    // Acquire may return null after its wait; callers test the lease before using it.
    explicit Lease(CPostgresStore &store)
        : m_store(store)
        , m_conn(store.Acquire())
    { }
    ~Lease()
    {
        // Release rolls back an open transaction, then pools or closes the connection.
        if (m_conn)
            m_store.Release(m_conn);
    }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;

    PGconn *get() const { return m_conn; }
    explicit operator bool() const { return m_conn != nullptr; }

private:
    CPostgresStore &m_store;
    PGconn *m_conn;
};

// Only stores the settings; no connection is made until Open or the first Acquire.
CPostgresStore::CPostgresStore(const QString &connection, const QString &cacheFolder)
    : m_connection(connection.toUtf8())
    , m_cacheFolder(cacheFolder)
{ }

CPostgresStore::~CPostgresStore()
{
    std::lock_guard guard(m_lock);
    // Only the idle connections are closed here; a leased one is not in m_idle.
    for (PGconn *conn : m_idle)
        PQfinish(conn);
    m_idle.clear();
}

PGconn *CPostgresStore::Connect(QString *error) const
{
    // PQconnectdb returns null only when it cannot allocate its connection object, hence the "out
    // of memory" text.
    PGconn *conn = PQconnectdb(m_connection.constData());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString why = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                                 : QStringLiteral("out of memory");
        qCWarning(lcPostgresStore, "cannot connect to the database: %s", qPrintable(why));
        if (error)
            *error = QStringLiteral("cannot connect to the database: %1").arg(why);
        PQfinish(conn);
        return nullptr;
    }
    // Text goes through toUtf8 and fromUtf8 throughout, so the connection must exchange UTF-8.
    if (PQsetClientEncoding(conn, "UTF8") != 0) {
        if (error)
            *error = QStringLiteral("the database does not take UTF-8");
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

PGconn *CPostgresStore::Acquire()
{
    // A request waits a while for a connection another one returns, then fails on its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_lock guard(m_lock);
    // Once the server refused one more connection (its limit is shared by every process), this
    // request makes do with those the process has, waiting for one of them.
    bool refused = false;
    for (;;) {
        // Waits until a pooled connection is idle or, while no refusal has been seen, another may
        // be opened; false means the ten seconds passed.
        const bool available = m_returned.wait_until(guard, deadline, [&] {
            return !m_idle.empty() || (!refused && m_open < kMaxConnections);
        });
        if (!available) {
            qCWarning(lcPostgresStore, "no database connection became free");
            return nullptr;
        }
        if (!m_idle.empty()) {
            // The most recently returned connection is reused first.
            PGconn *conn = m_idle.back();
            m_idle.pop_back();
            return conn;
        }
        // The slot is counted before the lock is dropped, so other requests cannot open past
        // kMaxConnections while this one connects.
        ++m_open;
        guard.unlock();
        // Connecting and preparing run without the lock, so other requests can take and return
        // connections meanwhile.
        PGconn *conn = Connect(nullptr);
        if (conn && !PrepareStatements(conn)) {
            PQfinish(conn);
            conn = nullptr;
        }
        guard.lock();
        if (conn)
            return conn;
        // A failed connect gives its slot back and wakes a waiter; with no connection open at all
        // there is nothing to wait for, so the request fails at once.
        --m_open;
        m_returned.notify_one();
        if (m_open == 0)
            return nullptr;
        // Later passes only wait for a connection to be returned, never open one.
        refused = true;
    }
}

void CPostgresStore::Release(PGconn *conn)
{
    // A broken connection, or one left in pipeline mode by an unfinished batch, is never pooled.
    const bool usable
        = PQstatus(conn) == CONNECTION_OK && PQpipelineStatus(conn) == PQ_PIPELINE_OFF;
    // An open or failed transaction is rolled back before the connection can be pooled.
    if (usable && PQtransactionStatus(conn) != PQTRANS_IDLE)
        Run(conn, "ROLLBACK");
    // Only a connection back in idle state is pooled; any other is closed and its slot freed.
    const bool sound = usable && PQtransactionStatus(conn) == PQTRANS_IDLE;
    if (!sound)
        PQfinish(conn);
    std::lock_guard guard(m_lock);
    if (sound)
        m_idle.push_back(conn);
    else
        --m_open;
    // Either outcome can unblock a waiter in Acquire: a connection to take, or a slot to open.
    m_returned.notify_one();
}

bool CPostgresStore::Open(QString *error)
{
    if (!QDir().mkpath(m_cacheFolder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(m_cacheFolder);
        return false;
    }
    // The cache folder is readable and writable by its owner only.
    QFile::setPermissions(m_cacheFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // What an earlier run left in the cache may name packages since replaced; it is refilled.
    QDir cache(m_cacheFolder);
    // Every file, hidden ones included, is removed; subfolders stay.
    for (const QString &name : cache.entryList(QDir::Files | QDir::Hidden | QDir::System))
        cache.remove(name);
    PGconn *conn = Connect(error);
    if (!conn)
        return false;
    // The schema comes first, since the prepared statements refer to its tables.
    bool ok = CreateSchema(conn, error);
    if (ok && !PrepareStatements(conn)) {
        if (error)
            *error = QStringLiteral("cannot prepare the service's statements: %1")
                         .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        ok = false;
    }
    {
        // Counted as open so that Release can pool it, or close it and take the count back,
        // whether or not the steps above succeeded.
        std::lock_guard guard(m_lock);
        ++m_open;
    }
    Release(conn);
    return ok;
}

bool CPostgresStore::CreateSchema(PGconn *conn, QString *error)
{
    // The rollback also drops the advisory lock and any partial creation.
    auto fail = [&](const char *what) {
        if (error)
            *error
                = QStringLiteral("cannot prepare the database: %1: %2")
                      .arg(QLatin1String(what), QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        Run(conn, "ROLLBACK");
        return false;
    };
    // The advisory lock is held until COMMIT or ROLLBACK, so processes starting together create
    // and seed the schema one at a time; the lowered message level hides the notices IF NOT EXISTS
    // raises for objects already there.
    if (!Ok(Run(conn, "BEGIN")) || !Ok(Run(conn, "SET LOCAL client_min_messages = warning"))
        || !Ok(Run(conn, "SELECT pg_advisory_xact_lock($1)", {Number(kSchemaLock)})))
        return fail("locking the schema");
    // Several statements at once: the simple protocol.
    const Result schema(PQexec(conn, kSchema));
    if (!Ok(schema))
        return fail("creating the tables");
    // Each seed category's sort is its place in the list; ON CONFLICT leaves rows already present,
    // names included, as they are.
    const QList<CServiceRows::SeedCategory> categories = Rows::SeedCategories();
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const CServiceRows::SeedCategory &c = categories.at(i);
        if (!Ok(Run(conn,
                    "INSERT INTO categories(cate_id, parent_id, type, name, sort) "
                    "VALUES($1, $2, $3, $4, $5) ON CONFLICT (cate_id) DO NOTHING",
                    {Utf8(c.id), Utf8(c.parent), Number(c.type), Utf8(c.name), Number(i)})))
            return fail("adding the categories");
    }
    const QString demo = QLatin1String(Rows::kDemoUserId);
    // The demo account comes with an empty database only, so one removed from a database of
    // real sellers stays removed.
    if (!Ok(Run(conn,
                "INSERT INTO users(user_id, service_key, pns_cd) SELECT $1, $2, $3 "
                "WHERE NOT EXISTS (SELECT 1 FROM users)",
                {Utf8(demo), Utf8(MakeServiceKey(demo, QLatin1String(Rows::kDemoPassword))),
                 QByteArray(Rows::kDemoPnsCd)})))
        return fail("adding the demo account");
    // A failed COMMIT also goes through fail and its rollback.
    if (!Ok(Run(conn, "COMMIT")))
        return fail("committing the schema");
    return true;
}

bool CPostgresStore::AddUser(const QString &userId, const QString &password, const QString &pnsCd)
{
    Lease conn(*this);
    // An empty user id or partner code is refused before any statement; a duplicate user_id or
    // pns_cd breaks a key of users, which is logged and returns false.
    if (!conn || userId.isEmpty() || pnsCd.isEmpty())
        return false;
    return Check(conn.get(),
                 Run(conn.get(),
                     "INSERT INTO users(user_id, service_key, pns_cd) VALUES($1, $2, $3)",
                     {Utf8(userId), Utf8(MakeServiceKey(userId, password)), Utf8(pnsCd)}),
                 "adding a user");
}

std::optional<CServiceUser> CPostgresStore::FindUser(const QString &userId)
{
    Lease conn(*this);
    if (!conn)
        return std::nullopt;
    const Result r = Run(conn.get(), Prepared::FindUser, {Utf8(userId)});
    // user_id is the key, so a found user is exactly one row.
    if (!Check(conn.get(), r, "reading a user") || PQntuples(r.get()) != 1)
        return std::nullopt;
    return CServiceUser {Text(r, 0, 0), Text(r, 0, 1), Text(r, 0, 2)};
}

std::optional<CServiceUser> CPostgresStore::FindUserByPnsCd(const QString &pnsCd)
{
    Lease conn(*this);
    if (!conn)
        return std::nullopt;
    const Result r = Run(conn.get(), Prepared::FindUserByPnsCd, {Utf8(pnsCd)});
    // pns_cd is unique, so at most one row matches.
    if (!Check(conn.get(), r, "reading a partner") || PQntuples(r.get()) != 1)
        return std::nullopt;
    return CServiceUser {Text(r, 0, 0), Text(r, 0, 1), Text(r, 0, 2)};
}

QList<CServiceCategory> CPostgresStore::Categories(const QString &parentId)
{
    QList<CServiceCategory> out;
    Lease conn(*this);
    if (!conn)
        return out;
    // Children come back in their seeded order.
    const Result r = Run(conn.get(),
                         "SELECT cate_id, type, name FROM categories WHERE parent_id = $1 "
                         "ORDER BY sort",
                         {Utf8(parentId)});
    if (!Check(conn.get(), r, "reading categories"))
        return out;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        out.append({Text(r, i, 0), static_cast<int>(Integer(r, i, 1)), Text(r, i, 2)});
    return out;
}

QString CPostgresStore::NewItem(const QString &userId, const QString &pnsCd)
{
    Lease conn(*this);
    if (!conn)
        return QString();
    // item_no comes from items_item_no_seq, which starts at 100001, and is returned as text.
    const Result r
        = Run(conn.get(), "INSERT INTO items(user_id, pns_cd) VALUES($1, $2) RETURNING item_no",
              {Utf8(userId), Utf8(pnsCd)});
    if (!Check(conn.get(), r, "adding an item") || PQntuples(r.get()) != 1)
        return QString();
    return Text(r, 0, 0);
}

std::optional<CServiceItem> CPostgresStore::FindItem(const QString &itemId)
{
    // An id Rows::ItemNo cannot turn into a number gives nullopt without a query.
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    Lease conn(*this);
    if (!conn || !no)
        return std::nullopt;
    return FindItemOn(conn.get(), *no, false);
}

std::pair<std::optional<CServiceUser>, std::optional<CServiceItem>>
CPostgresStore::FindUserAndItem(const QString &userId, const QString &itemId)
{
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    // Without a valid item number only the user is looked up, on a lease of its own.
    if (!no)
        return {FindUser(userId), std::nullopt};
    Lease conn(*this);
    if (!conn)
        return {};
    // The single row carries the item in columns 0 to 17 and the user after them; a null item_no
    // or user_id marks whichever was not found.
    const Result r = Run(conn.get(), Prepared::FindUserAndItem, {Utf8(userId), Number(*no)});
    if (!Check(conn.get(), r, "reading a user and an item") || PQntuples(r.get()) != 1)
        return {};
    std::pair<std::optional<CServiceUser>, std::optional<CServiceItem>> found;
    if (!PQgetisnull(r.get(), 0, kItemColumnCount))
        found.first = CServiceUser {Text(r, 0, kItemColumnCount), Text(r, 0, kItemColumnCount + 1),
                                    Text(r, 0, kItemColumnCount + 2)};
    if (!PQgetisnull(r.get(), 0, 0))
        found.second = ReadItem(r, 0);
    return found;
}

std::optional<CServiceItem> CPostgresStore::WriteUpload(PGconn *conn, qint64 itemNo,
                                                        unsigned int packageOid, qint64 packageSize,
                                                        const CServiceItemSummary &summary,
                                                        const QList<CServicePhoto> &photos,
                                                        unsigned int *replacedOid)
{
    const QByteArray no = Number(itemNo);
    const QByteArray oid = Number(packageOid);
    const QString now = Rows::Now();
    // The row is locked until the transaction ends: uploads of one item from any process
    // switch it one after the other, and each removes the package the one before stored.
    std::vector<Query> batch = {
        {Prepared::LockItem, {no}},
        {Prepared::RemoveEarlierPackage, {no, oid}},
        {Prepared::RecordUpload,
         {Utf8(summary.itemNm), Utf8(summary.cateNm), Utf8(summary.explanation),
          Utf8(QString(summary.useTyp)), Number(summary.photoCnt), Number(summary.measuredCnt),
          Utf8(Rows::RandomKey()), Utf8(Rows::RandomKey()), Utf8(Rows::RandomKey()),
          Number(packageSize), Utf8(now), Utf8(summary.thumbnail), oid,
          Utf8(summary.htmlDescription), no}},
        {Prepared::ClearPhotos, {no}},
    };
    // With no photographs AddPhotos is left out, so the batch has four results instead of five.
    if (!photos.isEmpty()) {
        QByteArrayList numbers, members, widths, heights, x1, y1, x2, y2, lengths;
        for (const CServicePhoto &photo : photos) {
            numbers.append(Number(photo.number));
            QByteArray member = Utf8(photo.member);
            // Each member becomes a double-quoted element of an array literal, with backslashes
            // and quotes escaped: a"b becomes "a\"b".
            member.replace('\\', "\\\\").replace('"', "\\\"");
            members.append(QByteArray(1, '"') + member + '"');
            widths.append(Number(photo.widthPx));
            heights.append(Number(photo.heightPx));
            x1.append(Real(photo.x1));
            y1.append(Real(photo.y1));
            x2.append(Real(photo.x2));
            y2.append(Real(photo.y2));
            lengths.append(Real(photo.lengthMm));
        }
        // Joins the elements in array literal form, e.g. {1,2,3}.
        auto array = [](const QByteArrayList &values) -> QByteArray {
            return QByteArray(1, '{') + values.join(',') + '}';
        };
        batch.push_back({Prepared::AddPhotos,
                         {no, array(numbers), array(members), array(widths), array(heights),
                          array(x1), array(y1), array(x2), array(y2), array(lengths)}});
    }
    // All statements go in one round trip; after a failing one the rest are not run, and the first
    // failure is logged and ends the upload.
    const std::vector<Result> results = RunTogether(conn, batch);
    // The step names follow the batch order, so steps[i] names results[i].
    const char *const steps[]
        = {"locking an item", "removing an earlier package", "recording an upload",
           "clearing photographs", "recording the photographs"};
    for (size_t i = 0; i < results.size(); ++i) {
        if (!Check(conn, results[i], steps[i]))
            return std::nullopt;
    }
    const Result &locked = results[0];
    const Result &updated = results[2];
    // A missing item gives no row to lock or update, and the upload fails.
    if (PQntuples(locked.get()) != 1 || PQntuples(updated.get()) != 1)
        return std::nullopt;
    // The oid read under the lock is the package the row named before this upload.
    if (replacedOid)
        *replacedOid = static_cast<unsigned int>(Integer(locked, 0, 0));
    // The item as written, without reading it back.
    CServiceItem item;
    item.itemId = QString::fromLatin1(no);
    item.userId = Text(updated, 0, 0);
    item.pnsCd = Text(updated, 0, 1);
    item.itemNm = summary.itemNm;
    item.cateNm = summary.cateNm;
    item.explanation = summary.explanation;
    item.thumbnail = summary.thumbnail;
    // Matches ReadItem, which reads an empty use_typ as 'T'.
    item.useTyp = summary.useTyp.isNull() ? QChar(u'T') : summary.useTyp;
    item.photoCnt = summary.photoCnt;
    item.measuredCnt = summary.measuredCnt;
    // The keys come from RETURNING, so keys kept from an earlier upload are the ones reported.
    item.key1 = Text(updated, 0, 2);
    item.key2 = Text(updated, 0, 3);
    item.key3 = Text(updated, 0, 4);
    item.packageSize = packageSize;
    item.regDtm = now;
    item.uploaded = true;
    // When 0 was passed as the package, RETURNING still reports the package the row already named.
    const qint64 stored = Integer(updated, 0, 5);
    item.packageFile = stored > 0 ? QString::number(stored) : QString();
    item.htmlDescription = summary.htmlDescription;
    return item;
}

std::optional<CServiceItem> CPostgresStore::StoreUpload(const QString &itemId, qint64 packageSize,
                                                        const CServiceItemSummary &summary,
                                                        const QList<CServicePhoto> &photos)
{
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    Lease conn(*this);
    // The transaction stays open through WriteUpload; on any failure the lease rolls it back.
    if (!conn || !no || !Ok(Run(conn.get(), "BEGIN")))
        return std::nullopt;
    // The row alone: the package it named, if any, stays.
    std::optional<CServiceItem> stored
        = WriteUpload(conn.get(), *no, 0, packageSize, summary, photos);
    if (!stored || !Check(conn.get(), Run(conn.get(), "COMMIT"), "committing an upload"))
        return std::nullopt;
    return stored;
}

std::optional<CServiceItem> CPostgresStore::StorePackage(const QString &itemId,
                                                         const QString &incomingPath, qint64 size,
                                                         const CServiceItemSummary &summary,
                                                         const QList<CServicePhoto> &photos)
{
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    QFile file(incomingPath);
    if (!no || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    // The first piece is read before a connection is leased, so an empty or unreadable file fails
    // without touching the database.
    qint64 n = file.read(piece.data(), piece.size());
    if (n <= 0)
        return std::nullopt;
    // The connection goes back to the pool once the upload committed, before the cache is
    // filled.
    unsigned int oid = 0;
    unsigned int replaced = 0;
    std::optional<CServiceItem> stored;
    {
        Lease conn(*this);
        if (!conn)
            return std::nullopt;
        // The package is written before the row is locked, so uploads of one item wait for each
        // other only while their rows switch. It belongs to this transaction until it commits.
        // Written with the large-object functions of SQL, so a piece goes with other statements.
        const std::vector<Result> begun = RunTogether(
            conn.get(), {{"BEGIN", {}}, {Prepared::CreatePackage, {piece.left(n)}, 0}});
        // CreatePackage's parameter 0 is sent raw, as the bytes of a bytea; a null result from an
        // unfinished batch fails Check like an error.
        if (!Check(conn.get(), begun[0], "beginning an upload")
            || !Check(conn.get(), begun[1], "creating a package") || PQntuples(begun[1].get()) != 1)
            return std::nullopt;
        // The oid of the new large object, which later pieces and the row refer to.
        oid = static_cast<unsigned int>(Integer(begun[1], 0, 0));
        qint64 written = n;
        const QByteArray oidText = Number(oid);
        // Each further piece is appended at the offset written so far: a 600 KiB file goes as 256
        // KiB in CreatePackage, then lo_put at 262144, then at 524288 with the last 88 KiB.
        while ((n = file.read(piece.data(), piece.size())) > 0) {
            // Parameter 2, the piece, is sent raw; each piece is a batch of its own.
            const std::vector<Result> put = RunTogether(conn.get(),
                                                        {{"SELECT lo_put($1::oid, $2::bigint, $3)",
                                                          {oidText, Number(written), piece.left(n)},
                                                          2}});
            if (!Check(conn.get(), put[0], "writing a package"))
                return std::nullopt;
            written += n;
        }
        // A read error, or a file whose length differs from size, abandons the upload; the lease
        // then rolls back, which also drops the large object created in this transaction.
        if (n < 0 || written != size)
            return std::nullopt;
        // With a package given, WriteUpload unlinks the one the row named before and reports its
        // oid in replaced.
        stored = WriteUpload(conn.get(), *no, oid, size, summary, photos, &replaced);
        if (!stored || !Check(conn.get(), Run(conn.get(), "COMMIT"), "committing an upload"))
            return std::nullopt;
    }
    // Closed before the rename below moves the file.
    file.close();
    // The checked upload is the package just committed, byte for byte: kept as its cache file,
    // the next download here is served without reading the large object back. The cache file
    // of the package it replaced names a large object that is gone, and would only crowd out
    // others.
    if (replaced != 0 && replaced != oid)
        RemoveCached(CachePath(itemId, replaced));
    // The incoming file becomes the cache file under its new oid; when the rename fails it is
    // deleted instead, and the committed item is returned either way.
    if (::rename(QFile::encodeName(incomingPath).constData(),
                 QFile::encodeName(CachePath(itemId, oid)).constData())
        == 0)
        CacheFilled(size);
    else
        file.remove();
    return stored;
}

QString CPostgresStore::CachePath(const QString &itemId, unsigned int oid) const
{
    // For item 100001 with large object 16400 this gives "<cache>/100001.16400.zip"; a replaced
    // package has another oid and so never matches the new name.
    return QStringLiteral("%1/%2.%3.zip").arg(m_cacheFolder, itemId).arg(oid);
}

QString CPostgresStore::FetchPackage(const QString &itemId, unsigned int oid)
{
    QString path = CachePath(itemId, oid);
    const QByteArray encoded = QFile::encodeName(path);
    // A hit is touched, so the least recently used go first when the cache is trimmed; at most
    // once a minute, as a touch is a write to the file system.
    struct stat cached
    {
    };
    if (::stat(encoded.constData(), &cached) == 0) {
        // utimensat with no times sets both to now.
        if (cached.st_mtime + 60 < std::time(nullptr))
            ::utimensat(AT_FDCWD, encoded.constData(), nullptr, 0);
        return path;
    }
    // The temporary file lives in the cache folder itself, so the rename below stays on one file
    // system; until then it is removed on any early return.
    QTemporaryFile part(m_cacheFolder + QStringLiteral("/fetch-XXXXXX"));
    Lease conn(*this);
    // Large-object descriptors are valid only inside a transaction, hence BEGIN; an early return
    // leaves the rollback to the lease.
    if (!conn || !part.open() || !Ok(Run(conn.get(), "BEGIN")))
        return QString();
    // A package a re-upload removed since the row was read is not there any more.
    const int fd = lo_open(conn.get(), static_cast<Oid>(oid), INV_READ);
    if (fd < 0)
        return QString();
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    for (;;) {
        // Reads piece by piece until lo_read returns 0 at the end; a negative count is an error.
        const int n = lo_read(conn.get(), fd, piece.data(), static_cast<size_t>(piece.size()));
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        if (part.write(piece.constData(), n) != n)
            return QString();
    }
    lo_close(conn.get(), fd);
    Run(conn.get(), "COMMIT");
    // Flushed first, so the size counted below is what is on disk.
    if (!part.flush() || !part.rename(path))
        return QString();
    // After the rename the file is the cache entry and must outlive part.
    part.setAutoRemove(false);
    CacheFilled(part.size());
    return path;
}

void CPostgresStore::CacheFilled(qint64 bytes)
{
    // Counters are updated under m_cacheLock, but the trim runs after the lock is released, since
    // it lists the folder and deletes files.
    bool full = false;
    {
        std::lock_guard guard(m_cacheLock);
        ++m_cachedPackages;
        m_cachedBytes += bytes;
        full = m_cachedPackages > kMaxCachedPackages || m_cachedBytes > kMaxCacheBytes;
    }
    if (full)
        TrimCache();
}

void CPostgresStore::RemoveCached(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat cached
    {
    };
    // The size is read before unlinking so the byte count can be lowered; a file already gone
    // changes nothing.
    if (::stat(encoded.constData(), &cached) != 0 || ::unlink(encoded.constData()) != 0)
        return;
    std::lock_guard guard(m_cacheLock);
    // Neither counter goes below zero.
    m_cachedPackages = std::max(0, m_cachedPackages - 1);
    m_cachedBytes = std::max<qint64>(0, m_cachedBytes - cached.st_size);
}

void CPostgresStore::TrimCache()
{
    // Listed and sorted with the system's own calls and times: sorting a QDir listing by time,
    // which makes a local date and time of each file's, took hundreds of milliseconds per
    // upload and download under load.
    struct Cached
    {
        timespec modified;
        off_t size;
        std::string name;
    };
    std::vector<Cached> files;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(
        ::opendir(QFile::encodeName(m_cacheFolder).constData()), ::closedir);
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        struct stat st
        {
        };
        // Only regular files ending in ".zip" count, so fetch-XXXXXX temporaries in progress are
        // left alone.
        if (name.ends_with(".zip") && ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0
            && S_ISREG(st.st_mode))
            files.push_back({st.st_mtim, st.st_size, std::string(name)});
    }
    // Compared by seconds, then nanoseconds, newest first.
    std::sort(files.begin(), files.end(), [](const Cached &a, const Cached &b) {
        return std::tie(a.modified.tv_sec, a.modified.tv_nsec)
            > std::tie(b.modified.tv_sec, b.modified.tv_nsec);
    });
    // Newest first: what is beyond seven eighths of the bounds goes (so a full cache is not
    // listed again on the very next fill), the newest never. A file being served stays readable
    // through the descriptor its request holds.
    constexpr size_t kKeepPackages = kMaxCachedPackages / 8 * 7;
    // Division comes first: with a bound of 800 packages, 800 / 8 * 7 keeps 700 files.
    constexpr qint64 kKeepBytes = kMaxCacheBytes / 8 * 7;
    qint64 bytes = 0;
    int kept = 0;
    qint64 keptBytes = 0;
    // bytes sums every file in order, deleted ones too, so once it passes kKeepBytes every older
    // file goes as well; index 0 is always kept.
    for (size_t i = 0; i < files.size(); ++i) {
        bytes += files[i].size;
        if (i > 0 && (i >= kKeepPackages || bytes > kKeepBytes)) {
            ::unlinkat(::dirfd(dir.get()), files[i].name.c_str(), 0);
        } else {
            ++kept;
            keptBytes += files[i].size;
        }
    }
    // The counters are replaced by what remains on disk, whatever they held before.
    std::lock_guard guard(m_cacheLock);
    m_cachedPackages = kept;
    m_cachedBytes = keptBytes;
}

bool CPostgresStore::OpenPackage(const CServiceItem &item,
                                 const std::function<bool(const QString &)> &open)
{
    // An upload committing meanwhile removes the package the row named a moment before; the
    // row is then read again for the package that replaced it.
    // A cached file trimmed before it was opened is fetched again.
    QString oid = item.packageFile;
    // At most four rounds of fetching and opening.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (oid.isEmpty())
            return false;
        const QString path = FetchPackage(item.itemId, oid.toUInt());
        // open is the caller's own step; false from it, as for a cache file trimmed just before,
        // leads to another round.
        if (!path.isEmpty() && open(path))
            return true;
        const std::optional<CServiceItem> now = FindItem(item.itemId);
        // Stops when the item is gone or not uploaded, or when the row still names the same
        // package and fetching it failed, so an unchanged failure is not retried.
        if (!now || !now->uploaded || (now->packageFile == oid && path.isEmpty()))
            return false;
        oid = now->packageFile;
    }
    return false;
}

QList<CServicePhoto> CPostgresStore::Photos(const QString &itemId)
{
    QList<CServicePhoto> out;
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    Lease conn(*this);
    if (!conn || !no)
        return out;
    // In photo number order.
    const Result r = Run(conn.get(),
                         "SELECT number, member, width_px, height_px, x1, y1, x2, y2, length_mm "
                         "FROM photos WHERE item_no = $1 ORDER BY number",
                         {Number(*no)});
    if (!Check(conn.get(), r, "reading photographs"))
        return out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        CServicePhoto photo;
        photo.number = static_cast<int>(Integer(r, i, 0));
        photo.member = Text(r, i, 1);
        photo.widthPx = static_cast<int>(Integer(r, i, 2));
        photo.heightPx = static_cast<int>(Integer(r, i, 3));
        photo.x1 = Double(r, i, 4);
        photo.y1 = Double(r, i, 5);
        photo.x2 = Double(r, i, 6);
        photo.y2 = Double(r, i, 7);
        photo.lengthMm = Double(r, i, 8);
        out.append(photo);
    }
    return out;
}

CServiceItemPage CPostgresStore::ListItems(const QString &pnsCd, const QString &title, QChar useTyp,
                                           int page, int pageSize)
{
    CServiceItemPage out;
    Lease conn(*this);
    // Pages count from 1; a page or size below 1 returns an empty page without a query.
    if (!conn || page < 1 || pageSize < 1)
        return out;
    // A null useTyp becomes an empty parameter, which matches every use_typ.
    const QByteArray typ = useTyp.isNull() ? QByteArray() : Utf8(QString(useTyp));
    const QList<QByteArray> params = {Utf8(pnsCd), Utf8(Rows::ContainsPattern(title)), typ};
    // The offset is computed in 64 bits: page 3 of 20 gives LIMIT 20 OFFSET 40.
    const Result rows
        = Run(conn.get(), Prepared::ListPage,
              params
                  + QList<QByteArray> {Number(pageSize),
                                       Number(static_cast<qint64>(page - 1) * pageSize)});
    if (!Check(conn.get(), rows, "listing items"))
        return out;
    for (int i = 0; i < PQntuples(rows.get()); ++i)
        out.items.append(ReadItem(rows, i));
    if (!out.items.isEmpty()) {
        // Every row carries the same window count of all matching items, read from the first.
        out.totCnt = static_cast<int>(Integer(rows, 0, kItemColumnCount));
    } else {
        // A page past the end holds no row to carry the count.
        const QByteArray countSql = QByteArray("SELECT COUNT(*)") + kListWhere;
        const Result count = Run(conn.get(), countSql.constData(), params);
        if (!Check(conn.get(), count, "counting items"))
            return out;
        out.totCnt = static_cast<int>(Integer(count, 0, 0));
    }
    out.pageSize = pageSize;
    out.curPageNo = page;
    // Rounds up: 41 items in pages of 20 give 3 pages, and no items give 0.
    out.maxPage = (out.totCnt + pageSize - 1) / pageSize;
    return out;
}

CommentOutcome CPostgresStore::AddComment(const QString &itemId, const QString &cmtTyp,
                                          const QString &snsUserId, const QString &snsUserNm,
                                          const QString &snsId, const QString &snsImage,
                                          const QString &client)
{
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    Lease conn(*this);
    // The transaction lasts until COMMIT; every early return leaves its rollback to the lease.
    if (!conn || !no || !Ok(Run(conn.get(), "BEGIN")))
        return CommentOutcome::Failed;
    // Counted and added under the item's row lock and the sender's own lock, so processes
    // registering at once cannot together pass either bound.
    if (!FindItemOn(conn.get(), *no, true)
        || !Ok(Run(conn.get(), "SELECT pg_advisory_xact_lock(hashtext($1))", {Utf8(client)})))
        return CommentOutcome::Failed;
    // ItemFull once m_maxCommentsPerItem comments exist: at a bound of 100, an item with 99 takes
    // one more and then refuses.
    const Result perItem
        = Run(conn.get(), "SELECT COUNT(*) FROM comments WHERE item_no = $1", {Number(*no)});
    if (!Check(conn.get(), perItem, "counting comments"))
        return CommentOutcome::Failed;
    if (Integer(perItem, 0, 0) >= m_maxCommentsPerItem)
        return CommentOutcome::ItemFull;
    // Only the sender's comments whose reg_dtm text sorts after Rows::Now(3600) are counted.
    const Result perClient
        = Run(conn.get(), "SELECT COUNT(*) FROM comments WHERE client = $1 AND reg_dtm > $2",
              {Utf8(client), Utf8(Rows::Now(3600))});
    if (!Check(conn.get(), perClient, "counting a sender's comments"))
        return CommentOutcome::Failed;
    if (Integer(perClient, 0, 0) >= m_maxCommentsPerClientHour)
        return CommentOutcome::ClientBusy;
    // reg_dtm is written with Rows::Now(), the form the per-sender count compares against.
    const Result insert = Run(conn.get(),
                              "INSERT INTO comments(item_no, cmt_typ, sns_user_id, sns_user_nm, "
                              "sns_id, sns_image, reg_dtm, client) "
                              "VALUES($1, $2, $3, $4, $5, $6, $7, $8)",
                              {Number(*no), Utf8(cmtTyp), Utf8(snsUserId), Utf8(snsUserNm),
                               Utf8(snsId), Utf8(snsImage), Utf8(Rows::Now()), Utf8(client)});
    if (!Check(conn.get(), insert, "adding a comment")
        || !Check(conn.get(), Run(conn.get(), "COMMIT"), "committing a comment"))
        return CommentOutcome::Failed;
    return CommentOutcome::Stored;
}

int CPostgresStore::CommentCount(const QString &itemId)
{
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    Lease conn(*this);
    if (!conn || !no)
        return 0;
    const Result r
        = Run(conn.get(), "SELECT COUNT(*) FROM comments WHERE item_no = $1", {Number(*no)});
    // Any failure reads as 0, the same as an item without comments.
    return Check(conn.get(), r, "counting comments") ? static_cast<int>(Integer(r, 0, 0)) : 0;
}

QList<CServiceComment> CPostgresStore::Comments(const QString &itemId)
{
    QList<CServiceComment> out;
    const std::optional<qint64> no = Rows::ItemNo(itemId);
    Lease conn(*this);
    if (!conn || !no)
        return out;
    const Result r
        = Run(conn.get(),
              "SELECT cmt_typ, sns_user_id, sns_user_nm, sns_id, sns_image FROM comments "
              "WHERE item_no = $1 ORDER BY comment_no",
              {Number(*no)});
    if (!Check(conn.get(), r, "reading comments"))
        return out;
    // Ordered by comment_no, the order in which the numbers were assigned.
    for (int i = 0; i < PQntuples(r.get()); ++i)
        out.append({Text(r, i, 0), Text(r, i, 1), Text(r, i, 2), Text(r, i, 3), Text(r, i, 4)});
    return out;
}
