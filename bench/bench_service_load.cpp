// Load on the content service, on both stores in one run: clients listing, downloading and
// uploading against vm-localservice processes for a while, then every item checked on every
// process. The embedded store is served by one process; PostgreSQL by two over one database,
// the clients spread over both. Prints two lines per case:
//   load: <store>, <processes>, <clients> clients, <s> s: <n> requests, <r> requests/s,
//         p50 <ms>, p99 <ms>, <f> failures, <i> inconsistent items
//   load: <store>, <clients> clients, by kind: list p50 <ms>, p99 <ms>; download …; upload …
// bench_service_load [--seconds N] [--clients 16,64] [--stores sqlite,postgresql]
//                    [--database CONNECTION]
// Without --database a private PostgreSQL cluster is started for the run (and stopped after)
// with the tests' tests/localservice/postgres-cluster; the PostgreSQL cases are left out, with
// the reason, when it cannot start.
#include "ImgFile.h"
#include "PackageFlows.h"
#include "Product.h"
#include "ServiceKey.h"
#include "ServiceProcess.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The multipart boundary. UploadBody puts it around the package, and RunCase names it in the
// Content-Type header. Multipart form data needs the two to match for the body to be split into
// its part.
const char *const kBoundary = "7d16d3Ubrik";

// Builds the key from two fixed strings on every call. The same text goes into the package's save
// request, the upload's file name and every query string, so all of them agree.
std::string DemoKey()
{
    return MakeServiceKey(QStringLiteral("demo"), QStringLiteral("demo1234")).toStdString();
}

// A one-photograph package of the item as the editor saves it.
QByteArray MakePackage(const QString &itemId, const QString &title)
{
    // QTemporaryDir removes its folder on return, along with the working copy and the saved
    // archive, so the archive's bytes are read into memory before the function ends.
    QTemporaryDir work;
    const QString temp = work.filePath(QStringLiteral("__temp__"));
    if (!work.isValid() || !QDir().mkpath(temp))
        return QByteArray();
    // A 640 x 480 picture made of red and green ramps over a 16-pixel blue checkerboard, which
    // gives the JPEG encoder detail to keep. For example, x = 40 gives a red of 280 % 256 = 24.
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x * 7) % 256, (y * 5) % 256, ((x / 16 + y / 16) % 2) ? 200 : 60);
    }
    const QString source = work.filePath(QStringLiteral("p1.jpg"));
    if (!picture.save(source, "JPG", 90))
        return QByteArray();
    CProduct product;
    product.state = CProduct::NewProduct;
    product.header.itemId = itemId;
    product.header.title = title;
    product.header.saveOptionsSet = 1;
    product.header.publication = Publication::Public;
    std::unique_ptr<CImgFile> photo = CWorkingFolders::MakePhotoFromFile(source, temp);
    if (!photo)
        return QByteArray();
    product.AppendPhoto(photo.release());
    CPackageFlows::SaveRequest request;
    request.tempFolder = temp;
    request.userId = QStringLiteral("demo");
    request.pnsCd = QStringLiteral("P0001");
    request.serviceKey = QString::fromStdString(DemoKey());
    QString archive;
    // Every failed step on the way, from the folder to this save, yields an empty QByteArray
    // rather than an error.
    if (CPackageFlows::SavePackage(product, request, &archive) != CPackageFlows::SaveResult::Saved)
        return QByteArray();
    QFile package(archive);
    return package.open(QIODevice::ReadOnly) ? package.readAll() : QByteArray();
}

std::string UploadBody(const QByteArray &package)
{
    // One form-data part named SCRIPT_DOC_NM, with a file name that joins user, code and key with
    // underscores. Lines end in CRLF as multipart requires, and the body ends with the boundary
    // followed by two dashes, which closes the form.
    return std::string("--") + kBoundary
        + "\r\nContent-Disposition: form-data; name=\"SCRIPT_DOC_NM\"; filename=\"demo_P0001_"
        + DemoKey() + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + package.toStdString() + "\r\n--"
        + kBoundary + "--\r\n";
}

bool Uploaded(const httplib::Result &r)
{
    // A null result, meaning no reply at all, counts as a failure, just as a non-200 status or a
    // body without the Success result element does.
    return r && r->status == 200 && r->body.find("<Result>Success</Result>") != std::string::npos;
}

// One case: clients over the processes' ports for a while, then the consistency check.
void RunCase(const char *store, const std::vector<int> &ports, int clients, int seconds)
{
    const std::string key = DemoKey();
    const std::string contentType = std::string("multipart/form-data; boundary=") + kBoundary;
    // One item and package per client, uploaded once so downloads have something to fetch.
    std::vector<std::string> items;
    std::vector<std::string> packages;
    std::vector<std::string> bodies;
    // Setup runs one client after another. Client c asks process c % ports.size() for a new item
    // id, builds a package for that id and uploads it once. Any failure prints a line and abandons
    // the whole case before any numbers are printed.
    for (int c = 0; c < clients; ++c) {
        httplib::Client client("127.0.0.1", ports[static_cast<size_t>(c) % ports.size()]);
        const auto r = client.Get("/CommonGetProdKeyAction.uvm?userId=demo&pnsCd=P0001&key=" + key);
        const size_t at = r ? r->body.find("<ItemId>") : std::string::npos;
        if (at == std::string::npos) {
            std::printf("load: %s: no item id\n", store);
            return;
        }
        // Takes the text between "<ItemId>" (8 characters, hence the 8s) and the next '<'. For the
        // body "<ItemId>42</ItemId>", at is 0 and substr(8, 10 - 8) gives "42".
        const std::string itemId = r->body.substr(at + 8, r->body.find('<', at + 8) - at - 8);
        const QByteArray package
            = MakePackage(QString::fromStdString(itemId), QStringLiteral("부하 %1").arg(c));
        items.push_back(itemId);
        packages.push_back(package.toStdString());
        bodies.push_back(UploadBody(package));
        if (!Uploaded(client.Post("/CommonProductUploadAction.uvm", bodies.back(), contentType))) {
            std::printf("load: %s: the first upload failed\n", store);
            return;
        }
    }

    // Each thread gathers its latencies in its own vectors and merges them under this lock only
    // once, at the end. During the run the lock is taken only to print a failure, so lines from
    // different threads do not interleave.
    std::mutex lock;
    std::vector<double> latencies; // milliseconds
    // Index 0 is list, 1 is download and 2 is upload, matching kind = n % 3 below.
    std::vector<double> byKind[3]; // the same, per kind of request
    std::atomic<int> failures {0};
    const auto start = std::chrono::steady_clock::now();
    // Requests are started until this deadline, and a request already running is allowed to
    // finish, so the measured elapsed time can exceed the requested seconds.
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // Every variable is captured by reference except c, which is copied because the loop
        // variable moves on.
        threads.emplace_back([&, c] {
            std::vector<double> own;
            std::vector<double> ownByKind[3];
            const std::string list = "/CommonGetItemListAction.uvm?pnsCd=P0001&itemNm=&curPageNo=1"
                                     "&pageSize=15&key="
                + key;
            const std::string down = "/CommonGetZipDownAction.uvm?itemId="
                + items[static_cast<size_t>(c)] + "&userId=demo&key=" + key;
            // n starts at c so that clients begin on different kinds and processes. With two
            // ports, n % 2 and n % 3 together go through all six pairings every six requests, so
            // each process receives lists, downloads and uploads.
            for (int n = c; std::chrono::steady_clock::now() < end; ++n) {
                // Each request to the next process, so with two both take every kind.
                httplib::Client client("127.0.0.1", ports[static_cast<size_t>(n) % ports.size()]);
                // The httplib timeout is given in seconds, so a slow reply waits up to 30 s before
                // it counts as failed.
                client.set_read_timeout(30);
                const auto t0 = std::chrono::steady_clock::now();
                const int kind = n % 3; // list, download, upload
                httplib::Result r = kind == 0 ? client.Get(list)
                    : kind == 1               ? client.Get(down)
                                              : client.Post("/CommonProductUploadAction.uvm",
                                                            bodies[static_cast<size_t>(c)], contentType);
                // A list must contain an <item> element, and a download must equal, byte for byte,
                // the package this client uploaded. An upload is judged by Uploaded.
                const bool ok = kind == 0
                    ? r && r->status == 200 && r->body.find("<item>") != std::string::npos
                    : kind == 1
                    ? r && r->status == 200 && r->body == packages[static_cast<size_t>(c)]
                    : Uploaded(r);
                if (!ok) {
                    // What failed, so a failure can be told from another.
                    const char *const kinds[] = {"list", "download", "upload"};
                    std::lock_guard guard(lock);
                    std::printf("load: %s failed: %s\n", kinds[kind],
                                r ? std::to_string(r->status).c_str()
                                  : httplib::to_string(r.error()).c_str());
                }
                // The timing includes connecting, since each request uses a new Client. Failed
                // requests are timed and counted in the percentiles as well.
                own.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count());
                ownByKind[kind].push_back(own.back());
                if (!ok)
                    ++failures;
            }
            std::lock_guard guard(lock);
            latencies.insert(latencies.end(), own.begin(), own.end());
            for (int k = 0; k < 3; ++k)
                byKind[k].insert(byKind[k].end(), ownByKind[k].begin(), ownByKind[k].end());
        });
    }
    for (std::thread &t : threads)
        t.join();
    // Measured after every thread has joined, so it includes the last requests' tail. It serves as
    // the divisor for requests per second.
    const double elapsed
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Every item, from every process: its package whole, and its row listed under its title.
    int inconsistent = 0;
    // Each item is checked on each process: the download must equal the uploaded package, and the
    // 100-row list must hold its id and title pair. Each mismatch adds one, so the count can reach
    // clients times processes.
    for (int c = 0; c < clients; ++c) {
        for (const int port : ports) {
            httplib::Client client("127.0.0.1", port);
            const auto down
                = client.Get("/CommonGetZipDownAction.uvm?itemId=" + items[static_cast<size_t>(c)]
                             + "&userId=demo&key=" + key);
            const auto list = client.Get(
                "/CommonGetItemListAction.uvm?pnsCd=P0001&curPageNo=1&pageSize=100&key=" + key);
            const std::string entry = "<itemId>" + items[static_cast<size_t>(c)]
                + "</itemId><itemNm>" + QStringLiteral("부하 %1").arg(c).toStdString()
                + "</itemNm>";
            if (!down || down->body != packages[static_cast<size_t>(c)] || !list
                || list->body.find(entry) == std::string::npos)
                ++inconsistent;
        }
    }
    // Sorts the vector in place, hence the non-const reference, and takes index floor(p * size),
    // capped at the last element. With 200 values, p50 picks index 100 and p99 picks index 198. An
    // empty vector gives 0.
    auto percentile = [](std::vector<double> &values, double p) {
        std::sort(values.begin(), values.end());
        return values.empty()
            ? 0.0
            : values[std::min(values.size() - 1,
                              static_cast<size_t>(p * static_cast<double>(values.size())))];
    };
    std::printf("load: %s, %zu process%s, %d clients, %.1f s: %zu requests, %.0f requests/s, "
                "p50 %.1f ms, p99 %.1f ms, %d failures, %d inconsistent items\n",
                store, ports.size(), ports.size() == 1 ? "" : "es", clients, elapsed,
                latencies.size(), static_cast<double>(latencies.size()) / elapsed,
                percentile(latencies, 0.50), percentile(latencies, 0.99), failures.load(),
                inconsistent);
    // Which kind of request makes the tail.
    std::printf("load: %s, %d clients, by kind: list p50 %.1f ms, p99 %.1f ms; download p50 %.1f "
                "ms, p99 %.1f ms; upload p50 %.1f ms, p99 %.1f ms\n",
                store, clients, percentile(byKind[0], 0.50), percentile(byKind[0], 0.99),
                percentile(byKind[1], 0.50), percentile(byKind[1], 0.99),
                percentile(byKind[2], 0.50), percentile(byKind[2], 0.99));
    std::fflush(stdout);
}

// The private cluster of the tests, for the run.
class PrivateCluster
{
public:
    // Runs the stop command whenever the state folder exists, and this happens before the
    // QTemporaryDir member removes that folder, because a destructor's body runs before its
    // members are destroyed.
    ~PrivateCluster()
    {
        if (m_state.isValid())
            QProcess::execute(QStringLiteral("bash"),
                              {Script(), QStringLiteral("stop"), m_state.path()});
    }
    // The script's exit status is not read; only the connection file decides the outcome. Text
    // starting with "host=" is returned as the connection string. Otherwise that text, or "no
    // connection string" when the file cannot be opened, goes into *why, and an empty string is
    // returned.
    QString Start(QString *why)
    {
        QProcess::execute(QStringLiteral("bash"),
                          {Script(), QStringLiteral("start"), m_state.path()});
        QFile file(m_state.filePath(QStringLiteral("connection")));
        const QString content = file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll()).trimmed()
            : QStringLiteral("no connection string");
        if (content.startsWith(QLatin1String("host=")))
            return content;
        *why = content;
        return QString();
    }

private:
    static QString Script()
    {
        return QStringLiteral(VM_SOURCE_DIR "/tests/localservice/postgres-cluster");
    }
    QTemporaryDir m_state;
};

} // namespace

int main(int argc, char **argv)
{
    // With SIGPIPE ignored, writing to a socket the server has closed returns an error instead of
    // ending the benchmark.
    std::signal(SIGPIPE, SIG_IGN);
    // Pictures are drawn and encoded without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int seconds = 30;
    QList<int> clientCounts = {16, 64};
    QString database;
    QStringList stores = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    const QStringList args = app.arguments();
    // Arguments are read in pairs from index 1. An unknown flag and its value are skipped, and a
    // last flag with no value is ignored. A non-numeric count converts to 0 and is then raised to
    // 1.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--seconds")) {
            seconds = std::max(1, args.at(i + 1).toInt());
        } else if (args.at(i) == QLatin1String("--clients")) {
            clientCounts.clear();
            for (const QString &n : args.at(i + 1).split(u','))
                clientCounts.append(std::max(1, n.toInt()));
        } else if (args.at(i) == QLatin1String("--stores")) {
            stores = args.at(i + 1).split(u',');
        } else if (args.at(i) == QLatin1String("--database")) {
            database = args.at(i + 1);
        }
    }

    // Each client count gets a new embedded-store process. The break leaves this loop at once when
    // sqlite was not asked for.
    for (const int clients : clientCounts) {
        if (!stores.contains(QLatin1String("sqlite")))
            break;
        ServiceProcess embedded;
        if (!embedded.Start(QStringLiteral(VM_LOCALSERVICE_EXE))) {
            std::printf("load: sqlite: the service did not start\n");
            return 1;
        }
        RunCase("sqlite", {embedded.Port()}, clients, seconds);
    }

    if (!stores.contains(QLatin1String("postgresql")))
        return 0;
    PrivateCluster cluster;
    // With --database given, the private cluster is not started and the given connection is used
    // as it stands.
    if (database.isEmpty()) {
        QString why;
        database = cluster.Start(&why);
        if (database.isEmpty()) {
            std::printf("load: postgresql left out: %s\n", qPrintable(why));
            return 0;
        }
    }
    for (const int clients : clientCounts) {
        // A fresh schema per case, so each starts from no items.
        const QString schema = QStringLiteral("load_%1_%2").arg(clients).arg(::getpid());
        QProcess::execute(QStringLiteral("psql"),
                          {database, QStringLiteral("-qc"),
                           QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(schema)});
        // PostgreSQL's options parameter sets search_path for each connection. Both processes
        // receive this same string and so read and write one schema.
        const QString connection
            = database + QStringLiteral(" options='-csearch_path=%1'").arg(schema);
        ServiceProcess first;
        ServiceProcess second;
        const QStringList shared = {QStringLiteral("--database"), connection};
        if (!first.Start(QStringLiteral(VM_LOCALSERVICE_EXE), shared)
            || !second.Start(QStringLiteral(VM_LOCALSERVICE_EXE), shared)) {
            std::printf("load: postgresql: the services did not start\n");
            return 1;
        }
        RunCase("postgresql", {first.Port(), second.Port()}, clients, seconds);
    }
    return 0;
}
