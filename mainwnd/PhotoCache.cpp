#include "PhotoCache.h"

#include "ImageFiles.h"
#include "MainWndLog.h"
#include "ScreenRendition.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <future>

namespace {

// Queue order of the worker: the photograph on the screen before its neighbours.
constexpr int kShownPriority = 100;

} // namespace

// The full decode of one version of a file. Whoever claims it first runs it: the worker, or the
// window when it cannot wait for the worker to come to it.
class CPhotoCache::Decode
{
    std::promise<QImage> m_promise; // first: `result` is made from it

public:
    Decode(QString path, FileStamp stamp, quint64 version, QByteArray bytes)
        : path(std::move(path))
        , stamp(stamp)
        , version(version)
        , result(m_promise.get_future().share())
        , m_bytes(std::move(bytes))
    { }

    bool Claim() { return !m_claimed.exchange(true); }
    bool Started() const { return m_claimed.load(); }
    void CallOff() { m_calledOff = true; }

    void Run()
    {
        QImage image;
        if (!m_calledOff)
            image = DecodeFile();
        m_bytes = QByteArray();
        m_promise.set_value(std::move(image));
    }

    const QString path;
    const FileStamp stamp;
    const quint64 version;
    const std::shared_future<QImage> result;

private:
    QImage DecodeFile()
    {
        if (m_bytes.isEmpty()) {
            if (!ReadImageFileBytes(path, &m_bytes))
                return {};
            // Written while it was read: the picture would be of neither version.
            if (StampOf(path) != stamp)
                return {};
        }
        QImage image = DecodeUprightImage(m_bytes);
        if (!image.isNull() && image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        return image;
    }

    QByteArray m_bytes;
    std::atomic<bool> m_claimed {false};
    std::atomic<bool> m_calledOff {false};
};

CPhotoCache::CPhotoCache(QObject *parent)
    : QObject(parent)
{
    m_ahead.setMaxThreadCount(1);
    m_urgent.setMaxThreadCount(1);
}

CPhotoCache::~CPhotoCache()
{
    Clear();
    m_ahead.clear();
    m_ahead.waitForDone();
    m_urgent.waitForDone();
}

CPhotoCache::FileStamp CPhotoCache::StampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

CPhotoCache::Entry &CPhotoCache::Current(const QString &path)
{
    const FileStamp stamp = StampOf(path);
    Entry &entry = m_entries[path];
    if (entry.version == 0 || !(entry.stamp == stamp)) {
        CallOff(entry);
        entry = Entry();
        entry.stamp = stamp;
        entry.version = ++m_lastVersion;
    }
    return entry;
}

void CPhotoCache::CallOff(Entry &entry)
{
    if (entry.decode)
        entry.decode->CallOff();
    entry.decode.reset();
}

void CPhotoCache::StartDecode(const QString &path, Entry &entry, QByteArray bytes, int priority)
{
    auto decode = std::make_shared<Decode>(path, entry.stamp, entry.version, std::move(bytes));
    entry.decode = decode;
    m_ahead.start(
        [this, decode] {
            if (!decode->Claim())
                return; // the window decoded it itself
            decode->Run();
            QMetaObject::invokeMethod(
                this, [this, decode] { Landed(decode); }, Qt::QueuedConnection);
        },
        priority);
}

void CPhotoCache::Landed(const std::shared_ptr<Decode> &decode)
{
    const auto found = m_entries.find(decode->path);
    // Called off, or the file changed since: the picture is of no version shown any more.
    if (found == m_entries.end() || found->decode != decode)
        return;
    found->decode.reset();
    const QImage image = decode->result.get();
    Keep(decode->path, *found, image);
    if (!image.isNull())
        emit fullImageReady(decode->path, decode->version, image);
}

void CPhotoCache::Keep(const QString &path, Entry &entry, QImage image)
{
    if (image.isNull()) {
        qCWarning(lcMainWnd) << "cannot decode" << path;
        entry.failed = true;
        return;
    }
    entry.fullSize = image.size();
    if (m_around.contains(path))
        entry.full = std::move(image);
}

QImage CPhotoCache::WaitFor(const std::shared_ptr<Decode> &decode)
{
    if (decode->result.wait_for(std::chrono::milliseconds(BusyAfterMs))
        != std::future_status::ready) {
        if (m_busy)
            m_busy(true);
        decode->result.wait();
        if (m_busy)
            m_busy(false);
    }
    return decode->result.get();
}

CPhotoCache::Picture CPhotoCache::Take(const QString &path, const QSize &screen)
{
    Entry &entry = Current(path);
    entry.lastShown = ++m_clock;
    if (!entry.full.isNull())
        return {entry.full, entry.full.size(), entry.version};
    if (entry.rendition.isNull()) {
        QByteArray bytes;
        if (!ReadImageFileBytes(path, &bytes))
            return {};
        ScreenRendition rendition = DecodeScreenRendition(bytes, screen);
        if (rendition.image.isNull()) {
            // Nothing smaller to show first: the whole picture, decoded now.
            const QImage full = Full(path);
            return {full, full.size(), full.isNull() ? 0 : m_entries.value(path).version};
        }
        entry.rendition = std::move(rendition.image);
        entry.fullSize = rendition.fullSize;
        // The bytes are read already: a decode still queued is started afresh with them,
        // ahead of the neighbours. One under way goes on.
        if (!entry.decode || !entry.decode->Started()) {
            CallOff(entry);
            StartDecode(path, entry, std::move(bytes), kShownPriority);
        }
    } else if (!entry.decode && !entry.failed) {
        StartDecode(path, entry, QByteArray(), kShownPriority);
    }
    const Picture picture {entry.rendition, entry.fullSize, entry.version};
    TrimRenditions();
    return picture;
}

QImage CPhotoCache::Full(const QString &path)
{
    std::shared_ptr<Decode> decode;
    {
        Entry &entry = Current(path);
        if (!entry.full.isNull())
            return entry.full;
        if (entry.failed)
            return {};
        if (!entry.decode)
            entry.decode = std::make_shared<Decode>(path, entry.stamp, entry.version, QByteArray());
        decode = entry.decode;
    }
    // Not begun on the worker: run now on a thread of its own rather than after the queue.
    if (decode->Claim())
        m_urgent.start([decode] { decode->Run(); });
    const QImage image = WaitFor(decode);
    const auto found = m_entries.find(path);
    if (found != m_entries.end() && found->decode == decode) {
        found->decode.reset();
        Keep(path, *found, image);
    }
    return image;
}

void CPhotoCache::KeepAround(const QStringList &paths)
{
    m_around = paths;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!paths.contains(it.key())) {
            it->full = QImage();
            CallOff(*it);
        }
    }
    int priority = int(paths.size());
    for (const QString &path : paths) {
        Entry &entry = Current(path);
        if (entry.full.isNull() && !entry.decode && !entry.failed)
            StartDecode(path, entry, QByteArray(), priority);
        --priority;
    }
    TrimRenditions();
}

void CPhotoCache::Forget(const QString &path)
{
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return;
    CallOff(*found);
    m_entries.erase(found);
}

void CPhotoCache::Clear()
{
    for (Entry &entry : m_entries)
        CallOff(entry);
    m_entries.clear();
    m_around.clear();
}

void CPhotoCache::TrimRenditions()
{
    qint64 bytes = 0;
    for (const Entry &entry : std::as_const(m_entries))
        bytes += entry.rendition.sizeInBytes();
    while (bytes > RenditionBudget) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (!it->rendition.isNull()
                && (oldest == m_entries.end() || it->lastShown < oldest->lastShown))
                oldest = it;
        }
        if (oldest == m_entries.end())
            break;
        bytes -= oldest->rendition.sizeInBytes();
        oldest->rendition = QImage();
    }
    // Entries with nothing left to give are forgotten.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->full.isNull() && it->rendition.isNull() && !it->decode
            && !m_around.contains(it.key()))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

void CPhotoCache::WaitUntilIdle()
{
    m_ahead.waitForDone();
    m_urgent.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

qint64 CPhotoCache::Bytes() const
{
    qint64 bytes = 0;
    for (const Entry &entry : m_entries)
        bytes += entry.full.sizeInBytes() + entry.rendition.sizeInBytes();
    return bytes;
}

qint64 CPhotoCache::MemoryBound(const QSize &photo)
{
    // Three kept and one finishing after it was called off, four bytes a pixel.
    return 4 * qint64(photo.width()) * photo.height() * 4 + RenditionBudget;
}
