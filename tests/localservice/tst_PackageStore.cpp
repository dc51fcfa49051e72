// The stored packages and the rows that name them: what a start finds after a stop at any moment,
// uploads racing for one item, and the memory a large picture takes to serve.
#include "UbZip.h"
#include "helper_ServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

const char *const kNoItem = "상품을 찾을 수 없습니다.";

// The service as the next start finds the data folder: a second one opened on it and serving.
struct Restarted
{
    explicit Restarted(const QString &dataFolder)
        : service(dataFolder)
    {
        QString error;
        opened = service.Open(&error);
        service.Register(server);
        // Connections wait in the listening socket's queue until the loop runs.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Restarted()
    {
        // A stop before the loop runs would be missed; an answered request shows it runs.
        if (port > 0)
            httplib::Client("127.0.0.1", port).Get("/editor/version_user.ini");
        server.stop();
        thread.join();
    }

    CLocalService service;
    CServiceServer server;
    std::thread thread;
    bool opened = false;
    int port = -1;
};

class PackageStoreTest : public ServiceFixture
{
public: // for the table rows below
    QString PackageFolder() const { return service->DataFolder() + QStringLiteral("/packages"); }
    // The package files of one item (or of every item) in the package folder.
    QStringList PackageFiles(const QString &itemId = QString()) const
    {
        const QStringList all = QDir(PackageFolder()).entryList(QDir::Files | QDir::Hidden);
        return itemId.isEmpty() ? all : all.filter(QRegularExpression(u'^' + itemId + "\\."));
    }
    bool WriteFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(PackageFolder() + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    bool Sql(const QString &sql) const
    {
        sqlite3 *db = nullptr;
        const QByteArray path = (service->DataFolder() + QStringLiteral("/service.db")).toUtf8();
        const bool ok = sqlite3_open(path.constData(), &db) == SQLITE_OK
            && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }
    bool Uploaded(const QByteArray &package)
    {
        return AnswerText(Upload(DemoFileName(), package).body, QStringLiteral("Result"))
            == QStringLiteral("Success");
    }
    // The editor's upload and download requests, sent to the service on another port.
    httplib::Result UploadTo(int toPort, const QByteArray &package)
    {
        const std::string boundary = "7d16d3Ubrik";
        const std::string body = "--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"SCRIPT_DOC_NM\"; filename=\""
            + DemoFileName().toStdString() + "\"\r\nContent-Type: image/jpeg\r\n\r\n"
            + package.toStdString() + "\r\n--" + boundary + "--\r\n";
        httplib::Client client("127.0.0.1", toPort);
        return client.Post("/CommonProductUploadAction.uvm", body,
                           "multipart/form-data; boundary=" + boundary);
    }
    httplib::Result DownloadFrom(int fromPort, const QString &itemId)
    {
        httplib::Client client("127.0.0.1", fromPort);
        return client.Get("/CommonGetZipDownAction.uvm?itemId=" + itemId.toStdString()
                          + "&userId=demo&key=" + kDemoKey);
    }
};

// Two uploads of one item (the second one's file "<id>.2.zip" named by the row), then what a stop
// at one moment of a third upload, or damage from outside, leaves behind.
struct StopCase
{
    const char *what;
    std::function<bool(PackageStoreTest &, const QString &itemId, const QByteArray &other)> leave;
    bool served; // the second upload is still served; else the item has no package
};

TEST_F(PackageStoreTest, StartReconcilesWhatAStopLeft)
{
    const QList<StopCase> cases = {
        {"a new package stored, its row not yet switched",
         [](PackageStoreTest &t, const QString &id, const QByteArray &other) {
             return t.WriteFile(id + QStringLiteral(".3.zip"), other);
         },
         true},
        {"the row switched, the old package not yet removed",
         [](PackageStoreTest &t, const QString &id, const QByteArray &other) {
             return t.WriteFile(id + QStringLiteral(".1.zip"), other);
         },
         true},
        {"a package no item names",
         [](PackageStoreTest &t, const QString &, const QByteArray &other) {
             return t.WriteFile(QStringLiteral("999999.zip"), other);
         },
         true},
        {"the row's package file gone",
         [](PackageStoreTest &t, const QString &id, const QByteArray &) {
             return QFile::remove(t.PackageFolder() + u'/' + id + QStringLiteral(".2.zip"));
         },
         false},
        {"a data folder from before packages were named per upload",
         [](PackageStoreTest &t, const QString &id, const QByteArray &) {
             return t.Sql(QStringLiteral("ALTER TABLE items DROP COLUMN package_file"))
                 && QFile::rename(t.PackageFolder() + u'/' + id + QStringLiteral(".2.zip"),
                                  t.PackageFolder() + u'/' + id + QStringLiteral(".zip"));
         },
         true},
        {"a row naming a file outside the package folder",
         [](PackageStoreTest &t, const QString &id, const QByteArray &) {
             return t.Sql(QStringLiteral("UPDATE items SET package_file = '../service.db' "
                                         "WHERE item_no = %1")
                              .arg(id));
         },
         false},
    };
    for (const StopCase &row : cases) {
        SCOPED_TRACE(row.what);
        const QString itemId = NewItem();
        const QByteArray first = MakePackage(itemId, QStringLiteral("첫 업로드"));
        const QByteArray second = MakePackage(itemId, QStringLiteral("둘째 업로드"));
        ASSERT_TRUE(Uploaded(first));
        ASSERT_TRUE(Uploaded(second));
        ASSERT_EQ(PackageFiles(itemId), QStringList {itemId + QStringLiteral(".2.zip")});
        ASSERT_TRUE(row.leave(*this, itemId, first));

        Restarted again(service->DataFolder());
        ASSERT_TRUE(again.opened);
        const std::optional<CServiceItem> item = again.service.Database().FindItem(itemId);
        ASSERT_TRUE(item);
        const httplib::Result download = DownloadFrom(again.port, itemId);
        ASSERT_TRUE(download);
        if (row.served) {
            EXPECT_TRUE(item->uploaded);
            EXPECT_EQ(PackageFiles(), QStringList {item->packageFile});
            EXPECT_EQ(item->itemNm, QStringLiteral("둘째 업로드"));
            EXPECT_EQ(download->status, 200);
            EXPECT_EQ(QByteArray::fromStdString(download->body), second);
        } else {
            EXPECT_FALSE(item->uploaded);
            EXPECT_TRUE(item->packageFile.isEmpty());
            EXPECT_TRUE(PackageFiles().isEmpty());
            EXPECT_EQ(download->status, 404);
            EXPECT_EQ(
                AnswerText(QByteArray::fromStdString(download->body), QStringLiteral("Result")),
                QString::fromUtf8(kNoItem));
            EXPECT_TRUE(QFile::exists(service->DataFolder() + QStringLiteral("/service.db")));
        }
        // The next upload is stored and becomes the only package of the item.
        const QByteArray third = MakePackage(itemId, QStringLiteral("셋째 업로드"));
        const httplib::Result upload = UploadTo(again.port, third);
        ASSERT_TRUE(upload);
        EXPECT_NE(upload->body.find("<Result>Success</Result>"), std::string::npos);
        const QString stored = again.service.Database().FindItem(itemId)->packageFile;
        EXPECT_EQ(PackageFiles(), QStringList {stored});
        EXPECT_EQ(QByteArray::fromStdString(DownloadFrom(again.port, itemId)->body), third);
        // Each case starts from a folder without packages.
        QFile::remove(PackageFolder() + u'/' + stored);
    }
}

TEST_F(PackageStoreTest, AnUploadLeavesOnePackageFileOfItsItem)
{
    const QString itemId = NewItem();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Uploaded(MakePackage(itemId, QStringLiteral("판 %1").arg(i))));
    const QStringList files = PackageFiles(itemId);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first(), service->Database().FindItem(itemId)->packageFile);
}

// Uploads of different packages to one item at once: whichever commits last, the row describes
// the package that is stored, and that is the only file of the item.
TEST_F(PackageStoreTest, ConcurrentUploadsToOneItemAgree)
{
    constexpr int kRounds = 4;
    constexpr int kUploads = 6;
    for (int round = 0; round < kRounds; ++round) {
        const QString itemId = NewItem();
        QStringList titles;
        QList<QByteArray> packages;
        for (int i = 0; i < kUploads; ++i) {
            titles << QStringLiteral("동시 %1-%2").arg(round).arg(i);
            packages << MakePackage(itemId, titles.last());
        }
        std::vector<ServiceReply> replies(kUploads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kUploads; ++i)
            threads.emplace_back([this, i, &replies, &packages] {
                replies[i] = Upload(DemoFileName(), packages[i]);
            });
        for (std::thread &t : threads)
            t.join();
        for (const ServiceReply &reply : replies)
            EXPECT_EQ(AnswerText(reply.body, QStringLiteral("Result")), QStringLiteral("Success"));

        const std::optional<CServiceItem> item = service->Database().FindItem(itemId);
        ASSERT_TRUE(item);
        const qsizetype winner = titles.indexOf(item->itemNm);
        ASSERT_GE(winner, 0) << item->itemNm.toStdString();
        ASSERT_EQ(PackageFiles(itemId), QStringList {item->packageFile});
        QFile stored(PackageFolder() + u'/' + item->packageFile);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), packages.at(winner));
        EXPECT_EQ(item->packageSize, packages.at(winner).size());
    }
}

// The resident memory of this process, in KiB, as /proc reports it under key ("VmRSS:", …).
qint64 MemoryKiB(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A picture member far larger than a serving buffer, asked for by several clients at once: the
// service's resident memory grows by far less than one copy of the member.
TEST_F(PackageStoreTest, LargePictureIsServedInBoundedMemory)
{
    constexpr qint64 kMemberBytes = 64LL * 1024 * 1024;
    constexpr int kClients = 4;
    constexpr qint64 kBoundKiB = 32 * 1024;
    const QString itemId = NewItem();
    const QString member = itemId + QStringLiteral("_0001.vmi");
    {
        // Zeros, as a sparse file, so the archive is small and cheap to make while the member
        // inflates to its full size.
        QTemporaryDir work;
        QFile big(work.filePath(QStringLiteral("big")));
        QFile description(work.filePath(QStringLiteral("vmd")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kMemberBytes));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly) && description.write("<x/>") == 4);
        big.close();
        description.close();
        CUbZip zip;
        ASSERT_TRUE(zip.Create(service->PackagePath(itemId)));
        ASSERT_TRUE(zip.AddFile(itemId + QStringLiteral(".vmd"), description.fileName()));
        ASSERT_TRUE(zip.AddFile(member, big.fileName()));
        ASSERT_TRUE(zip.Close());
    }
    ASSERT_TRUE(service->Database().StoreUpload(itemId, 1, CServiceItemSummary()));

    // The peak is read from the kernel's high-water mark when it can be reset, and sampled as
    // the bytes arrive in any case.
    const qint64 before = MemoryKiB("VmRSS:");
    ASSERT_GT(before, 0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    const bool resetPeak = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    clearRefs.close();
    std::atomic<qint64> sampled {before};
    std::vector<qint64> received(kClients, 0);
    std::vector<int> statuses(kClients, 0);
    std::vector<std::thread> threads;
    const std::string path = CLocalService::ImagePath(itemId, member).toStdString();
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(30);
            const auto result = client.Get(path, [&](const char *, size_t length) {
                if (received[c] / (4 << 20) != (received[c] + qint64(length)) / (4 << 20)) {
                    const qint64 now = MemoryKiB("VmRSS:");
                    for (qint64 peak = sampled;
                         now > peak && !sampled.compare_exchange_weak(peak, now);) { }
                }
                received[c] += qint64(length);
                return true;
            });
            statuses[c] = result ? result->status : -1;
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int c = 0; c < kClients; ++c) {
        EXPECT_EQ(statuses[c], 200);
        EXPECT_EQ(received[c], kMemberBytes);
    }
    const qint64 peak = std::max(sampled.load(), resetPeak ? MemoryKiB("VmHWM:") : 0);
    EXPECT_LT(peak - before, kBoundKiB)
        << "resident memory grew from " << before << " to " << peak << " KiB";
}

} // namespace
