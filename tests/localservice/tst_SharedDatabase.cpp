// Several vm-localservice processes over one PostgreSQL database, as a deployment for many
// sellers runs them: they answer alike, racing uploads of one item end with one whole package,
// and a process killed mid-upload leaves nothing half stored while the other keeps serving.
// Runs in the PostgreSQL run only (localservice_tst_SharedDatabase_postgres).
#include "PostgresStore.h"
#include "ServiceProcess.h"
#include "helper_ServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <atomic>
#include <vector>

namespace {

// Fixture that, before each test, starts two service processes, a and b, on one PostgreSQL
// database and lets the tests reach each of them over HTTP by its port. The fixture's own helpers,
// such as NewItem and Upload, go to whichever port the field port holds.
class SharedDatabaseTest : public ServiceFixture
{
protected:
    // Each early exit here leaves SetUp, and the test body does not run after a skip or a failure.
    void SetUp() override
    {
        if (!TestDatabase::Wanted())
            GTEST_SKIP() << "runs in the PostgreSQL run (localservice_tst_SharedDatabase_postgres)";
        database = std::make_unique<TestDatabase>(true);
        // An unreachable database fails a run that requires it. Otherwise the test is skipped with
        // the reason, because FAIL() returns before that line.
        if (!database->Ready()) {
            if (TestDatabase::Required())
                FAIL() << database->Why().toStdString();
            GTEST_SKIP() << "the PostgreSQL run is skipped: " << database->Why().toStdString();
        }
        // Started one after the other: the first makes the tables.
        ASSERT_TRUE(a->Start(QStringLiteral(VM_LOCALSERVICE_EXE), Shared()));
        ASSERT_TRUE(b->Start(QStringLiteral(VM_LOCALSERVICE_EXE), Shared()));
        // The fixture's helpers now talk to the first process, so items made through NewItem come
        // from a.
        port = a->Port();
    }
    // Empty override, so the base fixture's TearDown is not run for these tests. The processes go
    // with the test object.
    void TearDown() override { }

    // Builds the multipart body by hand: one file part named SCRIPT_DOC_NM with the package bytes
    // as they are. The 30-second read timeout lets a store into the database finish before the
    // client gives up.
    httplib::Result UploadTo(int toPort, const QByteArray &package)
    {
        const std::string boundary = "7d16d3Ubrik";
        const std::string body = "--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"SCRIPT_DOC_NM\"; filename=\""
            + DemoFileName().toStdString() + "\"\r\nContent-Type: image/jpeg\r\n\r\n"
            + package.toStdString() + "\r\n--" + boundary + "--\r\n";
        httplib::Client client("127.0.0.1", toPort);
        client.set_read_timeout(30);
        return client.Post("/CommonProductUploadAction.uvm", body,
                           "multipart/form-data; boundary=" + boundary);
    }
    // Only a response with status 200 whose Result reads Success counts. A request with no answer,
    // such as one to a killed process, counts as not stored.
    static bool Stored(const httplib::Result &result)
    {
        return result && result->status == 200
            && AnswerText(QByteArray::fromStdString(result->body), QStringLiteral("Result"))
            == QStringLiteral("Success");
    }
    // Gives an empty array for no answer or any status other than 200, so comparing it with a
    // package fails instead of reading a missing result.
    QByteArray DownloadFrom(int fromPort, const QString &itemId)
    {
        httplib::Client client("127.0.0.1", fromPort);
        const httplib::Result result
            = client.Get("/CommonGetZipDownAction.uvm?itemId=" + itemId.toStdString()
                         + "&userId=demo&key=" + kDemoKey);
        return result && result->status == 200 ? QByteArray::fromStdString(result->body)
                                               : QByteArray();
    }
    // The item's title as a process lists it; null when it is not listed.
    QString ListedTitle(int fromPort, const QString &itemId)
    {
        httplib::Client client("127.0.0.1", fromPort);
        const httplib::Result result
            = client.Get("/CommonGetItemListAction.uvm?pnsCd=P0001&curPageNo=1&pageSize=100&key="
                         + std::string(kDemoKey));
        if (!result || result->status != 200)
            return QString();
        const QByteArray body = QByteArray::fromStdString(result->body);
        // Finds the item's id on the first list page of up to 100 items. AnswerText is then given
        // the text from the nearest preceding "<item>" onward, so the title comes from that item's
        // own element. An item beyond the first page reads as null.
        const qsizetype at = body.indexOf(QByteArray("<itemId>" + itemId.toUtf8() + "</itemId>"));
        return at < 0
            ? QString()
            : AnswerText(body.mid(body.lastIndexOf("<item>", at)), QStringLiteral("itemNm"));
    }
    // Large objects no item names: what a package stored by halves would leave.
    int UnnamedPackages() const
    {
        // Runs on the test's own connection, not through either process.
        return database
            ->Query(QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata m WHERE NOT "
                                   "EXISTS (SELECT 1 FROM items WHERE package_oid = m.oid)"))
            .toInt();
    }

    // The arguments that put a process on the test's database.
    QStringList Shared() const { return {QStringLiteral("--database"), database->Connection()}; }

    // Held by pointer so that a killed process can be replaced by a freshly started one on the
    // same database.
    std::unique_ptr<ServiceProcess> a = std::make_unique<ServiceProcess>();
    std::unique_ptr<ServiceProcess> b = std::make_unique<ServiceProcess>();
};

TEST_F(SharedDatabaseTest, BothProcessesServeTheSameItems)
{
    const QString itemId = NewItem(); // from the first process
    ASSERT_FALSE(itemId.isEmpty());
    const QByteArray first = MakePackage(itemId, QStringLiteral("첫 판"));
    const QByteArray second = MakePackage(itemId, QStringLiteral("둘째 판"));
    // The rows hold the packages by reference; first and second live until the end of the test.
    const struct
    {
        const char *name;
        int uploadTo;
        const QByteArray &package;
        QString title;
    } rows[] = {{"UploadedToTheFirst", a->Port(), first, QStringLiteral("첫 판")},
                {"ReplacedThroughTheSecond", b->Port(), second, QStringLiteral("둘째 판")}};
    // After each upload, whichever process took it, both processes must serve the same bytes and
    // list the same title.
    for (const auto &row : rows) {
        ASSERT_TRUE(Stored(UploadTo(row.uploadTo, row.package))) << row.name;
        for (const int from : {a->Port(), b->Port()}) {
            EXPECT_EQ(DownloadFrom(from, itemId), row.package) << row.name << " from " << from;
            EXPECT_EQ(ListedTitle(from, itemId), row.title) << row.name << " from " << from;
        }
    }
    // The replaced first package must not stay behind as a large object no item names.
    EXPECT_EQ(UnnamedPackages(), 0);
}

TEST_F(SharedDatabaseTest, RacingUploadsEndWithOneWholePackage)
{
    for (int round = 0; round < 8; ++round) {
        const QString itemId = NewItem();
        ASSERT_FALSE(itemId.isEmpty());
        const QByteArray viaA = MakePackage(itemId, QStringLiteral("A %1").arg(round));
        const QByteArray viaB = MakePackage(itemId, QStringLiteral("B %1").arg(round));
        std::atomic<int> stored {0};
        // Each thread adds 1 only when its upload is stored, so 2 means neither upload failed in
        // the race.
        std::thread first([&] { stored += Stored(UploadTo(a->Port(), viaA)); });
        std::thread second([&] { stored += Stored(UploadTo(b->Port(), viaB)); });
        first.join();
        second.join();
        EXPECT_EQ(stored, 2) << "round " << round;
        // Either package may win. It must win whole and be the same package in both processes.
        const QByteArray fromA = DownloadFrom(a->Port(), itemId);
        EXPECT_EQ(fromA, DownloadFrom(b->Port(), itemId)) << "round " << round;
        EXPECT_TRUE(fromA == viaA || fromA == viaB) << "round " << round;
        // The row describes the package that is stored.
        EXPECT_EQ(ListedTitle(b->Port(), itemId),
                  QStringLiteral("%1 %2")
                      .arg(fromA == viaA ? QStringLiteral("A") : QStringLiteral("B"))
                      .arg(round))
            << "round " << round;
    }
    // The losing uploads of all eight rounds leave no unnamed large objects.
    EXPECT_EQ(UnnamedPackages(), 0);
}

TEST_F(SharedDatabaseTest, KillingOneMidUploadLeavesNothingHalfStored)
{
    // Three 2400 by 1800 photos make the package large, so that storing it takes long enough for
    // the kill to land partway.
    PackageContent content;
    content.photos = {PackagePhoto(QSize(2400, 1800)), PackagePhoto(QSize(2400, 1800)),
                      PackagePhoto(QSize(2400, 1800))};
    const QString itemId = NewItem();
    ASSERT_FALSE(itemId.isEmpty());
    content.title = QStringLiteral("처음");
    const QByteArray before = MakePackage(itemId, content);
    // The starting package goes through b, which is never killed, so b always has something to
    // serve.
    ASSERT_TRUE(Stored(UploadTo(b->Port(), before)));
    // The title the row should name. It changes only in a round where b serves the new package.
    QString currentTitle = content.title;
    for (int round = 0; round < 5; ++round) {
        content.title = QStringLiteral("고침 %1").arg(round);
        const QByteArray after = MakePackage(itemId, content);
        const QByteArray current = DownloadFrom(b->Port(), itemId);
        // The upload's result is ignored, because the kill may cut its connection before any
        // answer.
        std::thread upload([&] { UploadTo(a->Port(), after); });
        // Somewhere between the body arriving and the commit, a different moment each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(
            20 + static_cast<int>(QRandomGenerator::global()->bounded(400))));
        a->Kill();
        // The join returns once the client sees the connection dropped by the kill.
        upload.join();
        // The other process kept serving, and serves either package whole, as its row says.
        const QByteArray served = DownloadFrom(b->Port(), itemId);
        EXPECT_TRUE(served == current || served == after) << "round " << round;
        if (served == after)
            currentTitle = content.title;
        EXPECT_EQ(ListedTitle(b->Port(), itemId), currentTitle) << "round " << round;
        EXPECT_EQ(UnnamedPackages(), 0) << "round " << round;
        // The killed process is destroyed on assignment, and a new one is started on the same
        // database for the next round.
        a = std::make_unique<ServiceProcess>();
        ASSERT_TRUE(a->Start(QStringLiteral(VM_LOCALSERVICE_EXE), Shared())) << "round " << round;
    }
}

// Processes together may hold more connections than the server lets them have: a request
// beyond waits for one of its process's connections instead of failing.
TEST(ConnectionLimitTest, RequestsBeyondTheServersLimitWait)
{
    if (!TestDatabase::Wanted())
        GTEST_SKIP() << "runs in the PostgreSQL run (localservice_tst_SharedDatabase_postgres)";
    TestDatabase database(true);
    if (!database.Ready()) {
        if (TestDatabase::Required())
            FAIL() << database.Why().toStdString();
        GTEST_SKIP() << "the PostgreSQL run is skipped: " << database.Why().toStdString();
    }
    // Not a superuser: connection limits do not count for one.
    const QString role
        = QStringLiteral("vmt_limited_%1").arg(QRandomGenerator::global()->generate(), 0, 16);
    // A null result from Query would mean the role was not made; the test stops there.
    ASSERT_FALSE(database
                     .Query(QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT 1; "
                                           "GRANT ALL ON SCHEMA public TO %1")
                                .arg(role))
                     .isNull());
    // Only the user= field of the connection string is swapped for the role. A string without one
    // would be left unchanged.
    QString connection = database.Connection();
    connection.replace(QRegularExpression(QStringLiteral("user=\\S+")),
                       QStringLiteral("user=") + role);
    std::atomic<int> found {0};
    {
        QTemporaryDir cache;
        // Opened as the role that may hold one connection at a time, with its own temporary cache
        // folder.
        CPostgresStore store(connection, cache.path());
        QString error;
        ASSERT_TRUE(store.Open(&error)) << error.toStdString();
        std::vector<std::thread> requests;
        // 12 threads of 20 lookups each make 12 × 20 = 240 lookups. Each must find the demo user,
        // so none may fail on the connection limit.
        for (int r = 0; r < 12; ++r)
            requests.emplace_back([&] {
                for (int n = 0; n < 20; ++n)
                    found += store.FindUser(QStringLiteral("demo")).has_value();
            });
        for (std::thread &t : requests)
            t.join();
    }
    // Checked after the block has ended, so the store is gone before the role is removed below.
    EXPECT_EQ(found, 12 * 20);
    // REASSIGN OWNED and DROP OWNED clear what the role owns and its grants, so that DROP ROLE can
    // succeed.
    database.Query(
        QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER; DROP OWNED BY %1; DROP ROLE %1")
            .arg(role));
}

// The package cache counts what it holds instead of listing its folder on every fill: it must
// still keep to its bounds, and a package trimmed from it is fetched again.
TEST(PackageCacheTest, KeepsItsBoundsAndRefetchesWhatItTrimmed)
{
    if (!TestDatabase::Wanted())
        GTEST_SKIP() << "runs in the PostgreSQL run (localservice_tst_SharedDatabase_postgres)";
    TestDatabase database;
    if (!database.Ready()) {
        if (TestDatabase::Required())
            FAIL() << database.Why().toStdString();
        GTEST_SKIP() << "the PostgreSQL run is skipped: " << database.Why().toStdString();
    }
    QTemporaryDir cache;
    CPostgresStore store(database.Connection(), cache.path());
    QString error;
    ASSERT_TRUE(store.Open(&error)) << error.toStdString();
    QStringList items;
    // Fills the cache with 8 more distinct packages than its bound, so it must trim.
    for (int n = 0; n < CPostgresStore::kMaxCachedPackages + 8; ++n) {
        const QString itemId = store.NewItem(QStringLiteral("demo"), QStringLiteral("P0001"));
        // Upload files live in the cache folder, but their names do not match *.zip, so the count
        // below leaves them out.
        QTemporaryFile upload(cache.filePath(QStringLiteral("upload-XXXXXX")));
        const QByteArray package = "package of " + itemId.toUtf8();
        ASSERT_TRUE(upload.open() && upload.write(package) == package.size() && upload.flush());
        // The file is left for StorePackage instead of being removed when the QTemporaryFile goes
        // out of scope.
        upload.setAutoRemove(false);
        ASSERT_TRUE(store.StorePackage(itemId, upload.fileName(), package.size(), {}, {}));
        items.append(itemId);
    }
    // Re-uploads replace their item's cache file rather than add to the count.
    for (int n = 0; n < 8; ++n) {
        QTemporaryFile upload(cache.filePath(QStringLiteral("upload-XXXXXX")));
        const QByteArray package = "package of " + items.last().toUtf8();
        ASSERT_TRUE(upload.open() && upload.write(package) == package.size() && upload.flush());
        upload.setAutoRemove(false);
        ASSERT_TRUE(store.StorePackage(items.last(), upload.fileName(), package.size(), {}, {}));
    }
    // Only the cached packages, the *.zip files, count against the bound.
    EXPECT_LE(QDir(cache.path()).entryList({QStringLiteral("*.zip")}, QDir::Files).size(),
              CPostgresStore::kMaxCachedPackages);
    // items.first() was stored earliest, kMaxCachedPackages + 16 stores ago. Whether or not it is
    // still cached, OpenPackage must hand the callback a file with its bytes.
    const std::optional<CServiceItem> first = store.FindItem(items.first());
    ASSERT_TRUE(first);
    QByteArray served;
    EXPECT_TRUE(store.OpenPackage(*first, [&served](const QString &path) {
        QFile file(path);
        served = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // An empty read counts as failure, so a missing or empty file makes OpenPackage's callback
        // report false.
        return !served.isEmpty();
    }));
    EXPECT_EQ(served, "package of " + items.first().toUtf8());
}

} // namespace
