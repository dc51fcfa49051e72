// Throughput of a 128 MiB package download through the editor's HTTP client, against a plain
// libcurl download of the same bytes from the same loopback server.
#include "BenchHarness.h"
#include "UbHttpDown.h"

#include <QCoreApplication>

#include <cstdio>
#include <curl/curl.h>
#include <httplib.h>
#include <thread>

namespace {

// Both downloads must deliver exactly this many bytes to count as complete.
constexpr qint64 kBytes = 128LL * 1024 * 1024;

// The client with every received chunk reduced to a running byte count, so nothing is stored
// during the timing.
class CountingDown : public CUbHttpDown
{
public:
    CountingDown()
        : CUbHttpDown(QStringLiteral("VmEditor"))
    { }
    qint64 bytes = 0;

protected:
    bool OnData(qint32, qint32, const char *, qint32 size) override
    {
        bytes += size;
        return true;
    }
};

// A libcurl write callback that adds each chunk's size to the qint64 passed as CURLOPT_WRITEDATA;
// returning size * count tells libcurl every byte was handled, and any other value would abort the
// transfer.
size_t Discard(char *, size_t size, size_t count, void *user)
{
    *static_cast<qint64 *>(user) += static_cast<qint64>(size * count);
    return size * count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The body is built once and captured by reference, so neither timed run pays for producing
    // it.
    const std::string body(static_cast<size_t>(kBytes), 'z');
    httplib::Server server;
    server.Get("/item.dat", [&body](const httplib::Request &, httplib::Response &response) {
        response.set_content(body, "application/octet-stream");
    });
    // bind_to_any_port picks a free port and returns it, so the URL is known and the socket is
    // bound before the serving thread starts.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    const QString url = QStringLiteral("127.0.0.1:%1/item.dat").arg(port);

    bool complete = true;
    const auto ours = [&] {
        CountingDown down;
        // Once a round fails, complete stays false and the short-circuit skips the download in
        // every later round.
        complete
            = complete && down.OpenUrl(url, true) && down.ReadChunks(1024) && down.bytes == kBytes;
    };
    const auto reference = [&] {
        CURL *curl = curl_easy_init();
        qint64 bytes = 0;
        // libcurl is given an explicit scheme, while the client is handed the bare host, port and
        // path.
        const QByteArray plain = (QStringLiteral("http://") + url).toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, plain.constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        const bool ok = curl_easy_perform(curl) == CURLE_OK && bytes == kBytes;
        curl_easy_cleanup(curl);
        return ok;
    };
    const auto [oursMs, referenceMs] = BenchHarness::BestInterleavedMs(ours, reference, 3);
    if (!complete)
        std::printf("download through the client failed or came back short\n");
    BenchHarness::Report(QStringLiteral("download 128 MiB vs plain libcurl"), oursMs, referenceMs,
                         1.2);
    // 128 MiB divided by the time in seconds: 640 ms, for example, gives 200 MiB/s.
    std::printf("  client %.0f MiB/s\n", 128 / (oursMs / 1000));
    // listen_after_bind blocks until stop is called, so stop must come before join.
    server.stop();
    serving.join();
    return complete ? 0 : 1;
}
