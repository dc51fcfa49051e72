/*
 * Uploads one local file as a single multipart/form-data POST over plain HTTP through libcurl,
 * streaming the body from a read callback instead of loading the whole file. SendFile checks the
 * name, the file and the URL, builds the part header and trailer, and fills a stack Body that the
 * read, write and progress callbacks share. The request declares its length as header plus file
 * plus trailer, so OnRead must produce exactly those bytes, in that order. Cancellation is polled
 * through IsCancelled in both the read and the progress callbacks. The overridable OnBegin, OnSent
 * and OnEnd hooks report on the file part only.
 */
#include "UbHttpFileUp.h"

#include "ServiceKey.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <string>

namespace {

// curl_global_init must run before any easy handle is made; call_once runs it a single time even
// when instances are built from several threads.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// What the read callback hands to the library: the part header, the file in pieces, the
// trailer, in that order.
struct CUbHttpFileUp::Body
{
    CUbHttpFileUp *owner = nullptr;
    QFile *file = nullptr;
    QByteArray header;
    QByteArray trailer;
    // Read positions into header and trailer, advanced by Copy.
    qint64 headerPos = 0;
    qint64 trailerPos = 0;
    // fileSize and sent count only the file part, not the header or trailer, and are what OnBegin
    // and OnSent see.
    qint32 fileSize = 0;
    qint32 sent = 0;
    // begun makes OnBegin fire once, on the first call after the header is out; failed records an
    // abort chosen by a callback, which SendFile checks after perform.
    bool begun = false;
    bool failed = false;
    QByteArray answer;

    // Copies as much of from past pos as fits in room and advances pos. Once pos reaches the end
    // it copies nothing and returns 0, which for the trailer tells libcurl the body is complete.
    static size_t Copy(const QByteArray &from, qint64 &pos, char *to, size_t room)
    {
        const size_t n = std::min<size_t>(room, static_cast<size_t>(from.size() - pos));
        std::memcpy(to, from.constData() + pos, n);
        pos += static_cast<qint64>(n);
        return n;
    }

    // Each call fills at most one of the three pieces. A 200-byte header, a 10000-byte file, chunk
    // 4096 and room 16384 go out as 200, then 4096, 4096 and 1808, then the trailer, then 0.
    static size_t OnRead(char *buffer, size_t size, size_t count, void *user)
    {
        auto *b = static_cast<Body *>(user);
        const size_t room = size * count;
        // Checked first so that a cancel also stops the header and trailer; CURL_READFUNC_ABORT
        // makes perform fail.
        if (b->owner->IsCancelled()) {
            b->failed = true;
            return CURL_READFUNC_ABORT;
        }
        if (b->headerPos < b->header.size())
            return Copy(b->header, b->headerPos, buffer, room);
        if (!b->begun) {
            b->begun = true;
            b->owner->OnBegin(b->fileSize);
        }
        if (b->sent < b->fileSize) {
            // The piece is never more than ChunkSize, the buffer's room or what is left of the
            // file, so sent cannot pass fileSize.
            const qint64 want = std::min<qint64>({static_cast<qint64>(b->owner->ChunkSize()),
                                                  static_cast<qint64>(room),
                                                  static_cast<qint64>(b->fileSize - b->sent)});
            // A file that shrank or cannot be read any more ends the upload as a failure; the
            // declared length would not hold.
            if (b->file->read(buffer, want) != want) {
                b->failed = true;
                return CURL_READFUNC_ABORT;
            }
            b->sent += static_cast<qint32>(want);
            // A false return from OnSent aborts the upload the same way a cancel does.
            if (!b->owner->OnSent(b->sent, b->fileSize)) {
                b->failed = true;
                return CURL_READFUNC_ABORT;
            }
            return static_cast<size_t>(want);
        }
        return Copy(b->trailer, b->trailerPos, buffer, room);
    }

    // Always reports n bytes consumed, since a smaller return would make libcurl fail the
    // transfer; an oversized answer is cut to kMaxAnswerBytes rather than refused.
    static size_t OnWrite(char *data, size_t size, size_t count, void *user)
    {
        auto *b = static_cast<Body *>(user);
        const size_t n = size * count;
        const qsizetype room = kMaxAnswerBytes - b->answer.size();
        if (room > 0)
            b->answer.append(data, std::min<qsizetype>(room, static_cast<qsizetype>(n)));
        return n; // the rest of a longer answer is read and dropped
    }

    // A nonzero return makes libcurl abort, so a cancel is seen even while no body data is being
    // asked for, such as while waiting for the answer.
    static int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Body *>(user)->owner->IsCancelled() ? 1 : 0;
    }
};

// A chunk size of zero or less falls back to 4096.
CUbHttpFileUp::CUbHttpFileUp(qint32 chunkSize)
    : m_chunkSize(chunkSize > 0 ? chunkSize : 4096)
{
    GlobalInit();
}

// The default hooks do nothing, and OnSent returning true lets the upload go on.
void CUbHttpFileUp::OnBegin(qint32) { }

bool CUbHttpFileUp::OnSent(qint32, qint32)
{
    return true;
}

void CUbHttpFileUp::OnEnd(qint32) { }

bool CUbHttpFileUp::SplitUrl(const QString &url, QString &host, int &port, QString &path)
{
    QString rest = url;
    if (rest.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0)
        rest = rest.mid(7);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return false;
    QString hostPart = rest.left(slash);
    path = rest.mid(slash);
    port = 80;
    const qsizetype colon = hostPart.indexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        const int value = hostPart.mid(colon + 1).toInt(&ok);
        if (!ok || value < 1 || value > 65535)
            return false;
        port = value;
        hostPart = hostPart.left(colon);
    }
    host = hostPart;
    for (const QChar c : host) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == u'@' || c == u'?' || c == u'#'
            || c == u'\\')
            return false;
    }
    for (const QChar c : path) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'#')
            return false;
    }
    return !host.isEmpty() && path.size() < 1026;
}

QByteArray CUbHttpFileUp::PartHeader(const QString &remoteFileName)
{
    // A quote, CR, LF or NUL could not sit inside the quoted filename; the empty result makes
    // SendFile give up.
    if (remoteFileName.contains(u'"') || remoteFileName.contains(u'\r')
        || remoteFileName.contains(u'\n') || remoteFileName.contains(QChar(0)))
        return QByteArray();
    return QByteArray("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + kFieldName
        + "\"; filename=\"" + ToCodePage949(remoteFileName)
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
}

// The leading CRLF ends the file data before the closing delimiter.
QByteArray CUbHttpFileUp::Trailer()
{
    return QByteArray("\r\n--") + kBoundary + "--\r\n";
}

bool CUbHttpFileUp::SendFile(const QString &remoteFileName, const QString &localPath,
                             const QString &url, QByteArray &answer)
{
    answer.clear();
    // With no remote name, the local file's last path component is used; backslashes become
    // slashes first so that Windows-style paths split too.
    QString name = remoteFileName;
    if (name.isEmpty()) {
        QString path = localPath;
        path.replace(u'\\', u'/');
        name = QFileInfo(path).fileName();
    }
    Body body;
    body.owner = this;
    body.header = PartHeader(name);
    body.trailer = Trailer();
    if (body.header.isEmpty())
        return false;

    QFile file(localPath);
    if (!QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A negative size, or one above kMaxFileBytes, is refused before the size is narrowed to the
    // qint32 fileSize.
    if (size < 0 || size > kMaxFileBytes)
        return false;
    body.file = &file;
    body.fileSize = static_cast<qint32>(size);

    QString host;
    QString path;
    int port = 80;
    if (!SplitUrl(url, host, port, path))
        return false;

    CURL *e = curl_easy_init();
    if (!e)
        return false;
    // Rebuilt from the parsed parts, always with an explicit port.
    const std::string fullUrl
        = "http://" + host.toStdString() + ':' + std::to_string(port) + path.toUtf8().toStdString();
    curl_slist *headers = nullptr;
    // One header line in two pieces.
    static constexpr const char *kAccept
        = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
          "application/vnd.ms-powerpoint, application/vnd.ms-excel, application/msword, */*";
    // The empty "Expect:" line stops libcurl from adding Expect: 100-continue and waiting on the
    // server before it sends the body.
    for (const char *line :
         {kAccept, "Accept-Language: ko",
          "Content-Type: multipart/form-data; boundary=---------------------------7d16d3Ubrik",
          "Connection: Keep-Alive", "Pragma: no-cache", "Cache-Control: no-cache", "Expect:"})
        headers = curl_slist_append(headers, line);

    // Must equal exactly what OnRead produces, or the request body would come out short or long.
    const curl_off_t total = static_cast<curl_off_t>(body.header.size()) + body.fileSize
        + static_cast<curl_off_t>(body.trailer.size());
    curl_easy_setopt(e, CURLOPT_URL, fullUrl.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "HttpFileUp");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only http is allowed, the path is sent unnormalised, and redirects are not followed.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    // The request offers gzip and deflate; a server that takes up the offer gets its answer
    // decoded here rather than handed on compressed.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, total);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Body::OnRead);
    curl_easy_setopt(e, CURLOPT_READDATA, &body);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Body::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    // Progress must be switched on for the xferinfo callback to run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Body::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &body);
    // The transfer aborts when less than 1 byte per second moves for m_stallSeconds seconds.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_stallSeconds));

    const CURLcode result = curl_easy_perform(e);
    long status = 0;
    // The status is read before cleanup frees the handle; it stays 0 when no response arrived.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(e);
    curl_slist_free_all(headers);

    // Success needs libcurl's OK, no abort from a callback, every file byte sent and a 2xx status.
    // OnEnd and the answer are given only on success, so a failure leaves answer empty.
    if (result != CURLE_OK || body.failed || body.sent != body.fileSize || status < 200
        || status > 299)
        return false;
    OnEnd(body.fileSize);
    answer = body.answer;
    return true;
}
