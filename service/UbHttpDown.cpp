/*
 * Runs one HTTP request at a time over libcurl's multi interface on the calling thread. OpenUrl
 * splits the URL and starts the transfer, then returns once the headers are in and the status is
 * 2xx. Read, ReadAll or ReadChunks then take the body from a pending buffer that the write
 * callback fills. Drive pumps libcurl in short polls and checks the cancel flag between them. The
 * write callback pauses the transfer when the buffer runs too far ahead of the reader. The
 * Transfer object holds every libcurl handle; CloseRequest destroys it, and it runs on each
 * OpenUrl and in the destructor.
 */
#include "UbHttpDown.h"

#include "HttpCommon.h"
#include "ServiceLog.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <new>
#include <string>

namespace {

// Body bytes the transfer may hold ahead of the reader; beyond it the transfer pauses, so a fast
// server never fills memory while the caller works through its chunks.
constexpr size_t kMaxPending = 64 * 1024;
// A paused transfer resumes once the reader has worked the held bytes down to this, not at the
// first byte taken, so pausing does not turn into a pause and resume for every chunk.
constexpr size_t kResumePending = kMaxPending / 4;
// How long one wait for the network lasts before the cancel flag is looked at again.
constexpr int kPollMs = 50;
// Stall limit in seconds, used when no receive timeout is set.
constexpr long kDefaultStallSeconds = 60;

// The C library's wide-string to long conversion: leading blanks, a sign, then digits up to the
// first other character; no digits at all gives 0.
long ToLong(const QString &text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // " 8080" gives 8080, "-5" gives -5, "12ab" gives 12, and "" gives 0.
    long value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > 0xFFFFFF) // far beyond any port; stop before overflowing
            break;
    }
    return negative ? -value : value;
}

bool HostIsPlain(const QString &host)
{
    // Refuses control characters, space, DEL and the characters that would start user info, a
    // path, a query or a fragment, so the host cannot change the shape of the URL built from it.
    for (const QChar c : host) {
        if (c.unicode() <= 0x20 || c == u'@' || c == u'/' || c == u'?' || c == u'#' || c == u'\\'
            || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

} // namespace

// State for one request. pending is read from pendingPos onward; paused, headersDone and finished
// record the transfer's state; result holds the final code once finished is set. The callbacks get
// a pointer to this object.
struct CUbHttpDown::Transfer
{
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    QByteArray postBody;
    std::string pending;
    size_t pendingPos = 0;
    bool added = false;
    bool paused = false;
    bool headersDone = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    char error[CURL_ERROR_SIZE] = {};

    size_t Available() const { return pending.size() - pendingPos; }

    // The easy handle is removed from the multi handle before either is cleaned up, the order
    // libcurl requires.
    ~Transfer()
    {
        if (added)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (headers)
            curl_slist_free_all(headers);
        if (multi)
            curl_multi_cleanup(multi);
    }

    static size_t OnWrite(char *data, size_t size, size_t count, void *user)
    {
        auto *t = static_cast<Transfer *>(user);
        t->headersDone = true;
        // Returning CURL_WRITEFUNC_PAUSE makes libcurl keep this chunk and deliver it again after
        // the pause is lifted, so nothing is lost while the reader catches up.
        if (t->Available() >= kMaxPending) {
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        t->pending.append(data, size * count);
        return size * count;
    }

    static size_t OnHeader(char *data, size_t size, size_t count, void *user)
    {
        auto *t = static_cast<Transfer *>(user);
        const size_t n = size * count;
        // A blank line, CRLF or a bare LF, ends a header block.
        if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
            long code = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 200) // an interim 1xx block is followed by the real answer
                t->headersDone = true;
        }
        return n;
    }
};

CUbHttpDown::CUbHttpDown(const QString &agent)
    : m_agent(agent.left(kAgentCapacity - 1))
{
    HttpCommon::GlobalInit();
}

CUbHttpDown::~CUbHttpDown()
{
    CloseRequest();
}

bool CUbHttpDown::SplitUrl(const QString &url, CUbHttpUrl &parts)
{
    parts = CUbHttpUrl();
    QString rest = url;
    // A scheme is recognised only in a URL of at least nine characters. Otherwise, or without a
    // known scheme, the whole text is read as host, port and path.
    if (url.size() >= 9) {
        if (url.left(7).toLower() == QLatin1String("http://")) {
            rest = url.mid(7);
        } else if (url.left(8).toLower() == QLatin1String("https://")) {
            parts.secure = true;
            parts.port = 443;
            rest = url.mid(8);
        }
    }

    const qsizetype slash = rest.indexOf(u'/');
    const QString hostPort = slash >= 0 ? rest.left(slash) : rest;
    parts.target = slash >= 0 ? rest.mid(slash) : QStringLiteral("/");

    // The last colon is taken, so "host:8080/x" gives host "host", port 8080 and target "/x".
    qsizetype colon = hostPort.lastIndexOf(u':');
    // A bracketed IPv6 address holds colons of its own; only one after "]" starts a port.
    if (hostPort.startsWith(u'[') && colon < hostPort.indexOf(u']'))
        colon = -1;
    if (colon >= 0) {
        parts.host = hostPort.left(colon);
        const long port = ToLong(hostPort.mid(colon + 1));
        // A port that is 0, negative, above 65535, or has no digits (which reads as 0) fails the
        // whole split.
        if (port < 1 || port > 65535)
            return false;
        parts.port = static_cast<quint16>(port);
    } else {
        parts.host = hostPort;
    }

    return !parts.host.isEmpty() && parts.host.size() < kHostCapacity
        && parts.target.size() < kTargetCapacity && HostIsPlain(parts.host);
}

void CUbHttpDown::AddPostArg(const QString &name, const QString &value)
{
    m_postArgs.append({name, value});
}

void CUbHttpDown::SetTimeouts(qint32 connectMs, qint32 receiveMs)
{
    m_connectTimeout = std::max(0, connectMs);
    m_receiveTimeout = std::max(0, receiveMs);
}

bool CUbHttpDown::OpenUrl(const QString &url, bool get)
{
    // Any earlier transfer is dropped first, so one object can be reused for one request after
    // another.
    CloseRequest();
    m_status = 0;
    if (!SplitUrl(url, m_url))
        return false;
    // On failure the half-built transfer is dropped, so a later Read returns -1.
    if (!Perform(get)) {
        CloseRequest();
        return false;
    }
    return true;
}

void CUbHttpDown::CloseRequest()
{
    m_transfer.reset();
    m_contentLength = 0;
}

// Pumps libcurl until done() holds or the transfer finishes, and returns false only on cancel.
// done() is tested before and after each perform, so a condition already met costs no wait.
// curl_multi_poll sleeps at most kPollMs, which bounds how late a cancel is noticed.
template<typename Done> bool CUbHttpDown::Drive(Done done)
{
    Transfer &t = *m_transfer;
    for (;;) {
        if (done() || t.finished)
            return true;
        if (IsCancelled())
            return false;
        int running = 0;
        // A multi-handle error becomes a finished transfer with a failure code, so callers see an
        // ordinary failed result.
        if (curl_multi_perform(t.multi, &running) != CURLM_OK) {
            t.finished = true;
            t.result = CURLE_FAILED_INIT;
            return true;
        }
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(t.multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == t.easy) {
                t.finished = true;
                t.result = msg->data.result;
            }
        }
        if (done() || t.finished)
            return true;
        curl_multi_poll(t.multi, nullptr, 0, kPollMs, nullptr);
    }
}

bool CUbHttpDown::Perform(bool get)
{
    m_transfer = std::make_unique<Transfer>();
    Transfer &t = *m_transfer;
    t.multi = curl_multi_init();
    t.easy = curl_easy_init();
    if (!t.multi || !t.easy)
        return false;

    const std::string url = std::string(m_url.secure ? "https://" : "http://")
        + m_url.host.toUtf8().toStdString() + ':' + std::to_string(m_url.port)
        + HttpCommon::WireTarget(m_url.target);
    const QByteArray agent = m_agent.toUtf8();

    CURL *e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    const std::string noProxy = HttpCommon::NoProxyHosts();
    curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
    // Only http and https are allowed, and the path is sent as given, not normalised.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    // Certificates and host names are checked: the query carries the user's service key.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = QFile::encodeName(m_caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    // Redirects are not followed; a 3xx answer then fails the status check below.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    if (m_connectTimeout > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectTimeout));
    // A server that stops sending must not hold the caller for ever.
    const long stall = m_receiveTimeout > 0 ? std::max(1L, (m_receiveTimeout + 999L) / 1000L)
                                            : kDefaultStallSeconds;
    // Fewer than 1 byte per second for stall seconds aborts the transfer. The receive timeout is
    // rounded up to whole seconds: 30000 ms gives 30, 1 ms gives 1, and 0 uses 60.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, stall);
    if (m_deadline > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(m_deadline));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

    // Answers are never taken from a cache on the way.
    t.headers = curl_slist_append(t.headers, "Pragma: no-cache");
    t.headers = curl_slist_append(t.headers, "Cache-Control: no-cache");
    if (get) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        // Arguments are joined as name=value pairs separated by & and sent as UTF-8 exactly as
        // given, with no escaping here.
        QString body;
        for (qsizetype i = 0; i < m_postArgs.size(); ++i) {
            if (i > 0)
                body += u'&';
            body += m_postArgs.at(i).first + u'=' + m_postArgs.at(i).second;
        }
        t.postBody = body.toUtf8();
        const std::string length = "Content-length: " + std::to_string(t.postBody.size());
        t.headers = curl_slist_append(t.headers, "Accept: text/*");
        t.headers = curl_slist_append(
            t.headers, "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0;* Windows NT)");
        t.headers = curl_slist_append(t.headers, "Content-type: application/x-www-form-urlencoded");
        t.headers = curl_slist_append(t.headers, length.c_str());
        // An empty Expect header stops libcurl from sending Expect: 100-continue and waiting for
        // the interim answer.
        t.headers = curl_slist_append(t.headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(t.postBody.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postBody.constData());
    }
    if (!t.headers)
        return false;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    if (curl_multi_add_handle(t.multi, t.easy) != CURLM_OK)
        return false;
    t.added = true;

    // Waits only until the headers are in or the transfer ends, so the body is left for the
    // readers; false means cancelled.
    if (!Drive([&t] { return t.headersDone; }))
        return false;
    if (t.finished && t.result != CURLE_OK) {
        // The host and path only: queries carry users' keys.
        qCInfo(lcService).noquote()
            << "request to" << m_url.host << "failed:" << curl_easy_strerror(t.result);
        return false;
    }

    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    m_status = static_cast<int>(code);
    if (code < 200 || code > 299) {
        qCInfo(lcService).noquote() << "request to" << m_url.host << "answered" << code;
        return false;
    }

    curl_off_t length = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > INT32_MAX) // the counters are 32-bit; such a body is refused outright
        return false;
    // An unknown length (-1) and a length of 0 both become 0.
    m_contentLength = length > 0 ? static_cast<qint32>(length) : 0;
    return true;
}

qint64 CUbHttpDown::Read(char *buffer, qint64 max)
{
    if (!m_transfer || max <= 0)
        return -1;
    Transfer &t = *m_transfer;
    for (;;) {
        if (t.Available() > 0) {
            const size_t n = std::min<size_t>(t.Available(), static_cast<size_t>(max));
            std::memcpy(buffer, t.pending.data() + t.pendingPos, n);
            t.pendingPos += n;
            // The buffer is cleared once it has been read through, so it does not grow with the
            // whole body.
            if (t.pendingPos == t.pending.size()) {
                t.pending.clear();
                t.pendingPos = 0;
            }
            // The transfer pauses with 64 KiB held and resumes only once reads bring the held
            // bytes down to 16 KiB or fewer.
            if (t.paused && t.Available() <= kResumePending) {
                t.paused = false;
                curl_easy_pause(t.easy, CURLPAUSE_CONT); // may deliver held data at once
            }
            return static_cast<qint64>(n);
        }
        // End of body: 0 when the transfer completed without error, otherwise -1, even if some
        // data was read before.
        if (t.finished)
            return t.result == CURLE_OK ? 0 : -1;
        // Nothing is held but the transfer is still paused: only resuming can bring more data, so
        // it resumes at once.
        if (t.paused) {
            t.paused = false;
            curl_easy_pause(t.easy, CURLPAUSE_CONT);
            continue;
        }
        if (!Drive([&t] { return t.Available() > 0; }))
            return -1;
    }
}

CUbHttpBuffer CUbHttpDown::ReadAll(qint32 initialCapacity, qint32 growth, bool reportProgress,
                                   qint32 chunkSize, qint32 maxBody)
{
    if (!m_transfer || initialCapacity < 0 || growth < 1 || chunkSize < 1 || maxBody < 0)
        return {};
    // A declared length over maxBody is refused before anything is read; an unknown length is
    // checked as bytes arrive.
    if (m_contentLength > maxBody)
        return {};

    qint64 capacity = initialCapacity;
    // One byte beyond capacity is kept for the terminating 0 written at the end.
    std::unique_ptr<char[]> data(new (std::nothrow) char[capacity + 1]);
    if (!data)
        return {};
    qint64 received = 0;
    for (;;) {
        // The buffer grows when less than a chunk of room remains. With capacity 10240, growth
        // 10240 and chunk 1024, it grows to 20480 once 9217 bytes have been received.
        if (capacity - received < chunkSize) {
            const qint64 grown = capacity + growth;
            if (grown >= INT32_MAX)
                return {};
            std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown + 1]);
            if (!bigger)
                return {};
            std::memcpy(bigger.get(), data.get(), static_cast<size_t>(received));
            data = std::move(bigger);
            capacity = grown;
        }
        const qint64 n
            = Read(data.get() + received, std::min<qint64>(chunkSize, capacity - received));
        if (n < 0)
            return {};
        if (n == 0) {
            data[received] = 0;
            // After a complete read the content length is the size actually received, whatever the
            // header said.
            m_contentLength = static_cast<qint32>(received);
            CUbHttpBuffer out;
            out.data = std::move(data);
            out.size = static_cast<qint32>(received);
            out.capacity = static_cast<qint32>(capacity);
            return out;
        }
        received += n;
        // The limit is checked after each read, so at most one chunk beyond maxBody is ever held.
        if (received > maxBody)
            return {};
        if (reportProgress && !OnProgress(m_contentLength, static_cast<qint32>(received)))
            return {};
    }
}

bool CUbHttpDown::ReadChunks(qint32 chunkSize, qint64 maxBody)
{
    if (!m_transfer || chunkSize < 1)
        return false;
    // The counts passed to OnData are 32-bit, so the limit is capped there.
    maxBody = std::min<qint64>(maxBody, INT32_MAX);
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[static_cast<size_t>(chunkSize) + 1]);
    if (!chunk)
        return false;
    qint64 total = 0;
    while (!IsCancelled()) {
        const qint64 n = Read(chunk.get(), chunkSize);
        if (n < 0)
            return false;
        if (n == 0) {
            m_contentLength = static_cast<qint32>(total);
            return true;
        }
        total += n;
        if (total > maxBody)
            return false;
        // The extra byte lets the chunk be read as a terminated string; the size passed does not
        // count it.
        chunk[n] = 0;
        if (!OnData(m_contentLength, static_cast<qint32>(total), chunk.get(),
                    static_cast<qint32>(n)))
            return false;
    }
    // A cancel between chunks fails the read and leaves m_contentLength unchanged.
    return false;
}

// The default hooks accept everything; a subclass overrides them to report or store the data.
bool CUbHttpDown::OnProgress(qint32, qint32)
{
    return true;
}

bool CUbHttpDown::OnData(qint32, qint32, const char *, qint32)
{
    return true;
}
