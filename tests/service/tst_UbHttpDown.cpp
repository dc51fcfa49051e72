/*
 * Tests the CUbHttpDown download client in two parts. The first feeds a table of URLs to the
 * static SplitUrl. The second makes live requests against a LoopbackServer that HttpDownTest fills
 * with one route per behaviour: error statuses, a redirect, fixed, chunked, endless, stalled and
 * trickling bodies, and echoes of what a POST or GET sent. Each client test calls OpenUrl and then
 * ReadAll or ReadChunks on one object, which it may reopen. The ProgressDown and ChunkDown
 * subclasses override the callbacks to count calls and to stop or cancel a read. The stall and
 * trickle routes hold server threads through the fixture's gate and flag, which TearDown releases.
 */
#include "LoopbackServer.h"
#include "ServerGate.h"
#include "UbHttpDown.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One SplitUrl case: the URL, whether the split must succeed, and the parts it must yield. The
// expected parts are ignored when ok is false. The name becomes the test's suffix, so it must be a
// valid gtest name.
struct SplitRow
{
    const char *name;
    QString url;
    bool ok;
    bool secure;
    QString host;
    int port;
    QString target;
};

class UrlSplitTest : public ::testing::TestWithParam<SplitRow>
{
};

TEST_P(UrlSplitTest, SplitsLikeTheClient)
{
    const SplitRow &row = GetParam();
    CUbHttpUrl parts;
    // ASSERT rather than EXPECT, so a wrong success or failure stops here before the parts are
    // compared.
    ASSERT_EQ(CUbHttpDown::SplitUrl(row.url, parts), row.ok);
    if (!row.ok)
        return;
    EXPECT_EQ(parts.secure, row.secure);
    EXPECT_EQ(parts.host, row.host);
    EXPECT_EQ(parts.port, row.port);
    EXPECT_EQ(parts.target, row.target);
}

// 1024 characters is the largest host the client accepts: HostAtCapacity passes with exactly this,
// and HostOverCapacity adds one 'h' and is refused.
const QString kLongHost = QString(1024, u'h');

// The scheme is matched without regard to case, and ports default to 80 and 443. A missing path
// becomes "/", and a URL without a scheme is plain HTTP. Port digits stop at the first non-digit,
// so "81abc" gives 81, and an IPv6 host keeps its brackets. Ports 0 and 65536, an empty host and
// user info are refused. The target limit counts its leading slash: "/" plus 1024 't' (1025
// characters) passes, and "/" plus 1025 fails.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlSplitTest,
    ::testing::Values(
        SplitRow {"SchemeInCapitals", "HTTPS://Shop.example/a", true, true, "Shop.example", 443,
                  "/a"},
        SplitRow {"MixedCaseHttp", "hTtP://shop.example/x", true, false, "shop.example", 80, "/x"},
        SplitRow {"ExplicitPort", "http://h.example:8080/list.uvm?x=1", true, false, "h.example",
                  8080, "/list.uvm?x=1"},
        SplitRow {"HttpsExplicitPort", "https://h.example:8443/", true, true, "h.example", 8443,
                  "/"},
        SplitRow {"NoPath", "http://shop.example", true, false, "shop.example", 80, "/"},
        SplitRow {"NoSchemeHostAndPort", "127.0.0.1:18250/CommonLoginAction.uvm?userId=a", true,
                  false, "127.0.0.1", 18250, "/CommonLoginAction.uvm?userId=a"},
        SplitRow {"ShortUrlNoScheme", "h.kr/ab", true, false, "h.kr", 80, "/ab"},
        // Below 9 characters no scheme is looked for, so "http:" is host and port.
        SplitRow {"ShortUrlWithSchemeIsNotAScheme", "http://a", false, false, "", 0, ""},
        SplitRow {"PortWithTrailingText", "http://h:81abc/", true, false, "h", 81, "/"},
        SplitRow {"BracketedIpv6", "http://[::1]:8080/x", true, false, "[::1]", 8080, "/x"},
        SplitRow {"BracketedIpv6NoPort", "http://[::1]/x", true, false, "[::1]", 80, "/x"},
        SplitRow {"PortZeroRefused", "http://h.example:0/", false, false, "", 0, ""},
        SplitRow {"PortTooLargeRefused", "http://h.example:65536/", false, false, "", 0, ""},
        SplitRow {"EmptyHostRefused", "http://:80/x", false, false, "", 0, ""},
        SplitRow {"UserInfoRefused", "http://user@h.example/", false, false, "", 0, ""},
        SplitRow {"HostAtCapacity", "http://" + kLongHost + "/", true, false, kLongHost, 80, "/"},
        SplitRow {"HostOverCapacity", "http://" + kLongHost + "h/", false, false, "", 0, ""},
        SplitRow {"TargetAtCapacity", "http://h/" + QString(1024, u't'), true, false, "h", 80,
                  "/" + QString(1024, u't')},
        SplitRow {"TargetOverCapacity", "http://h/" + QString(1025, u't'), false, false, "", 0,
                  ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A server for the client tests, with one route per behaviour.
class HttpDownTest : public ::testing::Test
{
protected:
    // Routes are added before Start; the ASSERT here ends the test before its body runs if the
    // server cannot start.
    void SetUp() override
    {
        auto &s = http.server;
        // The body reads like a success, so the test shows that the status alone decides.
        s.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("<Result>Success</Result>", "text/xml");
        });
        s.Get("/error", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("<r/>", "text/xml");
        });
        // cpp-httplib's set_redirect answers 302 by default, the status the redirect test expects.
        s.Get("/redirect",
              [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/body"); });
        s.Get("/body", [](const httplib::Request &, httplib::Response &res) {
            // 25000 bytes with a Content-Length. A buffer of 10240 growing by 10240 needs exactly
            // two growths for this: 10240 to 20480 to 30720.
            res.set_content(std::string(25000, 'x'), "application/octet-stream");
        });
        s.Get("/ten", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("0123456789", "application/octet-stream");
        });
        s.Get("/chunked", [](const httplib::Request &, httplib::Response &res) {
            // No Content-Length is sent for a chunked body. The provider gets the bytes written so
            // far, so offsets 0, 1000, ..., 4000 give five 1000-byte pieces of 'a' to 'e', and
            // offset 5000 ends the body.
            res.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink &sink) {
                    if (offset >= 5000) {
                        sink.done();
                        return true;
                    }
                    const std::string piece(1000, static_cast<char>('a' + offset / 1000));
                    return sink.write(piece.data(), piece.size());
                });
        });
        // Endless body, one 1024-byte piece at a time, until the client goes away.
        s.Get("/endless", [](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t, httplib::DataSink &sink) {
                                                 const std::string piece(1024, 'e');
                                                 // This provider never calls done; it ends only when
                                                 // write fails because the client has closed.
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
        // One piece, then nothing until the test ends; a client still there when the hold runs
        // out gets a second piece and the end.
        s.Get("/stall", [this](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink &sink) {
                                                 if (offset == 0) {
                                                     const std::string piece(100, 's');
                                                     return sink.write(piece.data(), piece.size());
                                                 }
                                                 // A true from the gate ends the response with
                                                 // nothing more; otherwise the 't' piece and the end
                                                 // follow.
                                                 if (stall.Hold())
                                                     return false;
                                                 const std::string piece(100, 't');
                                                 sink.write(piece.data(), piece.size());
                                                 sink.done();
                                                 return true;
                                             });
        });
        // One byte every 100 ms, fifty in all: never a stall, and complete only for a client
        // without a deadline. The pause between bytes is what this route is for.
        s.Get("/trickle", [this](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink &sink) {
                    if (offset >= 50) {
                        sink.done();
                        return true;
                    }
                    // Fifty pauses of 100 ms make about five seconds. stopStall is checked after
                    // each pause, so TearDown ends this within one more byte.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return !stopStall && sink.write("t", 1);
                });
        });
        // Echoes the body and the three headers joined by '|'. cpp-httplib looks up headers
        // without regard to case, so "Content-length" matches however the client spells it.
        s.Post("/post", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.body + "|" + req.get_header_value("Content-length") + "|"
                                + req.get_header_value("Content-type") + "|"
                                + req.get_header_value("User-Agent"),
                            "text/plain");
        });
        s.Get("/echo", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.target + "|" + req.get_param_value("q") + "|"
                                + req.get_header_value("User-Agent") + "|"
                                + req.get_header_value("Pragma"),
                            "text/plain");
        });
        ASSERT_TRUE(http.Start());
    }

    void TearDown() override
    {
        // Both are released so that the stall and trickle handlers return and the server can stop.
        stopStall = true;
        stall.Open();
    }

    // Atomic because handler threads read it while the test thread sets it.
    std::atomic<bool> stopStall {false};
    ServerGate stall; // outlives the server, whose handlers may be holding in it
    LoopbackServer http;
};

// A 404 makes OpenUrl fail despite its body. No length is taken from that body, and ReadAll then
// fails with nothing to read.
TEST_F(HttpDownTest, NotFoundWithBodyFailsAndReadsNothing)
{
    CUbHttpDown down("VmEditor");
    EXPECT_FALSE(down.OpenUrl(http.Url("/missing"), true));
    EXPECT_EQ(down.StatusCode(), 404);
    EXPECT_EQ(down.ContentLength(), 0);
    EXPECT_FALSE(down.ReadAll(10240, 10240, false, 1024));
}

TEST_F(HttpDownTest, ServerErrorAndRedirectAreFailures)
{
    CUbHttpDown down("VmEditor");
    EXPECT_FALSE(down.OpenUrl(http.Url("/error"), true));
    EXPECT_EQ(down.StatusCode(), 500);
    // The same object is reused; a 3xx is not followed, so the status seen is 302.
    EXPECT_FALSE(down.OpenUrl(http.Url("/redirect"), true));
    EXPECT_EQ(down.StatusCode(), 302);
}

TEST_F(HttpDownTest, NothingListeningFails)
{
    // This server is started only to get a free loopback port and then stopped, so the URL points
    // at a port where nothing listens.
    LoopbackServer other;
    ASSERT_TRUE(other.Start());
    const QString url = other.Url("/x");
    other.server.stop();
    CUbHttpDown down("VmEditor");
    EXPECT_FALSE(down.OpenUrl(url, true));
}

TEST_F(HttpDownTest, GrowsTwiceForA25000ByteBody)
{
    CUbHttpDown down("VmEditor");
    ASSERT_TRUE(down.OpenUrl(http.Url("/body"), true));
    EXPECT_EQ(down.ContentLength(), 25000);
    const CUbHttpBuffer body = down.ReadAll(10240, 10240, false, 1024);
    ASSERT_TRUE(body);
    EXPECT_EQ(body.size, 25000);
    // 30720 is two growth steps past 10240. data[25000] being '\0' shows a terminator is kept
    // after the bytes, which needs capacity above size.
    EXPECT_EQ(body.capacity, 30720);
    EXPECT_EQ(body.data[25000], '\0');
    EXPECT_EQ(body.toByteArray(), QByteArray(25000, 'x'));
}

TEST_F(HttpDownTest, NoContentLengthReadsWholeBody)
{
    CUbHttpDown down("VmEditor");
    ASSERT_TRUE(down.OpenUrl(http.Url("/chunked"), true));
    // ContentLength is 0 while unknown and becomes the count read, 5000, once ReadAll finishes.
    // The first and last 1000 bytes show the pieces arrive in order.
    EXPECT_EQ(down.ContentLength(), 0);
    const CUbHttpBuffer body = down.ReadAll(100, 100, false, 64);
    ASSERT_TRUE(body);
    EXPECT_EQ(body.size, 5000);
    EXPECT_EQ(down.ContentLength(), 5000);
    const QByteArray bytes = body.toByteArray();
    EXPECT_EQ(bytes.left(1000), QByteArray(1000, 'a'));
    EXPECT_EQ(bytes.right(1000), QByteArray(1000, 'e'));
}

TEST_F(HttpDownTest, BodyOverTheCallersBoundIsRefused)
{
    CUbHttpDown down("VmEditor");
    // Known from Content-Length before anything is read.
    ASSERT_TRUE(down.OpenUrl(http.Url("/body"), true));
    // The last argument is an upper bound. 24999 is one below the advertised 25000, so the refusal
    // comes before any byte is read.
    EXPECT_FALSE(down.ReadAll(1024, 1024, false, 1024, 24999));
    // Found out while reading a body without Content-Length.
    ASSERT_TRUE(down.OpenUrl(http.Url("/chunked"), true));
    EXPECT_FALSE(down.ReadAll(1024, 1024, false, 1024, 4096));
    ASSERT_TRUE(down.OpenUrl(http.Url("/endless"), true));
    // The endless route never finishes, so only passing the 100000 bound makes ReadChunks return
    // false here.
    EXPECT_FALSE(down.ReadChunks(1024, 100000));
}

class ProgressDown : public CUbHttpDown
{
public:
    ProgressDown()
        : CUbHttpDown("VmEditor")
    { }
    int calls = 0;
    int stopAt = -1;
    qint32 lastLength = -1;
    qint32 lastReceived = 0;

protected:
    // Counts calls and keeps the latest arguments. Returning false on the stopAt-th call stops the
    // read; the default -1 never matches because calls starts at 1.
    bool OnProgress(qint32 contentLength, qint32 received) override
    {
        ++calls;
        lastLength = contentLength;
        lastReceived = received;
        return calls != stopAt;
    }
};

TEST_F(HttpDownTest, ProgressIsReportedOnlyWhenAskedAndCanStop)
{
    ProgressDown down;
    ASSERT_TRUE(down.OpenUrl(http.Url("/body"), true));
    ASSERT_TRUE(down.ReadAll(20480, 20480, false, 1024));
    EXPECT_EQ(down.calls, 0);

    ASSERT_TRUE(down.OpenUrl(http.Url("/body"), true));
    ASSERT_TRUE(down.ReadAll(20480, 20480, true, 1024));
    // 25000 bytes in reads of at most 1024 need at least 25 reads (25000 / 1024 is about 24.4),
    // hence at least 25 reports.
    EXPECT_GE(down.calls, 25);
    EXPECT_EQ(down.lastLength, 25000);
    EXPECT_EQ(down.lastReceived, 25000);

    down.calls = 0;
    down.stopAt = 3;
    ASSERT_TRUE(down.OpenUrl(http.Url("/body"), true));
    // The read fails on the third report and no fourth follows, so a false from OnProgress ends
    // the read at once.
    EXPECT_FALSE(down.ReadAll(20480, 20480, true, 1024));
    EXPECT_EQ(down.calls, 3);
}

// Arguments go out joined by '&' in the order added, with values sent as given rather than encoded
// again. Content-Length equals the body size. A POST carries the fixed browser agent string below,
// not the one passed to the constructor.
TEST_F(HttpDownTest, PostSendsArgumentsInOrderWithTheirLength)
{
    CUbHttpDown down("UbHttpDown");
    down.AddPostArg("message", "hello%20there");
    down.AddPostArg("link", "http%3A%2F%2Fx");
    ASSERT_TRUE(down.OpenUrl(http.Url("/post"), false));
    const CUbHttpBuffer body = down.ReadAll(20480, 20480, false, 1024);
    ASSERT_TRUE(body);
    const QByteArray sent = "message=hello%20there&link=http%3A%2F%2Fx";
    EXPECT_EQ(body.toByteArray(),
              sent + "|" + QByteArray::number(sent.size())
                  + "|application/x-www-form-urlencoded|Mozilla/4.0 (compatible; MSIE 6.0;* "
                    "Windows NT)");
}

TEST_F(HttpDownTest, PostWithoutArgumentsHasAnEmptyBody)
{
    CUbHttpDown down("VmEditor");
    ASSERT_TRUE(down.OpenUrl(http.Url("/post"), false));
    const CUbHttpBuffer body = down.ReadAll(10240, 10240, false, 1024);
    ASSERT_TRUE(body);
    // With no arguments the body is empty and Content-length is 0, so the echo starts with "|0|".
    EXPECT_TRUE(body.toByteArray().startsWith("|0|"));
}

TEST_F(HttpDownTest, GetCarriesAgentAndNoCache)
{
    CUbHttpDown down("VmEditor");
    ASSERT_TRUE(down.OpenUrl(http.Url("/echo?q=1"), true));
    const CUbHttpBuffer body = down.ReadAll(10240, 10240, false, 1024);
    ASSERT_TRUE(body);
    EXPECT_EQ(body.toByteArray(), "/echo?q=1|1|VmEditor|no-cache");
}

TEST_F(HttpDownTest, CharactersNotAllowedInARequestLineGoOutEncoded)
{
    CUbHttpDown down("VmEditor");
    ASSERT_TRUE(down.OpenUrl(http.Url(QString::fromUtf8("/echo?q=a b한")), true));
    const CUbHttpBuffer body = down.ReadAll(10240, 10240, false, 1024);
    ASSERT_TRUE(body);
    // The space becomes %20, and each of the Hangul syllable's three UTF-8 bytes is
    // percent-encoded; the server decodes q back to the typed text. section keeps the first two
    // '|' fields.
    EXPECT_EQ(QString::fromUtf8(body.toByteArray()).section(u'|', 0, 1),
              QString::fromUtf8("/echo?q=a%20b%ED%95%9C|a b한"));
}

class ChunkDown : public CUbHttpDown
{
public:
    ChunkDown()
        : CUbHttpDown("VmEditor")
    { }
    ~ChunkDown() override
    {
        // Joins the cancelling thread so that it cannot outlive the object whose SetCancel it
        // calls.
        if (canceller.joinable())
            canceller.join();
    }
    int calls = 0;
    int cancelAt = -1;
    // From another thread, started at that chunk: the cancel lands while the read goes on.
    int cancelFromThreadAt = -1;
    QByteArray received;
    qint32 lastTotal = 0;
    std::thread canceller;

protected:
    // Appends every chunk to received. It cancels inline on the cancelAt-th call, or from a new
    // thread on the cancelFromThreadAt-th; the defaults of -1 never match.
    bool OnData(qint32, qint32 total, const char *chunk, qint32 size) override
    {
        ++calls;
        lastTotal = total;
        received.append(chunk, size);
        if (calls == cancelAt)
            SetCancel(true);
        if (calls == cancelFromThreadAt)
            canceller = std::thread([this] { SetCancel(true); });
        return true;
    }
};

TEST_F(HttpDownTest, ReadChunksDeliversTheWholeBody)
{
    ChunkDown down;
    ASSERT_TRUE(down.OpenUrl(http.Url("/body"), true));
    ASSERT_TRUE(down.ReadChunks(1024));
    EXPECT_EQ(down.received, QByteArray(25000, 'x'));
    EXPECT_EQ(down.lastTotal, 25000);
    EXPECT_EQ(down.ContentLength(), 25000);
    EXPECT_GE(down.calls, 25);
}

TEST_F(HttpDownTest, CancelStopsWithinOneChunk)
{
    ChunkDown down;
    down.cancelAt = 3;
    ASSERT_TRUE(down.OpenUrl(http.Url("/endless"), true));
    // The endless body never ends by itself, so false can only come from the cancel; exactly 3
    // calls shows no chunk is delivered after it.
    EXPECT_FALSE(down.ReadChunks(1024));
    EXPECT_EQ(down.calls, 3);
    down.CloseRequest();
    // CloseRequest clears whatever length the read left behind.
    EXPECT_EQ(down.ContentLength(), 0);
}

TEST_F(HttpDownTest, CancelFromAnotherThreadEndsAStalledRead)
{
    ChunkDown down;
    // The second thread sets the cancel after the first 100 bytes, while the server holds the rest
    // in the gate.
    down.cancelFromThreadAt = 1;
    ASSERT_TRUE(down.OpenUrl(http.Url("/stall"), true));
    EXPECT_FALSE(down.ReadChunks(1024));
    // Ended on the cancel while the server still held the rest back: a read that waits for
    // the network instead gets the second piece when the hold runs out.
    EXPECT_FALSE(stall.RanOut());
    EXPECT_EQ(down.received, QByteArray(100, 's'));
}

TEST_F(HttpDownTest, DeadlineEndsATricklingAnswer)
{
    CUbHttpDown down("VmEditor");
    down.SetDeadline(800);
    // Either outcome passes: the open may itself fail, or it may succeed and the read fail.
    const bool opened = down.OpenUrl(http.Url("/trickle"), true);
    // The whole answer takes five seconds to trickle in: only the deadline makes this fail.
    const bool read = opened && bool(down.ReadAll(10240, 10240, false, 1024));
    EXPECT_FALSE(read);
}

TEST_F(HttpDownTest, NewRequestReplacesAnUnreadOne)
{
    CUbHttpDown down("VmEditor");
    // This answer is never read. The second OpenUrl must drop it, so that ContentLength and the
    // body belong to /ten.
    ASSERT_TRUE(down.OpenUrl(http.Url("/endless"), true));
    ASSERT_TRUE(down.OpenUrl(http.Url("/ten"), true));
    EXPECT_EQ(down.ContentLength(), 10);
    const CUbHttpBuffer body = down.ReadAll(10240, 10240, false, 1024);
    ASSERT_TRUE(body);
    EXPECT_EQ(body.toByteArray(), "0123456789");
}

TEST_F(HttpDownTest, ReadWithoutOpenRequestFails)
{
    CUbHttpDown down("VmEditor");
    // Neither read works before any OpenUrl.
    EXPECT_FALSE(down.ReadAll(10240, 10240, false, 1024));
    EXPECT_FALSE(down.ReadChunks(1024));
    ASSERT_TRUE(down.OpenUrl(http.Url("/ten"), true));
    EXPECT_FALSE(down.ReadAll(10240, 0, false, 1024)); // a zero growth step could never end
}

TEST_F(HttpDownTest, LoopbackNeverGoesThroughAProxy)
{
    // qgetenv gives a null array when the variable is unset, which tells unset apart from empty
    // when it is restored.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:1"); // nothing listens there
    CUbHttpDown down("VmEditor");
    const bool opened = down.OpenUrl(http.Url("/ten"), true);
    // The variable is restored before the check, so a failing test does not leave the bad proxy
    // for later tests.
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
    EXPECT_TRUE(opened);
}

TEST_F(HttpDownTest, TlsToAPlainServerFails)
{
    CUbHttpDown down("VmEditor");
    // HTTPS to the fixture's plain HTTP port must fail to open.
    EXPECT_FALSE(down.OpenUrl(QStringLiteral("https://127.0.0.1:%1/ten").arg(http.Port()), true));
}

} // namespace
